#include "FR_E_TXT.h"

#include "FR_Class.h"
#include "FR_ExportForms.h"
#include "FR_Globals.h"
#include "FR_Locale.h"

#include "CodePage.h"
#include "CsvCells.h"
#include "Streams.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The directions a frame piece joins: 1 up, 2 right, 4 down, 8 left.
enum : int { Vertical = 5, Horizontal = 10, TopLeft = 6, TopRight = 12, BottomLeft = 3, BottomRight = 9 };

bool isFrameCode(char c)
{
    switch (c) {
    case 3: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

// Puts n pieces of a frame code from position c (counted from 1) on; pieces join with the frame already there.
// A line's texts are never frame codes: their control characters were blanked.
void putFrame(std::string &line, int c, int n, int code)
{
    if (n <= 0)
        return;
    // A frame at the page's left edge would fall before the first column.
    c = std::max(c, 1);
    if (line.size() < size_t(c + n))
        line.resize(size_t(c + n), ' ');
    for (int i = c; i < c + n; ++i) {
        char &ch = line[size_t(i - 1)];
        ch = char(code | (isFrameCode(ch) ? ch : 0));
    }
}

// A horizontal edge of d ... d + w - 1 with the corner codes at its ends when the side edges are drawn.
void putEdge(std::string &line, int d, int w, bool left, bool right, int leftCorner, int rightCorner)
{
    int c = d, n = w;
    if (left) {
        putFrame(line, d, 1, leftCorner);
        ++c;
        --n;
    }
    if (right) {
        putFrame(line, c + n - 1, 1, rightCorner);
        --n;
    }
    putFrame(line, c, n, Horizontal);
}

// Room past a text's bytes for what a block copy writes beyond them.
constexpr qsizetype BlockSlack = 16;

#if defined(__SSE2__)
// The bits of the block's first n bytes (of all sixteen when n is more) that are control characters or `odd`.
inline int changedBytes(__m128i block, qsizetype n, char odd)
{
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i hits = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_max_epu8(block, controls), controls), _mm_cmpeq_epi8(block, _mm_set1_epi8(odd)));
    const int mask = _mm_movemask_epi8(hits);
    return n >= 16 ? mask : mask & ((1 << n) - 1);
}

// The same for the delimiter and the quote, which make a field quoted.
inline int quotedBytes(__m128i block, qsizetype n, char delimiter)
{
    const __m128i hits
        = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(delimiter)), _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
    const int mask = _mm_movemask_epi8(hits);
    return n >= 16 ? mask : mask & ((1 << n) - 1);
}
#endif

bool holdsText(const std::string &line)
{
    return std::any_of(line.begin(), line.end(), [](char c) { return c != ' ' && !isFrameCode(c); });
}

} // namespace

char frFrameChar(int code, bool pseudographic)
{
    struct Row
    {
        int code;
        unsigned char oem;
        char plain;
    };
    static const Row rows[] = {
        {5, 0xB3, '|'},  {10, 0xC4, '-'}, {6, 0xDA, '+'},  {12, 0xBF, '+'}, {3, 0xC0, '+'}, {9, 0xD9, '+'},
        {11, 0xC1, '+'}, {7, 0xC3, '+'},  {14, 0xC2, '+'}, {13, 0xB4, '+'}, {15, 0xC5, '+'},
    };
    for (const Row &r : rows)
        if (r.code == code)
            return pseudographic ? char(r.oem) : r.plain;
    return 0;
}

TfrTextExport::TfrTextExport(QObject *owner)
    : TfrTextExport(owner, true)
{
}

TfrTextExport::TfrTextExport(QObject *owner, bool registerSelf)
    : TfrExportFilter(owner)
{
    ShowDialog = true;
    if (registerSelf)
        RegisterExportFilter(this, GetLocaleString(55212) + QStringLiteral(" (*.txt)"), QStringLiteral("*.txt"));
}

int TfrTextExport::ShowModal()
{
    if (!ShowDialog)
        return 1;
    TfrTXTExportForm form;
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ConvertToOEM);
    form.CB3->setChecked(ExportFrames);
    form.CB4->setChecked(UsePseudographic);
    form.CB4->setEnabled(ExportFrames);
    form.CB5->setChecked(PageBreaks);
    form.SetScales(ScaleX, ScaleY);
    const int result = form.exec() == QDialog::Accepted ? 1 : 2;
    ScaleX = form.ScaleX();
    ScaleY = form.ScaleY();
    KillEmptyLines = form.CB1->isChecked();
    ConvertToOEM = form.CB2->isChecked();
    ExportFrames = form.CB3->isChecked();
    UsePseudographic = form.CB4->isChecked();
    PageBreaks = form.CB5->isChecked();
    return result;
}

void TfrTextExport::ClearLines()
{
    TfrExportFilter::ClearLines();
    m_texts.clear();
    m_textBytes = {};
    m_textEnd = 0;
    m_lineStart.clear();
    m_rows.clear();
    m_rowCount = 0;
    m_line = {};
    m_page.clear();
    m_pending = -1;
    m_pendingView = nullptr;
    m_fontNames = QStringList { QString() };
    m_lastFont = 0;
    m_lastFontName.clear();
    m_lastFontBytesKnown = false;
    m_lineOf.Clear();
    m_lineScale.reset();
    m_placeOf.Clear();
    m_recode = nullptr;
}

void TfrTextExport::OnBeginPage()
{
    // The page's texts keep their room from page to page: a report's pages hold about the same texts.
    m_texts.clear();
    m_textsOutOfOrder = false;
    m_textEnd = 0;
    m_lineStart.clear();
    m_pending = -1;
    m_pendingView = nullptr;
    m_recode = nullptr;
    // The scales may have changed since the last page was written.
    if (m_lineScale != ScaleY) {
        m_lineOf.Clear();
        m_lineScale = ScaleY;
    }
    m_placeOf.Clear();
}

void TfrTextExport::OnData(int, int, TfrView *)
{
    FlushText();
}

CodePage TfrTextExport::TextCodePage() const
{
    return ConvertToOEM ? CodePage::CP866 : CodePage::CP1251;
}

void TfrTextExport::OnText(const QRect &drawRect, int x, int y, const QString &text, int frameTyp, TfrView *view)
{
    const bool wordGoesOn = text.endsWith(WordGoesOn);
    const QStringView line = wordGoesOn ? QStringView(text).chopped(1) : QStringView(text);
    char *to = StartLine(drawRect, x, y, line.size(), frameTyp, view);
    m_wordGoesOn = wordGoesOn;
    if (!to)
        return;
    // A control character is written as a blank: a tab would read as a frame or a column.
    const qsizetype n = encodeTextTo(to, line, TextCodePage());
    std::replace_if(to, to + n, [](char c) { return uchar(c) < 0x20; }, ' ');
    EndLine(to + n);
}

void TfrTextExport::OnTextBytes(
    const QRect &drawRect, int x, int y, QByteArrayView bytes, CodePage page, int frameTyp, TfrView *view)
{
    const std::array<char, 256> &recode = RecodeTable(page);
    char *to = StartLine(drawRect, x, y, bytes.size(), frameTyp, view);
    m_wordGoesOn = false;
    if (!to)
        return;
    for (const char c : bytes)
        *to++ = recode[uchar(c)];
    EndLine(to);
}

bool TfrTextExport::OnStoredText(const TfrStoredText &text)
{
    FlushText();
    const std::vector<QByteArrayView> &lines = *text.Lines;
    const size_t count = lines.size();
    // A paragraph end in a line past those shown still makes the text one to draw.
    if (const size_t shown = size_t(std::max(0, text.Shown));
        shown < count && TfrMemoView::HoldsParagraphEnd(std::span(lines).subspan(shown)))
        return false;
    if (text.Shown <= 0)
        return true;
    const std::array<char, 256> &recode = RecodeTable(CodePage::CP1251);
    // What the text is taken back to when a line turns out to end a paragraph.
    const size_t textsBefore = m_texts.size();
    const qsizetype endBefore = m_textEnd;
    const char paragraphEnd = char(ParagraphEnd.unicode());
    bool paragraph = false;
    int y = text.Y;
    for (size_t k = 0; k < size_t(text.Shown); ++k, y += text.Step) {
        // The frame's top is the first line's and its bottom the last one's, as when the text is drawn.
        int frame = text.FrameTyp;
        if (count > 1)
            frame &= k == 0 ? ~0x2 : k == count - 1 ? ~0x8 : ~0xA;
        const QByteArrayView line = lines[k];
        char *to = k == 0 ? FirstLine(text.DrawRect, text.X, y, line.size(), frame,
                                KeepsFonts ? FontNumber(text.FontName) : 0, text.FontSize, text.FontStyle,
                                text.FontColor, text.Alignment)
                          : FurtherLine(line.size(), frame);
        if (k == 0)
            m_texts.back().Figure = text.Figure;
        if (!to)
            continue;
        const char *from = line.data();
        qsizetype n = line.size();
#if defined(__SSE2__)
        // Nearly every line is copied as it stands, most in one block, rather than a byte at a time through the
        // table. A block holding a byte that changes, and the rest of the line after it, go byte by byte; so does a
        // line whose block would reach past the bytes it lies among.
        if (m_recodeKeeps) {
            while (n > 0 && text.BytesEnd && text.BytesEnd - from >= 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
                if (changedBytes(block, n, m_recodeOdd) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to), block);
                const qsizetype k = std::min<qsizetype>(n, 16);
                to += k;
                from += k;
                n -= k;
            }
        }
#endif
        for (; n > 0; --n) {
            const char c = *from++;
            *to++ = recode[uchar(c)];
            paragraph |= c == paragraphEnd;
        }
        EndLine(to);
    }
    if (paragraph) {
        m_texts.resize(textsBefore);
        m_textEnd = endBefore;
        FlushText();
        return false;
    }
    return true;
}

const std::array<char, 256> &TfrTextExport::MakeRecodeTable(CodePage page)
{
    // The tables stand for the two pages alone: they are made once for the program, not for every filter, of
    // which an export on several threads makes one for each. Each is made when first asked for, as making one
    // into the DOS page loads that page's converter, which an export in the Windows page never needs.
    constexpr CodePage pages[] = { CodePage::CP1251, CodePage::CP866 };
    constexpr size_t pairs = std::size(pages) * std::size(pages);
    static std::array<std::once_flag, pairs> made;
    static std::array<std::array<char, 256>, pairs> tables {};
    // For each table: whether it keeps every byte from a blank on but one, and that one.
    static std::array<std::pair<bool, char>, pairs> keeps {};
    const CodePage target = TextCodePage();
    const size_t pair = size_t(page) * std::size(pages) + size_t(target);
    std::call_once(made[pair], [page, target, &table = tables[pair], &kept = keeps[pair]] {
        // The byte decoded and encoded again, as a line of it would be, and blanked as OnText blanks it.
        int changed = 0;
        char odd = 0; // a control character, which is told apart anyway, while no other byte changes
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            char c = '?';
            encodeTextTo(&c, decodeText(QByteArrayView(&byte, 1), page), target);
            table[size_t(b)] = uchar(c) < 0x20 ? ' ' : c;
            if (b >= 0x20 && table[size_t(b)] != byte) {
                ++changed;
                odd = byte;
            }
        }
        kept = { changed <= 1, odd };
    });
    m_recode = &tables[pair];
    m_recodePages = { page, target };
    std::tie(m_recodeKeeps, m_recodeOdd) = keeps[pair];
    return *m_recode;
}

int TfrTextExport::FontNumber(QStringView font)
{
    const QStringView name = font.left(32);
    if (m_fontNames[m_lastFont] != name) {
        m_lastFont = int(m_fontNames.indexOf(name));
        if (m_lastFont < 0) {
            m_lastFont = int(m_fontNames.size());
            m_fontNames << name.toString();
        }
    }
    return m_lastFont;
}

int TfrTextExport::NewFontNumber(QByteArrayView font)
{
    QString name;
    ReadCodePageTextInto(font, name);
    FontNumber(QStringView(name));
    m_lastFontBytes = font.toByteArray();
    m_lastFontBytesKnown = true;
    // The name stands for the number until a text object's own name differs from it.
    m_lastFontName = name;
    return m_lastFont;
}

inline char *TfrTextExport::Room(qsizetype length)
{
    // Room for a blank and the text (no character takes more than a byte), and for a block copied past its end.
    const size_t room = size_t(m_textEnd) + 1 + size_t(length) + size_t(BlockSlack);
    if (room > m_textBytes.size())
        m_textBytes.resize(std::max(room, 2 * m_textBytes.size()));
    return m_textBytes.data() + m_textEnd;
}

inline char *TfrTextExport::FurtherLine(qsizetype length, int frameTyp)
{
    char *to = Room(length);
    TextRec &rec = m_texts[size_t(m_pending)];
    rec.FrameTyp |= frameTyp;
    if (length == 0)
        return nullptr;
    if (rec.TextSize > 0 && !m_wordGoesOn)
        *to++ = ' ';
    return to;
}

Q_ALWAYS_INLINE char *TfrTextExport::FirstLine(const QRect &drawRect, int x, int y, qsizetype length, int frameTyp,
    int font, int fontSize, int fontStyle, int fontColor, int alignment)
{
    char *to = Room(length);
    TextRec &rec = m_texts.emplace_back();
    rec.X = alignment == 1 ? drawRect.x() + drawRect.width() : x;
    rec.Font = font;
    rec.FontSize = fontSize;
    rec.FontStyle = fontStyle;
    rec.FontColor = fontColor;
    rec.Alignment = alignment;
    rec.Left = drawRect.x();
    rec.Width = drawRect.width();
    rec.FrameTyp = frameTyp;
    // A text above the page's top still gets the first line rather than being lost.
    rec.Line = m_lineOf.Get(y, [this](int top) { return std::max(0, frRound(top / (14.0 / ScaleY))); });
    rec.Made = int(m_texts.size());
    rec.TextAt = m_textEnd;
    m_pending = int(m_texts.size()) - 1;
    // Of two at one place the later goes first.
    if (m_pending > 0) {
        const TextRec &before = m_texts[size_t(m_pending) - 1];
        m_textsOutOfOrder |= rec.Line < before.Line || (rec.Line == before.Line && rec.X <= before.X);
    }
    return to;
}

char *TfrTextExport::StartLine(const QRect &drawRect, int x, int y, qsizetype length, int frameTyp, const TfrView *view)
{
    if (!view)
        return nullptr;
    if (m_pending >= 0 && m_pendingView == view && m_pendingRect == drawRect)
        return FurtherLine(length, frameTyp);
    FlushText();
    // Nearly every text is a text object's own: its class is told without a cast's search.
    const auto *memo = typeid(*view) == typeid(TfrMemoView) ? static_cast<const TfrMemoView *>(view)
                                                            : dynamic_cast<const TfrMemoView *>(view);
    static const QString noFont;
    const QString &font = memo ? memo->Font.Name : noFont;
    // Nearly every text names the font the one before named, mostly in the same string.
    if (font.constData() != m_lastFontName.constData() || font.size() != m_lastFontName.size()) {
        FontNumber(QStringView(font));
        m_lastFontName = font;
        m_lastFontBytesKnown = false;
    }
    char *to = memo ? FirstLine(drawRect, x, y, length, frameTyp, m_lastFont, memo->Font.Size, memo->Font.Style,
                   memo->Font.Color, memo->Alignment)
                    : FirstLine(drawRect, x, y, length, frameTyp, m_lastFont, 0, 0, 0, 0);
    m_texts.back().Figure = memo && (memo->Flags & PrintedFigureFlag);
    m_pendingView = view;
    m_pendingRect = drawRect;
    return to;
}

inline void TfrTextExport::EndLine(char *end)
{
    m_textEnd = end - m_textBytes.data();
    TextRec &rec = m_texts[size_t(m_pending)];
    rec.TextSize = m_textEnd - rec.TextAt;
}

inline void TfrTextExport::FlushText()
{
    m_pending = -1;
    m_pendingView = nullptr;
    m_wordGoesOn = false;
}

void TfrTextExport::SortTexts()
{
    FlushText();
    // Of two at one place the later goes first, as a text put in its line before every text at its X or further
    // right. The texts mostly come in that order already.
    const auto before = [](const TextRec &a, const TextRec &b) {
        if (a.Line != b.Line)
            return a.Line < b.Line;
        if (a.X != b.X)
            return a.X < b.X;
        return a.Made > b.Made;
    };
    if (m_textsOutOfOrder && !std::is_sorted(m_texts.begin(), m_texts.end(), before))
        std::sort(m_texts.begin(), m_texts.end(), before);
    m_textsOutOfOrder = false;
    m_lineStart.clear();
    if (m_texts.empty())
        return;
    // A line without texts begins and ends where the next line's texts begin.
    m_lineStart.resize(size_t(m_texts.back().Line) + 2);
    size_t line = 0;
    for (size_t i = 0; i < m_texts.size(); ++i)
        for (; line <= size_t(m_texts[i].Line); ++line)
            m_lineStart[line] = int(i);
    m_lineStart[line] = int(m_texts.size());
}

std::span<const TfrTextExport::TextRec> TfrTextExport::LineTexts(int L) const
{
    if (L < 0 || L > LastLine())
        return {};
    return std::span<const TextRec>(m_texts).subspan(
        size_t(m_lineStart[size_t(L)]), size_t(m_lineStart[size_t(L) + 1] - m_lineStart[size_t(L)]));
}

std::string &TfrTextExport::AddRow()
{
    if (m_rowCount == m_rows.size())
        m_rows.emplace_back();
    std::string &row = m_rows[m_rowCount++];
    row.clear();
    return row;
}

void TfrTextExport::OnEndPage()
{
    LayOutPage();
    Write(m_page);
}

std::unique_ptr<TfrExportFilter> TfrTextExport::PageMaker() const
{
    // A derived class's pages may be its own.
    if (typeid(*this) != typeid(TfrTextExport))
        return nullptr;
    std::unique_ptr<TfrTextExport> maker(new TfrTextExport(nullptr, false));
    maker->TakeSettings(*this);
    return maker;
}

void TfrTextExport::TakeSettings(const TfrTextExport &from)
{
    ShowDialog = false;
    ScaleX = from.ScaleX;
    ScaleY = from.ScaleY;
    KillEmptyLines = from.KillEmptyLines;
    ConvertToOEM = from.ConvertToOEM;
    ExportFrames = from.ExportFrames;
    UsePseudographic = from.UsePseudographic;
    PageBreaks = from.PageBreaks;
}

void TfrTextExport::MakePage(TfrPageOutput &page)
{
    LayOutPage();
    // The page's bytes change places with the output's, whose room the next page takes.
    page.Bytes.swap(m_page);
}

void TfrTextExport::TakePage(TfrPageOutput &page)
{
    Write(page.Bytes);
}

void TfrTextExport::LayOutPage()
{
    SortTexts();
    m_rowCount = 0;
    m_page.resize(0);
    const int last = LastLine();
    const double k = 6.5 / ScaleX;
    std::string &s = m_line;
    for (int L = 0; L <= last; ++L) {
        size_t r = m_rowCount;
        s.clear();
        const auto chain = LineTexts(L);
        for (const TextRec &q : chain) {
            const QByteArrayView text = TextOf(q);
            int b = m_placeOf.Get(q.X, [k](int x) { return frRound(x / k); });
            if (q.Alignment == 1)
                b -= int(text.size());
            // A text that the one before reaches into follows it after a blank: glued, two figures would read as one.
            if (b > int(s.size()))
                s.append(size_t(b) - s.size(), ' ');
            else if (!s.empty())
                s += ' ';
            s.append(text.data(), size_t(text.size()));
            if (!ExportFrames || q.FrameTyp == 0)
                continue;
            const int d = frRound(q.Left / k);
            const int w = frRound((q.Left + q.Width) / k) - d + 1;
            const bool left = q.FrameTyp & 4, right = q.FrameTyp & 1;
            if (q.FrameTyp & 8) {
                if (m_rowCount == 0) {
                    AddRow();
                    r = 1;
                } else if (r < 1 || holdsText(m_rows[r - 1])) {
                    AddRow();
                    r = m_rowCount;
                }
                putEdge(m_rows[r - 1], d, w, left, right, TopLeft, TopRight);
            }
            if (q.FrameTyp & 2) {
                if (m_rowCount == r) {
                    AddRow();
                    r = m_rowCount - 1;
                    AddRow();
                } else if (m_rowCount == r + 1) {
                    AddRow();
                }
                putEdge(m_rows[r + 1], d, w, left, right, BottomLeft, BottomRight);
            }
            if (left || right) {
                if (r >= m_rowCount) {
                    AddRow();
                    r = m_rowCount - 1;
                }
                if (left)
                    putFrame(m_rows[r], d, 1, Vertical);
                if (right)
                    putFrame(m_rows[r], d + w - 1, 1, Vertical);
            }
        }
        if (KillEmptyLines && chain.empty())
            continue;
        // Without frames a line is complete once made; a frame may still join the lines above it.
        if (!ExportFrames) {
            m_page.append(s.data(), qsizetype(s.size()));
            m_page += "\r\n";
            continue;
        }
        if (r >= m_rowCount) {
            AddRow() = s;
            continue;
        }
        // A text's characters go over the frames where they meet: a right-aligned figure, which ends where its
        // frame's right edge stands, and a text longer than its frame (its lines joined) lose no character to it.
        std::string &t = m_rows[r];
        if (t.size() < s.size())
            t.resize(s.size(), ' ');
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != ' ')
                t[i] = s[i];
    }
    // Frame codes become their characters as the line is written.
    char written[16];
    for (int c = 0; c < 16; ++c)
        written[c] = isFrameCode(char(c)) ? frFrameChar(c, UsePseudographic) : char(c);
    for (size_t i = 0; i < m_rowCount; ++i) {
        const std::string &row = m_rows[i];
        const qsizetype at = m_page.size();
        m_page.append(row.data(), qsizetype(row.size()));
        for (char *c = m_page.data() + at, *end = m_page.data() + m_page.size(); c != end; ++c)
            if (uchar(*c) < 16)
                *c = written[uchar(*c)];
        m_page += "\r\n";
    }
    if (PageBreaks)
        m_page += "\x0C\r\n";
}

// ---- CSV

TfrCSVExport::TfrCSVExport(QObject *owner)
    : TfrCSVExport(owner, true)
{
}

TfrCSVExport::TfrCSVExport(QObject *owner, bool registerSelf)
    : TfrTextExport(owner, false)
{
    if (registerSelf)
        RegisterExportFilter(this, GetLocaleString(55219) + QStringLiteral(" (*.csv)"), QStringLiteral("*.csv"));
    ShowDialog = true;
    ScaleX = ScaleY = 1.0;
    KillEmptyLines = true;
    ConvertToOEM = false;
}

int TfrCSVExport::ShowModal()
{
    if (!ShowDialog)
        return 1;
    TfrCSVExportForm form;
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ConvertToOEM);
    form.SetScales(ScaleX, ScaleY);
    form.E3->setText(QString(Delimiter));
    const int result = form.exec() == QDialog::Accepted ? 1 : 2;
    ScaleX = form.ScaleX();
    ScaleY = form.ScaleY();
    KillEmptyLines = form.CB1->isChecked();
    ConvertToOEM = form.CB2->isChecked();
    if (!form.E3->text().isEmpty())
        Delimiter = form.E3->text().at(0);
    return result;
}

std::unique_ptr<TfrExportFilter> TfrCSVExport::PageMaker() const
{
    if (typeid(*this) != typeid(TfrCSVExport))
        return nullptr;
    std::unique_ptr<TfrCSVExport> maker(new TfrCSVExport(nullptr, false));
    maker->TakeSettings(*this);
    maker->Delimiter = Delimiter;
    return maker;
}

void TfrCSVExport::ClearLines()
{
    TfrTextExport::ClearLines();
    m_columns.clear();
    ReleaseHeld();
}

void TfrCSVExport::ReleaseHeld()
{
    // The room of an ordinary report's pages stays for the next export, which would otherwise find it again page
    // by page; a long report's is given back.
    if (m_held.capacity() > KeptHeldRoom)
        m_held = {};
    else
        m_held.resize(0);
    m_heldPages.clear();
}

void TfrCSVExport::OnBeginDoc()
{
    TfrTextExport::OnBeginDoc();
    m_docStart = Stream ? Stream->Position() : 0;
}

void TfrCSVExport::OnEndPage()
{
    LayOutPage();
    HoldPage(m_page, m_columns);
}

void TfrCSVExport::MakePage(TfrPageOutput &page)
{
    TfrTextExport::MakePage(page);
    // A delimited page names no colour: the output's list of numbers carries its columns' edges instead.
    page.Colors = m_columns;
}

void TfrCSVExport::TakePage(TfrPageOutput &page)
{
    HoldPage(page.Bytes, page.Colors);
}

void TfrCSVExport::HoldPage(const QByteArray &bytes, const std::vector<int> &columns)
{
    // Nearly every page has the columns of the one before: it joins that page's run.
    if (m_heldPages.empty() || m_heldPages.back().Columns != columns)
        m_heldPages.push_back({ m_held.size(), columns });
    if (m_held.isEmpty()) {
        // The pages to come are much like the first: room for them all at once spares copying the bytes held so far
        // each time the array would grow, which took a third of the export. A first page much longer than the
        // others takes no more than a bounded room on their account.
        const qsizetype pages = std::max(1, frEngine().TotalPages);
        m_held.reserve(std::max(m_held.capacity(), std::min(pages * bytes.size() / 8 * 9, MostHeldAhead)));
    }
    m_held += bytes;
    m_heldPages.back().End = m_held.size();
    if (m_heldPages.size() == 1)
        Write(bytes);
}

void TfrCSVExport::OnEndDoc()
{
    // The one run is written already.
    if (m_heldPages.size() <= 1) {
        ReleaseHeld();
        return;
    }
    // The document's columns: every edge of its pages, with as many columns as the most any page gives it.
    std::vector<int> whole;
    for (const HeldPages &run : m_heldPages) {
        std::vector<int> merged;
        merged.reserve(whole.size() + run.Columns.size());
        // Both in order, an edge repeated once for each of its columns: their union keeps the more of each.
        std::set_union(whole.begin(), whole.end(), run.Columns.begin(), run.Columns.end(), std::back_inserter(merged));
        whole.swap(merged);
    }
    if (Stream)
        Stream->Seek(m_docStart, soBeginning);
    qsizetype from = 0;
    for (const HeldPages &run : m_heldPages) {
        if (run.Columns == whole)
            Write(QByteArray::fromRawData(m_held.constData() + from, run.End - from));
        else
            WriteInColumns(from, run.End, run.Columns, whole);
        from = run.End;
    }
    // What the first run was written as ends no later than the document in the document's columns, which only add
    // delimiters; the end is cut all the same, for a stream the filter does not know.
    if (Stream)
        Stream->SetSize(Stream->Position());
    ReleaseHeld();
}

void TfrCSVExport::WriteInColumns(
    qsizetype from, qsizetype end, const std::vector<int> &columns, const std::vector<int> &whole)
{
    // Each column of the pages' own is the document's column of its edge, as many on as it is among its edge's.
    std::vector<int> to(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        to[c] = c > 0 && columns[c - 1] == columns[c]
            ? to[c - 1] + 1
            : int(std::lower_bound(whole.begin(), whole.end(), columns[c]) - whole.begin());
    // The records are those LayOutPage wrote: fields between delimiters, a field holding a delimiter or a quote in
    // quotes, each record ended by CR LF, which no field holds. An empty field takes no column of its own: the
    // delimiters before the next filled one stand for it, and a record ends at its last filled field as before.
    const char d = encodeText(QString(Delimiter), TextCodePage()).at(0);
    const char *p = m_held.constData() + from;
    const char *const stop = m_held.constData() + end;
    QByteArray &out = m_page;
    out.resize(0);
    while (p < stop) {
        int column = 0, last = -1;
        for (;;) {
            const char *const field = p;
            if (*p == '"') {
                for (++p; p < stop; ++p)
                    if (*p == '"' && !(p + 1 < stop && p[1] == '"'))
                        break;
                    else if (*p == '"')
                        ++p;
                ++p;
            } else {
                while (p < stop && *p != d && *p != '\r')
                    ++p;
            }
            if (p > field && size_t(column) < to.size()) {
                const int at = to[size_t(column)];
                out.append(last < 0 ? at : at - last, d);
                out.append(field, p - field);
                last = at;
            }
            if (p < stop && *p == d) {
                ++p;
                ++column;
                continue;
            }
            // The record's end.
            p += 2;
            out += "\r\n";
            break;
        }
    }
    Write(out);
}

int TfrCSVExport::EdgeId(int edge)
{
    // Open addressing over a table at most half full, so that a probe ends soon at the edge or an empty slot.
    if (2 * (m_edgeOf.size() + 1) > m_edgeSlots.size()) {
        m_edgeSlots.assign(std::max<size_t>(64, 4 * m_edgeSlots.size()), { 0, -1 });
        for (size_t id = 0; id < m_edgeOf.size(); ++id)
            EdgeSlotOf(m_edgeOf[id]) = { m_edgeOf[id], int(id) };
    }
    EdgeSlot &slot = EdgeSlotOf(edge);
    if (slot.id < 0) {
        slot = { edge, int(m_edgeOf.size()) };
        m_edgeOf.push_back(edge);
    }
    return slot.id;
}

TfrCSVExport::EdgeSlot &TfrCSVExport::EdgeSlotOf(int edge)
{
    // The table's size is a power of two: the hash's top bits pick the first slot.
    const size_t mask = m_edgeSlots.size() - 1;
    size_t at = (quint32(edge) * 2654435761u) >> (32 - std::countr_zero(m_edgeSlots.size()));
    while (m_edgeSlots[at].id >= 0 && m_edgeSlots[at].edge != edge)
        at = (at + 1) & mask;
    return m_edgeSlots[at];
}

void TfrCSVExport::LayOutPage()
{
    SortTexts();
    const int last = LastLine();
    const std::span<const TextRec> texts = Texts();
    // The columns are the left edges of the page's text objects, in order. An edge where one line holds two
    // objects gets two columns, so that no two texts ever share a cell. Each edge is numbered as it first comes,
    // so that a text's number, taken once, holds while later edges come in before it.
    m_edgeSlots.assign(m_edgeSlots.size(), { 0, -1 });
    m_edgeOf.clear();
    std::vector<int> &idOf = m_idOf;
    idOf.resize(texts.size());
    // For each edge: the most texts one line holds at it, then its first column; the line last seen at it and
    // how many texts that line holds there so far.
    std::vector<int> &most = m_most, &lineAt = m_lineAt, &countAt = m_countAt;
    most.clear();
    lineAt.clear();
    countAt.clear();
    // A page's lines mostly repeat the edges of the line before, in their order: a text's edge is tried first where
    // the line before had its next edge, which spares looking it up.
    int lineFirst = -1, guess = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0 && texts[i].Line != texts[i - 1].Line) {
            guess = lineFirst;
            lineFirst = -1;
        }
        const int id = size_t(guess) < m_edgeOf.size() && m_edgeOf[size_t(guess)] == texts[i].Left
            ? guess
            : EdgeId(texts[i].Left);
        if (lineFirst < 0)
            lineFirst = id;
        guess = id + 1;
        idOf[i] = id;
        if (size_t(id) == most.size()) {
            most.push_back(0);
            lineAt.push_back(-1);
            countAt.push_back(0);
        }
        if (lineAt[size_t(id)] != texts[i].Line) {
            lineAt[size_t(id)] = texts[i].Line;
            countAt[size_t(id)] = 0;
        }
        most[size_t(id)] = std::max(most[size_t(id)], ++countAt[size_t(id)]);
    }
    std::vector<int> &order = m_order;
    order.resize(m_edgeOf.size());
    for (size_t id = 0; id < order.size(); ++id)
        order[id] = int(id);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_edgeOf[size_t(a)] < m_edgeOf[size_t(b)]; });
    int columns = 0;
    m_columns.clear();
    for (const int id : order) {
        m_columns.insert(m_columns.end(), size_t(most[size_t(id)]), m_edgeOf[size_t(id)]);
        columns += std::exchange(most[size_t(id)], columns);
    }
    // A field holding the delimiter or a quote is quoted, its quotes doubled, so that a reader gets the field back
    // as it was (a text holds no line break: its lines were joined). It is copied as it is checked, and copied
    // again quoted only when it holds one. A figure the report printed is never behind an apostrophe, and in a
    // file separated by ";" it is written as the spreadsheets that read ";" take a number (the decimal comma, no
    // grouping); any other text a spreadsheet would run as a formula goes behind an apostrophe.
    const char d = encodeText(QString(Delimiter), TextCodePage()).at(0);
    const char decimal = CsvDecimalSign(Delimiter);
    const bool plainFigures = Delimiter == u';';
    const char groupBlank = ConvertToOEM ? char(0xFF) : char(0xA0);
    auto putField = [d, decimal, plainFigures, groupBlank](char *to, QByteArrayView text, bool printedFigure) {
        // Room for the longest figure a report prints, and past it for a block read.
        char figure[64 + BlockSlack];
        bool apostrophe = false;
        if (!text.isEmpty()) {
            const char first = text.front();
            // Only a number the report formatted: a text that looks like one ("12.2024", a time "10.30") stays text.
            const qsizetype n = printedFigure && (first == '-' || (first >= '0' && first <= '9')) && text.size() <= 64
                ? CsvFigure(text.data(), text.size(), decimal, groupBlank, figure)
                : -1;
            if (n >= 0) {
                if (plainFigures) {
                    std::memset(figure + n, 0, BlockSlack);
                    text = QByteArrayView(figure, n);
                }
            } else {
                apostrophe = CsvRunsAsFormula(first);
            }
        }
        char *const start = to;
        if (apostrophe)
            *to++ = '\'';
#if defined(__SSE2__)
        // Most fields are short and hold neither: one block copies them. The texts' bytes have room past each
        // text's end for a block read, and the page for a block written.
        if (text.size() <= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data()));
            if (quotedBytes(block, text.size(), d) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to), block);
                return to + text.size();
            }
        }
#endif
        for (const char c : text) {
            if (c == d || c == '"') {
                to = start;
                *to++ = '"';
                if (apostrophe)
                    *to++ = '\'';
                for (const char q : text) {
                    if (q == '"')
                        *to++ = '"';
                    *to++ = q;
                }
                *to++ = '"';
                return to;
            }
            *to++ = c;
        }
        return to;
    };
    // Room for the whole page at once: every field quoted behind an apostrophe with its every byte a quote, and
    // every line with a delimiter between any two cells and its end.
    const qsizetype room
        = 3 * qsizetype(TextCount()) + 2 * TextBytes() + qsizetype(last + 1) * (columns + 2) + BlockSlack;
    m_page.resize(room);
    char *to = m_page.data();
    std::vector<const TextRec *> &cells = m_cells;
    cells.assign(size_t(columns), nullptr);
    // The line last seen at each edge again, and how many of its texts have taken a column there.
    std::fill(lineAt.begin(), lineAt.end(), -1);
    for (int L = 0; L <= last; ++L) {
        int filled = 0, reached = -1;
        const std::span<const TextRec> line = LineTexts(L);
        for (const TextRec &q : line) {
            const auto id = size_t(idOf[size_t(&q - texts.data())]);
            if (lineAt[id] != L) {
                lineAt[id] = L;
                countAt[id] = 0;
            }
            const int c = most[id] + countAt[id]++;
            cells[size_t(c)] = &q;
            reached = std::max(reached, c);
            if (q.TextSize > 0)
                filled = std::max(filled, c + 1);
        }
        if (!(KillEmptyLines && filled == 0)) {
            for (int c = 0; c < filled; ++c) {
                if (c > 0)
                    *to++ = d;
                if (cells[size_t(c)])
                    to = putField(to, TextOf(*cells[size_t(c)]), cells[size_t(c)]->Figure);
            }
            *to++ = '\r';
            *to++ = '\n';
        }
        std::fill(cells.begin(), cells.begin() + (reached + 1), nullptr);
    }
    m_page.resize(to - m_page.data());
}
