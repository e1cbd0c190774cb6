// The design surface's geometry: hit test, the grid, group scaling, handles, placement and the arrow keys' walk.
#include "FR_Desgn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace DesignGeometry {

// Only forwards to frRound, so every rounding in this file, in SnapLinePoint and ScaleSpan, goes
// through one place.
int RoundEven(double v)
{
    return frRound(v);
}

// The rectangle is built from position and size, so Qt's right() and bottom() are one less than
// Left+Width and Top+Height. Code that needs the far edge adds the width itself.
QRect Bounds(const TfrView *v)
{
    return QRect(v->Left, v->Top, v->Width, v->Height);
}

// Returns the index in objects of the object under the point, or -1. The first pass looks only at
// non-bands and the second only at bands, each from the end of the list backwards, so a later
// entry wins over an earlier one of the same kind. For example, a memo and a band both under the
// point give the memo, whichever comes later in the list.
int HitTest(const std::vector<TfrView *> &objects, const QPoint &point)
{
    // The objects lie over the bands, as the surface draws them, wherever a band stands in the list.
    for (const bool bands : { false, true })
        for (int i = int(objects.size()) - 1; i >= 0; --i) {
            TfrView *v = objects[size_t(i)];
            if ((v->TypeCode == 2) != bands)
                continue;
            // A view under 3 pixels wide or tall is hit within 3 pixels around it. QRect from two
            // points includes both corners, so a line at Left 10, Top 50, Width 100, Height 0
            // takes x 7..113 and y 47..53.
            if (v->Width < 3 || v->Height < 3) {
                // A hair line would be out of reach of the mouse.
                const QRect r(QPoint(v->Left - 3, v->Top - 3), QPoint(v->Left + v->Width + 3, v->Top + v->Height + 3));
                if (r.contains(point))
                    return i;
            } else if (v->GetClipRegion(false).contains(point)) {
                return i;
            }
        }
    return -1;
}

// Returns the part of the mouse movement to apply, or nullopt while snapping and the move is under
// one step on both axes. Callers advance LastX/LastY only by what is applied, so the rest keeps
// adding up. With step 8, delta (5,-3) gives nullopt and (13,-3) gives (8,0): C++ % truncates
// toward zero, so -3 % 8 is -3 and the y part drops to 0.
std::optional<QPoint> GatedDelta(const QPoint &delta, int step, bool snap)
{
    if (!snap || step <= 1)
        return delta;
    if (std::abs(delta.x()) < step && std::abs(delta.y()) < step)
        return std::nullopt;
    return QPoint(delta.x() - delta.x() % step, delta.y() - delta.y() % step);
}

// Truncates toward zero to a multiple of step: with step 8, (37,21) becomes (32,16) and -5 becomes
// 0.
QPoint SnapToGrid(const QPoint &point, int step, bool align)
{
    if (!align || step <= 1)
        return point;
    return QPoint(point.x() - point.x() % step, point.y() - point.y() % step);
}

// A corner of any object closer than one step, measured as a straight-line distance, wins. The
// nearest such corner is kept, and on a tie the first one found stays. With no corner near, each
// coordinate is divided by step, rounded with RoundEven and multiplied back, rather than truncated
// as in SnapToGrid.
QPoint SnapLinePoint(const QPoint &point, const std::vector<TfrView *> &objects, int step)
{
    // Starting at step means only corners strictly closer than one step count; with step 1, only a
    // point exactly on a corner.
    double best = step;
    std::optional<QPoint> corner;
    for (const TfrView *v : objects) {
        const int r = v->Left + v->Width, b = v->Top + v->Height;
        for (const QPoint c : { QPoint(v->Left, v->Top), QPoint(r, v->Top), QPoint(v->Left, b), QPoint(r, b) }) {
            const double d = std::hypot(double(c.x() - point.x()), double(c.y() - point.y()));
            if (d < best) {
                best = d;
                corner = c;
            }
        }
    }
    if (corner)
        return *corner;
    if (step <= 1)
        return point;
    return QPoint(RoundEven(double(point.x()) / step) * step, RoundEven(double(point.y()) / step) * step);
}

// Scales a position and size about origin and returns (position, size). The far end is rounded on
// its own, so two objects sharing an edge still share it afterwards. With origin 100, k 1.5 and an
// object at 110 of size 30: d 15, b 45, result (115, 45). A neighbour at 140 gets d 60, so it
// starts at 160, where the first one ends.
std::pair<int, int> ScaleSpan(int keptPos, int keptSize, int origin, double k)
{
    const double d = (keptPos - origin) * k;
    const double b = keptSize * k;
    return { origin + RoundEven(d), RoundEven(d + b) - RoundEven(d) };
}

namespace {

// True when v lies in [h - before, h + after], both ends included.
bool Near(int h, int v, int before, int after)
{
    return v >= h - before && v <= h + after;
}

// The accepted box runs from tolerance before the handle to tolerance+1 after it. With tolerance 2
// that is 6 pixels on each axis.
bool OnHandle(const QPoint &h, const QPoint &p, int tolerance)
{
    return Near(h.x(), p.x(), tolerance, tolerance + 1) && Near(h.y(), p.y(), tolerance, tolerance + 1);
}

struct Handles
{
    QPoint topLeft, topRight, bottomLeft, bottomRight, top, bottom, left, right;
};

// The middle handles use integer halves: a width of 7 puts the top and bottom handles at x+3.
Handles HandlesOf(const QRect &r)
{
    const int x = r.x(), y = r.y(), dx = r.width(), dy = r.height();
    return { { x, y }, { x + dx, y }, { x, y + dy }, { x + dx, y + dy }, { x + dx / 2, y }, { x + dx / 2, y + dy },
        { x, y + dy / 2 }, { x + dx, y + dy / 2 } };
}

} // namespace

// Corners are tested before edge middles. On a small object whose handles overlap, the corner
// cursor wins; for example, with height 2 the top-middle and corner zones overlap.
TSizeCursor HandleCursor(const QRect &object, const QPoint &point)
{
    const Handles h = HandlesOf(object);
    if (OnHandle(h.topLeft, point, 2) || OnHandle(h.bottomRight, point, 2))
        return scNWSE;
    if (OnHandle(h.topRight, point, 2) || OnHandle(h.bottomLeft, point, 2))
        return scNESW;
    if (OnHandle(h.top, point, 2) || OnHandle(h.bottom, point, 2))
        return scNS;
    if (OnHandle(h.left, point, 2) || OnHandle(h.right, point, 2))
        return scWE;
    return scNone;
}

// The press point is tested with tolerance 3, one more than HandleCursor uses, so a press a pixel
// off the point that set the cursor still finds the same handle. Any other point of that cursor's
// pair falls to the opposite handle.
TResizeState DecideResize(TSizeCursor cursor, const QRect &object, const QPoint &start)
{
    const Handles h = HandlesOf(object);
    switch (cursor) {
    case scNWSE:
        return OnHandle(h.topLeft, start, 3) ? rsTopLeft : rsBottomRight;
    case scNESW:
        return OnHandle(h.topRight, start, 3) ? rsTopRight : rsBottomLeft;
    case scWE:
        return OnHandle(h.left, start, 3) ? rsLeft : rsRight;
    case scNS:
        return OnHandle(h.top, start, 3) ? rsTop : rsBottom;
    default:
        return rsNone;
    }
}

// d and e are the horizontal and vertical mouse moves, applied to the edges under the handle.
// state is read and written. If a size goes negative, the rectangle is turned right way round and
// the state swaps to its partner, so the next moves drag the edge now under the mouse. For
// example, x 10, width 5, dragging the right edge by -8 gives width -3, which becomes x 7, width
// 3.
QRect ApplyResize(const QRect &object, TResizeState &state, int d, int e)
{
    int x = object.x(), y = object.y(), dx = object.width(), dy = object.height();
    switch (state) {
    case rsTopLeft:
        x += d, dx -= d, y += e, dy -= e;
        break;
    case rsBottomRight:
        dx += d, dy += e;
        break;
    case rsTopRight:
        y += e, dx += d, dy -= e;
        break;
    case rsBottomLeft:
        x += d, dx -= d, dy += e;
        break;
    case rsLeft:
        x += d, dx -= d;
        break;
    case rsRight:
        dx += d;
        break;
    case rsTop:
        y += e, dy -= e;
        break;
    case rsBottom:
        dy += e;
        break;
    case rsNone:
        break;
    }
    bool flipped = false;
    if (dx < 0) {
        x += dx;
        dx = -dx;
        flipped = true;
    }
    if (dy < 0) {
        y += dy;
        dy = -dy;
        flipped = true;
    }
    if (flipped && state != rsNone) {
        // 1<->2, 3<->4, 5<->6, 7<->8.
        state = TResizeState(state % 2 == 1 ? state + 1 : state - 1);
    }
    return QRect(x, y, dx, dy);
}

// Returns the page's left offset inside the client area. It is 10 when the page does not fit
// within the client width less 11, or for pagePosition 3. It is centred for pagePosition 5, and
// otherwise set against the right with 11 to spare. With client 800 and page 600: 100 for 5, and
// 189 otherwise.
int PageLeft(int clientWidth, int pageWidth, int pagePosition)
{
    if (clientWidth - 11 < pageWidth || pagePosition == 3)
        return 10;
    if (pagePosition == 5)
        return (clientWidth - pageWidth) / 2;
    return clientWidth - pageWidth - 11;
}

// First shrinks the window to at most the area's size, then clamps its corner so the whole window
// lies in the area. Area (0,0,1000,800) and window (900,100,300,200) give x clamped to 700.
QRect FitInside(const QRect &window, const QRect &area)
{
    const QSize size = window.size().boundedTo(area.size());
    return QRect(QPoint(std::clamp(window.x(), area.left(), area.right() + 1 - size.width()),
                     std::clamp(window.y(), area.top(), area.bottom() + 1 - size.height())),
        size);
}

// Height follows the font size (18, or 20 for 12 to 13, or 24 for 14 to 16); width is 108 with
// grid step 18, otherwise 96. Font 14 with grid 8 gives 96x24.
QSize DefaultSize(int gridStep, int fontSize)
{
    int height = 18;
    if (fontSize == 12 || fontSize == 13)
        height = 20;
    else if (fontSize >= 14 && fontSize <= 16)
        height = 24;
    return QSize(gridStep == 18 ? 108 : 96, height);
}

// Moves value so the smallest pasted coordinate lands at 0. With a negative surfaceOffset, it adds
// whole steps covering that offset. With value 50, smallest 30, offset -25 and step 8: 25/8 is 3,
// so 50 + 24 - 30 = 44.
int PastePosition(int value, int smallest, int surfaceOffset, int step)
{
    if (surfaceOffset < 0 && step > 0)
        return value + step * (-surfaceOffset / step) - smallest;
    return value - smallest;
}

// Lower means closer. Away (10000) marks a candidate not lying on the asked side. The score adds
// the distance across the direction of travel (v or u, 0 when c spans s) to the distance along it.
// Example: s (0,0,100,20), c (130,5,40,20), dirRight: v = 5 - 0 = 5, and since cx 130 is past o
// 100, 130 - 100 = 30, for a score of 35.
int NearestScore(const QRect &s, const QRect &c, TDirection direction)
{
    const int e = s.x(), f = s.y(), o = s.x() + s.width(), t = s.y() + s.height();
    const int cx = c.x(), cy = c.y(), cr = c.x() + c.width(), cb = c.y() + c.height();
    constexpr int Away = 10000;
    if (direction == dirLeft || direction == dirRight) {
        int v;
        if (cb <= f)
            v = f - cb;
        else if (cy >= t)
            v = cy - t;
        else if (cy <= f && cb >= t)
            v = 0;
        else
            v = cy - f;
        if (direction == dirRight)
            return cx > e ? v + (cx < o ? cx - e : cx - o) : Away;
        return cr < o ? v + (cr > e ? o - cr : e - cr) : Away;
    }
    int u;
    if (cr <= e)
        u = e - cr;
    else if (cx >= o)
        u = cx - o;
    else if (cx <= e && cr >= o)
        u = 0;
    else
        u = cx - e;
    if (direction == dirDown)
        return cy > f ? u + (cy < t ? cy - f : cy - t) : Away;
    return cb < t ? u + (cb > f ? t - cb : f - cb) : Away;
}

// Keeps the lowest score below 10000; an earlier candidate wins a tie. Returns -1 when every
// candidate scores Away or the list is empty.
int NearestObject(const QRect &s, const std::vector<QRect> &candidates, TDirection direction)
{
    int best = -1, bestScore = 10000;
    for (int i = 0; i < int(candidates.size()); ++i) {
        const int score = NearestScore(s, candidates[size_t(i)], direction);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Returns the first selected non-band whose right edge equals p's left edge exactly. The split
// cursor moves this shared edge.
int SplitPartner(const std::vector<TfrView *> &selected, const TfrView *p)
{
    for (int i = 0; i < int(selected.size()); ++i) {
        const TfrView *w = selected[size_t(i)];
        if (w != p && w->TypeCode != 2 && w->Left + w->Width == p->Left)
            return i;
    }
    return -1;
}

} // namespace DesignGeometry

// Reorders the page as: the first overlay band, the other bands, cross bands
// (btCrossHeader..btCrossFooter), then all non-band objects. Each group keeps its order, and a
// second overlay goes with the other bands. The static_cast relies on every TypeCode 2 object
// being a TfrBandView.
void SortBands(TfrPage &page)
{
    auto isBand = [](const std::unique_ptr<TfrView> &v) { return v->TypeCode == 2; };
    auto bandType
        = [](const std::unique_ptr<TfrView> &v) { return static_cast<TfrBandView *>(v.get())->GetBandType(); };
    std::vector<std::unique_ptr<TfrView>> overlay, bands, cross, others;
    for (auto &v : page.Objects) {
        if (!isBand(v))
            others.push_back(std::move(v));
        else if (bandType(v) >= btCrossHeader && bandType(v) <= btCrossFooter)
            cross.push_back(std::move(v));
        else if (bandType(v) == btOverlay && overlay.empty())
            overlay.push_back(std::move(v));
        else
            bands.push_back(std::move(v));
    }
    // The moves left null pointers behind, so the list is emptied before the groups are moved
    // back.
    page.Objects.clear();
    for (auto *list : { &overlay, &bands, &cross, &others })
        for (auto &v : *list)
            page.Objects.push_back(std::move(v));
}

// Linear scan, with the same TypeCode 2 to TfrBandView reliance as SortBands.
bool BandTypeExists(const TfrPage &page, int bandType)
{
    for (const auto &v : page.Objects)
        if (v->TypeCode == 2 && static_cast<const TfrBandView *>(v.get())->GetBandType() == bandType)
            return true;
    return false;
}
