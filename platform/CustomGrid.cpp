/*
 * Implements a scrollable grid widget with an optional in-place line editor, built on
 * QAbstractScrollArea. TCustomGrid holds the column and row counts, the fixed counts, the sizes
 * and three coordinates: top-left, current and anchor. Most setters end by recomputing the scroll
 * range, repainting and calling UpdateEdit. TInplaceEdit is a QLineEdit on the viewport, bound to
 * one cell through m_inplaceCol and m_inplaceRow (-1 when unbound). Its key handling first offers
 * each key to the grid's preview hooks, then to the grid itself, and passes to QLineEdit only what
 * remains nonzero. Many virtual hooks (SelectCell, GetEditText, SetEditText, the Preview* calls)
 * do nothing or allow everything here, so subclasses decide behaviour. Each Qt event handler runs
 * inside a try with a HandlerEdge and calls endAtHandlerEdge on any exception.
 */
#include "CustomGrid.h"
#include "CustomGridInternal.h"

#include "Guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using namespace customgrid;

// ---- TInplaceEdit --------------------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TCustomGrid *grid)
    : QLineEdit(grid->viewport())
    , m_grid(grid)
{
    setFrame(false);
    hide();
    // Only textEdited, which setText does not emit, writes back to the grid, and only while the
    // editor is bound to a cell and not reloading its contents.
    connect(this, &QLineEdit::textEdited, this, guarded([this](const QString &text) {
        if (!m_updating && m_grid->m_inplaceCol >= 0)
            m_grid->SetEditText(m_grid->m_inplaceCol, m_grid->m_inplaceRow, text);
    }));
}

void TInplaceEdit::UpdateContents()
{
    // m_updating keeps the textEdited handler from writing back to the grid while the mask and
    // text are loaded from it.
    m_updating = true;
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    setInputMask(m_grid->GetEditMask(col, row));
    const int limit = m_grid->GetEditLimit();
    // A limit of zero or less from GetEditLimit means no limit: 32767 is QLineEdit's default
    // maximum length.
    setMaxLength(limit > 0 ? limit : 32767);
    setText(m_grid->GetEditText(col, row));
    setReadOnly(!m_grid->HolderAllowsEdit(this));
    // The whole value starts selected, so the first typed character replaces it.
    selectAll();
    m_updating = false;
}

void TInplaceEdit::Move(const QRect &rect)
{
    // An empty cell rectangle hides the editor instead of placing it.
    if (rect.isEmpty()) {
        hide();
        return;
    }
    setGeometry(rect);
    if (!isVisible())
        show();
    // Focus is taken only when the grid already holds it, so moving the editor never pulls focus
    // away from another widget.
    if (m_grid->IsActiveControl() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::Deselect()
{
    // Leaves no selection and puts the caret after the last character.
    setSelection(text().size(), 0);
    setCursorPosition(text().size());
}

bool TInplaceEdit::event(QEvent *event)
try {
    const HandlerEdge edge;
    // A subclass sees every editor event first; returning true swallows it.
    if (m_grid->PreviewEditorMessage(this, event))
        return true;
    // Tab must reach the grid rather than move the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            // Sent straight to keyPressEvent, Tab goes through KeyDown to the grid instead of
            // being taken by the widget focus chain.
            keyPressEvent(ke);
            return true;
        }
    }
    return throughQt([&] { return QLineEdit::event(event); });
} catch (...) {
    endAtHandlerEdge();
    return true;
}

void TInplaceEdit::keyPressEvent(QKeyEvent *event)
try {
    const HandlerEdge edge;
    // Backtab is treated as Tab; the Shift modifier is still in `shift`, so the grid can tell the
    // direction.
    int key = event->key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    m_grid->PreviewEditorKeyDown(this, key, shift);
    // A key set to 0 by the preview hook or by KeyDown has been handled, and QLineEdit never sees
    // it.
    if (key != 0)
        KeyDown(key, shift);
    if (key == 0)
        return;

    const QString text = event->text();
    if (!text.isEmpty()) {
        // Return and Enter become '\r' whatever text they carry, so KeyPress toggles the selection
        // for both.
        QChar ch = key == Qt::Key_Return || key == Qt::Key_Enter ? QChar('\r') : text.at(0);
        m_grid->PreviewEditorKeyPress(this, ch);
        // A null character means the key was consumed, by the preview hook or by KeyPress.
        if (!ch.isNull())
            KeyPress(ch);
        if (ch.isNull())
            return;
    }
    QLineEdit::keyPressEvent(event);
} catch (...) {
    endAtHandlerEdge();
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent *event)
try {
    const HandlerEdge edge;
    int key = event->key();
    m_grid->PreviewEditorKeyUp(this, key, event->modifiers());
    // A key zeroed by the preview hook never reaches QLineEdit.
    if (key != 0)
        QLineEdit::keyReleaseEvent(event);
} catch (...) {
    endAtHandlerEdge();
}

void TInplaceEdit::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // Under goAlwaysShowEditor, Left and Home at the start of the text, and Right and End at its
    // end, move between cells. For example, with "abc" and the caret at 0 and nothing selected,
    // Left goes to the grid. After selectAll the caret is at 3, so Right goes to the grid and Left
    // stays in the text.
    const bool forwardMovement = m_grid->Options() & goAlwaysShowEditor;
    const bool ctrl = shift & Qt::ControlModifier;
    const bool allSelected = selectedText().size() == text().size();
    const bool leftSide = cursorPosition() == 0 && (!hasSelectedText() || allSelected);
    const bool rightSide = cursorPosition() == text().size() && (!hasSelectedText() || allSelected);
    bool toGrid = false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        toGrid = true;
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        toGrid = forwardMovement && (ctrl || leftSide);
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        toGrid = forwardMovement && (ctrl || rightSide);
        break;
    case Qt::Key_Tab:
        // Alt+Tab stays with the line edit; any other Tab goes to the grid.
        toGrid = !(shift & Qt::AltModifier);
        break;
    case Qt::Key_Delete:
        // Ctrl+Delete goes to the grid; plain Delete is dropped when the grid forbids changes.
        if (ctrl)
            toGrid = true;
        else if (!m_grid->CanEditModify())
            key = 0;
        break;
    default:
        break;
    }
    // Zeroed once handled, so the line edit does not act on the same key.
    if (toGrid) {
        m_grid->KeyDown(key, shift);
        key = 0;
    }
}

void TInplaceEdit::KeyPress(QChar &key)
{
    // The grid sees each character first and may null it.
    m_grid->KeyPress(key);
    if (key.isNull())
        return;
    // A printable character (code 32 or above) that the grid refuses is dropped with a beep.
    if (key.unicode() >= 32 && !m_grid->CanEditAcceptKey(key)) {
        key = QChar();
        QApplication::beep();
        return;
    }
    switch (key.unicode()) {
    case '\t':
    // 27 is Escape; Tab and Escape characters are never inserted into the text.
    case 27:
        key = QChar();
        break;
    case '\r':
        // Enter toggles between all text selected and the caret at the end, and inserts nothing.
        if (hasSelectedText() && selectedText().size() == text().size())
            Deselect();
        else
            selectAll();
        key = QChar();
        break;
    default:
        // Printable characters and Backspace (8) are dropped when the grid forbids changes.
        if ((key.unicode() >= 32 || key.unicode() == 8) && !m_grid->CanEditModify())
            key = QChar();
        break;
    }
}

// ---- TCustomGrid: construction and geometry ------------------------------------------------------------------

TCustomGrid::TCustomGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A scroll bar moves with every change of the current row; filled by itself, it repaints alone instead of
    // making the window repaint its frames and panels under it.
    horizontalScrollBar()->setAutoFillBackground(true);
    verticalScrollBar()->setAutoFillBackground(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, guarded([this](int value) {
        // While the slider is dragged, the grid scrolls only under goThumbTracking; otherwise
        // sliderReleased applies the final value. m_updatingScrollBars stops values the grid sets
        // itself from coming back as moves.
        if (!m_updatingScrollBars && (!horizontalScrollBar()->isSliderDown() || (m_options & goThumbTracking)))
            ScrollBarMoved(Qt::Horizontal, value);
    }));
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this,
            guarded([this] { ScrollBarMoved(Qt::Horizontal, horizontalScrollBar()->value()); }));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, guarded([this](int value) {
        if (!m_updatingScrollBars && (!verticalScrollBar()->isSliderDown() || (m_options & goThumbTracking)))
            ScrollBarMoved(Qt::Vertical, value);
    }));
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            guarded([this] { ScrollBarMoved(Qt::Vertical, verticalScrollBar()->value()); }));
    // The handle is kept so the destructor can cut it; focusChanged watches the whole application
    // for focus leaving the grid.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                guarded([this](QWidget *old, QWidget *now) { focusChanged(old, now); }));
    // A font change is passed to the Qt font first, then the grid repaints and refreshes the
    // editor.
    m_font.OnChange = [this] {
        setFont(m_font.qfont());
        FontChanged();
    };
    UpdateScrollRange();
}

TCustomGrid::~TCustomGrid()
{
    // The widget's own destruction moves the focus and deactivates children; by then neither this grid nor its
    // editor, which calls back into it, may take part.
    disconnect(m_focusConnection);
    // The editor is deleted while the grid is still whole, because the editor calls back into it.
    delete m_inplaceEdit;
    m_inplaceEdit = nullptr;
}

void TCustomGrid::SetColCount(int value)
{
    // Both counts are at least 1, and the fixed count shrinks so at least one column can scroll,
    // as SetFixedCols requires.
    if (value < 1)
        value = 1;
    if (value == m_colCount)
        return;
    if (value <= m_fixedCols)
        m_fixedCols = value - 1;
    changeSize(value, m_rowCount);
}

void TCustomGrid::SetRowCount(int value)
{
    if (value < 1)
        value = 1;
    if (value == m_rowCount)
        return;
    if (value <= m_fixedRows)
        m_fixedRows = value - 1;
    changeSize(m_colCount, value);
}

void TCustomGrid::changeSize(int newColCount, int newRowCount)
{
    const int oldCols = m_colCount;
    const int oldRows = m_rowCount;
    m_colCount = newColCount;
    m_rowCount = newRowCount;
    // An empty size vector means every entry uses the default; a filled one grows with default
    // entries for new columns.
    if (!m_colWidths.empty())
        m_colWidths.resize(size_t(newColCount), m_defaultColWidth);
    if (!m_rowHeights.empty())
        m_rowHeights.resize(size_t(newRowCount), m_defaultRowHeight);

    auto clamp = [this](TGridCoord &c) {
        // Keeps each coordinate in [min(fixed, count-1), count-1]. For example, 5 columns with 2
        // fixed give X in [2,4], so 7 becomes 4 and 0 becomes 2. The min keeps the lower bound
        // valid when every column but one is fixed.
        c.X = std::clamp(c.X, std::min(m_fixedCols, m_colCount - 1), m_colCount - 1);
        c.Y = std::clamp(c.Y, std::min(m_fixedRows, m_rowCount - 1), m_rowCount - 1);
    };
    const TGridCoord oldTopLeft = m_topLeft;
    clamp(m_topLeft);
    clamp(m_current);
    clamp(m_anchor);
    // In row-select mode the anchor stays on the last column, so the selection spans the whole
    // row.
    if ((m_options & goRowSelect) && m_colCount > m_fixedCols)
        m_anchor.X = m_colCount - 1;
    SizeChanged(oldCols, oldRows);
    UpdateScrollRange();
    // TopLeftChanged runs only when clamping actually moved the view.
    if (!(m_topLeft == oldTopLeft))
        TopLeftChanged();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::SizeChanged(int, int)
{
}

void TCustomGrid::SetFixedCols(int value)
{
    if (value < 0)
        throw EInvalidGridOperation(kIndexOutOfRange);
    // A fixed count must be less than the column count, leaving at least one scrollable column.
    if (value >= m_colCount)
        throw EInvalidGridOperation(kFixedColTooBig);
    m_fixedCols = value;
    // Any coordinate inside the new fixed area is pushed out to its first scrollable column.
    m_topLeft.X = std::max(m_topLeft.X, value);
    m_current.X = std::max(m_current.X, value);
    m_anchor.X = std::max(m_anchor.X, value);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetFixedRows(int value)
{
    if (value < 0)
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (value >= m_rowCount)
        throw EInvalidGridOperation(kFixedRowTooBig);
    m_fixedRows = value;
    m_topLeft.Y = std::max(m_topLeft.Y, value);
    m_current.Y = std::max(m_current.Y, value);
    m_anchor.Y = std::max(m_anchor.Y, value);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetDefaultColWidth(int value)
{
    m_defaultColWidth = value;
    // Clearing the vector drops every custom width, so all columns take the new default.
    m_colWidths.clear();
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int value)
{
    m_defaultRowHeight = value;
    m_rowHeights.clear();
    RowHeightsChanged();
}

int TCustomGrid::ColWidths(int index) const
{
    // An out-of-range index reads as the default width instead of throwing, unlike the setter.
    if (index < 0 || index >= m_colCount)
        return m_defaultColWidth;
    return m_colWidths.empty() ? m_defaultColWidth : m_colWidths[size_t(index)];
}

void TCustomGrid::SetColWidths(int index, int value)
{
    if (index < 0 || index >= m_colCount)
        throw EInvalidGridOperation(kIndexOutOfRange);
    // Setting a width it already has changes nothing, so the vector is not created for it.
    if (ColWidths(index) == value)
        return;
    // The first custom width fills the vector with defaults, so other columns keep their width.
    if (m_colWidths.empty())
        m_colWidths.assign(size_t(m_colCount), m_defaultColWidth);
    m_colWidths[size_t(index)] = value;
    ColWidthsChanged();
}

int TCustomGrid::RowHeights(int index) const
{
    if (index < 0 || index >= m_rowCount)
        return m_defaultRowHeight;
    return m_rowHeights.empty() ? m_defaultRowHeight : m_rowHeights[size_t(index)];
}

void TCustomGrid::SetRowHeights(int index, int value)
{
    if (index < 0 || index >= m_rowCount)
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (RowHeights(index) == value)
        return;
    if (m_rowHeights.empty())
        m_rowHeights.assign(size_t(m_rowCount), m_defaultRowHeight);
    m_rowHeights[size_t(index)] = value;
    RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int value)
{
    // Negative widths are ignored.
    if (value < 0 || value == m_gridLineWidth)
        return;
    m_gridLineWidth = value;
    UpdateScrollRange();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::ColWidthsChanged()
{
    UpdateScrollRange();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::RowHeightsChanged()
{
    UpdateScrollRange();
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::ColumnMoved(int, int)
{
}

void TCustomGrid::TopLeftChanged()
{
    // Keeps the editor over the current cell after scrolling.
    if (m_editorMode && m_inplaceEdit)
        m_inplaceEdit->Move(CellRect(Col(), Row()));
}

bool TCustomGrid::SelectCell(int, int)
{
    return true;
}

void TCustomGrid::SetOptions(TGridOptions value)
{
    // Row selection and an always-shown editor exclude each other; row selection wins.
    if (value & goRowSelect)
        value &= ~unsigned(goAlwaysShowEditor);
    if (value == m_options)
        return;
    m_options = value;
    // Outside editor mode the new options decide the editor: ShowEditor turns editor mode on,
    // HideEditor hides it.
    if (!m_editorMode) {
        if (value & goAlwaysShowEditor)
            ShowEditor();
        else
            HideEditor();
    }
    if (value & goRowSelect)
        MoveCurrent(Col(), Row(), true, false);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    InvalidateGrid();
}

void TCustomGrid::SetFixedColor(TColor value)
{
    if (value == m_fixedColor)
        return;
    m_fixedColor = value;
    InvalidateGrid();
}

void TCustomGrid::SetCtl3D(bool value)
{
    if (value == m_ctl3D)
        return;
    m_ctl3D = value;
    InvalidateGrid();
}

void TCustomGrid::SetFont(const TFont &value)
{
    m_font.Assign(value);
}

void TCustomGrid::FontChanged()
{
    InvalidateGrid();
    UpdateEdit();
}

void TCustomGrid::SetDefaultDrawing(bool value)
{
    if (value == m_defaultDrawing)
        return;
    m_defaultDrawing = value;
    InvalidateGrid();
}

int TCustomGrid::ClientWidth() const
{
    return viewport()->width();
}

int TCustomGrid::ClientHeight() const
{
    return viewport()->height();
}

// ---- Editor --------------------------------------------------------------------------------------------------

TInplaceEdit *TCustomGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

bool TCustomGrid::CanEditShow()
{
    // The editor shows only with goEditing and without goRowSelect, while editor mode is on, and
    // then only under goAlwaysShowEditor or while the grid holds focus.
    return (m_options & (goRowSelect | goEditing)) == goEditing && m_editorMode
        && ((m_options & goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGrid::CanEditAcceptKey(QChar)
{
    return true;
}

bool TCustomGrid::CanEditModify()
{
    return true;
}

QString TCustomGrid::GetEditText(int, int)
{
    return QString();
}

void TCustomGrid::SetEditText(int, int, const QString &)
{
}

QString TCustomGrid::GetEditMask(int, int)
{
    return QString();
}

int TCustomGrid::GetEditLimit()
{
    return 0;
}

void TCustomGrid::SetEditorMode(bool value)
{
    // Under goAlwaysShowEditor, turning editor mode off is ignored.
    if (value)
        ShowEditor();
    else if (!(m_options & goAlwaysShowEditor))
        HideEditor();
}

void TCustomGrid::ShowEditor()
{
    m_editorMode = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor()
{
    m_editorMode = false;
    hideEdit();
}

void TCustomGrid::hideEdit()
{
    if (!m_inplaceEdit)
        return;
    // Focus is noted before hiding, since hiding a focused widget moves focus away; the grid then
    // takes it back.
    const bool hadFocus = m_inplaceEdit->hasFocus();
    // The edited text is written to its cell before the binding is cleared.
    updateText();
    m_inplaceCol = -1;
    m_inplaceRow = -1;
    if (m_inplaceEdit->isVisible()) {
        m_inplaceEdit->hide();
        // The cell the editor covered is repainted.
        InvalidateCell(Col(), Row());
    }
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

void TCustomGrid::updateText()
{
    if (m_inplaceCol != -1 && m_inplaceRow != -1)
        SetEditText(m_inplaceCol, m_inplaceRow, m_inplaceEdit->text());
}

void TCustomGrid::UpdateEdit()
{
    if (!CanEditShow())
        return;
    if (!m_inplaceEdit)
        m_inplaceEdit = CreateEditor();
    // On a move to a new cell, the old cell's text is saved and the editor hidden before it is
    // bound to the new cell and loaded.
    if (Col() != m_inplaceCol || Row() != m_inplaceRow) {
        if (m_inplaceCol != -1)
            hideEdit();
        m_inplaceCol = Col();
        m_inplaceRow = Row();
        m_inplaceEdit->UpdateContents();
    }
    // Checked again because hideEdit and UpdateContents run overridable hooks that may change the
    // options or focus this depends on.
    if (CanEditShow())
        m_inplaceEdit->Move(CellRect(Col(), Row()));
}

void TCustomGrid::InvalidateEditor()
{
    // Clearing the binding makes UpdateEdit reload the editor even for the same cell.
    m_inplaceCol = -1;
    m_inplaceRow = -1;
    UpdateEdit();
}

void TCustomGrid::DoExit()
{
    if (!(m_options & goAlwaysShowEditor))
        HideEditor();
}

bool TCustomGrid::IsActiveControl() const
{
    const QWidget *focus = QApplication::focusWidget();
    // Focus on the viewport or the editor counts as focus on the grid.
    return focus && (focus == this || focus == viewport() || (m_inplaceEdit && focus == m_inplaceEdit));
}

void TCustomGrid::focusChanged(QWidget *old, QWidget *now)
{
    // CancelMode and DoExit run only when focus leaves the grid, its viewport and its editor
    // together; moving between them is ignored.
    auto ours = [this](QWidget *w) { return w && (w == this || w == viewport() || w == m_inplaceEdit); };
    if (ours(old) && !ours(now)) {
        CancelMode();
        DoExit();
    }
}

bool TCustomGrid::HolderAllowsEdit(QWidget *)
{
    return CanEditModify();
}

void TCustomGrid::GetLastMouseDown(QPoint &screenPos, qint64 &time)
{
    screenPos = m_lastMouseDownPos;
    time = m_lastMouseDownTime;
}

bool TCustomGrid::PreviewEditorMessage(QWidget *, QEvent *)
{
    return false;
}

void TCustomGrid::PreviewEditorKeyDown(QWidget *, int &, Qt::KeyboardModifiers)
{
}

void TCustomGrid::PreviewEditorKeyPress(QWidget *, QChar &)
{
}

void TCustomGrid::PreviewEditorKeyUp(QWidget *, int &, Qt::KeyboardModifiers)
{
}

// ---- Focus and size ------------------------------------------------------------------------------------------

void TCustomGrid::focusInEvent(QFocusEvent *event)
try {
    const HandlerEdge edge;
    QAbstractScrollArea::focusInEvent(event);
    // The selection is repainted so it shows the new focus state.
    InvalidateRect(Selection());
    UpdateEdit();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomGrid::focusOutEvent(QFocusEvent *event)
try {
    const HandlerEdge edge;
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateRect(Selection());
} catch (...) {
    endAtHandlerEdge();
}

void TCustomGrid::resizeEvent(QResizeEvent *event)
try {
    const HandlerEdge edge;
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes how many cells fit, so the scroll range and the editor's
    // position are recomputed.
    UpdateScrollRange();
    UpdateEdit();
} catch (...) {
    endAtHandlerEdge();
}
