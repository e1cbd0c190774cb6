#pragma once

// A database for the data module's tests, on either engine: a connections folder with one connection file
// "TEST.udl". On SQLite the data file does not exist yet (the first logon makes it, as the file asks); on PostgreSQL the
// database is fresh and owned by the schema owner's role, as an operator would set it up.
#include "DatabaseInvariants.h"
#include "TestSupport.h"
#include "dmuRDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

enum class TestEngine { SQLite, PostgreSQL };

inline std::string engineName(const ::testing::TestParamInfo<TestEngine> &info)
{
    return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

class DataFixture
{
public:
    explicit DataFixture(TestEngine engine)
        : m_engine(engine)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("connections"));
        if (engine == TestEngine::SQLite) {
            writeUdl(QStringLiteral("Provider=SQLite;Data Source=%1;Create If Missing=True;").arg(sqliteFile()));
            return;
        }
        // The database itself is made when the test first needs it: as a copy of a ready one when the test asks
        // for a ready module first, fresh otherwise.
        m_pg = std::make_unique<tarvik::test::PgDatabase>(tarvik::test::PgDatabase::Creation::Later);
        if (!m_pg->isValid()) {
            m_error = m_pg->error();
            return;
        }
        prepareServer();
        writeUdl(QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Initial Catalog=%3;")
                     .arg(m_pg->server().host)
                     .arg(m_pg->server().port)
                     .arg(m_pg->name()));
    }

    // A test's database is left as the program leaves it: the invariants are checked when the test ends, unless the
    // fixture checked them earlier (checkInvariants).
    ~DataFixture() { checkInvariants(); }
    DataFixture(const DataFixture &) = delete;
    DataFixture &operator=(const DataFixture &) = delete;

    // The test leaves another state on purpose: the invariant is not checked, and `why` says so in one line.
    void skipInvariant(Invariant which, const char *why) { m_skips[which] = QString::fromUtf8(why); }
    // The fake CAS server the test runs: once the program talked to it, it must hold exactly the packages of the
    // digital periods open on cards.
    void watchCas(const tarvik::test::FakeCasServer &server) { m_cas = server.holding(); }
    // Checks the database invariants once, through a logon of its own (nothing of the test may hold the database
    // any longer); a database never made has nothing to check.
    void checkInvariants()
    {
        if (m_invariantsChecked || !m_readyCopies || !m_error.isEmpty())
            return;
        m_invariantsChecked = true;
        if (m_engine == TestEngine::SQLite ? !QFileInfo::exists(sqliteFile()) : !(m_pg && m_pg->created()))
            return;
        auto dmr = makeDmr();
        // A database the demo user cannot open, or one the program has not made its own, holds nothing to check.
        if (!dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")) || !dmr->IsDbVersionCurrent())
            return;
        CheckDatabaseInvariants(*dmr, m_skips, m_cas && m_cas->used ? m_cas.get() : nullptr);
        dmr->DbLogOut();
    }

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    TestEngine engine() const { return m_engine; }
    QString connectionsFolder() const
    {
        ensureDatabase();
        return m_dir.filePath(QStringLiteral("connections"));
    }
    QString sqliteFile() const { return m_dir.filePath(QStringLiteral("data/tarvik.db")); }
    // The PostgreSQL database, null on SQLite.
    const tarvik::test::PgDatabase *pg() const
    {
        ensureDatabase();
        return m_pg.get();
    }

    std::unique_ptr<TDMR> makeDmr() const
    {
        auto dmr = std::make_unique<TDMR>();
        dmr->SetConnectionsFolder(connectionsFolder());
        return dmr;
    }

    // A logged-on module on a current schema, with the demo user's row in place. The database is a copy of one made
    // so once per test program (readyDatabase), unless the test used this one before.
    std::unique_ptr<TDMR> makeReadyDmr() const
    {
        if (m_readyCopies && copyReadyDatabase()) {
            auto dmr = makeDmr();
            EXPECT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
            return dmr;
        }
        return makeFreshReadyDmr();
    }

private:
    // What makeReadyDmr makes, by the program's own steps on an empty database.
    std::unique_ptr<TDMR> makeFreshReadyDmr() const
    {
        auto dmr = makeDmr();
        if (m_engine == TestEngine::SQLite) {
            EXPECT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
            return dmr;
        }
        dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        EXPECT_TRUE(dmr->Get_DatabaseConnectStatus());
        EXPECT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
        dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (1, 'VMDEMO', :P_TO)"),
            {{QStringLiteral("P_TO"), QDateTime(QDate(4712, 12, 31), QTime(0, 0))}});
        EXPECT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        return dmr;
    }

    // A fresh database, unless the test has one already.
    void ensureDatabase() const
    {
        if (m_pg && !m_pg->created() && m_pg->isValid() && !m_pg->create({}, SchemaOwner))
            m_error = m_pg->error();
    }

    // Every test of a program starts from the same ready database, and making it by the structure update takes
    // longer than most tests themselves: it is made once per test program (the build of the program names it)
    // and copied. False when this fixture's database is in use already, or the copy cannot be had.
    bool copyReadyDatabase() const
    {
        if (m_engine == TestEngine::SQLite) {
            if (QFileInfo::exists(sqliteFile()))
                return false;
            const QString ready = readyDatabase();
            return !ready.isEmpty() && QDir().mkpath(QFileInfo(sqliteFile()).path()) && QFile::copy(ready, sqliteFile());
        }
        if (!m_pg || m_pg->created() || !m_pg->isValid())
            return false;
        const QString ready = readyDatabase();
        if (ready.isEmpty() || !m_pg->create(ready, SchemaOwner))
            return false;
        return true;
    }

    // The ready database of this build of the test program on this fixture's engine (a file on SQLite, a database
    // on the server), made on first use by the steps of makeFreshReadyDmr. Test programs run at once: the first
    // makes it while the others wait for it (a lock file, the server's advisory lock).
    QString readyDatabase() const
    {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        const QString key = QString::number(qHash(program.absoluteFilePath() + QLatin1Char('|')
                                                + QString::number(program.lastModified().toMSecsSinceEpoch())
                                                + QLatin1Char('|') + QString::number(program.size())),
            16);
        if (m_engine == TestEngine::SQLite) {
            // Named by the program, then by its build: a new build's copy replaces those of the program's earlier
            // builds, which no test of this build reads.
            const QString prefix = QStringLiteral("tarvik-ready-%1-")
                                       .arg(QString::number(qHash(program.absoluteFilePath()), 16));
            const QString path = QDir::temp().filePath(prefix + key + QStringLiteral(".db"));
            QLockFile lock(path + QStringLiteral(".lock"));
            lock.setStaleLockTime(0);
            if (!lock.lock() || QFileInfo::exists(path))
                return QFileInfo::exists(path) ? path : QString();
            for (const QString &earlier : QDir::temp().entryList({ prefix + QStringLiteral("*.db") }, QDir::Files))
                if (QDir::temp().filePath(earlier) != path)
                    QFile::remove(QDir::temp().filePath(earlier));
            DataFixture maker(m_engine);
            maker.m_readyCopies = false;
            maker.makeFreshReadyDmr().reset();
            // Closed, the module left its whole database in the one file; it appears under its name only whole.
            if (QFileInfo::exists(maker.sqliteFile() + QStringLiteral("-wal"))
                || !QFile::copy(maker.sqliteFile(), path + QStringLiteral(".part"))
                || !QFile::rename(path + QStringLiteral(".part"), path))
                return {};
            return path;
        }
        const QString name = QStringLiteral("tarvik_ready_") + key;
        const QString conn = QStringLiteral("ready_database_lock_") + m_pg->name();
        bool ready = false;
        {
            QSqlDatabase admin = m_pg->connectAdmin(conn);
            if (admin.open()) {
                QSqlQuery q(admin);
                // The key of the lock is fixed: makers of different programs wait for each other, which costs
                // nothing once each program's copy is there.
                q.exec(QStringLiteral("select pg_advisory_lock(8125061)"));
                q.exec(QStringLiteral("select 1 from pg_database where datname = '%1'").arg(name));
                ready = q.next();
                if (!ready) {
                    DataFixture maker(m_engine);
                    maker.m_readyCopies = false;
                    const QString made = maker.pg()->name();
                    maker.makeFreshReadyDmr().reset();
                    maker.closeConnections();
                    ready = q.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(made, name));
                }
                q.exec(QStringLiteral("select pg_advisory_unlock(8125061)"));
            }
        }
        QSqlDatabase::removeDatabase(conn);
        return ready ? name : QString();
    }

    // Nothing may stay connected to a database that is renamed or copied.
    void closeConnections() const
    {
        for (const QString &c : QSqlDatabase::connectionNames()) {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.driverName() == QLatin1String("QPSQL") && db.databaseName() == m_pg->name())
                db.close();
        }
    }

    void writeUdl(const QString &initString)
    {
        // The folder as it is: asking for connectionsFolder() would make the database before its time.
        QFile f(QDir(m_dir.filePath(QStringLiteral("connections"))).filePath(QStringLiteral("TEST.udl")));
        f.open(QIODevice::WriteOnly);
        f.write(("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + initString + "\r\n").toUtf8());
    }

    // The roles an office sets up once: the schema owner and the demo user (names in capitals, because the
    // logon upper-cases them). The test server trusts local connections, so passwords are not checked.
    void prepareServer()
    {
        const QString conn = QStringLiteral("data_fixture_admin_") + m_pg->name();
        {
            QSqlDatabase admin = m_pg->connectAdmin(conn);
            if (!admin.open()) {
                m_error = admin.lastError().text();
            } else {
                QSqlQuery q(admin);
                for (const char *role : {"ZOLT", "VMDEMO", "IVANOV"}) {
                    // Several test programs may race to create a role: whoever loses finds it there.
                    q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE \"%1\" LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END $$")
                               .arg(QLatin1String(role)));
                }
                // The members of staff belong to the staff's group role (the structure update makes it too).
                q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE \"%1\" NOLOGIN; EXCEPTION WHEN OTHERS THEN NULL; END $$")
                           .arg(QLatin1String(TDMR::StaffRole)));
                // Two programs granting at once collide in the server's catalogue; the loser finds it granted.
                if (!q.exec(QStringLiteral("DO $$ BEGIN GRANT \"%1\" TO \"VMDEMO\", \"IVANOV\"; "
                                           "EXCEPTION WHEN unique_violation THEN NULL; END $$")
                                .arg(QLatin1String(TDMR::StaffRole))))
                    m_error = q.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(conn);
    }

    TestEngine m_engine;
    QTemporaryDir m_dir;
    std::unique_ptr<tarvik::test::PgDatabase> m_pg;
    mutable QString m_error;
    // The database belongs to the schema owner's role, as an office sets it up.
    static constexpr const char *SchemaOwner = "ZOLT";
    bool m_readyCopies = true;
    TInvariantSkips m_skips;
    std::shared_ptr<const tarvik::test::FakeCasServer::Holding> m_cas;
    bool m_invariantsChecked = false;
};
