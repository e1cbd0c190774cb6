// The customers of an embedded database kept between registers: every long register of a session was matched
// against all of them read again, a third of the time of loading one.
#include "uRegisterKeptCustomers.h"

#include "AdoConnection.h"
#include "Exceptions.h"
#include "LogSink.h"

#include <QSqlQuery>

#include <mutex>

namespace {

struct TKeptEmbeddedCustomers
{
    std::mutex lock;
    const TADOConnection *connection = nullptr;
    quint64 session = 0;
    TEmbeddedCustomersMark mark;
    std::optional<TCustomerAccounts> customers;
};

TKeptEmbeddedCustomers &keptEmbedded()
{
    static TKeptEmbeddedCustomers kept;
    return kept;
}

// A change of who holds which account through this connection counts itself in a table of the connection's own,
// in the same transaction: what is rolled back is not counted. The triggers live as long as the connection and go
// with the customers' table when it is made anew.
const char *const kNoteChanges[] = {
    "CREATE TEMP TABLE IF NOT EXISTS TARVIK_CUSTOMER_CHANGES (N integer not null)",
    "INSERT INTO temp.TARVIK_CUSTOMER_CHANGES (N) SELECT 0 WHERE NOT EXISTS "
    "(SELECT 1 FROM temp.TARVIK_CUSTOMER_CHANGES)",
    "CREATE TEMP TRIGGER IF NOT EXISTS TARVIK_CUSTOMER_ADDED AFTER INSERT ON ZOLT.CUSTOMER "
    "BEGIN UPDATE TARVIK_CUSTOMER_CHANGES SET N = N + 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS TARVIK_CUSTOMER_REMOVED AFTER DELETE ON ZOLT.CUSTOMER "
    "BEGIN UPDATE TARVIK_CUSTOMER_CHANGES SET N = N + 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS TARVIK_CUSTOMER_CHANGED AFTER UPDATE OF CUSTOMER_ID, ACCOUNT_NO, SURNAME, "
    "INITIALS ON ZOLT.CUSTOMER BEGIN UPDATE TARVIK_CUSTOMER_CHANGES SET N = N + 1; END",
};

constexpr int kNoteTriggers = 3;

qint64 pragmaValue(TADOConnection &connection, const char *pragma)
{
    QSqlQuery q = connection.OpenQuery(QString::fromLatin1(pragma));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Where the customers stand now; invalid while the connection notes no changes (not yet, or no longer: the triggers
// went with a table made anew). Whether the notes are there is asked first, so that no statement fails for it.
TEmbeddedCustomersMark currentMark(TADOConnection &connection)
{
    TEmbeddedCustomersMark mark;
    {
        QSqlQuery q = connection.OpenQuery(QStringLiteral(
            "select count(*) from temp.sqlite_master where (type = 'table' and name = 'TARVIK_CUSTOMER_CHANGES') "
            "or (type = 'trigger' and name in ('TARVIK_CUSTOMER_ADDED', 'TARVIK_CUSTOMER_REMOVED', "
            "'TARVIK_CUSTOMER_CHANGED'))"));
        if (!q.next() || q.value(0).toInt() != kNoteTriggers + 1)
            return mark;
    }
    QSqlQuery q = connection.OpenQuery(QStringLiteral("select max(N) from temp.TARVIK_CUSTOMER_CHANGES"));
    if (!q.next() || q.value(0).isNull())
        return mark;
    mark.changes = q.value(0).toLongLong();
    mark.dataVersion = pragmaValue(connection, "PRAGMA ZOLT.data_version");
    mark.schemaVersion = pragmaValue(connection, "PRAGMA ZOLT.schema_version");
    mark.valid = mark.dataVersion >= 0 && mark.schemaVersion >= 0;
    return mark;
}

bool sameMark(const TEmbeddedCustomersMark &a, const TEmbeddedCustomersMark &b)
{
    return a.valid && b.valid && a.changes == b.changes && a.dataVersion == b.dataVersion
        && a.schemaVersion == b.schemaVersion;
}

} // namespace

std::optional<TCustomerAccounts> KeptEmbeddedCustomers(TADOConnection &connection, TEmbeddedCustomersMark &mark)
{
    mark = {};
    TKeptEmbeddedCustomers &kept = keptEmbedded();
    const std::lock_guard<std::mutex> guard(kept.lock);
    try {
        mark = currentMark(connection);
        if (!mark.valid) {
            // Not noted yet on this connection (or the table was made anew, taking its triggers along).
            for (const char *statement : kNoteChanges)
                connection.Execute(QString::fromLatin1(statement));
            mark = currentMark(connection);
        }
    } catch (const Exception &e) {
        platformLog(LogKind::Debug, QStringLiteral("Клиенты читаются заново: ") + e.message());
        mark = {};
    }
    if (kept.customers && kept.connection == &connection && kept.session == connection.Session()
        && sameMark(kept.mark, mark))
        return kept.customers;
    kept.customers.reset();
    kept.connection = nullptr;
    return std::nullopt;
}

void KeepEmbeddedCustomers(
    const TADOConnection &connection, const TEmbeddedCustomersMark &mark, const TCustomerAccounts &customers)
{
    KeepEmbeddedCustomers(connection, connection.Session(), mark, customers);
}

void KeepEmbeddedCustomers(const TADOConnection &connection, quint64 session, const TEmbeddedCustomersMark &mark,
    const TCustomerAccounts &customers)
{
    if (!mark.valid)
        return;
    TKeptEmbeddedCustomers &kept = keptEmbedded();
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.connection = &connection;
    kept.session = session;
    kept.mark = mark;
    kept.customers = customers;
}
