// Drawing of the data grid: grid lines by region, indicator, title, data, spacer and footer cells, 3D frames,
// selection colours, the incremental-search highlight and the text routines.
#include "DBGridEh.h"

#include "Formats.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Side length in pixels of every indicator glyph; the indicator image list is created with the
// same size, so the glyphs fill their slots exactly.
constexpr int kGlyph = 10;

// Starts each glyph as a square pixmap filled with the background; by default it is transparent so
// the indicator cell's fill shows through the parts left unpainted.
QPixmap newGlyph(const QColor &background = Qt::transparent)
{
    QPixmap pixmap(kGlyph, kGlyph);
    pixmap.fill(background);
    return pixmap;
}

// A right-pointing triangle through (3,1), (7,5) and (3,9), filled without an outline; the
// optional background lets one variant carry its own coloured square.
QPixmap arrowGlyph(const QColor &color, const QColor &background = Qt::transparent)
{
    QPixmap pixmap = newGlyph(background);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPoint points[] = {{3, 1}, {7, 5}, {3, 9}};
    p.drawPolygon(points, 3);
    return pixmap;
}

// An upright stroke at x = 5 with short bars across its top and bottom, drawn in black on a
// transparent square.
QPixmap editGlyph()
{
    QPixmap pixmap = newGlyph();
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawLine(5, 1, 5, 8);
    p.drawLine(3, 1, 7, 1);
    p.drawLine(3, 8, 7, 8);
    return pixmap;
}

// A vertical, a horizontal and two diagonal strokes crossing near the middle of the square.
QPixmap insertGlyph()
{
    QPixmap pixmap = newGlyph();
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawLine(5, 1, 5, 8);
    p.drawLine(1, 5, 8, 5);
    p.drawLine(2, 2, 8, 8);
    p.drawLine(2, 8, 8, 2);
    return pixmap;
}

// Without the arrow, a 4-pixel dot near the centre; with it, a 3-pixel dot at the left edge so
// that it sits beside the black arrow instead of over it.
QPixmap dotGlyph(bool withArrow)
{
    QPixmap pixmap = withArrow ? arrowGlyph(Qt::black) : newGlyph();
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(withArrow ? QRect(0, 3, 3, 3) : QRect(3, 3, 4, 4));
    return pixmap;
}

// An 8-by-8 grey triangle whose point faces down when down is true and up otherwise;
// SortMarkerImagesEh stores the down form first.
QPixmap markerGlyph(bool down)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(QColor(128, 128, 128));
    if (down) {
        const QPoint points[] = {{0, 2}, {7, 2}, {3, 6}};
        p.drawPolygon(points, 3);
    } else {
        const QPoint points[] = {{0, 6}, {7, 6}, {3, 2}};
        p.drawPolygon(points, 3);
    }
    return pixmap;
}

// Only the horizontal part is returned; DrawCellText adds the vertical and tab flags itself. Left
// justification and any value not listed fall through to AlignLeft.
Qt::Alignment horzAlignment(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

// Built once on first use and shared afterwards. Indices as drawIndicatorCell uses them: 0 black
// arrow, 1 edit, 2 insert, 3 dot, 4 dot with arrow, 5 white arrow, 6 white arrow on a coloured
// square.
const TImageList &IndicatorImagesEh()
{
    static const TImageList list = [] {
        TImageList l(kGlyph, kGlyph);
        l.Add(arrowGlyph(Qt::black));
        l.Add(editGlyph());
        l.Add(insertGlyph());
        l.Add(dotGlyph(false));
        l.Add(dotGlyph(true));
        l.Add(arrowGlyph(Qt::white));
        l.Add(arrowGlyph(Qt::white, QColor(0, 127, 127)));
        return l;
    }();
    return list;
}

// Index 0 is the down marker and index 1 the up marker; drawTitleCell picks 0 for smDownEh and 1
// for every other marker.
const TImageList &SortMarkerImagesEh()
{
    static const TImageList list = [] {
        TImageList l(8, 8);
        l.Add(markerGlyph(true));
        l.Add(markerGlyph(false));
        return l;
    }();
    return list;
}

// The sort index number is drawn one pixel shorter than the marker images, so with 8-pixel markers
// it uses a 7-pixel font and fits beside a marker in the same title.
const TFont &SortIndexFontEh()
{
    static const TFont font = [] {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(SortMarkerImagesEh().Height() - 1);
        return TFont(f);
    }();
    return font;
}

// Each channel is first moved halfway to the target, then 60% of the way towards 225; with darken
// it is also pushed away from 122 by a quarter of its distance. Example: 255 towards 0 gives
// 127.5, then 127.5 + 97.5 × 0.6 = 186, and with darken 186 + 64 × 0.25 = 202. Results are rounded
// and clamped to 0..255.
TColor BlendTowards(TColor color, TColor towards, bool darken)
{
    const TColor c = ColorToRGB(color);
    const TColor t = ColorToRGB(towards);
    auto channel = [darken](int value, int target) {
        double c1 = value + (target - value) * 0.5;
        double c2 = c1 + (225 - c1) * 0.6;
        if (darken)
            c2 = c2 - (122 - c2) * 0.25;
        return std::clamp(int(std::lround(c2)), 0, 255);
    };
    // The low byte of the RGB value is red, the next green and the third blue; the result is
    // packed back in the same order.
    const int r = channel(c & 0xFF, t & 0xFF);
    const int g = channel((c >> 8) & 0xFF, (t >> 8) & 0xFF);
    const int b = channel((c >> 16) & 0xFF, (t >> 16) & 0xFF);
    return TColor(r | (g << 8) | (b << 16));
}

// Characters are chopped from the end one at a time until the text plus "..." fits. Example: if
// "Report" is too wide and "Rep..." is the first form that fits, that is returned. When not even
// one character fits, only "..." is returned, and it may still be wider than width.
QString ShortenWithEllipsis(const QString &text, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    QString shortened = text;
    while (!shortened.isEmpty() && fm.horizontalAdvance(shortened + QStringLiteral("...")) > width)
        shortened.chop(1);
    return shortened + QStringLiteral("...");
}

// Both colours are in-out: each branch overwrites only the colours it sets, so the caller's font
// colour survives in the lighter, unfocused and non-current case.
void TDBGridEhStyle::DataCellSelectionColors(bool gridFocused, bool currentHighlighted, TColor &background,
                                             TColor &fontColor) const
{
    // An unfocused grid shows the current cell in the shadow colour with highlight text; other
    // selected cells get a blend towards the shadow colour when ManyColours is set, or the button
    // face colour otherwise.
    if (!gridFocused) {
        if (currentHighlighted) {
            background = clBtnShadow;
            fontColor = clHighlightText;
        } else {
            background = ManyColours ? BlendTowards(background, clBtnShadow, false) : clBtnFace;
        }
        return;
    }
    // In a focused grid, LightenSelection gives the other selected cells a blend towards the
    // highlight colour and keeps their font colour; the current cell always gets the full
    // highlight pair.
    if (LightenSelection && ManyColours && !currentHighlighted) {
        background = BlendTowards(background, clHighlight, true);
        return;
    }
    background = clHighlight;
    fontColor = clHighlightText;
}

// ---- Text ----------------------------------------------------------------------------------------------------

void TCustomDBGridEh::DrawCellText(QPainter &painter, const QRect &rect, const QString &text, TAlignment alignment,
                                   int dx, int dy, bool wordWrap, bool endEllipsis)
{
    // The left and top inset is dx and dy. The right inset is 3 for right-justified text and dx
    // otherwise; it is taken before the right-to-left swap, so the insets follow the alignment
    // that was asked for.
    if (text.isEmpty() || rect.width() <= 0)
        return;
    QRect area = rect.adjusted(dx, dy, alignment == taRightJustify ? -3 : -dx, 0);
    if (layoutDirection() == Qt::RightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    int flags = horzAlignment(alignment) | Qt::AlignTop | Qt::TextExpandTabs;
    QString shown = text;
    // Wrapping and the end ellipsis exclude each other: a wrapped text is never shortened, and the
    // ellipsis is measured against the inset width.
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    else if (endEllipsis)
        shown = ShortenWithEllipsis(text, painter.font(), area.width());
    // Intersecting with the cell keeps the text inside the cell whatever insets were given.
    painter.drawText(area.intersected(rect), flags, shown);
}

// Example: margin 2 gives 3 + 3 = 6 for left or centred text and 3 + 3 = 6 for right-justified
// text; margin 1 gives 4 and 5.
int TCustomDBGridEh::CellTextSides(int margin, TAlignment alignment) const
{
    // DrawCellText's insets: margin + 1 on the left, 3 on the right of a right-justified text, else margin + 1.
    return margin + 1 + (alignment == taRightJustify ? 3 : margin + 1);
}

// Used to measure a data column's content; the result includes the column's edit buttons and both
// text insets, so it can be compared directly with a column width.
int TCustomDBGridEh::DataTextWidth(const TColumnEh &column, const QString &text) const
{
    // As drawDataCell draws: a 3D cell loses its edge and keeps a margin of 1.
    const bool cell3D = IsCell3D(column.Index() + m_indicatorOffset, TopFixedRows(), QRect(), TGridDrawState());
    // In a 3D cell drawDataCell insets the area by 1 on each side, which is the extra 2 added
    // below.
    const int margin = cell3D ? 1 : TextMargin() / 2;
    return Metrics().TextWidth(column.Font(), text) + column.EditButtonsWidth() + CellTextSides(margin, column.Alignment())
        + (cell3D ? 2 : 0);
}

// Only the part after the last '|' is measured: "Group|Name" yields "Name", and a caption with no
// '|' is measured whole.
int TCustomDBGridEh::TitleTextWidth(TColumnEh &column) const
{
    // As drawTitleCell draws the lowest line of a title: the lines above span several columns.
    TColumnTitleEh &title = column.Title();
    const QString caption = title.Caption().section(QLatin1Char('|'), -1);
    return Metrics().TextWidth(title.Font(), caption) + CellTextSides(TextMargin() / 2, title.Alignment());
}

// The margin depends on whether the footer cell is 3D, the same way drawFooterCell chooses it, so
// the measured width matches what is drawn.
int TCustomDBGridEh::FooterTextWidth(TColumnEh &column, int footerRow) const
{
    TColumnFooterEh &footer = column.UsedFooter(footerRow);
    const bool cell3D = IsCell3D(column.Index() + m_indicatorOffset, FirstFooterRow() + footerRow, QRect(), TGridDrawState());
    return Metrics().TextWidth(footer.Font(), GetFooterText(footer, column))
        + CellTextSides(cell3D ? 1 : TextMargin() / 2, footer.Alignment());
}

// Draws one line rotated to read bottom-up. Unlike DrawCellText it never wraps, and the ellipsis
// is measured against the cell height less dy at both ends.
void TCustomDBGridEh::DrawCellTextVertical(QPainter &painter, const QRect &rect, const QString &text,
                                           TAlignment alignment, int dx, int dy, bool endEllipsis)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QFontMetrics fm(painter.font());
    // The rotated line is as wide as the font is high; it is placed across the cell by the alignment.
    const int lineWidth = fm.height();
    if (layoutDirection() == Qt::RightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // Right-justified text keeps 3 pixels from the right edge; centred text is centred across the
    // width, and left-justified text starts dx from the left edge.
    const int x = alignment == taRightJustify ? rect.right() + 1 - lineWidth - 3
        : alignment == taCenter               ? rect.left() + (rect.width() - lineWidth) / 2
                                              : rect.left() + dx;
    const int length = rect.height() - 2 * dy;
    const QString shown = endEllipsis ? ShortenWithEllipsis(text, painter.font(), length) : text;
    painter.save();
    // The clip is intersected with any clip already set, so the rotated text cannot escape an
    // outer clip.
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Bottom-up: the text starts at the cell's bottom and reads upwards, the tops of the letters to the left.
    painter.translate(x, rect.bottom() + 1 - dy);
    painter.rotate(-90);
    // After rotating by −90 degrees, local x runs up the cell and local y runs right, so a
    // baseline at the ascent puts the glyphs just right of x.
    painter.drawText(QPoint(0, fm.ascent()), shown);
    painter.restore();
}

// ---- Paint ---------------------------------------------------------------------------------------------------

void TCustomDBGridEh::Paint(QPainter &painter, const QRect &clip)
{
    // Nothing is drawn while the layout is being changed or locked; the grid's sizes could be
    // stale during that time.
    if (m_inLayout || m_layoutLock > 0)
        return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int fixedX = info.Horz.FixedBoundary;
    const int fixedY = info.Vert.FixedBoundary;
    const int gridX = info.Horz.GridBoundary;
    const int gridY = info.Vert.GridBoundary;
    const int vline = info.Horz.EffectiveLineWidth;
    // With an indicator, indicatorX is the right end of column 0 including its line; without one
    // it is 0, so the indicator regions below become empty.
    const int indicatorX = m_indicatorOffset > 0 ? ColWidths(0) + vline : 0;
    const QColor fixedLine = m_flat ? QColor(128, 128, 128) : QColor(0, 0, 0);
    // On a silver background the data lines are drawn in the darker grey so that they stay
    // visible.
    const QColor dataLine = ColorToRGB(Color()) == clSilver ? QColor(128, 128, 128) : QColor(192, 192, 192);
    const QColor fixedFill = toQColor(FixedColor());
    const QColor dataFill = toQColor(Color());
    const bool colLines = m_dbOptions & dgColLines;
    const bool rowLines = m_dbOptions & dgRowLines;
    const bool frozenFixedLook = m_optionsEh & dghFrozen3D;

    // Lines are drawn region by region so that each part gets its own colours: the indicator
    // corner, the titles over the frozen columns, the titles over the scrolled columns, and then
    // the indicator, frozen and scrolled parts of the data rows.
    DrawLines(painter, info, 0, 0, 0, 0, indicatorX, fixedY, colLines, rowLines, fixedLine, fixedFill);
    DrawLines(painter, info, m_indicatorOffset, 0, indicatorX, 0, fixedX, fixedY, colLines, rowLines, fixedLine,
              fixedFill);
    DrawLines(painter, info, LeftCol(), 0, fixedX, 0, gridX, fixedY, colLines, rowLines, fixedLine, fixedFill);
    DrawLines(painter, info, 0, TopRow(), 0, fixedY, indicatorX, gridY, colLines, rowLines, fixedLine, fixedFill);
    // Frozen data columns exist only when fixedX lies past the indicator. With dghFrozen3D their
    // lines take the fixed look but keep the data fill.
    if (fixedX > indicatorX)
        DrawLines(painter, info, m_indicatorOffset, TopRow(), indicatorX, fixedY, fixedX, gridY, colLines, rowLines,
                  frozenFixedLook ? fixedLine : dataLine, dataFill);
    DrawLines(painter, info, LeftCol(), TopRow(), fixedX, fixedY, gridX, gridY, colLines, rowLines, dataLine,
              dataFill);
    const int firstFooter = FirstFooterRow();
    int footerY = -1;
    // FirstFooterRow is 0 when there are no footers. A negative top is left alone here, so footers
    // that are scrolled out are not redrawn.
    if (firstFooter > 0) {
        footerY = CellRect(0, firstFooter).top();
        // Footers shown as 3D or in the button face colour are redrawn with fixed-area lines over
        // the data lines drawn above, and a row line is added along their top edge.
        if (footerY >= 0 && ((m_optionsEh & dghFooter3D) || m_footerColor == clBtnFace)) {
            DrawLines(painter, info, m_indicatorOffset, firstFooter, indicatorX, footerY, fixedX, gridY, colLines,
                      rowLines, fixedLine, fixedFill);
            DrawLines(painter, info, LeftCol(), firstFooter, fixedX, footerY, gridX, gridY, colLines, rowLines,
                      fixedLine, fixedFill);
            if (rowLines)
                painter.fillRect(QRect(indicatorX, footerY - info.Vert.EffectiveLineWidth, gridX - indicatorX,
                                       info.Vert.EffectiveLineWidth),
                                 fixedLine);
        }
    }

    // The cells follow in the same regions and order as the lines. Fixed regions pass gdFixed,
    // which IsCell3D and the selection colours rely on.
    DrawCells(painter, clip, info, 0, 0, 0, 0, indicatorX, fixedY, FixedColor(), gdFixed);
    DrawCells(painter, clip, info, m_indicatorOffset, 0, indicatorX, 0, fixedX, fixedY, FixedColor(), gdFixed);
    DrawCells(painter, clip, info, LeftCol(), 0, fixedX, 0, gridX, fixedY, FixedColor(), gdFixed);
    DrawCells(painter, clip, info, 0, TopRow(), 0, fixedY, indicatorX, gridY, FixedColor(), gdFixed);
    if (fixedX > indicatorX)
        DrawCells(painter, clip, info, m_indicatorOffset, TopRow(), indicatorX, fixedY, fixedX, gridY, Color(), 0);
    DrawCells(painter, clip, info, LeftCol(), TopRow(), fixedX, fixedY, gridX, gridY, Color(), 0);

    // The area right of and below the last cell is filled with the data colour, so nothing from an
    // earlier paint shows there.
    if (gridX < ClientWidth())
        painter.fillRect(QRect(gridX, 0, ClientWidth() - gridX, ClientHeight()), dataFill);
    if (gridY < ClientHeight())
        painter.fillRect(QRect(0, gridY, gridX, ClientHeight() - gridY), dataFill);

    // The marks that drawTitleGroups sets on group nodes are cleared once the cells are drawn, so
    // the next paint finds every group unmarked.
    if (HasTitleRow() && m_useMultiTitle)
        for (THeadTreeNode *leaf : m_leafFieldArr)
            for (THeadTreeNode *p = leaf ? leaf->Host : nullptr; p; p = p->Host)
                p->Drawed = false;

    // In row-select mode one focus rectangle spans the whole current row from the first non-fixed
    // column, instead of one per cell.
    if (ShowsRowFocusRect() && TDBGridEhStyle::Instance().FocusRectEnabled) {
        const QRect row = BoxRect(FixedCols(), Row(), ColCount() - 1, Row());
        if (!row.isEmpty())
            DrawFocusRect(painter, row);
    }
    paintMouseOverlay(painter);
}

bool TCustomDBGridEh::ShowsRowFocusRect() const
{
    // True only for row-select mode with default drawing while the grid is the active control.
    return (m_dbOptions & dgRowSelect) && DefaultDrawing() && IsActiveControl();
}

// Fixed cells are 3D only with dghFixed3D, and then only in the indicator column or the top fixed
// rows. The indicator's spacer cell follows the data and frozen settings instead. Non-fixed footer
// cells follow dghFooter3D, data cells follow dghData3D except in the spacer row, and without it
// frozen columns follow dghFrozen3D.
bool TCustomDBGridEh::IsCell3D(int col, int row, const QRect &, TGridDrawState state) const
{
    const int firstFooter = FirstFooterRow();
    const bool footer = firstFooter > 0 && row >= firstFooter;
    const bool spacer = firstFooter > 0 && row == firstFooter - 1;
    if (state & gdFixed) {
        if (m_optionsEh & dghFixed3D) {
            if (col < m_indicatorOffset && spacer)
                return (m_optionsEh & (dghData3D | dghFrozen3D)) != 0;
            if (col < m_indicatorOffset || row < TopFixedRows())
                return true;
        }
        return false;
    }
    if (footer)
        return (m_optionsEh & dghFooter3D) != 0;
    if (m_optionsEh & dghData3D)
        return !spacer;
    if ((m_optionsEh & dghFrozen3D) && col < FixedCols())
        return true;
    return false;
}

void TCustomDBGridEh::draw3DFrame(QPainter &painter, const QRect &rect, bool sunken, TColor background)
{
    // A flat grid outlines the cell in its background colour and draws only the bottom-right inner
    // edge; otherwise the full inner edge is drawn on all four sides.
    if (m_flat) {
        FrameRect(painter, rect, toQColor(background));
        DrawEdge(painter, rect, sunken ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_BOTTOMRIGHT);
    } else {
        DrawEdge(painter, rect, sunken ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT);
    }
}

void TCustomDBGridEh::DrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    // While loading, each cell is only filled with the data colour.
    if (m_loading) {
        painter.fillRect(rect, toQColor(Color()));
        return;
    }
    const bool cell3D = IsCell3D(col, row, rect, state);
    const int firstFooter = FirstFooterRow();
    // The order of the tests matters: indicator cells come first, the title row is tested before
    // the other top fixed rows, and footers are tested before the spacer and empty data rows.
    if (col < m_indicatorOffset) {
        if (row < TopFixedRows())
            painter.fillRect(rect, toQColor(FixedColor()));
        else
            drawIndicatorCell(painter, row, rect, state);
    } else if (HasTitleRow() && row == 0) {
        drawTitleCell(painter, col, rect, state);
    } else if (row < TopFixedRows()) {
        DrawTitleBackground(painter, col, row, rect, state);
    } else if (firstFooter > 0 && row >= firstFooter) {
        drawFooterCell(painter, col - m_indicatorOffset, row - firstFooter, rect, state);
    } else if ((firstFooter > 0 && row == firstFooter - 1) || !m_dataLink->Active()
               || row - TopFixedRows() >= m_dataLink->RecordCount()) {
        painter.fillRect(rect, toQColor(Color()));
    } else {
        drawDataCell(painter, col, row, rect, state);
    }
    // The frame is drawn after the content so that cell painting cannot cover it.
    if (cell3D) {
        TColor background = (state & gdFixed) ? FixedColor() : Color();
        // Under group bands only the leaf's own part is framed: the bands carry frames across their columns.
        QRect frame = rect;
        // Each group above the leaf, except the root, moves the frame's top down by its height.
        // Example: groups 18 and 20 pixels high move it down by 38.
        if (HasTitleRow() && row == 0 && m_useMultiTitle)
            if (THeadTreeNode *leaf = LeafFieldArr(col - m_indicatorOffset))
                for (THeadTreeNode *p = leaf->Host; p && p->Host; p = p->Host)
                    frame.setTop(frame.top() + p->Height);
        draw3DFrame(painter, frame, false, background);
    }
}

void TCustomDBGridEh::drawIndicatorCell(QPainter &painter, int row, const QRect &rect, TGridDrawState state)
{
    const int firstFooter = FirstFooterRow();
    const bool spacer = firstFooter > 0 && row == firstFooter - 1;
    // The spacer's indicator cell takes the data colour unless frozen columns are 3D, which
    // matches the spacer rule in IsCell3D.
    TColor background = spacer && !(m_optionsEh & dghFrozen3D) ? Color() : FixedColor();
    // The indicator of a selected record is drawn highlighted.
    const bool highlighted = !spacer && IsCellSelected(0, row);
    if (highlighted) {
        TFont font;
        GetFixedCellSelectionColors(0, row, font, background, state | gdSelected);
    }
    painter.fillRect(rect, toQColor(background));
    const int dataRow = row - TopFixedRows();
    // A glyph is drawn only on the row of the active record of an open dataset. Spacer, footer,
    // title and out-of-range rows stay plain.
    if (!m_dataLink->Active() || spacer || (firstFooter > 0 && row >= firstFooter) || dataRow < 0
        || dataRow >= m_dataLink->RecordCount() || dataRow != m_dataLink->ActiveRecord())
        return;
    // Glyph 0 is the black arrow and 5 the white arrow for a highlighted cell. Edit and insert
    // states override both, and incremental search replaces the arrow with glyph 6.
    int glyph = highlighted ? 5 : 0;
    switch (m_dataLink->DataSet()->State()) {
    case dsEdit:
        glyph = 1;
        break;
    case dsInsert:
        glyph = 2;
        break;
    default:
        glyph = m_incSearching ? 6 : glyph;
        break;
    }
    const TImageList &images = IndicatorImagesEh();
    // The glyph sits half a text margin from the right edge and is centred vertically.
    images.Draw(painter, rect.right() + 1 - images.Width() - TextMargin() / 2,
                rect.top() + (rect.height() - images.Height()) / 2, glyph);
    // The row that last showed the glyph is recorded.
    m_indicatorRow = row;
}

void TCustomDBGridEh::DrawTitleBackground(QPainter &painter, int col, int row, const QRect &rect,
                                          TGridDrawState state)
{
    Q_UNUSED(row);
    Q_UNUSED(state);
    // Top fixed rows below the title show the column's title colour, and rows outside the columns
    // show the fixed colour.
    const int dataCol = col - m_indicatorOffset;
    const TColor background =
        dataCol >= 0 && dataCol < Columns().Count() ? Columns()[dataCol]->Title().Color() : FixedColor();
    painter.fillRect(rect, toQColor(background));
}

void TCustomDBGridEh::drawTitleCell(QPainter &painter, int col, const QRect &rect, TGridDrawState state)
{
    // Cells beyond the last column, such as those of the indicator, are only filled.
    const int dataCol = col - m_indicatorOffset;
    if (dataCol < 0 || dataCol >= Columns().Count()) {
        painter.fillRect(rect, toQColor(FixedColor()));
        return;
    }
    TColumnEh *column = Columns()[dataCol];
    TColumnTitleEh &title = column->Title();
    TFont font;
    font.Assign(title.Font());
    TColor background = title.Color();
    TSortMarkerEh marker = title.SortMarker();
    // A title button looks pressed while the mouse holds it.
    bool down = m_titlePressed && m_pressedInside && col == m_pressedCol;
    // The handler may change the font, colour, sort marker and pressed state. It is called only
    // for columns bound to a field.
    if (OnGetBtnParams && column->GetField())
        SafeCall([&] { OnGetBtnParams(this, column, font, background, marker, down); });
    if (IsCellSelected(col, 0))
        GetFixedCellSelectionColors(col, 0, font, background, state | gdSelected);
    painter.fillRect(rect, toQColor(background));
    const int margin = TextMargin() / 2;
    const int shift = down ? ((m_useMultiTitle || m_titleHeight > 0 || m_titleLines > 0) ? 2 : 1) : 0;
    THeadTreeNode *leaf = m_useMultiTitle ? LeafFieldArr(dataCol) : nullptr;
    QRect area = rect;
    // Under group bands the leaf's own part starts at its height above the cell's bottom, plus 3
    // pixels.
    if (leaf)
        area.setTop(rect.bottom() - leaf->Height + 3);
    const bool hasImage = m_titleImages && title.ImageIndex >= 0;
    const int imageWidth = hasImage ? m_titleImages->Width() : 0;
    // The number is shown only when at least two columns are sorted and this column has a positive
    // sort index.
    const bool multiSorted = m_sortMarkedColumns.size() >= 2 && title.SortIndex() > 0;
    const QString indexText = multiSorted ? QString::number(title.SortIndex()) : QString();
    int indexWidth = multiSorted ? TextWidth(SortIndexFontEh().qfont(), indexText) : 0;
    bool showGlyph = marker != smNoneEh;
    int right = area.right();
    // The marker and its number take 16 pixels plus the number's width from the right. When the
    // remaining text area would be narrower than the title image, the marker is dropped.
    if (showGlyph) {
        right -= 16 + indexWidth;
        if (right < area.left() + imageWidth) {
            showGlyph = false;
            right += 14 - indexWidth;
            if (right < area.left() + imageWidth) {
                right += indexWidth + 2;
                indexWidth = 0;
            }
        }
    }
    if (!showGlyph)
        indexWidth = 0;
    QRect textRect(area.left(), area.top(), right - area.left() + 1, area.height());
    painter.setFont(font.qfont());
    painter.setPen(font.qcolor());
    if (hasImage) {
        // An image replaces the caption. It is centred for leaves and centred titles, placed at
        // the right edge for right-justified ones, and one margin from the left otherwise.
        const int x = leaf || title.Alignment() == taCenter ? textRect.left() + (textRect.width() - imageWidth) / 2
            : title.Alignment() == taRightJustify          ? textRect.right() - imageWidth
                                                           : textRect.left() + margin;
        m_titleImages->Draw(painter, x + shift, textRect.top() + (textRect.height() - m_titleImages->Height()) / 2,
                            title.ImageIndex);
    } else {
        const QString caption = leaf ? leaf->Text : title.Caption();
        // Leaf captions are always centred and wrapped; other captions wrap only when a title
        // height or a line count is set.
        const bool wrap = leaf || m_titleHeight > 0 || m_titleLines > 0;
        const TAlignment alignment = leaf ? taCenter : title.Alignment();
        if (title.Orientation() == tohVertical)
            DrawCellTextVertical(painter, textRect.translated(shift, shift), caption, alignment, margin + 1, margin,
                                 title.EndEllipsis());
        else
            DrawCellText(painter, textRect.translated(shift, shift), caption, alignment, margin + 1, margin, wrap,
                         title.EndEllipsis());
    }
    if (showGlyph) {
        const TImageList &markers = SortMarkerImagesEh();
        // The marker ends 2 pixels plus the number's width before the right edge, is centred
        // vertically and moves with the pressed shift.
        const int x = area.right() + shift - markers.Width() - indexWidth - 2;
        markers.Draw(painter, x, area.top() + (area.height() - markers.Height()) / 2 + shift,
                     marker == smDownEh ? 0 : 1);
        if (indexWidth > 0) {
            painter.setFont(SortIndexFontEh().qfont());
            painter.setPen(Qt::black);
            painter.drawText(QRect(area.right() + shift - indexWidth - 1, area.top(), indexWidth + 1, area.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, indexText);
        }
    }
    // The groups are drawn last, over the top part of the cell that the leaf's own fill covered.
    if (leaf)
        drawTitleGroups(painter, leaf, rect);
}

void TCustomDBGridEh::drawTitleGroups(QPainter &painter, THeadTreeNode *leaf, const QRect &leafRect)
{
    // Each group band spans its children's cells; every leaf draws the part of its groups above it, so that a
    // band is whole however the cells are repainted. Inside a band the leaf also covers the column line on its
    // right, so the band reads as one cell with its caption once across it.
    const QColor lineColor = m_flat ? QColor(128, 128, 128) : QColor(0, 0, 0);
    const int colLine = (m_dbOptions & dgColLines) ? GridLineWidth() : 0;
    // Follows the first children down to a leaf, or with last set the last sibling at each level,
    // found by going round the sibling ring until the next one is the parent's first child.
    // Returns that leaf's column index.
    const auto edgeLeaf = [](THeadTreeNode *p, bool last) {
        while (p->Child) {
            p = p->Child;
            if (last)
                while (p->Next != p->Host->Child)
                    p = p->Next;
        }
        return p->Column ? p->Column->Index() : 0;
    };
    std::vector<THeadTreeNode *> chain;
    // Inserting at the front orders the chain from the top group down to the leaf's parent; the
    // root is left out.
    for (THeadTreeNode *p = leaf->Host; p && p->Host; p = p->Host)
        chain.insert(chain.begin(), p);
    const int leafCol = leaf->Column ? leaf->Column->Index() : 0;
    int top = leafRect.top();
    for (THeadTreeNode *group : chain) {
        // The band starts where its first leaf starts: walk back over the leaves before this one.
        const int firstCol = edgeLeaf(group, false);
        int left = leafRect.left();
        // Example: a band whose first leaf is column 2 with width 80, a leaf in column 3 at x =
        // 200 and 1-pixel lines: the band starts at 200 − 81 = 119.
        for (int c = firstCol; c < leafCol; ++c)
            left -= ColWidths(c + m_indicatorOffset) + colLine;
        QRect band(left, top, group->Width + 1, group->Height);
        if (m_optionsEh & dghFixed3D)
            band.adjust(0, 1, 0, -1);
        // Every leaf but the band's last also paints the column line on its right, so the band has
        // no line through it.
        const int coverRight = leafCol < edgeLeaf(group, true) ? colLine : 0;
        painter.save();
        // Only the leaf's own slice of the band is painted, so the band's text and frame line up
        // however many cells are repainted.
        painter.setClipRect(QRect(leafRect.left(), top, leafRect.width() + coverRight, group->Height));
        painter.fillRect(band, toQColor(FixedColor()));
        painter.setFont(m_titleFont.qfont());
        painter.setPen(m_titleFont.qcolor());
        DrawCellText(painter, band, group->Text, taCenter, 2, 1, true, false);
        if (m_optionsEh & dghFixed3D)
            draw3DFrame(painter, band, false, FixedColor());
        if (m_dbOptions & dgRowLines)
            painter.fillRect(QRect(band.left(), top + group->Height - 1, band.width(), 1), lineColor);
        painter.restore();
        group->Drawed = true;
        top += group->Height;
    }
}

bool TCustomDBGridEh::GetFixedCellSelectionColors(int col, int row, TFont &font, TColor &background,
                                                   TGridDrawState state)
{
    Q_UNUSED(row);
    // Only selected cells are recoloured. The indicator and every existing column get white text
    // on a dark grey with 64 in each channel; other cells keep their colours and false is
    // returned.
    if (!(state & gdSelected))
        return false;
    if (col < m_indicatorOffset || col - m_indicatorOffset < Columns().Count()) {
        background = TColor(64 | (64 << 8) | (64 << 16));
        font.SetColor(clWhite);
        return true;
    }
    return false;
}

bool TCustomDBGridEh::GetDataCellSelectionColors(int dataCol, int dataRow, TFont &font, TColor &background,
                                                 TGridDrawState state)
{
    // The return value tells the caller to add gdSelected, so the colours and the focus rectangle
    // agree.
    const bool focused = IsActiveControl();
    const bool rowSelect = m_dbOptions & dgRowSelect;
    const bool currentRow = m_dataLink->Active() && dataRow == CursorRecord();
    // Cells of the grid's selection are highlighted in the lighter shade; the current cell keeps the full one.
    bool highlighted = IsCellSelected(dataCol + m_indicatorOffset, dataRow + TopFixedRows());
    bool current = false;
    // The cell itself, or in row-select mode every cell of the current record, gets the full
    // highlight only when the selection is always shown or the grid is focused with
    // dghHighlightFocus. Outside row-select this also requires that no update is in progress.
    if ((state & gdSelected) || (rowSelect && currentRow)) {
        const bool shows = (m_dbOptions & dgAlwaysShowSelection) || (focused && (m_optionsEh & dghHighlightFocus));
        if (shows && (m_updateLock == 0 || rowSelect)) {
            highlighted = true;
            current = true;
        }
    }
    // dghRowHighlight marks the other cells of the current record with the lighter shade.
    if (!highlighted && (m_optionsEh & dghRowHighlight) && currentRow)
        highlighted = true;
    if (!highlighted)
        return false;
    TColor fontColor = font.Color();
    TDBGridEhStyle::Instance().DataCellSelectionColors(focused, current, background, fontColor);
    font.SetColor(fontColor);
    return true;
}

void TCustomDBGridEh::drawDataCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    const int dataCol = col - m_indicatorOffset;
    const int dataRow = row - TopFixedRows();
    if (dataCol < 0 || dataCol >= Columns().Count()) {
        painter.fillRect(rect, toQColor(Color()));
        return;
    }
    TColumnEh *column = Columns()[dataCol];
    // The cell is drawn while the dataset's record for this row is current, so field values and
    // events see that record.
    WithRecordOfRow(dataRow, [&] {
        const bool cell3D = IsCell3D(col, row, rect, state);
        QRect area = cell3D ? rect.adjusted(1, 1, -1, -1) : rect;
        // One parameter set is reused for every cell and refilled from the column each time;
        // events get the same object.
        TColCellParamsEh &params = m_cellParams;
        column->FillCellParams(params);
        params.Row = dataRow;
        params.Col = dataCol;
        params.State = state;
        if (OnGetCellParams)
            SafeCall([&] { OnGetCellParams(this, column, params.Font, params.Background, state); });
        if (GetDataCellSelectionColors(dataCol, dataRow, params.Font, params.Background, state))
            state |= gdSelected;
        // The whole cell, inset edge included, takes the final background; the 3D frame is drawn
        // over it later in DrawCell.
        painter.fillRect(rect, toQColor(params.Background));
        // Drawing the buttons shrinks the area to what is left of them, so the content that
        // follows never overlaps them.
        if (column->AlwaysShowEditButton())
            drawEditButtons(painter, *column, area, cell3D);
        if (DefaultDrawing()) {
            // The cells of a row mostly share a font: the painter given it anew would look its glyphs up anew.
            if (painter.font() != params.Font.qfont())
                painter.setFont(params.Font.qfont());
            painter.setPen(params.Font.qcolor());
            const TColCellKindEh kind = column->GetCellKind();
            const int margin = cell3D ? 1 : TextMargin() / 2;
            if (kind == ckCheckBoxEh) {
                const QSize box = CheckBoxGlyphSize();
                // The check box is centred, or placed at the left edge when the cell is narrower
                // than the box.
                const int x = area.width() < box.width() ? area.left()
                                                        : area.left() + (area.width() - box.width()) / 2;
                const QRect boxRect(x, area.top() + (area.height() - box.height()) / 2, box.width(), box.height());
                DrawButtonControlFace(painter, boxRect, toQColor(params.Background), bfkCheckBoxEh, 0, m_flat, true,
                                      !params.ReadOnly, int(params.CheckState));
            } else if (kind == ckImageEh) {
                const TImageList *images = column->ImageList();
                images->Draw(painter, area.left() + (area.width() - images->Width()) / 2,
                             area.top() + (area.height() - images->Height()) / 2, params.ImageIndex);
            } else {
                QRect textArea = area;
                // Image and text side by side: the image sits in a strip 4 pixels wider than it,
                // filled with the column colour, and the text starts after the strip.
                if (column->ImageList() && column->ShowImageAndText) {
                    const TImageList *images = column->ImageList();
                    const QRect strip(area.left(), area.top(), images->Width() + 4, area.height());
                    painter.fillRect(strip, toQColor(column->Color()));
                    images->Draw(painter, strip.left() + 2, strip.top() + (strip.height() - images->Height()) / 2,
                                 params.ImageIndex);
                    textArea.setLeft(strip.right() + 1);
                }
                DrawCellText(painter, textArea, params.Text, params.Alignment, margin + 1, margin,
                             column->WordWrap() && m_canWrapText, column->EndEllipsis());
                if (m_incSearching && dataRow == CursorRecord() && dataCol == SelectedIndex()
                    && !m_incSearchText.isEmpty() && (state & gdSelected) && m_updateLock == 0
                    && IsActiveControl()) {
                    // The matched beginning written again in black on yellow where the full text has it.
                    const QString prefix = params.Text.left(int(m_incSearchText.size()));
                    const QFontMetrics fm(params.Font.qfont());
                    // x repeats DrawCellText's placement: margin + 1 from the left, 3 from the
                    // right for right-justified text, or centred on the full text's width. The
                    // highlight then covers the prefix's width over the full text.
                    int x = textArea.left() + margin + 1;
                    if (params.Alignment == taRightJustify)
                        x = textArea.right() - 3 - fm.horizontalAdvance(params.Text) + 1;
                    else if (params.Alignment == taCenter)
                        x = textArea.left() + (textArea.width() - fm.horizontalAdvance(params.Text)) / 2;
                    const QRect hit(x, textArea.top() + margin, fm.horizontalAdvance(prefix), fm.height());
                    painter.fillRect(hit.intersected(textArea), toQColor(clYellow));
                    painter.setPen(Qt::black);
                    painter.drawText(hit.intersected(textArea), Qt::AlignLeft | Qt::AlignTop, prefix);
                }
            }
        }
        // The field-level handler runs only for default columns; the column handler runs for every
        // column. Both run after the default drawing.
        if (OnDrawDataCell && column->IsDefaultColumn())
            SafeCall([&] { OnDrawDataCell(this, rect, column->GetField(), state); });
        if (OnDrawColumnCell)
            SafeCall([&] { OnDrawColumnCell(this, rect, dataCol, column, state); });
        // The per-cell focus rectangle is drawn only outside row-select, where Paint draws one for
        // the whole row instead.
        if (DefaultDrawing() && (state & gdFocused) && !(m_dbOptions & dgRowSelect) && IsActiveControl()
            && m_updateLock == 0 && TDBGridEhStyle::Instance().FocusRectEnabled)
            DrawFocusRect(painter, rect);
    });
}

void TCustomDBGridEh::drawEditButtons(QPainter &painter, TColumnEh &column, QRect &rect, bool cell3D)
{
    // Buttons are laid out from the right edge leftwards, each one moving right to its own left
    // edge.
    int right = rect.right() + 1;
    auto face = [&](TButtonFaceKindEh kind, int width) {
        // Each button is at most the edit button height tall. In a 3D cell it moves 1 pixel right
        // and up onto the inset edge. The part of the cell below a short button is filled with the
        // column colour.
        QRect button(right - width, rect.top(), width, std::min(m_editButtonHeight, rect.height()));
        if (cell3D)
            button.translate(1, -1);
        DrawButtonControlFace(painter, button.intersected(rect.adjusted(0, -1, 1, 0)), toQColor(column.Color()),
                              kind, 0, m_flat, true, true, 0);
        if (button.height() < rect.height())
            painter.fillRect(QRect(button.left(), button.bottom() + 1, width, rect.bottom() - button.bottom()),
                             toQColor(column.Color()));
        right -= width;
    };
    if (column.ShowsDefaultEditButton()) {
        const TButtonFaceKindEh kind = column.ButtonStyle == cbsEllipsis ? bfkEllipsisEh
            : column.ButtonStyle == cbsUpDown                            ? bfkUpDownEh
                                                                         : bfkDropDownEh;
        // A flat grid's default button is one pixel wider.
        face(kind, m_editButtonWidth + (m_flat ? 1 : 0));
    }
    for (int i = 0; i < column.EditButtons().Count(); ++i) {
        const TEditButtonEh *button = column.EditButtons().GetItem(i);
        if (!button->Visible())
            continue;
        const TButtonFaceKindEh kind = button->Style() == ebsEllipsisEh ? bfkEllipsisEh
            : button->Style() == ebsUpDownEh                           ? bfkUpDownEh
            : button->Style() == ebsPlusEh                             ? bfkPlusEh
            : button->Style() == ebsMinusEh                            ? bfkMinusEh
                                                                       : bfkDropDownEh;
        // A button width below 1 falls back to the grid's edit button width.
        face(kind, button->Width() >= 1 ? button->Width() : m_editButtonWidth);
    }
    // The caller's rectangle ends just before the leftmost button.
    rect.setRight(right - 1);
}

void TCustomDBGridEh::drawFooterCell(QPainter &painter, int dataCol, int footerRow, const QRect &rect,
                                     TGridDrawState state)
{
    // Footer cells outside the columns, such as the indicator's, only get the footer colour.
    if (dataCol < 0 || dataCol >= Columns().Count()) {
        painter.fillRect(rect, toQColor(m_footerColor));
        return;
    }
    TColumnEh *column = Columns()[dataCol];
    TColumnFooterEh &footer = column->UsedFooter(footerRow);
    TFont font;
    font.Assign(footer.Font());
    TColor background = footer.Color();
    TAlignment alignment = footer.Alignment();
    // Footer text is shown only while the data link is active; the handler may still replace the
    // text, font, colours and alignment.
    QString text = m_dataLink->Active() ? GetFooterText(footer, *column) : QString();
    const int row = FirstFooterRow() + footerRow;
    if (OnGetFooterParams)
        SafeCall([&] { OnGetFooterParams(this, dataCol, row, column, font, background, alignment, state, text); });
    painter.fillRect(rect, toQColor(background));
    if (DefaultDrawing()) {
        const bool cell3D = IsCell3D(dataCol + m_indicatorOffset, row, rect, state);
        const int margin = cell3D ? 1 : TextMargin() / 2;
        painter.setFont(font.qfont());
        painter.setPen(font.qcolor());
        DrawCellText(painter, rect, text, alignment, margin + 1, margin, footer.WordWrap && m_canWrapText,
                     footer.EndEllipsis);
    }
    if (OnDrawFooterCell)
        SafeCall([&] { OnDrawFooterCell(this, dataCol, row, column, rect, state); });
}

void TCustomDBGridEh::PaintFlatBorder(QPainter &painter)
{
    // A flat grid with a single border draws a sunken outer edge around itself.
    if (m_flat && Ctl3D())
        DrawEdge(painter, rect(), BDR_SUNKENOUTER, BF_RECT);
}

// ---- Texts as drawing sees them ------------------------------------------------------------------------------

QString TCustomDBGridEh::CellDrawText(int col, int row)
{
    // Returns the text that drawing would show: the leaf or title caption, the footer text, or the
    // cell text. Empty is returned outside the columns, for the spacer row, for rows with no
    // record and when the link is inactive.
    const int dataCol = col - m_indicatorOffset;
    if (dataCol < 0 || dataCol >= Columns().Count())
        return QString();
    TColumnEh *column = Columns()[dataCol];
    if (HasTitleRow() && row == 0) {
        THeadTreeNode *leaf = m_useMultiTitle ? LeafFieldArr(dataCol) : nullptr;
        return leaf ? leaf->Text : column->Title().Caption();
    }
    const int firstFooter = FirstFooterRow();
    if (firstFooter > 0 && row >= firstFooter)
        return m_dataLink->Active() ? GetFooterText(column->UsedFooter(row - firstFooter), *column) : QString();
    const int dataRow = row - TopFixedRows();
    if (!m_dataLink->Active() || dataRow < 0 || dataRow >= m_dataLink->RecordCount()
        || (firstFooter > 0 && row == firstFooter - 1))
        return QString();
    QString text;
    // The text is read while the row's record is current, the same way drawDataCell reads it.
    WithRecordOfRow(dataRow, [&] {
        TColCellParamsEh params;
        column->FillCellParams(params);
        const TColCellKindEh kind = column->GetCellKind();
        // Check box and image cells draw no text, so they report none.
        text = kind == ckCheckBoxEh || kind == ckImageEh ? QString() : params.Text;
    });
    return text;
}
