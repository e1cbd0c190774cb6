// The mouse over the data grid: presses, moves and releases over titles, indicator, data cells and footers;
// title buttons and sort marking; selection gestures with their auto-scroll; fitting column widths; cursors.
#include "DBGridEh.h"
#include "DbUtilsEh.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

// ---- Cursors -------------------------------------------------------------------------------------------------

namespace {

// Thrown by loadGridCursor when a cursor image cannot be loaded. It takes over every constructor
// of Exception unchanged.
class EOutOfResources : public Exception
{
public:
    using Exception::Exception;
};

// Builds the resource path from the name and makes a cursor with the given hot spot. A null
// pixmap, from a missing or unreadable resource, throws instead of returning an empty cursor.
QCursor loadGridCursor(const char *name, int hotX, int hotY)
{
    const QPixmap pixmap(QStringLiteral(":/grid/%1.xpm").arg(QLatin1String(name)));
    if (pixmap.isNull())
        throw EOutOfResources(QStringLiteral("Cannot load cursor resource"));
    return QCursor(pixmap, hotX, hotY);
}

} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, so this file-scope wrapper lets the
// anonymous-namespace GridCursors register the cursor resources.
static void initGridCursorResources()
{
    Q_INIT_RESOURCE(GridCursors);
}

namespace {

// Loads the three cursors together. The resources are registered first so that the loads can find
// them, and a failed load makes the whole construction throw.
struct GridCursors
{
    GridCursors()
    {
        initGridCursorResources();
        down = loadGridCursor("DOWNCUREH", 8, 14);
        right = loadGridCursor("RIGHTCUREH", 14, 8);
        left = loadGridCursor("LEFTCUREH", 1, 8);
    }
    QCursor down, right, left;
};

// The function-local static builds the cursors on first use, not at program start, when Qt may not
// yet be able to create pixmaps. If the constructor throws, the next call tries again.
const GridCursors &gridCursors()
{
    static const GridCursors cursors;
    return cursors;
}

// The lowest pixels of a title that select its column.
constexpr int kColumnSelectZone = 7;

} // namespace

// Returns a reference into the shared static, so it stays valid for the rest of the program.
const QCursor &DownCursorEh()
{
    return gridCursors().down;
}

const QCursor &RightCursorEh()
{
    return gridCursors().right;
}

const QCursor &LeftCursorEh()
{
    return gridCursors().left;
}

// ---- Auto-scroll ---------------------------------------------------------------------------------------------

int ColumnAutoScrollInterval(int distance)
{
    // Milliseconds between column auto-scroll steps, 10 ms shorter for each pixel beyond the edge:
    // 5 px gives 150 ms, and 20 px or more gives 0, a step as fast as the timer can run.
    return std::max(0, 200 - 10 * distance);
}

int RowAutoScrollInterval(int distance)
{
    // Steeper than the column interval: 10 px gives 50 ms, and from 14 px on the interval is 0.
    return std::max(0, 200 - 15 * distance);
}

int RowAutoScrollRecords(int distance)
{
    // Just past the edge still moves: one record at least, eight at most.
    if (distance <= 0)
        return 0;
    // For example, 3 px gives 1 record, 30 px gives 5, and 60 px or more gives 8.
    return std::clamp(distance / 6, 1, 8);
}

// Returns the cursor for the gesture under the point, or null where no special cursor applies. The
// record-selection arrow points left in right-to-left layouts.
const QCursor *TCustomDBGridEh::GridCursorAt(int x, int y)
{
    // Built once and shared, so the returned pointer stays valid after the call.
    static const QCursor split(Qt::SplitHCursor);
    switch (gestureAt(x, y)) {
    case TGestureEh::SizeFrozen:
        return &split;
    case TGestureEh::SelectRecord:
        return layoutDirection() == Qt::RightToLeft ? &LeftCursorEh() : &RightCursorEh();
    case TGestureEh::SelectColumn:
        return &DownCursorEh();
    case TGestureEh::None:
        break;
    }
    return nullptr;
}

// The order of the checks decides the result. A frozen-column border wins even without an active
// data link or multi-select. A regular sizing border from CalcSizingState suppresses every
// gesture, so the grid's own resize cursor stays. Only then are record indicators and title strips
// tested.
TCustomDBGridEh::TGestureEh TCustomDBGridEh::gestureAt(int x, int y)
{
    if ((m_dbOptions & dgColumnResize) && frozenBorderAt(x, y) >= 0)
        return TGestureEh::SizeFrozen;
    if (!m_dataLink->Active() || !(m_dbOptions & dgMultiSelect))
        return TGestureEh::None;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TGridState state = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    CalcSizingState(x, y, state, index, pos, ofs, info);
    if (state != gsNormal)
        return TGestureEh::None;
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X < 0 || cell.Y < 0)
        return TGestureEh::None;
    // Row index counted from the first data row, so title rows give negative values.
    const int dataRow = cell.Y - TopFixedRows();
    // Only indicator cells of existing records qualify. Rows from FirstFooterRow()-1 onward are
    // excluded: with a first footer row of 12, rows up to 10 qualify.
    if (cell.X < m_indicatorOffset && dataRow >= 0 && dataRow < m_dataLink->RecordCount()
        && !m_dataLink->DataSet()->IsEmpty() && (m_allowedSelections & gstRecordBookmarks)
        && (FirstFooterRow() < 0 || cell.Y < FirstFooterRow() - 1))
        return TGestureEh::SelectRecord;
    const int dataCol = cell.X - m_indicatorOffset;
    if (HasTitleRow() && cell.Y == 0 && dataCol >= 0 && dataCol < Columns().Count() && !(m_dbOptions & dgRowSelect)
        && (m_allowedSelections & gstColumns)) {
        const QRect rect = CellRect(cell.X, 0);
        // A title no taller than the zone is selectable over its whole height. Otherwise only its
        // lowest seven pixels are: with a bottom of 40, y from 34 to 40.
        if (rect.height() <= kColumnSelectZone || y > rect.bottom() - kColumnSelectZone)
            return TGestureEh::SelectColumn;
    }
    return TGestureEh::None;
}

// ---- Events --------------------------------------------------------------------------------------------------

void TCustomDBGridEh::SortMarkingChanged()
{
    // Without auto sort marking, marker changes do not sort. A handler, when set, replaces
    // ApplySorting entirely.
    if (!(m_optionsEh & dghAutoSortMarking))
        return;
    if (OnSortMarkingChanged)
        OnSortMarkingChanged(this);
    else
        ApplySorting();
}

void TCustomDBGridEh::ApplySorting()
{
    // The grid never reorders data itself; the dataset's features do, once they are registered for it.
    DBGridEhDataService().ApplySorting(this);
}

// Called by endSortClick with the grid column index, which counts the indicator.
void TCustomDBGridEh::TitleBtnClick(int aCol, TColumnEh *column)
{
    if (OnTitleBtnClick)
        SafeCall([&] { OnTitleBtnClick(this, aCol, column); });
}

// Returns false for the indicator and for out-of-range columns. Otherwise it returns the title's
// TitleButton setting as it stands after it was handed to OnCheckButton.
bool TCustomDBGridEh::CheckTitleButton(int aCol)
{
    const int dataCol = aCol - m_indicatorOffset;
    if (dataCol < 0 || dataCol >= Columns().Count())
        return false;
    TColumnEh *column = Columns()[dataCol];
    bool enabled = column->Title().TitleButton();
    if (OnCheckButton)
        SafeCall([&] { OnCheckButton(this, aCol, column, enabled); });
    return enabled;
}

void TCustomDBGridEh::TitleClick(TColumnEh *column)
{
    if (OnTitleClick)
        SafeCall([&] { OnTitleClick(column); });
}

void TCustomDBGridEh::CellClick(TColumnEh *column)
{
    if (OnCellClick)
        SafeCall([&] { OnCellClick(column); });
}

void TCustomDBGridEh::ColEnter()
{
    if (OnColEnter)
        SafeCall([&] { OnColEnter(this); });
}

void TCustomDBGridEh::ColExit()
{
    if (OnColExit)
        SafeCall([&] { OnColExit(this); });
}

// ---- Press ---------------------------------------------------------------------------------------------------

bool TCustomDBGridEh::inLeafBand(int col, int y) const
{
    const int dataCol = col - m_indicatorOffset;
    const THeadTreeNode *leaf = m_useMultiTitle && dataCol >= 0 ? LeafFieldArr(dataCol) : nullptr;
    return !leaf || y >= CellRect(col, 0).bottom() - leaf->Height + 3;
}

bool TCustomDBGridEh::titlePressHit(int x, int y) const
{
    // True while the point is still on the title row of the pressed column and inside its leaf
    // band. Press and release use it to decide whether a title button is clicked.
    const TGridCoord cell = MouseCoord(x, y);
    return HasTitleRow() && cell.Y == 0 && cell.X == m_pressedCol && inLeafBand(cell.X, y);
}

// Returns the grid column whose right border is under the point within the fixed rows, or -1. The
// catch zone narrows as lines thicken: a line width of 1 gives 3 px on each side, a width of 6
// gives 0, and wider lines disable the test.
int TCustomDBGridEh::frozenBorderAt(int x, int y) const
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int lineWidth = info.Horz.EffectiveLineWidth;
    if (y < 0 || y >= info.Vert.FixedBoundary || lineWidth > 6)
        return -1;
    const int zone = (7 - lineWidth) / 2;
    // Only when frozen columns exist beyond the indicator. The index found is then at least
    // m_indicatorOffset, which MouseMove and MouseUp rely on when they index Columns().
    if (FixedCols() > m_indicatorOffset) {
        const int last = FixedCols() - 1;
        // For example, a left edge of 40 and a width of 80 put the border at 120, so x from 117 to
        // 123 hits with a zone of 3.
        const int border = CellRect(last, 0).left() + ColWidths(last);
        if (std::abs(x - border) <= zone)
            return last;
    }
    // A column running past the right edge is sized by dragging that edge.
    const int edge = ClientWidth() - 1;
    if (std::abs(x - edge) <= zone) {
        // MouseCoord at the last client pixel gives the partly visible column, which counts only
        // if it really extends past the client width.
        const TGridCoord cell = MouseCoord(edge, y);
        if (cell.X >= m_indicatorOffset && CellRect(cell.X, 0).left() + ColWidths(cell.X) > ClientWidth())
            return cell.X;
    }
    return -1;
}

// Draws the dotted XOR guide line during untraced frozen sizing. Traced sizing resizes the column
// live, so it needs no line. save and restore keep the composition mode out of later painting.
void TCustomDBGridEh::paintMouseOverlay(QPainter &painter)
{
    if (m_trackMode != tmFrozenEh || (m_optionsEh & dghTraceColSizing))
        return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawLine(m_frozenLine, 0, m_frozenLine, ClientHeight());
    painter.restore();
}

// Records the press state used by move and release, then tries the cases in a fixed order, each
// returning when it applies: double click, filter cell, frozen border, sizing border, column
// strip, right-press move, title button, other titles, data rows. Because sizing is checked before
// titles, a press on a border sizes instead of clicking.
void TCustomDBGridEh::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // A press that cannot take focus is ignored before any state is recorded.
    if (!TakeFocus())
        return;
    m_lastMousePoint = {x, y};
    m_lastMouseShift = shift;
    m_pressPoint = {x, y};
    // Kept so that the release of a double click does not step a check box or image cell a second
    // time; MouseDown already stepped it.
    m_pressWasDouble = InDoubleClick();
    // Reset so that only a press on a check box or image cell arms the step on release.
    m_checkPressCell = {-1, -1};
    const bool left = button == Qt::LeftButton;
    const bool withShift = shift & Qt::ShiftModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    // Fired after the grid has acted. The frozen-border, column-strip, right-press, title-button
    // and armed-drag-free returns in steps 2, 4, 5 and the title button never fire it.
    const auto mouseDownEvent = [&] {
        if (OnMouseDown)
            SafeCall([&] { OnMouseDown(this, button, shift, x, y); });
    };
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridCoord cell = MouseCoord(x, y);
    const int dataCol = cell.X - m_indicatorOffset;
    const bool dataColumn = cell.X >= m_indicatorOffset && dataCol < Columns().Count();
    const bool titleRows = cell.Y >= 0 && cell.Y < TopFixedRows();
    TGridState sizing = gsNormal;
    int sizingIndex = -1, sizingPos = 0, sizingOfs = 0;
    CalcSizingState(x, y, sizing, sizingIndex, sizingPos, sizingOfs, info);

    // Computed once. Without dgColumnResize it is -1, so none of the frozen-border branches match.
    const int frozenBorder = (m_dbOptions & dgColumnResize) ? frozenBorderAt(x, y) : -1;
    // 1. Double click: fit a column at its title border, or step a check box or image cell.
    if (left && InDoubleClick()) {
        bool fitted = false;
        // The frozen index takes precedence over the sizing index. An indicator or out-of-range
        // index fits nothing and falls through to OnDblClick.
        if ((sizing == gsColSizing || frozenBorder >= 0) && (m_optionsEh & dghDblClickOptimizeColWidth)) {
            const int fitCol = (frozenBorder >= 0 ? frozenBorder : sizingIndex) - m_indicatorOffset;
            if (fitCol >= 0 && fitCol < Columns().Count()) {
                FitColumnWidths(Columns()[fitCol]);
                fitted = true;
            }
        } else if (dataColumn && !titleRows && m_dataLink->Active()) {
            TColumnEh *column = Columns()[dataCol];
            const TColCellKindEh kind = column->GetCellKind();
            if ((kind == ckCheckBoxEh || kind == ckImageEh) && column->DblClickNextVal())
                column->StepColumnValue(withShift ? -1 : 1);
        }
        // Skipped only when a width was actually fitted.
        if (!fitted && OnDblClick)
            SafeCall([&] { OnDblClick(this); });
        mouseDownEvent();
        return;
    }
    // A press on a filter cell edits it.
    if ((left || button == Qt::RightButton) && dataColumn && sizing == gsNormal && frozenBorder < 0
        && IsFilterRowVisible() && cell.Y == (HasTitleRow() ? 1 : 0)) {
        EnterFilterRow(dataCol);
        mouseDownEvent();
        return;
    }
    // 2. The border of the frozen columns (which the cell grid does not size) or the client's right edge.
    if (left && frozenBorder >= 0) {
        // A pending edit is posted before the sizing starts.
        if (m_dataLink->Active() && m_dataLink->Modified())
            m_dataLink->UpdateRecord();
        m_trackMode = tmFrozenEh;
        m_sizeIndex = frozenBorder;
        // Left edge of the column. Move and release take the width as the line position minus this
        // value.
        m_sizeStart = CellRect(frozenBorder, 0).left();
        m_frozenLine = x;
        // Repaints so that paintMouseOverlay draws the guide line.
        viewport()->update();
        return;
    }
    // 3. Borders that size columns or rows belong to the cell grid; traced sizing follows the mouse live.
    if (sizing != gsNormal) {
        if (m_dataLink->Active() && m_dataLink->Modified())
            m_dataLink->UpdateRecord();
        if (left && sizing == gsColSizing && (m_optionsEh & dghTraceColSizing)) {
            m_sizeIndex = sizingIndex;
            // Chosen so that MouseMove's x + m_sizeOfs - m_sizeStart gives the new width. For
            // example, sizingPos 200 and width 80 give 120, so the mouse at 230 with an offset of
            // 0 gives 110.
            m_sizeStart = sizingPos - ColWidths(sizingIndex);
            m_sizeOfs = sizingOfs;
        }
        // The base grid performs the sizing itself. Only the traced case above records state of
        // its own.
        TCustomGrid::MouseDown(button, shift, x, y);
        mouseDownEvent();
        return;
    }
    // 4. The lowest strip of a title selects its column.
    if (left && dataColumn && titleRows && gestureAt(x, y) == TGestureEh::SelectColumn) {
        TColumnEh *column = Columns()[dataCol];
        TDBGridEhSelectionCols &columns = m_selection->Columns();
        // Shift extends the selection to this column, Ctrl toggles it, and a plain press makes it
        // the only selected column.
        if (withShift)
            columns.ExtendToColumn(column);
        else if (ctrl)
            columns.ToggleColumn(column);
        else
            columns.SelectColumn(column, false);
        m_trackMode = tmColSelectEh;
        // AutoScrollStep runs from this timer. It stops itself while the pointer stays inside the
        // columns.
        m_autoScrollTimer.start(60, this);
        return;
    }
    // 5. With column resizing a right press on a title moves the column as a left press would.
    if (button == Qt::RightButton && (m_dbOptions & dgColumnResize) && dataColumn && titleRows
        && inLeafBand(cell.X, y)) {
        if (m_dataLink->Active() && m_dataLink->Modified())
            m_dataLink->UpdateRecord();
        // The base grid sees a left press and starts moving the column. MouseUp turns the matching
        // right release back into a left one.
        TCustomGrid::MouseDown(Qt::LeftButton, shift, x, y);
        return;
    }
    // A title that is a button is pressed.
    if (dataColumn && HasTitleRow() && cell.Y == 0 && left && inLeafBand(cell.X, y) && CheckTitleButton(cell.X)) {
        // Nothing is clicked yet. The cell is only repainted as pressed, and the release decides
        // by titlePressHit. The base grid is not told, so the column moves only after a sideways
        // drag in MouseMove.
        m_titlePressed = true;
        m_pressedCol = cell.X;
        m_pressedInside = true;
        m_pressPoint = {x, y};
        InvalidateCell(cell.X, 0);
        return;
    }
    // 6. The indicator corner selects everything; other title presses move columns.
    if (titleRows) {
        if (left && cell.X < m_indicatorOffset && (m_dbOptions & dgMultiSelect) && m_dataLink->Active()
            && (m_allowedSelections & gstAll)) {
            // The indicator corner switches between everything selected and nothing selected.
            if (m_selection->SelectionType() == gstAll)
                m_selection->Clear();
            else
                m_selection->SelectEverything();
        }
        if (m_dataLink->Active() && m_dataLink->Modified())
            m_dataLink->UpdateRecord();
        TCustomGrid::MouseDown(button, shift, x, y);
        mouseDownEvent();
        return;
    }
    // 7. Data rows.
    const int firstFooter = FirstFooterRow();
    const int dataRow = cell.Y - TopFixedRows();
    TDataSet *ds = m_dataLink->DataSet();
    // On an empty dataset, max(1, …) still accepts the first data row. For example, with
    // RecordCount 0, dataRow 0 passes.
    const bool inData = m_dataLink->Active() && ds && cell.Y >= TopFixedRows() && cell.X >= 0
        && (firstFooter < 0 || cell.Y < firstFooter - 1) && dataRow < std::max(1, m_dataLink->RecordCount());
    if (!inData) {
        mouseDownEvent();
        return;
    }
    const bool onIndicator = cell.X < m_indicatorOffset;
    const bool rowSelect = m_dbOptions & dgRowSelect;
    const bool multi = m_dbOptions & dgMultiSelect;
    // Snapshot taken before the record moves. It gives sameCell and the anchor of a Shift
    // rectangle.
    const TGridCoord oldCell{Col(), Row()};
    const QByteArray oldBookmark = ds->GetBookmark();
    const int oldDataCol = SelectedIndex();
    const bool sameCell = oldCell == cell;
    const bool rowsUsable = SelectionKindUsable(gstRecordBookmarks);
    const bool rectUsable = SelectionKindUsable(gstRectangle) && !ds->IsEmpty();
    // A press selects records when record selection is usable and the press is on the indicator,
    // the grid is in row-select mode, or rectangles are unusable.
    const bool rowGesture = rowsUsable && (rowSelect || onIndicator || !rectUsable);
    // A press on the selection may be the start of dragging it: it leaves the selection as it is for now.
    const bool armDrag = left && !withShift && multi && m_dragMode == dmAutomatic && IsCellSelected(cell.X, cell.Y);
    // EndUpdate also runs before a rethrow, so an exception from posting or moving leaves the
    // update bracket balanced.
    BeginUpdate();
    try {
        if (m_dataLink->Modified())
            m_dataLink->UpdateRecord();
        if (!sameCell && !AlwaysShowsEditor())
            HideEditor();
        // A Shift gesture over records moves record by record itself, selecting on the way.
        const bool shiftRowGesture = withShift && multi && rowGesture;
        // A Shift row gesture does not jump here. MoveBySelecting below walks the records and
        // selects each one.
        if (dataRow != m_dataLink->ActiveRecord() && !shiftRowGesture)
            m_dataLink->MoveBy(dataRow - m_dataLink->ActiveRecord());
        if (dataColumn)
            SelectCol(dataCol, 0);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();

    // With Ctrl, or without dghClearSelection, a press toggles the record instead of replacing the
    // selection.
    m_toggleMode = ctrl || !(m_optionsEh & dghClearSelection);
    TBookmarkListEh &rows = m_selection->Rows();
    m_dragArmed = armDrag;
    if (armDrag) {
        // The release, or a move that starts the drag, decides.
    } else if (rowGesture) {
        if (withShift && dataRow != m_dataLink->ActiveRecord()) {
            // From the record where the gesture began to the one pressed.
            MoveBySelecting(dataRow - m_dataLink->ActiveRecord(), false);
        } else if (left && m_toggleMode) {
            rows.SetCurrentRecordSelected(!rows.CurrentRecordSelected());
            // Cleared so that the anchor and target below are taken afresh from this record.
            m_rowGesture = false;
        } else if (left) {
            if (m_optionsEh & dghClearSelection)
                m_selection->Clear();
            rows.SetCurrentRecordSelected(true);
        }
        if (left) {
            // A gesture still running keeps its earlier anchor. A new one anchors on the current
            // record and remembers the selected state it ended with.
            if (!m_rowGesture) {
                m_rowAnchor = ds->GetBookmark();
                m_rowToggleTarget = rows.CurrentRecordSelected();
                m_rowGesture = true;
            }
            m_trackMode = tmRowEh;
        }
    } else if (!rowSelect && !onIndicator) {
        m_trackMode = tmCellEh;
        // A right press on a selected cell keeps the selection. A left press, or a right press
        // elsewhere, clears it.
        if (!ctrl && !withShift && (m_optionsEh & dghClearSelection)
            && (left || !IsCellSelected(cell.X, cell.Y)))
            ClearSelectionOnMove();
        if (left && dataColumn && rectUsable) {
            TDBGridEhSelectionRect &rect = m_selection->Rect();
            if (withShift) {
                // Without a rectangle yet, the rectangle is anchored at the old cell, with the old
                // column clamped to 0 and the old bookmark, and then extended to the pressed cell.
                if (rect.Empty() || m_selection->SelectionType() != gstRectangle)
                    rect.SelectCell(std::max(0, oldDataCol), oldBookmark, false);
                rect.SelectCell(dataCol, ds->GetBookmark(), true);
            } else {
                rect.SelectCell(dataCol, ds->GetBookmark(), false);
            }
            m_trackMode = tmRectEh;
        }
    }
    if (left && dataColumn) {
        const TColCellKindEh kind = Columns()[dataCol]->GetCellKind();
        // Check box and image cells do not open the editor; the release steps their value. Other
        // cells show the editor when the current cell is pressed again, or when the editor is
        // always shown.
        if (kind == ckCheckBoxEh || kind == ckImageEh)
            m_checkPressCell = cell;
        else if ((sameCell || AlwaysShowsEditor()) && !withShift && !ctrl)
            ShowEditor();
        else
            InvalidateEditor();
    }
    mouseDownEvent();
}

// ---- Move ----------------------------------------------------------------------------------------------------

void TCustomDBGridEh::trackTo(int x, int y, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    TGridDrawInfo info;
    // The point is clamped into the scrollable data area, so a pointer outside still maps to the
    // nearest edge cell. Row tracking selects records on the way.
    CalcDrawInfo(info);
    const int top = info.Vert.FixedBoundary;
    // The max keeps the clamp range valid when no row fits fully.
    const int bottom = std::max(top, info.Vert.FullVisBoundary - 1);
    const int cx = std::clamp(x, info.Horz.FixedBoundary, std::max(info.Horz.FixedBoundary, info.Horz.GridBoundary - 1));
    const int cy = std::clamp(y, top, bottom);
    const TGridCoord cell = MouseCoord(cx, cy);
    TDataSet *ds = m_dataLink->DataSet();
    if (cell.Y >= TopFixedRows() && m_dataLink->Active() && ds) {
        // A point below the last record maps to the last record.
        const int dataRow = std::min(cell.Y - TopFixedRows(), m_dataLink->RecordCount() - 1);
        const int distance = dataRow - m_dataLink->ActiveRecord();
        if (distance != 0) {
            if (m_trackMode == tmRowEh)
                MoveBySelecting(distance, false);
            else
                m_dataLink->MoveBy(distance);
        }
    }
    const int dataCol = cell.X - m_indicatorOffset;
    if ((m_trackMode == tmCellEh || m_trackMode == tmRectEh) && dataCol >= 0 && dataCol < Columns().Count()
        && dataCol != SelectedIndex())
        SelectCol(dataCol, 0);
    if (m_trackMode == tmRectEh && ds)
        m_selection->Rect().SelectCell(SelectedIndex(), ds->GetBookmark(), true);
    const bool outside = y < top || y > bottom || x < info.Horz.FixedBoundary || x >= info.Horz.GridBoundary;
    if (outside) {
        // Started only when idle, so that each move does not restart a running interval. When the
        // pointer returns inside, the timer stops.
        if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start(0, this);
    } else {
        m_autoScrollTimer.stop();
    }
}

// Only one mode handles each move, in this order: armed drag, pressed title, tracking modes. The
// base grid and the cursor update see the move only when none of them applies.
void TCustomDBGridEh::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    m_lastMousePoint = {x, y};
    m_lastMouseShift = shift;
    if (m_dragArmed) {
        // A move shorter than the platform drag distance is ignored, so the release can still act
        // as a plain click on the selection.
        if ((QPoint(x, y) - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragArmed = false;
            StartSelectionDrag();
        }
        return;
    }
    if (m_titlePressed) {
        const bool inside = titlePressHit(x, y);
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            InvalidateCell(m_pressedCol, 0);
        }
        // Dragged sideways: the press becomes the moving of the column.
        if ((m_dbOptions & dgColumnResize) && std::abs(x - m_pressPoint.x()) > 3) {
            m_titlePressed = false;
            InvalidateCell(m_pressedCol, 0);
            TCustomGrid::MouseDown(Qt::LeftButton, shift, m_pressPoint.x(), m_pressPoint.y());
            TCustomGrid::MouseMove(shift, x, y);
        }
        return;
    }
    switch (m_trackMode) {
    case tmRowEh:
    case tmCellEh:
    case tmRectEh:
        trackTo(x, y, shift);
        return;
    case tmFrozenEh:
        // Never left of the column's left edge plus one, so the width is at least 1.
        m_frozenLine = std::max(x, m_sizeStart + 1);
        if (m_optionsEh & dghTraceColSizing)
            Columns()[m_sizeIndex - m_indicatorOffset]->SetWidth(m_frozenLine - m_sizeStart);
        else
            viewport()->update();
        return;
    case tmColSelectEh: {
        const TGridCoord cell = MouseCoord(x, y);
        const int dataCol = cell.X - m_indicatorOffset;
        TGridDrawInfo info;
        CalcDrawInfo(info);
        // Inside the columns, the selection is extended and the timer stops. Outside, the timer
        // takes over in AutoScrollStep.
        if (x >= info.Horz.FixedBoundary && x < info.Horz.GridBoundary && dataCol >= 0
            && dataCol < Columns().Count()) {
            m_selection->Columns().ExtendToColumn(Columns()[dataCol]);
            m_autoScrollTimer.stop();
        } else if (!m_autoScrollTimer.isActive()) {
            m_autoScrollTimer.start(0, this);
        }
        return;
    }
    default:
        break;
    }
    TCustomGrid::MouseMove(shift, x, y);
    // The base grid has already moved its state. Traced sizing then applies the width, with
    // m_sizeIndex at -1 or on the indicator excluded.
    if (GridState() == gsColSizing && m_sizeIndex >= m_indicatorOffset && (m_optionsEh & dghTraceColSizing)) {
        int width = std::max(1, x + m_sizeOfs - m_sizeStart);
        // With auto-fit the column may not grow past the grid's right edge.
        if (m_autoFitColWidths)
            width = std::min(width, std::max(1, ClientWidth() - m_sizeStart));
        Columns()[m_sizeIndex - m_indicatorOffset]->SetWidth(width);
    }
    if (GridState() == gsNormal) {
        // A null cursor leaves the current cursor unchanged.
        if (const QCursor *cursor = GridCursorAt(x, y))
            viewport()->setCursor(*cursor);
    }
}

void TCustomDBGridEh::AutoScrollStep()
{
    // Uses the last point seen by press or move, so scrolling continues while the mouse is held
    // still outside.
    const QPoint p = m_lastMousePoint;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const int leftEdge = info.Horz.FixedBoundary;
    const int rightEdge = info.Horz.GridBoundary;
    // Signed distance beyond the edges. With GridBoundary 600, x 610 gives 11; with FixedBoundary
    // 30, x 10 gives -20.
    const int dx = p.x() < leftEdge ? p.x() - leftEdge : (p.x() >= rightEdge ? p.x() - rightEdge + 1 : 0);
    if (m_trackMode == tmColSelectEh) {
        if (dx == 0) {
            m_autoScrollTimer.stop();
            return;
        }
        if (dx > 0) {
            // One column per tick. The draw info is recalculated after scrolling, and the
            // selection is extended to the column just past the last fully visible one.
            SetLeftCol(std::min(LeftCol() + 1, ColCount() - 1));
            CalcDrawInfo(info);
            const int next = std::min(info.Horz.LastFullVisibleCell + 1, ColCount() - 1) - m_indicatorOffset;
            if (next >= 0 && next < Columns().Count())
                m_selection->Columns().ExtendToColumn(Columns()[next]);
        } else {
            // Never scrolls into the frozen columns.
            SetLeftCol(std::max(LeftCol() - 1, FixedCols()));
            const int first = LeftCol() - m_indicatorOffset;
            if (first >= 0 && first < Columns().Count())
                m_selection->Columns().ExtendToColumn(Columns()[first]);
        }
        // For example, dx 11 gives 90 ms.
        m_autoScrollTimer.start(ColumnAutoScrollInterval(std::abs(dx)), this);
        return;
    }
    if (m_trackMode != tmRowEh && m_trackMode != tmCellEh && m_trackMode != tmRectEh) {
        m_autoScrollTimer.stop();
        return;
    }
    const int top = info.Vert.FixedBoundary;
    const int bottom = info.Vert.FullVisBoundary;
    // FullVisBoundary makes a partly visible last row count as outside, so it scrolls.
    const int dy = p.y() < top ? p.y() - top : (p.y() >= bottom ? p.y() - bottom + 1 : 0);
    if (dx == 0 && dy == 0) {
        m_autoScrollTimer.stop();
        return;
    }
    TDataSet *ds = m_dataLink->DataSet();
    if (dy != 0 && ds) {
        // For example, dy 30 moves 5 records down, and dy -4 moves 1 up.
        const int records = RowAutoScrollRecords(std::abs(dy)) * (dy > 0 ? 1 : -1);
        if (m_trackMode == tmRowEh)
            MoveBySelecting(records, false);
        else
            m_dataLink->MoveBy(records);
    }
    // Row tracking ignores horizontal distance. The cell modes step one column in its direction.
    if (dx != 0 && m_trackMode != tmRowEh)
        SelectCol(SelectedIndex() + (dx > 0 ? 1 : -1), dx > 0 ? 1 : -1);
    if (m_trackMode == tmRectEh && ds)
        m_selection->Rect().SelectCell(SelectedIndex(), ds->GetBookmark(), true);
    // The nearer the larger distance is to zero, the slower the timer fires.
    m_autoScrollTimer.start(RowAutoScrollInterval(std::max(std::abs(dx), std::abs(dy))), this);
}

// ---- Release -------------------------------------------------------------------------------------------------

void TCustomDBGridEh::endSortClick(TColumnEh *column, bool ctrl)
{
    // The title-button event fires before the marker changes.
    TitleBtnClick(column->Index() + m_indicatorOffset, column);
    if (!(m_optionsEh & dghAutoSortMarking))
        return;
    // Ctrl keeps the markers of the other columns and waits with the sorting until it is let go.
    column->Title().ToggleSortMarker(ctrl && (m_optionsEh & dghMultiSortMarking));
    if (ctrl) {
        // Ctrl defers SortMarkingChanged whether or not multi-sort marking is on.
        m_sortMarkingPending = true;
    } else {
        m_sortMarkingPending = false;
        SafeCall([&] { SortMarkingChanged(); });
    }
}

void TCustomDBGridEh::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Stopped first on every release, whatever branch follows.
    m_autoScrollTimer.stop();
    const bool left = button == Qt::LeftButton;
    const TGridCoord cell = MouseCoord(x, y);
    const int dataCol = cell.X - m_indicatorOffset;
    const bool dataColumn = cell.X >= m_indicatorOffset && dataCol < Columns().Count();
    // Footer rows limit the data rows only when FirstFooterRow() is positive.
    const bool dataRows = cell.Y >= TopFixedRows() && (FirstFooterRow() <= 0 || cell.Y < FirstFooterRow() - 1);
    if (button == Qt::RightButton && dataColumn && dataRows && Columns()[dataCol]->PopupMenu) {
        QMenu *menu = Columns()[dataCol]->PopupMenu;
        // Any tracking is ended before the column's menu opens at the global release point.
        CancelMode();
        menu->popup(viewport()->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (m_titlePressed) {
        m_titlePressed = false;
        InvalidateCell(m_pressedCol, 0);
        m_trackMode = tmNoneEh;
        // A click only if the release is still inside the pressed title's leaf band. The sort
        // handling runs before TitleClick.
        if (left && titlePressHit(x, y) && dataColumn) {
            TColumnEh *column = Columns()[dataCol];
            endSortClick(column, shift & Qt::ControlModifier);
            TitleClick(column);
        }
        return;
    }
    // The right press that began moving a column ends it as a left release would.
    if (button == Qt::RightButton && GridState() == gsColMoving) {
        TCustomGrid::MouseUp(Qt::LeftButton, shift, x, y);
        return;
    }
    // A press on the selection that was not dragged after all acts on the selection now.
    if (m_dragArmed) {
        m_dragArmed = false;
        // In row-select mode, Ctrl toggles the current record. Otherwise dghClearSelection clears
        // the selection the press had kept.
        if ((m_dbOptions & dgRowSelect) && (shift & Qt::ControlModifier))
            m_selection->Rows().SetCurrentRecordSelected(!m_selection->Rows().CurrentRecordSelected());
        else if (m_optionsEh & dghClearSelection)
            m_selection->Clear();
    }
    // Reset before the base grid runs, so no later step sees a tracking mode.
    const TTrackModeEh mode = m_trackMode;
    m_trackMode = tmNoneEh;
    if (mode == tmFrozenEh) {
        // Widths of 1 or less are dropped. For example, a start of 120 and a line at 121 change
        // nothing.
        const int width = m_frozenLine - m_sizeStart;
        if (width > 1 && m_sizeIndex >= m_indicatorOffset && m_sizeIndex - m_indicatorOffset < Columns().Count())
            Columns()[m_sizeIndex - m_indicatorOffset]->SetWidth(width);
        m_sizeIndex = -1;
        viewport()->update();
        return;
    }
    m_sizeIndex = -1;
    const TGridState state = GridState();
    TCustomGrid::MouseUp(button, shift, x, y);
    // A title pressed and let go where it was pressed was clicked, not moved.
    const bool moved = state == gsColMoving ? MouseCoord(m_pressPoint.x(), m_pressPoint.y()).X != cell.X
                                            : state != gsNormal;
    if (moved || mode == tmColSelectEh || !left || !dataColumn || cell.Y < 0)
        return;
    // A release inside the visible in-place editor is not a cell click.
    if (InplaceEditor() && InplaceEditor()->isVisible() && InplaceEditor()->geometry().contains(x, y))
        return;
    TColumnEh *column = Columns()[dataCol];
    if (HasTitleRow() && cell.Y == 0) {
        TitleClick(column);
        return;
    }
    // Lower title rows and the footer area get no cell click.
    if (cell.Y < TopFixedRows() || (FirstFooterRow() > 0 && cell.Y >= FirstFooterRow() - 1))
        return;
    CellClick(column);
    const TColCellKindEh kind = column->GetCellKind();
    // Steps only on the cell where it was pressed, for columns that do not step on double click,
    // and not on the release of a double click, which MouseDown already handled.
    if ((kind == ckCheckBoxEh || kind == ckImageEh) && cell == m_checkPressCell && !column->DblClickNextVal()
        && !m_pressWasDouble)
        column->StepColumnValue((shift & Qt::ShiftModifier) ? -1 : 1);
    m_checkPressCell = {-1, -1};
}

void TCustomDBGridEh::CancelMode()
{
    // Abandons any gesture. Frozen sizing is dropped without applying a width, and the repaint
    // erases its guide line.
    m_dragArmed = false;
    m_autoScrollTimer.stop();
    if (m_trackMode == tmFrozenEh)
        viewport()->update();
    m_trackMode = tmNoneEh;
    m_sizeIndex = -1;
    if (m_titlePressed) {
        m_titlePressed = false;
        InvalidateCell(m_pressedCol, 0);
    }
    TCustomGrid::CancelMode();
}

// ---- Fitting widths ------------------------------------------------------------------------------------------

int TCustomDBGridEh::FooterTextsWidth(TColumnEh &column) const
{
    // The widest footer text plus 5 over all footer rows. With no footer rows it is 0.
    int width = 0;
    for (int r = 0; r < m_footerRowCount; ++r) {
        TColumnFooterEh &footer = column.UsedFooter(r);
        width = std::max(width, Metrics().TextWidth(footer.Font(), GetFooterText(footer, column)) + 5);
    }
    return width;
}

void TCustomDBGridEh::FitColumnWidths(TColumnEh *clicked)
{
    // The selected columns, or all columns for a whole-grid selection, plus the clicked one once.
    // With nothing selected and no column clicked, nothing changes.
    TColumnsEhList fitted;
    if (m_selection->SelectionType() == gstColumns)
        fitted = m_selection->Columns().Columns();
    else if (m_selection->SelectionType() == gstAll)
        for (int i = 0; i < Columns().Count(); ++i)
            fitted.append(Columns()[i]);
    if (clicked && !fitted.contains(clicked))
        fitted.append(clicked);
    if (fitted.isEmpty())
        return;
    std::vector<int> need(size_t(fitted.size()), 0);
    for (int i = 0; i < fitted.size(); ++i) {
        TColumnTitleEh &title = fitted[i]->Title();
        const int markerRoom = title.SortMarkerWidth();
        // For example, a caption 60 px wide with a 10 px marker needs 72. Markers under 3 px get 4
        // px of room.
        need[size_t(i)] = Metrics().TextWidth(title.Font(), title.Caption()) + (markerRoom >= 3 ? markerRoom + 2 : 4);
    }
    TDataSet *ds = m_dataLink->DataSet();
    if (m_dataLink->Active() && ds) {
        // Controls are disabled while walking every record and re-enabled on both paths. The old
        // record is restored only if its bookmark is still valid.
        ds->DisableControls();
        const QByteArray saved = ds->GetBookmark();
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                for (int i = 0; i < fitted.size(); ++i) {
                    TColumnEh *column = fitted[i];
                    int width = 0;
                    switch (column->GetCellKind()) {
                    case ckCheckBoxEh:
                        width = 16;
                        break;
                    case ckImageEh:
                        width = column->ImageList() ? column->ImageList()->Width() : 0;
                        break;
                    default:
                        width = Metrics().TextWidth(column->Font(), column->GetColumnDisplayText());
                        break;
                    }
                    // Each cell width includes the edit buttons plus 4, and the largest cell seen
                    // wins.
                    width += column->EditButtonsWidth() + 4;
                    need[size_t(i)] = std::max(need[size_t(i)], width);
                }
                // Stops after the first record when the dataset reports a single record.
                if (ds->RecordCount() == 1)
                    break;
            }
            if (!saved.isEmpty() && ds->BookmarkValid(saved))
                ds->GotoBookmark(saved);
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    for (int i = 0; i < fitted.size(); ++i)
        need[size_t(i)] = std::max(need[size_t(i)], FooterTextsWidth(*fitted[i]));
    // Without auto-fit, the widths change inside one layout bracket. With it, each SetWidth takes
    // effect on its own.
    const bool layout = !m_autoFitColWidths;
    if (layout)
        BeginLayout();
    for (int i = 0; i < fitted.size(); ++i)
        fitted[i]->SetWidth(need[size_t(i)]);
    if (layout)
        EndLayout();
}
