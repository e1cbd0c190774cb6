/*
 * Test fixtures for a throwaway SQLite file and for a throwaway PostgreSQL database on the server
 * that the environment announces. PgServer reads where that server is. PgDatabase picks a unique
 * name, then either checks the server or creates the database at once, and drops the database on
 * destruction after closing the connections to it. Each administrative step opens a short-lived
 * maintenance connection under a name of its own, and removes that name once the handle has left
 * its block.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace tarvik::test {

TempSqliteFile::TempSqliteFile(const QString &fileName)
    : m_path(m_dir.filePath(fileName))
{
}

std::optional<PgServer> PgServer::fromEnvironment()
{
    const QString host = qEnvironmentVariable("TARVIK_PG_HOST");
    const int port = qEnvironmentVariableIntValue("TARVIK_PG_PORT");
    // Both variables are needed; a missing, zero or negative port counts as no server.
    if (host.isEmpty() || port <= 0)
        return std::nullopt;
    PgServer s;
    s.host = host;
    s.port = port;
    // The user falls back to "postgres"; an unset password stays empty.
    s.user = qEnvironmentVariable("TARVIK_PG_USER", QStringLiteral("postgres"));
    s.password = qEnvironmentVariable("TARVIK_PG_PASSWORD");
    return s;
}

namespace {

QSqlDatabase adminConnection(const PgServer &s, const QString &connName)
{
    // The connection is registered but not opened; the caller lets its handle go before removing
    // the name.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(QStringLiteral("postgres"));
    return db;
}

} // namespace

PgDatabase::PgDatabase(Creation creation)
{
    const auto server = PgServer::fromEnvironment();
    if (!server) {
        m_error = QStringLiteral("No PostgreSQL test server: TARVIK_PG_HOST and TARVIK_PG_PORT are not set. "
                                 "Run the tests through ./test, which starts one.");
        return;
    }
    m_server = *server;
    // Process id plus a random number below a million, for example "tarvik_t_4242_815", makes a
    // clash between parallel test processes unlikely.
    m_name = QStringLiteral("tarvik_t_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->generate() % 1000000);
    if (creation == Creation::Now) {
        create();
        return;
    }
    // Left for later, the server is still asked now: a test without it fails at its start, naming ./test.
    const QString connName = QStringLiteral("pg_admin_probe_") + m_name;
    {
        QSqlDatabase admin = adminConnection(m_server, connName);
        if (admin.open())
            m_valid = true;
        else
            m_error = QStringLiteral("Cannot reach the PostgreSQL test server at %1:%2 (%3). Run the tests through ./test.")
                          .arg(m_server.host)
                          .arg(m_server.port)
                          .arg(admin.lastError().text());
    }
    // Called after the block, so no QSqlDatabase handle still refers to the connection when its
    // name is removed.
    QSqlDatabase::removeDatabase(connName);
}

bool PgDatabase::create(const QString &templateName, const QString &owner)
{
    // Once the database exists, further calls change nothing.
    if (m_created)
        return true;
    // An empty name means the constructor found no server announced.
    if (m_name.isEmpty())
        return false;
    // Cleared first, so a failed creation leaves the object invalid with the reason in m_error.
    m_valid = false;
    const QString connName = QStringLiteral("pg_admin_create_") + m_name;
    {
        QSqlDatabase admin = adminConnection(m_server, connName);
        if (!admin.open()) {
            m_error = QStringLiteral("Cannot reach the PostgreSQL test server at %1:%2 (%3). Run the tests through ./test.")
                          .arg(m_server.host)
                          .arg(m_server.port)
                          .arg(admin.lastError().text());
        } else {
            QSqlQuery q(admin);
            QString statement = QStringLiteral("CREATE DATABASE ") + m_name;
            // The owner is double-quoted so its case is kept; the database and template names go
            // in unquoted.
            if (!owner.isEmpty())
                statement += QStringLiteral(" OWNER \"") + owner + QLatin1Char('"');
            // The test server keeps nothing through a crash (no fsync): the template's files are copied as they
            // are, not written page by page through the log, which took a second on a loaded machine.
            if (!templateName.isEmpty())
                statement += QStringLiteral(" TEMPLATE ") + templateName + QStringLiteral(" STRATEGY FILE_COPY");
            if (!q.exec(statement)) {
                m_error = QStringLiteral("CREATE DATABASE failed: ") + q.lastError().text();
            } else {
                m_valid = true;
                m_created = true;
            }
        }
    }
    QSqlDatabase::removeDatabase(connName);
    return m_created;
}

PgDatabase::~PgDatabase()
{
    // A database that was never created, including one left for later and not made, is not
    // dropped.
    if (!m_created)
        return;
    // Connections to the database must be gone before it can be dropped.
    for (const QString &c : QSqlDatabase::connectionNames()) {
        // false: a connection is looked up without opening it.
        QSqlDatabase db = QSqlDatabase::database(c, false);
        if (db.driverName() == QLatin1String("QPSQL") && db.databaseName() == m_name) {
            db.close();
        }
    }
    const QString connName = QStringLiteral("pg_admin_drop_") + m_name;
    {
        QSqlDatabase admin = adminConnection(m_server, connName);
        if (admin.open()) {
            QSqlQuery q(admin);
            // WITH (FORCE) ends any session still connected elsewhere; a failed drop is ignored.
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
        }
    }
    QSqlDatabase::removeDatabase(connName);
}

QSqlDatabase PgDatabase::connectAdmin(const QString &connectionName) const
{
    return adminConnection(m_server, connectionName);
}

QSqlDatabase PgDatabase::connect(const QString &connectionName) const
{
    // The same server and user as the maintenance connection, but on this test's database; the
    // connection is returned unopened.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(m_server.host);
    db.setPort(m_server.port);
    db.setUserName(m_server.user);
    db.setPassword(m_server.password);
    db.setDatabaseName(m_name);
    return db;
}

} // namespace tarvik::test
