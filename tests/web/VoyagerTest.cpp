/*
 * Exercises TdmVoyager against a SQLite file served through unixODBC under the data source
 * "voyager-mysql". Each test's SetUp recreates the file with four accounts and a trigger that
 * aborts updates of account 4, then fills the schema, a password and the use switch in the
 * application settings. Tests connect through the main window's registered command, read and write
 * flags, and check the status text and the event-monitor trace. storedFlag reads the file directly
 * through Qt's SQLite driver, so it shows what an update really wrote.
 */
#include "dmuVoyager.h"

#include "Exceptions.h"
#include "MainWindowScope.h"
#include "MonitorLines.h"
#include "ServiceFakes.h"
#include "TestSupport.h"
#include "frmuBugDebug.h"
#include "uLog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One folder for the whole test program: unixODBC may keep what it read of odbc.ini, so the data source
// "voyager-mysql" always names the same file, which each test fills anew.
const QTemporaryDir &odbcFolder()
{
    // Function-local statics are initialised once, on the first call, so the ini file is written
    // and ODBCINI set once per run; later calls only return the folder.
    static QTemporaryDir dir;
    static const bool written = [] {
        QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[voyager-mysql]\nDriver=SQLite3\nDatabase=" + dir.filePath(QStringLiteral("voyager.db")).toUtf8()
                  + "\n");
        // Makes unixODBC read this file, so it has to be set before the first connect looks up the
        // data source.
        qputenv("ODBCINI", ini.fileName().toLocal8Bit());
        return true;
    }();
    // Only the initialiser's side effect matters; the flag itself is never read.
    Q_UNUSED(written);
    return dir;
}

// The Voyager database as the SQLite ODBC driver serves it under "voyager-mysql": accounts 1 (active),
// 2 (disabled 5), 3 (disabled -1) and 4 (whose updates are refused), reached through the schema "main".
class Voyager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same path in every test, matching the Database entry written into odbc.ini.
        m_file = odbcFolder().filePath(QStringLiteral("voyager.db"));
        // Removing the file gives each test fresh rows, so no test sees another's updates.
        QFile::remove(m_file);
        // The trigger makes any update of ID 4 fail inside the database; this is how the tests
        // produce a refused update and its rollback.
        run({ "create table suser (ID integer primary key, DISABLED integer, NAME text)",
            "insert into suser values (1, 0, 'a'), (2, 5, 'b'), (3, -1, 'c'), (4, 0, 'd')",
            "create trigger refuse before update on suser when NEW.ID = 4 begin select raise(abort, 'refused'); end" });
        AppSettings().VoyagerSchema = QStringLiteral("main");
        AppSettings().VoyagerPassword = QStringLiteral("Sekr3t-pw");
        AppSettings().useVoyager = true;
    }

    // Closing here leaves no connection on the file that the next SetUp removes and recreates.
    void TearDown() override { m_voyager.dbVoyager()->Close(); }

    void run(std::initializer_list<const char *> statements)
    {
        {
            // The handle and the query live in an inner block because removeDatabase may only be
            // called once no QSqlDatabase or QSqlQuery still uses that connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("voyager_direct"));
            db.setDatabaseName(m_file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // A failed ASSERT returns from run, so the statements after a failing one are not
            // executed.
            for (const char *statement : statements)
                ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << s(q.lastError().text());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("voyager_direct"));
    }

    int storedFlag(int id)
    {
        // -100 is left when no row is found or the file does not open; no row or update stores it,
        // so any comparison against a real flag fails.
        int value = -100;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("voyager_read"));
            db.setDatabaseName(m_file);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("select DISABLED from suser where ID = %1").arg(id));
            if (q.next())
                value = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("voyager_read"));
        return value;
    }

    // Connects through the main window's command; a missing driver fails the test here.
    void connectNow()
    {
        RunCommand(QStringLiteral("actConnectToVoyager"));
        ASSERT_TRUE(m_voyager.dbVoyager()->Connected())
            << "The Voyager data source does not open: ./test installs unixODBC and the SQLite ODBC driver "
               "(libsqliteodbc); status: "
            << s(m_window.status(1));
    }

    // Declared before m_voyager, so it is constructed before the module registers its command and
    // destroyed after the module unregisters it.
    tarvik::test::MainWindowScope m_window;
    TdmVoyager m_voyager;
    QString m_file;
};

TEST_F(Voyager, AccountsAreFoundAndTheirFlagsRead)
{
    connectNow();
    EXPECT_EQ(s(m_window.status(1)), "Подключен к серверу Voyager");
    // DISABLED values 5 and -1 both read as 1 because any non-zero flag counts as disabled; the
    // absent account 99 reads 255.
    const struct
    {
        const char *id;
        bool exists;
        int disabled;
    } cases[] = { { "1", true, 0 }, { "2", true, 1 }, { "3", true, 1 }, { "99", false, 255 } };
    for (const auto &c : cases) {
        EXPECT_EQ(m_voyager.voyagerUserExists(QString::fromLatin1(c.id)), c.exists) << c.id;
        EXPECT_EQ(int(m_voyager.getVoyagerUserDisabled(QString::fromLatin1(c.id))), c.disabled) << c.id;
    }
    // StrToInt rejects the id before any SQL runs, so the injected condition never reaches the
    // query; in getVoyagerUserDisabled the existence check throws outside its try, so the error
    // propagates instead of becoming 255.
    EXPECT_THROW(m_voyager.voyagerUserExists(QStringLiteral("1 or 1=1")), EConvertError);
    EXPECT_THROW(m_voyager.getVoyagerUserDisabled(QStringLiteral("x")), EConvertError);
}

TEST_F(Voyager, FlagsAreSetAndAFailedUpdateIsRolledBack)
{
    connectNow();
    EXPECT_TRUE(m_voyager.setVoyagerUserDisabled(QStringLiteral("1"), true));
    EXPECT_EQ(storedFlag(1), 1);
    EXPECT_TRUE(m_voyager.setVoyagerUserDisabled(QStringLiteral("2"), false));
    EXPECT_EQ(storedFlag(2), 0);
    // An account without a row: nothing changes, and that is no failure.
    EXPECT_TRUE(m_voyager.setVoyagerUserDisabled(QStringLiteral("99"), true));

    // The trigger aborts this update: the call answers false, the transaction it began is rolled
    // back, and the stored flag stays 0.
    EXPECT_FALSE(m_voyager.setVoyagerUserDisabled(QStringLiteral("4"), true));
    EXPECT_FALSE(m_voyager.dbVoyager()->InTransaction());
    EXPECT_EQ(storedFlag(4), 0);
    // The non-numeric id throws while the parameters are built, before any transaction begins, so
    // nothing is left open.
    EXPECT_FALSE(m_voyager.setVoyagerUserDisabled(QStringLiteral("abc"), true));
    EXPECT_FALSE(m_voyager.dbVoyager()->InTransaction());
    // The next update runs and commits on its own.
    EXPECT_TRUE(m_voyager.setVoyagerUserDisabled(QStringLiteral("1"), false));
    EXPECT_EQ(storedFlag(1), 0);
}

TEST_F(Voyager, TheConnectCommandFollowsItsSettings)
{
    // Off: nothing is done and the status stays.
    AppSettings().useVoyager = false;
    // With useVoyager off the command returns at once: nothing connects and status slot 1 keeps
    // its empty text.
    RunCommand(QStringLiteral("actConnectToVoyager"));
    EXPECT_FALSE(m_voyager.dbVoyager()->Connected());
    EXPECT_EQ(s(m_window.status(1)), "");

    AppSettings().useVoyager = true;
    // A value holding '=' is used as a whole ODBC connection string. The empty schema fails
    // because the schema pattern needs at least one character.
    const struct
    {
        QString odbc;
        QString schema;
        bool connected;
    } cases[] = {
        { QStringLiteral("voyager-mysql"), QStringLiteral("main"), true },
        { QStringLiteral("no-such-source"), QStringLiteral("main"), false },
        { QStringLiteral("Driver=SQLite3;Database=") + m_file, QStringLiteral("main"), true },
        // A schema name that is not a plain name refuses the connect.
        { QStringLiteral("voyager-mysql"), QStringLiteral("main.suser; drop table suser; --"), false },
        { QStringLiteral("voyager-mysql"), QString(), false },
    };
    // Every run of the command closes the previous connection first, so a failing case never keeps
    // the connection a passing case left open.
    for (const auto &c : cases) {
        AppSettings().VoyagerODBC = c.odbc;
        AppSettings().VoyagerSchema = c.schema;
        RunCommand(QStringLiteral("actConnectToVoyager"));
        EXPECT_EQ(m_voyager.dbVoyager()->Connected(), c.connected) << s(c.odbc) << " " << s(c.schema);
        EXPECT_EQ(s(m_window.status(1)), c.connected ? "Подключен к серверу Voyager"
                                                     : "Ошибка при подключении к серверу Voyager");
    }
    // Still 0 shows the table survived the schema carrying a drop statement, which was refused
    // before any connect.
    EXPECT_EQ(storedFlag(1), 0);
}

TEST_F(Voyager, NoTraceShowsThePassword)
{
    // The switches are put back before the checks run, so later tests see them as they were.
    const bool debug = IsDebugMode(), monitor = IsSqlMonitorOn();
    SetDebugMode(true);
    SetSqlMonitor(true);
    TfrmBugDebug *events = ShowEventMonitor();
    // A connection string with a password of its own, which the trace must hide just like the
    // settings' password.
    AppSettings().VoyagerODBC = QStringLiteral("DSN=voyager-mysql;PWD=Other-pw9");
    connectNow();
    m_voyager.setVoyagerUserDisabled(QStringLiteral("1"), true);
    m_voyager.setVoyagerUserDisabled(QStringLiteral("4"), true);
    m_voyager.dbVoyager()->Close();
    // Pending events run before the memo is read.
    QApplication::processEvents();
    const QString text = events->memoEvents->toPlainText();
    events->close();
    SetDebugMode(debug);
    SetSqlMonitor(monitor);
    EXPECT_TRUE(text.contains(QStringLiteral("Connect complete"))) << s(text);
    // Command-source parameters are traced as "name = value", which this line matches.
    EXPECT_TRUE(text.contains(QStringLiteral("P_DISABLED = 1"))) << s(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Sekr3t-pw"))) << s(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Other-pw9"))) << s(text);

    // The connection's events in their order: the update that succeeds, the one that is refused, the close.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Must equal the statement text exactly, trailing space included.
    const QString update = QStringLiteral("update main.suser set disabled = :P_DISABLED where ID = :P_ID ");
    // Each empty entry stands for the blank line OnWillExecute writes after the parameters.
    const QString missing = missingInOrder(lines,
        { QStringLiteral("Connected"), QStringLiteral("Begin transaction "), QStringLiteral("WillExecute.. "), update,
            QStringLiteral("P_DISABLED = 1"), QStringLiteral("P_ID = 1"), QString(), QStringLiteral("Commit transaction "),
            QStringLiteral("Begin transaction "), QStringLiteral("WillExecute.. "), update,
            QStringLiteral("P_DISABLED = 1"), QStringLiteral("P_ID = 4"), QString(),
            QStringLiteral("Rollback transaction "), QStringLiteral("Disconnect "), QStringLiteral("DisConnected") });
    EXPECT_TRUE(missing.isEmpty()) << "missing or out of order: " << s(missing) << "\n" << s(text);
    // At least one execution traced its elapsed time in seconds.
    EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^Execute time: [0-9.,E-]+ s\\.$"))).isEmpty()) << s(text);
}

} // namespace
