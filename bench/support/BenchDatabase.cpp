/*
 * Sets up a fresh database on SQLite and on PostgreSQL and runs the caller's work on each in turn.
 * For each engine it makes a scratch folder, writes a BENCH.udl file into its connections
 * subfolder, logs a TDMR on through that folder and hands it to the work; the folder goes when the
 * engine's lambda ends. PostgreSQL first gets a database of its own, made through a Qt connection
 * named bench_admin and registered with BenchCleanup so that any end of the run drops it. An
 * exception from an engine's run is printed and counts as a failure. Peak memory and load average
 * are read for the figures.
 */
#include "BenchDatabase.h"

#include "BenchCleanup.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

void writeUdl(const QString &folder, const QString &initString)
{
    QFile f(QDir(folder).filePath(QStringLiteral("BENCH.udl")));
    f.open(QIODevice::WriteOnly);
    // Written as UTF-8 with CRLF line endings, the init string on the third line, after the header
    // and the comment line.
    f.write(("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + initString + "\r\n").toUtf8());
}

// A fresh PostgreSQL database owned by the schema owner's role, or an empty name when there is no server.
QString createPgDatabase(QString &initString)
{
    const QString host = qEnvironmentVariable("TARVIK_PG_HOST");
    const QString port = qEnvironmentVariable("TARVIK_PG_PORT");
    if (host.isEmpty() || port.isEmpty())
        return {};
    // One name per process: pid 4321 gives tarvik_bench_4321, so benches running at once on one
    // server never share a database.
    const QString name = QStringLiteral("tarvik_bench_%1").arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(host);
        admin.setPort(port.toInt());
        admin.setUserName(qEnvironmentVariable("TARVIK_PG_USER", QStringLiteral("postgres")));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            std::printf("PostgreSQL: %s\n", qPrintable(admin.lastError().text()));
            return {};
        }
        QSqlQuery q(admin);
        for (const char *role : {"ZOLT", "VMDEMO"})
            q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE \"%1\" LOGIN; EXCEPTION WHEN OTHERS THEN NULL; END $$")
                       .arg(QLatin1String(role)));
        // The staff logs on through the staff's group role, which the structure update grants the tables to.
        q.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE \"%1\" NOLOGIN; EXCEPTION WHEN OTHERS THEN NULL; END $$")
                   .arg(QLatin1String(TDMR::StaffRole)));
        // Two benches granting at once collide in the server's catalogue; the loser finds it granted.
        if (!q.exec(QStringLiteral("DO $$ BEGIN GRANT \"%1\" TO \"VMDEMO\"; "
                                   "EXCEPTION WHEN unique_violation THEN NULL; END $$")
                        .arg(QLatin1String(TDMR::StaffRole)))) {
            std::printf("PostgreSQL: %s\n", qPrintable(q.lastError().text()));
            return {};
        }
        // Clears a database left by an earlier process that had the same pid before this one is
        // created.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 OWNER \"ZOLT\"").arg(name))) {
            std::printf("PostgreSQL: %s\n", qPrintable(q.lastError().text()));
            return {};
        }
        // Registered only once the database exists, so the exit handlers never drop a database
        // this run did not make.
        BenchCleanup::dropDatabaseOnExit(name);
    }
    // Runs after the block has destroyed the QSqlDatabase handle; Qt warns when a connection is
    // removed while a handle to it is still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    // Becomes the BENCH.udl text for the PostgreSQL run.
    initString = QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Initial Catalog=%3;").arg(host, port, name);
    return name;
}

void dropPgDatabase(const QString &name)
{
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(qEnvironmentVariable("TARVIK_PG_HOST"));
        admin.setPort(qEnvironmentVariable("TARVIK_PG_PORT").toInt());
        admin.setUserName(qEnvironmentVariable("TARVIK_PG_USER", QStringLiteral("postgres")));
        admin.setDatabaseName(QStringLiteral("postgres"));
        // A plain DROP fails while sessions are still open on the database. In that case it stays
        // registered, and the libpq drop WITH (FORCE) at exit ends those sessions.
        if (admin.open() && QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name))
            BenchCleanup::forgetDatabase(name);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
}

std::unique_ptr<TDMR> logOn(const QString &folder, bool postgres)
{
    auto dmr = std::make_unique<TDMR>();
    dmr->SetConnectionsFolder(folder);
    dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("BENCH"));
    // Only PostgreSQL has its structure updated and the user row inserted here. A failure at
    // either step gives null, so the caller prints "cannot log on".
    if (postgres) {
        if (!dmr->Get_DatabaseConnectStatus() || !dmr->UpdateDbStructure())
            return nullptr;
        dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (1, 'VMDEMO', :P_TO)"),
            {{QStringLiteral("P_TO"), at(QDate(4712, 12, 31))}});
    }
    // The bench works as the schema owner: it makes a scratch table for its yardstick and refreshes the planner's
    // statistics after loading.
    dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString::fromLatin1(TDMR::SchemaOwnerPassword),
                 QStringLiteral("BENCH"));
    // Null when the schema owner's logon fails. On SQLite this is the only connection status that
    // is checked.
    return dmr->Get_DatabaseConnectStatus() ? std::move(dmr) : nullptr;
}

} // namespace

bool ForEachBenchDatabase(const QString &only, const std::function<void(const char *engine, TDMR &dmr)> &work)
{
    if (!only.isEmpty() && only != QLatin1String("sqlite") && only != QLatin1String("pg")) {
        std::printf("Unknown engine \"%s\": give sqlite or pg, or nothing for both\n", qPrintable(only));
        return false;
    }
    // An engine whose run raises is reported and left: its scratch folder and database go with the stack.
    const auto runEngine = [](const char *engine, const std::function<bool()> &run) {
        try {
            return run();
        } catch (const std::exception &e) {
            std::printf("%s: stopped: %s\n", engine, qPrintable(exceptionMessage(e)));
            std::fflush(stdout);
            return false;
        }
    };
    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("sqlite")) {
        // Plain assignment, since SQLite runs first. The PostgreSQL result is combined with && at
        // 668.
        ok = runEngine("SQLite", [&] {
            TBenchScratchFolder dir;
            const QString folder = dir.filePath(QStringLiteral("connections"));
            QDir().mkpath(folder);
            writeUdl(folder, QStringLiteral("Provider=SQLite;Data Source=%1;Create If Missing=True;")
                                 .arg(dir.filePath(QStringLiteral("data/bench.db"))));
            auto dmr = logOn(folder, false);
            if (!dmr) {
                std::printf("SQLite: cannot log on\n");
                return false;
            }
            work("SQLite", *dmr);
            return true;
        });
    }
    if (only.isEmpty() || only == QLatin1String("pg")) {
        QString initString;
        const QString name = createPgDatabase(initString);
        // Returns false at once, whatever SQLite's result was.
        if (name.isEmpty()) {
            std::printf("PostgreSQL: no server (start one with scripts/pg-peer and load its env)\n");
            return false;
        }
        ok = runEngine("PostgreSQL", [&] {
                 TBenchScratchFolder dir;
                 const QString folder = dir.filePath(QStringLiteral("connections"));
                 QDir().mkpath(folder);
                 writeUdl(folder, initString);
                 auto dmr = logOn(folder, true);
                 if (!dmr) {
                     std::printf("PostgreSQL: cannot log on\n");
                     return false;
                 }
                 work("PostgreSQL", *dmr);
                 // Closes this run's session so that the plain DROP in dropPgDatabase can succeed.
                 // If the work threw, this is skipped, and the forced drop at exit takes over.
                 dmr->DbLogOut();
                 return true;
             })
             && ok;
        dropPgDatabase(name);
    }
    return ok;
}

long PeakMemoryMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kB; 2,097,152 kB gives 2048 MB, and the integer division drops any
    // remainder.
    return u.ru_maxrss / 1024;
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // Takes the first space-separated field: "0.52 0.40 0.31 1/123 4567" gives 0.52.
    const double load = QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? load : -1;
}
