/*
 * A guide of employees, each with a full name and a team, read from the server through the shared
 * command guide. The constructor builds the list, its two columns, the name edit and the team
 * lookup, whose "..." action opens the team guide to pick a key into TEAM_ID. Inserting or editing
 * first opens the team lookup. Storing checks the name, writes the row with one insert or update
 * command, and then closes the lookup so that the next edit reads the teams afresh. Deleting runs
 * a single command keyed by EMPLOYEE_ID.
 */
#include "frmuEmployee.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuRDM.h"
#include "frmuTeam.h"
#include "uFields.h"
#include "uGuideStatements.h"

TfrmEmployee *frmEmployee = nullptr;

namespace {

TGuideSpec employeeGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmEmployee";
    s.caption = QStringLiteral("\"Сотрудники\"  (справочник)");
    s.placementPath = QStringLiteral("frmArea\\");
    s.helpContext = 5550;
    s.keyField = QStringLiteral("EMPLOYEE_ID");
    s.nameField = QStringLiteral("FULLNAME");
    s.table = QStringLiteral("ZOLT.EMPLOYEE");
    s.hasSearch = false;
    s.locateOnOpen = false;
    return s;
}

} // namespace

TfrmEmployee::TfrmEmployee(QWidget *parent)
    : TfrmCommandGuide(employeeGuideSpec(), parent)
{
    setList(makeServerList("odsEmployee", EmployeeListStatement()),
            QStringLiteral("frmEmployee.odsEmployee"));
    addColumn("FULLNAME", QStringLiteral("ФИО"), 200);
    addColumn("RO_TEAM_NAME", QStringLiteral("Бригада"), 150);

    m_teams = makeLookup("odsTeamLookup", TeamLookupStatement());
    actSelectTeam = makeAction("actSelectTeam", QStringLiteral("..."), {}, [this] {
        PickGuideKey(L, QStringLiteral("TEAM_ID"), executeTeamGuide, m_teams);
    }, QStringLiteral("Справочник бригад"));
    edtName = addEdit("edtName", QStringLiteral("Наименование *"), "FULLNAME", 1);
    cbTeam = addLookupCombo("cbTeam", QStringLiteral("Бригада *"), "TEAM_ID", m_teams, "TEAM_ID", "TEAM_NAME", 2,
                            actSelectTeam);
    // Matches the highest tag given above, 2 for the team combo.
    maxTag = 2;
}

void TfrmEmployee::newRecord(TDataSet *ds)
{
    // Every new employee starts in the team whose key is 1; the user changes it in the combo.
    ds->FieldByName(QStringLiteral("TEAM_ID"))->SetValue(1);
}

void TfrmEmployee::actInsertRecordExecute()
{
    // The combo needs the teams' rows before the record opens; storeRow closes the lookup, so it
    // may be shut here.
    if (!m_teams->Active())
        m_teams->Open();
    TfrmCommandGuide::actInsertRecordExecute();
}

void TfrmEmployee::actEditRecordExecute()
{
    if (!m_teams->Active())
        m_teams->Open();
    TfrmCommandGuide::actEditRecordExecute();
}

bool TfrmEmployee::validateInput()
{
    // Trimmed, so a name of blanks alone counts as none.
    if (L->FieldByName(QStringLiteral("FULLNAME"))->AsString().trimmed().isEmpty()) {
        Services::messages()->error(QStringLiteral("Не введено краткое наименование"));
        edtName->setFocus();
        return false;
    }
    return true;
}

void TfrmEmployee::storeRow(bool inserting)
{
    const QVariant name = L->FieldByName(QStringLiteral("FULLNAME"))->Value();
    const QVariant team = L->FieldByName(QStringLiteral("TEAM_ID"))->Value();
    if (inserting) {
        // The key is taken in the transaction that stores the row, as a team's is.
        if (DMR)
            InsertUnderNewKey(
                *DMR, QStringLiteral("EMPLOYEE_ID"), QStringLiteral("ZOLT.EMPLOYEE"), [&](const QVariant &id) {
                    // The key handed in is the one taken for this insert.
                    execCommand(EmployeeInsertStatement(),
                        { { QStringLiteral("P_EMPLOYEE_ID"), id }, { QStringLiteral("P_TEAM_ID"), team },
                            { QStringLiteral("P_FULLNAME"), name } });
                });
    } else {
        execCommand(EmployeeUpdateStatement(),
                    { { QStringLiteral("P_EMPLOYEE_ID"), L->FieldByName(QStringLiteral("EMPLOYEE_ID"))->Value() },
                      { QStringLiteral("P_TEAM_ID"), team },
                      { QStringLiteral("P_FULLNAME"), name } });
    }
    // Closed after every store, so the next insert or edit reopens it and shows teams added in the
    // meantime.
    m_teams->Close();
}

void TfrmEmployee::deleteRow()
{
    execCommand(EmployeeDeleteStatement(),
                { { QStringLiteral("P_EMPLOYEE_ID"), L->FieldByName(QStringLiteral("EMPLOYEE_ID"))->Value() } });
}

bool executeEmployeeGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmEmployee, initKey, mode, outKey);
}
