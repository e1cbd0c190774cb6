/*
 * Builds data-aware editors bound to a field of a data source, and an event filter that moves
 * focus on Enter as Tab would when the setting asks for it. It also gives a modal dialog base that
 * edits or appends one row of a customer-module dataset. A subclass passes its field layout to
 * setFields, which adds the ready and cancel buttons, and calls startRow to put the dataset into
 * insert or edit state. Posting is left to btnOkClick and cancelling to reject. After a new row is
 * posted, the table is checked for the key it was stored under, and the dialog closes as rejected
 * when none is found.
 */
#include "uCustDialogs.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Kyv_db.h"
#include "Guard.h"
#include "dmuCust.h"
#include "dmuRDM.h"
#include "uDialogButtons.h"
#include "uSettings.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The widget gets its object name and its source and field; the parent passed in holds it.
template <class T> T *bound(QWidget *parent, const char *name, TDataSource *source, const char *field)
{
    auto *edit = new T(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    return edit;
}

} // namespace

TDBEditEh *boundEdit(QWidget *parent, const char *name, TDataSource *source, const char *field)
{
    return bound<TDBEditEh>(parent, name, source, field);
}

TDBNumberEditEh *boundNumber(QWidget *parent, const char *name, TDataSource *source, const char *field)
{
    return bound<TDBNumberEditEh>(parent, name, source, field);
}

TDBDateTimeEditEh *boundDate(
    QWidget *parent, const char *name, TDataSource *source, const char *field, const QString &format)
{
    TDBDateTimeEditEh *edit = bound<TDBDateTimeEditEh>(parent, name, source, field);
    edit->SetEditFormat(format);
    return edit;
}

// The lookup list, key field and list field are set before the data source and field the choice is
// written to.
TDBLookupComboboxEh *boundLookup(QWidget *parent, const char *name, TDataSource *source, const char *field,
    TDataSource *list, const char *keyField, const char *listField)
{
    auto *combo = new TDBLookupComboboxEh(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->SetListSource(list);
    combo->SetKeyField(QString::fromLatin1(keyField));
    combo->SetListField(QString::fromLatin1(listField));
    combo->SetDataSource(source);
    combo->SetDataField(QString::fromLatin1(field));
    return combo;
}

void TEnterToTab::watch(QWidget *input)
{
    input->installEventFilter(this);
}

bool TEnterToTab::eventFilter(QObject *watched, QEvent *event)
{
    // AppSettings is read on every key press, so changing enterToTab takes effect at once without
    // watching inputs again; other events and keys pass to QObject's default filter.
    if (event->type() == QEvent::KeyPress && AppSettings().enterToTab) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The next control the Tab key would reach: the parts of a compound editor take no part.
            QWidget *next = w->nextInFocusChain();
            // Walks the focus chain past controls that take no Tab focus, are hidden or disabled,
            // or hand focus to a proxy; the loop stops on coming back to w, so with no other
            // candidate focus stays on w.
            while (next != w
                && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled()
                    || next->focusProxy()))
                next = next->nextInFocusChain();
            next->setFocus(Qt::TabFocusReason);
            // Returning true swallows the Enter, so the input itself never sees it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool isEditing(const TDataSet *ds)
{
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// A null key or an absent DMR answers false without a query; otherwise the rows of table whose
// keyField equals key are counted, e.g. keyField CUSTOMER_ID and key 42 query "where CUSTOMER_ID =
// :KEY_VALUE" with 42 bound.
bool rowStored(const QString &table, const QString &keyField, const QVariant &key)
{
    return DMR && !isNullValue(key)
        && DMR->GetRecordsCount(table, QStringLiteral("where ") + keyField + QStringLiteral(" = :KEY_VALUE"),
               { { QStringLiteral("KEY_VALUE"), key } })
        > 0;
}

// m_dataSet is null when custDM is absent; startRow then answers false and btnOkClick does
// nothing.
TfrmCustRowDialog::TfrmCustRowDialog(
    const QString &dataSet, const QString &table, const QString &keyField, QWidget *parent)
    : TfrmKyvModal(parent)
    , m_dataSet(custDM ? custDM->ClientDataSet(dataSet) : nullptr)
    , m_table(table)
    , m_keyField(keyField)
{
}

void TfrmCustRowDialog::setFields(QLayout *fields)
{
    QDialogButtonBox *buttons = ReadyCancelButtons(btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, guarded([this](bool) { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

// Opens the dataset when needed; an insert appends a row and always answers true, while an edit
// answers false on an empty dataset, telling the caller there is no row to edit.
bool TfrmCustRowDialog::startRow(bool insert)
{
    if (!m_dataSet)
        return false;
    if (!m_dataSet->Active())
        m_dataSet->Open();
    if (insert) {
        m_dataSet->Append();
        return true;
    }
    if (m_dataSet->IsEmpty())
        return false;
    m_dataSet->Edit();
    return true;
}

void TfrmCustRowDialog::btnOkClick()
{
    // validateInput, supplied by the subclass, can keep the dialog open; a dataset that is in
    // neither edit nor insert state is accepted as it is.
    if (!m_dataSet || !validateInput())
        return;
    if (!isEditing(m_dataSet)) {
        accept();
        return;
    }
    // Whether this is an insert, and the key shown, must be read before Post, which leaves the
    // insert state.
    const bool inserting = m_dataSet->State() == dsInsert;
    const QVariant shown = m_dataSet->FieldByName(m_keyField)->Value();
    // StoredKeyOf maps the shown key to the stored one when custDM exists, otherwise the shown key
    // is checked; the base reject is called directly, so the overriding reject does not try to
    // cancel a row already posted.
    m_dataSet->Post();
    // Another workplace may have stored a row under the key shown: the new one was stored under a key of its own.
    if (inserting && !rowStored(m_table, m_keyField, custDM ? custDM->StoredKeyOf(shown, m_keyField) : shown))
        TfrmKyvModal::reject();
    else
        accept();
}

// A pending insert or edit is cancelled before the dialog closes, so closing does not leave the
// dataset in an editing state.
void TfrmCustRowDialog::reject()
{
    guard([this] {
        if (isEditing(m_dataSet))
            m_dataSet->Cancel();
    });
    TfrmKyvModal::reject();
}
