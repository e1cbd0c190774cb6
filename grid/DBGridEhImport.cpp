/*
 * Reads rows back into a grid's dataset from tab-separated text or the VCLDBIF interchange format,
 * and carries the grid's copy, cut, paste and clear actions. ImportData resets the shared state,
 * lets the subclass's BeginInput read and check the whole input, picks the target columns from the
 * selection kind, and then either inserts new records or overwrites existing ones, calling
 * InputRecord once per record until m_eos is set. Each value goes through GuardedWrite and
 * PrepareWrite, so a refused value can be skipped, skipped for good, or end the import. Copying
 * exports the same selection four times, once per clipboard format; pasting prefers the binary
 * format over text.
 */
#include "DBGridEhImpExp.h"

#include "CodePage.h"
#include "Formats.h"
#include "Services.h"
#include "WidgetKit.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace {

// The user answered No to a refused value: the import ends without a further message.
struct ImportAborted
{
};

// Gives the index of the first visible column, or 0 when no column is visible or there are none.
int firstVisibleColumn(TCustomDBGridEh *grid)
{
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->Visible())
            return i;
    return 0;
}

// A figure copied from a spreadsheet comes with that spreadsheet's decimal sign, a comma or a point, as the grid's
// CSV writes it for one: the other sign than the program's reads as the program's.
QString withOwnDecimalSign(const QString &text)
{
    const QChar own = FormatSettings().DecimalSeparator;
    double value = 0;
    // A text that already parses is returned as it is. For example, with a comma as the program's
    // sign, "1.5" fails here, the comma is skipped in the loop, and "1.5" becomes "1,5", which is
    // returned.
    if (TryStrToFloat(text, value))
        return text;
    for (const QChar other : { QLatin1Char(','), QLatin1Char('.') }) {
        // The foreign sign must occur exactly once, so a figure with grouping points such as
        // "1.234.567" is left unchanged.
        if (other == own || text.count(other) != 1)
            continue;
        QString read = text;
        read.replace(other, own);
        if (TryStrToFloat(read, value))
            return read;
    }
    return text;
}

// Marked noreturn, so callers in ReadVCLDBIF need no value or break after calling it.
[[noreturn]] void vcldbifError()
{
    throw EVCLDBIFFormatError(QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF"));
}

} // namespace

// ---- Base importer -------------------------------------------------------------------------------------------

TDataSet *TDBGridEhImport::DataSet() const
{
    // Null when there is no grid or the grid has no data source.
    return DBGridEh && DBGridEh->DataSource() ? DBGridEh->DataSource()->DataSet() : nullptr;
}

// For a lookup field this names only the first of its key fields; a null result, for a name the
// dataset lacks, makes the caller skip the value.
TField *TDBGridEhImport::TargetField(TColumnEh *column) const
{
    TField *field = column->GetField();
    if (field && field->Lookup() && !field->KeyFields().isEmpty())
        return DataSet()->FindField(SplitFieldNames(field->KeyFields()).value(0));
    return field;
}

// Fails for a read-only column or dataset. The result is true only if the dataset ends up in edit
// or insert state, so an Edit that does not switch the state still gives false.
bool TDBGridEhImport::PrepareWrite(TColumnEh *column) const
{
    TDataSet *ds = DataSet();
    if (!column->CanModify(false) || !ds->CanModify())
        return false;
    if (ds->State() == dsBrowse)
        ds->Edit();
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// Only Exception is caught; any other error passes through to ImportData.
void TDBGridEhImport::GuardedWrite(const std::function<void()> &write)
{
    try {
        write();
    } catch (const Exception &error) {
        // After an All answer, every further refused value is skipped without asking.
        if (m_ignoreAll)
            return;
        const TModalResult answer = Services::messages()->show({ QStringLiteral("Ошибка при вставки значения:\n")
                + error.message() + QStringLiteral("\n\nИгнорировать ошибку?"),
            mtError, mbYes | mbNo | mbAll, mbYes, {} });
        // All skips this value and silences later refusals; Yes skips just this value. Any other
        // answer, such as No or closing the box, cancels the dataset's open edit or insert and
        // throws ImportAborted, which ImportData catches.
        if (answer == mrAll) {
            m_ignoreAll = true;
        } else if (answer != mrYes) {
            DataSet()->Cancel();
            throw ImportAborted();
        }
    }
}

// Adds records until the input runs out, posting each after InputRecord has filled it.
void TDBGridEhImport::insertRecords(const TColumnsEhList &columns, bool append, bool useCurrent)
{
    TDataSet *ds = DataSet();
    while (!m_eos) {
        // The record being inserted when the import began takes the first input record.
        if (useCurrent && ds->State() == dsInsert)
            useCurrent = false;
        else if (append)
            ds->Append();
        else
            ds->Insert();
        // The subclass reads one record's cells and sets m_eos once the input is used up.
        InputRecord(columns);
        ds->Post();
        // Insert puts the new record before the current one; after Post, Next moves past it, so
        // the following Insert lands behind it and the input keeps its order.
        if (!append)
            ds->Next();
    }
}

void TDBGridEhImport::ImportData(TStream &stream, bool importAll)
{
    // State is reset on every call, so one importer can run more than once.
    m_stream = &stream;
    m_eos = false;
    m_ignoreAll = false;
    TDataSet *ds = DataSet();
    // Without an active dataset the input is not read at all.
    if (!ds || !ds->Active())
        return;
    // The whole input is read (and a binary one checked) before the dataset is touched.
    BeginInput();
    TCustomDBGridEh *grid = DBGridEh;
    // Importing everything clears the selection and starts at the first record and the first
    // visible column, so the input overwrites from the top.
    if (importAll) {
        grid->Selection().Clear();
        ds->First();
        grid->SetSelectedIndex(firstVisibleColumn(grid));
    }
    // Decided after the positioning above: an empty dataset, or one at its end, gets the input
    // appended.
    const bool append = ds->Eof();
    const bool inserting = ds->State() == dsInsert;
    const unsigned kind = importAll ? unsigned(gstAll) : grid->Selection().SelectionType();
    ds->DisableControls();
    // No bookmark is taken while a record is being inserted, because that record has no place to
    // return to yet.
    const QByteArray current = inserting ? QByteArray() : ds->GetBookmark();
    // Goes back to the starting record only if the import did not end in insert state and the
    // bookmark still exists; EnableControls is always called, matching DisableControls above.
    const auto finish = [&] {
        if (!inserting && ds->State() != dsInsert && !current.isEmpty() && ds->BookmarkValid(current))
            ds->GotoBookmark(current);
        ds->EnableControls();
    };
    try {
        TColumnsEhList columns;
        // With no selection, the columns run from the selected column to the last visible one;
        // gstAll and other kinds take every visible column.
        switch (kind) {
        case gstRectangle:
            columns = GridRectangleColumnsEh(grid);
            break;
        case gstColumns:
            columns = grid->Selection().Columns().Columns();
            break;
        case gstNon:
            columns = GridVisibleColumnsEh(grid, grid->SelectedIndex());
            break;
        default:
            columns = GridVisibleColumnsEh(grid);
            break;
        }
        if (inserting || append) {
            insertRecords(columns, append, inserting);
        } else {
            switch (kind) {
            case gstNon:
                // With no selection, rows are overwritten from the current record down; input left
                // over at the dataset's end becomes new records only when the grid allows
                // appending.
                for (; !ds->Eof() && !m_eos; ds->Next())
                    InputRecord(columns);
                if (!m_eos && (grid->AllowedOperations & alopAppendEh))
                    insertRecords(columns, true, false);
                break;
            case gstRecordBookmarks:
                // Records are visited in the order of the selection's bookmarks, and stale
                // bookmarks are skipped. Input left after the last bookmark is dropped.
                for (const QByteArray &bookmark : grid->Selection().Rows().Bookmarks()) {
                    if (m_eos)
                        break;
                    if (!ds->BookmarkValid(bookmark))
                        continue;
                    ds->GotoBookmark(bookmark);
                    InputRecord(columns);
                }
                break;
            case gstRectangle:
                ForEachRectangleRecordEh(ds, grid->Selection().Rect(), [&] {
                    InputRecord(columns);
                    return !m_eos;
                });
                break;
            default:
                // gstColumns and gstAll overwrite from the first record on.
                for (ds->First(); !ds->Eof() && !m_eos; ds->Next())
                    InputRecord(columns);
                break;
            }
            // The last record edited when the input ran out is posted here.
            if (ds->State() == dsEdit)
                ds->Post();
        }
        EndInput();
    } catch (const ImportAborted &) {
        finish();
        return;
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    finish();
}

void TDBGridEhImport::ImportDataFromFile(const QString &fileName, bool importAll)
{
    // The file is opened read-only and closed when this function returns.
    TFileStream file(fileName, fmOpenRead);
    ImportData(file, importAll);
}

// ---- Text ----------------------------------------------------------------------------------------------------

void TDBGridEhImportAsText::BeginInput()
{
    // The whole text is checked before a record is touched: a bad line end further on would otherwise stop the
    // import with the lines before it posted and the record being filled left open.
    TStream &s = Stream();
    // The position is put back after reading, so readCell starts from the first byte.
    const qint64 start = s.Position();
    const QByteArray text = s.ReadBytes(s.Size() - start);
    s.SetPosition(start);
    // Each CR must be followed by LF; the search then resumes past the pair. For "a\r\nb", the CR
    // at 1 has LF at 2, and the next search starts at 3. A lone LF is not checked and ends up
    // inside a cell's text.
    for (qsizetype cr = text.indexOf('\r'); cr >= 0; cr = text.indexOf('\r', cr + 2))
        if (cr + 1 >= text.size() || text[cr + 1] != '\n')
            throw Exception(QStringLiteral("TDBGridEhImportAsText.CheckState: Неверный формат текста"));
    // Empty input reads no record, so no record is inserted or edited.
    m_eos = text.isEmpty();
}

// Reads bytes up to a tab, a CR LF pair or the end of the stream; the ending mark is consumed and
// not kept in the text.
bool TDBGridEhImportAsText::readCell(QString &text, bool &lineEnded)
{
    QByteArray bytes;
    lineEnded = false;
    bool tabEnded = false;
    TStream &s = Stream();
    while (s.Position() < s.Size()) {
        const char c = char(s.ReadByte());
        if (c == '\t') {
            tabEnded = true;
            break;
        }
        if (c == '\r') {
            s.ReadByte(); // its LF, as the whole text was checked to have
            lineEnded = true;
            break;
        }
        bytes += c;
    }
    // A line end at the very end of the input ends the last record and starts none.
    if (s.Position() >= s.Size())
        m_eos = true;
    // Decoding happens after the cell has been split at byte level, so a tab or CR byte never
    // falls inside a UTF-8 sequence.
    text = Utf8 ? QString::fromUtf8(bytes) : CP1251ToQString(bytes);
    return tabEnded;
}

void TDBGridEhImportAsText::InputRecord(const TColumnsEhList &columns)
{
    // index counts the cells read so far; the index-th cell goes to the index-th chosen column.
    int index = 0;
    for (;;) {
        QString text;
        bool lineEnded = false;
        const bool tabEnded = readCell(text, lineEnded);
        // An empty last cell of a line leaves its column as it is; surplus cells are read and dropped.
        if (index < columns.size() && (tabEnded || !text.isEmpty()))
            WriteCell(columns[index], text);
        ++index;
        if (!tabEnded)
            break;
    }
}

// A lookup column is located by its displayed text; a pick-list column maps its text to a key;
// other fields take the text directly.
void TDBGridEhImportAsText::WriteCell(TColumnEh *column, const QString &text)
{
    GuardedWrite([&] {
        if (!PrepareWrite(column))
            return;
        TDataSet *ds = DataSet();
        // The column's own field is taken, not TargetField, because a lookup field is handled
        // through its key fields below.
        TField *field = column->GetField();
        if (!field)
            return;
        if (field->Lookup() && !field->KeyFields().isEmpty()) {
            TDataSet *lookup = field->LookupDataSet();
            // The text is matched case-insensitively as a prefix of the lookup result field.
            // Without a match, the key fields keep their values.
            if (lookup && lookup->Locate(field->LookupResultField(), text, loCaseInsensitive | loPartialKey))
                ds->SetFieldValues(field->KeyFields(), lookup->FieldValues(field->LookupKeyFields()));
            return;
        }
        if (!column->KeyList().isEmpty() && !column->PickList().isEmpty()) {
            // The position in the pick list selects the key at the same position; a text missing
            // from the list, or beyond the key list, clears the field.
            const int i = int(column->PickList().indexOf(text));
            if (i >= 0 && i < column->KeyList().size())
                field->SetText(column->KeyList()[i]);
            else
                field->Clear();
            return;
        }
        field->SetText(IsFloatType(field->DataType()) ? withOwnDecimalSign(text) : text);
    });
}

// ---- VCLDBIF -------------------------------------------------------------------------------------------------

TVCLDBIFContentEh ReadVCLDBIF(const QByteArray &bytes)
{
    // The layout is the letters "VCLDBIF" plus one byte, a little-endian int32 column count, and
    // for each column a visibility byte and a NUL-ended UTF-8 name; then tagged values follow
    // until tag 0. For example, one visible column "ID" takes 8+4+1+3 = 16 header bytes.
    TVCLDBIFContentEh content;
    qsizetype pos = 0;
    // Compares against the bytes left rather than adding n to pos, so a huge length cannot
    // overflow the check.
    const auto need = [&](qsizetype n) {
        if (n < 0 || n > bytes.size() - pos)
            vcldbifError();
    };
    // Copies through memcpy, so an odd offset is read without an aligned access.
    const auto int32 = [&] {
        need(4);
        qint32 v = 0;
        memcpy(&v, bytes.constData() + pos, 4);
        pos += 4;
        return qFromLittleEndian(v);
    };
    // Twelve bytes cover the eight-byte prefix and the column count.
    need(12);
    if (!bytes.startsWith("VCLDBIF"))
        vcldbifError();
    // The count starts at offset 8; the byte after the seven signature letters is not checked.
    pos = 8;
    content.ColumnCount = int32();
    if (content.ColumnCount < 0)
        vcldbifError();
    for (int i = 0; i < content.ColumnCount; ++i) {
        need(1);
        // Any nonzero byte means the column was visible.
        content.Visible << (bytes[pos++] != 0);
        const qsizetype end = bytes.indexOf('\0', pos);
        if (end < 0)
            vcldbifError();
        content.Names << QString::fromUtf8(bytes.mid(pos, end - pos));
        pos = end + 1;
    }
    for (;;) {
        need(1);
        const quint8 tag = quint8(bytes[pos++]);
        // Tag 0 ends the values; a stream without it runs into need and raises.
        if (tag == 0)
            break;
        QVariant value;
        switch (tag) {
        // Tags 1 and 2 carry no payload and keep a null value; they differ only in how InputRecord
        // treats them.
        case 1:
        case 2:
            break;
        case 3:
            value = int32();
            break;
        case 4: {
            need(8);
            quint64 raw = 0;
            memcpy(&raw, bytes.constData() + pos, 8);
            raw = qFromLittleEndian(raw);
            double d = 0;
            memcpy(&d, &raw, 8);
            pos += 8;
            value = d;
            break;
        }
        case 5:
        case 6: {
            // A negative length is rejected by need before mid is called.
            const qint32 length = int32();
            need(length);
            const QByteArray data = bytes.mid(pos, length);
            pos += length;
            value = QString::fromUtf8(data);
            // Tag 5 is kept as a string, tag 6 as the raw bytes.
            if (tag == 6)
                value = QVariant::fromValue(data);
            break;
        }
        default:
            vcldbifError();
        }
        // Tags and Values grow together, one entry per value, so the same index reads both.
        content.Tags << tag;
        content.Values << value;
    }
    return content;
}

void TDBGridEhImportAsVCLDBIF::BeginInput()
{
    TStream &s = Stream();
    // The rest of the stream is parsed in one piece; a format error leaves the dataset untouched.
    m_content = ReadVCLDBIF(s.ReadBytes(s.Size() - s.Position()));
    m_next = 0;
    // With no columns, InputRecord could never advance m_next, so no record is read.
    m_eos = m_content.ColumnCount == 0 || m_content.Values.isEmpty();
}

void TDBGridEhImportAsVCLDBIF::InputRecord(const TColumnsEhList &columns)
{
    // Each record takes ColumnCount values in a row. With three columns in the stream and two
    // chosen grid columns, values 0 and 1 are written, value 2 is consumed and dropped, and m_next
    // moves on by 3.
    for (int i = 0; i < m_content.ColumnCount && m_next < m_content.Values.size(); ++i, ++m_next) {
        const quint8 tag = m_content.Tags[m_next];
        if (i >= columns.size() || tag == 1)
            continue;
        TColumnEh *column = columns[i];
        const QVariant value = m_content.Values[m_next];
        GuardedWrite([&] {
            if (!PrepareWrite(column))
                return;
            TField *field = TargetField(column);
            if (!field)
                return;
            // Tag 2 clears the field. A double into a date field is turned from a day count into a
            // date. Bytes going to a non-blob field are decoded as UTF-8 text; anything else is
            // set as read.
            if (tag == 2)
                field->Clear();
            else if (tag == 4 && IsDateType(field->DataType()))
                field->SetValue(DayCountToDateTime(value.toDouble()));
            else if (tag == 6 && !field->IsBlob())
                field->SetValue(QString::fromUtf8(value.toByteArray()));
            else
                field->SetValue(value);
        });
    }
    // A final record with fewer values than columns fills only its leading columns.
    if (m_next >= m_content.Values.size())
        m_eos = true;
}

// ---- Entry points --------------------------------------------------------------------------------------------

void ImportGridFromStream(TDBGridEhImportClass importClass, TCustomDBGridEh *grid, TStream &stream, bool importAll)
{
    // The importer is freed when this function returns.
    std::unique_ptr<TDBGridEhImport> importer = importClass();
    importer->DBGridEh = grid;
    importer->ImportData(stream, importAll);
}

void PutStreamOnClipboard(const QString &format, TStream &stream)
{
    // Rewinds first, so the whole stream goes onto the clipboard under the one format, with empty
    // plain text.
    stream.SetPosition(0);
    Clipboard::SetData(QString(), { { format, stream.ReadBytes(stream.Size()) } });
}

void ReadClipboardToStream(const QString &format, TStream &stream)
{
    // Appends at the stream's current position; the caller rewinds before reading.
    stream.WriteBytes(Clipboard::Data(format));
}

bool GridSelectionFormats(TCustomDBGridEh *grid, bool all, QString &text, QList<QPair<QString, QByteArray>> &formats)
{
    // Without a dataset, nothing is exported and text and formats stay as they were.
    TDataSet *ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds)
        return false;
    const auto exportAs = [&](std::unique_ptr<TDBGridEhExport> exporter, bool utf8) {
        TMemoryStream stream;
        exporter->DBGridEh = grid;
        exporter->Utf8 = utf8;
        exporter->ExportData(stream, all);
        return stream.Bytes();
    };
    ds->DisableControls();
    QByteArray plain, csv, rtf, binary;
    try {
        // Plain text is exported as UTF-8; CSV, RTF and the binary format keep CP1251.
        plain = exportAs(std::make_unique<TDBGridEhExportAsText>(), true);
        csv = exportAs(std::make_unique<TDBGridEhExportAsCSV>(), false);
        rtf = exportAs(std::make_unique<TDBGridEhExportAsRTF>(), false);
        // Each export walks the same selection, so controls stay disabled across all four and are
        // re-enabled on failure.
        binary = exportAs(std::make_unique<TDBGridEhExportAsVCLDBIF>(), false);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    text = QString::fromUtf8(plain);
    formats = { { QString::fromLatin1(ClipboardCsvFormat), csv }, { QString::fromLatin1(ClipboardRtfFormat), rtf },
        { QString::fromLatin1(ClipboardGridDataFormat), binary } };
    return true;
}

void CopyGridSelectionToClipboard(TCustomDBGridEh *grid, bool all)
{
    QString text;
    QList<QPair<QString, QByteArray>> formats;
    if (GridSelectionFormats(grid, all, text, formats))
        Clipboard::SetData(text, formats);
}

void PasteClipboardIntoGrid(TCustomDBGridEh *grid, bool all)
{
    const QString binary = QString::fromLatin1(ClipboardGridDataFormat);
    // The binary format wins over text, because it carries nulls and typed values.
    if (Clipboard::HasFormat(binary)) {
        TMemoryStream stream(Clipboard::Data(binary));
        ImportGridFromStream<TDBGridEhImportAsVCLDBIF>(grid, stream, all);
        return;
    }
    // An empty clipboard text pastes nothing.
    QString text = Clipboard::Text();
    if (text.isEmpty())
        return;
    // The system hands a text over with its lines ended by a line feed alone, as a spreadsheet or an editor puts
    // them there: each line is a record, as one ended by CR LF is in the text format.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF pairs are first reduced to LF, so they do not become CR CR LF here. For example,
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    TMemoryStream stream(text.toUtf8());
    TDBGridEhImportAsText importer;
    importer.DBGridEh = grid;
    importer.Utf8 = true;
    importer.ImportData(stream, all);
}

void CutGridSelection(TCustomDBGridEh *grid, bool all)
{
    // Copies before clearing; if the confirmation is declined, the selection is still on the
    // clipboard.
    CopyGridSelectionToClipboard(grid, all);
    ClearGridSelection(grid, all);
}

namespace {

// Read-only columns are skipped. A lookup column nulls its key fields; others clear their field,
// and a record that cannot enter edit state is left alone.
void clearCells(TDataSet *ds, const TColumnsEhList &columns)
{
    for (TColumnEh *column : columns) {
        if (!column->CanModify(false))
            continue;
        if (ds->State() == dsBrowse && ds->CanModify())
            ds->Edit();
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            continue;
        TField *field = column->GetField();
        if (field && field->Lookup() && !field->KeyFields().isEmpty())
            ds->SetFieldValues(field->KeyFields(), QVariant());
        else if (field)
            field->Clear();
    }
}

} // namespace

void ClearGridSelection(TCustomDBGridEh *grid, bool all)
{
    TDataSet *ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    const unsigned kind = all ? unsigned(gstAll) : grid->Selection().SelectionType();
    // With no selection there is nothing to clear.
    if (kind == gstNon)
        return;
    if (grid->Options() & dgConfirmDelete) {
        // Deleting every record asks as deleting selected ones does.
        QString question;
        if (kind == gstRecordBookmarks)
            question = grid->Selection().Rows().Count() < 2 ? QCoreApplication::translate("TDBGridEh", "Delete record?")
                                                            : QCoreApplication::translate("TDBGridEh", "Delete all selected records?");
        else if (kind == gstRectangle)
            question = QStringLiteral("Очистить выделенные ячейки?");
        else if (kind == gstAll)
            question = ds->RecordCount() < 2 ? QCoreApplication::translate("TDBGridEh", "Delete record?")
                                             : QCoreApplication::translate("TDBGridEh", "Delete all selected records?");
        // A column selection gets no question, so it is cleared without asking even with
        // dgConfirmDelete set.
        if (!question.isEmpty()
            && Services::messages()->show({ question, mtConfirmation, mbOKCancel, mbOK, {} }) != mrOk)
            return;
    }
    // Selected rows and everything are deleted as records; a rectangle or columns only has its
    // cells emptied below.
    switch (kind) {
    case gstRecordBookmarks:
        grid->Selection().Rows().DeleteSelectedRecords();
        grid->Selection().Rows().Clear();
        return;
    case gstAll:
        ds->DisableControls();
        try {
            ds->First();
            // Deletes from the first record until the dataset is empty, whatever record each
            // Delete leaves current.
            while (!ds->IsEmpty())
                ds->Delete();
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
        return;
    default:
        break;
    }
    ds->DisableControls();
    const QByteArray current = ds->GetBookmark();
    try {
        if (kind == gstRectangle) {
            const TColumnsEhList columns = GridRectangleColumnsEh(grid);
            ForEachRectangleRecordEh(ds, grid->Selection().Rect(), [&] {
                clearCells(ds, columns);
                return true;
            });
        } else {
            const TColumnsEhList columns = grid->Selection().Columns().Columns();
            for (ds->First(); !ds->Eof(); ds->Next())
                clearCells(ds, columns);
        }
        if (ds->State() == dsEdit)
            ds->Post();
        // Returns to the record current before clearing, if it still exists.
        if (ds->BookmarkValid(current))
            ds->GotoBookmark(current);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ---- The grid's edit actions -----------------------------------------------------------------------------------

void TCustomDBGridEh::CopySelectionToClipboard()
{
    // The grid's own actions always work on the selection, never on the whole dataset.
    CopyGridSelectionToClipboard(this, false);
}

void TCustomDBGridEh::CutSelectionToClipboard()
{
    CutGridSelection(this, false);
}

void TCustomDBGridEh::PasteClipboardIntoSelection()
{
    PasteClipboardIntoGrid(this, false);
}

void TCustomDBGridEh::ClearSelectionContents()
{
    ClearGridSelection(this, false);
}
