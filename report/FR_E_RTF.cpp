#include "FR_E_RTF.h"

#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_ExportForms.h"
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_Prntr.h"

#include "CodePage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>

#include <charconv>
#include <cstring>
#include <typeinfo>

namespace {

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

// Puts control words, numbers and text at a pointer into room made beforehand for the longest they can be: a page's
// lines are thousands of short pieces, which then go on without a check each.
class Put
{
public:
    explicit Put(char *at)
        : m_at(at)
    {
    }
    char *At() const { return m_at; }

    template <size_t N> Put &Word(const char (&word)[N])
    {
        std::memcpy(m_at, word, N - 1);
        m_at += N - 1;
        return *this;
    }
    // A word and its number, which takes 20 bytes at most.
    template <size_t N> Put &Word(const char (&word)[N], qint64 v)
    {
        Word(word);
        m_at = std::to_chars(m_at, m_at + 20, v).ptr;
        return *this;
    }
    Put &Char(char c)
    {
        *m_at++ = c;
        return *this;
    }
    Put &Bytes(const std::string &bytes, qsizetype count)
    {
        std::memcpy(m_at, bytes.data(), size_t(count));
        m_at += count;
        return *this;
    }
    // Text bytes in code page 1251 as the document's text: "\\", "{" and "}" escaped, anything beyond 7-bit ASCII as
    // \'xx of its byte; four bytes at most for one.
    Put &Text(QByteArrayView bytes)
    {
        static const char hex[] = "0123456789abcdef";
        for (const char c : bytes) {
            const auto b = uchar(c);
            if (c == '\\' || c == '{' || c == '}') {
                *m_at++ = '\\';
                *m_at++ = c;
            } else if (b >= 0x80) {
                *m_at++ = '\\';
                *m_at++ = '\'';
                *m_at++ = hex[b >> 4];
                *m_at++ = hex[b & 0xF];
            } else {
                *m_at++ = c;
            }
        }
        return *this;
    }

private:
    char *m_at;
};

// Room for what a Put writes at the end of a buffer; then the buffer cut back to what was written.
template <class Buffer> Put putAtEnd(Buffer &buffer, qsizetype room)
{
    const qsizetype at = qsizetype(buffer.size());
    buffer.resize(at + room);
    return Put(buffer.data() + at);
}

template <class Buffer> void endPut(Buffer &buffer, const Put &put)
{
    buffer.resize(put.At() - buffer.data());
}

QByteArray le32(quint32 v)
{
    return QByteArray::number(v & 0xFF, 16).rightJustified(2, '0').toUpper()
           + QByteArray::number((v >> 8) & 0xFF, 16).rightJustified(2, '0').toUpper()
           + QByteArray::number((v >> 16) & 0xFF, 16).rightJustified(2, '0').toUpper()
           + QByteArray::number((v >> 24) & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray le16(quint32 v)
{
    return le32(v).left(4);
}

// The picture as a BMP file; JPEG and icon pictures become 24-bit bitmaps, metafiles are left out (empty).
QByteArray bmpOf(const TfrPicture &picture)
{
    if (picture.GetKind() == TfrPicture::Metafile || picture.IsEmpty())
        return {};
    if (picture.GetKind() == TfrPicture::Bitmap && picture.Data().startsWith("BM"))
        return picture.Data();
    const QImage image = picture.Image().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

constexpr double TwipsPerUnit = 1440.0 / PageUnitsPerInch;

// The room a text object leaves between its edges and its text, in page units (its GapX).
constexpr int TextObjectGap = 2;

// The page's paper: its sizes in twips as the page is turned, and its margins in page units, the page's own or,
// where a margin is not set, what the printer cannot print on. A page the filter does not know is A4 upright with
// 5 mm margins.
struct RtfPaper
{
    int width = frRound(2100 * 1440 / 254.0), height = frRound(2970 * 1440 / 254.0);
    bool landscape = false;
    double left = frRound(50 * PageUnitsPerInch / 254), top = left, right = left, bottom = left; // page units
};

RtfPaper paperOf(const TfrPreparedPage *page)
{
    RtfPaper paper;
    if (!page)
        return paper;
    const TPrinterGeometry &g = page->PrnInfo;
    if (page->PaperWidth > 0 && page->PaperHeight > 0) {
        paper.width = frRound(page->PaperWidth * 1440 / 254.0);
        paper.height = frRound(page->PaperHeight * 1440 / 254.0);
    } else if (g.PaperWidthUnits > 0 && g.PaperHeightUnits > 0) {
        paper.width = frRound(g.PaperWidthUnits * TwipsPerUnit);
        paper.height = frRound(g.PaperHeightUnits * TwipsPerUnit);
    }
    paper.landscape = page->Orientation == 1;
    const TfrMargins &m = page->Margins;
    paper.left = m.Left ? m.Left : g.OffsetX;
    paper.top = m.Top ? m.Top : g.OffsetY;
    paper.right = m.Right ? m.Right : std::max(0, g.PaperWidthUnits - g.OffsetX - g.PrintWidth);
    paper.bottom = m.Bottom ? m.Bottom : std::max(0, g.PaperHeightUnits - g.OffsetY - g.PrintHeight);
    return paper;
}

} // namespace

QByteArray frRtfText(const QString &text)
{
    const QByteArray bytes = encodeText(text, CodePage::CP1251);
    QByteArray out;
    endPut(out, putAtEnd(out, bytes.size() * 4).Text(bytes));
    return out;
}

TfrRTFExport::TfrRTFExport(QObject *owner)
    : TfrRTFExport(owner, true)
{
}

TfrRTFExport::TfrRTFExport(QObject *owner, bool registerSelf)
    : TfrTextExport(owner, false)
{
    KeepsFonts = true;
    if (registerSelf)
        RegisterExportFilter(this, GetLocaleString(55218) + QStringLiteral(" (*.rtf)"), QStringLiteral("*.rtf"));
    ShowDialog = true;
    ScaleX = 1.3;
    ScaleY = 1.0;
    KillEmptyLines = true;
    PageBreaks = true;
}

int TfrRTFExport::ShowModal()
{
    if (!ShowDialog)
        return 1;
    TfrRTFExportForm form;
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ExportBitmaps);
    form.CB3->setChecked(ConvertToTable);
    form.CB5->setChecked(PageBreaks);
    form.SetScales(ScaleX, ScaleY);
    const int result = form.exec() == QDialog::Accepted ? 1 : 2;
    ScaleX = form.ScaleX();
    ScaleY = form.ScaleY();
    KillEmptyLines = form.CB1->isChecked();
    ExportBitmaps = form.CB2->isChecked();
    ConvertToTable = form.CB3->isChecked();
    PageBreaks = form.CB5->isChecked();
    return result;
}

// The texts stand where the page has them, measured on its paper: a word processor then lays them on a page of
// the same size with the same margins, and nothing falls past its edge. ScaleX 1.3 is the paper's own scale.
int TfrRTFExport::Twips(double p) const
{
    return std::max(0, TwipsLength(p - m_marginLeft));
}

int TfrRTFExport::TextTwips(int x)
{
    return m_placeOf.Get(x, [this](int place) { return Twips(place); });
}

int TfrRTFExport::TwipsLength(double length) const
{
    return frRound(length * TwipsPerUnit * ScaleX / 1.3);
}

void TfrRTFExport::OnBeginDoc()
{
    m_fonts.clear();
    m_fontNumbers.clear();
    m_colors.clear();
    m_pictures.clear();
    m_body.clear();
    const RtfPaper paper = paperOf(Page);
    m_marginLeft = paper.left;
    const auto twips = [](double units) { return num(frRound(units * TwipsPerUnit)); };
    m_paper = "\\paperw" + num(paper.width) + "\\paperh" + num(paper.height) + (paper.landscape ? "\\landscape" : "")
        + "\\margl" + twips(paper.left) + "\\margr" + twips(paper.right) + "\\margt" + twips(paper.top) + "\\margb"
        + twips(paper.bottom) + "\r\n";
    Write("{\\rtf1\\ansi\\ansicpg1251\r\n");
}

void TfrRTFExport::OnData(int x, int y, TfrView *view)
{
    TfrTextExport::OnData(x, y, view);
    // Nearly every object is a text object, which needs no search of its classes to be told from a picture.
    if (!view || typeid(*view) == typeid(TfrMemoView))
        return;
    const auto *pv = dynamic_cast<const TfrPictureView *>(view);
    if (!pv)
        return;
    QByteArray bmp = bmpOf(pv->Picture);
    if (bmp.size() < 14)
        return;
    m_pictures.push_back({x, y, view->Width, view->Height, pv->Picture.Width(), pv->Picture.Height(), std::move(bmp)});
}

void TfrRTFExport::WritePicture(QByteArray &b, const Picture &p)
{
    b += "\\pard\\phmrg\\posx" + num(Twips(p.x)) + "\\posy" + num(frRound(p.y * 20 / 1.3)) + "\\absh" + num(qint64(p.h) * 20)
         + "\\absw" + num(qint64(p.w) * 20) + "{\\pict\\wmetafile8\\picw" + num(frRound(p.w * 26.46875)) + "\\pich"
         + num(frRound(p.h * 26.46875)) + " \\picbmp\\picbpp4\r\n";
    const quint32 size = quint8(p.bmp[2]) | quint32(quint8(p.bmp[3])) << 8 | quint32(quint8(p.bmp[4])) << 16
                         | quint32(quint8(p.bmp[5])) << 24;
    const quint32 R = size / 2 + 7;
    b += "010009000003" + le32(R + 36) + "0000" + le32(R) + "0000";
    b += "050000000b0200000000";
    b += "050000000c02" + le16(p.gh) + le16(p.gw);
    b += "05000000090200000000";
    b += "050000000102ffffff00";
    b += "0400000007010300";
    b += le32(R) + "430f" + "2000cc00" + "0000" + le16(p.gh) + le16(p.gw) + "00000000" + le16(p.gh) + le16(p.gw)
         + "00000000\r\n";
    const QByteArray dib = p.bmp.mid(14).toHex().toUpper();
    for (qsizetype i = 0; i < dib.size(); i += 128) {
        b += dib.mid(i, 128);
        if (i + 128 <= dib.size())
            b += "\r\n";
    }
    b += "030000000000}\\par\r\n";
}

int TfrRTFExport::FontNumber(int font)
{
    if (size_t(font) < m_fontNumbers.size() && m_fontNumbers[size_t(font)] >= 0)
        return m_fontNumbers[size_t(font)];
    const int number = TableFont(FontName(font));
    if (size_t(font) >= m_fontNumbers.size())
        m_fontNumbers.resize(size_t(font) + 1, -1);
    return m_fontNumbers[size_t(font)] = number;
}

int TfrRTFExport::TableFont(const QString &name)
{
    // The table names each font once, however its name is spelt, in the order the document first uses them.
    int number = 0;
    while (number < m_fonts.size() && m_fonts[number].compare(name, Qt::CaseInsensitive) != 0)
        ++number;
    if (number == m_fonts.size())
        m_fonts << name;
    return number;
}

CodePage TfrRTFExport::TextCodePage() const
{
    return CodePage::CP1251;
}

int TfrRTFExport::ColorNumber(int color)
{
    auto i = std::find(m_colors.begin(), m_colors.end(), color);
    if (i == m_colors.end()) {
        m_colors.push_back(color);
        i = m_colors.end() - 1;
    }
    return int(i - m_colors.begin()) + 1;
}

void TfrRTFExport::OnEndPage()
{
    // About as long as the one before.
    QByteArray &b = BodyPage(m_body.empty() ? 0 : m_body.back().size());
    LayOutPage(b);
}

QByteArray &TfrRTFExport::BodyPage(qsizetype room)
{
    // A page of its own: the document is never copied to grow.
    const bool first = m_body.empty();
    QByteArray &b = m_body.emplace_back();
    b.reserve(room);
    if (!first && PageBreaks)
        b += "\\page\r\n";
    return b;
}

std::unique_ptr<TfrExportFilter> TfrRTFExport::PageMaker() const
{
    if (typeid(*this) != typeid(TfrRTFExport))
        return nullptr;
    std::unique_ptr<TfrRTFExport> maker(new TfrRTFExport(nullptr, false));
    maker->TakeSettings(*this);
    maker->ExportBitmaps = ExportBitmaps;
    maker->ConvertToTable = ConvertToTable;
    // The paper the document's begin took.
    maker->m_marginLeft = m_marginLeft;
    return maker;
}

void TfrRTFExport::MakePage(TfrPageOutput &page)
{
    // The page numbers the fonts and colours it uses by itself, in the order it first uses them.
    m_fonts.clear();
    m_fontNumbers.clear();
    m_colors.clear();
    page.Bytes.resize(0);
    page.References.clear();
    m_references = &page.References;
    LayOutPage(page.Bytes);
    m_references = nullptr;
    page.Fonts.swap(m_fonts);
    page.Colors.swap(m_colors);
}

void TfrRTFExport::TakePage(TfrPageOutput &page)
{
    // The page's fonts and colours join the document's tables as its lines would have, in the order of its first use.
    m_fontsTaken.clear();
    for (const QString &name : std::as_const(page.Fonts))
        m_fontsTaken.push_back(TableFont(name));
    m_colorsTaken.clear();
    for (const int color : page.Colors)
        m_colorsTaken.push_back(ColorNumber(color));
    // A number takes at most 11 characters; the page is written into room taken once, as a page holds a few hundred
    // numbers and appending each piece was much of the run's own share of the export.
    constexpr qsizetype NumberRoom = 11;
    const qsizetype room = page.Bytes.size() + NumberRoom * qsizetype(page.References.size());
    QByteArray &b = BodyPage(room + 16);
    const qsizetype start = b.size();
    b.resize(start + room);
    char *to = b.data() + start;
    const char *const bytes = page.Bytes.constData();
    qsizetype from = 0;
    for (const TfrPageOutput::Reference &r : page.References) {
        std::memcpy(to, bytes + from, size_t(r.At - from));
        to += r.At - from;
        const int n = r.Color ? m_colorsTaken[size_t(r.Entry - 1)] : m_fontsTaken[size_t(r.Entry)];
        to = std::to_chars(to, to + NumberRoom, n).ptr;
        from = r.At;
    }
    std::memcpy(to, bytes + from, size_t(page.Bytes.size() - from));
    to += page.Bytes.size() - from;
    b.resize(to - b.data());
}

void TfrRTFExport::LayOutPage(QByteArray &b)
{
    SortTexts();
    if (ExportBitmaps)
        for (const Picture &p : m_pictures)
            WritePicture(b, p);
    m_pictures.clear();
    // A font's or colour's number, or on a page maker the place where the run puts it.
    const auto tableWord = [this](Put &content, auto &word, bool color, int number) {
        if (!m_references) {
            content.Word(word, number);
            return;
        }
        content.Word(word);
        m_references->push_back({ content.At() - m_content.data(), color, number });
    };
    const int last = LastLine();
    const int cellGap = TwipsLength(TextObjectGap);
    for (int L = 0; L <= last; ++L) {
        const auto chain = LineTexts(L);
        if (KillEmptyLines && chain.empty())
            continue;
        if (chain.empty()) {
            b += "{\\pard \\par}\r\n";
            continue;
        }
        // The line's tab stops or cells, and its texts, each in room for the longest they can be.
        qsizetype textRoom = 0;
        for (const TextRec &q : chain)
            textRoom += 100 + 4 * q.TextSize;
        const qsizetype stopRoom = 32 * qsizetype(chain.size()) + 32;
        if (qsizetype(m_prefix.size()) < stopRoom)
            m_prefix.resize(size_t(stopRoom));
        if (qsizetype(m_content.size()) < textRoom)
            m_content.resize(size_t(textRoom));
        Put prefix(m_prefix.data()), content(m_content.data());
        const size_t references = m_references ? m_references->size() : 0;
        const auto cellStart = [this](const TextRec &q) { return TextTwips(q.Alignment == 1 ? q.Left : q.X); };
        const int rowLeft = ConvertToTable ? cellStart(chain.front()) : 0;
        // The row's left is one of the row's own properties, which come before its cells: a word processor reading
        // it after them lays the cells out at other widths, narrower than their texts. A cell keeps its text as far
        // from its edges as a text object does, so that a date or a sum that fits its object fits its cell on one
        // line.
        if (ConvertToTable)
            prefix.Word("\\trowd \\trgaph", cellGap).Word("\\trleft", rowLeft);
        else
            prefix.Word("\\pard");
        // A line's first text names its font unless it has none.
        int font = 0, size = -1, style = -1, color = -1;
        // A cell ends where the next text begins. Where that leaves it no room (two texts at one x), it is as wide
        // as its object and the cells after it move right: no text is left without a cell to show in. A
        // right-aligned text's X is its object's right edge: its cell begins at the object's left, or it would
        // stand beyond its object, past the page's edge for a total at the right margin.
        int cellLeft = rowLeft, cellRight = 0;
        // In a tabbed line a text at the stop of the one before (two texts at one x) follows it after a blank, as in
        // the text file: a second stop there would send it to the next text's stop, and each text after it one
        // stop further right.
        int lastStop = -1;
        bool followsBlank = false;
        for (size_t n = 0; n < chain.size(); ++n) {
            const TextRec &q = chain[n];
            if (!ConvertToTable) {
                const int stop = TextTwips(q.X);
                followsBlank = stop <= lastStop;
                if (!followsBlank) {
                    if (q.Alignment == 1)
                        prefix.Word("\\tqr");
                    prefix.Word("\\tx", stop);
                    lastStop = stop;
                }
            } else {
                cellRight = n + 1 < chain.size() ? cellStart(chain[n + 1]) : Twips(q.Left + q.Width);
                if (cellRight <= cellLeft)
                    cellRight = cellLeft + std::max(1, TwipsLength(q.Width));
                if (n + 1 < chain.size())
                    prefix.Word("\\cellx", cellRight);
                cellLeft = cellRight;
            }
            const int c = q.FontColor == 0xFFFFFF ? 0 : q.FontColor;
            if (ConvertToTable) {
                content.Char('{');
            } else if (followsBlank) {
                // A blank after the text before. The colour is said again so that a word ends the format words: the
                // blank before the text is then that word's delimiter, not a second blank.
                content.Char(' ');
                color = -1;
            } else {
                content.Word("\\tab");
            }
            if (ConvertToTable || q.Font != font)
                tableWord(content, "\\f", false, FontNumber(q.Font));
            if (ConvertToTable || q.FontSize != size)
                content.Word("\\fs", qint64(q.FontSize) * 2);
            if (ConvertToTable || q.FontStyle != style) {
                // A style that loses italic, bold or underline within a line says so, or the rest of the line
                // would keep it.
                const int was = style < 0 || ConvertToTable ? 0 : style;
                const int on = q.FontStyle, off = was & ~on;
                if (on & 1)
                    content.Word("\\i");
                if (on & 2)
                    content.Word("\\b");
                if (on & 4)
                    content.Word("\\ul");
                if (off & 1)
                    content.Word("\\i0");
                if (off & 2)
                    content.Word("\\b0");
                if (off & 4)
                    content.Word("\\ul0");
            }
            if (ConvertToTable || c != color)
                tableWord(content, "\\cf", true, ColorNumber(c));
            content.Char(' ').Text(TextOf(q));
            if (ConvertToTable)
                content.Word("}\\cell ");
            font = q.Font;
            size = q.FontSize;
            style = q.FontStyle;
            color = c;
        }
        const qsizetype stops = prefix.At() - m_prefix.data(), texts = content.At() - m_content.data();
        Put line = putAtEnd(b, stops + texts + 100);
        line.Bytes(m_prefix, stops);
        if (ConvertToTable) {
            line.Word("\\cellx", cellRight).Word(" \\pard \\intbl ");
        } else {
            line.Char('{');
        }
        // The line's references count from where its texts go.
        if (m_references)
            for (size_t r = references; r < m_references->size(); ++r)
                (*m_references)[r].At += line.At() - b.data();
        line.Bytes(m_content, texts);
        if (ConvertToTable)
            line.Word("\\pard \\intbl \\row\r\n");
        else
            line.Word("\\par}\r\n");
        endPut(b, line);
    }
    if (ConvertToTable)
        b += "\\pard\r\n";
}

void TfrRTFExport::OnEndDoc()
{
    if (m_body.empty())
        m_body.emplace_back();
    m_body.back() += "\\par}";
    auto table = [this](QByteArray buffer, const std::vector<QByteArray> &entries) {
        for (const QByteArray &entry : entries) {
            if (buffer.size() + entry.size() > 254) {
                buffer += "\r\n";
                Write(buffer);
                buffer = entry;
            } else {
                buffer += entry;
            }
        }
        Write(buffer + "}\r\n");
    };
    std::vector<QByteArray> fonts, colors;
    for (int i = 0; i < m_fonts.size(); ++i)
        fonts.push_back("{\\f" + num(i) + " " + frRtfText(m_fonts[i]) + "}");
    for (const int v : m_colors) {
        colors.push_back("\\red" + num(v & 0xFF) + "\\green" + num((v >> 8) & 0xFF) + "\\blue" + num((v >> 16) & 0xFF)
                         + ";");
    }
    table("{\\fonttbl", fonts);
    table("{\\colortbl;", colors);
    Write(m_paper);
    for (const QByteArray &page : m_body)
        Write(page);
    m_body.clear();
    m_fonts.clear();
    m_fontNumbers.clear();
    m_colors.clear();
}
