// The combo box: free text completed from its items, or a pick list of items and keys; its list drop-down.
#include "DBCtrlsEh.h"

#include "Formats.h"
#include "Guard.h"
#include "WidgetKit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace {

// The platform's string lists find texts ignoring case.
int IndexOfText(const QStringList &list, const QString &text)
{
    // Returns the first index whose text matches, so with duplicate texts the earliest one wins;
    // an empty list or no match gives -1.
    for (int i = 0; i < list.size(); ++i)
        if (CompareTextIgnoreCase(list.at(i), text) == 0)
            return i;
    return -1;
}

} // namespace

// Copies the four layout settings the list drop-down is placed and sized by.
void TDropDownBoxEh::Assign(const TDropDownBoxEh &Source)
{
    Align = Source.Align;
    Rows = Source.Rows;
    Width = Source.Width;
    Sizable = Source.Sizable;
}

TCustomDBComboBoxEh::TCustomDBComboBoxEh(QWidget *Parent)
    : TCustomDBEditEh(Parent)
{
    // The button is shown from the start, and Alt+Down is set as its shortcut.
    EditButton()->SetVisible(true);
    EditButton()->SetShortCut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // Runs before any items are set, so the item count starts at zero and the read-only state
    // already follows the data link.
    UpdateKeyMode();
}

TCustomDBComboBoxEh::~TCustomDBComboBoxEh() = default;

// ---- Items and modes ----------------------------------------------------------------------------------------

void TCustomDBComboBoxEh::SetItems(const QStringList &Value)
{
    m_items = Value;
    // The mode is settled first because the item index lookup and the length limit both depend on
    // it; updateGeometry follows because the size hints grow with the widest item.
    UpdateKeyMode();
    UpdateItemIndexFromText();
    ResetMaxLength();
    updateGeometry();
}

namespace {

int widestItem(const QFont &font, const QStringList &items)
{
    int widest = 0;
    for (const QString &item : items)
        widest = std::max(widest, TextWidth(font, item));
    return widest;
}

} // namespace

QSize TCustomDBComboBoxEh::WithRoomForItems(QSize hint) const
{
    // The hint is only ever widened: with no items it stays as the base editor computed it.
    if (!m_items.isEmpty())
        hint.setWidth(std::max(hint.width(), WidthForText(widestItem(font(), m_items))));
    return hint;
}

QSize TCustomDBComboBoxEh::sizeHint() const
{
    return WithRoomForItems(TCustomDBEditEh::sizeHint());
}

QSize TCustomDBComboBoxEh::minimumSizeHint() const
{
    return WithRoomForItems(TCustomDBEditEh::minimumSizeHint());
}

void TCustomDBComboBoxEh::SetKeyItems(const QStringList &Value)
{
    m_keyItems = Value;
    UpdateKeyMode();
    UpdateItemIndexFromText();
    ResetMaxLength();
    // The data link is reset so the field's current value is shown again through the new keys.
    DataLink()->Reset();
}

void TCustomDBComboBoxEh::UpdateKeyMode()
{
    // In key mode only items that have a key count: with 5 items and 3 keys the count is 3, and
    // the last two items are never listed or selected.
    m_itemsCount = int(m_items.size());
    m_keyMode = !m_keyItems.isEmpty();
    if (m_keyMode) {
        m_itemsCount = int(std::min(m_items.size(), m_keyItems.size()));
        // The old free text no longer stands for a key, so it is cleared until a value is put
        // again.
        SetEditText(QString());
    }
    UpdateReadOnlyState();
}

void TCustomDBComboBoxEh::UpdateReadOnlyState()
{
    // In key mode the editor changes its text itself.
    setReadOnly(!DataLink()->Editing() || ReadOnly() || m_keyMode);
}

// Matches the edit text against every item, not only the first m_itemsCount, and keeps an open
// list's current row and the image in step.
void TCustomDBComboBoxEh::UpdateItemIndexFromText()
{
    m_itemIndex = IndexOfText(m_items, EditText());
    if (m_listDropped && m_listBox)
        m_listBox->setCurrentRow(m_itemIndex);
    UpdateImageIndex();
}

void TCustomDBComboBoxEh::SelectItem(int Index)
{
    // Choosing the index already selected does nothing, so no text or key value is rewritten.
    if (Index == m_itemIndex)
        return;
    // Any index outside the counted items clears the selection and the key value; in free-text
    // mode the key value is never set.
    if (Index < 0 || Index >= m_itemsCount) {
        m_itemIndex = -1;
        m_keyValue = QVariant();
    } else {
        m_itemIndex = Index;
        if (m_keyMode)
            m_keyValue = m_keyItems.at(Index);
    }
    UpdateImageIndex();
    if (m_listDropped && m_listBox)
        m_listBox->setCurrentRow(m_itemIndex);
    // Setting the text can run Change, which in free-text mode looks the index up from the text
    // again and, with duplicate item texts, would find the first one; the chosen index is put back
    // afterwards.
    const int selected = m_itemIndex;
    if (selected >= 0)
        SetEditText(m_items.at(selected));
    else
        TCustomDBEditEh::PutText(QString());
    m_itemIndex = selected;
}

bool TCustomDBComboBoxEh::MayModify()
{
    // A read-only combo box never puts its dataset into edit mode, by key or by button.
    return !ReadOnly() && StartEditing();
}

void TCustomDBComboBoxEh::StepItem(bool Up)
{
    if (!MayModify() || m_itemsCount == 0)
        return;
    int index = m_itemIndex;
    // Up from no selection jumps to the last item and stops at the first; Down from no selection
    // goes to the first and stops at the last. With 4 items and index -1, Up gives 3 and Down
    // gives 0.
    if (Up)
        index = index < 0 ? m_itemsCount - 1 : std::max(0, index - 1);
    else
        index = std::min(m_itemsCount - 1, index + 1);
    // At either end nothing changes, so the text and its selection stay as they are.
    if (index == m_itemIndex)
        return;
    SelectItem(index);
    selectAll();
}

// ---- Value and text -----------------------------------------------------------------------------------------

QVariant TCustomDBComboBoxEh::ReadValue() const
{
    return m_keyMode ? m_keyValue : TCustomDBEditEh::ReadValue();
}

bool TCustomDBComboBoxEh::IsValidChar(QChar Ch) const
{
    // In key mode every character is accepted, because typing searches the items instead of
    // editing the text.
    return m_keyMode || TCustomDBEditEh::IsValidChar(Ch);
}

Qt::Alignment TCustomDBComboBoxEh::DefaultAlignment() const
{
    return m_keyMode ? Qt::AlignLeft : TCustomDBEditEh::DefaultAlignment();
}

void TCustomDBComboBoxEh::ResetMaxLength()
{
    // A pick list's text is always an item's text, so a set length limit is lifted; otherwise the
    // base editor decides.
    if (MaxLength() > 0 && m_keyMode)
        SetMaxLength(0);
    else
        TCustomDBEditEh::ResetMaxLength();
}

void TCustomDBComboBoxEh::PutText(const QString &S)
{
    if (!m_keyMode) {
        TCustomDBEditEh::PutText(S);
        UpdateItemIndexFromText();
        return;
    }
    // Only items that have a key are searched, so a text matching an item past the key count is
    // ignored as well.
    const int i = IndexOfText(m_items, S);
    if (i < 0 || i >= m_itemsCount)
        return; // a text that is no item changes nothing
    m_keyValue = m_keyItems.at(i);
    SetEditText(m_items.at(i));
    m_itemIndex = i;
    if (m_listDropped && m_listBox)
        m_listBox->setCurrentRow(i);
    UpdateImageIndex();
}

void TCustomDBComboBoxEh::PutValue(const QVariant &V)
{
    if (!m_keyMode) {
        TCustomDBEditEh::PutValue(V);
        UpdateItemIndexFromText();
        return;
    }
    // The value is kept even when no key matches it; the text is then empty and no item is
    // selected.
    m_keyValue = V;
    int index = -1;
    if (V.isValid() && !V.isNull()) {
        // Keys are compared as texts ignoring case, so a numeric field value matches a key written
        // as its digits.
        index = IndexOfText(m_keyItems, VariantToText(V));
        if (index >= m_itemsCount)
            index = -1;
    }
    SetEditText(index >= 0 ? m_items.at(index) : QString());
    m_itemIndex = index;
    if (m_listDropped && m_listBox)
        m_listBox->setCurrentRow(index);
    UpdateImageIndex();
}

void TCustomDBComboBoxEh::DataChanged()
{
    if (TField *field = Field()) {
        UpdateDisplayAlignment();
        // A string field's size becomes the length limit only while no limit is set and the box is
        // not a pick list.
        if (!m_keyMode && IsStringType(field->DataType()) && MaxLength() == 0 && field->Size() > 0)
            SetMaxLength(field->Size());
        // While the user can edit, and always in key mode, the field's edit text is put as the
        // value; otherwise its display text is shown as it is.
        if ((IsFocused() && DataLink()->CanModify()) || m_keyMode)
            PutValue(field->IsNull() ? QVariant() : QVariant(field->Text()));
        else
            SetEditText(field->DisplayText());
    } else if (IsDataIndependent()) {
        if (m_keyMode)
            PutValue(DataLink()->UnboundValue);
        else
            SetEditText(VariantToText(DataLink()->UnboundValue));
    } else {
        SetEditText(QString());
    }
    if (!m_keyMode)
        UpdateItemIndexFromText();
    UpdateReadOnlyState();
    SetModified(false);
}

void TCustomDBComboBoxEh::StoreTextToField()
{
    // A bound editor and a pick list store the text of the value, which is the key in key mode;
    // only an unbound free-text editor stores its text as typed.
    if (!IsDataIndependent() || m_keyMode)
        DataLink()->SetText(VariantToText(Value()));
    else
        DataLink()->SetText(EditText());
}

void TCustomDBComboBoxEh::UpdateData()
{
    // The handler sees the text before it is stored, and only when no item matches it.
    if (OnNotInList && m_itemIndex == -1) {
        bool recheck = false;
        OnNotInList(this, EditText(), recheck);
    }
    TCustomDBEditEh::UpdateData();
}

void TCustomDBComboBoxEh::SetItemIndex(int Index)
{
    BeginSetterWrite();
    SelectItem(Index);
    WriteBackFromSetter();
}

void TCustomDBComboBoxEh::Clear()
{
    // A pick list is cleared through its value so the key is emptied too; free text is only
    // cleared.
    if (m_keyMode)
        SetValue(QVariant());
    else
        clear();
}

void TCustomDBComboBoxEh::Change()
{
    TCustomDBEditEh::Change();
    if (!m_keyMode)
        UpdateItemIndexFromText();
}

// ---- Searching and completion -------------------------------------------------------------------------------

bool TCustomDBComboBoxEh::LocateText(const QString &T, bool Partial)
{
    if (!MayModify())
        return false;
    const int old = m_itemIndex;
    int found = -1;
    for (int i = 0; i < m_itemsCount; ++i) {
        // With Partial each item is cut to the search text's length, so "Ap" finds "Apple" before
        // "Apricot" when Apple comes first.
        const QString item = Partial ? m_items.at(i).left(T.size()) : m_items.at(i);
        if (CompareTextIgnoreCase(item, T) == 0) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        SelectItem(found);
        // The completed tail after what was typed stays selected, the caret after the typed part.
        const int length = int(EditText().size());
        // A negative length selects backwards from the end: for item "Apple" and typed "Ap",
        // setSelection(5, -3) selects "ple" with the caret after "Ap".
        setSelection(length, int(T.size()) - length);
    } else if (!m_keyMode) {
        m_itemIndex = -1; // free text that is no item stays as typed
    }
    // True only when the selected item changed, so repeating the same search reports no change.
    return m_itemIndex != old;
}

bool TCustomDBComboBoxEh::ProcessSearchText(const QString &S)
{
    // Searching needs a field or an unbound editor, and permission to start editing.
    if ((!IsDataIndependent() && !Field()) || !MayModify())
        return false;
    if (S == QStringLiteral("\b")) {
        // Backspace shortens the typed prefix: the selected tail runs back one character further.
        const int length = int(EditText().size());
        // The typed part ends where the selection starts, or at the caret when nothing is
        // selected.
        const int typed = hasSelectedText() ? selectionStart() : cursorPosition();
        // With the whole text selected only the last character stays selected; otherwise the
        // selection grows by one: text length 5 typed 2 gives setSelection(5, -4), selecting from
        // position 1.
        if (selectedText().size() == length)
            setSelection(length, -1);
        else
            setSelection(length, -std::min(length, length - typed + 1));
        // Backspace only moves the selection and never changes the item, so no change is reported.
        return false;
    }
    // The new input is appended to the typed prefix, not to the whole text, so the completed tail
    // is replaced.
    return LocateText(EditText().left(hasSelectedText() ? selectionStart() : cursorPosition()) + S, true);
}

bool TCustomDBComboBoxEh::KeyDown(QKeyEvent *Event, int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Event);
    // Up and Down without modifiers step through the items in both modes and are always consumed.
    if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && Shift == Qt::NoModifier) {
        StepItem(Key == Qt::Key_Up);
        return true;
    }
    if (!m_keyMode)
        return false;
    if (Key == Qt::Key_Backspace && Shift == Qt::NoModifier) {
        if (!ReadOnly())
            ProcessSearchText(QStringLiteral("\b"));
        return true;
    }
    if (Key == Qt::Key_Delete && Shift == Qt::NoModifier) {
        // An unbound editor may always be emptied; a bound one only when it has a field that is
        // not required.
        const bool required = !IsDataIndependent() && (!Field() || Field()->Required());
        if (!required && MayModify())
            PutValue(QVariant());
        // Delete is consumed even when nothing is cleared, so the read-only text is never edited
        // by it.
        return true;
    }
    if ((Key == Qt::Key_V && Shift == Qt::ControlModifier) || (Key == Qt::Key_Insert && Shift == Qt::ShiftModifier)) {
        // A pasted text searches the items as if typed.
        const QString pasted = QApplication::clipboard()->text();
        if (!pasted.isEmpty() && !ReadOnly())
            ProcessSearchText(pasted);
        return true;
    }
    return false;
}

bool TCustomDBComboBoxEh::KeyPress(QKeyEvent *Event, QChar &Ch)
{
    Q_UNUSED(Event);
    // Control characters and DEL are left to the base editor.
    if (Ch.unicode() < 32 || Ch.unicode() == 127)
        return false;
    if (m_dropDownBox.AutoDrop && !m_listDropped && !ReadOnly())
        DropDown();
    if (!m_keyMode)
        return false;
    // A pick list searches its items with what is typed; the text itself is never typed into.
    if (!ReadOnly())
        ProcessSearchText(QString(Ch));
    // In key mode each printable character is consumed here, so the text never receives it.
    return true;
}

void TCustomDBComboBoxEh::keyPressEvent(QKeyEvent *Event)
try {
    const HandlerEdge edge;
    // The text before the key is kept to tell whether the base editor really changed it.
    const QString before = EditText();
    const QString text = Event->text();
    TCustomDBEditEh::keyPressEvent(Event);
    // Only a single printable character typed without Ctrl or Alt counts as typed.
    const bool typed = !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && text.size() == 1
                       && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127;
    // Free text is completed from the items once the character is in; a full stop is not completed.
    if (m_keyMode || !typed || EditText() == before || text.at(0) == QLatin1Char('.'))
        return;
    // With the caret at the end and nothing selected, an empty search string makes the whole text
    // the prefix to complete.
    if (cursorPosition() == EditText().size() && !hasSelectedText()) {
        ProcessSearchText(QString());
    } else {
        // With the caret inside the text only a whole-item match is selected, and the selection
        // runs from the end back to the caret.
        const int caret = cursorPosition();
        if (LocateText(EditText(), false))
            setSelection(int(EditText().size()), caret - int(EditText().size()));
    }
} catch (...) {
    endAtHandlerEdge();
}

bool TCustomDBComboBoxEh::StepByWheel(bool Up)
{
    // A read-only box leaves the wheel to others.
    if (ReadOnly())
        return false;
    StepItem(Up);
    return true;
}

void TCustomDBComboBoxEh::DropDownFromButton(bool Param)
{
    if (EditButton()->Style() == ebsUpDownEh) {
        // With up-down buttons Param true steps down and false steps up.
        StepItem(!Param);
        return;
    }
    TCustomDBEditEh::DropDownFromButton(Param);
}

void TCustomDBComboBoxEh::mousePressEvent(QMouseEvent *Event)
try {
    const HandlerEdge edge;
    if (!m_keyMode) {
        TCustomDBEditEh::mousePressEvent(Event);
        return;
    }
    // A pick list opens its list on a press into the text; the edit itself takes no mouse input.
    Event->accept();
    // The press is accepted before the button check, so no mouse button reaches the text in key
    // mode.
    if (Event->button() != Qt::LeftButton)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // A press while dropped closes the list without taking its row.
    if (m_droppedDown) {
        CloseUp(false);
    } else if (IsButtonEnabled()) {
        DropDown();
        m_buttonOpenedDropDown = true;
    }
} catch (...) {
    endAtHandlerEdge();
}

// ---- The list drop-down -------------------------------------------------------------------------------------

TPopupListboxEh *TCustomDBComboBoxEh::ListBox()
{
    // The list is made on first use with this box as its parent, and a click on a row closes it
    // and takes that row.
    if (!m_listBox) {
        m_listBox = new TPopupListboxEh(this);
        m_listBox->hide();
        connect(m_listBox, &QListWidget::itemClicked, this, [this] { guard([this] { CloseUp(true); }); });
    }
    return m_listBox;
}

void TCustomDBComboBoxEh::DropDown()
{
    // The base drop-down runs first; a list already open is not filled again.
    TCustomDBEditEh::DropDown();
    if (m_listDropped)
        return;
    if (OnDropDown)
        OnDropDown(this);
    TPopupListboxEh *list = ListBox();
    list->setFont(font());
    list->clear();
    // Only the counted items are listed, so in key mode items without a key are left out.
    list->addItems(m_items.mid(0, m_itemsCount));
    list->setCurrentRow(m_itemIndex);
    int width = m_dropDownBox.Width;
    if (width < 1) {
        // The list is as wide as its longest item needs, and never narrower than the combo.
        const int widest = widestItem(font(), m_items);
        // For example widest item 80, frame 1, 10 items and 8 rows: 80 + 5 + 2 plus the scroll
        // bar's width.
        width = widest + 5 + 2 * list->frameWidth() + (m_itemsCount > m_dropDownBox.Rows ? ScrollBarExtent() : 0);
    }
    width = std::max(width, this->width());
    // The list shows at least one row and never more rows than there are items.
    list->SetRowCount(std::max(1, std::min(m_dropDownBox.Rows, m_itemsCount)));
    list->resize(width, list->height());
    list->SizeGrip()->ShowGrip(m_dropDownBox.Sizable);
    list->move(PlaceDropDownForControl(this, list, m_dropDownBox.Align));
    list->show();
    m_listDropped = true;
    m_droppedDown = true;
}

void TCustomDBComboBoxEh::CloseUp(bool Accept)
{
    if (!m_listDropped)
        return;
    m_listBox->hide();
    // A size the user dragged to becomes the size of the next drop-down.
    if (m_listBox->Resized()) {
        m_dropDownBox.Rows = m_listBox->RowCount();
        m_dropDownBox.Width = m_listBox->width();
    }
    m_listDropped = false;
    TCustomDBEditEh::CloseUp(Accept);
    m_droppedDown = false;
    // The current row is taken only when accepted and editing can start; a row of -1 clears the
    // selection.
    if (Accept && !ReadOnly() && StartEditing()) {
        SelectItem(m_listBox->currentRow());
        if (IsFocused())
            selectAll();
    }
    if (OnCloseUp)
        OnCloseUp(this, Accept);
}

bool TCustomDBComboBoxEh::DropDownKey(QKeyEvent *Event)
{
    // A button's shortcut acts as a press of the button even while the list is open.
    if (!m_listDropped || IsButtonShortCut(Event))
        return false;
    const int key = Event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        CloseUp(key != Qt::Key_Escape);
        Event->accept();
        return true;
    }
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    // Paging, Up and Down, and Ctrl+Home or Ctrl+End move the list's row, not the text.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down
        || (ctrl && (key == Qt::Key_Home || key == Qt::Key_End))) {
        ForwardKey(m_listBox, Event);
        Event->accept();
        return true;
    }
    return false;
}
