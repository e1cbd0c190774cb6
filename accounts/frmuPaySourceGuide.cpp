/*
 * Builds the payment channel guide on the generic TfrmGuide. The spec names the table, the key,
 * name and sort fields, and the text shown when the name is missing. The constructor adds the
 * client list, the grid columns, the name edit, two percentage edits and a PAY_DOC reference
 * check. New rows start with both percentages at 0, and validation keeps each filled percentage
 * within 0..100. The register channel cannot be deleted, and after a delete or an apply the
 * customer module's channel list is closed so that it is read again.
 */
#include "frmuPaySourceGuide.h"

#include "DBCtrlsEh.h"
#include "DataSource.h"
#include "DbSchema.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuCust.h"
#include "uGuideStatements.h"

TfrmPaySourceGuide *frmPaySourceGuide = nullptr;

namespace {

TGuideSpec paySourceGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmPaySourceGuide";
    s.caption = QStringLiteral("Источники платежей");
    s.placementPath = QStringLiteral("frmPaySource\\");
    s.helpContext = 7050;
    s.keyField = QStringLiteral("PAYSOURCE_ID");
    s.nameField = QStringLiteral("PAYSOURCE_DESCR");
    s.table = QStringLiteral("ZOLT.PAYSOURCE");
    s.sortField = QStringLiteral("PAYSOURCE_DESCR");
    // A channel without a name could not be told from another in the payment windows.
    s.nameMissing = QStringLiteral("Не введено наименование источника платежа");
    return s;
}

// The payment windows' channel list is read again when it is next opened.
void forgetChannelList()
{
    // Does nothing when custDM has not been created or holds no dataset of that name.
    if (custDM)
        if (TDataSet *list = custDM->ClientDataSet(QStringLiteral("cdsCustPaymentsSourceList")))
            list->Close();
}

} // namespace

TfrmPaySourceGuide::TfrmPaySourceGuide(QWidget *parent)
    : TfrmGuide(paySourceGuideSpec(), parent)
{
    setList(makeClientList("cdsPaySource", "dspPaySource", PaySourceListStatement()),
        QStringLiteral("TfrmPaySource.cdsPaySourceReconcileError"));
    // A delete closes the channel list at once, without waiting for afterApply, so a list opened
    // in between does not show the deleted channel.
    L->AfterDelete.add([](TDataSet *) { forgetChannelList(); });
    addColumn("PAYSOURCE_DESCR", QStringLiteral("Наименование"), 220);
    addColumn("LEAK_PRC", QStringLiteral("%  за усл"), 70)->Title().Hint = QStringLiteral("% отдаваемый за услуги");
    addColumn("TAX_PRC", QStringLiteral("НДС"), 60)->Title().Hint = QStringLiteral("% Налога на добавленную стоимость");
    addEdit("edDescr", QStringLiteral("Наименование"), "PAYSOURCE_DESCR", 1);
    // Each edit is bound to the list's data source and placed in the detail area with its tag; the
    // name edit takes tag 1 and these take 2 and 3.
    auto number = [this](const char *name, const QString &label, const char *fieldName, int tag) {
        auto *edit = new TDBNumberEditEh(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetDataSource(dsList);
        edit->SetDataField(QString::fromLatin1(fieldName));
        addDetail(label, edit, tag);
    };
    number("edLeakPrc", QStringLiteral("%  за усл"), "LEAK_PRC", 2);
    number("edTaxPrc", QStringLiteral("% НДС"), "TAX_PRC", 3);
    // Matches the highest tag used by the three detail edits above.
    maxTag = 3;
    // Links PAYSOURCE_ID to PAY_DOC; the text is the tail of the refusal, and its opening quote is
    // closed after the channel's name.
    refs << TGuideReference { QStringLiteral("PAYSOURCE_ID"), QStringLiteral("PAY_DOC"),
        QStringLiteral("\" удалить нельзя, т.к. есть ссылка из платежных документов") };
}

// The base defaults come first, then both percentages are set to 0, so a new channel starts with
// no commission and no VAT rather than nulls.
void TfrmPaySourceGuide::newRecord(TDataSet *ds)
{
    TfrmGuide::newRecord(ds);
    ds->FieldByName(QStringLiteral("LEAK_PRC"))->SetValue(0);
    ds->FieldByName(QStringLiteral("TAX_PRC"))->SetValue(0);
}

// The base checks come first. A null percentage passes; a value such as 150 or -5 shows the error,
// moves the focus to its edit and stops at the first bad field, with LEAK_PRC checked before
// TAX_PRC.
bool TfrmPaySourceGuide::validateInput()
{
    if (!TfrmGuide::validateInput())
        return false;
    // A share of a document's total: below nothing or above the whole, the documents would show a commission the
    // channel cannot take.
    static const struct
    {
        const char *field, *edit, *name;
    } percents[] = { { "LEAK_PRC", "edLeakPrc", "за услуги" }, { "TAX_PRC", "edTaxPrc", "НДС" } };
    for (const auto &p : percents) {
        const TField *field = L->FieldByName(QString::fromLatin1(p.field));
        if (field->IsNull() || (field->AsFloat() >= 0 && field->AsFloat() <= 100))
            continue;
        Services::messages()->error(
            QStringLiteral("Процент %1 должен быть от 0 до 100: %2").arg(QString::fromUtf8(p.name), field->AsString()));
        if (auto *edit = findChild<QWidget *>(QString::fromLatin1(p.edit)))
            edit->setFocus();
        return false;
    }
    return true;
}

// The register channel is refused by its key value before the base delete runs. The hasRows and
// null checks keep an empty list or an unsaved row from reading a missing key.
void TfrmPaySourceGuide::actDeleteRecordExecute()
{
    const TField *key = keyField();
    if (hasRows() && key && !key->IsNull() && key->AsInteger() == DbSchema::RegisterPaySourceId) {
        Services::messages()->warning(QLatin1Char('"') + deleteName()
            + QStringLiteral("\" удалить нельзя, т.к. под ним сохраняются реестры платежей"));
        return;
    }
    TfrmGuide::actDeleteRecordExecute();
}

// Any applied change, including a rename or a new percentage, makes the payment windows read the
// channel list again.
void TfrmPaySourceGuide::afterApply()
{
    forgetChannelList();
}

// Runs through the shared frmPaySourceGuide instance.
bool executePaySourceGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmPaySourceGuide, initKey, mode, outKey);
}
