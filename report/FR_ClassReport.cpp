// Template pages, the report component and the report stream.
#include "FR_Class.h"

#include "FR_ClassPrepared.h"
#include "FR_DataDict.h"
#include "FR_Export.h"
#include "FR_Locale.h"
#include "FR_Utils.h"

#include "DataSet.h"
#include "Exceptions.h"
#include "Services.h"
#include "Streams.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>

namespace {

// Both the template stream's leading byte and the version byte of the report form are written from
// this value. Loading refuses any stream whose version is above it.
constexpr int CurrentStreamVersion = 24;
// Each object record stores its page index in one byte. With at most 256 pages, every index from 0
// to 255 fits.
constexpr int MaxTemplatePages = 256;

// Record bytes 0 to 10 are object type codes. These three values lie above them and mark a page,
// the dictionary and the end of the records.
enum : quint8 { RecordExtension = 253, RecordDictionary = 254, RecordPage = 255 };

void showError(const QString &text)
{
    Services::messages()->show({text, mtError, mbOK, mbOK, GetLocaleString(55206)});
}

// A template that cannot be read at all: refused as a whole.
class EBadTemplate : public Exception
{
public:
    using Exception::Exception;
};

// A one-character code stands in the saved stream for the localized name of string 55007. Saving
// replaces that name with the code, and loading turns the code back into the name of the running
// locale.
QString virtualPrinterCode()
{
    return QString(QChar(1));
}

} // namespace

// ---- TfrPage

TfrPage::TfrPage(int size, int width, int height, int bin, int orientation)
{
    // The paper is fitted through the engine printer, so the page takes the sizes the printer
    // settles on.
    ApplyPaper(size, width, height, bin, orientation);
}

TfrPage::~TfrPage()
{
    TfrGlobals &e = frEngine();
    // This runs only when the engine still points at this page, so a later ActivePage is left
    // untouched.
    if (e.ActivePage == this)
        e.ActivePage = nullptr;
}

void TfrPage::ApplyPaper(int size, int width, int height, int bin, int orientation)
{
    TfrPrinter &printer = EnginePrinter();
    // The requested paper is tried first. If the printer throws, the page falls back to custom
    // paper of the given width and height on the default bin.
    try {
        printer.SetPrinterInfo(size, width, height, bin, orientation, false);
        printer.FillPrnInfo(PrnInfo);
    } catch (const std::exception &) {
        printer.SetPrinterInfo(PaperCustom, width, height, DefaultBin, orientation, false);
        printer.FillPrnInfo(PrnInfo);
    }
    // These values are read back from the printer and not taken from the arguments, because the
    // printer may have changed them.
    PaperSize = printer.PaperSize;
    PaperWidth = printer.PaperWidth;
    PaperHeight = printer.PaperHeight;
    Orientation = printer.Orientation;
    // Any bin whose low 16 bits are all set becomes DefaultBin. For example, -1 gives DefaultBin,
    // while 7 takes whatever bin the printer reports.
    Bin = (bin & 0xFFFF) == 0xFFFF ? DefaultBin : printer.Bin;
}

int TfrPage::PrintAreaLeft() const
{
    if (!MarginsUsed)
        return 0;
    // An explicit margin wins. A margin of 0 falls back to the printer's unprintable offset.
    return LeftMargin != 0 ? LeftMargin : PrnInfo.OffsetX;
}

int TfrPage::PrintAreaTop() const
{
    if (!MarginsUsed)
        return 0;
    return TopMargin != 0 ? TopMargin : PrnInfo.OffsetY;
}

int TfrPage::PrintAreaRight() const
{
    if (!MarginsUsed)
        return PrnInfo.PaperWidthUnits;
    // With RightMargin 0 the edge is the printer's offset plus its printable width. Otherwise the
    // edge is that many units in from the paper's width.
    return RightMargin != 0 ? PrnInfo.PaperWidthUnits - RightMargin : PrnInfo.OffsetX + PrnInfo.PrintWidth;
}

int TfrPage::PrintAreaBottom() const
{
    // While the page is built its page footer's room is kept free at the bottom.
    const int footer = Type == 0 && Prepared && BandUsed(btPageFooter) ? Band(btPageFooter)->Height : 0;
    // Without margins the printable area is the whole paper height, less any footer room.
    if (!MarginsUsed)
        return PrnInfo.PaperHeightUnits - footer;
    return (BottomMargin != 0 ? PrnInfo.PaperHeightUnits - BottomMargin : PrnInfo.OffsetY + PrnInfo.PrintHeight)
           - footer;
}

void TfrPage::AddObject(TfrView *view)
{
    // The page takes ownership of the view.
    Objects.emplace_back(view);
}

void TfrPage::DeleteObject(int i)
{
    // An index out of range is ignored.
    if (i >= 0 && i < ObjectCount())
        Objects.erase(Objects.begin() + i);
}

int TfrPage::IndexOfObjectID(int id) const
{
    for (int i = 0; i < ObjectCount(); ++i)
        if (Objects[size_t(i)]->ObjectID == id)
            return i;
    // -1 means no object on this page has that ObjectID.
    return -1;
}

TfrView *TfrPage::FindViewByName(const QString &name) const
{
    // Names are compared without regard to case, and the first match in object order is returned.
    for (const auto &v : Objects)
        if (v->Name.compare(name, Qt::CaseInsensitive) == 0)
            return v.get();
    return nullptr;
}

void TfrPage::MakeUniqueName()
{
    // The first "PageN" not held by another page of the current report is taken. With no current
    // report this is "Page1". If all 10000 names are taken, Name stays as it was.
    TfrReport *report = frEngine().CurrentReport;
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = QStringLiteral("Page%1").arg(n);
        bool used = false;
        if (report)
            for (int i = 0; i < report->Pages().GetCount() && !used; ++i)
                used = report->Pages().GetPage(i) != this && report->Pages().GetPage(i)->Name == candidate;
        if (!used) {
            Name = candidate;
            return;
        }
    }
}

void TfrPage::LoadFromStream(TStream &stream)
{
    const int v = frEngine().StreamVersion;
    // A leading -1 marks the newer layout, where the paper size follows the marker and a script
    // closes the record. Any other value is itself the paper size.
    const qint32 marker = ReadStreamInt(stream);
    const qint32 size = marker == -1 ? ReadStreamInt(stream) : marker;
    const qint32 width = ReadStreamInt(stream);
    const qint32 height = ReadStreamInt(stream);
    LeftMargin = ReadStreamInt(stream);
    TopMargin = ReadStreamInt(stream);
    RightMargin = ReadStreamInt(stream);
    BottomMargin = ReadStreamInt(stream);
    const quint8 orientation = ReadStreamByte(stream);
    // Streams before version 23 carry six more bytes after the orientation, which are skipped.
    if (v < 23) {
        for (int i = 0; i < 6; ++i)
            ReadStreamByte(stream);
    }
    // Streams up to version 23 store no bin. The -1 then makes ApplyPaper choose DefaultBin.
    const qint32 bin = v > 23 ? ReadStreamInt(stream) : -1;
    PrintToPrevPage = ReadStreamBool(stream);
    MarginsUsed = ReadStreamBool(stream);
    Columns = ReadStreamInt(stream);
    ColumnGap = ReadStreamInt(stream);
    if (v >= 24) {
        Type = ReadStreamByte(stream);
        Name = ReadStreamString(stream);
        const quint8 border = ReadStreamByte(stream);
        // The stored border byte is mapped here: 0 becomes 3, 1 becomes 2, and any other value is
        // kept.
        BorderStyle = border == 0 ? 3 : border == 1 ? 2 : border;
        Caption = ReadStreamString(stream);
        Color = ReadStreamInt(stream);
        Left = ReadStreamInt(stream);
        Top = ReadStreamInt(stream);
        Width = ReadStreamInt(stream);
        Height = ReadStreamInt(stream);
        // Only 0 and 4 are kept as positions. Any non-zero byte reads as 4.
        Position = ReadStreamByte(stream) == 0 ? 0 : 4;
        if (marker == -1)
            ReadStreamStrings(stream, Script);
    } else {
        // Older streams have no page name, so one is made up.
        MakeUniqueName();
    }
    // The paper is applied last, after every field has been read. Any non-zero orientation byte
    // counts as landscape.
    ApplyPaper(size, width, height, bin, orientation ? 1 : 0);
}

void TfrPage::SaveToStream(TStream &stream)
{
    // The -1 marker is always written, so every saved page takes the newer layout when read back,
    // script included.
    WriteStreamInt(stream, -1);
    WriteStreamInt(stream, PaperSize);
    WriteStreamInt(stream, PaperWidth);
    WriteStreamInt(stream, PaperHeight);
    WriteStreamInt(stream, LeftMargin);
    WriteStreamInt(stream, TopMargin);
    WriteStreamInt(stream, RightMargin);
    WriteStreamInt(stream, BottomMargin);
    WriteStreamByte(stream, quint8(Orientation));
    WriteStreamInt(stream, Bin);
    WriteStreamBool(stream, PrintToPrevPage);
    WriteStreamBool(stream, MarginsUsed);
    WriteStreamInt(stream, Columns);
    WriteStreamInt(stream, ColumnGap);
    WriteStreamByte(stream, quint8(Type));
    WriteStreamString(stream, Name);
    WriteStreamByte(stream, quint8(BorderStyle));
    WriteStreamString(stream, Caption);
    WriteStreamInt(stream, Color);
    WriteStreamInt(stream, Left);
    WriteStreamInt(stream, Top);
    WriteStreamInt(stream, Width);
    WriteStreamInt(stream, Height);
    WriteStreamByte(stream, quint8(Position));
    WriteStreamStrings(stream, Script);
}

// ---- TfrPages

int TfrPages::Add()
{
    TfrGlobals &e = frEngine();
    // The new page gets the engine's default paper size, no explicit width or height, bin -1
    // (which becomes DefaultBin) and portrait orientation.
    m_pages.push_back(std::make_unique<TfrPage>(e.DefaultPaperSize, 0, 0, -1, 0));
    return GetCount() - 1;
}

void TfrPages::Delete(int i)
{
    // An index out of range is ignored.
    if (i >= 0 && i < GetCount())
        m_pages.erase(m_pages.begin() + i);
}

void TfrPages::Move(int from, int to)
{
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to)
        return;
    // The page is first removed and then inserted into the shorter vector. For example, moving 0
    // to 2 in [A,B,C] gives [B,C,A].
    auto page = std::move(m_pages[size_t(from)]);
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + to, std::move(page));
}

void TfrPages::PrepareAlignedViews()
{
    TfrGlobals &e = frEngine();
    for (const auto &page : m_pages) {
        // Each band-aligned view is drawn once on the scratch canvas while its own page is active.
        // ActivePage is left pointing at the last page.
        e.ActivePage = page.get();
        for (const auto &v : page->Objects)
            if (v->BandAlign != 0)
                v->Draw(e.ScratchCanvas());
    }
}

void TfrPages::LoadFromStream(TStream &stream)
{
    TfrGlobals &e = frEngine();
    TfrReport &report = *m_parent;
    // The old template is cleared before anything is read. Callers that must keep it on failure
    // pass in a fresh TfrPages.
    report.ClearTemplate();
    report.KeepDefaultPrinter = ReadStreamBool(stream);
    report.TwoPass = ReadStreamBool(stream);
    QString printer = ReadStoredString(stream);
    if (printer == virtualPrinterCode())
        printer = GetLocaleString(55007);
    // The stored name is kept even if no such printer is installed.
    report.SelectStoredPrinter(printer);

    const bool withOffsets = e.StreamVersion >= 24;
    // A stream of this version is written with its dictionary last: one that ends before it was cut, though it
    // may end right behind a whole object.
    bool whole = !withOffsets;
    while (stream.Position() < stream.Size()) {
        const qint64 recordStart = stream.Position();
        const quint8 record = ReadStreamByte(stream);
        // Only the last record decides. With offsets, the stream counts as whole only when it
        // stops after a dictionary or extension record, the way SaveToStream ends it.
        whole = !withOffsets || record == RecordDictionary || record == RecordExtension;
        if (record == RecordPage) {
            // A 257th page record is refused, because its index would not fit the object records'
            // page byte.
            if (GetCount() >= MaxTemplatePages)
                throw EBadTemplate(QStringLiteral("too many pages"));
            m_pages.push_back(std::make_unique<TfrPage>(e.DefaultPaperSize, 0, 0, -1, 0));
            m_pages.back()->LoadFromStream(stream);
            continue;
        }
        if (record == RecordDictionary) {
            report.Dictionary().LoadFromStream(stream);
            continue;
        }
        // The extension record ends the records. Any bytes after it are left unread.
        if (record == RecordExtension)
            break;
        if (record > 10)
            throw EBadTemplate(QStringLiteral("unknown record %1").arg(record));

        int typ = record;
        QString className;
        // Class name records (type 10) name their class. Two lookup control names are read as
        // TfrDBLookupControl.
        if (typ == 10) {
            className = ReadStoredString(stream);
            const QString upper = className.toUpper();
            if (upper == QLatin1String("TFRBDELOOKUPCONTROL") || upper == QLatin1String("TFRIBXLOOKUPCONTROL"))
                className = QStringLiteral("TfrDBLookupControl");
        }
        const bool framedMemo = typ == 10 && className.toUpper() == QLatin1String("TFRFRAMEDMEMOVIEW");
        // A framed memo is read as a plain memo of type 0. Its eight trailing bytes are skipped
        // after the memo record.
        if (framedMemo)
            typ = 0;
        const quint8 pageIndex = ReadStreamByte(stream);
        qint64 end = -1;
        if (withOffsets) {
            // The end offset is an absolute stream position, as SaveToStream patches it in. The
            // template file layout reads the same stream with its header in place, so the offsets
            // still match.
            end = ReadStreamInt(stream);
            // An end that does not lie ahead inside the stream is no template of ours.
            if (end <= stream.Position() - 1 || end > stream.Size() || end <= recordStart)
                throw EBadTemplate(QStringLiteral("bad record end"));
        }
        // Any std::exception thrown here is caught below, including a bad page index, a view that
        // fails to read, or an unknown class.
        try {
            if (pageIndex >= GetCount())
                throw EBadTemplate(QStringLiteral("bad page index"));
            TfrPage *page = GetPage(pageIndex);
            e.ActivePage = page;
            // No view means nothing is added. With offsets, the seek below still steps past the
            // record's bytes.
            TfrView *view = CreateViewOfType(typ, className);
            if (view) {
                page->AddObject(view);
                try {
                    view->LoadFromStream(stream);
                } catch (...) {
                    // The Name property is re-applied whether or not the view finished reading, so
                    // a half-read view still carries its name.
                    view->SetPropertyValue(QStringLiteral("Name"), Variant(view->Name));
                    throw;
                }
                view->SetPropertyValue(QStringLiteral("Name"), Variant(view->Name));
                if (framedMemo) {
                    for (int i = 0; i < 8; ++i)
                        ReadStreamByte(stream);
                }
            }
        } catch (const std::exception &) {
            // A record that cannot be read is skipped; without its end offset reading goes on where it stopped.
            if (!withOffsets && stream.Position() >= stream.Size())
                throw;
        }
        // Reading always resumes at the stored end, however much of the record the view used.
        // Unread or overread bytes therefore cannot shift the next record.
        if (withOffsets)
            stream.SetPosition(end);
    }
    if (!whole)
        throw EBadTemplate(QStringLiteral("template cut short"));
    // Missing add-in classes are raised only after the whole stream has been read. The objects
    // already loaded stay in place.
    if (e.ErrorFlag)
        throw EClassNotFound(e.ErrorMessage);
    // AfterLoad runs only once every page and object is in place.
    for (const auto &page : m_pages)
        for (const auto &v : page->Objects)
            v->AfterLoad();
}

void TfrPages::SaveToStream(TStream &stream)
{
    TfrReport &report = *m_parent;
    // The message gives the page count and the limit of 256.
    if (GetCount() > MaxTemplatePages)
        throw Exception(QStringLiteral("Шаблон из %1 страниц не может быть сохранен: допускается не более %2")
                            .arg(GetCount())
                            .arg(MaxTemplatePages));
    WriteStreamBool(stream, report.KeepDefaultPrinter);
    WriteStreamBool(stream, report.TwoPass);
    TfrPrinter &printer = EnginePrinter();
    QString printerName = printer.Printers.value(printer.PrinterIndex);
    if (printerName == GetLocaleString(55007))
        printerName = virtualPrinterCode();
    WriteStreamString(stream, printerName);
    // Every page record comes first, so every page index an object refers to already exists when
    // the objects are read back.
    for (const auto &page : m_pages) {
        WriteStreamByte(stream, RecordPage);
        page->SaveToStream(stream);
    }
    for (int i = 0; i < GetCount(); ++i) {
        for (const auto &v : GetPage(i)->Objects) {
            WriteStreamByte(stream, quint8(v->TypeCode));
            if (v->TypeCode == 10)
                WriteStreamString(stream, v->ClassName());
            // This index fits in a byte because of the page limit checked above.
            WriteStreamByte(stream, quint8(i));
            const qint64 at = stream.Position();
            // A placeholder is written, then later overwritten with the absolute end position once
            // the object's size is known.
            WriteStreamInt(stream, 0);
            v->SaveToStream(stream);
            const qint64 end = stream.Position();
            stream.SetPosition(at);
            WriteStreamInt(stream, qint32(end));
            stream.SetPosition(end);
        }
    }
    // The dictionary is written last. The loader's "whole" check depends on this.
    WriteStreamByte(stream, RecordDictionary);
    report.Dictionary().SaveToStream(stream);
}

// ---- TfrReport

TfrReport::TfrReport(QObject *owner)
    : QObject(owner)
    , FileName(GetLocaleString(55209))
    , m_pages(std::make_unique<TfrPages>(this))
    , m_emfPages(std::make_unique<TfrEMFPages>(this))
    , m_dictionary(std::make_unique<TfrDataDictionary>())
{
}

TfrReport::~TfrReport()
{
    TfrGlobals &e = frEngine();
    // Nothing else resets these, and a report that is gone must not be reached through them.
    if (e.CurrentReport == this)
        e.CurrentReport = nullptr;
    if (e.OutputReport == this)
        e.OutputReport = nullptr;
}

void TfrReport::ClearTemplate()
{
    // KeepDefaultPrinter is not reset here. The stored printer name is not reset either.
    m_pages->Clear();
    m_dictionary->Clear();
    TwoPass = false;
}

TfrView *TfrReport::FindViewByName(const QString &name) const
{
    for (int i = 0; i < m_pages->GetCount(); ++i)
        if (TfrView *v = m_pages->GetPage(i)->FindViewByName(name))
            return v;
    return nullptr;
}

bool TfrReport::LoadReportFile(const QString &fileName)
{
    // False means only that the file does not exist. A file that exists but cannot be read still
    // returns true after the error has been shown.
    if (!QFile::exists(fileName))
        return false;
    TMemoryStream stream;
    try {
        stream.LoadFromFile(fileName);
    } catch (const EStreamError &) {
        showError(GetLocaleString(55345));
        return true;
    }
    // The name follows the template only when it was read: a later save must not write the old template over
    // a file that could not be read.
    if (LoadReportStream(stream))
        FileName = fileName;
    return true;
}

void TfrReport::SaveReportFile(const QString &fileName)
{
    // The whole template is written first, and the file is replaced only when complete.
    TMemoryStream stream;
    // SaveReportStream sets CurrentReport and StreamVersion before the pages are written.
    SaveReportStream(stream);
    SaveStreamToFile(stream, fileName);
}

void TfrReport::SaveReportStream(TStream &stream)
{
    TfrGlobals &e = frEngine();
    e.CurrentReport = this;
    e.StreamVersion = CurrentStreamVersion;
    WriteStreamByte(stream, CurrentStreamVersion);
    m_pages->SaveToStream(stream);
}

bool TfrReport::LoadReportStream(TStream &stream)
{
    TfrGlobals &e = frEngine();
    e.DocumentMode = 0;
    e.CurrentReport = this;
    // An empty stream clears only the dictionary and counts as loaded. The pages stay as they
    // were.
    if (stream.Size() == 0) {
        m_dictionary->Clear();
        return true;
    }
    const qint64 start = stream.Position();
    int version = 0;
    try {
        version = ReadStreamByte(stream);
    } catch (const std::exception &) {
        showError(GetLocaleString(55345));
        return false;
    }
    // Streams up to version 20 have no version byte. The byte just read belongs to the body, so
    // the stream is rewound and read as version 21.
    if (version <= 20) {
        version = 21;
        stream.SetPosition(start);
    }
    // ErrorFlag and ErrorMessage are reset before loading, so only classes missing from this
    // stream are reported.
    e.StreamVersion = version;
    e.ErrorFlag = false;
    e.ErrorMessage.clear();
    if (version > CurrentStreamVersion) {
        showError(GetLocaleString(55345));
        return false;
    }

    return LoadPagesKeepingOld(stream);
}

bool TfrReport::LoadPagesKeepingOld(TStream &stream)
{
    // The template is read into fresh pages; a stream that cannot be read leaves the old template in place.
    auto oldPages = std::exchange(m_pages, std::make_unique<TfrPages>(this));
    auto oldDictionary = std::exchange(m_dictionary, std::make_unique<TfrDataDictionary>());
    const bool oldKeep = KeepDefaultPrinter, oldTwoPass = TwoPass;
    const QString oldPrinter = StoredPrinterName;
    try {
        m_pages->LoadFromStream(stream);
    } catch (const EClassNotFound &missing) {
        // The objects that were read stay; the missing classes are named.
        showError(QStringLiteral("Report contains the following non-plugged components:\r") + missing.message()
                  + QStringLiteral("You must include these components into your project."));
    } catch (const std::exception &) {
        // ActivePage may point into the pages that are about to be discarded, so it is cleared
        // first.
        frEngine().ActivePage = nullptr;
        m_pages = std::move(oldPages);
        m_dictionary = std::move(oldDictionary);
        KeepDefaultPrinter = oldKeep;
        TwoPass = oldTwoPass;
        StoredPrinterName = oldPrinter;
        showError(GetLocaleString(55345));
        return false;
    }
    return true;
}

void TfrReport::SaveTemplateFile(const QString &fileName, const QStringList &description, const QImage &picture)
{
    TfrGlobals &e = frEngine();
    e.CurrentReport = this;
    TMemoryStream stream;
    // The template file layout is: description lines, the body offset, a picture flag, an optional
    // BMP, and then the pages without a version byte.
    WriteStreamStrings(stream, description);
    const qint64 at = stream.Position();
    // The body offset is patched in once the picture's size is known.
    WriteStreamInt(stream, 0);
    WriteStreamByte(stream, picture.isNull() ? 0 : 1);
    if (!picture.isNull()) {
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
        stream.WriteBuffer(bmp.constData(), bmp.size());
    }
    const qint64 body = stream.Position();
    stream.SetPosition(at);
    WriteStreamInt(stream, qint32(body));
    stream.SetPosition(body);
    // The version is set but not written. LoadTemplateFile assumes the current version.
    e.StreamVersion = CurrentStreamVersion;
    m_pages->SaveToStream(stream);
    SaveStreamToFile(stream, fileName);
}

void TfrReport::LoadTemplateFile(const QString &fileName, QStringList &description, bool loadReport, QImage &picture)
{
    TfrGlobals &e = frEngine();
    TMemoryStream stream;
    try {
        stream.LoadFromFile(fileName);
    } catch (const EStreamError &) {
        showError(GetLocaleString(55345));
        return;
    }
    const QByteArray &bytes = stream.Bytes();
    e.CurrentReport = this;
    e.StreamVersion = CurrentStreamVersion;
    try {
        QStringList lines;
        ReadStreamStrings(stream, lines);
        const qint32 body = ReadStreamInt(stream);
        const quint8 hasPicture = ReadStreamByte(stream);
        // When only the description is wanted, the picture is read and the template is left alone.
        if (!loadReport) {
            description = lines;
            picture = QImage();
            if (hasPicture == 1) {
                // The bitmap file states its own length.
                const qint64 pos = stream.Position();
                // This follows the BMP file header: a 2-byte signature, then the 4-byte total file
                // size. Any size below the 14-byte header, or beyond the bytes that are left, is
                // refused.
                stream.SetPosition(pos + 2);
                const qint32 size = ReadStreamInt(stream);
                if (size < 14 || size > stream.Size() - pos)
                    throw EReadError(QStringLiteral("Stream read error"));
                picture.loadFromData(bytes.mid(int(pos), size), "BMP");
            }
            return;
        }
        // The body offset must lie between the header just read and the end of the file.
        if (body < stream.Position() || body > stream.Size())
            throw EReadError(QStringLiteral("Stream read error"));
        stream.SetPosition(body);
    } catch (const std::exception &) {
        showError(GetLocaleString(55345));
        return;
    }
    e.DocumentMode = 0;
    e.ErrorFlag = false;
    e.ErrorMessage.clear();
    // The previous template is kept if the body cannot be read.
    LoadPagesKeepingOld(stream);
}

void TfrReport::WriteReportForm(TStream &stream)
{
    // The version int is always written. The report's bytes follow, preceded by their length, only
    // when StoreInDFM is set.
    WriteStreamInt(stream, CurrentStreamVersion);
    if (!StoreInDFM)
        return;
    TMemoryStream report;
    SaveReportStream(report);
    WriteStreamInt(stream, qint32(report.Size()));
    stream.WriteBytes(report.Bytes());
}

void TfrReport::ReadReportForm(TStream &stream)
{
    // The version int is read and not checked. StoreInDFM must be the same here as when the form
    // was written, or the following length and bytes are not read.
    ReadStreamInt(stream);
    if (!StoreInDFM)
        return;
    const qint32 n = ReadStreamInt(stream);
    // The bytes are only stored at this point. Loaded() turns them into the template.
    m_reportForm = std::make_unique<QByteArray>(stream.ReadBytes(n));
}

void TfrReport::Loaded()
{
    if (!StoreInDFM || !m_reportForm)
        return;
    TMemoryStream stream(*m_reportForm);
    // The held bytes are released before loading, so each stored form is loaded at most once.
    m_reportForm.reset();
    LoadReportStream(stream);
}

void TfrReport::PreviewReport()
{
    // The report is built first, so the preview shows pages from this build.
    BuildReport();
    ShowPreparedPages();
}

void TfrReport::ShowPreparedPages()
{
    TfrGlobals &e = frEngine();
    e.CurrentReport = e.OutputReport = this;
    e.DocumentMode = 1;
    e.CurrentBand = nullptr;
    // Without the preview layer there are no prepared pages, and nothing is shown.
    if (e.ShowPreparedHook)
        e.ShowPreparedHook(*this);
}

int TfrReport::OpenDesigner()
{
    TfrGlobals &e = frEngine();
    SelectStoredPrinter(StoredPrinterName);
    // An empty template gets one default page before the designer opens.
    if (m_pages->GetCount() == 0)
        m_pages->Add();
    e.CurrentReport = this;
    // Without a designer class nothing opens, and mrCancel is returned. The designer is destroyed
    // when this method returns.
    const std::unique_ptr<TfrReportDesigner> designer(e.DesignerFormClass ? e.DesignerFormClass(true) : nullptr);
    if (!designer)
        return mrCancel;
    // The editors reach the designer through CurrentDesigner while it is shown, and only then.
    e.CurrentDesigner = designer.get();
    // The guard clears CurrentDesigner even if ShowModal throws.
    const auto closed = qScopeGuard([&e] { e.CurrentDesigner = nullptr; });
    return designer->ShowModal();
}

void TfrReport::SelectStoredPrinter(const QString &printerName)
{
    TfrPrinter &printer = EnginePrinter();
    // With KeepDefaultPrinter set, the current printer stays selected. An unknown name leaves the
    // selection unchanged as well.
    if (!KeepDefaultPrinter) {
        const int i = printer.Printers.indexOf(printerName);
        if (i >= 0)
            printer.SetPrinterIndex(i);
    }
    StoredPrinterName = printerName;
}

bool TfrReport::SelectPrinter(int oldIndex, int newIndex)
{
    TfrPrinter &printer = EnginePrinter();
    auto switchTo = [this, &printer](int index) {
        printer.SetPrinterIndex(index);
        StoredPrinterName = printer.Printers.value(printer.PrinterIndex);
        // PaperSize is reset to -1 before every page refits its paper to the newly chosen printer.
        printer.PaperSize = -1;
        for (int i = 0; i < m_pages->GetCount(); ++i) {
            TfrPage *p = m_pages->GetPage(i);
            p->ApplyPaper(p->PaperSize, p->PaperWidth, p->PaperHeight, p->Bin, p->Orientation);
        }
    };
    try {
        switchTo(newIndex);
        return true;
    } catch (const std::exception &) {
        showError(GetLocaleString(55210));
        // If the new printer fails, the old one is selected again and every page is refitted once
        // more.
        switchTo(oldIndex);
        return false;
    }
}

void TfrReport::DoBeforePrint(QStringList &memo, TfrView *view)
{
    // The view's blob field is read before OnBeforePrint, so the handler sees its content.
    if (view && view->BlobDataSet) {
        TField *field = view->BlobDataSet->FindField(view->BlobFieldName);
        if (IsBlobField(field))
            view->ReadBlobField(field);
    }
    if (OnBeforePrint)
        OnBeforePrint(memo, view);
}

void TfrReport::DoExportData(TfrView *view)
{
    // Only the view's position is passed, not a full rectangle.
    if (ExportDataHook && view)
        ExportDataHook(view->Left, view->Top, view);
}

void TfrReport::DoExportText(const QRect &rect, int x, int y, const QString &text, int frameTyp, TfrView *view)
{
    if (ExportTextHook)
        ExportTextHook(rect, x, y, text, frameTyp, view);
}

TfrExportFilter *TfrReport::HookedExportFilter() const
{
    const auto *data = ExportDataHook.target<TfrFilterDataHook>();
    const auto *text = ExportTextHook.target<TfrFilterTextHook>();
    // A filter is returned only when both hooks belong to the same filter. A filter hooked on one
    // side only, or two different filters, gives null.
    return data && text && data->Filter == text->Filter ? text->Filter : nullptr;
}
