// The office's ".202" numbers in the database: how the structure update gives a database of the previous version its
// series, on both engines.
#include "DataFixture.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

class Hardening6Series : public ::testing::TestWithParam<TestEngine>
{
protected:
    // A database as the previous version left it: stamped with that version's mark, without the series, with a second
    // organisation beside the operator and organisation 0.
    std::unique_ptr<DataFixture> previousVersion()
    {
        auto data = std::make_unique<DataFixture>(GetParam());
        EXPECT_TRUE(data->isValid()) << data->error().toStdString();
        data->makeReadyDmr();
        auto owner = data->makeDmr();
        owner->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
        EXPECT_TRUE(owner->Get_DatabaseConnectStatus());
        TADOConnection &c = *owner->dbConnection();
        c.Execute(QStringLiteral("drop table ZOLT.ERIP_DOC_SERIES"));
        c.Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = '202002112155' where MODULE_ID = 1"));
        c.Execute(QStringLiteral("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME) values (3, 'Юг')"));
        EXPECT_TRUE(owner->CommitWork());
        return data;
    }

    static QStringList series(TDMR &dmr)
    {
        QStringList rows;
        QSqlQuery q = dmr.dbConnection()->OpenQuery(
            QStringLiteral("select COMPANY_ID, LAST_NO from ZOLT.ERIP_DOC_SERIES order by COMPANY_ID"));
        while (q.next())
            rows << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        return rows;
    }
};

// Which numbers the other workplaces used is known nowhere: every organisation goes on past the number of the
// workplace that runs the update (1 is the first number without one); organisation 0 gets none. The database is asked
// to be updated, since the mark it has is of the previous version, and a second update changes nothing.
TEST_P(Hardening6Series, TheUpdateStartsEachOrganisationsSeriesPastTheNumberOfTheWorkplaceRunningIt)
{
    struct Case
    {
        const char *label;
        std::function<int()> workplaceNo;
        QStringList rows;
        qint64 next;
    };
    const Case cases[] = {
        { "a workplace whose own last number is 41", [] { return 41; }, { "1:41", "3:41" }, 42 },
        { "no workplace number", nullptr, { "1:0", "3:0" }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<DataFixture> data = previousVersion();
        ASSERT_FALSE(HasFailure());
        auto dmr = data->makeDmr();
        dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        ASSERT_TRUE(dmr->Get_DatabaseConnectStatus());
        EXPECT_FALSE(dmr->IsDbVersionCurrent()) << "a database without the series is offered the update";
        dmr->EripDocSeriesStart = c.workplaceNo;
        ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
        EXPECT_TRUE(dmr->IsDbVersionCurrent());
        EXPECT_EQ(series(*dmr), c.rows);
        ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
        EXPECT_EQ(series(*dmr), c.rows) << "a second update changes nothing";
        EXPECT_EQ(dmr->TakeEripDocNo(3), c.next) << dmr->LastCommandError().toStdString();
        EXPECT_EQ(dmr->TakeEripDocNo(1), c.next);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6Series, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
