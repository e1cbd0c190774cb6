/*
 * Edits the customer state codes and their short descriptions. The code combo and the code column
 * offer the distinct trimmed codes from DM's GetCust_PropList, reloaded each time the data sets
 * open. Insert and edit switch to the detail page and focus the code. validateInput rejects an
 * empty or already used code and stores the code trimmed before the base checks.
 * executeCustPropGuide ignores the caller's key and mode.
 */
#include "frmuCust_PropGuide.h"

#include "DBCtrlsEh.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uGuideStatements.h"

#include <QAction>
#include <QStackedWidget>

TfrmCust_PropGuide *frmCust_PropGuide = nullptr;

namespace {

TGuideSpec custPropGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmCust_PropGuide";
    s.caption = QStringLiteral("\"Кратк. расшифровка состояния\" справочник");
    s.placementPath = QStringLiteral("frmCust_Prop\\");
    s.helpContext = 7060;
    s.nameField = QStringLiteral("CUST_PROP_ID");
    s.checkBtns = gcbNone;
    s.cancelKey = gckAlwaysNull;
    s.locateOnOpen = false;
    s.sortField = QStringLiteral("CUST_PROP_ID");
    return s;
}

} // namespace

// Returns empty when DM is missing or GetCust_PropList fails. Otherwise it trims, drops blanks and
// duplicates, and sorts. Example: {" B", "A", "B ", ""} gives {"A", "B"}.
QStringList CustPropCodes()
{
    QStringList list;
    if (!DM || !DM->GetCust_PropList(list))
        return {};
    QStringList codes;
    for (const QString &code : list)
        if (!code.trimmed().isEmpty() && !codes.contains(code.trimmed()))
            codes << code.trimmed();
    codes.sort();
    return codes;
}

TfrmCust_PropGuide::TfrmCust_PropGuide(QWidget *parent)
    : TfrmGuide(custPropGuideSpec(), parent)
{
    // The provider reads the whole table by itself.
    setList(makeClientList("cdsCust_Prop", "dspCust_Prop", QString()), QStringLiteral("frmCust_PropGuide.cdsCust_Prop"));
    addColumn("CUST_PROP_ID", QStringLiteral("Код"), 120);
    addColumn("CUST_PROP_DESCR", QStringLiteral("Описание"), 120);
    cbCode = new TDBComboBoxEh(tsDetail);
    cbCode->setObjectName(QStringLiteral("cbCode"));
    cbCode->SetDataSource(dsList);
    cbCode->SetDataField(QStringLiteral("CUST_PROP_ID"));
    addDetail(QStringLiteral("Код"), cbCode, 1);
    addEdit("edtDescr", QStringLiteral("Краткое описание"), "CUST_PROP_DESCR", 2);
    maxTag = 2;
    actMrOk->setVisible(false);
    actMrOk->setEnabled(false);
}

void TfrmCust_PropGuide::openDataSets()
{
    // The choices are filled before the base opens the data sets.
    const QStringList codes = CustPropCodes();
    cbCode->SetItems(codes);
    TColumnEh *codeColumn = dbgList->Columns()[0];
    codeColumn->PickList() = codes;
    codeColumn->KeyList() = codes;
    codeColumn->ValueListsChanged();
    TfrmGuide::openDataSets();
}

void TfrmCust_PropGuide::actInsertRecordExecute()
{
    // Nothing happens on a closed list. A pending insert or edit is kept and only refocused.
    if (!L->Active())
        return;
    pcMain->setCurrentWidget(tsDetail);
    cbCode->setFocus();
    if (!isEditing())
        L->Insert();
}

void TfrmCust_PropGuide::actEditRecordExecute()
{
    if (!L->Active())
        return;
    pcMain->setCurrentWidget(tsDetail);
    cbCode->setFocus();
    if (!isEditing())
        L->Edit();
}

bool TfrmCust_PropGuide::validateInput()
{
    TField *code = L->FieldByName(QStringLiteral("CUST_PROP_ID"));
    const QString typed = code->AsString().trimmed();
    if (typed.isEmpty()) {
        Services::messages()->error(QStringLiteral("Не введен код"));
        cbCode->setFocus();
        return false;
    }
    // The cards find their description by the code without its blanks: a second row of the code, however padded,
    // would leave which description they show to chance, and the same code unpadded the database refuses only as
    // the row is written, dropping what was typed. A row being edited may keep its own code.
    const bool own = L->State() == dsEdit && code->OldValue().toString().trimmed() == typed;
    const int held = DMR ? DMR->dbConnection()
                               ->SelectValue(CustPropCodeCountStatement(), { { QStringLiteral("P_CODE"), typed } })
                               .toInt()
                         : 0;
    if (held > (own ? 1 : 0)) {
        Services::messages()->error(QStringLiteral("Код \"%1\" уже есть в справочнике").arg(typed));
        cbCode->setFocus();
        return false;
    }
    // The trimmed code is written back only when it differs from what was typed.
    if (code->AsString() != typed)
        code->SetValue(typed);
    return TfrmGuide::validateInput();
}

QString TfrmCust_PropGuide::deleteName() const
{
    // The current row's code, or an empty name when the list has no rows.
    return hasRows() ? L->FieldByName(QStringLiteral("CUST_PROP_ID"))->AsString() : QString();
}

bool executeCustPropGuide(const QVariant &, int, QVariant &outKey)
{
    // Always opens with a null key and mode 0, whatever the caller passed.
    return ExecuteGuide(frmCust_PropGuide, QVariant(), 0, outKey);
}
