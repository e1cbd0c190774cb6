#pragma once

#include "DataSet.h"
#include "Dialect.h"
#include "RowWalk.h"
#include "UdlFile.h"

#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>

class QThread;
class QSqlRecord;
class StatementCache;
struct BoundValue;

// What a reader wants each column of a query's rows packed as (a QMetaType id; 0: as the engine reads it), asked
// once the columns are known, before the first row is read. A cell is packed as wanted where that is exactly what
// converting the engine's value would make, and a null as no value at all; other cells are packed as read.
using TPackPlan = std::function<std::vector<int>(const QSqlRecord &)>;

// Statements name their parameters ":P_X" (or mark them "?", taken in order); a name used twice is one value.
// Every value is bound to the engine, never written into the text. A parameter binds by its DataType: dates go
// as 'YYYY-MM-DD HH:MM:SS' calendar values (text on SQLite, timestamps on PostgreSQL), Booleans as 1 and 0, a
// float with a NumericScale is rounded to it first, a QByteArray byte for byte, and an empty text is bound as
// null, because the stored statements test "is null" where the text was left empty. Dates are read back as
// their calendar values too: a UTC QDateTime with the stored day and time (text on SQLite, as stored).

// Makes the list hold the parameters a command text names, in order of first use; a parameter that stays
// keeps its value and type.
void ParseSQLParams(TParams &params, const QString &commandText);
// A parameter list in place, for short statements: ParamsOf({{"P_ID", 5}}).
TParams ParamsOf(std::initializer_list<QPair<QString, QVariant>> values);

// Who sends a statement; the trace lists parameters differently for datasets and commands.
enum class TExecuteSource { Connection, Command, DataSet };

struct TExecuteInfo
{
    QString CommandText;
    const TParams *Parameters = nullptr;
    TExecuteSource Source = TExecuteSource::Connection;
};

enum class TEventStatus { esOK, esErrorsOccured };

// The database connection, opened from an initialisation string: "Provider=SQLite;Data Source=<file>",
// "Provider=PostgreSQL;Data Source=host[:port];Initial Catalog=<db>" or "ODBC;DSN=<dsn>" for outside
// databases. "User ID" and "Password" set on the connection override those of the string.
//
// Transactions are tracked here; outside one, every statement commits on its own. A connection belongs to
// the thread that opened it: another thread gets its own through CloneForThread().
class TADOConnection : public QObject
{
public:
    enum class TProvider { SQLite, PostgreSQL, ODBC };

    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    // Raises EDatabaseError on a malformed string or an unknown provider; the connection must be closed.
    void SetConnectionString(const QString &initString);
    QString ConnectionString() const { return m_connectionString; }
    void LoadFromFile(const QString &udlPath) { SetConnectionString(UdlFile::readInitString(udlPath)); }
    // A property of the initialisation string by name (ignoring case); setting one adds it when missing.
    QString ConnectionProperty(const QString &name) const;
    void SetConnectionProperty(const QString &name, const QString &value);
    // Every property for the trace, the password masked, with the connection's own settings and, once
    // connected, "DBMS Name" and "DBMS Version".
    TConnectionProperties Properties() const;
    // Seconds a server may take to answer a connect before the logon gives up.
    static constexpr int ConnectionTimeout = 10;
    // Seconds a server connection may go silent (a network that drops everything, where no refusal ever comes)
    // before a command waiting on it fails as one that lost its server: probes begin after half of them.
    static constexpr int SilentNetworkTimeout = 60;

    // On SQLite, whether Open() may create a missing data file (first start of the embedded database).
    void SetCreateIfMissing(bool create) { m_createIfMissing = create; }

    // Raises EDatabaseError with the engine's message; a failed open leaves nothing created or changed.
    void Open();
    void Close();
    bool Connected() const { return m_connected; }
    // A number no other opening of a connection in this process has had, a logging in again after the server was
    // lost counting as another opening: what was learnt of the database through one session is known to be about
    // that session's database only while the number stays the same.
    quint64 Session() const { return m_session; }
    TProvider Provider() const { return m_provider; }
    QString DbmsName() const { return m_dbmsName; }
    QString DbmsVersion() const { return m_dbmsVersion; }
    int DbmsKind() const { return 0; }
    // Null on ODBC connections, which only reach outside databases.
    const Dialect *SqlDialect() const { return m_dialect.get(); }

    // On the embedded engine a transaction takes the database's write lock as it begins, so that what it reads
    // stays true until it writes: another writer waits for it (BusyTimeoutMs at most) instead of failing once it
    // has read. A database opened read-only begins plain transactions.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return m_inTransaction; }

    // Runs a statement and answers the rows it affected.
    int Execute(const QString &text, const TParams &params = {},
                TExecuteSource source = TExecuteSource::Connection);
    // Runs a query and answers it positioned before its first row; numbers arrive as double. A reader that
    // takes the rows whole (a dataset) may say how it wants them packed.
    QSqlQuery OpenQuery(const QString &text, const TParams &params = {},
                        TExecuteSource source = TExecuteSource::Connection, const TPackPlan *plan = nullptr);
    // Runs a query without parameters and hands its rows to `onRow` one at a time, each cell as the engine's library
    // holds it (TRowView); answers the rows handed. For a reader of many rows that needs few of their cells as
    // values. Raises EDatabaseError with the engine's message. On the server, while a query of the Qt driver is
    // still reading its rows on this connection, the walk is refused and those rows are left to their reader.
    qint64 WalkRows(const QString &text, const TRowWalker &onRow);
    // The first column of the first row; invalid when there is no row.
    QVariant SelectValue(const QString &text, const TParams &params = {});
    // How many statements the engine has prepared for this connection. Queries and row changes are kept
    // prepared by their text (a few dozen, the least recently used let go first; all of them on disconnect and
    // on a change of the schema), so a text run again is not prepared again.
    int PreparedStatementCount() const { return m_prepareCount; }
    // The driver's own handle of the open connection (sqlite3*, or libpq's connection), for a writer that takes
    // the engine's native bulk path; invalid when not connected.
    QVariant DriverHandle() const;
    // The declared widths of a table's text columns (the table without its schema), by upper-cased column name,
    // read once and kept until the schema changes. An insert or update that would write a longer text into one
    // of them from a parameter is refused before it runs (TextTooLongMessage), on both engines alike.
    QHash<QString, int> TextColumnWidths(const QString &table);

    // How long a statement or a transaction's start on the embedded engine waits for another connection's write
    // before it fails.
    static constexpr int BusyTimeoutMs = 10000;

    // A closed connection with the same settings, or an open one when this one is open, for the calling thread.
    std::unique_ptr<TADOConnection> CloneForThread() const;

    // Events, each with the connection; errors come with their message and esErrorsOccured.
    std::function<void(TADOConnection &)> BeforeConnect;
    std::function<void(TADOConnection &, const QString &error, TEventStatus)> OnConnectComplete;
    std::function<void(TADOConnection &)> AfterConnect;
    std::function<void(TADOConnection &, const QString &error, TEventStatus)> OnBeginTransComplete;
    std::function<void(TADOConnection &, const QString &error, TEventStatus)> OnCommitTransComplete;
    std::function<void(TADOConnection &, const QString &error, TEventStatus)> OnRollbackTransComplete;
    std::function<void(TADOConnection &)> OnDisconnect;
    std::function<void(TADOConnection &)> AfterDisconnect;
    std::function<void(TADOConnection &, const TExecuteInfo &)> OnWillExecute;
    std::function<void(TADOConnection &, double seconds, const QString &error, TEventStatus)> OnExecuteComplete;
    // Told on the waiting thread, once a wait, when the embedded engine begins to wait for another connection's
    // write to end.
    std::function<void(TADOConnection &)> OnWaitForWriter;

private:
    void openSqlite();
    void openPostgres();
    void openOdbc();
    void runSessionInit();
    void runSetup(const QString &text);
    QSqlQuery run(const QString &text, const TParams &params, TExecuteSource source, bool forwardOnly,
                  const TPackPlan *plan = nullptr);
    void checkUsable() const;
    // A server connection lost between transactions is opened again before the next statement; one lost under a
    // statement ends its transaction (the server keeps none of it) and is opened again by the next command.
    void ensureConnected();
    // checkUsable, and the connection open again where it was lost, for a statement.
    void checkConnected();
    QString connectionLost(const QString &engineMessage, bool whileCommitting);
    void checkTextWidths(
        const QString &table, const QList<QPair<QString, int>> &columns, const QList<BoundValue> &values);
    void dropDatabase();
    static int waitForWriter(void *connection, int attempt);
    void transactionStep(bool (QSqlDatabase::*step)(), const char *what,
                         const std::function<void(TADOConnection &, const QString &, TEventStatus)> &event,
                         bool needsTransaction);

    QString m_connectionString;
    TConnectionProperties m_properties;
    TProvider m_provider = TProvider::SQLite;
    std::unique_ptr<Dialect> m_dialect;
    QString m_connectionName;
    QSqlDatabase m_db;
    QThread *m_thread = nullptr;
    QString m_dbmsName;
    QString m_dbmsVersion;
    bool m_connected = false;
    quint64 m_session = 0;
    bool m_inTransaction = false;
    bool m_createIfMissing = false;
    // The server connection was lost and is not open again yet.
    bool m_lost = false;
    QHash<QString, QHash<QString, int>> m_textWidths; // by upper-cased table name
    bool m_readOnlyFile = false;
    QElapsedTimer m_writerWait;
    std::unique_ptr<StatementCache> m_statements;
    int m_prepareCount = 0;
};
