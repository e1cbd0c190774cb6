/*
 * Reference book of teams built on the generic command guide. The spec names the ZOLT.TEAM table
 * with its TEAM_ID key and TEAM_NAME name. The constructor adds the server list, its one column
 * and the name edit, and the three overrides write rows through the team statements. A name is
 * checked before storing, and a new row gets its key inside the storing transaction.
 * executeTeamGuide opens the window through the shared frmTeam pointer.
 */
#include "frmuTeam.h"

#include "DBCtrlsEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuRDM.h"
#include "uFields.h"
#include "uGuideStatements.h"

TfrmTeam *frmTeam = nullptr;

namespace {

TGuideSpec teamGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmTeam";
    s.caption = QStringLiteral("\"Бригады\"  (справочник)");
    s.placementPath = QStringLiteral("frmArea\\");
    s.helpContext = 5560;
    s.keyField = QStringLiteral("TEAM_ID");
    s.nameField = QStringLiteral("TEAM_NAME");
    s.table = QStringLiteral("ZOLT.TEAM");
    s.hasSearch = false;
    s.locateOnOpen = false;
    return s;
}

} // namespace

TfrmTeam::TfrmTeam(QWidget *parent)
    : TfrmCommandGuide(teamGuideSpec(), parent)
{
    setList(makeServerList("odsTeam", TeamListStatement()),
            QStringLiteral("frmTeam.odsTeam"));
    addColumn("TEAM_NAME", QStringLiteral("Наименование"), 250);
    edtName = addEdit("edtName", QStringLiteral("Наименование"), "TEAM_NAME", 1);
    // maxTag matches the tag 1 given to the name edit, the only edit on the page.
    maxTag = 1;
    // Pairs the key field with the EMPLOYEE table and the text shown when a team cannot be deleted
    // for being referenced there.
    refs << TGuideReference { QStringLiteral("TEAM_ID"), QStringLiteral("EMPLOYEE"),
                              QStringLiteral("\" удалить нельзя, т.к. есть ссылка на сотрудников") };
}

// A name made only of spaces counts as missing, and focus goes back to the edit so it can be
// typed.
bool TfrmTeam::validateInput()
{
    if (L->FieldByName(QStringLiteral("TEAM_NAME"))->AsString().trimmed().isEmpty()) {
        Services::messages()->error(QStringLiteral("Не введено наименование"));
        edtName->setFocus();
        return false;
    }
    return true;
}

void TfrmTeam::storeRow(bool inserting)
{
    const QVariant name = L->FieldByName(QStringLiteral("TEAM_NAME"))->Value();
    if (inserting) {
        // The key is taken in the transaction that stores the row: another workplace storing a team at the same
        // moment would otherwise take the same one, and one of the two would be refused.
        if (DMR)
            InsertUnderNewKey(*DMR, QStringLiteral("TEAM_ID"), QStringLiteral("ZOLT.TEAM"), [&](const QVariant &id) {
                execCommand(TeamInsertStatement(),
                    { { QStringLiteral("P_TEAM_ID"), id }, { QStringLiteral("P_TEAM_NAME"), name } });
            });
        // Reached without storing anything when DMR is missing.
        return;
    }
    execCommand(TeamUpdateStatement(),
                { { QStringLiteral("P_TEAM_ID"), L->FieldByName(QStringLiteral("TEAM_ID"))->Value() },
                  { QStringLiteral("P_TEAM_NAME"), name } });
}

void TfrmTeam::deleteRow()
{
    execCommand(TeamDeleteStatement(),
                { { QStringLiteral("P_TEAM_ID"), L->FieldByName(QStringLiteral("TEAM_ID"))->Value() } });
}

bool executeTeamGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmTeam, initKey, mode, outKey);
}
