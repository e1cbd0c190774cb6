// The connection on both engines: opening and refusing, parameters of every type, transactions, autocommit,
// the trace events and a clone used from another thread.
#include "AdoDataSet.h"
#include "DatabaseError.h"
#include "DatabaseFixture.h"
#include "DriverHandle.h"
#include "SqliteFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <thread>

using namespace tarvik::test;

namespace {

// A date read back: SQLite gives the 19-character text, PostgreSQL a timestamp; both are calendar values,
// compared here by their day and time.
QDateTime asDateTime(const QVariant &v)
{
    const QDateTime read = v.metaType().id() == QMetaType::QString ? parseSqliteDate(v.toString()) : v.toDateTime();
    return read.isValid() ? QDateTime(read.date(), read.time()) : read;
}

} // namespace

class DatabaseConnection : public DatabaseTest
{
protected:
    void makeTable()
    {
        db->Execute(QStringLiteral("CREATE TABLE ZOLT.T (ID INTEGER, NAME %1, AMOUNT %2, D %3, F %4)")
                        .arg(db->SqlDialect()->columnType(QStringLiteral("VARCHAR2(40)")),
                             db->SqlDialect()->columnType(QStringLiteral("NUMBER(16,2)")),
                             db->SqlDialect()->columnType(QStringLiteral("DATE")), db->SqlDialect()->doubleType()));
    }
};
TARVIK_DATABASE_SUITE(DatabaseConnection);

TEST_P(DatabaseConnection, ReportsTheEngineAndMasksThePassword)
{
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->DbmsName(), isSqlite() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"));
    EXPECT_FALSE(db->DbmsVersion().isEmpty());
    // Both engines report the same DbmsKind of 0, so callers cannot tell SQLite from PostgreSQL by
    // this value; DbmsName is what differs.
    EXPECT_EQ(db->DbmsKind(), 0);

    // A separate connection is built from the same init string, so the password property can be
    // set and read back without touching the fixture's db.
    TADOConnection c;
    c.SetConnectionString(initString());
    c.SetConnectionProperty(QStringLiteral("Password"), QStringLiteral("secret"));
    c.Open();
    QStringList lines;
    for (const auto &[name, value] : c.Properties())
        lines << name + QStringLiteral("=") + value;
    // On failure, every reported property is printed joined by '|' so the actual masking can be
    // seen.
    EXPECT_TRUE(lines.contains(QStringLiteral("Password=***"))) << lines.join(QLatin1Char('|')).toStdString();
    // The secret must not appear anywhere in the joined properties, not only under the Password
    // key.
    EXPECT_FALSE(lines.join(QLatin1Char('|')).contains(QStringLiteral("secret")));
    // Connect Timeout=10 is reported even though the test never sets it.
    EXPECT_TRUE(lines.contains(QStringLiteral("Connect Timeout=10")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DBMS Name=") + c.DbmsName()));
}

// The server's session settings, given in one exchange as a session opens: a database whose own defaults differ,
// or an environment asking for settings of its own, still gives every session (a clone's too) the program's schema
// first and its isolation, and the version told is the server's.
TEST_P(DatabaseConnection, EverySessionStartsWithTheProgramsSettings)
{
    // SQLite has no server session settings, so only the version is checked, against what the
    // library itself answers.
    if (isSqlite()) {
        EXPECT_EQ(db->DbmsVersion(), db->SelectValue(QStringLiteral("select sqlite_version()")).toString());
        return;
    }
    EXPECT_EQ(db->DbmsVersion(), db->SelectValue(QStringLiteral("show server_version")).toString());
    // What the environment asks of every session still holds, but not over the program's own settings.
    const QByteArray inherited = qgetenv("PGOPTIONS");
    // The environment asks for a statement timeout and a search_path of public. The timeout must
    // survive into each session, but the search_path must not override the program's own.
    qputenv("PGOPTIONS", "-c statement_timeout=12345 -c search_path=public");
    // Restore puts PGOPTIONS back when the test leaves by any path, including a failed ASSERT. A
    // null saved value means the variable was unset before, so it is unset again rather than set
    // to empty.
    struct Restore
    {
        QByteArray value;
        ~Restore() { value.isNull() ? qunsetenv("PGOPTIONS") : qputenv("PGOPTIONS", value); }
    } restore { inherited };
    db->Execute(
        QStringLiteral("alter database \"%1\" set default_transaction_isolation = 'serializable'").arg(m_pg->name()));
    db->Execute(QStringLiteral("alter database \"%1\" set search_path = public").arg(m_pg->name()));
    db->Execute(QStringLiteral("create table ZOLT.FOUND (A integer)"));
    std::vector<std::unique_ptr<TADOConnection>> sessions;
    sessions.push_back(connect());
    // The clone is checked in the same loop, so it must receive the same session settings as the
    // connection it was cloned from.
    sessions.push_back(sessions.front()->CloneForThread());
    for (const auto &session : sessions) {
        EXPECT_EQ(session->SelectValue(QStringLiteral("show transaction_isolation")).toString().toStdString(),
            "read committed");
        EXPECT_EQ(session->SelectValue(QStringLiteral("show search_path")).toString().toStdString(), "zolt, public");
        EXPECT_EQ(session->SelectValue(QStringLiteral("select count(*) from FOUND")).toInt(), 0);
        // The 12345 given in PGOPTIONS is shown by the server with its unit, as "12345ms".
        EXPECT_EQ(session->SelectValue(QStringLiteral("show statement_timeout")).toString().toStdString(), "12345ms");
    }
}

// A network that drops everything never refuses: a server session's socket probes the silent link and gives up on it
// within a minute, where the system alone would wait two hours or for ever. A clone's socket as well.
TEST_P(DatabaseConnection, AServerSessionGivesUpOnASilentNetworkWithinAMinute)
{
    // SQLite opens no socket, so there is nothing to probe.
    if (isSqlite())
        return;
    std::vector<std::unique_ptr<TADOConnection>> sessions;
    sessions.push_back(connect());
    sessions.push_back(sessions.front()->CloneForThread());
    for (const auto &session : sessions) {
        // postgresHandleOf yields the libpq connection behind the driver handle; null would mean
        // the session is not on PostgreSQL.
        pg_conn *const pg = postgresHandleOf(session->DriverHandle());
        ASSERT_NE(pg, nullptr);
        const int socket = PQsocket(pg);
        // The initial value of -1 makes a failed getsockopt visible as a wrong value as well as
        // through the EXPECT on its return code.
        const auto option = [socket](int level, int name) {
            int value = -1;
            socklen_t size = sizeof value;
            EXPECT_EQ(getsockopt(socket, level, name, &value, &size), 0);
            return value;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE), interval = option(IPPROTO_TCP, TCP_KEEPINTVL),
                  count = option(IPPROTO_TCP, TCP_KEEPCNT);
        EXPECT_GT(idle, 0);
        // Once the link goes silent, the kernel drops it after the idle time plus count probes
        // spaced by the interval. For example, idle 30, interval 10 and count 3 give 30 + 10 × 3 =
        // 60 seconds, which must not exceed SilentNetworkTimeout.
        EXPECT_LE(idle + interval * count, TADOConnection::SilentNetworkTimeout);
        // TCP_USER_TIMEOUT is read in milliseconds, while the keepalive options are in seconds,
        // hence the factor of 1000.
        EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), TADOConnection::SilentNetworkTimeout * 1000);
    }
}

TEST_P(DatabaseConnection, RefusedOpenFailsWithTheEnginesMessageAndCreatesNothing)
{
    struct Case
    {
        QString initString;
        QString expected; // a piece of the message
    };
    QList<Case> cases;
    TempSqliteFile other(QStringLiteral("other.db"));
    QFile notADatabase(other.dir() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write(QByteArray(4096, 'x'));
    notADatabase.close();
    if (isSqlite()) {
        cases << Case{QStringLiteral("Provider=SQLite;Data Source=%1").arg(other.path()), QStringLiteral("не удается открыть файл базы данных")}
              << Case{QStringLiteral("Provider=SQLite;Data Source=%1").arg(notADatabase.fileName()),
                      QStringLiteral("не является базой данных")}
              << Case{QStringLiteral("Provider=SQLite"), QStringLiteral("не указан файл базы данных")};
    } else {
        const PgServer &s = m_pg->server();
        const QString base = QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;").arg(s.host).arg(s.port);
        // The three PostgreSQL cases are an unknown role, an unknown database and port 1, where
        // nothing listens. Each expected piece is the name the engine's message should mention.
        cases << Case{base + QStringLiteral("Initial Catalog=%1;User ID=NO_SUCH_ROLE").arg(m_pg->name()),
                      QStringLiteral("NO_SUCH_ROLE")}
              << Case{base + QStringLiteral("Initial Catalog=no_such_db;User ID=%1").arg(s.user),
                      QStringLiteral("no_such_db")}
              << Case{QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x"),
                      QStringLiteral("127.0.0.1")};
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.initString.toStdString());
        TADOConnection conn;
        QStringList events;
        conn.OnConnectComplete = [&](TADOConnection &, const QString &error, TEventStatus status) {
            events << (status == TEventStatus::esOK ? QStringLiteral("ok") : error);
        };
        conn.SetConnectionString(c.initString);
        // failureOf returns the text of the failure raised by the lambda; the tests treat an empty
        // result as no failure.
        const QString message = failureOf([&] { conn.Open(); });
        EXPECT_TRUE(message.contains(c.expected, Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_FALSE(conn.Connected());
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first(), message);
    }
    EXPECT_FALSE(QFileInfo::exists(other.path()));
    QFile check(notADatabase.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(4096, 'x'));
}

TEST(DatabaseConnectionString, MalformedOrUnknownProviderIsRefusedBeforeAnyOpen)
{
    // The strings are an unknown provider, no provider, a bare token with no '=', and an unclosed
    // quote. Each is rejected by parsing alone, so this plain TEST needs no engine.
    for (const char *text : {"Provider=Oracle;Data Source=x", "Data Source=x;Initial Catalog=y", "Provider=SQLite;junk",
                             "Provider=SQLite;Data Source=\"unclosed"}) {
        TADOConnection c;
        EXPECT_FALSE(failureOf([&] { c.SetConnectionString(QString::fromUtf8(text)); }).isEmpty()) << text;
        // A refused string leaves the connection string empty rather than half set.
        EXPECT_TRUE(c.ConnectionString().isEmpty());
    }
}

TEST_P(DatabaseConnection, TablesAreMadeInTheSchemaAndFoundUnqualified)
{
    db->Execute(QStringLiteral("create table ZOLT.KEPT (A integer)"));
    db->Execute(QStringLiteral("insert into KEPT (A) values (1)"));
    // SQLite would make an unqualified table in the in-memory main database, lost at disconnect: refused.
    const QString unqualified = failureOf([&] { db->Execute(QStringLiteral("create table LOST (A integer)")); });
    // The message is empty exactly when the engine is PostgreSQL.
    EXPECT_EQ(unqualified.isEmpty(), !isSqlite()) << unqualified.toStdString();
    db->Close();
    // Reopening shows that KEPT survived the disconnect and is still found without its ZOLT
    // prefix.
    db->Open();
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from KEPT")).toInt(), 1);
    // LOST exists after the reopen only on PostgreSQL, where its creation was accepted.
    EXPECT_EQ(db->SqlDialect()->tableExists(*db, QStringLiteral("LOST")), !isSqlite());
}

TEST_P(DatabaseConnection, ParametersOfEveryTypeRoundTrip)
{
    makeTable();
    TADOCommand insert(db.get());
    insert.SetCommandText(QStringLiteral("insert into ZOLT.T (ID, NAME, AMOUNT, D, F) values (:ID, :NAME, :AMOUNT, :D, :F)"));
    // The five :NAME markers in the text become five parameters when the command text is set.
    ASSERT_EQ(insert.Parameters.Count(), 5);
    struct Row
    {
        QVariant id, name, amount, date, f;
    };
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
    // Row 1 carries a quote, a semicolon, a comment marker, a backslash and Cyrillic, none of
    // which may disturb binding. Row 2 is all nulls, including a typed null date. Row 3 has empty
    // text, zero, a far date and a tiny double. Row 4 has a negative ID and when minus 13:05:09,
    // which is midnight of 2024-02-29.
    const QList<Row> rows = {
        {1, QStringLiteral("O'Brien; -- \\ Иванов"), 1234567.89, when, -0.125},
        {2, QString(), QVariant(), QVariant(QMetaType(QMetaType::QDate)), QVariant()},
        {3, QStringLiteral(""), 0.0, QDate(4712, 12, 31), 1e-7},
        {-4, QStringLiteral("x"), -2.5, when.addSecs(-13 * 3600 - 5 * 60 - 9), 3.0},
    };
    for (const Row &r : rows) {
        insert.Parameters.ParamByName(QStringLiteral("ID")).SetValue(r.id);
        // Looking up "name" in lower case finds the parameter NAME, so ParamByName matches
        // regardless of case.
        insert.Parameters.ParamByName(QStringLiteral("name")).SetValue(r.name);
        insert.Parameters.ParamByName(QStringLiteral("AMOUNT")).SetValue(r.amount);
        insert.Parameters.ParamByName(QStringLiteral("D")).SetValue(r.date);
        insert.Parameters.ParamByName(QStringLiteral("F")).SetValue(r.f);
        EXPECT_EQ(insert.Execute(), 1);
    }
    QSqlQuery q = db->OpenQuery(QStringLiteral("select ID, NAME, AMOUNT, D, F from ZOLT.T order by ID"));
    ASSERT_TRUE(q.next());
    // Ordering by ID puts row -4 first.
    EXPECT_EQ(q.value(0).toInt(), -4);
    // Subtracting 13×3600 + 5×60 + 9 seconds from 13:05:09 lands on 00:00:00 of the same day.
    EXPECT_EQ(asDateTime(q.value(3)), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("O'Brien; -- \\ Иванов"));
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 1234567.89);
    EXPECT_EQ(asDateTime(q.value(3)), when);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), -0.125);
    ASSERT_TRUE(q.next());
    // Row 2 reads back null in all four columns after ID.
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(q.value(i).isNull()) << "column " << i << " of the row of nulls";
    ASSERT_TRUE(q.next());
    // Row 3's empty string is stored as null, not as an empty text.
    EXPECT_TRUE(q.value(1).isNull()) << "an empty text is written as null";
    EXPECT_EQ(asDateTime(q.value(3)), QDateTime(QDate(4712, 12, 31), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 1e-7);
    if (isSqlite()) {
        const QVariant text = db->SelectValue(QStringLiteral("select D from ZOLT.T where ID = 3"));
        // SQLite keeps the DATE column as 19-character text with a zero time; asDateTime parses
        // this same form.
        EXPECT_EQ(text.toString(), QStringLiteral("4712-12-31 00:00:00"));
    }
}

TEST_P(DatabaseConnection, ParameterTextsAreNotParsedInsideQuotesAndRepeatsBindTheSameValue)
{
    const TParams params = ParamsOf({{QStringLiteral("P_X"), 7}, {QStringLiteral("P_NONE"), QVariant()}});
    // ':P_X' and ' :P_Y ' sit inside quotes and :P_Z inside a comment, so all three stay literal
    // text. :P_X appears twice and binds 7 both times, and :P_NONE is null, so the CASE yields 7 +
    // 7 = 14 after the two literals.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select CONCAT(':P_X', ' :P_Y ', CASE WHEN :P_NONE IS NULL THEN "
                                             ":P_X + :P_X ELSE 0 END) /* :P_Z */"),
                              params)
                  .toString(),
              QStringLiteral(":P_X :P_Y 14"));
    // A marker with no matching parameter fails, and the message names it.
    EXPECT_TRUE(failureOf([&] { db->SelectValue(QStringLiteral("select :P_MISSING"), params); })
                    .contains(QStringLiteral("P_MISSING")));
}

TEST_P(DatabaseConnection, OrderByADateColumnIsChronological)
{
    makeTable();
    TADOCommand insert(db.get());
    insert.SetCommandText(QStringLiteral("insert into ZOLT.T (ID, D) values (:ID, :D)"));
    const QList<QDateTime> dates = {QDateTime(QDate(2024, 2, 9), QTime(0, 0)), QDateTime(QDate(2024, 10, 1), QTime(9, 0)),
                                    QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)),
                                    QDateTime(QDate(2024, 2, 9), QTime(8, 0))};
    for (int i = 0; i < dates.size(); ++i) {
        insert.Parameters.ParamByName(QStringLiteral("ID")).SetValue(i);
        // Even indexes bind a bare date and odd ones a date-time, so the column holds both kinds
        // of value side by side.
        insert.Parameters.ParamByName(QStringLiteral("D")).SetValue(i % 2 ? QVariant(dates[i]) : QVariant(dates[i].date()));
        insert.Execute();
    }
    QSqlQuery q = db->OpenQuery(QStringLiteral("select ID from ZOLT.T where D >= :FROM and D < :TILL order by D"),
                                ParamsOf({{QStringLiteral("FROM"), QDate(2024, 2, 1)}, {QStringLiteral("TILL"), QDate(2024, 11, 1)}}));
    QList<int> order;
    while (q.next())
        order << q.value(0).toInt();
    // The range from 2024-02-01 up to 2024-11-01 drops index 2, which is in 2023. The rest sort as
    // 0 (02-09 00:00), 3 (02-09 08:00) and 1 (10-01 09:00).
    EXPECT_EQ(order, (QList<int>{0, 3, 1}));
}

TEST_P(DatabaseConnection, RollbackUndoesAndCommitKeeps)
{
    makeTable();
    auto count = [&] { return db->SelectValue(QStringLiteral("select count(*) from ZOLT.T")).toInt(); };
    EXPECT_FALSE(db->InTransaction());
    db->BeginTrans();
    EXPECT_TRUE(db->InTransaction());
    // A second BeginTrans while one is open fails, and the open transaction stays in place for the
    // insert that follows.
    EXPECT_FALSE(failureOf([&] { db->BeginTrans(); }).isEmpty());
    db->Execute(QStringLiteral("insert into ZOLT.T (ID) values (1)"));
    db->RollbackTrans();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(), 0);
    // Committing with no open transaction is refused.
    EXPECT_FALSE(failureOf([&] { db->CommitTrans(); }).isEmpty());

    db->BeginTrans();
    db->Execute(QStringLiteral("insert into ZOLT.T (ID) values (2)"));
    db->CommitTrans();
    EXPECT_EQ(count(), 1);
}

TEST_P(DatabaseConnection, OutsideATransactionEachStatementCommitsOnItsOwn)
{
    makeTable();
    // A second, independent session observes what db has committed.
    auto second = connect();
    auto seen = [&] { return second->SelectValue(QStringLiteral("select count(*) from ZOLT.T")).toInt(); };
    db->Execute(QStringLiteral("insert into ZOLT.T (ID) values (1)"));
    EXPECT_EQ(seen(), 1);
    db->BeginTrans();
    db->Execute(QStringLiteral("insert into ZOLT.T (ID) values (2)"));
    // The second session does not see the uncommitted row.
    EXPECT_EQ(seen(), 1) << "read committed: an open transaction is not seen";
    db->CommitTrans();
    EXPECT_EQ(seen(), 2);
    // A statement that fails outside a transaction leaves the count unchanged, and the connection
    // can still be used afterwards.
    EXPECT_FALSE(failureOf([&] { db->Execute(QStringLiteral("insert into ZOLT.NO_SUCH (ID) values (1)")); }).isEmpty());
    EXPECT_EQ(seen(), 2);
}

TEST_P(DatabaseConnection, TraceEventsCarryStatementsParametersAndOutcomes)
{
    makeTable();
    QStringList lines;
    TADOConnection c;
    c.SetConnectionString(initString());
    auto status = [](const QString &error, TEventStatus s) {
        return s == TEventStatus::esOK ? QStringLiteral("ok") : QStringLiteral("error ") + error;
    };
    c.BeforeConnect = [&](TADOConnection &) { lines << QStringLiteral("before connect"); };
    c.OnConnectComplete = [&](TADOConnection &, const QString &e, TEventStatus s) { lines << "connect " + status(e, s); };
    c.AfterConnect = [&](TADOConnection &) { lines << QStringLiteral("after connect"); };
    c.OnBeginTransComplete = [&](TADOConnection &, const QString &e, TEventStatus s) { lines << "begin " + status(e, s); };
    c.OnCommitTransComplete = [&](TADOConnection &, const QString &e, TEventStatus s) { lines << "commit " + status(e, s); };
    c.OnRollbackTransComplete = [&](TADOConnection &, const QString &e, TEventStatus s) {
        lines << "rollback " + status(e, s);
    };
    c.OnDisconnect = [&](TADOConnection &) { lines << QStringLiteral("disconnect"); };
    c.AfterDisconnect = [&](TADOConnection &) { lines << QStringLiteral("after disconnect"); };
    c.OnWillExecute = [&](TADOConnection &, const TExecuteInfo &info) {
        // info.Source is printed as a number. The expected lines show 1 for a TADOCommand and 0
        // for the connection's own Execute.
        QString line = QStringLiteral("will %1 %2").arg(int(info.Source)).arg(info.CommandText);
        for (const TParam &p : *info.Parameters)
            line += QStringLiteral(" %1=%2").arg(p.Name(), p.IsNull() ? QStringLiteral("Null") : p.Value().toString());
        lines << line;
    };
    c.OnExecuteComplete = [&](TADOConnection &, double seconds, const QString &e, TEventStatus s) {
        EXPECT_GE(seconds, 0.0);
        // Only the first five characters are kept, so a failure reads "error" whatever text each
        // engine gives.
        lines << "complete " + status(e, s).left(5);
    };
    c.Open();
    TADOCommand cmd(&c);
    cmd.SetCommandText(QStringLiteral("insert into ZOLT.T (ID, NAME) values (:ID, :NAME)"));
    // NAME is never set, so the trace shows it as Null.
    cmd.Parameters.ParamByName(QStringLiteral("ID")).SetValue(5);
    c.BeginTrans();
    cmd.Execute();
    c.CommitTrans();
    c.BeginTrans();
    // The failing select still raises its complete event, with an error status, before the
    // exception reaches the test.
    EXPECT_THROW(c.Execute(QStringLiteral("select * from ZOLT.NO_SUCH")), EDatabaseError);
    c.RollbackTrans();
    c.Close();
    // Transaction events and execute events interleave in call order, and the disconnect events
    // come last, from Close.
    const QStringList expected = {
        QStringLiteral("before connect"),
        QStringLiteral("connect ok"),
        QStringLiteral("after connect"),
        QStringLiteral("begin ok"),
        QStringLiteral("will 1 insert into ZOLT.T (ID, NAME) values (:ID, :NAME) ID=5 NAME=Null"),
        QStringLiteral("complete ok"),
        QStringLiteral("commit ok"),
        QStringLiteral("begin ok"),
        QStringLiteral("will 0 select * from ZOLT.NO_SUCH"),
        QStringLiteral("complete error"),
        QStringLiteral("rollback ok"),
        QStringLiteral("disconnect"),
        QStringLiteral("after disconnect"),
    };
    EXPECT_EQ(lines, expected) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_P(DatabaseConnection, ACloneServesAnotherThread)
{
    makeTable();
    QString workerError;
    QString misuse;
    std::thread worker([&] {
        try {
            // Using the fixture's connection from another thread is refused, with a message
            // mentioning the thread.
            misuse = failureOf([&] { db->Execute(QStringLiteral("insert into ZOLT.T (ID) values (0)")); });
            // The clone is made on the worker thread itself and is already connected, ready to be
            // used there.
            auto own = db->CloneForThread();
            EXPECT_TRUE(own->Connected());
            own->BeginTrans();
            for (int i = 1; i <= 3; ++i)
                own->Execute(QStringLiteral("insert into ZOLT.T (ID) values (:ID)"), ParamsOf({{QStringLiteral("ID"), i}}));
            own->CommitTrans();
        } catch (const EDatabaseError &e) {
            workerError = e.message();
        }
    });
    worker.join();
    EXPECT_TRUE(workerError.isEmpty()) << workerError.toStdString();
    EXPECT_TRUE(misuse.contains(QStringLiteral("thread"))) << misuse.toStdString();
    // 1 + 2 + 3 = 6 shows that the clone's three inserts were committed and are visible to db.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select sum(ID) from ZOLT.T")).toInt(), 6);
}

TEST_P(DatabaseConnection, CommandAnswersRowsAffectedAndFollowsItsText)
{
    makeTable();
    for (int i = 1; i <= 3; ++i)
        db->Execute(QStringLiteral("insert into ZOLT.T (ID, NAME) values (:ID, 'a')"), ParamsOf({{QStringLiteral("ID"), i}}));
    TADOCommand cmd(db.get());
    cmd.SetCommandText(QStringLiteral("update ZOLT.T set NAME = :NAME where ID >= :FROM"));
    cmd.Parameters.ParamByName(QStringLiteral("NAME")).SetValue(QStringLiteral("b"));
    cmd.Parameters.ParamByName(QStringLiteral("FROM")).SetValue(2);
    // Rows 2 and 3 satisfy ID >= 2, so two rows are affected.
    EXPECT_EQ(cmd.Execute(), 2);
    // Changing the text re-parses the parameters. NAME stays with its value, FROM is dropped and
    // TILL is new and null.
    cmd.SetCommandText(QStringLiteral("update ZOLT.T set NAME = :NAME where ID < :TILL"));
    ASSERT_EQ(cmd.Parameters.Count(), 2);
    EXPECT_EQ(cmd.Parameters[0].Value().toString(), QStringLiteral("b")) << "a parameter that stays keeps its value";
    EXPECT_TRUE(cmd.Parameters[1].IsNull());
    EXPECT_EQ(cmd.Execute(), 0) << "ID < NULL selects nothing";
    // The dropped FROM parameter can no longer be looked up.
    EXPECT_THROW(cmd.Parameters.ParamByName(QStringLiteral("FROM")), EDatabaseError);
}

// Outside databases are reached through ODBC; the test defines its DSN over the SQLite ODBC driver.
TEST(DatabaseOdbc, ConnectsThroughADataSourceName)
{
    TempSqliteFile file;
    {
        TADOConnection creator;
        creator.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(file.path()));
        // Unlike the refused cases, creating the missing file is asked for explicitly here.
        creator.SetCreateIfMissing(true);
        creator.Open();
        creator.Execute(QStringLiteral("create table ZOLT.SUBSCRIBER (ID integer, NAME varchar(20))"));
        creator.Execute(QStringLiteral("insert into ZOLT.SUBSCRIBER values (7, 'Петров')"));
    }
    const QString ini = file.dir() + QStringLiteral("/odbc.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The DSN section names the SQLite3 ODBC driver and points it at the temporary file.
    f.write(QStringLiteral("[tarvik-test]\nDriver=SQLite3\nDatabase=%1\n").arg(file.path()).toUtf8());
    f.close();
    const QByteArray previous = qgetenv("ODBCINI");
    // ODBCINI directs the ODBC driver manager to this file for user DSNs; the old value is
    // restored at the end of the test.
    qputenv("ODBCINI", ini.toLocal8Bit());

    TADOConnection c;
    c.SetConnectionString(QStringLiteral("ODBC;DSN=tarvik-test"));
    EXPECT_EQ(c.Provider(), TADOConnection::TProvider::ODBC);
    // An ODBC source has no dialect, since the engine behind the DSN is unknown.
    EXPECT_EQ(c.SqlDialect(), nullptr);
    c.Open();
    EXPECT_EQ(c.SelectValue(QStringLiteral("select NAME from SUBSCRIBER where ID = :ID"), ParamsOf({{QStringLiteral("ID"), 7}}))
                  .toString(),
              QStringLiteral("Петров"));
    c.Close();

    TADOConnection missing;
    missing.SetConnectionString(QStringLiteral("ODBC;DSN=no-such-dsn"));
    // An unknown DSN fails on Open, not when the connection string is set.
    EXPECT_THROW(missing.Open(), EDatabaseError);
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
}

TEST_P(DatabaseConnection, MoneyParametersAreRoundedToTheirScaleBeforeBinding)
{
    TParams params;
    // A float parameter with numeric scale 2 is rounded to two decimals before binding.
    TParam &sum = params.CreateParam(ftFloat, QStringLiteral("P_SUM"));
    sum.SetNumericScale(2);
    const QString sql = QStringLiteral("select CAST(:P_SUM AS %1)").arg(db->SqlDialect()->doubleType());
    // 2.675 and 1.005 have no exact binary form and are stored slightly below the written value,
    // yet they round up to 2.68 and 1.01. The rounding therefore follows the decimal digits, and
    // halves go away from zero, as -2.675 to -2.68 shows.
    for (const auto &[value, expected] : {std::pair{2.675, 2.68}, {-2.675, -2.68}, {1.005, 1.01}, {0.994999, 0.99}}) {
        sum.SetValue(value);
        EXPECT_DOUBLE_EQ(db->SelectValue(sql, params).toDouble(), expected) << value;
    }
    // A scale of -1 switches the rounding off, so 2.675 binds unchanged.
    sum.SetNumericScale(-1);
    sum.SetValue(2.675);
    EXPECT_DOUBLE_EQ(db->SelectValue(sql, params).toDouble(), 2.675);
}
