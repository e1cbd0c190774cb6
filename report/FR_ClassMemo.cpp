// The text object: layout, painting, stretching and its record.
#include "FR_Class.h"

#include "FR_Export.h"
#include "FR_Intrp.h"
#include "FR_Pars.h"
#include "FR_RecordFields.h"
#include "FR_Utils.h"

#include "DataSet.h"
#include "Exceptions.h"
#include "Formats.h"
#include "Streams.h"

#include <algorithm>

#include <QRegularExpression>
#include <QtEndian>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == QChar(0xA0);
}

// Flag bits of the text object.
enum : quint16 {
    mfWordWrap = 0x2,
    mfWordBreak = 0x4,
    mfAutoWidth = 0x8,
    mfTextOnly = 0x10,
    mfSuppress = 0x20,
    mfHideZeros = 0x40,
    mfUnderlines = 0x80,
    mfRTLReading = 0x100,
};

const struct
{
    const char *name;
    quint16 bit;
} memoFlags[] = {
    {"WORDWRAP", mfWordWrap}, {"WORDBREAK", mfWordBreak}, {"AUTOWIDTH", mfAutoWidth}, {"TEXTONLY", mfTextOnly},
    {"SUPPRESS", mfSuppress}, {"HIDEZEROS", mfHideZeros}, {"UNDERLINES", mfUnderlines},
    {"RTLREADING", mfRTLReading},
};

// The text object whose work text FillWorkText last found to be a number the report formatted, on this thread.
const TfrMemoView *&printsFigure()
{
    thread_local const TfrMemoView *view = nullptr;
    return view;
}

} // namespace

std::vector<int> HyphenationPositions(const QString &word)
{
    static const QString vowels = QStringLiteral("ЁАЕИОУЫЭЮЯ");
    static const QString signs = QStringLiteral("ЪЬ");
    std::vector<int> positions;
    const QString w = TextToUpper(word);
    if (w.size() < 4)
        return positions;
    auto vowel = [&](QChar c) { return vowels.contains(c); };
    for (int i = 2; i <= w.size() - 2; ++i) {
        const QChar c1 = w.at(i - 1), c2 = w.at(i), c3 = w.at(i + 1);
        if (vowel(c1) ? (vowel(c2) || vowel(c3)) : (!vowel(c2) && !signs.contains(c2) && vowel(c3)))
            positions.push_back(i);
    }
    return positions;
}

TfrMemoView::TfrMemoView()
{
    TypeCode = 0;
    NamePrefix = QStringLiteral("Memo");
    Flags = 3;
    Font.Charset = frEngine().EngineCharset;
}

void TfrMemoView::SetPropertyValue(const QString &name, const Variant &value)
{
    TfrView::SetPropertyValue(name, value);
    const QString n = name.toUpper();
    SetFontValue(Font, n, value);
    if (n == QLatin1String("ALIGNMENT"))
        Alignment = value.toInt();
    else if (n == QLatin1String("LINESPACING"))
        LineSpacing = value.toInt();
    else if (n == QLatin1String("CHARSPACING"))
        CharSpacing = value.toInt();
    for (const auto &f : memoFlags)
        if (n == QLatin1String(f.name))
            Flags = quint16(value.toBool() ? (Flags | f.bit) : (Flags & ~f.bit));
}

Variant TfrMemoView::GetPropertyValue(const QString &name)
{
    Variant result = TfrView::GetPropertyValue(name);
    if (!result.isNull())
        return result;
    const QString n = name.toUpper();
    result = GetFontValue(Font, n);
    if (!result.isNull())
        return result;
    if (n == QLatin1String("ALIGNMENT"))
        return Variant(int(Alignment));
    if (n == QLatin1String("LINESPACING"))
        return Variant(int(LineSpacing));
    if (n == QLatin1String("CHARSPACING"))
        return Variant(int(CharSpacing));
    if (n == QLatin1String("LINES.COUNT"))
        return Variant(int(Memo.size()));
    for (const auto &f : memoFlags)
        if (n == QLatin1String(f.name))
            return Variant(bool(Flags & f.bit));
    return Variant::Null();
}

Variant TfrMemoView::CallMethod(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3)
{
    Variant result = TfrStretcheable::CallMethod(name, p1, p2, p3);
    if (result.isNull())
        CallListMethod(Memo, name, result, p1, p2, p3, QStringLiteral("LINES"));
    return result;
}

void TfrMemoView::RegisterProperties()
{
    TfrView::RegisterProperties();
    TfrGlobals &e = frEngine();
    for (const char *n : {"Font.Name", "Font.Size", "Font.Style", "Font.Color"})
        RegisterProp(QString::fromLatin1(n), 0);
    RegisterProp(QStringLiteral("Font"), frdtHasEditor, e.FontEditorHook);
    RegisterProp(QStringLiteral("Alignment"), 0);
    RegisterProp(QStringLiteral("DisplayFormat"), frdtHasEditor, e.FormatEditorHook);
    RegisterProp(QStringLiteral("Highlight"), frdtHasEditor, e.HighlightEditorHook);
    for (const char *n : {"LineSpacing", "CharSpacing", "GapX", "GapY"})
        RegisterProp(QString::fromLatin1(n), frdtInteger);
    for (const char *n : {"Stretched", "WordWrap", "WordBreak", "AutoWidth", "TextOnly", "Suppress", "HideZeros"})
        RegisterProp(QString::fromLatin1(n), frdtBoolean);
    RegisterProp(QStringLiteral("Lines.Count"), 0);
    RegisterProp(QStringLiteral("Underlines"), frdtBoolean);
    RegisterProp(QStringLiteral("RTLReading"), frdtBoolean);
}

void TfrMemoView::FillWorkText()
{
    WorkText.clear();
    WorkText.reserve(Memo.size());
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // A text is a figure when each of its lines that prints anything is one bracketed expression alone whose value
    // the report formatted as a number.
    int figures = 0, texts = 0;
    for (QString line : Memo) {
        bool figure = false;
        if (!line.isEmpty() && !(Flags & mfTextOnly)) {
            int start = 1, end = 1;
            const bool alone = line.startsWith(u'[') && (ReadBracketed(line, start, end), start == 1 && end == line.size());
            LastValueFormattedAsNumber() = false;
            ExpandBrackets(line);
            figure = alone && LastValueFormattedAsNumber();
        }
        if (figure)
            ++figures;
        else if (!line.trimmed().isEmpty())
            ++texts;
        // A value that holds line breaks becomes several lines.
        if (std::any_of(line.cbegin(), line.cend(), isLineBreak))
            WorkText << line.split(lineBreak);
        else
            WorkText << std::move(line);
    }
    printsFigure() = figures > 0 && texts == 0 ? this : nullptr;
}

void TfrMemoView::SelectDrawFont(ReportCanvas &canvas)
{
    canvas.setFont(Font.toQFont(DrawFontPixels()), toQColor(Font.Color));
}

int TfrMemoView::DrawFontPixels() const
{
    const double h = Font.Size * 96.0 / 72.0 * ZoomY;
    return std::max(1, ZoomY == 1 ? frRound(h) : int(h));
}

namespace {

// No page is this many pixels tall or wide: a text's lines past it are on none, however tall a stored object
// claims them.
constexpr qint64 TallestWrap = qint64(1) << 28;

} // namespace

bool TfrMemoView::LinesStandAsTheyAre() const
{
    return !(Flags & mfWordWrap) && !Prewrapped && !(Alignment & frtaVertical) && !Designing();
}

void TfrMemoView::PlaceLinesAsTheyAre(bool emitLines)
{
    // Nothing of the lines is measured, so the font is not even chosen: their step is the font's pixel height, as
    // the canvas would give it.
    TfrGlobals &e = frEngine();
    m_position = Top + GapY;
    m_lineStepLayout = LineSpacing + std::max(1, Font.pixelHeight());
    if (emitLines) {
        for (const QString &line : std::as_const(WorkText))
            Emit(line + ParagraphEnd);
    } else {
        m_position += qint64(m_lineStepLayout) * WorkText.size();
    }
    e.WrapHeight = int(std::clamp<qint64>(m_position + GapY - Top, -TallestWrap, TallestWrap));
    LineStep = m_lineStepLayout;
}

void TfrMemoView::Emit(const QString &line)
{
    frEngine().ScratchList << line;
    m_position += m_lineStepLayout;
}

void TfrMemoView::LayoutText()
{
    TfrGlobals &e = frEngine();
    if (LinesStandAsTheyAre()) {
        e.ScratchList.clear();
        PlaceLinesAsTheyAre(true);
        return;
    }
    ReportCanvas &c = e.ScratchCanvas();
    Layout from{WorkText, Prewrapped, Designing(), Flags, Font, Alignment, LineSpacing, CharSpacing, Width, Height,
                GapX, GapY, &c.measurer()};
    if (m_laidOutFrom == from) {
        e.ScratchList = m_laidOutLines;
        e.WrapHeight = m_laidOutHeight;
        LineStep = m_laidOutStep;
        return;
    }
    m_layoutCanvas = &c;
    c.save();
    c.setFont(Font.toQFont(Font.pixelHeight()), toQColor(Font.Color));
    c.setCharSpacing(CharSpacing);
    e.ScratchList.clear();
    const bool turned = Alignment & frtaVertical;
    c.setTextRotated(turned);
    m_position = turned ? Left + GapX : Top + GapY;
    m_available = turned ? Height - 2 * GapY : Width - 2 * GapX;
    m_lineStepLayout = LineSpacing + c.fontHeight();
    if (Designing() && !turned && WorkText.size() == 1 && WorkText.first().startsWith(u'[')
        && !c.fitsWidth(WorkText.first(), m_available)) {
        Emit(WorkText.first());
    } else {
        for (const QString &line : std::as_const(WorkText)) {
            if (Prewrapped)
                Emit(line);
            else if (Flags & mfWordWrap)
                BreakLine(line, m_available);
            else
                Emit(turned ? line : line + ParagraphEnd);
        }
    }
    // Held far inside an int, so that the bands that add it up cannot overflow either.
    e.WrapHeight = int(std::clamp<qint64>(m_position + (turned ? GapX : GapY) - (turned ? Left : Top), -TallestWrap,
        TallestWrap));
    LineStep = m_lineStepLayout;
    c.restore();
    m_layoutCanvas = nullptr;
    m_laidOutFrom = std::move(from);
    m_laidOutLines = e.ScratchList;
    m_laidOutHeight = e.WrapHeight;
    m_laidOutStep = LineStep;
}

void TfrMemoView::BreakLine(const QString &s, int maxWidth)
{
    ReportCanvas &c = *m_layoutCanvas;
    const int len = int(s.size());
    // Characters from..to, counted from 1 and inclusive.
    auto sub = [&s](int from, int to) { return s.mid(from - 1, std::max(0, to - from + 1)); };
    auto at = [&s](int i) { return s.at(i - 1); };
    const bool hasBreak = s.contains(u'\r') || s.contains(u'\n');
    if (!hasBreak && (len <= 1 || c.fitsWidth(s, maxWidth))) {
        Emit(s + ParagraphEnd);
        return;
    }
    int b = 1, last = 1, i = 1;
    bool stopped = false;
    while (i <= len) {
        if (isLineBreak(at(i))) {
            Emit(sub(b, i - 1) + ParagraphEnd);
            while (i < len && isLineBreak(at(i)))
                ++i;
            b = i;
            last = i;
            if (isLineBreak(at(i))) {
                stopped = true;
                break;
            }
            continue;
        }
        if (at(i) != u' ' && !c.fitsWidth(sub(b, i), maxWidth)) {
            bool hyphen = false;
            if (Flags & mfWordBreak) {
                int j = i;
                while (j <= len && !QStringLiteral(" ,-.").contains(at(j)))
                    ++j;
                int best = 0;
                for (int p : HyphenationPositions(sub(last + 1, j - 1))) {
                    if (!c.fitsWidth(sub(b, last + p) + u'-', maxWidth))
                        break;
                    best = p;
                }
                if (best > 0) {
                    hyphen = true;
                    i = last + best;
                    last = i;
                }
            }
            if (!hyphen && last == b)
                last = i;
            if (hyphen) {
                Emit(sub(b, last) + u'-');
            } else if (at(last) == u' ') {
                Emit(sub(b, last - 1));
            } else {
                // No blank is left out here: the word goes on in the next line.
                Emit(sub(b, last - 1) + WordGoesOn);
                last = last - 1;
            }
            b = last + 1;
            last = b;
        }
        if (at(i) == u' ')
            last = i;
        ++i;
    }
    if (!stopped && i != b)
        Emit(sub(b, i) + ParagraphEnd);
}

void TfrMemoView::PaintText()
{
    TfrGlobals &e = frEngine();
    ReportCanvas &c = *DrawCanvas;
    // An export hands over texts without drawing them: it chooses the font only to measure a text that its width
    // places.
    bool fontChosen = false;
    auto chooseFont = [&] {
        if (fontChosen)
            return;
        SelectDrawFont(c);
        c.setCharSpacing(frRound(CharSpacing * ZoomX));
        fontChosen = true;
    };
    auto width = [&](const QString &text) {
        chooseFont();
        return c.textWidth(text);
    };
    if (!Exporting)
        chooseFont();
    const int drRight = DrawRect.x() + DrawRect.width(), drBottom = DrawRect.y() + DrawRect.height();
    const QRect clip(DrawRect.x() + 1, DrawRect.y(), drRight - 2 - (DrawRect.x() + 1), drBottom - 1 - DrawRect.y());
    e.WrapHeight = frRound(e.WrapHeight * ZoomY);
    const int savedLeft = Left, savedTop = Top;
    const qint32 savedAlignment = Alignment;
    const bool turned = Alignment & frtaVertical;
    const int vertical = Alignment & 0x18;
    Alignment &= ~0x18;
    if (turned) {
        if (vertical == frtaMiddle)
            Left += (DrawRect.width() - e.WrapHeight) / 2;
        else if (vertical == frtaDown)
            Left = drRight - e.WrapHeight;
    } else if (!ClipAtBottom) {
        if (vertical == frtaMiddle)
            Top += (DrawRect.height() - e.WrapHeight) / 2;
        else if (vertical == frtaDown)
            Top = drBottom - e.WrapHeight - 1;
    }
    const int horizontal = Alignment & 3;
    const int step = frRound(LineSpacing * ZoomY) + DrawFontPixels();
    LineCounter = 0;
    const bool rtl = Flags & mfRTLReading;
    auto blanks = [](const QString &t) { return std::count_if(t.begin(), t.end(), isBlank); };
    if (!turned) {
        int y = Top + GapY;
        // Text is measured only where its width places it: shaping is most of the cost of drawing a page.
        const bool designBracket = Designing() && WorkText.size() == 1 && WorkText.first().startsWith(u'[')
                                   && width(WorkText.first()) > clip.width();
        for (int k = 0; k < WorkText.size(); ++k) {
            if ((ClipAtBottom && y + step > clip.y() + clip.height()) || y > TallestWrap)
                break;
            QString line = WorkText.at(k);
            bool marked = line.isEmpty() || m_marksImplied;
            if (line.endsWith(ParagraphEnd)) {
                line.chop(1);
                marked = true;
            }
            const bool wordGoesOn = line.endsWith(WordGoesOn);
            if (wordGoesOn)
                line.chop(1);
            const int align = designBracket ? frtaRight : horizontal;
            const bool placedByWidth
                = align == frtaRight || align == frtaCenter || (align == frtaJustify && !marked && blanks(line) > 0);
            const int w = placedByWidth ? width(line) : 0, W = DrawRect.width();
            int x = Left + GapX, extra = 0;
            if (align == frtaRight)
                x = Left + W - GapX - w - 1;
            else if (align == frtaCenter)
                x = Left + GapX + (W - 2 * GapX - w) / 2;
            else if (align == frtaJustify && !marked && blanks(line) > 0)
                extra = W - 2 * GapX - w;
            if (!Exporting) {
                c.drawText(x, y, line, clip, extra, rtl);
            } else if (e.CurrentReport) {
                int frame = FrameTyp;
                if (WorkText.size() > 1) {
                    if (k == 0)
                        frame &= ~0x2;
                    else if (k == WorkText.size() - 1)
                        frame &= ~0x8;
                    else
                        frame &= ~0xA;
                }
                // The filter is told where the word goes on, to join the lines as the text was.
                e.CurrentReport->DoExportText(DrawRect, x, y, wordGoesOn ? line + WordGoesOn : line, frame, this);
            }
            ++LineCounter;
            y += step;
        }
    } else {
        c.setTextRotated(true);
        int x = Left + GapX;
        const int H = DrawRect.height();
        for (const QString &text : std::as_const(WorkText)) {
            if (x > TallestWrap)
                break;
            QString line = text;
            bool marked = line.isEmpty();
            if (line.endsWith(ParagraphEnd)) {
                line.chop(1);
                marked = true;
            }
            const bool wordGoesOn = line.endsWith(WordGoesOn);
            if (wordGoesOn)
                line.chop(1);
            const int w = width(line);
            int y = drBottom - GapY, extra = 0;
            if (horizontal == frtaRight)
                y = Top + GapY + w;
            else if (horizontal == frtaCenter)
                y = drBottom - GapY - (H - 2 * GapY - w) / 2 - 1;
            else if (horizontal == frtaJustify) {
                y = Top + H - GapY;
                if (!marked && blanks(line) > 0)
                    extra = H - 2 * GapY - w;
            }
            if (!Exporting)
                c.drawText(x, y, line, clip, extra, rtl);
            else if (e.CurrentReport)
                e.CurrentReport->DoExportText(DrawRect, x, y, wordGoesOn ? line + WordGoesOn : line, 0, this);
            ++LineCounter;
            x += step;
        }
        c.setTextRotated(false);
    }
    Alignment = savedAlignment;
    Left = savedLeft;
    Top = savedTop;
}

namespace {

// The most ruled lines a text object draws: more rows of pixels than a page shows at the preview's largest zoom.
// A stored object may claim a height of millions of pixels ruled one pixel apart.
constexpr int MaxUnderlines = 8192;

} // namespace

void TfrMemoView::PaintUnderlines()
{
    ReportCanvas &c = *DrawCanvas;
    c.setPen(toQColor(FrameColor), frRound(FrameWidth), Qt::SolidLine);
    const int fontPixels = std::abs(ZoomY == 1 ? frRound(Font.Size * 96.0 / 72.0) : int(Font.Size * 96.0 / 72.0 * ZoomY));
    const int step = frRound(LineSpacing * ZoomY) + fontPixels;
    if (step <= 0)
        return;
    // As many lines as the object's height holds, but no more than a page could show.
    const int lines = std::min(Height / step, MaxUnderlines);
    for (int k = 0; k < lines; ++k) {
        const int y = Top + GapY + k * step + frRound(2 * ZoomY) + fontPixels;
        c.drawLine(QPoint(Left, y), QPoint(Left + Width - 1, y));
    }
}

int TfrMemoView::MeasureWidth(const QStringList &lines)
{
    ReportCanvas &c = frEngine().ScratchCanvas();
    c.save();
    SelectDrawFont(c);
    c.setCharSpacing(frRound(CharSpacing * ZoomX));
    int widest = 0;
    for (QString line : lines) {
        line.remove(ParagraphEnd).remove(WordGoesOn);
        widest = std::max(widest, c.textWidth(line));
    }
    c.restore();
    return frRound(widest / ZoomX + FrameWidth + 2 * GapX + 1);
}

void TfrMemoView::Draw(ReportCanvas &canvas)
{
    const bool autoWidth = !Designing() && (Flags & mfAutoWidth) && !Memo.isEmpty();
    if (autoWidth) {
        const int w = MeasureWidth(Memo);
        if (Alignment & frtaVertical) {
            Height = w;
        } else {
            if ((Alignment & 3) == frtaRight || (Alignment & 3) == frtaJustify)
                Left = Left + Width - w;
            Width = w;
        }
    }
    PrepareDraw(canvas);
    ClipAtBottom = false;
    WorkText = Memo;
    bool scaled = false;
    if (!WorkText.isEmpty()) {
        // Read through the const side: the lines are shared with the object's text, and a copy is made only when
        // one is taken off.
        Prewrapped = std::any_of(WorkText.cbegin(), WorkText.cend(), [](const QString &l) { return l.contains(ParagraphEnd); });
        if (WorkText.constLast() == QStringView(&ParagraphEnd, 1))
            WorkText.removeLast();
        const double zx = ZoomX, zy = ZoomY;
        const int sx = ShiftX, sy = ShiftY;
        ZoomX = ZoomY = 1;
        ApplyScale();
        if (autoWidth)
            Width += 100;
        // An export hands over lines that nothing wraps or turns as the object holds them, each ending its
        // paragraph without carrying the mark: no line is copied to be marked and copied again to lose the mark.
        m_marksImplied = Exporting && LinesStandAsTheyAre();
        if (m_marksImplied)
            PlaceLinesAsTheyAre(false);
        else
            LayoutText();
        // Drawn at the scale it was laid out at (an export always is), the object keeps its place.
        scaled = zx == 1 && zy == 1 && !autoWidth;
        if (!scaled) {
            RestoreGeometry();
            ZoomX = zx;
            ZoomY = zy;
            ShiftX = sx;
            ShiftY = sy;
        }
        if (!m_marksImplied)
            WorkText = frEngine().ScratchList;
    }
    if (!scaled)
        ApplyScale();
    if (!Exporting) {
        DrawBackground();
        DrawFrame();
        if (Flags & mfUnderlines)
            PaintUnderlines();
    }
    if (!WorkText.isEmpty())
        PaintText();
    if (m_marksImplied) {
        // Let go of the object's own lines, which the next record read into it then refills in place.
        WorkText = QStringList();
        m_marksImplied = false;
    }
    canvas.setCharSpacing(0);
    RestoreGeometry();
}

std::function<void()> TfrMemoView::ApplyHighlight()
{
    if (HighlightCondition.isEmpty())
        return [] {};
    bool holds = false;
    try {
        holds = frEngine().Parser().EvaluatePostfix(HighlightCondition) != Variant(0);
    } catch (const std::exception &) {
        // A condition that cannot be computed leaves this output unhighlighted.
        holds = false;
    }
    if (!holds)
        return [] {};
    const TfrFont savedFont = Font;
    const qint32 savedFill = FillColor;
    Font.Style = HighlightStyle & 0xF;
    Font.Color = HighlightFontColor;
    FillColor = HighlightFillColor;
    return [this, savedFont, savedFill] {
        Font = savedFont;
        FillColor = savedFill;
    };
}

int TfrMemoView::CalcHeight()
{
    TfrGlobals &e = frEngine();
    DrawMode = 1;
    PrepareDraw(e.ScratchCanvas());
    if (!Script.isEmpty())
        e.Interpreter().RunScript(Script);
    if (!Visible)
        return 0;
    WorkText = Memo;
    const QStringList before = WorkText;
    if (e.CurrentReport)
        e.CurrentReport->DoBeforePrint(WorkText, this);
    if (WorkText == before)
        FillWorkText();
    auto restore = ApplyHighlight();
    ApplyScale();
    int result = 0;
    if (!WorkText.isEmpty()) {
        LayoutText();
        WorkText = e.ScratchList;
        result = e.WrapHeight;
        if ((Flags & mfSuppress) && WorkText.join(QLatin1String("\r\n")) == LastValue)
            result = 0;
    }
    RestoreGeometry();
    restore();
    return result;
}

int TfrMemoView::MinHeight()
{
    LineStep = LineSpacing + Font.pixelHeight();
    return frRound(2 * FrameWidth) + LineStep + 2 * GapY;
}

int TfrMemoView::RemainHeight()
{
    LineStep = LineSpacing + Font.pixelHeight();
    if (LineStep <= 0)
        return 0;
    return ((Height - frRound(2 * FrameWidth) - 2 * GapY) % LineStep) + 2 * GapY + frRound(2 * FrameWidth);
}

void TfrMemoView::WritePrepared(TStream &stream)
{
    TfrGlobals &e = frEngine();
    PrepareDraw(e.ScratchCanvas());
    ClipAtBottom = true;
    if (DrawMode == 0)
        printsFigure() = nullptr;
    if (DrawMode == 0 && !Script.isEmpty())
        e.Interpreter().RunScript(Script);
    if (DrawMode == 0) {
        if (e.CurrentReport && e.CurrentReport->OnBeforePrint) {
            WorkText = Memo;
            const QStringList before = WorkText;
            e.CurrentReport->DoBeforePrint(WorkText, this);
            if (WorkText == before)
                FillWorkText();
        } else {
            FillWorkText();
        }
    }
    if (!Visible) {
        DrawMode = 0;
        return;
    }
    auto restore = ApplyHighlight();
    if (DrawMode == 2) {
        ApplyScale();
        DrawCanvas = &e.ScratchCanvas();
        PaintText();
        e.ScratchList = WorkText;
        WorkText = WorkText.mid(0, LineCounter);
        if (!std::any_of(WorkText.begin(), WorkText.end(), [](const QString &l) { return l.contains(ParagraphEnd); }))
            WorkText << QString(ParagraphEnd);
        RestoreGeometry();
    }
    const QString savedTag = Tag;
    const quint8 savedAlign = BandAlign;
    if (Tag.contains(u'[')) {
        const qint32 savedFormat = FormatCode;
        FormatCode = 0;
        ExpandBrackets(Tag);
        FormatCode = savedFormat;
    }
    if (BandAlign == 5 || (BandAlign == 4 && e.CurrentBand))
        BandAlign = 0;
    const QString text = WorkText.join(QLatin1String("\r\n"));
    if (!((Flags & mfSuppress) && text == LastValue)) {
        WriteStreamByte(stream, quint8(TypeCode));
        if (TypeCode == 10)
            WriteStreamString(stream, ClassName());
        // The page keeps whether the text is a number the report formatted, which an export writes as a number.
        const quint16 savedFlags = Flags;
        Flags = printsFigure() == this && DrawMode == 0 ? quint16(Flags | PrintedFigureFlag)
                                                        : quint16(Flags & ~PrintedFigureFlag);
        SaveToStream(stream);
        Flags = savedFlags;
        if (Flags & mfSuppress)
            LastValue = text;
    }
    if (DrawMode == 2)
        WorkText = e.ScratchList.mid(LineCounter);
    restore();
    Tag = savedTag;
    BandAlign = savedAlign;
    DrawMode = 0;
}

void TfrMemoView::ExportData()
{
    if (m_keptFor)
        m_keptFor->OnData(Left, Top, this);
    else
        TfrView::ExportData();
    Exporting = true;
    if (!ExportLinesAsTheyStand()) {
        // Drawing reads the object's own strings, and hands its lines over through the hooks.
        if (m_keptFor) {
            Memo.resize(qsizetype(m_kept.Lines.size()));
            for (size_t k = 0; k < m_kept.Lines.size(); ++k)
                ReadCodePageTextInto(m_kept.Lines[k], Memo[qsizetype(k)]);
            ReadCodePageTextInto(m_kept.Name, Name);
            ReadCodePageTextInto(m_kept.Tag, Tag);
        }
        m_keptFor = nullptr;
        Draw(frEngine().ScratchCanvas());
    }
    Exporting = false;
    m_keptFor = nullptr;
}

bool TfrMemoView::ExportLinesAsTheyStand()
{
    // Only a text that is neither measured, wrapped, turned nor moved by the page or its neighbours: nearly every
    // text of a report, and all that drawing it for the export would do is place its lines one under the other.
    TfrGlobals &e = frEngine();
    if (e.DocumentMode == 0 || ZoomX != 1 || ZoomY != 1
        || !PlacedAsItStands(Flags, Alignment, BandAlign, e.ActivePage != nullptr))
        return false;
    if (m_keptFor) {
        if (HoldsParagraphEnd(m_kept.Lines))
            return false;
    } else {
        // Unit by unit: the lines are short, and a search set up for long texts cost more than the rest of the test.
        for (const QString &line : std::as_const(Memo))
            if (std::find(line.cbegin(), line.cend(), ParagraphEnd) != line.cend())
                return false;
    }
    DrawCanvas = &e.ScratchCanvas();
    e.CurrentView = this;
    ClipAtBottom = false;
    ApplyScale();
    const qsizetype count = m_keptFor ? qsizetype(m_kept.Lines.size()) : Memo.size();
    if (count > 0) {
        Prewrapped = false;
        const int step = LineSpacing + std::max(1, Font.pixelHeight());
        LineStep = m_lineStepLayout = step;
        m_position = Top + GapY + qint64(step) * count;
        e.WrapHeight = int(std::clamp<qint64>(m_position + GapY - Top, -TallestWrap, TallestWrap));
        const int savedTop = Top;
        const qint32 savedAlignment = Alignment;
        const int vertical = Alignment & 0x18;
        Alignment &= ~0x18;
        if (vertical == frtaMiddle)
            Top += (DrawRect.height() - e.WrapHeight) / 2;
        else if (vertical == frtaDown)
            Top = DrawRect.y() + DrawRect.height() - e.WrapHeight - 1;
        LineCounter = 0;
        const int x = Left + GapX;
        int y = Top + GapY;
        for (qsizetype k = 0; k < count && y <= TallestWrap; ++k) {
            if (e.CurrentReport) {
                int frame = FrameTyp;
                if (count > 1)
                    frame &= k == 0 ? ~0x2 : k == count - 1 ? ~0x8 : ~0xA;
                if (m_keptFor)
                    m_keptFor->OnTextBytes(DrawRect, x, y, m_kept.Lines[size_t(k)], CodePage::CP1251, frame, this);
                else
                    e.CurrentReport->DoExportText(DrawRect, x, y, Memo.at(k), frame, this);
            }
            ++LineCounter;
            y += step;
        }
        Alignment = savedAlignment;
        Top = savedTop;
    }
    e.ScratchCanvas().setCharSpacing(0);
    RestoreGeometry();
    return true;
}

bool TfrMemoView::PlacedAsItStands(int flags, qint32 alignment, int bandAlign, bool pagePlaces)
{
    const int horizontal = alignment & 3;
    const bool placedByPage
        = pagePlaces && (bandAlign == 1 || bandAlign == 2 || bandAlign == 3 || bandAlign == 4 || bandAlign == 7);
    return !(flags & (mfAutoWidth | mfWordWrap)) && !(alignment & frtaVertical) && horizontal != frtaRight
        && horizontal != frtaCenter && !placedByPage;
}

bool TfrMemoView::HoldsParagraphEnd(std::span<const QByteArrayView> lines)
{
    // Unit by unit: the lines are short, and a search set up for long texts cost more than the rest of the test.
    for (const QByteArrayView line : lines)
        if (std::find(line.begin(), line.end(), char(ParagraphEnd.unicode())) != line.end())
            return true;
    return false;
}

bool TfrMemoView::ExportStandingText(TfrBufferFields &in, TfrExportFilter &filter, bool pagePlaces)
{
    // The fields of a page's text record in their order, read into nothing of the object's own; the same text read
    // into the object and exported would place its lines exactly so (ExportLinesAsTheyStand after ApplyScale).
    if (ZoomX != 1 || ZoomY != 1)
        return false;
    // The record's parts where they lie. Only reading them may find the record ending early; the text is then made
    // at once from them, rather than emptied first and filled in field by field, which took a third of the time
    // of reading a record.
    const uchar *fixed, *gaps, *font;
    int bandAlign;
    QByteArrayView fontName;
    try {
        in.View(); // the name
        fixed = in.Bytes(36);
        in.LineViews(m_kept.Lines);
        in.Word(); // the restrictions
        in.View(); // the tag
        gaps = in.Bytes(8);
        bandAlign = fixed[0] > 1 ? in.Byte() : 0;
        fontName = in.View();
        // The font's 16 bytes and the spacings' 8.
        font = in.Bytes(24);
    } catch (const EReadError &) {
        return false;
    }
    const int left = qFromLittleEndian<qint32>(fixed + 2), top = qFromLittleEndian<qint32>(fixed + 6);
    const int width = qFromLittleEndian<qint32>(fixed + 10), height = qFromLittleEndian<qint32>(fixed + 14);
    const quint16 flags = qFromLittleEndian<quint16>(fixed + 18);
    const int frameTyp = qFromLittleEndian<quint16>(fixed + 20);
    const qint32 storedFrameWidth = qFromLittleEndian<qint32>(fixed + 22);
    const uchar *const spacings = font + 16;
    const qint32 alignment = qFromLittleEndian<qint32>(font + 10);

    // A line that ends a paragraph inside it is told by the filter, which goes through the lines' bytes anyway.
    if (!PlacedAsItStands(flags, alignment, bandAlign, pagePlaces))
        return false;

    // A page's texts mostly share their frame's width and their font's size.
    if (!m_storedFrameKnown || storedFrameWidth != m_storedFrameWidth) {
        m_storedFrameHalves = FrameHalves(DecodeFrameWidth(storedFrameWidth));
        m_storedFrameWidth = storedFrameWidth;
        m_storedFrameKnown = true;
    }
    const auto [fx1, fx2] = m_storedFrameHalves;
    const int shiftedLeft = left + ShiftX, shiftedTop = top + ShiftY;
    const int gapX = qFromLittleEndian<qint32>(gaps) + fx2, gapY = qFromLittleEndian<qint32>(gaps + 4) + fx2 / 2;
    const QRect drawRect = InsideFrame(shiftedLeft, shiftedTop, int(qint64(left + width) + ShiftX),
        int(qint64(top + height) + ShiftY), frameTyp, fx1, fx2, fx1, fx2);
    int x = 0, y = 0, step = 0, shown = 0;
    const qsizetype count = qsizetype(m_kept.Lines.size());
    if (count > 0) {
        if (const qint32 size = qFromLittleEndian<qint32>(font); !m_storedFontKnown || size != m_storedFontSize) {
            m_storedFontPixels = std::max(1, TfrFont::PixelHeightOf(size));
            m_storedFontSize = size;
            m_storedFontKnown = true;
        }
        step = qFromLittleEndian<qint32>(spacings) + m_storedFontPixels;
        // Only lines placed at the middle or the bottom need their height.
        const auto wrapHeight = [&] {
            return int(std::clamp<qint64>(
                shiftedTop + gapY + qint64(step) * count + gapY - shiftedTop, -TallestWrap, TallestWrap));
        };
        int linesTop = shiftedTop;
        const int vertical = alignment & 0x18;
        if (vertical == frtaMiddle)
            linesTop += (drawRect.height() - wrapHeight()) / 2;
        else if (vertical == frtaDown)
            linesTop = drawRect.y() + drawRect.height() - wrapHeight() - 1;
        x = shiftedLeft + gapX;
        y = linesTop + gapY;
        // The lines from the first down to the tallest text a page can hold: mostly all of them, which is told
        // without a division.
        const qint64 last = y + qint64(step) * (count - 1);
        shown = y > TallestWrap ? 0 : step <= 0 || last <= TallestWrap ? int(count) : int((TallestWrap - y) / step + 1);
    }
    const TfrStoredText text { .DrawRect = drawRect,
        .X = x,
        .Y = y,
        .Step = step,
        .Lines = &m_kept.Lines,
        .BytesEnd = in.End(),
        .Shown = shown,
        .FrameTyp = frameTyp,
        .FontName = fontName,
        .FontSize = qFromLittleEndian<qint32>(font),
        .FontStyle = qFromLittleEndian<quint16>(font + 4) & 0xF,
        .FontColor = qFromLittleEndian<qint32>(font + 6),
        .Alignment = alignment & ~0x18,
        .Figure = (flags & PrintedFigureFlag) != 0 };
    return filter.OnStoredText(text);
}

void TfrMemoView::ReadBlobField(TField *field)
{
    AssignBlobTo(field, WorkText);
}

void TfrMemoView::ShowEditor()
{
    if (frEngine().MemoEditorHook)
        frEngine().MemoEditorHook(nullptr);
}

void TfrMemoView::LoadFromStream(TStream &stream)
{
    m_keptFor = nullptr;
    TfrStreamFields in(stream, frEngine().StreamVersion);
    LoadFields(in);
}

void TfrMemoView::LoadFromBuffer(TfrBufferFields &in, TfrExportFilter *keepStringsFor)
{
    m_keptFor = nullptr;
    in.KeepStrings(keepStringsFor ? &m_kept : nullptr);
    LoadFields(in);
    m_keptFor = keepStringsFor;
}

template <class Fields> void TfrMemoView::LoadFields(Fields &in)
{
    LoadBaseFields(in);
    const int v = in.Version();
    in.String(Font.Name);
    uchar fixed[16];
    in.Read(fixed, sizeof fixed);
    Font.Size = qFromLittleEndian<qint32>(fixed);
    Font.Style = qFromLittleEndian<quint16>(fixed + 4) & 0xF;
    Font.Color = qFromLittleEndian<qint32>(fixed + 6);
    Alignment = qFromLittleEndian<qint32>(fixed + 10);
    const quint16 charset = qFromLittleEndian<quint16>(fixed + 14);
    Font.Charset = v < 23 ? frEngine().EngineCharset : (charset & 0xFF);
    if (RecordMode == 0) {
        HighlightStyle = in.Word();
        HighlightFontColor = in.Int();
        HighlightFillColor = in.Int();
        in.String(HighlightCondition);
    }
    if (v >= 24) {
        uchar spacings[8];
        in.Read(spacings, sizeof spacings);
        LineSpacing = qFromLittleEndian<qint32>(spacings);
        CharSpacing = qFromLittleEndian<qint32>(spacings + 4);
    }
    if (v == 21)
        Flags |= mfWordWrap;
}

void TfrMemoView::SaveToStream(TStream &stream)
{
    SaveBaseRecord(stream);
    WriteStreamString(stream, Font.Name);
    WriteStreamInt(stream, Font.Size);
    WriteStreamWord(stream, quint16(Font.Style));
    WriteStreamInt(stream, Font.Color);
    WriteStreamInt(stream, Alignment);
    WriteStreamWord(stream, quint16(Font.Charset));
    if (RecordMode == 0) {
        WriteStreamWord(stream, HighlightStyle);
        WriteStreamInt(stream, HighlightFontColor);
        WriteStreamInt(stream, HighlightFillColor);
        WriteStreamString(stream, HighlightCondition);
    }
    WriteStreamInt(stream, LineSpacing);
    WriteStreamInt(stream, CharSpacing);
}
