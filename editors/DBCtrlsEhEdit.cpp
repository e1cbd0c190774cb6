// The data-aware edit base: loading and writing back, keys, focus and the hosting protocol.
#include "DBCtrlsEh.h"

#include "DatabaseError.h"
#include "Guard.h"
#include "Services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

// Asks the style for the full size of a line edit that holds textWidth pixels of text plus the
// text margins, then caps the width at three quarters of the screen's available width. For
// example, text 100 px wide with margins of 0 and 20 gives contents 100 + 4 + 1 + 20 = 125 px, and
// the style adds its frame. On a screen 1000 px wide the result never exceeds 750. Without a
// screen the style's width is returned uncapped.
int TCustomDBEditEh::WidthForText(int textWidth) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins buttons = textMargins();
    // Beside its text the line edit keeps two pixels on either side and one for the cursor.
    const QSize contents(textWidth + 2 * 2 + 1 + buttons.left() + buttons.right(), fontMetrics().height());
    const int width = style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).width();
    const QScreen *place = screen();
    return place ? std::min(width, place->availableGeometry().width() * 3 / 4) : width;
}

TCustomDBEditEh::TCustomDBEditEh(QWidget *Parent)
    : TCustomDBEditEh(Parent, std::make_unique<TFieldDataLinkEh>())
{
}

// The link is owned from here on. Its callbacks route data, editing, write-back and activation
// events to the editor's virtual handlers.
TCustomDBEditEh::TCustomDBEditEh(QWidget *Parent, std::unique_ptr<TFieldDataLinkEh> Link)
    : TCustomMaskEdit(Parent)
    , m_dataLink(std::move(Link))
    , m_editButton(std::make_unique<TEditButtonEh>(static_cast<QWidget *>(this)))
    , m_editButtons(std::make_unique<TEditButtonsEh>(this, TEditButtonsEh::ItemClass<TVisibleEditButtonEh>()))
    , m_editImage(std::make_unique<TEditImageEh>(this))
    , m_mruList(std::make_unique<TMRUListEh>(this))
{
    // The link knows its control before any callback can fire.
    m_dataLink->Control = this;
    // A reload also changes which buttons can act, so both follow every data change.
    m_dataLink->OnDataChange = [this](TFieldDataLinkEh *) {
        DataChanged();
        UpdateEditButtonsState();
    };
    m_dataLink->OnEditingChange = [this](TFieldDataLinkEh *) { EditingChanged(); };
    m_dataLink->OnUpdateData = [this](TFieldDataLinkEh *) { UpdateData(); };
    m_dataLink->OnActiveChange = [this](TFieldDataLinkEh *) { ActiveChanged(); };
    m_editButton->OnSettingsChanged = [this](TEditButtonEh *) { UpdateEditButtons(); };
    m_editButtons->OnItemChanged = [this](TEditButtonsEh *, TEditButtonEh *) { UpdateEditButtons(); };
    // The image changes the text margins, and with them the height the editor needs.
    m_editImage->OnLayoutChanged = [this] {
        UpdateMargins();
        AdjustHeight();
    };
    m_mruList->OnDropDownRequest = [this](TMRUListEh *) { MRUListDropDown(); };
    m_mruList->OnCloseUpRequest = [this](TMRUListEh *, bool Accept) { MRUListCloseUp(Accept); };
    // These run once so the widget's read-only state, buttons and height are right before any data
    // arrives.
    UpdateReadOnlyState();
    UpdateEditButtons();
    AdjustHeight();
}

TCustomDBEditEh::~TCustomDBEditEh()
{
    // The link must not call back into a half-destroyed editor.
    m_dataLink->OnDataChange = nullptr;
    m_dataLink->OnEditingChange = nullptr;
    m_dataLink->OnUpdateData = nullptr;
    m_dataLink->OnActiveChange = nullptr;
    // Detaching the source comes after the callbacks are cleared, so the detach itself reaches
    // none of the handlers.
    m_dataLink->SetDataSource(nullptr);
    m_editButton->OnSettingsChanged = nullptr;
    m_editButtons->OnItemChanged = nullptr;
    m_editImage->OnLayoutChanged = nullptr;
    m_mruList->OnDropDownRequest = nullptr;
    m_mruList->OnCloseUpRequest = nullptr;
    // Deleting a null pointer does nothing, so this also covers a list box that was never created.
    delete m_mruListbox.data();
}

// ---- Binding ------------------------------------------------------------------------------------------------

void TCustomDBEditEh::SetDataSource(TDataSource *Value)
{
    // The link may now point at another dataset or at none, so the text is reloaded at once.
    m_dataLink->SetDataSource(Value);
    DataChanged();
    UpdateEditButtonsState();
}

// The max length is reset before the field name changes, because ResetMaxLength compares against
// the size of the field still bound.
void TCustomDBEditEh::SetDataField(const QString &Value)
{
    ResetMaxLength();
    m_dataLink->SetFieldName(Value);
    UpdateEditButtonsState();
    update();
}

void TCustomDBEditEh::ActiveChanged()
{
    ResetMaxLength();
    UpdateEditButtonsState();
}

// Clears only a max length that equals the bound string field's size, so a length set by hand
// survives. With a field of size 30, a MaxLength of 30 becomes 0 and a MaxLength of 10 stays.
void TCustomDBEditEh::ResetMaxLength()
{
    // A length taken from one field must not stick to the next.
    if (MaxLength() <= 0 || !DataSource() || !DataSource()->DataSet())
        return;
    TField *field = DataSource()->DataSet()->FindField(DataField());
    if (field && IsStringType(field->DataType()) && field->Size() == MaxLength())
        SetMaxLength(0);
}

Qt::Alignment TCustomDBEditEh::Alignment() const
{
    // An alignment set explicitly always wins; otherwise the field decides.
    return m_alignmentAssigned ? m_alignment : DefaultAlignment();
}

void TCustomDBEditEh::SetAlignment(Qt::Alignment Value)
{
    m_alignment = Value;
    m_alignmentAssigned = true;
    UpdateDisplayAlignment();
}

// Maps the field's alignment onto Qt. No field, or a left-justified one, gives AlignLeft.
Qt::Alignment TCustomDBEditEh::DefaultAlignment() const
{
    if (TField *field = Field()) {
        switch (field->Alignment()) {
        case taRightJustify:
            return Qt::AlignRight;
        case taCenter:
            return Qt::AlignHCenter;
        case taLeftJustify:
            break;
        }
    }
    return Qt::AlignLeft;
}

void TCustomDBEditEh::UpdateDisplayAlignment()
{
    // Focused, the text is edited left-aligned (unless the editor edits in its alignment); unfocused it shows in
    // the editor's alignment.
    const Qt::Alignment horizontal = m_focused && !EditsInAlignment() ? Qt::AlignLeft : Alignment();
    // Vertical centring is always added to the chosen horizontal alignment.
    setAlignment(horizontal | Qt::AlignVCenter);
}

// Setting the same mask again is skipped. Once a mask is assigned, DataChanged stops replacing it
// with the field's mask.
void TCustomDBEditEh::SetEditMask(const QString &Value)
{
    if (m_editMaskAssigned && Value == EditMaskText())
        return;
    SetMask(Value);
    m_editMaskAssigned = true;
    // An unbound editor pushes its current text into the link. A bound one reloads from the field,
    // so the text is reformatted under the new mask.
    if (IsDataIndependent())
        StoreTextToField();
    else
        DataChanged();
}

void TCustomDBEditEh::SetMask(const QString &Mask)
{
    SetMaskText(Mask);
}

void TCustomDBEditEh::SetReadOnly(bool Value)
{
    // Only a real change passes through EditingChanged, the same handler the link's editing
    // callback uses.
    if (Value == m_readOnly)
        return;
    m_readOnly = Value;
    EditingChanged();
}

void TCustomDBEditEh::SetColor(const QColor &Color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Color);
    setPalette(p);
}

void TCustomDBEditEh::SetInplaceEditHolder(QWidget *Holder)
{
    // A null holder clears both pointers. A non-null one must implement IInplaceEditHolderEh, or
    // the call throws and the previous holder stays.
    if (Holder == m_holder)
        return;
    if (!Holder) {
        m_holder = nullptr;
        m_holderIntf = nullptr;
        return;
    }
    auto *intf = dynamic_cast<IInplaceEditHolderEh *>(Holder);
    if (!intf)
        throw Exception(QStringLiteral("InplaceEditHolder have to support IInplaceEditHolderEh interface"));
    m_holder = Holder;
    m_holderIntf = intf;
    // The holder can refuse editing, so the widget's read-only state is recomputed.
    UpdateReadOnlyState();
}

// ---- Loading and writing back -------------------------------------------------------------------------------

void TCustomDBEditEh::DataChanged()
{
    // With a field: the field's mask is taken unless one was assigned, and a string field's size
    // becomes the max length unless one is set. Memo fields always show AsString.
    if (TField *field = Field()) {
        UpdateDisplayAlignment();
        if (!m_editMaskAssigned)
            SetMask(field->EditMask());
        if (IsStringType(field->DataType()) && MaxLength() == 0 && field->Size() > 0)
            SetMaxLength(field->Size());
        // Only a focused editor whose link can modify loads the edit text through PutText.
        // Otherwise the display text is shown, masked or plain.
        if (m_focused && m_dataLink->CanModify())
            PutText(field->DataType() == ftMemo ? field->AsString() : field->Text());
        else if (IsMasked())
            SetMaskedText(field->DataType() == ftMemo ? field->AsString() : field->DisplayText());
        else
            SetEditText(field->DataType() == ftMemo ? field->AsString() : field->DisplayText());
    } else {
        if (!m_editMaskAssigned)
            SetMask(QString());
        // Without a field, an unbound editor shows the link's UnboundValue and a bound one shows
        // empty text.
        SetEditText(IsDataIndependent() ? VariantToText(m_dataLink->UnboundValue) : QString());
    }
    UpdateReadOnlyState();
    // Loaded text is not a user change, so the modified flag is cleared last.
    SetModified(false);
}

void TCustomDBEditEh::PutText(const QString &S)
{
    SetMaskedText(S);
}

void TCustomDBEditEh::PutValue(const QVariant &V)
{
    PutText(VariantToText(V));
}

// Validates only while focused. A handler that reports the data as handled replaces the store into
// the field. The MRU list takes the text only when AutoAdd is on, the list is active and the
// editor is visible.
void TCustomDBEditEh::UpdateData()
{
    if (m_focused)
        ValidateEdit();
    if (!DoUpdateData())
        StoreTextToField();
    SetModified(false);
    if (m_mruList->AutoAdd && m_mruList->Active() && isVisible())
        m_mruList->Add(Text());
}

// InHandler is true only while the handler runs and is restored even when it throws. Without a
// handler, the result is false.
bool CallUpdateDataHandler(const TUpdateDataEventEh &Handler, QObject *Sender, bool &InHandler)
{
    bool handled = false;
    if (Handler) {
        const QScopedValueRollback<bool> inside(InHandler, true);
        Handler(Sender, handled);
    }
    return handled;
}

bool TCustomDBEditEh::DoUpdateData()
{
    // m_inUpdateData is what WriteBackFromSetter checks, so a handler that sets the text does not
    // start another write-back.
    return CallUpdateDataHandler(OnUpdateData, this, m_inUpdateData);
}

void TCustomDBEditEh::StoreTextToField()
{
    // An unbound editor stores EditText, a bound one Text.
    m_dataLink->SetText(IsDataIndependent() ? EditText() : Text());
}

// An unbound editor needs no dataset. A bound one checks that it may write, which can throw, and
// puts the dataset into edit mode before the text is placed.
void TCustomDBEditEh::BeginSetterWrite()
{
    if (IsDataIndependent())
        return;
    m_dataLink->CheckWritable();
    DataSource()->DataSet()->Edit();
}

void TCustomDBEditEh::WriteBackFromSetter()
{
    // Inside an update-data handler the write-back is already under way.
    if (m_inUpdateData)
        return;
    try {
        UpdateData();
    } catch (...) {
        // On failure the link reloads the field's value, so the editor does not show text that was
        // never written; the error still propagates.
        m_dataLink->Reset();
        throw;
    }
}

void TCustomDBEditEh::SetText(const QString &S)
{
    // Order matters: edit mode first, then the text, then the write to the field.
    BeginSetterWrite();
    PutText(S);
    WriteBackFromSetter();
}

void TCustomDBEditEh::WriteValue(const QVariant &V)
{
    BeginSetterWrite();
    PutValue(V);
    WriteBackFromSetter();
}

void TCustomDBEditEh::Change()
{
    // The link is marked modified before the base class and the user's OnChange see the change.
    m_dataLink->MarkModified();
    TCustomMaskEdit::Change();
    if (OnChange)
        OnChange(this);
    UpdateImageIndex();
}

bool TCustomDBEditEh::IsValidChar(QChar Ch) const
{
    TField *field = Field();
    // With no field, every character is accepted.
    return !field || field->IsValidChar(Ch);
}

bool TCustomDBEditEh::StartEditing()
{
    // Entering the dataset's edit mode reloads the record; the caret and selection the user has stay.
    const QString before = EditText();
    // -1 stands for no selection; the caret position is then restored alone.
    const int start = hasSelectedText() ? selectionStart() : -1;
    const int length = int(selectedText().size());
    const int cursor = cursorPosition();
    const bool editing = m_dataLink->Edit();
    // The caret and selection are put back only when the reload left the text unchanged. For a
    // selection from 2 of length 3 with the caret at 2, setSelection(5, -3) keeps the caret at 2;
    // with the caret at 5, setSelection(2, 3) keeps it at 5.
    if (EditText() == before) {
        if (start < 0)
            setCursorPosition(cursor);
        else if (cursor == start)
            setSelection(start + length, -length);
        else
            setSelection(start, length);
    }
    return editing;
}

bool TCustomDBEditEh::EditCanModify()
{
    // A read-only editor never enters edit mode.
    return !m_readOnly && StartEditing();
}

void TCustomDBEditEh::Reset()
{
    // The link reloads the field's value, and the whole text is then selected.
    m_dataLink->Reset();
    selectAll();
}

void TCustomDBEditEh::UpdateReadOnlyState()
{
    const bool holderRefuses = m_holderIntf && !m_holderIntf->HolderAllowsEdit(this);
    // The widget is read-only when its own flag is set, when the link is not editing and no
    // OnUpdateData handler could take the text, or when the holder refuses.
    setReadOnly(m_readOnly || (!m_dataLink->Editing() && !OnUpdateData) || holderRefuses);
}

void TCustomDBEditEh::SetFocused(bool Value)
{
    if (Value == m_focused)
        return;
    // The display alignment depends on the focus flag, so the flag is set first.
    m_focused = Value;
    UpdateDisplayAlignment();
    m_dataLink->Reset(); // edit text while focused, display text otherwise
}

// ---- Keys ---------------------------------------------------------------------------------------------------

bool TCustomDBEditEh::WantsSpecialKey(int Key) const
{
    // Answering true at ShortcutOverride keeps a window shortcut from taking the key. Escape is
    // wanted while a drop-down is open, an MRU item is selected or the text is modified; Return
    // and Enter only in the first two cases.
    const bool mruSelected = m_mruList->ListShown && m_mruListbox && m_mruListbox->currentRow() >= 0;
    if (Key == Qt::Key_Escape)
        return m_droppedDown || mruSelected || Modified();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        return m_droppedDown || mruSelected;
    return false;
}

void TCustomDBEditEh::ForwardKey(QWidget *Target, QKeyEvent *Event)
{
    // The editor keeps the focus while its drop-down shows; navigation keys go on to the drop-down.
    QKeyEvent copy(Event->type(), Event->key(), Event->modifiers(), Event->text());
    // The copy carries type, key, modifiers and text and is delivered synchronously. The original
    // event's accepted state is left as keyPressEvent set it.
    QApplication::sendEvent(Target, &copy);
}

// Returns false, so keyPressEvent goes on to the holder, shortcuts and the editor's own keys.
bool TCustomDBEditEh::DropDownKey(QKeyEvent *Event)
{
    Q_UNUSED(Event);
    return false;
}

bool TCustomDBEditEh::StepByWheel(bool Up)
{
    // Returns false, so wheelEvent hands the wheel to the base class.
    Q_UNUSED(Up);
    return false;
}

bool TCustomDBEditEh::event(QEvent *Event)
try {
    const HandlerEdge edge;
    // The holder sees every event first and can swallow it.
    if (m_holderIntf && m_holderIntf->PreviewEditorMessage(this, Event))
        return true;
    if (Event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (WantsSpecialKey(key->key())) {
            key->accept();
            return true;
        }
    }
    return throughQt([&] { return TCustomMaskEdit::event(Event); });
} catch (...) {
    endAtHandlerEdge();
    return true;
}

void TCustomDBEditEh::keyPressEvent(QKeyEvent *Event)
try {
    const HandlerEdge edge;
    int key = Event->key();
    // The keypad modifier is dropped so keypad keys match the same combinations as the main keys.
    const Qt::KeyboardModifiers shift = Event->modifiers() & ~Qt::KeypadModifier;
    // Accepted by default; the branches below ignore it where the key should travel on.
    Event->accept();

    // While the MRU list shows, Enter accepts, Escape cancels, and navigation keys without Alt
    // (Ctrl+Home and Ctrl+End too) move in the list.
    if (m_mruList->ListShown && m_mruListbox) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            MRUListCloseUp(key != Qt::Key_Escape);
            return;
        }
        const bool listKey = (!(shift & Qt::AltModifier)
                                 && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up
                                     || key == Qt::Key_Down))
                             || ((shift & Qt::ControlModifier) && (key == Qt::Key_Home || key == Qt::Key_End));
        if (listKey) {
            ForwardKey(m_mruListbox, Event);
            return;
        }
    }
    if (m_droppedDown && DropDownKey(Event))
        return;

    // The key-down part: the holder first, then the buttons' shortcuts, then the editor's own keys.
    if (m_holderIntf) {
        m_holderIntf->PreviewEditorKeyDown(this, key, shift);
        // The holder signals that it consumed the key by zeroing it.
        if (key == 0)
            return;
    }
    if (ApplyButtonShortCut(Event))
        return;
    if (KeyDown(Event, key, shift))
        return;
    if (key == Qt::Key_A && shift == Qt::ControlModifier) {
        selectAll();
        return;
    }
    const bool pasting = (key == Qt::Key_V && shift == Qt::ControlModifier)
                         || (key == Qt::Key_Insert && shift == Qt::ShiftModifier);
    const bool cutting = (key == Qt::Key_X && shift == Qt::ControlModifier)
                         || (key == Qt::Key_Delete && shift == Qt::ShiftModifier);
    // Deleting, pasting, cutting and backspacing change the text, so edit mode is entered first.
    if ((key == Qt::Key_Delete || pasting || cutting || key == Qt::Key_Backspace) && !m_readOnly)
        StartEditing();

    // The key-press part: the character the key types.
    const QString text = Event->text();
    // A character counts only when the key typed exactly one without Ctrl or Alt.
    QChar ch = text.size() == 1 && !(shift & (Qt::ControlModifier | Qt::AltModifier)) ? text.at(0) : QChar();
    if (key == Qt::Key_Escape)
        ch = QChar(27);
    if (!ch.isNull()) {
        if (m_holderIntf) {
            m_holderIntf->PreviewEditorKeyPress(this, ch);
            if (ch.isNull())
                return;
        }
        if (OnKeyPress) {
            OnKeyPress(this, ch);
            if (ch.isNull())
                return;
        }
        // Escape resets the text. When nothing was modified, the key is ignored and travels on.
        if (ch.unicode() == 27) {
            const bool wanted = Modified();
            Reset();
            if (!wanted)
                Event->ignore(); // the window's cancel button may take it
            return;
        }
        // Printable characters (32 and up, except 127) are checked against the bound field; a
        // rejected one only beeps.
        if (ch.unicode() >= 32 && ch.unicode() != 127) {
            if (!IsDataIndependent() && Field() && !IsValidChar(ch)) {
                Services::messages()->beep();
                return;
            }
            if (!m_readOnly)
                StartEditing();
        }
        // A subclass that handles the character stops the base edit from typing it.
        if (KeyPress(Event, ch))
            return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
        Event->ignore(); // never typed into the text
        return;
    }
    const QString before = EditText();
    if (!ch.isNull() && (text.isEmpty() || ch != text.at(0))) {
        // The character was changed on its way (a decimal separator for a full stop, say).
        QKeyEvent changed(Event->type(), key, Event->modifiers(), QString(ch), Event->isAutoRepeat());
        TCustomMaskEdit::keyPressEvent(&changed);
        // The accepted state of the substituted event is copied back to the real one.
        Event->setAccepted(changed.isAccepted());
    } else {
        TCustomMaskEdit::keyPressEvent(Event);
    }
    // The MRU list is refreshed only when the key really changed the text.
    if (EditText() != before)
        UpdateMRUList();
} catch (...) {
    endAtHandlerEdge();
}

bool TCustomDBEditEh::KeyDown(QKeyEvent *Event, int Key, Qt::KeyboardModifiers Shift)
{
    // Override point; false lets the key continue to the character handling.
    Q_UNUSED(Event);
    Q_UNUSED(Key);
    Q_UNUSED(Shift);
    return false;
}

bool TCustomDBEditEh::KeyPress(QKeyEvent *Event, QChar &Ch)
{
    // Override point; false lets the base edit type the character.
    Q_UNUSED(Event);
    Q_UNUSED(Ch);
    return false;
}

void TCustomDBEditEh::keyReleaseEvent(QKeyEvent *Event)
try {
    const HandlerEdge edge;
    int key = Event->key();
    // As on key-down, the holder consumes the release by zeroing the key.
    if (m_holderIntf) {
        m_holderIntf->PreviewEditorKeyUp(this, key, Event->modifiers());
        if (key == 0)
            return;
    }
    TCustomMaskEdit::keyReleaseEvent(Event);
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::wheelEvent(QWheelEvent *Event)
try {
    const HandlerEdge edge;
    // Only an unmodified vertical turn may step the value; anything else scrolls as the base class
    // does.
    if (Event->modifiers() == Qt::NoModifier && Event->angleDelta().y() != 0
        && StepByWheel(Event->angleDelta().y() > 0)) {
        Event->accept();
        return;
    }
    TCustomMaskEdit::wheelEvent(Event);
} catch (...) {
    endAtHandlerEdge();
}

// ---- Focus --------------------------------------------------------------------------------------------------

void TCustomDBEditEh::focusInEvent(QFocusEvent *Event)
try {
    const HandlerEdge edge;
    // SetFocused runs after the base class, switching to edit text and edit alignment.
    TCustomMaskEdit::focusInEvent(Event);
    SetFocused(true);
    // Auto-select is skipped while the left button is down, so a click places the caret where it
    // lands.
    if (m_autoSelect && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
    UpdateBorderState();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::focusOutEvent(QFocusEvent *Event)
try {
    const HandlerEdge edge;
    TCustomMaskEdit::focusOutEvent(Event);
    // Losing focus to a popup, or during the refocus after a failed write, leaves the editor in
    // its focused state.
    if (Event->reason() == Qt::PopupFocusReason || m_takingFocusBack)
        return;
    // The drop-downs close before the write-back, so their choice cannot arrive after it.
    MRUListCloseUp(false);
    if (m_droppedDown)
        CloseUp(false);
    try {
        if (IsMasked())
            ValidateEdit();
        if (OnExit)
            OnExit(this);
        m_dataLink->UpdateRecord();
    } catch (const std::exception &error) {
        ReportWriteBackFailure(exceptionMessage(error));
        return;
    }
    SetFocused(false);
    UpdateBorderState();
} catch (...) {
    endAtHandlerEdge();
}

void TCustomDBEditEh::ReportWriteBackFailure(const QString &Message)
{
    // The error may not cross the event loop; the user's text stays and the focus comes back to it.
    selectAll();
    // The flag makes focusOutEvent ignore the focus that the message takes, until the focus is
    // back on the editor.
    m_takingFocusBack = true;
    QTimer::singleShot(0, this, [this, Message] {
        Services::messages()->error(Message);
        setFocus(Qt::OtherFocusReason);
        selectAll();
        m_takingFocusBack = false;
    });
}
