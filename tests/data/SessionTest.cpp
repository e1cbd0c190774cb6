// The database session on both engines: logon, scripts, identifiers, tracing, the schema and its upgrade.
#include "DataFixture.h"
#include "DbSchema.h"
#include "LogSink.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Collects what the module sends to the event monitor.
class LogCapture
{
public:
    // Installs a sink that keeps every message in order, putting "ERROR: " before error messages
    // so that tests can pick them out with a filter. The sink it replaces is kept for the
    // destructor.
    LogCapture()
    {
        m_previous = setPlatformLogSink([this](LogKind kind, const QString &text) {
            lines << (kind == LogKind::Error ? QStringLiteral("ERROR: ") : QString()) + text;
        });
    }
    // Puts back the sink that was in place before, so capturing lasts only for this object's
    // scope. Tests declare it after the session, so it is destroyed first.
    ~LogCapture() { setPlatformLogSink(m_previous); }
    QStringList lines;

private:
    // The sink that was installed before this capture, restored on destruction.
    PlatformLogSink m_previous;
};

// Each test gets a new fixture for the engine it runs on. The assertion in SetUp stops the test
// with the fixture's error text when the fixture could not be made ready.
class SessionDb : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<DataFixture>(GetParam());
        ASSERT_TRUE(fixture->isValid()) << fixture->error().toStdString();
    }
    std::unique_ptr<DataFixture> fixture;
};

// Returns the first column of the first row of the query, as the session's connection gives it.
QVariant value(TDMR &dmr, const QString &sql)
{
    return dmr.dbConnection()->SelectValue(sql);
}

TEST_P(SessionDb, FirstLogonMakesACurrentDatabaseAndFindsTheUpperCasedUser)
{
    auto dmr = fixture->makeReadyDmr();
    // The stored user name is upper case, and the user id and the DbmsKind are the same on both
    // engines.
    EXPECT_EQ(dmr->UserName(), QStringLiteral("VMDEMO"));
    EXPECT_EQ(dmr->UserId(), 1);
    EXPECT_TRUE(dmr->IsDbVersionCurrent());
    EXPECT_EQ(dmr->DbmsKind(), 0);
    if (GetParam() == TestEngine::SQLite) {
        EXPECT_TRUE(QFileInfo::exists(fixture->sqliteFile()));
    }
    // The rows the windows and the engine rely on.
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.SERVTYPE")).toInt(), 6);
    EXPECT_EQ(value(*dmr, QStringLiteral("select SERVTYPE_ID from ZOLT.SERV where SERV_ID = -1")).toInt(), -1);
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.COMPANY where COMPANY_ID in (0, 1)")).toInt(), 2);
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.PLAN_TIME")).toInt(), 12);
    EXPECT_EQ(value(*dmr, QStringLiteral("select LETTERTYPEDESCR from ZOLT.LETTERTYPE where LETTERTYPEID = 1")).toString(),
              QStringLiteral("Первичное уведомление"));
    EXPECT_EQ(value(*dmr, QStringLiteral("select DB_VERSION from ZOLT.DB_VERSION where MODULE_ID = 1")).toString(),
              DbSchema::CurrentVersion);
    // An open period whose deactivation service is "none" drops out of the view.
    dmr->dbConnection()->Execute(QStringLiteral(
        "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, DISACT_SERV_ID) values (1, 1, -1)"));
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from V_SUBSCR_HIST")).toInt(), 0);
    dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 1"));
}

// Three rows share one login with different VALID_TO. The expected id 7 is neither the last one
// inserted (6) nor the largest, so the pick must come from the latest VALID_TO, 4712-12-31.
TEST_P(SessionDb, TheLoginsLatestRowGivesTheUserIdAndAMissingRowIsRefused)
{
    auto dmr = fixture->makeReadyDmr();
    TADOConnection &c = *dmr->dbConnection();
    c.Execute(QStringLiteral("insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (5, 'IVANOV', :D)"),
              {{QStringLiteral("D"), QDateTime(QDate(2020, 1, 31), QTime(0, 0))}});
    c.Execute(QStringLiteral("insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (7, 'IVANOV', :D)"),
              {{QStringLiteral("D"), QDateTime(QDate(4712, 12, 31), QTime(0, 0))}});
    c.Execute(QStringLiteral("insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (6, 'IVANOV', :D)"),
              {{QStringLiteral("D"), QDateTime(QDate(2021, 5, 1), QTime(0, 0))}});
    // The login is given in mixed case and still matches the upper-case row. The password is empty
    // and "TEST" names the connection.
    ASSERT_TRUE(dmr->DbLogON(QStringLiteral("Ivanov"), QString(), QStringLiteral("TEST")));
    EXPECT_EQ(dmr->UserId(), 7);

    c.Execute(QStringLiteral("delete from ZOLT.APP_USER where LOGIN_NAME = 'IVANOV'"));
    // With no row for the login, the logon answers false and the user id falls back to -1, but the
    // connection stays open.
    EXPECT_FALSE(dmr->DbLogON(QStringLiteral("ivanov"), QString(), QStringLiteral("TEST")));
    EXPECT_EQ(dmr->UserId(), -1);
    EXPECT_TRUE(dmr->Get_DatabaseConnectStatus()) << "the caller decides what to do with a user without rights";
    // Logging out succeeds and closes the connection, as the status check after it shows.
    EXPECT_TRUE(dmr->DbLogOut());
    EXPECT_FALSE(dmr->Get_DatabaseConnectStatus());
}

// Uses a session that has not logged on yet. Both failures must return false, leave the session
// unconnected and log an error.
TEST_P(SessionDb, ABadConnectionFileOrServerAnswersFalseAndLogsTheReason)
{
    auto dmr = fixture->makeDmr();
    LogCapture log;
    EXPECT_FALSE(dmr->DbLogON(QStringLiteral("vmdemo"), QString(), QStringLiteral("MISSING")));
    EXPECT_FALSE(dmr->Get_DatabaseConnectStatus());
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith(QStringLiteral("ERROR: ")));

    // The third argument of DbLogON names a file in the fixture's connections folder: "BAD" is
    // read from BAD.udl.
    QFile f(QDir(fixture->connectionsFolder()).filePath(QStringLiteral("BAD.udl")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // On the embedded engine: a data file whose folder cannot exist (it would lie inside a file).
    f.write(GetParam() == TestEngine::SQLite ? "Provider=SQLite;Data Source=connections/BAD.udl/y.db;"
                                             : "Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;");
    f.close();
    log.lines.clear();
    EXPECT_FALSE(dmr->DbLogON(QStringLiteral("vmdemo"), QString(), QStringLiteral("BAD")));
    EXPECT_FALSE(dmr->Get_DatabaseConnectStatus());
    // The whole log is searched here because the error need not be the last line.
    EXPECT_TRUE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("ERROR: ")));
}

TEST_P(SessionDb, ScriptsAreCutAtSemicolonsAndStopAtTheFirstFailure)
{
    auto dmr = fixture->makeReadyDmr();
    TADOConnection &c = *dmr->dbConnection();
    // Two statements cut at ";". The empty piece after the last ";" does not count as a failure.
    // The count goes from 1 to 3, so the fixture starts with one team.
    ASSERT_TRUE(dmr->ExecSqlScript(QStringLiteral(
        "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'A');\n insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (3, 'B');\n")));
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.TEAM")).toInt(), 3);

    // Without a transaction the first statement's change stays.
    LogCapture log;
    // The first insert runs, the second fails, and the third is never tried. The count goes from 3
    // to 4 (only TEAM_ID 4), and the last log line is the timing of the script.
    EXPECT_FALSE(dmr->ExecSqlScript(QStringLiteral("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (4, 'C'); "
                                                   "insert into ZOLT.NO_SUCH_TABLE values (1); "
                                                   "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (5, 'D')")));
    const QStringList errors = log.lines.filter(QStringLiteral("ERROR: "));
    ASSERT_EQ(errors.size(), 2);
    // The failing statement is logged after a carriage return, without the blank that followed it
    // in the script.
    EXPECT_TRUE(errors[1].endsWith(QStringLiteral("\rinsert into ZOLT.NO_SUCH_TABLE values (1)")));
    EXPECT_TRUE(log.lines.last().startsWith(QStringLiteral("time"))) << log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.lines.last().endsWith(QStringLiteral(" с.")));
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.TEAM")).toInt(), 4);

    // Inside a transaction the failure rolls back what came before it.
    dmr->StartTransactionIfNone();
    // The same key is inserted twice, so the second insert fails. The rollback then removes the
    // first insert of 6 and ends the transaction, which leaves the count at 4.
    EXPECT_FALSE(dmr->ExecSqlScript(QStringLiteral("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (6, 'E');"
                                                   "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (6, 'E')")));
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(value(*dmr, QStringLiteral("select count(*) from ZOLT.TEAM")).toInt(), 4);
}

TEST_P(SessionDb, IdentifiersAndCounts)
{
    auto dmr = fixture->makeReadyDmr();
    // On an empty table the next number is 1. After a row with 41 it is 42, one more than the
    // largest value.
    EXPECT_EQ(dmr->GetNextNo(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC")), 1);
    dmr->dbConnection()->Execute(QStringLiteral(
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (2, 'Банк', 0, 0)"));
    dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID) values (41, 2)"));
    EXPECT_EQ(dmr->GetNextNo(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC")), 42);
    // The extra condition selects only rows of source 3. There are none, so the answer is 1 again,
    // just as for an empty table.
    EXPECT_EQ(dmr->GetNextNo(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC"),
                             QStringLiteral("where PAYSOURCE_ID = :P_SRC"), {{QStringLiteral("P_SRC"), 3}}),
              1);
    // An unknown column raises an error instead of giving a number.
    EXPECT_THROW(dmr->GetNextNo(QStringLiteral("NO_COLUMN"), QStringLiteral("ZOLT.PAY_DOC")), EDatabaseError);
    EXPECT_EQ(dmr->GetMinId(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC")), 41);
    // Unlike GetNextNo, this call and GetRecordsCount take the table name without the ZOLT prefix.
    // The answer is true when any PAY_DOC row refers to source 2.
    EXPECT_TRUE(dmr->GetRefCount(QStringLiteral("PAYSOURCE_ID"), QStringLiteral("PAY_DOC"), 2));
    EXPECT_FALSE(dmr->GetRefCount(QStringLiteral("PAYSOURCE_ID"), QStringLiteral("PAY_DOC"), 9));
    EXPECT_EQ(dmr->GetRecordsCount(QStringLiteral("SERVTYPE")), 6);
    EXPECT_THROW(dmr->GetRecordsCount(QStringLiteral("NO_TABLE")), EDatabaseError);

    QVariant first, second;
    // Two calls in a row give consecutive values of the sequence. An unknown sequence answers
    // false instead of throwing.
    ASSERT_TRUE(dmr->GetNextSeqValue(DbSchema::LetterSequence, first));
    ASSERT_TRUE(dmr->GetNextSeqValue(DbSchema::LetterSequence, second));
    EXPECT_EQ(second.toInt(), first.toInt() + 1);
    QVariant none;
    EXPECT_FALSE(dmr->GetNextSeqValue(QStringLiteral("NoSuch_Seq"), none));
}

TEST_P(SessionDb, TraceLinesOfALogonAndOfAStatement)
{
    auto dmr = fixture->makeReadyDmr();
    LogCapture log;
    // The password "wisp" is given only so the test can check that it never appears in the trace.
    ASSERT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Connect complete ")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Connected")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("User ID= VMDEMO")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("User ID: VMDEMO")));
    EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("wisp"))) << "passwords never reach the log";

    log.lines.clear();
    // Traced as a command, the statement gives five lines: its text after "WillExecute.. ", one
    // line per parameter in the order passed (a null is shown as "Null"), a blank line, and the
    // time.
    dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.COMPANY set NOTICE = :P_NAME where COMPANY_ID = :P_ID"),
                                 {{QStringLiteral("P_NAME"), QVariant()}, {QStringLiteral("P_ID"), 1}},
                                 TExecuteSource::Command);
    ASSERT_EQ(log.lines.size(), 5) << log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.lines[0], QStringLiteral("WillExecute.. update ZOLT.COMPANY set NOTICE = :P_NAME where COMPANY_ID = :P_ID"));
    EXPECT_EQ(log.lines[1], QStringLiteral("P_NAME = Null"));
    EXPECT_EQ(log.lines[2], QStringLiteral("P_ID = 1"));
    EXPECT_EQ(log.lines[3], QString());
    EXPECT_TRUE(log.lines[4].startsWith(QStringLiteral("Execute time: ")));
    EXPECT_TRUE(log.lines[4].endsWith(QStringLiteral(" s.")));
}

TEST_P(SessionDb, PasswordChangeNeverShowsThePassword)
{
    auto dmr = fixture->makeReadyDmr();
    LogCapture log;
    // The password holds a quote and a semicolon. Not even its first four characters may show up
    // in the log. Only PostgreSQL reports a change.
    const bool changed = dmr->ChangeDbPassword(QStringLiteral("s3cr'et;x"));
    EXPECT_EQ(changed, GetParam() == TestEngine::PostgreSQL) << "the embedded engine has no accounts";
    EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("s3cr")));
}

// What a schema holds: its tables with their columns, and the rows of each table.
QStringList snapshot(TDMR &dmr, bool withTypes = true)
{
    TADOConnection &c = *dmr.dbConnection();
    // The catalog queries differ by engine. The table list is upper-cased and sorted, so the two
    // engines' lines line up one to one.
    const bool sqlite = c.SqlDialect()->engine() == Dialect::Engine::SQLite;
    // Each engine's bookkeeping of its own is left out: the embedded engine's key counters, the server's notes of
    // changed customers.
    QStringList tables;
    QSqlQuery q = c.OpenQuery(sqlite ? QStringLiteral("select upper(name) from ZOLT.sqlite_master where type = 'table' "
                                                      "and name <> 'SEQUENCES' order by 1")
                                     : QStringLiteral("select upper(table_name) from information_schema.tables "
                                                      "where table_schema = 'zolt' and table_type = 'BASE TABLE' "
                                                      "and table_name <> 'customer_changes' order by 1"));
    while (q.next())
        tables << q.value(0).toString();
    QStringList out;
    for (const QString &t : tables) {
        // For PostgreSQL the type is built by joining the type name with its length or precision.
        // For example, varchar(50) gives "character varying50", and a missing length adds nothing.
        QSqlQuery cols = c.OpenQuery(
            sqlite ? QStringLiteral("select upper(name), type from pragma_table_info(:T, 'ZOLT') order by 1")
                   : QStringLiteral("select upper(column_name), data_type || coalesce(character_maximum_length::text, '') "
                                    "|| coalesce(numeric_precision::text, '') from information_schema.columns "
                                    "where table_schema = 'zolt' and table_name = lower(:T) order by 1"),
            {{QStringLiteral("T"), t}});
        // One "TABLE.COLUMN TYPE" line per column, sorted by name, so the column's position in the
        // table does not matter. Without types, the lines can be compared across engines.
        while (cols.next())
            out << t + QLatin1Char('.') + cols.value(0).toString()
                       + (withTypes ? QLatin1Char(' ') + cols.value(1).toString() : QString());
        // Each table ends with a row-count line. columnsOnly takes these lines out when only the
        // structure should be compared.
        out << t + QStringLiteral(" rows=") + c.SelectValue(QStringLiteral("select count(*) from ZOLT.") + t).toString();
    }
    return out;
}

// An empty database, logged on to as the schema owner but holding nothing.
std::unique_ptr<TDMR> emptyDatabase(const DataFixture &fixture)
{
    if (fixture.engine() == TestEngine::SQLite) {
        // A database file with no table in it (an empty file is refused as a damaged one).
        QDir().mkpath(QFileInfo(fixture.sqliteFile()).absolutePath());
        TADOConnection c;
        c.SetCreateIfMissing(true);
        c.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(fixture.sqliteFile()));
        c.Open();
        // Creating a table and dropping it again leaves a real database file that holds no table.
        c.Execute(QStringLiteral("create table ZOLT.T (X integer)"));
        c.Execute(QStringLiteral("drop table ZOLT.T"));
    }
    auto dmr = fixture.makeDmr();
    // The logon result is not checked. With no user rows the lookup fails while the connection
    // stays open, as the logon test above shows, so only the connection status is asserted.
    dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
    EXPECT_TRUE(dmr->Get_DatabaseConnectStatus());
    return dmr;
}

TEST_P(SessionDb, AnOldDatabaseIsBroughtUpStepByStepAndARerunChangesNothing)
{
    auto dmr = emptyDatabase(*fixture);
    // Running only the first 20 steps leaves an intermediate structure: NOTICE2 is already there,
    // REF_NO is not yet, and the version is not current.
    dmr->CreateBaseSchema();
    ASSERT_TRUE(dmr->RunUpgradeSteps(20));
    const Dialect &d = *dmr->dbConnection()->SqlDialect();
    EXPECT_FALSE(dmr->IsDbVersionCurrent());
    EXPECT_TRUE(d.columnExists(*dmr->dbConnection(), QStringLiteral("CUSTOMER"), QStringLiteral("NOTICE2")));
    EXPECT_FALSE(d.columnExists(*dmr->dbConnection(), QStringLiteral("CUSTOMER"), QStringLiteral("REF_NO")));
    // Data of the old structure survives the upgrade.
    dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO) "
                                                "values (1, '1001', 1, '12')"));
    dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO) values (1, 2, '7А')"));
    dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_CODE) values (2, '015')"));
    // A database from before the indexes by customer gets them.
    const QString paymentIndex =
        GetParam() == TestEngine::PostgreSQL
            ? QStringLiteral("select count(*) from pg_indexes where schemaname = 'zolt' and indexname = 'xif1payment'")
            : QStringLiteral("select count(*) from ZOLT.sqlite_master where type = 'index' and name = 'XIF1PAYMENT'");
    // The index is dropped by hand so that the upgrade has to create it again. PostgreSQL lists
    // index names in lower case.
    dmr->dbConnection()->Execute(QStringLiteral("drop index ZOLT.XIF1PAYMENT"));
    ASSERT_EQ(value(*dmr, paymentIndex).toInt(), 0);

    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(value(*dmr, paymentIndex).toInt(), 1);
    EXPECT_TRUE(dmr->IsDbVersionCurrent());
    EXPECT_TRUE(value(*dmr, QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER")).isNull()) << "the card writes codes";
    EXPECT_EQ(value(*dmr, QStringLiteral("select COMPANY_ID from ZOLT.CUSTOMER")).toInt(), 1);
    EXPECT_EQ(d.columnWidth(*dmr->dbConnection(), QStringLiteral("CUSTOMER"), QStringLiteral("PHONE_NO")), 50);
    // Running the upgrade again must leave every column, type and row count as they were.
    const QStringList before = snapshot(*dmr);
    ASSERT_TRUE(dmr->UpdateDbStructure());
    EXPECT_EQ(snapshot(*dmr), before);
}

// The columns an earlier version declared narrower, as such a database still has them.
struct OldWidth
{
    // Table and column that had a narrower declaration in an older version.
    const char *table;
    const char *column;
    // The old declaration in the notation that Dialect::columnType turns into the engine's own
    // type.
    const char *type;
    // The width expected after the upgrade. For VARCHAR2 columns it is read from textColumnWidths,
    // for the others from columnWidth.
    int now;
};
const OldWidth oldWidths[] = {
    {"COMPANY", "BANK_CODE", "VARCHAR2(3)", 9},     {"COMPANY", "TAX_CODE", "VARCHAR2(20)", 30},
    {"COMPANY", "DIRECT_PHONE", "VARCHAR2(20)", 40}, {"COMPANY", "BUH_PHONE", "VARCHAR2(20)", 40},
    {"CUSTOMER", "PHONE_NO", "VARCHAR2(20)", 50},    {"CUSTOMER", "CUST_STATE", "NUMBER(2)", 10},
    {"SERV", "CHILDSERV_ID", "NUMBER(10)", 5},
};

// Keeps only the column lines of a snapshot, because the row counts of an upgraded database and of
// a fresh one differ.
QStringList columnsOnly(const QStringList &snapshotLines)
{
    QStringList out;
    for (const QString &line : snapshotLines)
        if (!line.contains(QStringLiteral(" rows=")))
            out << line;
    return out;
}

TEST_P(SessionDb, AnOlderDatabaseGetsTheWidthsOfAFreshOneAndKeepsItsTexts)
{
    auto dmr = emptyDatabase(*fixture);
    dmr->CreateBaseSchema();
    TADOConnection &c = *dmr->dbConnection();
    const Dialect &d = *c.SqlDialect();
    // Each column is dropped and added back with its old type. It ends up at the end of its table,
    // which the sorted snapshot ignores.
    for (const OldWidth &w : oldWidths) {
        c.Execute(
            QStringLiteral("ALTER TABLE ZOLT.%1 DROP COLUMN %2").arg(QLatin1String(w.table), QLatin1String(w.column)));
        c.Execute(d.addColumn(QLatin1String(w.table), QLatin1String(w.column), d.columnType(QLatin1String(w.type))));
    }
    // After step 29 BANK_CODE still has its old width of 3, and this is asserted before the data
    // is written.
    ASSERT_TRUE(dmr->RunUpgradeSteps(29));
    ASSERT_EQ(d.columnWidth(c, QStringLiteral("COMPANY"), QStringLiteral("BANK_CODE")), 3);
    // Both values fit the old widths (3 and 20 characters) and must still be there once the
    // columns are widened.
    c.Execute(QStringLiteral("update ZOLT.COMPANY set BANK_CODE = '153', TAX_CODE = '3012000012345' "
                             "where COMPANY_ID = 1"));

    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    const QHash<QString, int> company = d.textColumnWidths(c, QStringLiteral("COMPANY"));
    const QHash<QString, int> customer = d.textColumnWidths(c, QStringLiteral("CUSTOMER"));
    for (const OldWidth &w : oldWidths) {
        const QString column = QLatin1String(w.column);
        const int width = QLatin1String(w.type).startsWith(QLatin1String("VARCHAR2"))
                              ? (QLatin1String(w.table) == QLatin1String("COMPANY") ? company : customer).value(column)
                              : d.columnWidth(c, QLatin1String(w.table), column);
        EXPECT_EQ(width, w.now) << w.table << '.' << w.column;
    }
    EXPECT_EQ(value(*dmr, QStringLiteral("select BANK_CODE || '/' || TAX_CODE from ZOLT.COMPANY where COMPANY_ID = 1"))
                  .toString(),
              QStringLiteral("153/3012000012345"));

    // A second, freshly built database of the same engine is the model that the upgraded structure
    // must match.
    DataFixture freshFixture(GetParam());
    ASSERT_TRUE(freshFixture.isValid()) << freshFixture.error().toStdString();
    auto fresh = freshFixture.makeReadyDmr();
    EXPECT_EQ(columnsOnly(snapshot(*dmr)), columnsOnly(snapshot(*fresh)));
    // A second update finds nothing left to widen.
    const QStringList before = snapshot(*dmr);
    ASSERT_TRUE(dmr->UpdateDbStructure());
    EXPECT_EQ(snapshot(*dmr), before);

    // A database brought past the step that added ERIP while its phones kept their old declarations.
    for (const char *phone : {"DIRECT_PHONE", "BUH_PHONE"}) {
        // The phones are declared at 20 characters again, and the further update brings them back
        // to 40.
        c.Execute(QStringLiteral("ALTER TABLE ZOLT.COMPANY DROP COLUMN %1").arg(QLatin1String(phone)));
        c.Execute(
            d.addColumn(QStringLiteral("COMPANY"), QLatin1String(phone), d.columnType(QStringLiteral("VARCHAR2(20)"))));
    }
    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(d.textColumnWidths(c, QStringLiteral("COMPANY")).value(QStringLiteral("DIRECT_PHONE")), 40);
    EXPECT_EQ(d.textColumnWidths(c, QStringLiteral("COMPANY")).value(QStringLiteral("BUH_PHONE")), 40);
}

TEST_P(SessionDb, AFailingStepStopsTheUpgradeAndLeavesTheVersionUnstamped)
{
    auto dmr = emptyDatabase(*fixture);
    dmr->CreateBaseSchema();
    // A periodic service keyed -1 collides with the package row "-" that step 16 adds.
    dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.SERV set SERVTYPE_ID = 0 where SERV_ID = -1"));
    LogCapture log;
    // The update fails, records an error text and logs an error. The checks that follow show what
    // stays, what is rolled back and what never runs.
    EXPECT_FALSE(dmr->UpdateDbStructure());
    EXPECT_FALSE(dmr->LastUpgradeError().isEmpty());
    EXPECT_FALSE(log.lines.filter(QStringLiteral("ERROR: ")).isEmpty());
    const Dialect &d = *dmr->dbConnection()->SqlDialect();
    TADOConnection &c = *dmr->dbConnection();
    EXPECT_TRUE(d.tableExists(c, QStringLiteral("TMP_CUST_BALANCE"))) << "the steps before the failure stay";
    EXPECT_FALSE(d.tableExists(c, QStringLiteral("SERV_PACKAGE"))) << "the failed step is rolled back whole";
    EXPECT_FALSE(d.columnExists(c, QStringLiteral("CUSTOMER"), QStringLiteral("PASP_NO"))) << "later steps do not run";
    EXPECT_FALSE(dmr->IsDbVersionCurrent());
}

INSTANTIATE_TEST_SUITE_P(Session, SessionDb, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// Not parameterized: it builds one database on each engine and compares them.
TEST(SessionSchema, AFreshSchemaIsTheSameOnBothEngines)
{
    DataFixture lite(TestEngine::SQLite);
    DataFixture pg(TestEngine::PostgreSQL);
    ASSERT_TRUE(pg.isValid()) << pg.error().toStdString();
    auto a = lite.makeReadyDmr();
    auto b = pg.makeReadyDmr();
    // The types are left out because the two engines name their column types differently.
    const QStringList sa = snapshot(*a, false);
    const QStringList sb = snapshot(*b, false);
    EXPECT_EQ(sa, sb);
    // More than 300 lines shows that the comparison covered a whole schema and not two nearly
    // empty lists.
    EXPECT_GT(sa.size(), 300);
}

} // namespace
