// The lookup combo box: binding, list resolution, the key value between list, control and field, writing back
// and the drop-down grid.
#include "DBLookupEh.h"

#include "DatabaseError.h"
#include "RowsInPlace.h"
#include "Variant.h"

#include <QFontMetrics>

namespace {

// Thrown when a key field or list source is set while a lookup field supplies them.
const QString kLookupDefined = QStringLiteral("Property already defined by lookup field");
const QString kCircular = QStringLiteral("Circular datalinks are not allowed");

// Keys compare by value; an error in comparing makes them different.
bool SameKeyValue(const QVariant &a, const QVariant &b)
{
    // Lists compare element-wise through SameVariantValues. Null and invalid both count as null:
    // two nulls are equal, and null against 5 is not. Other values compare as Variant, and a
    // comparison that throws counts as different.
    const bool aList = a.typeId() == QMetaType::QVariantList;
    const bool bList = b.typeId() == QMetaType::QVariantList;
    if (aList || bList)
        return SameVariantValues(a, b);
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull == bNull;
    try {
        return Variant::fromQVariant(a) == Variant::fromQVariant(b);
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- Links ---------------------------------------------------------------------------------------------------

TDataSourceLinkEh::TDataSourceLinkEh(TCustomDBLookupComboboxEh *Combo)
    : OwnerCombo(Combo)
{
    // The link may name several fields separated by ';', as ResolveDataFields builds them.
    SetMultiFields(true);
}

void TDataSourceLinkEh::LayoutChanged()
{
    // The data fields are re-resolved after the layout change; OwnerCombo is null while the combo
    // is being destroyed.
    TFieldDataLinkEh::LayoutChanged();
    if (OwnerCombo)
        OwnerCombo->ResolveDataFields();
}

TListSourceLinkEh::TListSourceLinkEh(TCustomDBLookupComboboxEh *Combo)
    : OwnerCombo(Combo)
{
    SetVisualControl(true);
}

void TListSourceLinkEh::ActiveChanged()
{
    // Activation and layout changes of the list dataset re-resolve the list fields; data changes
    // go to ListDataChanged.
    if (OwnerCombo)
        OwnerCombo->ResolveListFields();
}

void TListSourceLinkEh::LayoutChanged()
{
    if (OwnerCombo)
        OwnerCombo->ResolveListFields();
}

void TListSourceLinkEh::DataSetChanged()
{
    if (OwnerCombo)
        OwnerCombo->ListDataChanged();
}

// ---- Drop-down settings --------------------------------------------------------------------------------------

TLookupComboboxDropDownBoxEh::TLookupComboboxDropDownBoxEh(IDropDownBoxOwnerEh *Owner)
    : TColumnDropDownBoxEh(nullptr)
    , m_owner(Owner)
    , m_specRow(std::make_unique<TSpecRowEh>(dynamic_cast<QWidget *>(Owner)))
{
}

void TLookupComboboxDropDownBoxEh::SetListSource(TDataSource *Value)
{
    // The owner is told so it can move its list link to the new source.
    TColumnDropDownBoxEh::SetListSource(Value);
    if (m_owner)
        m_owner->DropDownBoxListSourceChanged(Value);
}

TDBGridColumnsEh *TLookupComboboxDropDownBoxEh::Columns() const
{
    // Columns and options live on the owner's drop-down grid; without owner or grid they are null
    // and 0.
    TDBLookupGridEh *grid = m_owner ? m_owner->GetDropDownBoxGrid() : nullptr;
    return grid ? &grid->Columns() : nullptr;
}

TDBLookupGridEhOptions TLookupComboboxDropDownBoxEh::Options() const
{
    return m_owner ? m_owner->GetDropDownBoxOptions() : 0;
}

void TLookupComboboxDropDownBoxEh::SetOptions(TDBLookupGridEhOptions Value)
{
    if (m_owner)
        m_owner->SetDropDownBoxOptions(Value);
}

void TLookupComboboxDropDownBoxEh::Assign(const TLookupComboboxDropDownBoxEh &Source)
{
    // The base class copies its part, including the list source; the box's own settings and
    // special row follow.
    TColumnDropDownBoxEh::Assign(Source);
    Align = Source.Align;
    AutoDrop = Source.AutoDrop;
    Rows = Source.Rows;
    ShowTitles = Source.ShowTitles;
    Sizable = Source.Sizable;
    Width = Source.Width;
    m_specRow->Assign(*Source.m_specRow);
}

// ---- The combo -----------------------------------------------------------------------------------------------

TCustomDBLookupComboboxEh::TCustomDBLookupComboboxEh(QWidget *Parent)
    : TCustomDBEditEh(Parent, std::make_unique<TDataSourceLinkEh>(nullptr))
    , m_listLink(std::make_unique<TListSourceLinkEh>(this))
{
    // The link was created without an owner because the combo was not built yet. It is the same
    // object as DataLink(), now reachable with its combo-specific members.
    m_sourceLink = static_cast<TDataSourceLinkEh *>(DataLink());
    m_sourceLink->OwnerCombo = this;
    m_dropDownBox = std::make_unique<TLookupComboboxDropDownBoxEh>(this);
    m_dropDownBox->SpecRow().OnRowChanged = [this](TSpecRowEh *) { SpecRowChanged(); };
    // The grid is a child of the combo and stays hidden until DropDown.
    m_dropDownGrid = new TPopupDataGridEh(this);
    m_dropDownGrid->setObjectName(QStringLiteral("DropDownGrid"));
    m_dropDownGrid->hide();
    m_dropDownGrid->SetCtl3D(true);
    // A mouse choice in the grid closes the list inside userAction.
    m_dropDownGrid->OnMouseCloseUp = [this](TPopupDataGridEh *, bool Accept) {
        userAction([&] { CloseUp(Accept); });
    };
    m_dropDownGrid->OnUserKeyValueChange = [](TPopupDataGridEh *) {};
    // Alt+Down opens the list through the edit button.
    EditButton()->SetVisible(true);
    EditButton()->SetShortCut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // Plain edit mode is computed before the read-only state, which depends on it.
    updatePlainEditMode();
    UpdateReadOnlyState();
}

TCustomDBLookupComboboxEh::~TCustomDBLookupComboboxEh()
{
    // Owner pointers are cleared before the list source is detached, so the link's callbacks no
    // longer reach the combo.
    m_listLink->OwnerCombo = nullptr;
    m_listLink->SetDataSource(nullptr);
    m_sourceLink->OwnerCombo = nullptr;
    m_dropDownBox->SpecRow().OnRowChanged = nullptr;
    if (m_dropDownGrid) {
        m_dropDownGrid->OnMouseCloseUp = nullptr;
        m_dropDownGrid->SetListSource(nullptr);
    }
}

// ---- Binding -------------------------------------------------------------------------------------------------

void TCustomDBLookupComboboxEh::SetDataSource(TDataSource *Value)
{
    TCustomDBEditEh::SetDataSource(Value);
    // The data source may bring or drop a lookup field, which changes key fields and list source.
    ResolveDataFields();
}

void TCustomDBLookupComboboxEh::SetDataField(const QString &Value)
{
    if (Value == m_dataField)
        return;
    // The name is kept here; ResolveDataFields decides which names the link gets.
    m_dataField = Value;
    ResolveDataFields();
}

void TCustomDBLookupComboboxEh::SetKeyField(const QString &Value)
{
    // In lookup mode the key fields come from the lookup field.
    if (m_lookupMode)
        throw EDatabaseError(kLookupDefined);
    if (Value == m_keyField)
        return;
    m_keyField = Value;
    ResolveListFields();
}

void TCustomDBLookupComboboxEh::SetListField(const QString &Value)
{
    if (Value == m_listField)
        return;
    m_listField = Value;
    ResolveListFields();
}

void TCustomDBLookupComboboxEh::SetListFieldIndex(int Value)
{
    if (Value == m_listFieldIndex)
        return;
    m_listFieldIndex = Value;
    ResolveListFields();
}

void TCustomDBLookupComboboxEh::SetListSource(TDataSource *Value)
{
    // In lookup mode the list comes from the lookup field's dataset.
    if (m_lookupMode)
        throw EDatabaseError(kLookupDefined);
    m_listSource = Value;
    UpdateListSource();
}

void TCustomDBLookupComboboxEh::SetStyle(TDBLookupComboboxEhStyle Value)
{
    m_style = Value;
    UpdateReadOnlyState();
}

QString TCustomDBLookupComboboxEh::ListKeyFieldNames() const
{
    // In lookup mode the lookup field's key fields name the list keys; otherwise KeyField does.
    return m_lookupMode && m_lookupField ? m_lookupField->LookupKeyFields() : m_keyField;
}

TDataSet *TCustomDBLookupComboboxEh::ListDataSet() const
{
    return m_listLink->DataSet();
}

int TCustomDBLookupComboboxEh::EffectiveListFieldIndex() const
{
    // The position of the displayed field among the list fields, or 0 when it is not among them.
    const int index = m_listFields.indexOf(m_displayListField);
    return index >= 0 ? index : 0;
}

void TCustomDBLookupComboboxEh::checkCircularLink() const
{
    // A list dataset fed by the control's own source would move under the control while it chooses.
    TDataSource *list = m_listLink->DataSource();
    TDataSet *bound = DataSource() ? DataSource()->DataSet() : nullptr;
    if (list && bound && list->IsLinkedTo(bound))
        throw EDatabaseError(kCircular);
}

void TCustomDBLookupComboboxEh::updatePlainEditMode()
{
    // The combo is a plain edit only when nothing at all is bound: no source, data field, list
    // source, list field or key field.
    m_plainEditMode = !DataSource() && m_dataField.isEmpty() && !m_listSource && m_listField.isEmpty()
                      && m_keyField.isEmpty();
}

void TCustomDBLookupComboboxEh::ResolveDataFields()
{
    // The guard stops re-entry from the callbacks this method triggers.
    if (m_resolvingData)
        return;
    m_resolvingData = true;
    // finish runs on success and after a failure, before the rethrow. It gives the link the key
    // field names, or the data field when there are none, clears the guard before Reset, and
    // reloads unless in plain mode.
    auto finish = [this] {
        const QString names = m_keyDataFieldNames.isEmpty() ? m_dataField : m_keyDataFieldNames;
        if (DataLink()->FieldName() != names)
            DataLink()->SetFieldName(names);
        updatePlainEditMode();
        UpdateReadOnlyState();
        UpdateEditButtonsState();
        m_resolvingData = false;
        if (!m_plainEditMode)
            DataLink()->Reset();
    };
    try {
        m_dataFields.clear();
        m_keyDataFields.clear();
        m_keyDataFieldNames.clear();
        TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
        TField *lookup = nullptr;
        // With data field "CustName" being a lookup field whose KeyFields is "CustID", the key
        // fields are [CustID] and the link gets "CustID". A plain "A;B" keeps both fields as keys
        // and names. Only a single named field can be a lookup.
        if (ds && ds->Active() && !m_dataField.isEmpty()) {
            checkCircularLink();
            FieldsArrayFromNames(ds, this, m_dataField, m_dataFields);
            if (m_dataFields.size() == 1 && m_dataFields.first()->FieldKind() == fkLookup)
                lookup = m_dataFields.first();
            if (lookup)
                FieldsArrayFromNames(ds, this, lookup->KeyFields(), m_keyDataFields);
            else
                m_keyDataFields = m_dataFields;
            QStringList names;
            for (TField *field : m_keyDataFields)
                names.append(field->FieldName());
            m_keyDataFieldNames = names.join(QLatin1Char(';'));
        }
        // The list source is chosen again only when lookup mode or the lookup field changed.
        const bool lookupChanged = (lookup != nullptr) != m_lookupMode || lookup != m_lookupField;
        m_lookupMode = lookup != nullptr;
        m_lookupField = lookup;
        m_lookupSource.SetDataSet(lookup ? lookup->LookupDataSet() : nullptr);
        if (lookupChanged)
            UpdateListSource();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// While focused, the drop-down box's own list source wins; otherwise the lookup dataset in lookup
// mode, else ListSource.
void TCustomDBLookupComboboxEh::UpdateListSource()
{
    TDataSource *source = nullptr;
    if (IsFocused() && m_dropDownBox->ListSource())
        source = m_dropDownBox->ListSource();
    else if (m_lookupMode)
        source = &m_lookupSource;
    else
        source = m_listSource;
    if (m_listLink->DataSource() != source)
        m_listLink->SetDataSource(source);
    ResolveListFields();
}

void TCustomDBLookupComboboxEh::ResolveListFields()
{
    // Skipped while the list is open, so the fields of the visible grid stay as they are.
    if (m_listVisible)
        return;
    // State is cleared first, so an inactive list or a failure leaves the combo without a list.
    m_listActive = false;
    m_displayListField = nullptr;
    m_listFields.clear();
    m_listKeyFields.clear();
    auto finish = [this] {
        updatePlainEditMode();
        UpdateReadOnlyState();
        UpdateEditButtonsState();
        ShowKeyText();
        // Another list may want another width.
        updateGeometry();
    };
    try {
        TDataSet *ds = ListDataSet();
        const QString keyField = ListKeyFieldNames();
        if (m_listLink->Active() && ds && !keyField.isEmpty()) {
            checkCircularLink();
            FieldsArrayFromNames(ds, this, keyField, m_listKeyFields);
            FindFieldsList(&m_listFields, ds, this, m_listField);
            // In lookup mode the lookup's result field is displayed; it is added in front when
            // ListField does not name it, and a missing one throws.
            if (m_lookupMode) {
                const QString result = m_lookupField->LookupResultField();
                TField *display = ds->FindField(result);
                if (!display)
                    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(result));
                if (!m_listFields.contains(display))
                    m_listFields.prepend(display);
                m_displayListField = display;
            } else {
                // Without list fields, the key fields are shown.
                if (m_listFields.isEmpty())
                    m_listFields = m_listKeyFields;
                // An index beyond the list fields shows the first of them.
                m_displayListField = m_listFields.value(
                    m_listFieldIndex >= 0 && m_listFieldIndex < m_listFields.size() ? m_listFieldIndex : 0);
            }
            m_listActive = m_displayListField != nullptr;
        }
    } catch (...) {
        m_listActive = false;
        m_displayListField = nullptr;
        m_listFields.clear();
        finish();
        throw;
    }
    finish();
}

// Showing the text for a key is not a user edit, so the editor's and the link's modified flags are
// both restored.
void TCustomDBLookupComboboxEh::SetTextKeepingModified(const QString &S)
{
    const bool modified = Modified();
    const bool linkModified = DataLink()->Modified();
    SetEditText(S);
    SetModified(modified);
    DataLink()->SetModified(linkModified);
}

// The text comes, in order, from the lookup or list source located while the focused combo uses
// the drop-down box's list; from the special row when it matches the key, or when the key is
// missing and the row shows for that case; or from the display field of the located record.
// Otherwise it is empty.
void TCustomDBLookupComboboxEh::ShowKeyText()
{
    if (m_plainEditMode)
        return;
    TSpecRowEh &specialRow = m_dropDownBox->SpecRow();
    const Variant key = Variant::fromQVariant(m_keyValue);
    QString text;
    if (m_listActive && IsFocused() && UsesDropDownBoxSource()
        && FindKeyInSource(m_lookupMode ? &m_lookupSource : m_listSource.data())) {
        TDataSource *source = m_lookupMode ? &m_lookupSource : m_listSource.data();
        if (TField *field = source->DataSet()->FindField(m_displayListField->FieldName()))
            text = field->DisplayText();
    } else if (m_listActive && specialRow.Visible()
               && (specialRow.MatchesValue(key) || (specialRow.ShowIfNotInKeyList() && !FindKeyRecord()))) {
        text = specialRow.GetCellText(EffectiveListFieldIndex());
    } else if (m_listActive && FindKeyRecord()) {
        text = m_displayListField->DisplayText();
    }
    SetTextKeepingModified(text);
    update();
}

// ---- Key -----------------------------------------------------------------------------------------------------

bool TCustomDBLookupComboboxEh::CanChangeKey(bool Edit)
{
    // Bound, every key data field must allow changes, and having none refuses. With Edit,
    // StartEditing must also succeed.
    bool can = (m_plainEditMode || m_listActive) && !ReadOnly();
    if (can && DataSource()) {
        can = !m_keyDataFields.isEmpty()
              && std::all_of(m_keyDataFields.begin(), m_keyDataFields.end(),
                             [](TField *f) { return f->CanModify(); });
    }
    if (Edit && can && !m_keyDataFields.isEmpty())
        can = StartEditing();
    return can;
}

bool TCustomDBLookupComboboxEh::IsKeyValueCompatible(const TFieldsArrEh &KeyFields, const QVariant &Value) const
{
    return KeyValueFitsKeyFields(KeyFields, Value);
}

bool TCustomDBLookupComboboxEh::FindKeyRecord()
{
    // A successful Locate also moves the list dataset onto the key's record, which callers then
    // read through m_displayListField.
    TDataSet *ds = ListDataSet();
    if (m_keyValue.isNull() || !m_keyValue.isValid() || !ds || !ds->Active()
        || !IsKeyValueCompatible(m_listKeyFields, m_keyValue))
        return false;
    // Only a key the list lacks is a miss: a list that cannot be searched is an error the user must see, not a
    // key to show as absent (and so to write back as such).
    return ds->Locate(ListKeyFieldNames(), m_keyValue, 0);
}

bool TCustomDBLookupComboboxEh::FindKeyInSource(TDataSource *Source)
{
    TDataSet *ds = Source ? Source->DataSet() : nullptr;
    // Like FindKeyRecord, but on the given source; compatibility is still checked against the list
    // key fields.
    if (!ds || m_keyValue.isNull() || !m_keyValue.isValid() || !ds->Active()
        || !IsKeyValueCompatible(m_listKeyFields, m_keyValue))
        return false;
    return ds->Locate(ListKeyFieldNames(), m_keyValue, 0);
}

bool TCustomDBLookupComboboxEh::UsesDropDownBoxSource() const
{
    return m_listLink->DataSource() && m_listLink->DataSource() == m_dropDownBox->ListSource();
}

void TCustomDBLookupComboboxEh::SetKeyValue(const QVariant &Value)
{
    // An equal key changes nothing, raises no modified flag and fires no OnKeyValueChanged.
    if (SameKeyValue(Value, m_keyValue))
        return;
    m_keyValue = Value;
    KeyValueUpdated();
}

void TCustomDBLookupComboboxEh::KeyValueUpdated()
{
    // Any new key counts as a modification of both editor and link.
    DataLink()->MarkModified();
    SetModified(true);
    if (IsDataIndependent() && !m_plainEditMode && !m_sourceLink->HoldsText) {
        // Unbound, the link keeps the control's value: a reload (the focus coming) must find the key chosen.
        DataLink()->UnboundValue = m_keyValue;
    }
    // The display text is taken only from a found record that is not the special row's value.
    if (!m_plainEditMode && m_listActive && FindKeyRecord()
        && !m_dropDownBox->SpecRow().MatchesValue(Variant::fromQVariant(m_keyValue)))
        SetEditText(m_displayListField->DisplayText());
    if (m_listVisible && m_dropDownGrid)
        m_dropDownGrid->SetKeyValue(m_keyValue);
    // A drop-down-list combo keeps its whole text selected.
    if (m_style == csDropDownListEh)
        SelectAllText();
    if (OnKeyValueChanged)
        OnKeyValueChanged(this);
}

void TCustomDBLookupComboboxEh::ChooseKeyValue(const QVariant &Value)
{
    // With no key data fields the key is set and written back through the link, unless already
    // inside UpdateData; a failed write reloads before rethrowing. Bound, the key goes straight
    // into the dataset's key fields once the link is editing.
    if (m_keyDataFields.isEmpty()) {
        SetKeyValue(Value);
        if (!m_inUpdateData) {
            try {
                UpdateData();
            } catch (...) {
                DataLink()->Reset();
                throw;
            }
        }
    } else if (DataLink()->Edit()) {
        SetDataSetFieldValues(DataSource()->DataSet(), m_keyDataFieldNames, Value);
    }
    // A key neither in the list nor the special row leaves empty text.
    if (m_listActive && !FindKeyRecord() && !m_dropDownBox->SpecRow().MatchesValue(Variant::fromQVariant(m_keyValue)))
        SetEditText(QString());
}

void TCustomDBLookupComboboxEh::SelectAllText()
{
    // All selected, the caret at the start.
    const int length = int(EditText().size());
    // The anchor sits at the end and the caret at 0; five characters give setSelection(5, -5).
    setSelection(length, -length);
}

void TCustomDBLookupComboboxEh::SpecRowChanged()
{
    // The special row can change the shown text and the list layout, and the open grid gets a
    // copy.
    DataChanged();
    ResolveListFields();
    if (m_dropDownGrid)
        m_dropDownGrid->SpecRow().Assign(m_dropDownBox->SpecRow());
}

// ---- Value and text ------------------------------------------------------------------------------------------

QVariant TCustomDBLookupComboboxEh::ReadValue() const
{
    // A plain edit has no list to take a key from: its value is its text.
    if (m_plainEditMode)
        return EditText().isEmpty() ? QVariant() : QVariant(EditText());
    // Otherwise the value is the key, null when none is chosen.
    return m_keyValue;
}

Qt::Alignment TCustomDBLookupComboboxEh::DefaultAlignment() const
{
    // Only a plain edit follows the field's alignment; with a list the text is left-aligned.
    return m_plainEditMode ? TCustomDBEditEh::DefaultAlignment() : Qt::AlignLeft;
}

bool TCustomDBLookupComboboxEh::IsValidChar(QChar Ch) const
{
    // With an active list, typed characters are checked against the displayed list field.
    if (m_listActive && m_displayListField)
        return m_displayListField->IsValidChar(Ch);
    return TCustomDBEditEh::IsValidChar(Ch);
}

void TCustomDBLookupComboboxEh::ActiveChanged()
{
    TCustomDBEditEh::ActiveChanged();
    // Activation can bring or drop a lookup field.
    ResolveDataFields();
}

void TCustomDBLookupComboboxEh::SetFocused(bool Value)
{
    TCustomDBEditEh::SetFocused(Value);
    // The list source depends on focus, so it is chosen again.
    UpdateListSource();
}

void TCustomDBLookupComboboxEh::UpdateReadOnlyState()
{
    if (m_plainEditMode) {
        TCustomDBEditEh::UpdateReadOnlyState();
        return;
    }
    // Only a free-text combo that is editing takes typing into its window; the other changes come by choice.
    setReadOnly(ReadOnly() || m_style != csDropDownEh || !DataLink()->Editing());
}

void TCustomDBLookupComboboxEh::PutText(const QString &S)
{
    // With an active list the text must name a list entry. Text that is not found is kept only by
    // the free-text style.
    if (m_plainEditMode || !m_listActive) {
        TCustomDBEditEh::PutText(S);
        return;
    }
    if (!LocateDisplayText(S, false) && m_style == csDropDownEh)
        TCustomDBEditEh::PutText(S);
}

void TCustomDBLookupComboboxEh::PutValue(const QVariant &V)
{
    // Outside plain mode the value is a key, so the key is set and its text shown.
    if (m_plainEditMode) {
        TCustomDBEditEh::PutText(VariantToText(V));
        return;
    }
    SetKeyValue(V);
    ShowKeyText();
}

void TCustomDBLookupComboboxEh::DataChanged()
{
    // A plain edit loads its text as the base class does and holds no key.
    if (m_plainEditMode) {
        TCustomDBEditEh::DataChanged();
        m_keyValue = QVariant();
        return;
    }
    // An unbound combo that stored free text shows that text and positions the list on it.
    if (IsDataIndependent() && m_sourceLink->HoldsText) {
        const QString text = VariantToText(DataLink()->UnboundValue);
        TCustomDBEditEh::PutText(text);
        LocateDisplayText(text, false);
        SetModified(false);
        return;
    }
    TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
    QVariant key;
    // Bound to an active dataset the key is read from the key fields; unbound, from the link's
    // UnboundValue; otherwise it is null.
    if (ds && ds->Active() && !m_keyDataFields.isEmpty())
        key = ds->FieldValues(m_keyDataFieldNames);
    else if (IsDataIndependent())
        key = DataLink()->UnboundValue;
    SetKeyValue(key);
    if (m_listActive)
        ShowKeyText();
    else
        SetEditText(QString());
    UpdateReadOnlyState();
    SetModified(false);
}

void TCustomDBLookupComboboxEh::StoreTextToField()
{
    // What is stored is the key, or the text in plain mode.
    DataLink()->SetValue(ReadValue());
}

void TCustomDBLookupComboboxEh::UpdateData()
{
    TDataSet *ds = ListDataSet();
    // OnNotInList is called when the text matches no display value case-insensitively. If it asks
    // to recheck and the text is then found, the found record's key is taken.
    if (m_listActive && OnNotInList && ds) {
        if (!ds->Locate(m_displayListField->FieldName(), EditText(), loCaseInsensitive)) {
            bool recheck = false;
            OnNotInList(this, EditText(), recheck);
            if (recheck && ds->Locate(m_displayListField->FieldName(), EditText(), loCaseInsensitive))
                SetKeyValue(ds->FieldValues(ListKeyFieldNames()));
        }
    }
    if (IsFocused())
        ValidateEdit();
    if (DoUpdateData()) {
        SetModified(false);
        return;
    }
    const bool keyInList = m_listActive && FindKeyRecord();
    // Free text is non-empty text without a list match, in the free-text style with no special
    // row.
    const bool freeText = m_listActive && !keyInList && !EditText().isEmpty() && m_style == csDropDownEh
                          && !m_dropDownBox->SpecRow().Visible();
    // Unbound free or plain text is stored as text, and HoldsText makes DataChanged restore it as
    // text. Typing "abc" not in the list stores "abc". Otherwise the key is stored.
    if (IsDataIndependent() && (freeText || m_plainEditMode)) {
        m_sourceLink->HoldsText = true;
        DataLink()->SetValue(EditText().isEmpty() ? QVariant() : QVariant(EditText()));
    } else {
        m_sourceLink->HoldsText = false;
        DataLink()->SetValue(m_keyValue);
    }
    SetModified(false);
}

// ---- IDropDownBoxOwnerEh -------------------------------------------------------------------------------------

void TCustomDBLookupComboboxEh::DropDownBoxListSourceChanged(TDataSource *Source)
{
    Q_UNUSED(Source);
    // The box's list source is read again by UpdateListSource.
    UpdateListSource();
}

TDBLookupGridEh *TCustomDBLookupComboboxEh::GetDropDownBoxGrid() const
{
    return m_dropDownGrid;
}

TDBLookupGridEhOptions TCustomDBLookupComboboxEh::GetDropDownBoxOptions() const
{
    return m_dropDownGrid ? m_dropDownGrid->LookupOptions() : 0;
}

void TCustomDBLookupComboboxEh::SetDropDownBoxOptions(TDBLookupGridEhOptions Value)
{
    if (m_dropDownGrid)
        m_dropDownGrid->SetLookupOptions(Value);
}

// ---- Drop-down -----------------------------------------------------------------------------------------------

bool TCustomDBLookupComboboxEh::IsButtonEnabled() const
{
    // Beyond the base condition, the button needs an active list or a button handler.
    return TCustomDBEditEh::IsButtonEnabled() && (m_listActive || OnButtonClick || OnButtonDown);
}

const QList<int> &TCustomDBLookupComboboxEh::ListFieldWidths() const
{
    // Results are cached in members written from this const method. The cache is emptied while the
    // list is inactive or its dataset is not browsing.
    TDataSource *source = m_listLink->DataSource();
    TDataSet *ds = source ? source->DataSet() : nullptr;
    if (!m_listActive || !ds || !ds->Active() || ds->State() != dsBrowse) {
        m_listFieldWidths.clear();
        m_measuredFields.clear();
        m_measuredCount = -1;
        return m_listFieldWidths;
    }
    const QList<const TField *> fields(m_listFields.cbegin(), m_listFields.cend());
    // The cache holds until the fields, DataStamp or record count change.
    if (fields == m_measuredFields && ds->DataStamp() == m_measuredStamp && ds->RecordCount() == m_measuredCount)
        return m_listFieldWidths;
    const QFontMetrics fm(font());
    QList<int> widths(fields.size(), 0);
    // For each field, the widest display text over all rows is kept. With rows "Ann" and
    // "Bartholomew", the name field gets the advance of "Bartholomew".
    ForEachRowInPlace(source, [&] {
        for (qsizetype i = 0; i < fields.size(); ++i)
            widths[i] = std::max(widths[i], fm.horizontalAdvance(fields[i]->DisplayText()));
        return true;
    });
    m_listFieldWidths = widths;
    m_measuredFields = fields;
    m_measuredStamp = ds->DataStamp();
    m_measuredCount = ds->RecordCount();
    return m_listFieldWidths;
}

int TCustomDBLookupComboboxEh::LongestTextWidth() const
{
    const int shown = EffectiveListFieldIndex();
    const QList<int> &widths = ListFieldWidths();
    // The shown field's widest text becomes a full control width; 0 when nothing is measured.
    return shown >= 0 && shown < widths.size() ? WidthForText(widths[shown]) : 0;
}

QSize TCustomDBLookupComboboxEh::sizeHint() const
{
    QSize hint = TCustomDBEditEh::sizeHint();
    // The hint widens so the longest list text fits.
    hint.setWidth(std::max(hint.width(), LongestTextWidth()));
    return hint;
}

QSize TCustomDBLookupComboboxEh::minimumSizeHint() const
{
    QSize hint = TCustomDBEditEh::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), LongestTextWidth()));
    return hint;
}

int TCustomDBLookupComboboxEh::GetListFieldsWidth() const
{
    // Each field takes DisplayWidth digit widths plus 4 px. A DisplayWidth of 10 with a 7 px '0'
    // gives 74.
    const QFontMetrics fm(font());
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    int width = 0;
    for (TField *field : m_listFields)
        width += field->DisplayWidth() * digit + 4;
    return width;
}

void TCustomDBLookupComboboxEh::DropDown()
{
    // Nothing happens when the list is already open, inactive or without a grid.
    if (m_listVisible || !m_listActive || !m_dropDownGrid)
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (OnDropDown)
        OnDropDown(this);
    TPopupDataGridEh *grid = m_dropDownGrid;
    // The key is cleared while the grid is reconfigured and set again once its list source is in
    // place.
    grid->SetKeyValue(QVariant());
    grid->SpecRow().Assign(m_dropDownBox->SpecRow());
    grid->SetColor(fromQColor(palette().color(QPalette::Base)));
    grid->Font().SetQFont(font());
    grid->SetShowTitles(m_dropDownBox->ShowTitles);
    grid->SetUseMultiTitle(m_dropDownBox->UseMultiTitle);
    grid->SetReadOnly(!CanChangeKey(false));

    TDataSet *ds = ListDataSet();
    int rows = m_dropDownBox->Rows;
    // A sequenced dataset with fewer records shrinks the list: 5 records with Rows 7 give 5 rows.
    if (ds && ds->IsSequenced() && ds->RecordCount() > 0)
        rows = std::min(ds->RecordCount(), m_dropDownBox->Rows);
    grid->SetRowCount(rows);

    grid->SetKeyField(ListKeyFieldNames());
    QString names;
    for (TField *field : m_listFields)
        names += field->FieldName() + QLatin1Char(';');
    grid->SetListField(names);
    grid->SetListFieldIndex(EffectiveListFieldIndex());
    grid->SetAutoFitColWidths(false);
    grid->SetListSource(m_listLink->DataSource());

    // The scroll bar width is counted only when there are more records than visible rows.
    const int scrollBar = ds && ds->RecordCount() > grid->RowCount() ? ScrollBarExtent() : 0;
    int width = m_dropDownBox->Width;
    // Width -1 fits the grid's columns. Any other value up to 0 sums the measured texts: widths
    // 150 and 40, no column lines, frame 2 and a 16 px scroll bar give 194 + 4 + 16 = 214, against
    // a combo 180 wide.
    if (width == -1) {
        width = grid->GetColumnsWidth() + 2 * grid->frameWidth() + scrollBar;
    } else if (width <= 0) {
        // The list opens at the combo's width, or wider where its texts need it: no item is cut, not even beside
        // the scroll bar the grid shows as soon as it holds more than one record.
        int texts = 0;
        for (int w : ListFieldWidths())
            texts += w + 4 + ((grid->Options() & dgColLines) ? grid->GridLineWidth() : 0);
        width = std::max(this->width(), texts + 2 * grid->frameWidth() + ScrollBarExtent());
    }
    // A positive width is taken as set, but the list is never narrower than the combo.
    grid->resize(std::max(width, this->width()), grid->height());
    grid->SetAutoFitColWidths(m_dropDownBox->AutoFitColWidths);
    grid->SetKeyValue(m_keyValue);
    grid->SetReadOnly(!CanChangeKey(false));

    m_gridLayoutChanged = false;
    // Column moves are recorded so CloseUp can keep the user's order.
    grid->OnColumnMoved = [this](TCustomDBGridEh *, int, int) { m_gridLayoutChanged = true; };

    TDropDownAlign align = m_dropDownBox->Align;
    // In right-to-left layouts left and right alignment swap; centred stays.
    if (layoutDirection() == Qt::RightToLeft && align != daCenter)
        align = align == daLeft ? daRight : daLeft;
    grid->move(PlaceDropDownForControl(this, grid, align));
    grid->show();
    grid->SizeGrip()->ShowGrip(m_dropDownBox->Sizable);
    grid->SetRowCount(grid->RowCount());

    m_listVisible = true;
    update();
    grid->ClearResized();
    TCustomDBEditEh::DropDown();
    m_droppedDown = true;
}

void TCustomDBLookupComboboxEh::CloseUp(bool Accept)
{
    // Only an open list with a grid closes.
    if (!m_listVisible || !m_dropDownGrid)
        return;
    TPopupDataGridEh *grid = m_dropDownGrid;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // The grid's key is read before the grid is hidden and its list source removed.
    const QVariant gridKey = grid->KeyValue();
    grid->hide();
    m_listVisible = false;
    // A list the user resized keeps its new rows and width for the next opening.
    if (grid->Resized()) {
        m_dropDownBox->Rows = grid->RowCount();
        m_dropDownBox->Width = grid->width();
    }
    grid->OnColumnMoved = nullptr;
    const QString gridListField = grid->ListField();
    const int gridListFieldIndex = grid->ListFieldIndex();
    grid->SetAutoFitColWidths(false);
    grid->SetListSource(nullptr);
    if (m_gridLayoutChanged) {
        // The user's column order is kept for the next opening.
        if (grid->Columns().State() == csDefault) {
            m_listFieldIndex = gridListFieldIndex;
            SetListField(gridListField);
        }
        m_dropDownBox->SpecRow().SetCellsText(grid->SpecRow().CellsText());
    }
    update();
    TCustomDBEditEh::CloseUp(Accept);
    m_droppedDown = false;
    // An accepted choice changes the key only when the key may change and editing starts. A
    // matching special row, or one shown for keys missing from the list, supplies the text.
    if (Accept && CanChangeKey(true)) {
        SetKeyValue(gridKey);
        TSpecRowEh &specialRow = m_dropDownBox->SpecRow();
        if ((specialRow.Visible() && specialRow.MatchesValue(Variant::fromQVariant(m_keyValue)))
            || (specialRow.Visible() && specialRow.ShowIfNotInKeyList() && !FindKeyRecord()))
            SetEditText(specialRow.GetCellText(EffectiveListFieldIndex()));
        SelectAllText();
    }
    // The free-text style selects the whole text whether or not the choice was accepted.
    if (m_style == csDropDownEh)
        selectAll();
    if (OnCloseUp)
        OnCloseUp(this, Accept);
}

void TCustomDBLookupComboboxEh::DropDownFromButton(bool Param)
{
    // An up-down button steps the key instead of opening a list, with Param inverted as the
    // direction; a read-only combo ignores it.
    if (EditButton()->Style() == ebsUpDownEh) {
        if (!ReadOnly())
            StepKey(!Param);
        return;
    }
    // A second press on an open list closes it without accepting.
    if (m_listVisible) {
        CloseUp(false);
        return;
    }
    TCustomDBEditEh::DropDownFromButton(Param);
}
