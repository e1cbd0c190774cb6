/*
 * Exports the records of a data-aware grid as plain text, CSV, RTF or a tagged binary stream,
 * taking columns and records from the grid's selection or from all of them. ExportData disables
 * the data set's controls; exportRecords then picks the columns and calls BeginOutput,
 * OutputTitle, OutputRecord per record, OutputFooter per footer row and EndOutput, hooks each
 * format overrides. Footer sums and counts build up during the record walk as integers scaled by
 * 10000. The current record is restored even when the export throws, and file output goes through
 * memory so the file is replaced only once complete.
 */
#include "DBGridEhImpExp.h"

#include "CodePage.h"
#include "Color.h"
#include "CsvCells.h"
#include "Formats.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

// Collects the visible columns from index from to index to inclusive, in grid order. A negative to
// means the last column, a negative from starts at 0, and a to past the end is cut at the column
// count: from 2, to -1 in a five-column grid looks at 2, 3 and 4 and keeps those that are visible.
TColumnsEhList GridVisibleColumnsEh(TCustomDBGridEh *grid, int from, int to)
{
    TColumnsEhList list;
    const int last = to < 0 ? grid->Columns().Count() - 1 : to;
    for (int i = std::max(0, from); i <= last && i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->Visible())
            list << grid->Columns()[i];
    return list;
}

TColumnsEhList GridRectangleColumnsEh(TCustomDBGridEh *grid)
{
    // Anchor and shift columns come in either order; their min and max give the inclusive range,
    // so anchor 4 with shift 1 and anchor 1 with shift 4 both cover columns 1 to 4, hidden ones
    // left out.
    const TDBGridEhSelectionRect &rect = grid->Selection().Rect();
    return GridVisibleColumnsEh(
        grid, std::min(rect.AnchorCol(), rect.ShiftCol()), std::max(rect.AnchorCol(), rect.ShiftCol()));
}

// Moves the cursor from the upper of the rectangle's two bookmarks to the lower, calling visit at
// each record; visit returning false stops the walk. Nothing is visited when the upper bookmark no
// longer points at a record, and when the lower one is invalid the walk runs on to the end of the
// data set.
void ForEachRectangleRecordEh(TDataSet *ds, const TDBGridEhSelectionRect &rect, const std::function<bool()> &visit)
{
    QByteArray top = rect.AnchorBookmark();
    QByteArray bottom = rect.ShiftBookmark();
    // The anchor lies below the shift point when the selection was made upwards; swapping makes
    // top the earlier record.
    if (ds->CompareBookmarks(top, bottom) > 0)
        std::swap(top, bottom);
    if (!ds->BookmarkValid(top))
        return;
    for (ds->GotoBookmark(top); !ds->Eof(); ds->Next()) {
        const bool last = ds->BookmarkValid(bottom) && ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0;
        // last is only acted on after visit returns, so the bottom record itself is still visited
        // before the walk stops.
        if (!visit() || last)
            return;
    }
}

// ---- Base exporter -------------------------------------------------------------------------------------------

TDataSet *TDBGridEhExport::DataSet() const
{
    // Null when no grid or no data source is attached; ExportData treats that as nothing to
    // export.
    return DBGridEh && DBGridEh->DataSource() ? DBGridEh->DataSource()->DataSet() : nullptr;
}

QByteArray TDBGridEhExport::Encode(const QString &text) const
{
    // The text and CSV exporters pass every piece of text through here: UTF-8 when Utf8 is set,
    // otherwise code page 1251 bytes from QStringToCP1251.
    return Utf8 ? text.toUtf8() : QStringToCP1251(text);
}

void TDBGridEhExport::ExportData(TStream &stream, bool exportAll)
{
    // The stream is kept for the format hooks, which write through it.
    m_stream = &stream;
    TDataSet *ds = DataSet();
    // Exporting all overrides the selection; otherwise the selection's kind decides both columns
    // and records, and an empty selection writes nothing at all, not even a header or titles.
    const unsigned kind = exportAll ? unsigned(gstAll) : DBGridEh->Selection().SelectionType();
    if (kind == gstNon || !ds || !ds->Active())
        return;
    ds->DisableControls();
    // The current record keeps its place in the grid's window: the window does not move while the controls are
    // disabled, and going back to the record before enabling them leaves it where it was.
    const QByteArray current = ds->GetBookmark();
    // The handler restores the record and re-enables the controls before passing the exception on,
    // so a failing field read or stream write does not leave the grid frozen on another record.
    try {
        exportRecords(kind);
    } catch (...) {
        if (ds->BookmarkValid(current))
            ds->GotoBookmark(current);
        ds->EnableControls();
        throw;
    }
    // When the saved bookmark is no longer valid the cursor stays where the export left it.
    if (ds->BookmarkValid(current))
        ds->GotoBookmark(current);
    ds->EnableControls();
}

void TDBGridEhExport::exportRecords(unsigned kind)
{
    TDataSet *ds = DataSet();
    const TDBGridEhSelection &selection = DBGridEh->Selection();
    // Rectangle selections take the visible columns inside the rectangle, column selections take
    // the selected columns as listed, and every other kind takes all visible columns.
    switch (kind) {
    case gstRectangle:
        m_expCols = GridRectangleColumnsEh(DBGridEh);
        break;
    case gstColumns:
        m_expCols = selection.Columns().Columns();
        break;
    default:
        m_expCols = GridVisibleColumnsEh(DBGridEh);
        break;
    }
    const int footerRows = DBGridEh->FooterRowCount();
    // One slot per footer row and exported column, row by row: with 3 columns, footer row 1,
    // column 2 sits at 1*3+2 = 5. Both vectors are reset on each export so totals from an earlier
    // run do not carry over.
    m_footerValues.assign(size_t(footerRows) * size_t(m_expCols.size()), 0);
    m_footerOverflows.assign(m_footerValues.size(), false);
    BeginOutput();
    // Titles follow the grid's dgTitles option; without it the output begins straight with
    // records.
    if (DBGridEh->Options() & dgTitles)
        OutputTitle(m_expCols);
    switch (kind) {
    case gstRecordBookmarks:
        // Bookmarked records are written in the order the selection lists them.
        for (const QByteArray &bookmark : selection.Rows().Bookmarks()) {
            // A record deleted since it was selected is passed over.
            if (!ds->BookmarkValid(bookmark))
                continue;
            ds->GotoBookmark(bookmark);
            outputOne();
        }
        break;
    case gstRectangle:
        ForEachRectangleRecordEh(ds, selection.Rect(), [&] {
            outputOne();
            return true;
        });
        break;
    default:
        // gstAll and any other kind walk the whole data set from its first record.
        for (ds->First(); !ds->Eof(); ds->Next())
            outputOne();
        break;
    }
    // Footers come after every record, so their sums and counts cover exactly the exported
    // records, not the whole data set.
    for (int r = 0; r < footerRows; ++r)
        OutputFooter(m_expCols, r);
    EndOutput();
}

void TDBGridEhExport::outputOne()
{
    // Totals are added before the record is written; both read the record the cursor is on.
    addTotals();
    OutputRecord(m_expCols);
}

void TDBGridEhExport::addTotals()
{
    // A footer's own field name wins over its column's field, and a name the data set lacks leaves
    // the slot untouched. Sums add the value times 10000, rounded, so 12.345 adds 123450; counts
    // add 10000, one record; other footer kinds add 0, and so does a null value in a sum.
    TDataSet *ds = DataSet();
    const int footerRows = DBGridEh->FooterRowCount();
    for (int r = 0; r < footerRows; ++r) {
        for (int c = 0; c < m_expCols.size(); ++c) {
            TColumnFooterEh &footer = m_expCols[c]->UsedFooter(r);
            const QString name = footer.FieldName().isEmpty() ? m_expCols[c]->FieldName() : footer.FieldName();
            TField *field = ds->FindField(name);
            if (!field)
                continue;
            const size_t at = size_t(r) * size_t(m_expCols.size()) + size_t(c);
            qint64 share = 0;
            if (footer.ValueType() == fvtSum && !field->IsNull()) {
                const double scaled = field->AsFloat() * 10000.0;
                // A value no total can hold overflows the total as surely as many that add up beyond it.
                if (!(std::fabs(scaled) < 9223372036854775808.0)) {
                    m_footerOverflows[at] = true;
                    continue;
                }
                share = Round(scaled);
            } else if (footer.ValueType() == fvtCount) {
                share = 10000;
            }
            // An overflowed slot is never added to again; a false return from MoveTotal marks the
            // slot overflowed.
            if (!m_footerOverflows[at] && !MoveTotal(m_footerValues[at], 0, share))
                m_footerOverflows[at] = true;
        }
    }
}

void TDBGridEhExport::OutputRecord(const TColumnsEhList &columns)
{
    for (TColumnEh *column : columns) {
        // The shared m_cellParams is reused for each cell, so a format must take what it needs
        // from it inside OutputDataCell; the callback lets the grid's OnGetCellParams handler,
        // when set, change font, background and state.
        column->FillCellParams(m_cellParams, [&](TColCellParamsEh &params) {
            if (DBGridEh->OnGetCellParams)
                DBGridEh->OnGetCellParams(DBGridEh, column, params.Font, params.Background, params.State);
        });
        OutputDataCell(column, m_cellParams);
    }
}

// Builds one footer cell from the footer's font, colour and alignment. Sums and counts take their
// text from the accumulated total, empty once it overflowed; other kinds ask the grid for the
// footer text. OnGetFooterParams, when set, may then change font, background, alignment and text,
// and gets the column's index in the whole grid, not in the export.
TDBGridEhExport::FooterCell TDBGridEhExport::FooterCellOf(int colIndex, int footerRow)
{
    TColumnEh *column = m_expCols[colIndex];
    TColumnFooterEh &footer = column->UsedFooter(footerRow);
    FooterCell cell;
    cell.Font.Assign(footer.Font());
    cell.Background = footer.Color();
    cell.Alignment = footer.Alignment();
    const size_t at = size_t(footerRow) * size_t(m_expCols.size()) + size_t(colIndex);
    const qint64 total = m_footerValues[at];
    TDataSet *ds = DataSet();
    const QString name = footer.FieldName().isEmpty() ? column->FieldName() : footer.FieldName();
    TField *field = ds ? ds->FindField(name) : nullptr;
    if (m_footerOverflows[at] && (footer.ValueType() == fvtCount || footer.ValueType() == fvtSum))
        cell.Text = QString(); // as the grid's own footer: no number rather than a wrong one
    else if (footer.ValueType() == fvtCount || footer.ValueType() == fvtSum)
        cell.Text = FooterTotalText(field, total, footer.ValueType());
    else
        cell.Text = DBGridEh->GetFooterText(footer, *column);
    if (DBGridEh->OnGetFooterParams)
        DBGridEh->OnGetFooterParams(DBGridEh, DBGridEh->Columns().IndexOf(column), footerRow, column, cell.Font,
            cell.Background, cell.Alignment, 0, cell.Text);
    return cell;
}

QString TDBGridEhExport::FooterTotalText(const TField *field, qint64 total, TFooterValueType kind) const
{
    // Counts hold 10000 per record, so 7 records give 70000 and print as 7.
    if (kind == fvtCount)
        return FloatToStr(double(total) / 10000.0);
    // Sums keep the field's own formatting through FormatFooterTotal; without a field the sum
    // prints as 0.
    return field ? FormatFooterTotal(field, total, QString()) : QStringLiteral("0");
}

void TDBGridEhExport::OutputFooter(const TColumnsEhList &columns, int footerRow)
{
    for (int c = 0; c < columns.size(); ++c) {
        const FooterCell cell = FooterCellOf(c, footerRow);
        OutputFooterCell(c, footerRow, cell.Text, cell.Alignment, cell.Background, cell.Font, columns[c]);
    }
}

void TDBGridEhExport::ExportDataToFile(const QString &fileName, bool exportAll)
{
    // The whole export is made in memory and the file replaced only once it is complete. A file that cannot be
    // written is named to the operator in the program's language, with what the system answered.
    TMemoryStream memory;
    ExportData(memory, exportAll);
    QSaveFile file(fileName);
    // A short write counts as a failure too; an uncommitted QSaveFile discards its temporary file,
    // so the old file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(memory.Bytes()) != memory.Size() || !file.commit())
        throw EFCreateError(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

// ---- Text and CSV --------------------------------------------------------------------------------------------

void TDBGridEhExportAsText::BeginOutput()
{
    // Both flags are reset so a reused exporter starts without a leading line break or separator.
    m_firstRec = true;
    m_firstCell = true;
}

void TDBGridEhExportAsText::SeparateRecord()
{
    // Line breaks go between titles, records and footers, so the output ends without a trailing
    // CRLF.
    if (!m_firstRec)
        Write(QByteArrayLiteral("\r\n"));
    m_firstRec = false;
    m_firstCell = true;
}

void TDBGridEhExportAsText::SeparateCell()
{
    // CellSeparator comes from the concrete format and is written before every cell but the first
    // of a line.
    if (!m_firstCell)
        Write(Encode(QString(CellSeparator())));
    m_firstCell = false;
}

void TDBGridEhExportAsText::OutputTitle(const TColumnsEhList &columns)
{
    SeparateRecord();
    for (TColumnEh *column : columns) {
        SeparateCell();
        Write(Encode(CellText(column->Title().Caption())));
    }
}

void TDBGridEhExportAsText::OutputRecord(const TColumnsEhList &columns)
{
    // The line break comes first so the cells the base class then writes through OutputDataCell
    // land on the new line.
    SeparateRecord();
    TDBGridEhExport::OutputRecord(columns);
}

void TDBGridEhExportAsText::OutputDataCell(TColumnEh *, const TColCellParamsEh &params)
{
    SeparateCell();
    Write(Encode(CellText(params.Text)));
}

void TDBGridEhExportAsText::OutputFooter(const TColumnsEhList &columns, int footerRow)
{
    // Footer rows start their own line in the same way as records.
    SeparateRecord();
    TDBGridEhExport::OutputFooter(columns, footerRow);
}

void TDBGridEhExportAsText::OutputFooterCell(
    int, int, const QString &text, TAlignment, TColor, const TFont &, TColumnEh *)
{
    SeparateCell();
    Write(Encode(CellText(text)));
}

QString TDBGridEhExportAsCSV::CellText(const QString &text) const
{
    // Every cell is quoted with inner quotes doubled, so a"b becomes "a""b". A cell whose first
    // character CsvRunsAsFormula accepts gets an apostrophe in front of it, inside the quotes.
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    if (!s.isEmpty() && CsvRunsAsFormula(s.front().unicode()))
        s.prepend(QLatin1Char('\''));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void TDBGridEhExportAsCSV::writeFigure(const QString &figure)
{
    SeparateCell();
    // Figures are quoted but neither escaped nor prefixed, since they come from number formatting
    // rather than from cell text.
    Write(Encode(QLatin1Char('"') + figure + QLatin1Char('"')));
}

// Fifteen digits at most, so that a sum such as 2.27 is not written with the binary value's tail.
QString TDBGridEhExportAsCSV::plainNumber(double value) const
{
    // The decimal point becomes CsvDecimalSign of the separator, so 2.5 is written as 2,5 when
    // that sign is a comma.
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(CsvDecimalSign(m_separator)));
}

void TDBGridEhExportAsCSV::OutputDataCell(TColumnEh *column, const TColCellParamsEh &params)
{
    TField *field = column ? column->GetField() : nullptr;
    // Only a figure the column shows as it is: a check box, a list's name or a handler's own text stays text.
    if (!field || !IsNumericType(field->DataType()) || column->GetCellKind() != ckPlainEh
        || params.Text != column->GetColumnDisplayText()) {
        TDBGridEhExportAsText::OutputDataCell(column, params);
        return;
    }
    // A null number writes an empty quoted figure; integer types are written whole from
    // AsLargeInt, other numeric types through plainNumber.
    writeFigure(field->IsNull()                ? QString()
            : IsIntegerType(field->DataType()) ? QString::number(field->AsLargeInt())
                                               : plainNumber(field->AsFloat()));
}

QString TDBGridEhExportAsCSV::FooterTotalText(const TField *field, qint64 total, TFooterValueType kind) const
{
    // Counts and sums of non-numeric or missing fields keep the text exporter's form.
    if (kind == fvtCount || !field || !IsNumericType(field->DataType()))
        return TDBGridEhExportAsText::FooterTotalText(field, total, kind);
    // Integer fields bring the scaled total back with DivideHalfEven, 123450 giving 12; others
    // divide as a double, 123450 giving 12.345.
    return IsIntegerType(field->DataType()) ? QString::number(DivideHalfEven(total, 10000))
                                            : plainNumber(double(total) / 10000.0);
}

void TDBGridEhExportAsCSV::OutputFooterCell(int colIndex, int footerRow, const QString &text, TAlignment alignment,
    TColor background, const TFont &font, TColumnEh *column)
{
    // A count, and a sum, an average or a value of a numeric field, is a figure when its text still reads as one
    // (a handler may have put a word there): as the grid shows it, without its grouping.
    const TColumnFooterEh &footer = column->UsedFooter(footerRow);
    const TDataSet *ds = DataSet();
    const QString name = footer.FieldName().isEmpty() ? column->FieldName() : footer.FieldName();
    const TField *field = ds ? ds->FindField(name) : nullptr;
    const TFooterValueType kind = footer.ValueType();
    const bool numeric = kind == fvtCount
        || ((kind == fvtSum || kind == fvtAvg || kind == fvtFieldValue) && field && IsNumericType(field->DataType()));
    if (numeric) {
        // figure is sized to the text as output space for CsvFigure and truncated to the count it
        // returns; a negative count sends the cell back to quoted text.
        QString figure(text.size(), QChar());
        const qsizetype n = CsvFigure(reinterpret_cast<const char16_t *>(text.constData()), text.size(),
            CsvDecimalSign(m_separator), char16_t(0xA0), reinterpret_cast<char16_t *>(figure.data()));
        if (n >= 0) {
            figure.truncate(n);
            writeFigure(figure);
            return;
        }
    }
    TDBGridEhExportAsText::OutputFooterCell(colIndex, footerRow, text, alignment, background, font, column);
}

// ---- RTF -----------------------------------------------------------------------------------------------------

QByteArray RtfEscapedText(const QString &text)
{
    // Turns text into RTF body bytes: line ends become \line, backslash and braces are escaped,
    // ASCII passes through, and other characters are escaped.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        // A reader of RTF passes over the bytes of a line end: a text's lines, however they end, are kept apart.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += "\\line ";
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += char(u);
        } else if (u < 0x80) {
            out += char(u);
        } else {
            const QByteArray ansi = QStringToCP1251(QString(c));
            if (ansi.size() == 1 && ansi[0] != '?')
                out += "\\'" + QByteArray::number(quint8(ansi[0]), 16).rightJustified(2, '0');
            else
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

int TDBGridEhExportAsRTF::colorIndex(TColor color)
{
    // Colours are compared as 24-bit RGB, so two TColor values naming one colour share a table
    // entry; the index is the entry's place in m_colors, the order in which EndOutput writes the
    // table.
    const QRgb rgb = toQColor(ColorToRGB(color)).rgb() & 0xFFFFFF;
    int i = int(m_colors.indexOf(rgb));
    if (i < 0) {
        m_colors << rgb;
        i = int(m_colors.size()) - 1;
    }
    return i;
}

int TDBGridEhExportAsRTF::fontIndex(const QString &name)
{
    // Fonts are matched by name; the index is the position EndOutput gives the font in the font
    // table.
    int i = int(m_fonts.indexOf(name));
    if (i < 0) {
        m_fonts << name;
        i = int(m_fonts.size()) - 1;
    }
    return i;
}

void TDBGridEhExportAsRTF::BeginOutput()
{
    m_body.clear();
    m_colors.clear();
    m_fonts.clear();
    // The three fixed entries come first, so index 0 is black, the colour that writeRow's \brdrcf0
    // gives every cell border.
    colorIndex(clBlack);
    colorIndex(clWhite);
    colorIndex(clBtnFace);
}

QList<int> TDBGridEhExportAsRTF::rightEdges(const TColumnsEhList &columns) const
{
    // Converts pixel widths to twips, 1440 per inch, at the grid's horizontal DPI and returns
    // cumulative right edges: at 96 DPI, widths 64 and 100 give 960 and 2460. The max guards
    // against a zero DPI.
    const int dpi = std::max(1, DBGridEh->logicalDpiX());
    QList<int> edges;
    int edge = 0;
    for (TColumnEh *column : columns) {
        edge += int(std::trunc(double(column->Width()) / dpi * 1440.0));
        edges << edge;
    }
    return edges;
}

void TDBGridEhExportAsRTF::writeRow(const QList<RtfCell> &cells, const QByteArray &rowMargin)
{
    // Writes one table row with put: first each cell's borders, shading and right edge, then each
    // cell's paragraph. An empty rowMargin gives 12 twips of space above and below each paragraph
    // for a flat grid, 24 otherwise.
    const QByteArray margin = !rowMargin.isEmpty() ? rowMargin : DBGridEh->Flat() ? "12" : "24";
    put("\\trowd\\trgaph40\r\n");
    for (const RtfCell &cell : cells) {
        const char *const borders[] = { "\\clbrdrl", "\\clbrdrt", "\\clbrdrb", "\\clbrdrr" };
        for (int b = 0; b < 4; ++b)
            if (cell.Borders[b])
                put(QByteArray(borders[b]) + "\\brdrs\\brdrcf0\r\n");
        // \clshdng10000 is full shading, so the pattern colour shows as a solid cell background.
        put("\\clshdng10000\\clcfpat" + QByteArray::number(colorIndex(cell.Background)) + "\\cellx"
            + QByteArray::number(cell.RightEdge) + "\r\n");
    }
    put("{\\trrh0\r\n");
    for (const RtfCell &cell : cells) {
        const char *align = cell.Alignment == taRightJustify ? "\\qr" : cell.Alignment == taCenter ? "\\qc" : "\\ql";
        // \fs counts half points, so a 9-point font gives \fs18.
        QByteArray run = "\\fs" + QByteArray::number(cell.Font.Size() * 2);
        const TFontStyles style = cell.Font.Style();
        if (style & fsBold)
            run += "\\b";
        if (style & fsItalic)
            run += "\\i";
        if (style & fsStrikeOut)
            run += "\\strike";
        if (style & fsUnderline)
            run += "\\ul";
        run += "\\f" + QByteArray::number(fontIndex(cell.Font.Name())) + "\\cf"
            + QByteArray::number(colorIndex(cell.Font.Color())) + "\\cb"
            + QByteArray::number(colorIndex(cell.Background)) + ' ' + RtfEscapedText(cell.Text);
        put("\\pard\\intbl{" + QByteArray(align) + "\\sb" + margin + "\\sa" + margin + run + "\\cell}\r\n");
    }
    put("\\pard\\intbl\\row}\r\n");
}

void TDBGridEhExportAsRTF::outputMultiTitle(const TColumnsEhList &columns)
{
    // Each column's path through the title tree, top level first.
    QList<QList<THeadTreeNode *>> paths;
    // Builds title rows from the grid's title tree: each column's leaf is followed up through Host
    // and the path reversed, so row 0 holds top-level nodes and a node without a Host is left out.
    // Neighbouring cells showing one node act as one merged cell.
    int depth = 1;
    for (TColumnEh *column : columns) {
        QList<THeadTreeNode *> path;
        for (THeadTreeNode *node = DBGridEh->LeafFieldArr(DBGridEh->Columns().IndexOf(column)); node && node->Host;
             node = node->Host)
            path.prepend(node);
        depth = std::max(depth, int(path.size()));
        paths << path;
    }
    // The node a cell shows: a path shorter than the deepest continues its last node down.
    const auto nodeAt = [&](int c, int r) -> THeadTreeNode * {
        if (c < 0 || c >= paths.size() || r < 0 || r >= depth || paths[c].isEmpty())
            return nullptr;
        // With depth 3, a two-node path shows its second node in rows 1 and 2, so that title
        // reaches down to the bottom row.
        return paths[c][std::min(r, int(paths[c].size()) - 1)];
    };
    const int dpi = std::max(1, DBGridEh->logicalDpiX());
    const QByteArray margin
        = QByteArray::number(int(std::trunc(double(DBGridEh->VTitleMargin()) / 2 / dpi * 1440.0 - 20)));
    const QList<int> edges = rightEdges(columns);
    for (int r = 0; r < depth; ++r) {
        QList<RtfCell> cells;
        for (int c = 0; c < columns.size(); ++c) {
            THeadTreeNode *node = nodeAt(c, r);
            const auto same = [&](int c2, int r2) { return node && nodeAt(c2, r2) == node; };
            RtfCell cell;
            cell.Alignment = taCenter;
            cell.RightEdge = edges[c];
            const bool bottom = r == depth - 1;
            // Only the bottom row takes the column's own title colour and font; rows above use the
            // grid's fixed colour and title font.
            cell.Background = bottom ? columns[c]->Title().Color() : DBGridEh->FixedColor();
            cell.Font.Assign(bottom ? columns[c]->Title().Font() : DBGridEh->TitleFont());
            // A merged node is written once, in its top-left cell.
            if (node && !same(c - 1, r) && !same(c, r - 1))
                cell.Text = node->Text;
            // Borders follow the merge: left, top, bottom and right are drawn only where the
            // neighbour shows another node; a cell with no node is bordered on every side.
            cell.Borders[0] = !same(c - 1, r);
            cell.Borders[1] = !same(c, r - 1);
            cell.Borders[2] = !same(c, r + 1);
            cell.Borders[3] = !same(c + 1, r);
            cells << cell;
        }
        writeRow(cells, margin);
    }
}

void TDBGridEhExportAsRTF::OutputTitle(const TColumnsEhList &columns)
{
    // Multi-level titles bring their own rows and margin; a single title row takes each column's
    // caption, alignment, colour and font with the default margin.
    if (DBGridEh->UseMultiTitle()) {
        outputMultiTitle(columns);
        return;
    }
    const QList<int> edges = rightEdges(columns);
    QList<RtfCell> cells;
    for (int i = 0; i < columns.size(); ++i) {
        const TColumnTitleEh &title = columns[i]->Title();
        RtfCell cell;
        cell.Text = title.Caption();
        cell.Alignment = title.Alignment();
        cell.Background = title.Color();
        cell.Font.Assign(title.Font());
        cell.RightEdge = edges[i];
        cells << cell;
    }
    writeRow(cells);
}

void TDBGridEhExportAsRTF::OutputRecord(const TColumnsEhList &columns)
{
    // m_row collects the cells OutputDataCell adds during the base class walk; their right edges
    // are filled in afterwards, then the row is written.
    m_row.clear();
    TDBGridEhExport::OutputRecord(columns);
    const QList<int> edges = rightEdges(columns);
    for (int i = 0; i < m_row.size() && i < edges.size(); ++i)
        m_row[i].RightEdge = edges[i];
    writeRow(m_row);
}

void TDBGridEhExportAsRTF::OutputDataCell(TColumnEh *, const TColCellParamsEh &params)
{
    RtfCell cell;
    cell.Text = params.Text;
    cell.Alignment = params.Alignment;
    cell.Background = params.Background;
    cell.Font.Assign(params.Font);
    m_row << cell;
}

void TDBGridEhExportAsRTF::OutputFooter(const TColumnsEhList &columns, int footerRow)
{
    // Footer cells arrive through OutputFooterCell and are collected and written the same way as a
    // record's.
    m_row.clear();
    TDBGridEhExport::OutputFooter(columns, footerRow);
    const QList<int> edges = rightEdges(columns);
    for (int i = 0; i < m_row.size() && i < edges.size(); ++i)
        m_row[i].RightEdge = edges[i];
    writeRow(m_row);
}

void TDBGridEhExportAsRTF::OutputFooterCell(
    int, int, const QString &text, TAlignment alignment, TColor background, const TFont &font, TColumnEh *)
{
    RtfCell cell;
    cell.Text = text;
    cell.Alignment = alignment;
    cell.Background = background;
    cell.Font.Assign(font);
    m_row << cell;
}

void TDBGridEhExportAsRTF::EndOutput()
{
    // The header is assembled last because the colour and font tables are only complete once every
    // row has been written; it declares code page 1251, matching the \' escapes from
    // RtfEscapedText.
    QByteArray head = "{\\rtf0\\ansi\\ansicpg1251\r\n{\\colortbl";
    for (const QRgb rgb : m_colors)
        head += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue"
            + QByteArray::number(qBlue(rgb)) + ';';
    head += "}\r\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i)
        head += "\\f" + QByteArray::number(i) + "\\fnil " + RtfEscapedText(m_fonts[i]) + ';';
    head += "}\r\n";
    Write(head);
    Write(m_body);
    Write(QByteArrayLiteral("}"));
}

// ---- VCLDBIF -------------------------------------------------------------------------------------------------

void TDBGridEhExportAsVCLDBIF::BeginOutput()
{
    // The header is a fixed signature, the column count, and per column a visibility byte and a
    // zero byte for an empty name. It reads ExpCols, which exportRecords fills before calling
    // BeginOutput.
    Write(QByteArrayLiteral("VCLDBIF\x01"));
    Stream().WriteInt32(qint32(ExpCols().size()));
    for (TColumnEh *column : ExpCols()) {
        Stream().WriteByte(column->Visible() ? 1 : 0);
        Stream().WriteByte(0); // the name is written empty
    }
}

void TDBGridEhExportAsVCLDBIF::OutputRecord(const TColumnsEhList &columns)
{
    // Each value starts with a tag byte: 1 for no field or an unhandled type, 2 for null, 3 with a
    // 32-bit integer, 4 with a double, dates and times included, 5 with UTF-8 text, 6 with a
    // binary value. Tags 5 and 6 put a 32-bit byte count before the bytes.
    TDataSet *ds = DataSet();
    for (TColumnEh *column : columns) {
        TField *field = column->GetField();
        // A lookup field with key fields is replaced by the first of them, so the key is written
        // rather than the looked-up value; a key field the data set lacks gives tag 1.
        if (field && field->Lookup() && !field->KeyFields().isEmpty())
            field = ds->FindField(SplitFieldNames(field->KeyFields()).value(0));
        if (!field) {
            Stream().WriteByte(1);
            continue;
        }
        const TFieldType type = field->DataType();
        const auto text = [&](quint8 tag, const QByteArray &bytes) {
            Stream().WriteByte(tag);
            Stream().WriteInt32(qint32(bytes.size()));
            Write(bytes);
        };
        // The first switch only sorts out unhandled types and nulls; the second picks the encoding
        // for the types it let through.
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftString:
        case ftBoolean:
        case ftMemo:
        case ftFixedChar:
        case ftLargeint:
        case ftOraClob:
        case ftGuid:
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftWideString:
        case ftOraBlob:
            if (field->IsNull()) {
                Stream().WriteByte(2);
                continue;
            }
            break;
        default:
            Stream().WriteByte(1);
            continue;
        }
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            Stream().WriteByte(3);
            Stream().WriteInt32(field->AsInteger());
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime:
            Stream().WriteByte(4);
            Stream().WriteDouble(field->AsFloat());
            break;
        case ftString:
        case ftBoolean:
        case ftMemo:
        case ftFixedChar:
        case ftLargeint:
        case ftOraClob:
        case ftGuid:
            text(5, field->AsString().toUtf8());
            break;
        default: {
            const QVariant v = field->Value();
            // A binary value goes out as raw bytes when it is held as a byte array; otherwise its
            // text is written as UTF-8.
            text(6, v.typeId() == QMetaType::QByteArray ? v.toByteArray() : field->AsString().toUtf8());
            break;
        }
        }
    }
}

void TDBGridEhExportAsVCLDBIF::EndOutput()
{
    // A zero tag byte follows the last record.
    Stream().WriteByte(0);
}

// ---- Entry points --------------------------------------------------------------------------------------------

void ExportGridToStream(TDBGridEhExportClass exportClass, TCustomDBGridEh *grid, TStream &stream, bool exportAll)
{
    // exportClass makes a new exporter, owned here; the grid must be set before ExportData, which
    // reads it straight away.
    std::unique_ptr<TDBGridEhExport> exporter = exportClass();
    exporter->DBGridEh = grid;
    exporter->ExportData(stream, exportAll);
}

void ExportGridToFile(TDBGridEhExportClass exportClass, TCustomDBGridEh *grid, const QString &fileName, bool exportAll)
{
    // The file entry point goes through ExportDataToFile, so the target is only replaced once the
    // whole export has been made in memory.
    std::unique_ptr<TDBGridEhExport> exporter = exportClass();
    exporter->DBGridEh = grid;
    exporter->ExportDataToFile(fileName, exportAll);
}
