// The edit base around its text: buttons and the drop-down protocol, the image area, height, the flat border
// and the list of recently used texts.
#include "DBCtrlsEh.h"

#include "Color.h"
#include "Formats.h"
#include "Guard.h"
#include "WidgetKit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

// ---- Buttons ------------------------------------------------------------------------------------------------

TEditButtonControlEh *TCustomDBEditEh::ButtonControl(int Index) const
{
    // Slot 0 holds the main button and slots 1 and up hold the extra buttons; any index outside
    // the slots, such as -1, gives nullptr.
    return Index >= 0 && Index < int(m_buttonSlots.size()) ? m_buttonSlots[std::size_t(Index)].Control.data()
                                                            : nullptr;
}

QWidget *TCustomDBEditEh::ButtonSeparator(int Index) const
{
    // Uses the same bounds as ButtonControl, so an index that has a control slot also has a
    // separator slot to ask for.
    return Index >= 0 && Index < int(m_buttonSlots.size()) ? m_buttonSlots[std::size_t(Index)].Separator.data()
                                                            : nullptr;
}

void TCustomDBEditEh::UpdateEditButtons()
{
    // One slot per extra button plus slot 0 for the main button. With two extra buttons this gives
    // three slots.
    const std::size_t count = std::size_t(m_editButtons->Count()) + 1;
    // Slots beyond the new count are dropped from the back, and their widgets are deleted first.
    // After this loop, resize can only add slots, and those start empty.
    while (m_buttonSlots.size() > count) {
        delete m_buttonSlots.back().Control.data();
        delete m_buttonSlots.back().Separator.data();
        m_buttonSlots.pop_back();
    }
    m_buttonSlots.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_buttonSlots[i].Settings = i == 0 ? m_editButton.get() : m_editButtons->GetItem(int(i) - 1);

    // Buttons are laid out inside a one-pixel frame when the editor has one.
    const QRect client = hasFrame() ? rect().adjusted(1, 1, -1, -1) : rect();
    // The width returned here becomes the text margin in UpdateMargins and is also cut from the
    // width of the recently-used list.
    m_buttonsWidth = LayoutEditButtons(this, m_buttonSlots, client, m_flat, layoutDirection() == Qt::RightToLeft,
                                       TEditButtonHeightRuleEh::Editor);
    for (std::size_t i = 0; i < count; ++i) {
        // The loop uses each Control without a null check, so LayoutEditButtons must leave a
        // control in every slot.
        TEditButtonControlEh *control = m_buttonSlots[i].Control;
        control->setCursor(Qt::ArrowCursor);
        // Handlers are set again after each layout. EditButtonDown later finds the slot through
        // ButtonIndexOf, so a control passed here that is not in a slot is ignored there.
        control->OnButtonDown = [this, control](QObject *, bool TopButton, bool &AutoRepeat, bool &Handled) {
            EditButtonDown(control, TopButton, AutoRepeat, Handled);
        };
        control->OnClick = [this](TEditButtonControlEh *Sender) { EditButtonClick(Sender); };
    }
    // This order matters: state is applied once the controls exist, and the margins are set once
    // m_buttonsWidth is known.
    UpdateEditButtonsState();
    UpdateMargins();
}

void TCustomDBEditEh::UpdateEditButtonsState()
{
    const bool enabled = IsButtonEnabled();
    // Separators use the button face colour while the border is active and the window colour
    // otherwise.
    const QColor separatorColor = toQColor(m_borderActive ? clBtnFace : TColor(clWindow));
    for (TEditButtonSlotEh &slot : m_buttonSlots) {
        if (slot.Control) {
            slot.Control->setEnabled(enabled);
            slot.Control->SetActive(m_borderActive);
        }
        if (slot.Separator) {
            // Every change of the record comes here; a palette given again repaints the separator all the same.
            const QPalette current = slot.Separator->palette();
            QPalette p = current;
            p.setColor(QPalette::Window, separatorColor);
            // Both the colours and the resolve mask are compared, so setPalette runs only when the
            // new palette really differs.
            if (!(p == current && p.resolveMask() == current.resolveMask()))
                slot.Separator->setPalette(p);
        }
    }
}

bool TCustomDBEditEh::IsButtonEnabled() const
{
    return isEnabled() && m_dataLink->Active();
}

int TCustomDBEditEh::ButtonIndexOf(const TEditButtonControlEh *Control) const
{
    for (std::size_t i = 0; i < m_buttonSlots.size(); ++i)
        if (m_buttonSlots[i].Control == Control)
            return int(i);
    // No slot holds this control, for example a control that was already deleted or never laid
    // out.
    return -1;
}

bool TCustomDBEditEh::IsButtonShortCut(QKeyEvent *Event) const
{
    // The key combination is turned into a sequence to compare with the shortcuts. An empty
    // shortcut never matches.
    const QKeySequence pressed(Event->keyCombination());
    return std::any_of(m_buttonSlots.begin(), m_buttonSlots.end(), [&](const TEditButtonSlotEh &slot) {
        return !slot.Settings->ShortCut().isEmpty() && slot.Settings->ShortCut() == pressed;
    });
}

bool TCustomDBEditEh::ApplyButtonShortCut(QKeyEvent *Event)
{
    const QKeySequence pressed(Event->keyCombination());
    // Slots are checked in order, so the first matching one wins, with the main button first.
    for (std::size_t i = 0; i < m_buttonSlots.size(); ++i) {
        TEditButtonEh *settings = m_buttonSlots[i].Settings;
        if (settings->ShortCut().isEmpty() || settings->ShortCut() != pressed)
            continue;
        // A hidden button's shortcut still acts; the main button's only while it is enabled.
        if (i == 0 && !IsButtonEnabled())
            return false;
        // Acts like a press followed by a click on the button. The autoRepeat value it reports is
        // dropped.
        TEditButtonControlEh *control = m_buttonSlots[i].Control;
        bool autoRepeat = false;
        control->DoButtonDown(false, autoRepeat);
        EditButtonClick(control);
        return true;
    }
    return false;
}

void TCustomDBEditEh::PopUpButtonMenu(TEditButtonControlEh *Control, QMenu *Menu)
{
    // The slot index is captured now, so the menu's closing is tied to the button that opened it.
    const int index = ButtonIndexOf(Control);
    // A press on the button while its menu is open only closes the menu: the press Qt passes on to the button
    // after closing it must not open the menu again.
    PopUpEditButtonMenu(Control, Menu, [this, index](bool closing) { m_menuClosedButton = closing ? index : -1; });
}

void TCustomDBEditEh::EditButtonDown(TEditButtonControlEh *Sender, bool TopButton, bool &AutoRepeat, bool &Handled)
{
    // Focus is taken first so that any drop-down or menu opens with the editor focused.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Handled starts false; the user handler can set it to take over the press.
    Handled = false;
    const int index = ButtonIndexOf(Sender);
    // This press comes after the button's menu has closed. It is swallowed once and the marker is
    // cleared, so the next press works as usual.
    if (index >= 0 && index == m_menuClosedButton) {
        m_menuClosedButton = -1;
        return;
    }
    // For the main button, OnButtonDown runs first. If it does not handle the press, the button's
    // menu opens if there is one, and otherwise the drop-down opens with !TopButton.
    if (index == 0) {
        if (OnButtonDown)
            OnButtonDown(Sender, TopButton, AutoRepeat, Handled);
        if (Handled)
            return;
        if (QMenu *menu = m_editButton->DropdownMenu())
            PopUpButtonMenu(Sender, menu);
        else
            DropDownFromButton(!TopButton);
        return;
    }
    if (index < 0)
        return;
    TEditButtonEh *settings = m_buttonSlots[std::size_t(index)].Settings;
    if (settings->OnDown)
        settings->OnDown(Sender, TopButton, AutoRepeat, Handled);
    // Extra buttons have no drop-down of their own; they can only pop up a menu.
    if (!Handled && settings->DropdownMenu())
        PopUpButtonMenu(Sender, settings->DropdownMenu());
}

void TCustomDBEditEh::EditButtonClick(TEditButtonControlEh *Sender)
{
    bool handled = false;
    const int index = ButtonIndexOf(Sender);
    // Only the main button's click can close the drop-down. The extra buttons only run their own
    // OnClick.
    if (index == 0) {
        if (OnButtonClick)
            OnButtonClick(Sender, handled);
    } else if (index > 0) {
        TEditButtonEh *settings = m_buttonSlots[std::size_t(index)].Settings;
        if (settings->OnClick)
            settings->OnClick(Sender, handled);
    }
    // The click that ends the press which opened the drop-down leaves it open; a later one closes it.
    if (!handled && m_droppedDown && !m_buttonOpenedDropDown && index == 0)
        CloseUp(false);
    // The flag is cleared after every click. Trace: the press drops down and sets the flag, the
    // click on release keeps the list open and clears the flag. On the next press
    // DropDownFromButton does nothing because the list is already down, and that click closes it.
    m_buttonOpenedDropDown = false;
}

void TCustomDBEditEh::DropDownFromButton(bool Param)
{
    Q_UNUSED(Param);
    // Up-down buttons never drop down, and a drop-down that is already open is left alone.
    if (m_editButton->Style() == ebsUpDownEh || m_droppedDown)
        return;
    DropDown();
    m_buttonOpenedDropDown = true;
}

void TCustomDBEditEh::DropDown()
{
    // The main button is shown held down while the drop-down is open. The recently-used list is
    // closed without accepting, so both pop-ups are never shown together.
    if (TEditButtonControlEh *main = ButtonControl(0))
        main->SetHeldDown(true);
    MRUListCloseUp(false);
}

void TCustomDBEditEh::CloseUp(bool Accept)
{
    Q_UNUSED(Accept);
    if (TEditButtonControlEh *main = ButtonControl(0))
        main->SetHeldDown(false);
}

// ---- Image area, margins and height -------------------------------------------------------------------------

void TCustomDBEditEh::SetImages(const TImageList *Value)
{
    m_editImage->SetImages(Value);
    // Setting images also makes the image area visible.
    m_editImage->SetVisible(true);
}

void TCustomDBEditEh::UpdateMargins()
{
    const TImageList *images = m_editImage->Images();
    m_imageAreaWidth = 0;
    if (m_editImage->Visible() && images)
        m_imageAreaWidth = (m_editImage->Width() > 0 ? m_editImage->Width() : images->Width()) + 4;
    // In right-to-left layout the sides swap: the buttons go on the left and the image on the
    // right.
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(m_buttonsWidth, 0, m_imageAreaWidth, 0);
    else
        setTextMargins(m_imageAreaWidth, 0, m_buttonsWidth, 0);
    UpdateImageIndex();
    update();
}

void TCustomDBEditEh::UpdateImageIndex()
{
    if (!m_editImage->Visible() || !m_editImage->Images())
        return;
    // A numeric value that is not a string replaces the default index after rounding, so 2.6 gives
    // 3. A string such as "5" keeps the default. OnGetImageIndex has the last word.
    int index = DefaultImageIndex();
    const QVariant value = Value();
    bool numeric = false;
    const double number = value.toDouble(&numeric);
    if (numeric && value.typeId() != QMetaType::QString)
        index = int(Round(number));
    if (OnGetImageIndex)
        OnGetImageIndex(this, index);
    m_editImage->SetImageIndex(index);
}

QRect TCustomDBEditEh::ImageRect() const
{
    // Uses the same frame inset as the button layout.
    const QRect client = hasFrame() ? rect().adjusted(1, 1, -1, -1) : rect();
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(client.right() + 1 - m_imageAreaWidth, client.top(), m_imageAreaWidth, client.height());
    return QRect(client.left(), client.top(), m_imageAreaWidth, client.height());
}

void TCustomDBEditEh::SetAutoSize(bool Value)
{
    if (Value == m_autoSize)
        return;
    m_autoSize = Value;
    AdjustHeight();
}

void TCustomDBEditEh::AdjustHeight()
{
    // Without autosize or a frame, any fixed height is lifted.
    if (!m_autoSize || !hasFrame()) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // A border of eight pixels around the text, two less for a flat editor.
    const int extra = m_flat ? 6 : 8;
    // For example, a text height of 13 gives 21, or 19 when flat. A 16-pixel image with
    // UseImageHeight set gives 24.
    int content = TextHeight(font());
    const TImageList *images = m_editImage->Images();
    if (images && m_editImage->UseImageHeight() && images->Height() > content)
        content = images->Height();
    setFixedHeight(extra + content);
}

void TCustomDBEditEh::SetFlat(bool Value)
{
    if (Value == m_flat)
        return;
    m_flat = Value;
    // Flatness changes both the button layout and the height.
    UpdateEditButtons();
    AdjustHeight();
    update();
}

void TCustomDBEditEh::SetAlwaysShowBorder(bool Value)
{
    if (Value == m_alwaysShowBorder)
        return;
    m_alwaysShowBorder = Value;
    UpdateBorderState();
}

void TCustomDBEditEh::UpdateBorderState()
{
    // The border is active on focus, on hover, or always when asked. Work is done only when this
    // state changes.
    const bool active = hasFocus() || m_mouseAbove || m_alwaysShowBorder;
    if (active == m_borderActive)
        return;
    m_borderActive = active;
    UpdateEditButtonsState();
    // Only the flat editor draws a border that depends on this state.
    if (m_flat)
        update();
}

void TCustomDBEditEh::enterEvent(QEnterEvent *Event)
try {
    const HandlerEdge edge;
    // The try block keeps exceptions from leaving this Qt event handler. The hover flag is set
    // after the base class has run.
    TCustomMaskEdit::enterEvent(Event);
    m_mouseAbove = true;
    UpdateBorderState();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::leaveEvent(QEvent *Event)
try {
    const HandlerEdge edge;
    TCustomMaskEdit::leaveEvent(Event);
    m_mouseAbove = false;
    UpdateBorderState();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::resizeEvent(QResizeEvent *Event)
try {
    const HandlerEdge edge;
    TCustomMaskEdit::resizeEvent(Event);
    // The buttons depend on the client rect, so they are laid out again on every resize.
    UpdateEditButtons();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::mousePressEvent(QMouseEvent *Event)
try {
    const HandlerEdge edge;
    // Clicks on the image area do not reach the text.
    if (m_imageAreaWidth > 0 && ImageRect().contains(Event->position().toPoint())) {
        Event->accept();
        return;
    }
    if (m_holderIntf && Event->button() == Qt::LeftButton) {
        // The holder's press opened the editor; a second press close to it in time and place is the second half
        // of a double click.
        QPoint holderPos;
        qint64 holderTime = 0;
        m_holderIntf->GetLastMouseDown(holderPos, holderTime);
        // An all-zero position and time mean the holder recorded no press.
        const bool holderPressed = holderTime != 0 || !holderPos.isNull();
        if (holderPressed
            && IsWithinDoubleClick(holderPos, Event->globalPosition().toPoint(),
                                   int(qint64(Event->timestamp()) - holderTime))) {
            // The press is turned into a double click for the base class, and the plain press is
            // not passed on.
            QMouseEvent doubleClick(QEvent::MouseButtonDblClick, Event->position(), Event->scenePosition(),
                                    Event->globalPosition(), Event->button(), Event->buttons(), Event->modifiers());
            TCustomMaskEdit::mouseDoubleClickEvent(&doubleClick);
            Event->accept();
            return;
        }
    }
    TCustomMaskEdit::mousePressEvent(Event);
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::paintEvent(QPaintEvent *Event)
try {
    const HandlerEdge edge;
    TCustomMaskEdit::paintEvent(Event);
    QPainter painter(this);
    const TImageList *images = m_editImage->Images();
    // An index below zero means no image is drawn.
    if (m_editImage->Visible() && images && m_editImage->ImageIndex() >= 0)
        DrawClippedImage(painter, ImageRect().adjusted(2, 1, -2, -1), images, m_editImage->ImageIndex(), false);
    if (m_flat && hasFrame()) {
        // The flat editor's border: sunken while hot, the button face otherwise.
        const QRect r = rect();
        // The outer ring shows the state, and the inner ring is always the button face.
        if (m_borderActive)
            DrawEdge(painter, r, BDR_SUNKENOUTER, BF_RECT);
        else
            FrameRect(painter, r, toQColor(clBtnFace));
        FrameRect(painter, r.adjusted(1, 1, -1, -1), toQColor(clBtnFace));
    }
} catch (...) {
    endAtHandlerEdge();
}

// ---- Recently used texts ------------------------------------------------------------------------------------

TMRUListboxEh *TCustomDBEditEh::GetMRUListbox()
{
    if (!m_mruListbox) {
        // The list is created on first use, sorted and hidden. Clicking an item closes it and
        // accepts that item.
        m_mruListbox = new TMRUListboxEh(this);
        m_mruListbox->setSortingEnabled(true);
        m_mruListbox->hide();
        connect(m_mruListbox, &QListWidget::itemClicked, this, [this] { guard([this] { MRUListCloseUp(true); }); });
    }
    return m_mruListbox;
}

void TCustomDBEditEh::UpdateMRUList()
{
    // For a masked editor, "empty" means the mask's empty edit text, so a mask showing only
    // literals still counts as empty.
    const QString empty = IsMasked() ? Mask().editTextToText(Mask().emptyEditText()) : QString();
    if (m_mruList->ListShown && Text() == empty) {
        MRUListCloseUp(false);
        return;
    }
    // The list opens only when it is active, the editor is visible, no drop-down is open and there
    // is text.
    if (m_mruList->Active() && isVisible() && !m_droppedDown && Text() != empty)
        m_mruList->DropDown();
}

void TCustomDBEditEh::MRUListDropDown()
{
    TMRUListboxEh *list = GetMRUListbox();
    QStringList items;
    // When filtering reports false, a shown list is closed. The list also closes when no items are
    // left.
    if (!m_mruList->FilterItems(items, MRUFilterText()) && m_mruList->ListShown)
        MRUListCloseUp(false);
    if (items.isEmpty()) {
        MRUListCloseUp(false);
        return;
    }
    list->clear();
    list->addItems(items);
    // No row is selected at first, so an accept with nothing chosen puts no text.
    list->setCurrentRow(-1);
    const int rows = std::min(int(items.size()), m_mruList->Rows());
    // The area is in global coordinates and leaves out the buttons' width.
    const QRect area(mapToGlobal(QPoint(0, 0)), QSize(width() - m_buttonsWidth, height()));
    // Font, rows and width are set only on the first show. Later refilters just move the list.
    if (!m_mruList->ListShown) {
        list->setFont(font());
        list->SetRowCount(rows);
        list->resize(area.width(), list->height());
    }
    const QPoint at = PlaceDropDownWindow(area, list, daLeft);
    list->move(at);
    if (!m_mruList->ListShown) {
        list->show();
        list->SizeGrip()->ShowGrip(true);
        list->UpdateScrollBar();
        m_mruList->ListShown = true;
    }
}

void TCustomDBEditEh::MRUListCloseUp(bool Accept)
{
    // Does nothing if the list was never created or is not shown.
    if (!m_mruList->ListShown || !m_mruListbox)
        return;
    m_mruListbox->hide();
    m_mruList->ListShown = false;
    // Accepting needs an editor that is not read-only and a successful StartEditing. The text is
    // then selected if the editor has focus.
    if (Accept && !m_readOnly && StartEditing()) {
        if (QListWidgetItem *item = m_mruListbox->currentItem())
            PutText(item->text());
        if (m_focused)
            selectAll();
    }
}
