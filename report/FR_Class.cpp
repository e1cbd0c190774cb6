/*
 * Gives report objects their shared behaviour: fonts, the script-facing property and method
 * tables, scaling, alignment against neighbours, drawing of background and frame, the object
 * record on streams, and the factory creating objects by type code. Drawing an object relies on
 * ApplyScale first: it keeps the unscaled geometry in the Saved fields and computes DrawRect,
 * which DrawBackground and DrawFrame read. RestoreGeometry puts the kept values back. PrepareDraw
 * sets DrawCanvas and the engine's CurrentView. Most state is shared through frEngine(). Font,
 * pixel-height and frame-width results are kept in one-entry thread_local caches.
 */
#include "FR_Class.h"

#include "FR_Intrp.h"
#include "FR_Locale.h"
#include "FR_Pars.h"
#include "FR_RecordFields.h"
#include "FR_Utils.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "Streams.h"

#include <QColor>
#include <QRegularExpression>

#include <QtEndian>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

// ---- fonts

QFont TfrFont::toQFont(int pixelHeight) const
{
    // A page draws object after object in the same font: the last font made is handed out again.
    struct Last
    {
        QString name;
        int pixels, style;
        QFont font;
    };
    // thread_local gives each thread its own entry, so no lock is needed. The cache holds one font
    // only: alternating between two fonts rebuilds each time.
    thread_local std::optional<Last> last;
    if (last && last->pixels == pixelHeight && last->style == Style && last->name == Name)
        return last->font;
    QFont f(Name);
    // A pixel size must be positive, so heights of 0 or less become 1.
    f.setPixelSize(std::max(1, pixelHeight));
    FontStyleFromInt(f, Style);
    last.emplace(Last{Name, pixelHeight, Style, f});
    return f;
}

int TfrFont::pixelHeight() const
{
    return PixelHeightOf(Size);
}

int TfrFont::PixelHeightOf(int size)
{
    // The texts of a page mostly share a size: the last one's height is kept.
    thread_local int lastSize = 10, lastHeight = frRound(10 * 96.0 / 72.0);
    if (size != lastSize) {
        lastHeight = frRound(size * 96.0 / 72.0);
        lastSize = size;
    }
    return lastHeight;
}

void SetFontValue(TfrFont &font, const QString &name, const Variant &value)
{
    if (name == QLatin1String("FONT.NAME"))
        font.Name = value.toString();
    else if (name == QLatin1String("FONT.SIZE"))
        font.Size = value.toInt();
    else if (name == QLatin1String("FONT.STYLE"))
        font.Style = value.toInt() & 0xF;
    else if (name == QLatin1String("FONT.COLOR"))
        font.Color = value.toInt();
}

Variant GetFontValue(const TfrFont &font, const QString &name)
{
    if (name == QLatin1String("FONT.NAME"))
        return Variant(font.Name);
    if (name == QLatin1String("FONT.SIZE"))
        return Variant(font.Size);
    if (name == QLatin1String("FONT.STYLE"))
        return Variant(font.Style);
    if (name == QLatin1String("FONT.COLOR"))
        return Variant(int(font.Color));
    return Variant::Null();
}

// ---- TfrObject

void TfrObject::SetPropertyValue(const QString &, const Variant &)
{
}

Variant TfrObject::GetPropertyValue(const QString &)
{
    return Variant::Null();
}

Variant TfrObject::CallMethod(const QString &, const Variant &, const Variant &, const Variant &)
{
    return Variant::Null();
}

void TfrObject::RegisterProp(const QString &name, int typ, TfrEditorHook editor)
{
    TfrPropRec rec;
    // Names are cut to 32 characters. FindPropRec returns the first record matching without regard
    // to case, so a later registration of the same name is never found.
    rec.PropName = name.left(32);
    rec.PropType = typ;
    rec.PEditor = std::move(editor);
    PropRecs.push_back(std::move(rec));
}

void TfrObject::RegisterEnumProp(const QString &name, const QString &texts, const QList<Variant> &values)
{
    TfrPropRec rec;
    rec.PropName = name.left(32);
    rec.PropType = frdtEnum;
    SplitBySemicolon(texts, rec.Enum);
    rec.HasEnum = true;
    // No values, or a null first value, give Null. A single array value is kept as it is. Any
    // other list is wrapped: {0, 1, 2} becomes one list of three.
    if (values.isEmpty() || values.first().isNull())
        rec.EnumValues = Variant::Null();
    else if (values.size() == 1 && values.first().isArray())
        rec.EnumValues = values.first();
    else
        rec.EnumValues = Variant(values);
    PropRecs.push_back(std::move(rec));
}

TfrPropRec *TfrObject::FindPropRec(const QString &name)
{
    for (TfrPropRec &r : PropRecs)
        if (r.PropName.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

bool TfrObject::CallListMethod(QStringList &list, const QString &methodName, Variant &result, const Variant &p1,
                               const Variant &p2, const Variant &p3, const QString &propName)
{
    // An index outside the list throws: index 3 of a three-line list fails.
    auto lineAt = [&list](int i) -> QString & {
        if (i < 0 || i >= list.size())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
        return list[i];
    };
    // SETINDEXPROPERTY and GETINDEXPROPERTY are claimed, and true returned, whichever property p1
    // names; the list is touched only when p1 equals propName. The index p2 is used as given, not
    // evaluated.
    if (methodName == QLatin1String("SETINDEXPROPERTY")) {
        if (p1.toString() == propName)
            lineAt(p2.toInt()) = p3.toString();
        return true;
    }
    if (methodName == QLatin1String("GETINDEXPROPERTY")) {
        if (p1.toString() == propName)
            result = Variant(lineAt(p2.toInt()));
        return true;
    }
    TfrParser &parser = frEngine().Parser();
    // ADD, DELETE and INDEXOF evaluate p1 as an expression before using it.
    if (methodName == propName + QLatin1String(".ADD")) {
        list << parser.Evaluate(p1.toString()).toString();
        return true;
    }
    if (methodName == propName + QLatin1String(".CLEAR")) {
        list.clear();
        return true;
    }
    if (methodName == propName + QLatin1String(".DELETE")) {
        const int i = parser.Evaluate(p1.toString()).toInt();
        // The bounds check throws before removeAt sees a bad index.
        lineAt(i);
        list.removeAt(i);
        return true;
    }
    if (methodName == propName + QLatin1String(".INDEXOF")) {
        result = Variant(int(list.indexOf(parser.Evaluate(p1.toString()).toString())));
        return true;
    }
    return false;
}

// ---- TfrView

TfrView::TfrView()
{
    // Category 0 (text) with two decimals, recording the system decimal separator.
    FormatCode = 0x200 + FormatSettings().DecimalSeparator.unicode();
}

TfrView::~TfrView()
{
    // The engine must keep no pointer to a destroyed object, so it leaves the notification list
    // and stops being the current view.
    auto &list = frEngine().NotificationList;
    std::erase(list, this);
    if (frEngine().CurrentView == this)
        frEngine().CurrentView = nullptr;
}

void TfrView::SetPropertyValue(const QString &name, const Variant &value)
{
    // Names are compared upper-cased, so any case matches. Unknown names change nothing.
    const QString n = name.toUpper();
    if (n == QLatin1String("NAME"))
        Name = value.toString();
    else if (n == QLatin1String("LEFT"))
        Left = value.toInt();
    else if (n == QLatin1String("TOP"))
        Top = value.toInt();
    else if (n == QLatin1String("WIDTH"))
        Width = value.toInt();
    else if (n == QLatin1String("HEIGHT"))
        Height = value.toInt();
    else if (n == QLatin1String("FLAGS"))
        Flags = quint16(value.toInt());
    else if (n == QLatin1String("FRAMETYP"))
        FrameTyp = quint16(value.toInt());
    else if (n == QLatin1String("FRAMECOLOR"))
        FrameColor = value.toInt();
    else if (n == QLatin1String("FRAMESTYLE"))
        FrameStyle = quint16(value.toInt());
    else if (n == QLatin1String("FILLCOLOR"))
        FillColor = value.toInt();
    else if (n == QLatin1String("GAPX"))
        GapX = value.toInt();
    else if (n == QLatin1String("GAPY"))
        GapY = value.toInt();
    else if (n == QLatin1String("BANDALIGN"))
        BandAlign = quint8(value.toInt());
    else if (n == QLatin1String("FRAMEWIDTH"))
        FrameWidth = value.toDouble();
    else if (n == QLatin1String("VISIBLE"))
        Visible = value.toBool();
    else if (n == QLatin1String("MEMO") || n == QLatin1String("DATAFIELD"))
        Memo = value.toString().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    else if (n == QLatin1String("STRETCHED"))
        Flags = quint16(value.toBool() ? (Flags | 1) : (Flags & ~1));
    else if (n == QLatin1String("TAG"))
        Tag = value.toString();
}

Variant TfrView::GetPropertyValue(const QString &name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("NAME"))
        return Variant(Name);
    if (n == QLatin1String("LEFT"))
        return Variant(Left);
    if (n == QLatin1String("TOP"))
        return Variant(Top);
    if (n == QLatin1String("WIDTH"))
        return Variant(Width);
    if (n == QLatin1String("HEIGHT"))
        return Variant(Height);
    if (n == QLatin1String("FLAGS"))
        return Variant(int(Flags));
    if (n == QLatin1String("FRAMETYP"))
        return Variant(int(FrameTyp));
    if (n == QLatin1String("FRAMECOLOR"))
        return Variant(int(FrameColor));
    if (n == QLatin1String("FRAMESTYLE"))
        return Variant(int(FrameStyle));
    if (n == QLatin1String("FILLCOLOR"))
        return Variant(int(FillColor));
    if (n == QLatin1String("GAPX"))
        return Variant(GapX);
    if (n == QLatin1String("GAPY"))
        return Variant(GapY);
    if (n == QLatin1String("BANDALIGN"))
        return Variant(int(BandAlign));
    if (n == QLatin1String("FRAMEWIDTH"))
        return Variant(FrameWidth);
    if (n == QLatin1String("VISIBLE"))
        return Variant(Visible);
    // Every line is followed by CRLF, so ["a", "b"] reads back as "a\r\nb\r\n". Writing that text
    // back through MEMO adds an empty last line.
    if (n == QLatin1String("MEMO")) {
        QString text;
        for (const QString &line : Memo)
            text += line + QLatin1String("\r\n");
        return Variant(text);
    }
    if (n == QLatin1String("STRETCHED"))
        return Variant(bool(Flags & 1));
    // DATAFIELD reads the first memo line; an empty memo gives an empty string.
    if (n == QLatin1String("DATAFIELD"))
        return Variant(Memo.isEmpty() ? QString() : Memo.first());
    if (n == QLatin1String("MEMO.COUNT"))
        return Variant(int(Memo.size()));
    if (n == QLatin1String("TAG"))
        return Variant(Tag);
    return Variant::Null();
}

Variant TfrView::CallMethod(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3)
{
    Variant result = Variant::Null();
    // List methods on MEMO are tried first. HIDE and SHOW go through SetPropertyValue and answer
    // Null; unknown names answer Null too.
    if (CallListMethod(Memo, name, result, p1, p2, p3, QStringLiteral("MEMO")))
        return result;
    if (name == QLatin1String("HIDE"))
        SetPropertyValue(QStringLiteral("Visible"), Variant(false));
    else if (name == QLatin1String("SHOW"))
        SetPropertyValue(QStringLiteral("Visible"), Variant(true));
    return result;
}

void TfrView::RegisterProperties()
{
    ClearPropList();
    TfrGlobals &e = frEngine();
    // Band and subreport views register no frame, fill, tag or alignment properties.
    const bool bandLike = ClassName() == QLatin1String("TfrBandView") || ClassName() == QLatin1String("TfrSubReportView");
    RegisterProp(QStringLiteral("Name"), frdtString | frdtOneObject);
    for (const char *n : {"Left", "Top", "Width", "Height"})
        RegisterProp(QString::fromLatin1(n), frdtSize);
    RegisterProp(QStringLiteral("Flags"), 0);
    if (!bandLike) {
        RegisterProp(QStringLiteral("FrameTyp"), frdtInteger);
        RegisterProp(QStringLiteral("FrameWidth"), frdtSize | frdtFloat);
        RegisterProp(QStringLiteral("FrameColor"), frdtColor);
        RegisterEnumProp(QStringLiteral("FrameStyle"), QStringLiteral("psSolid;psDash;psDot;psDashDot;psDashDotDot;psDouble"),
                         {0, 1, 2, 3, 4, 5});
        RegisterProp(QStringLiteral("FillColor"), frdtColor);
        RegisterProp(QStringLiteral("Tag"), frdtHasEditor | frdtOneObject, e.TagEditorHook);
        RegisterEnumProp(QStringLiteral("BandAlign"), QStringLiteral("baNone;baLeft;baRight;baCenter;baWidth;baBottom;baTop;baRest"),
                         {0, 1, 2, 3, 4, 5, 6, 7});
    }
    RegisterProp(QStringLiteral("Visible"), frdtBoolean);
    RegisterProp(QStringLiteral("Memo"), frdtHasEditor | frdtOneObject, e.MemoEditorHook);
    RegisterProp(QStringLiteral("Memo.Count"), 0);
    RegisterProp(QStringLiteral("Restrictions"), frdtHasEditor, e.RestrictionsEditorHook);
}

// The objects of a page mostly share a frame width, whose halves are kept.
std::pair<int, int> TfrView::FrameHalves(double width)
{
    // The starting entry is width 1, whose inner half is frRound(0). A new width computes
    // frRound((w - 1) / 2) and frRound(w / 2).
    thread_local double lastWidth = 1;
    thread_local std::pair<int, int> lastHalves { frRound(0.0), frRound(0.5) };
    if (width != lastWidth) {
        lastHalves = { frRound((width - 1) / 2), frRound(width / 2) };
        lastWidth = width;
    }
    return lastHalves;
}

void TfrView::ApplyScale()
{
    // The Saved fields are what RestoreGeometry brings back. A second ApplyScale without a restore
    // in between would save the already scaled values.
    SavedLeft = Left;
    SavedTop = Top;
    SavedWidth = Width;
    SavedHeight = Height;
    SavedFrameWidth = FrameWidth;
    SavedGapX = GapX;
    SavedGapY = GapY;
    // While designing, objects are always drawn unzoomed and unshifted.
    if (Designing()) {
        ZoomX = ZoomY = 1;
        ShiftX = ShiftY = 0;
    }
    const double w = SavedFrameWidth;
    int fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0, right = 0, bottom = 0;
    if (ZoomX == 1 && ZoomY == 1) {
        // Unscaled, as every object of an export is: the places stand, only the frame's halves are rounded.
        std::tie(fx1, fx2) = FrameHalves(w);
        fy1 = fx1;
        fy2 = fx2;
        Left += ShiftX;
        Top += ShiftY;
        // The gaps grow by the frame's outer half, GapY by half of that in integer division: a
        // frame of width 4 has fx2 = 2, so GapX grows by 2 and GapY by 1.
        GapX += fx2;
        GapY += fy2 / 2;
        // The sums are taken in 64 bits before being narrowed to int.
        right = int(qint64(SavedLeft + SavedWidth) + ShiftX);
        bottom = int(qint64(SavedTop + SavedHeight) + ShiftY);
    } else {
        // Example: Left 100, ZoomX 1.5 and ShiftX 10 give 160.
        Left = frRound(Left * ZoomX) + ShiftX;
        Top = frRound(Top * ZoomY) + ShiftY;
        Width = frRound(Width * ZoomX);
        Height = frRound(Height * ZoomY);
        fx1 = frRound((w * ZoomX - 1) / 2);
        fx2 = frRound(w * ZoomX / 2);
        fy1 = frRound((w * ZoomY - 1) / 2);
        fy2 = frRound(w * ZoomY / 2);
        FrameWidth = w * ZoomX;
        GapX = frRound(GapX * ZoomX) + fx2;
        GapY = frRound(GapY * ZoomY) + fy2 / 2;
        // Right and bottom come from the unscaled edges scaled as one sum, not from the rounded
        // Left plus the rounded Width.
        right = frRound((SavedLeft + SavedWidth) * ZoomX + ShiftX);
        bottom = frRound((SavedTop + SavedHeight) * ZoomY + ShiftY);
    }
    DrawRect = InsideFrame(Left, Top, right, bottom, FrameTyp, fx1, fx2, fy1, fy2);
}

void TfrView::RestoreGeometry()
{
    Left = SavedLeft;
    Top = SavedTop;
    Width = SavedWidth;
    Height = SavedHeight;
    FrameWidth = SavedFrameWidth;
    GapX = SavedGapX;
    GapY = SavedGapY;
}

void TfrView::DrawBackground()
{
    TfrGlobals &e = frEngine();
    // Nothing is drawn in the first of two passes, or without a canvas.
    if (e.FirstOfTwoPasses || !DrawCanvas)
        return;
    const bool transparent = FillColor == clTransparent;
    DrawCanvas->setBrush(QBrush(toQColor(transparent ? clWhite : FillColor)));
    // While designing, DrawRect is filled even for a transparent object, in white. At run time a
    // transparent object gets no fill, and others fill up to the same scaled edges ApplyScale
    // used.
    if (Designing()) {
        DrawCanvas->fillRect(DrawRect);
    } else if (!transparent) {
        const int right = frRound((SavedLeft + SavedWidth) * ZoomX + ShiftX);
        const int bottom = frRound((SavedTop + SavedHeight) * ZoomY + ShiftY);
        DrawCanvas->fillRect(QRect(Left, Top, right - Left, bottom - Top));
    }
}

namespace {

// The most one-pixel lines a frame draws side by side: more rows of pixels than a page shows at the preview's
// largest zoom. A stored object may claim a frame millions of pixels wide.
constexpr int MaxFrameLines = 8192;

} // namespace

void TfrView::DrawFrameLine(int x1, int y1, int x2, int y2)
{
    ReportCanvas &c = *DrawCanvas;
    const int width = frRound(FrameWidth);
    const QColor color = toQColor(FrameColor);
    const bool vertical = x1 == x2;
    // Style 5 draws two lines one frame width either side of the edge, paints the edge itself in
    // the fill colour (white when transparent) to open a gap between them, then restores the frame
    // pen.
    if (FrameStyle == 5) {
        c.setPen(color, width, Qt::SolidLine);
        const int d = width;
        if (vertical) {
            c.drawLine(QPoint(x1 - d, y1), QPoint(x2 - d, y2));
            c.drawLine(QPoint(x1 + d, y1), QPoint(x2 + d, y2));
        } else {
            c.drawLine(QPoint(x1, y1 - d), QPoint(x2, y2 - d));
            c.drawLine(QPoint(x1, y1 + d), QPoint(x2, y2 + d));
        }
        c.setPen(toQColor(FillColor == clTransparent ? clWhite : FillColor), width, Qt::SolidLine);
        c.drawLine(QPoint(x1, y1), QPoint(x2, y2));
        c.setPen(color, width, Qt::SolidLine);
        return;
    }
    if (FrameStyle != 0) {
        // Dashes keep their width: one-pixel lines side by side.
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
        // Styles above 4 map to the last pen style; style 5 was drawn above.
        c.setPen(color, 1, styles[std::min<int>(FrameStyle, 4)]);
        c.setBrush(QBrush(toQColor(FillColor == clTransparent ? clWhite : FillColor)));
        // No wider than twice the object, nor than a page could show side by side: a stored width beyond that
        // shows nothing more and would only cost, however large the object.
        const int n = std::clamp(width, 1, std::min(2 * std::max(std::abs(Width), std::abs(Height)) + 2, MaxFrameLines));
        // The lines are centred on the edge: for n = 12, k runs from -6 to 5.
        for (int k = -(n / 2), i = 0; i < n; ++k, ++i) {
            if (vertical)
                c.drawLine(QPoint(x1 + k, y1), QPoint(x2 + k, y2));
            else
                c.drawLine(QPoint(x1, y1 + k), QPoint(x2, y2 + k));
        }
        return;
    }
    c.setPen(color, width, Qt::SolidLine);
    c.drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

void TfrView::DrawFrame()
{
    TfrGlobals &e = frEngine();
    if (e.FirstOfTwoPasses || !DrawCanvas)
        return;
    // At run time an object with no frame bits in its low four bits draws nothing. While
    // designing, the corner marks are drawn even so.
    if (!Designing() && (FrameTyp & 0xF) == 0)
        return;
    ReportCanvas &c = *DrawCanvas;
    if (Designing() && Width > 0 && Height > 0) {
        c.setPen(Qt::black, 1, Qt::SolidLine);
        const int x = Left, y = Top, w = Width, h = Height;
        auto corner = [&c](QPoint a, QPoint b, QPoint d) {
            c.drawLine(a, b);
            c.drawLine(b, d);
        };
        // Each corner mark is two short strokes meeting at a corner of the object.
        corner(QPoint(x, y + 3), QPoint(x, y), QPoint(x + 4, y));
        corner(QPoint(x, y + h - 3), QPoint(x, y + h), QPoint(x + 4, y + h));
        corner(QPoint(x + w - 3, y), QPoint(x + w, y), QPoint(x + w, y + 4));
        corner(QPoint(x + w - 3, y + h), QPoint(x + w, y + h), QPoint(x + w, y + h - 4));
    }
    const int right = frRound((SavedLeft + SavedWidth) * ZoomX + ShiftX);
    const int bottom = frRound((SavedTop + SavedHeight) * ZoomY + ShiftY);
    // Frame bits: 1 right, 4 left, 2 bottom, 8 top.
    if (FrameTyp & 0x1)
        DrawFrameLine(right, Top, right, bottom);
    if (FrameTyp & 0x4)
        DrawFrameLine(Left, Top, Left, bottom);
    if (FrameTyp & 0x2)
        DrawFrameLine(Left, bottom, right, bottom);
    if (FrameTyp & 0x8)
        DrawFrameLine(Left, Top, right, Top);
}

QRegion TfrView::GetClipRegion(bool enlarged)
{
    const double w = FrameWidth;
    int lead, trail;
    // lead widens the left and top sides, trail the right and bottom, and only where a frame line
    // is drawn. A double frame reaches out about one and a half widths.
    if (FrameStyle == 5) {
        lead = frRound(w * 1.5);
        trail = frRound(w + (w - 1) / 2);
    } else {
        lead = frRound(w / 2);
        trail = frRound((w - 1) / 2);
    }
    // The + 1 takes in the pixel row and column at the right and bottom edges.
    int l = Left, t = Top, r = Left + Width + 1, b = Top + Height + 1;
    if (FrameTyp & 0x4)
        l -= lead;
    if (FrameTyp & 0x8)
        t -= lead;
    if (FrameTyp & 0x1)
        r += trail;
    if (FrameTyp & 0x2)
        b += trail;
    // An enlarged region adds a 10-pixel margin on every side.
    if (enlarged) {
        l -= 10;
        t -= 10;
        r += 10;
        b += 10;
    }
    return QRegion(QRect(l, t, r - l, b - t));
}

namespace {

bool isBandObject(const TfrView *v)
{
    return v->TypeCode == 2;
}

} // namespace

void TfrView::PrepareDraw(ReportCanvas &canvas)
{
    TfrGlobals &e = frEngine();
    DrawCanvas = &canvas;
    e.CurrentView = this;
    TfrPage *page = e.ActivePage;
    if (!page)
        return;
    const int L = page->PrintAreaLeft(), R = page->PrintAreaRight();
    // The neighbours in the same row: sorted by their left edges as zero-padded text, later objects first
    // among equal keys.
    std::vector<std::pair<QString, TfrView *>> lefts, rights;
    auto insertSorted = [](std::vector<std::pair<QString, TfrView *>> &list, const QString &key, TfrView *v) {
        // lower_bound inserts before existing equal keys, which puts the later of two objects with
        // the same Left first.
        auto it = std::lower_bound(list.begin(), list.end(), key, [](const auto &a, const QString &k) {
            return a.first.compare(k, Qt::CaseInsensitive) < 0;
        });
        list.insert(it, {key, v});
    };
    // Only the alignments that follow a neighbour look for one: every other object is placed without going
    // through the page, so drawing a page stays linear in its objects.
    const bool needsNeighbours = BandAlign == 1 || BandAlign == 2 || BandAlign == 7;
    for (int i = 0; needsNeighbours && i < page->ObjectCount(); ++i) {
        TfrView *v = page->Object(i);
        // Neighbours share this object's Top exactly; band objects never count.
        if (v == this || isBandObject(v) || v->Top != Top)
            continue;
        // Zero-padded to four digits, as text the keys sort like numbers for Left values from 0 to
        // 9999: 95 becomes "0095".
        const QString key = QStringLiteral("%1").arg(v->Left, 4, 10, QLatin1Char('0'));
        // A left neighbour must itself be left-aligned, a right neighbour right-aligned.
        if (v->Left < Left && v->BandAlign == 1)
            insertSorted(lefts, key, v);
        else if (v->Left > Left && v->BandAlign == 2)
            insertSorted(rights, key, v);
    }
    // The nearest neighbours are the left one with the largest Left and the right one with the
    // smallest.
    TfrView *leftN = lefts.empty() ? nullptr : lefts.back().second;
    TfrView *rightN = rights.empty() ? nullptr : rights.front().second;
    switch (BandAlign) {
    case 1:
        Left = leftN ? leftN->Left + leftN->Width : L;
        break;
    case 2:
        // With a right neighbour a one-pixel gap is left before it.
        Left = rightN ? rightN->Left - Width - 1 : R - Width;
        break;
    case 7:
        Left = leftN ? leftN->Left + leftN->Width : L;
        // Stretching fills the room between the neighbours, or the print area's edges where there
        // is none.
        Width = rightN ? rightN->Left - Left : R - Left;
        break;
    case 3:
        // Example: print area 0 to 200, width 50, gives Left 75.
        Left = L + (R - L - Width) / 2;
        break;
    case 4:
        // While designing, width alignment follows a cross band under the object or else the print
        // area. At run time it applies only when there is no current band, one pixel short of the
        // print area.
        if (Designing()) {
            auto *band = static_cast<TfrBandView *>(BandUnder());
            if (band && band->IsCrossBand()) {
                Left = band->Left;
                Width = band->Width;
            } else {
                Left = L;
                Width = R - L;
            }
        } else if (!e.CurrentBand) {
            Left = L;
            Width = R - L - 1;
        }
        break;
    case 5:
    case 6:
        // Bottom (5) and top (6) alignment move the object only while designing, and only when a
        // band lies under it.
        if (Designing()) {
            if (TfrView *band = BandUnder())
                Top = BandAlign == 5 ? band->Top + band->Height - Height : band->Top;
        }
        break;
    default:
        break;
    }
}

TfrView *TfrView::BandUnder()
{
    TfrPage *page = frEngine().ActivePage;
    if (!page)
        return nullptr;
    TfrView *found = nullptr;
    for (int i = 0; i < page->ObjectCount(); ++i) {
        TfrView *v = page->Object(i);
        // Edges count as inside. Of several bands holding the point, the last in page order wins.
        if (isBandObject(v) && Left >= v->Left && Left <= v->Left + v->Width && Top >= v->Top
            && Top <= v->Top + v->Height)
            found = v;
    }
    return found;
}

void TfrView::PlaceAt(int left, int top, int width, int height)
{
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void TfrView::MakeUniqueName()
{
    Name.clear();
    TfrReport *report = frEngine().CurrentReport;
    // Tries NamePrefix1 up to NamePrefix10000. If all are taken by the report or a dialog form,
    // Name stays empty.
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = NamePrefix + QString::number(n);
        if ((!report || !report->FindViewByName(candidate)) && !frEngine().DialogFormHolds(candidate)) {
            SetPropertyValue(QStringLiteral("Name"), Variant(candidate));
            return;
        }
    }
}

void TfrView::ExpandBrackets(QString &text)
{
    TfrReport *report = frEngine().CurrentReport;
    int i = 1;
    for (;;) {
        // Positions are 1-based. ReadBracketed takes the expression and leaves pos at the closing
        // bracket; an unclosed or empty bracket ends the expansion.
        while (i <= text.size() && text.at(i - 1) != u'[')
            ++i;
        if (i > text.size())
            break;
        int start = i, pos = i;
        const QString expr = ReadBracketed(text, start, pos);
        if (pos > text.size() || pos == start)
            break;
        // The value is inserted as it is: text it brings in is never expanded again.
        QString value;
        if (report)
            report->ExpandValue(expr, value);
        // The whole bracket, both brackets included, is replaced. Without a report it is replaced
        // by empty text.
        text.replace(start - 1, pos - start + 1, value);
        i = start + int(value.size());
    }
}

void TfrView::WritePrepared(TStream &stream)
{
    TfrGlobals &e = frEngine();
    // Without a canvas of its own the object is placed on the engine's scratch canvas, so
    // alignment still runs.
    PrepareDraw(DrawCanvas ? *DrawCanvas : e.ScratchCanvas());
    // WorkText is the copy that the before-print handler may change; Memo stays as the template.
    WorkText = Memo;
    if (e.CurrentReport)
        e.CurrentReport->DoBeforePrint(WorkText, this);
    if (!Script.isEmpty())
        e.Interpreter().RunScript(Script);
    // A hidden object writes nothing, not even its type byte.
    if (!Visible)
        return;
    // The tag is expanded only for the record written and then restored, so the template keeps its
    // brackets.
    const QString savedTag = Tag;
    if (Tag.contains(u'['))
        ExpandBrackets(Tag);
    CompletePreparedText();
    WriteStreamByte(stream, quint8(TypeCode));
    // Objects of type 10 also write their class name, which CreateViewOfType needs to find the
    // add-in that makes them.
    if (TypeCode == 10)
        WriteStreamString(stream, ClassName());
    SaveToStream(stream);
    Tag = savedTag;
}

void TfrView::ExportData()
{
    if (TfrReport *report = frEngine().CurrentReport)
        report->DoExportData(this);
}

// ---- object record

namespace {

qint32 encodeFrameWidth(double w)
{
    // Whole widths 0 to 10 are stored as they are, any other width in thousandths: 2 stays 2, 0.5
    // becomes 500, 12 becomes 12000. DecodeFrameWidth reads values up to 10 as widths, larger ones
    // divided by 1000.
    if (w >= 0 && w <= 10 && w == std::floor(w))
        return qint32(w);
    return qint32(frRound(w * 1000));
}

} // namespace

double TfrView::DecodeFrameWidth(qint32 n)
{
    return n <= 10 ? double(n) : n / 1000.0;
}

void TfrView::SaveBaseRecord(TStream &stream)
{
    // Mode 0 writes a template record with format, memo, script and visibility. Other modes write
    // the prepared WorkText without them.
    const bool tmpl = RecordMode == 0;
    WriteStreamString(stream, Name);
    // Records are always written as version 2, so BandAlign is always stored and read back.
    RecordVersionMajor = 2;
    WriteStreamByte(stream, quint8(RecordVersionMajor));
    WriteStreamByte(stream, quint8(RecordVersionMinor));
    WriteStreamInt(stream, Left);
    WriteStreamInt(stream, Top);
    WriteStreamInt(stream, Width);
    WriteStreamInt(stream, Height);
    WriteStreamWord(stream, Flags);
    WriteStreamWord(stream, FrameTyp);
    WriteStreamInt(stream, encodeFrameWidth(FrameWidth));
    WriteStreamInt(stream, FrameColor);
    WriteStreamWord(stream, FrameStyle);
    WriteStreamInt(stream, FillColor);
    if (tmpl) {
        WriteStreamInt(stream, FormatCode);
        WriteStreamString(stream, FormatText);
    }
    WriteStreamStrings(stream, tmpl ? Memo : WorkText);
    if (tmpl) {
        WriteStreamStrings(stream, Script);
        WriteStreamBool(stream, Visible);
    }
    WriteStreamWord(stream, Restrictions);
    WriteStreamString(stream, Tag);
    WriteStreamInt(stream, GapX);
    WriteStreamInt(stream, GapY);
    WriteStreamByte(stream, BandAlign);
}

void TfrView::LoadBaseRecord(TStream &stream)
{
    TfrStreamFields in(stream, frEngine().StreamVersion);
    LoadBaseFields(in);
}

template <class Fields> void TfrView::LoadBaseFields(Fields &in)
{
    const int v = in.Version();
    const bool tmpl = RecordMode == 0;
    // Streams after 23, and template records of 23, carry the name. Older records get a generated
    // name.
    if (v > 23 || (v == 23 && tmpl))
        in.Name(Name);
    else
        MakeUniqueName();
    if (v > 23) {
        uchar version[2];
        in.Read(version, sizeof version);
        RecordVersionMajor = version[0];
        RecordVersionMinor = version[1];
    } else {
        RecordVersionMajor = RecordVersionMinor = 0;
    }
    // The fixed fields in one read: an export reads every object of every page.
    uchar fixed[34];
    in.Read(fixed, sizeof fixed);
    Left = qFromLittleEndian<qint32>(fixed);
    Top = qFromLittleEndian<qint32>(fixed + 4);
    Width = qFromLittleEndian<qint32>(fixed + 8);
    Height = qFromLittleEndian<qint32>(fixed + 12);
    Flags = qFromLittleEndian<quint16>(fixed + 16);
    FrameTyp = qFromLittleEndian<quint16>(fixed + 18);
    FrameWidth = DecodeFrameWidth(qFromLittleEndian<qint32>(fixed + 20));
    FrameColor = qFromLittleEndian<qint32>(fixed + 24);
    FrameStyle = qFromLittleEndian<quint16>(fixed + 28);
    FillColor = qFromLittleEndian<qint32>(fixed + 30);
    if (tmpl) {
        FormatCode = in.Int();
        in.String(FormatText);
    }
    in.Lines(Memo);
    // Script and visibility exist only in template records from version 23; restrictions, tag and
    // gaps only from version 24.
    if (v >= 23 && tmpl) {
        in.Strings(Script);
        Visible = in.Word() != 0;
    }
    if (v >= 24) {
        Restrictions = in.Word();
        in.Tag(Tag);
        uchar gaps[8];
        in.Read(gaps, sizeof gaps);
        GapX = qFromLittleEndian<qint32>(gaps);
        GapY = qFromLittleEndian<qint32>(gaps + 4);
    }
    if (RecordVersionMajor > 1)
        BandAlign = in.Byte();
}

// LoadBaseFields is defined in this file, so each field reader it serves is instantiated here.
template void TfrView::LoadBaseFields(TfrStreamFields &);
template void TfrView::LoadBaseFields(TfrBufferFields &);

void TfrView::LoadFromStream(TStream &stream)
{
    LoadBaseRecord(stream);
}

void TfrView::SaveToStream(TStream &stream)
{
    SaveBaseRecord(stream);
}

Variant TfrStretcheable::CallMethod(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3)
{
    Variant result = TfrView::CallMethod(name, p1, p2, p3);
    // CALCHEIGHT is answered only when the base class left the result Null.
    if (result.isNull() && name == QLatin1String("CALCHEIGHT"))
        result = Variant(CalcHeight());
    return result;
}

QByteArray SaveViewContents(TfrView &view)
{
    // Saving and loading both use version 24 in template mode, so the whole record round-trips.
    // RecordMode is restored afterwards; StreamVersion stays 24.
    frEngine().StreamVersion = 24;
    const int mode = std::exchange(view.RecordMode, 0);
    TMemoryStream stream;
    view.SaveToStream(stream);
    view.RecordMode = mode;
    return stream.Bytes();
}

void LoadViewContents(TfrView &view, const QByteArray &contents)
{
    frEngine().StreamVersion = 24;
    const int mode = std::exchange(view.RecordMode, 0);
    TMemoryStream stream(contents);
    view.LoadFromStream(stream);
    view.RecordMode = mode;
}

void CopyViewContents(TfrView &target, TfrView &source)
{
    // Name, type and selection are copied directly; everything else passes through a saved record.
    target.Name = source.Name;
    target.TypeCode = source.TypeCode;
    target.IsSelected = source.IsSelected;
    LoadViewContents(target, SaveViewContents(source));
}

// ---- the object factory

TfrView *CreateViewOfType(int typ, const QString &className)
{
    TfrGlobals &e = frEngine();
    TfrView *view = nullptr;
    switch (typ) {
    case 0: view = new TfrMemoView; break;
    case 1: view = new TfrPictureView; break;
    case 2: view = new TfrBandView; break;
    case 3: view = new TfrSubReportView; break;
    case 4: view = new TfrLineView; break;
    case 10:
        // Add-ins are matched by exact class name. When none can create it, the name and a CR are
        // added to the engine's error message and the whole message is thrown.
        for (const TfrAddInObjectInfo &a : e.AddIns) {
            if (a.ClassName == className && a.Create) {
                view = a.Create();
                break;
            }
        }
        if (!view) {
            e.ErrorFlag = true;
            e.ErrorMessage += className + u'\r';
            throw EClassNotFound(e.ErrorMessage);
        }
        view->TypeCode = 10;
        break;
    default:
        return nullptr;
    }
    // Each created object gets the next ObjectID. An unknown type returns null without using one.
    view->ObjectID = e.NextObjectID++;
    return view;
}
