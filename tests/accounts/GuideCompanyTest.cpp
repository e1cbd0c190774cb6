// The organisations, customer-state, teams and employees guides beyond the family, on both engines.
#include "DBCtrlsEh.h"
#include "FormClasses.h"
#include "Guard.h"
#include "GuideFixture.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "frmuMain.h"
#include "frmuCompanyGuide.h"
#include "frmuCust_PropGuide.h"
#include "frmuEmployee.h"
#include "frmuTeam.h"
#include "uGuides.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class GuideCompany : public GuideFixture
{
protected:
    static QVariant value(TfrmGuide *g, const char *field)
    {
        return g->L->FieldByName(QString::fromLatin1(field))->Value();
    }
    static void set(TfrmGuide *g, const char *field, const QVariant &v)
    {
        g->L->FieldByName(QString::fromLatin1(field))->SetValue(v);
    }
};

// Runs without the database fixture, since NextCompanyCode works on a plain list of codes. In the
// third case "A12" and the empty code add nothing and " 9 " counts as 9. The largest number is
// therefore 9 and the next code is "10". With no numeric code at all, as with "abc" or an empty
// list, the result is "1".
TEST(GuideCompanyCode, NextCodeFollowsTheLargestNumericCode)
{
    // One case pairs the codes already held with the code expected to come next.
    struct Case
    {
        QStringList codes;
        const char *want;
    };
    const Case cases[] = {
        { {}, "1" },
        { { "7", "12" }, "13" },
        { { "7", "A12", "", " 9 " }, "10" },
        { { "abc" }, "1" },
    };
    // The joined codes are streamed so that a failure names its case, because all cases share one
    // EXPECT_EQ.
    for (const Case &c : cases)
        EXPECT_EQ(NextCompanyCode(c.codes), QString::fromLatin1(c.want)) << c.codes.join(',').toStdString();
}

TEST_P(GuideCompany, NewOrganisationGetsTheNextCodeAndTheDefaults)
{
    // The codes now held are '7', '12' and one with no number in it, so the new organisation is
    // expected to get "13". It should get neither "8" nor anything derived from the non-numeric
    // code.
    exec("update ZOLT.COMPANY set CODE = '7' where COMPANY_ID = 1");
    exec("insert into ZOLT.COMPANY (COMPANY_ID, CODE, COMPANY_NAME, LOCATION_ID) values (5, '12', 'Почта', 0)");
    exec("insert into ZOLT.COMPANY (COMPANY_ID, CODE, COMPANY_NAME, LOCATION_ID) values (6, 'Б-1', 'Банк', 0)");
    QVariant out;
    runGuide(executeCompanyGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        // Keys 1, 5 and 6 exist, so the new key is the largest plus one: 7.
        EXPECT_EQ(value(g, "COMPANY_ID").toInt(), 7);
        EXPECT_EQ(value(g, "CODE").toString(), QStringLiteral("13"));
        EXPECT_EQ(value(g, "ADRESSCOUNTRY").toString(), QStringLiteral("Республика Беларусь"));
        EXPECT_EQ(value(g, "DIRECT_PROF").toString(), QStringLiteral("директор"));
        EXPECT_EQ(value(g, "BUH_PROF").toString(), QStringLiteral("гл. бухгалтер"));
        EXPECT_EQ(value(g, "LOCATION_ID").toInt(), 0);
        // The ticked resident box has to come through as the stored value 1 in BELARUS_SGN, which
        // is read back after the guide closes.
        EXPECT_TRUE(static_cast<TfrmCompanyGuide *>(g)->chkResident->Checked()) << "\"Резидент\" is ticked";
        set(g, "COMPANY_NAME", QStringLiteral("Новая"));
        // Apply stores the row, and the two queries after runGuide read it back from the database.
        g->actApply->trigger();
    });
    EXPECT_EQ(seen("select CODE from ZOLT.COMPANY where COMPANY_ID = 7").toString(), QStringLiteral("13"));
    EXPECT_EQ(seen("select BELARUS_SGN from ZOLT.COMPANY where COMPANY_ID = 7").toInt(), 1);
}

TEST_P(GuideCompany, OnlyTheConfiguredOrganisationIsRefusedAndAStoredChangeReloadsTheConfiguration)
{
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Почта', 0)");
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (6, 'Банк', 0)");
    // The configuration row points at organisation 5. Committing and reopening the main
    // configuration makes m_dm hold that row before the guide opens, and both the delete refusal
    // and the reload check depend on it.
    exec("insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, REPORT_LOCALE, DTV_PROVIDER_ID) values (1, 5, 0, 0)");
    m_dmr->CommitWork();
    m_dm->OpenMainCFG(true);
    QVariant out;
    runGuide(executeCompanyGuide, 5, 0, out, [&](TfrmGuide *g) {
        // Deleting organisation 5 is refused with the message naming it. The count at the end
        // confirms the row is still there.
        g->actDeleteRecord->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("\"Почта\" удалить нельзя, т.к. есть ссылка на конфигурацию системы"));
        g->actEditRecord->trigger();
        set(g, "COMPANY_NAME", QStringLiteral("Почта края"));
        // Storing a change to the configured organisation must read cdsMainCFG again, so its
        // COMPANY_NAME shows the new name while the guide is still open.
        g->actApply->trigger();
        EXPECT_EQ(m_dm->cdsMainCFG()->FieldByName(QStringLiteral("COMPANY_NAME"))->AsString(), QStringLiteral("Почта края"))
            << "the configuration row is read again";
        ASSERT_TRUE(g->L->Locate(QStringLiteral("COMPANY_ID"), 6));
        // The answer is set before the trigger so that the confirmation raised by the delete gets
        // Yes. Organisation 6 has no configuration link, so that confirmation is the only message.
        m_messages.answer(mrYes);
        g->actDeleteRecord->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Удалять запись? Банк")) << "nothing else is checked";
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_ID = 5").toInt(), 1);
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_ID = 6").toInt(), 0);
}

TEST_P(GuideCompany, RejectedOrganisationChangeIsReportedAndCancelled)
{
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Почта', 0)");
    QStringList reported;
    // The sink records the dataset name of each update the database rejects. The previous sink is
    // kept and put back after the guide, so later tests get the usual handling.
    const ReconcileErrorSink previous = setReconcileErrorSink(
        [&](const QString &name, TUpdateKind, const QString &, const QString &) { reported << name; });
    QVariant out;
    runGuide(executeCompanyGuide, 5, 0, out, [&](TfrmGuide *g) {
        // A new row with LOCATION_ID 999 cannot be stored. The test expects a single report naming
        // cdsCompany and L back in dsBrowse. Row 5 must be unchanged and the new name must not be
        // stored.
        g->actInsertRecord->trigger();
        set(g, "LOCATION_ID", 999); // a place the database does not have
        set(g, "COMPANY_NAME", QStringLiteral("Двойник"));
        g->actApply->trigger();
        EXPECT_EQ(g->L->State(), dsBrowse);
    });
    setReconcileErrorSink(previous);
    EXPECT_EQ(reported, QStringList { QStringLiteral("frmCompanyGuide.cdsCompany") });
    EXPECT_EQ(seen("select COMPANY_NAME from ZOLT.COMPANY where COMPANY_ID = 5").toString(), QStringLiteral("Почта"));
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_NAME = 'Двойник'").toInt(), 0);
}

TEST_P(GuideCompany, ConfigurationWindowPicksTheCompanyByItsPicker)
{
    // RegisterGuides makes the named pickers known; without it FindPicker cannot return the
    // company picker and the ASSERT fails.
    RegisterGuides();
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Почта', 0)");
    const TPicker pick = FindPicker(QStringLiteral("pickCompany"));
    ASSERT_TRUE(pick);
    // The answer waits for the company guide to show as a modal window, then moves it to
    // organisation 5 and presses Ok. This stands in for the user while pick blocks.
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmCompanyGuide>() != nullptr; }, [] {
        TfrmGuide *g = tarvik::test::activeModal<TfrmCompanyGuide>();
        g->L->Locate(QStringLiteral("COMPANY_ID"), 5);
        g->actMrOk->trigger();
    });
    // The key starts at 1, and the picker must replace it with the chosen 5 and return true.
    QVariant key = 1;
    EXPECT_TRUE(pick(key));
    EXPECT_EQ(key.toInt(), 5);
}

TEST_P(GuideCompany, MainMenuCommandsOpenTheirGuidesToBrowse)
{
    RegisterGuides();
    // Each pair holds a main-menu command and the object name of the window that command must
    // open.
    const char *commands[][2] = {
        { "executeLocationGuide", "frmLocationGuide" }, { "executeAreaGuide", "frmAreaGuide" },
        { "executeSubAreaGuide", "frmSubAreaGuide" },   { "executeStreetGuide", "frmStreetGuide" },
        { "executeHouseGuide", "frmHouseGuide" },       { "executeCompanyGuide", "frmCompanyGuide" },
        { "executeCustPropGuide", "frmCust_PropGuide" }, { "executeTeamGuide", "frmTeam" },
        { "executeEmployeeGuide", "frmEmployee" },
    };
    for (const auto &[command, window] : commands) {
        // SCOPED_TRACE tags each failure with the command being checked.
        SCOPED_TRACE(command);
        QString opened;
        int mode = -1;
        // Whichever guide opens, its object name and FMode are recorded and it is then rejected so
        // that RunCommand can return. Every command is required to open its guide in mode 0, for
        // browsing.
        tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmGuide>() != nullptr; }, [&] {
            TfrmGuide *g = tarvik::test::activeModal<TfrmGuide>();
            opened = g->objectName();
            mode = g->FMode;
            g->reject();
        });
        EXPECT_TRUE(RunCommand(QString::fromLatin1(command), true));
        EXPECT_EQ(opened, QString::fromLatin1(window));
        EXPECT_EQ(mode, 0);
    }
}

TEST_P(GuideCompany, CustomerStateCodesOfferCodesWrittenOnCards)
{
    exec("insert into ZOLT.CUST_PROP (CUST_PROP_ID, CUST_PROP_DESCR) values ('Б', 'долг')");
    // The customers carry ' ЛГ ' with spaces, 'Б', and no code at all. CustPropCodes is expected
    // to trim the codes, drop the missing one and list each distinct code once, giving Б then ЛГ.
    // Б is listed even though it is already in CUST_PROP.
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, SURNAME, CUST_PROP) values (90, 'Клиент', ' ЛГ ')");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, SURNAME, CUST_PROP) values (91, 'Клиент', 'Б')");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, SURNAME) values (92, 'Клиент')");
    m_dmr->CommitWork();
    EXPECT_EQ(CustPropCodes(), (QStringList { QStringLiteral("Б"), QStringLiteral("ЛГ") }));
    // out starts non-null and mode 1 asks for a pick. The guide is still expected to open for
    // browsing, return false and leave out null.
    QVariant out = 5;
    const bool ok = runGuide(executeCustPropGuide, QStringLiteral("Б"), 1, out, [&](TfrmGuide *g) {
        auto *cp = static_cast<TfrmCust_PropGuide *>(g);
        EXPECT_EQ(cp->FMode, 0) << "always opened for browsing";
        EXPECT_EQ(cp->cbCode->Items(), (QStringList { QStringLiteral("Б"), QStringLiteral("ЛГ") }));
        // The grid's first column must offer the same list as the combo box.
        EXPECT_EQ(cp->dbgList->Columns()[0]->PickList(), cp->cbCode->Items()) << "the grid's code column offers them too";
        g->actInsertRecord->trigger();
        // Focus can only be checked when the window is active, which it may not be under a test
        // runner.
        EXPECT_TRUE(cp->cbCode->hasFocus() || !g->isActiveWindow());
        set(g, "CUST_PROP_ID", QStringLiteral("ЛГ"));
        set(g, "CUST_PROP_DESCR", QStringLiteral("льгота"));
        // Applying stores the new state code ЛГ with its description, which is read back after the
        // guide closes.
        g->actApply->trigger();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(seen("select CUST_PROP_DESCR from ZOLT.CUST_PROP where CUST_PROP_ID = 'ЛГ'").toString(),
              QStringLiteral("льгота"));
}

TEST_P(GuideCompany, TeamsSaveThroughTheirChecksOnYes)
{
    exec("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (5, 'Север')");
    QVariant out;
    runGuide(executeTeamGuide, 0, 0, out, [&](TfrmGuide *g) {
        // Team 1 is left out of the list, so Locate on it fails.
        EXPECT_FALSE(g->L->Locate(QStringLiteral("TEAM_ID"), 1)) << "the team \"-\" is never listed";
        ASSERT_TRUE(g->L->Locate(QStringLiteral("TEAM_ID"), 5));
        g->actEditRecord->trigger();
        set(g, "TEAM_NAME", QStringLiteral("  "));
        m_messages.answer(mrYes);
        g->close();
        EXPECT_TRUE(g->isVisible()) << "an empty name keeps the window open with the edit";
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено наименование"));
        EXPECT_EQ(g->L->State(), dsEdit);
        set(g, "TEAM_NAME", QStringLiteral("Север-2"));
        m_messages.answer(mrYes);
        g->close();
        EXPECT_FALSE(g->isVisible());
    });
    EXPECT_EQ(seen("select TEAM_NAME from ZOLT.TEAM where TEAM_ID = 5").toString(), QStringLiteral("Север-2"));
}

TEST_P(GuideCompany, EmployeesSaveThroughYesOnTheTeamNone)
{
    exec("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (5, 'Север')");
    exec("insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, TEAM_ID, FULLNAME) values (3, 5, 'Петров')");
    QVariant out;
    runGuide(executeEmployeeGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        // A new employee defaults to team 1. With employee 3 present the new key is 4, and the
        // stored row also gets PROFESSION_ID 1.
        EXPECT_EQ(value(g, "TEAM_ID").toInt(), 1);
        set(g, "FULLNAME", QStringLiteral("Иванов"));
        // Closing with Yes stores the insert.
        m_messages.answer(mrYes);
        g->close();
    });
    EXPECT_EQ(seen("select TEAM_ID from ZOLT.EMPLOYEE where EMPLOYEE_ID = 4").toInt(), 1);
    EXPECT_EQ(seen("select FULLNAME from ZOLT.EMPLOYEE where EMPLOYEE_ID = 4").toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(seen("select PROFESSION_ID from ZOLT.EMPLOYEE where EMPLOYEE_ID = 4").toInt(), 1);

    runGuide(executeEmployeeGuide, 0, 0, out, [&](TfrmGuide *g) {
        ASSERT_TRUE(g->L->Locate(QStringLiteral("EMPLOYEE_ID"), 3));
        // RO_TEAM_NAME shows the name of the team the employee refers to.
        EXPECT_EQ(value(g, "RO_TEAM_NAME").toString(), QStringLiteral("Север"));
        g->actEditRecord->trigger();
        set(g, "FULLNAME", QString());
        g->actApply->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено краткое наименование"));
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        set(g, "FULLNAME", QStringLiteral("Петров П."));
        set(g, "TEAM_ID", 1);
        g->actApply->trigger();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        EXPECT_EQ(g->L->State(), dsBrowse);
    });
    EXPECT_EQ(seen("select FULLNAME from ZOLT.EMPLOYEE where EMPLOYEE_ID = 3").toString(), QStringLiteral("Петров П."));
    EXPECT_EQ(seen("select TEAM_ID from ZOLT.EMPLOYEE where EMPLOYEE_ID = 3").toInt(), 1);
}

TEST_P(GuideCompany, EmployeePicksItsTeamFromTheTeamsGuide)
{
    exec("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (5, 'Север')");
    exec("insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, TEAM_ID, FULLNAME) values (3, 1, 'Петров')");
    QVariant out;
    runGuide(executeEmployeeGuide, 0, 0, out, [&](TfrmGuide *g) {
        ASSERT_TRUE(g->L->Locate(QStringLiteral("EMPLOYEE_ID"), 3));
        g->actEditRecord->trigger();
        // The teams guide must open in pick mode (FMode 1). The answer picks team 5 and presses
        // Ok, and ran() proves that the teams guide opened at all.
        tarvik::test::ModalAnswer pick([] { return tarvik::test::activeModal<TfrmTeam>() != nullptr; }, [] {
            TfrmTeam *teams = tarvik::test::activeModal<TfrmTeam>();
            EXPECT_EQ(teams->FMode, 1);
            teams->L->Locate(QStringLiteral("TEAM_ID"), 5);
            teams->actMrOk->trigger();
        });
        static_cast<TfrmEmployee *>(g)->actSelectTeam->trigger();
        EXPECT_TRUE(pick.ran());
        EXPECT_EQ(value(g, "TEAM_ID").toInt(), 5);
        g->actApply->trigger();
        // The row is located again after Apply, before the looked-up team name is read.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("EMPLOYEE_ID"), 3));
        EXPECT_EQ(value(g, "RO_TEAM_NAME").toString(), QStringLiteral("Север"));
    });
    EXPECT_EQ(seen("select TEAM_ID from ZOLT.EMPLOYEE where EMPLOYEE_ID = 3").toInt(), 5);
}

TEST_P(GuideCompany, EmployeeTheDatabaseRefusesStaysOnItsPage)
{
    exec("insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, TEAM_ID, FULLNAME) values (3, 1, 'Петров')");
    QStringList errors;
    // The handler collects each error text instead of showing it. The earlier handler is put back
    // after the guide.
    const ExceptionHandler previous = setExceptionHandler([&](const QString &message) { errors << message; });
    QVariant out;
    runGuide(executeEmployeeGuide, 0, 0, out, [&](TfrmGuide *g) {
        ASSERT_TRUE(g->L->Locate(QStringLiteral("EMPLOYEE_ID"), 3));
        g->actEditRecord->trigger();
        set(g, "FULLNAME", QStringLiteral("Петров П."));
        g->L->FieldByName(QStringLiteral("TEAM_ID"))->Clear(); // the team is required
        // With no team, the database refuses the row and exactly one error is expected. The guide
        // must stay on the detail page in dsEdit with the typed name kept. Cancel then drops the
        // edit, so the stored row keeps its old name and team 1.
        g->actApply->trigger();
        EXPECT_EQ(errors.size(), 1) << "the refusal is shown";
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        EXPECT_EQ(g->L->State(), dsEdit);
        EXPECT_EQ(value(g, "FULLNAME").toString(), QStringLiteral("Петров П.")) << "nothing typed is lost";
        g->actCancel->trigger();
    });
    setExceptionHandler(previous);
    EXPECT_EQ(seen("select FULLNAME from ZOLT.EMPLOYEE where EMPLOYEE_ID = 3").toString(), QStringLiteral("Петров"));
    EXPECT_EQ(seen("select TEAM_ID from ZOLT.EMPLOYEE where EMPLOYEE_ID = 3").toInt(), 1);
}

} // namespace

// Every GuideCompany test runs once per engine, and the lambda names the instances SQLite and
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Guide, GuideCompany, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         [](const auto &info) { return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL"; });
