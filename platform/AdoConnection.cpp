#include "AdoConnection.h"

#include "AdoStatements.h"
#include "DatabaseError.h"
#include "DriverHandle.h"
#include "LogSink.h"
#include "SqliteErrors.h"
#include "SqliteFunctions.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>

namespace {

bool isNullParam(const TParam &p)
{
    const QVariant &v = p.Value();
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

TFieldType typeOf(const TParam &p)
{
    if (p.DataType() != ftUnknown)
        return p.DataType();
    switch (p.Value().typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: return ftInteger;
    case QMetaType::LongLong: case QMetaType::Long: return ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::QDate: case QMetaType::QDateTime: return ftDateTime;
    default: return ftUnknown;
    }
}

BoundValue::Kind kindOf(TFieldType type)
{
    if (IsDateType(type))
        return BoundValue::Date;
    if (type == ftBoolean || IsIntegerType(type))
        return BoundValue::Integer;
    if (IsFloatType(type))
        return BoundValue::Float;
    if (IsBlobType(type) && type != ftMemo)
        return BoundValue::Bytes;
    if (IsStringType(type) || type == ftMemo)
        return BoundValue::Text;
    return BoundValue::Null;
}

// The value as it goes to the engine. Dates travel as calendar text built from their parts, never through the
// local time zone.
BoundValue boundValue(const TParam &p)
{
    BoundValue out;
    const TFieldType type = typeOf(p);
    if (isNullParam(p)) {
        out.declared = kindOf(type);
        return out;
    }
    const QVariant &v = p.Value();
    if (IsDateType(type)) {
        const QString text = v.typeId() == QMetaType::QDate ? sqliteDateText(v.toDate()) : sqliteDateText(v.toDateTime());
        if (text.isEmpty())
            throw EDatabaseError(QStringLiteral("Значение параметра %1 не является датой: \"%2\"").arg(p.Name(), v.toString()));
        out.kind = BoundValue::Date;
        out.value = text;
    } else if (type == ftBoolean) {
        out.kind = BoundValue::Integer;
        out.value = qlonglong(v.toBool() ? 1 : 0);
    } else if (IsFloatType(type)) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw EDatabaseError(QStringLiteral("Значение параметра %1 не является числом: \"%2\"").arg(p.Name(), v.toString()));
        out.kind = BoundValue::Float;
        out.value = p.NumericScale() >= 0 ? roundDecimal(d, p.NumericScale()) : d;
    } else if (IsIntegerType(type)) {
        bool ok = false;
        const qlonglong i = v.toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(
                QStringLiteral("Значение параметра %1 не является целым числом: \"%2\"").arg(p.Name(), v.toString()));
        out.kind = BoundValue::Integer;
        out.value = i;
    } else if (v.typeId() == QMetaType::QByteArray && !IsStringType(type)) {
        // Bytes arrive byte for byte.
        out.kind = BoundValue::Bytes;
        out.value = v;
    } else {
        out.kind = BoundValue::Text;
        out.value = v.toString();
    }
    return out;
}

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

// The embedded engine's failures as the user reads them; a server's words come as the server gives them.
QString errorText(const QSqlError &e, const QSqlDatabase &db)
{
    bool coded = false;
    const int code = e.nativeErrorCode().toInt(&coded);
    if (db.driverName() != QLatin1String("QSQLITE") || !coded)
        return errorText(e);
    return sqliteMessageText(code, e.databaseText());
}

QAtomicInt connectionCounter;
QAtomicInteger<quint64> sessionCounter;

const QString LostText = QStringLiteral("Соединение с сервером потеряно: изменения команды не записаны. "
                                        "Следующая команда подключится к серверу заново");
const QString LostWhileCommittingText
    = QStringLiteral("Соединение с сервером потеряно во время записи изменений: сервер записал их целиком или не "
                     "записал ничего, обновите данные, чтобы увидеть. Следующая команда подключится к серверу заново");
const QString StillLostText = QStringLiteral("Соединение с сервером потеряно, сервер не отвечает: изменения команды не "
                                             "записаны. Следующая команда попробует подключиться снова");

// Program text names its tables plainly; anything else is left to the engine.
bool plainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// The main database is an empty in-memory one: a table made there unqualified would vanish with the
// connection, so making objects anywhere but in ZOLT (or as temporary ones) is refused.
int refuseObjectsInMain(void *, int action, const char *, const char *, const char *database, const char *)
{
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TRIGGER:
        return database && qstrcmp(database, "main") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// Counting the engine's memory use takes one process-wide lock around every allocation of every connection,
// so threads reading through connections of their own would queue on it; nothing here reads the counts. It can
// only be switched off before the engine's first use in the process, which the first SQLite open normally is.
void stopSqliteMemoryCounting()
{
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

void ParseSQLParams(TParams &params, const QString &commandText)
{
    TParams result;
    for (const QString &name : splitParameters(commandText).names) {
        if (name.isEmpty() || result.FindParam(name))
            continue;
        const TParam *old = params.FindParam(name);
        result.AddParam(old ? *old : TParam(name));
    }
    params = result;
}

TParams ParamsOf(std::initializer_list<QPair<QString, QVariant>> values)
{
    return TParams(values);
}

TADOConnection::TADOConnection(QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("tarvik_ado_%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

TADOConnection::~TADOConnection()
{
    Close();
}

void TADOConnection::SetConnectionString(const QString &initString)
{
    if (m_connected)
        throw EDatabaseError(QStringLiteral("Cannot change the connection string of an open connection"));
    TConnectionProperties properties = UdlFile::parse(initString);
    const auto provider = [&]() -> QString {
        for (const auto &[name, value] : properties)
            if (name.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
                return value.trimmed();
        return {};
    }();
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        m_provider = TProvider::SQLite;
    else if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        m_provider = TProvider::PostgreSQL;
    else if (provider.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0
             || provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive))
        m_provider = TProvider::ODBC;
    else
        throw EDatabaseError(provider.isEmpty()
                                 ? QStringLiteral("В строке подключения не указан поставщик данных (Provider)")
                                 : QStringLiteral("Неизвестный поставщик данных: %1").arg(provider));
    m_connectionString = initString;
    m_properties = properties;
    if (m_provider == TProvider::ODBC)
        m_dialect.reset();
    else
        m_dialect = Dialect::create(m_provider == TProvider::SQLite ? Dialect::Engine::SQLite
                                                                    : Dialect::Engine::PostgreSQL);
}

QString TADOConnection::ConnectionProperty(const QString &name) const
{
    for (const auto &[n, v] : m_properties)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

void TADOConnection::SetConnectionProperty(const QString &name, const QString &value)
{
    for (auto &[n, v] : m_properties)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    m_properties.append({name, value});
}

TConnectionProperties TADOConnection::Properties() const
{
    TConnectionProperties out;
    for (const auto &[name, value] : m_properties) {
        const bool secret = name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
                            || name.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0;
        out.append({name, secret ? QStringLiteral("***") : value});
    }
    out.append({QStringLiteral("Connect Timeout"), QString::number(ConnectionTimeout)});
    out.append({QStringLiteral("Isolation Level"), QStringLiteral("Read Committed")});
    if (m_connected) {
        out.append({QStringLiteral("DBMS Name"), m_dbmsName});
        out.append({QStringLiteral("DBMS Version"), m_dbmsVersion});
    }
    return out;
}

void TADOConnection::Open()
{
    if (m_connected)
        return;
    if (m_connectionString.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection has no connection string"));
    if (BeforeConnect)
        BeforeConnect(*this);
    m_thread = QThread::currentThread();
    try {
        switch (m_provider) {
        case TProvider::SQLite: openSqlite(); break;
        case TProvider::PostgreSQL: openPostgres(); break;
        case TProvider::ODBC: openOdbc(); break;
        }
        if (m_provider == TProvider::SQLite)
            m_statements = StatementCache::forSqlite(m_db.driver(), m_prepareCount);
        else if (m_provider == TProvider::PostgreSQL)
            m_statements = StatementCache::forPostgres(m_db.driver(), m_prepareCount);
        m_connected = true;
        m_session = sessionCounter.fetchAndAddRelaxed(1) + 1;
        runSessionInit();
    } catch (const EDatabaseError &e) {
        m_connected = false;
        dropDatabase();
        if (OnConnectComplete)
            OnConnectComplete(*this, e.message(), TEventStatus::esErrorsOccured);
        throw;
    }
    if (OnConnectComplete)
        OnConnectComplete(*this, QString(), TEventStatus::esOK);
    if (AfterConnect)
        AfterConnect(*this);
}

void TADOConnection::runSessionInit()
{
    const QStringList statements = m_dialect ? m_dialect->sessionInit() : QStringList();
    if (statements.isEmpty())
        return;
    // The server takes the statements in one exchange: each exchange waits for the server's answer, and a
    // connection opened while the processors are busy waited longer for those answers than for the server itself.
    // Statements without values are sent as they are, past the hooks, and a refusal raised in the program's words.
    if (m_provider == TProvider::PostgreSQL && m_statements) {
        const QString text = statements.join(QStringLiteral("; "));
        QSqlQuery(m_statements->run(text, *m_statements->text(text), {}, nullptr));
        return;
    }
    for (const QString &statement : statements)
        runSetup(statement);
}

void TADOConnection::runSetup(const QString &text)
{
    QSqlQuery q(m_db);
    if (!q.exec(text))
        throw EDatabaseError(errorText(q.lastError(), m_db));
}

void TADOConnection::openSqlite()
{
    const QString source = ConnectionProperty(QStringLiteral("Data Source"));
    if (source.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("В строке подключения не указан файл базы данных (Data Source)"));
    const QString path = QFileInfo(source).absoluteFilePath();
    // Attaching a missing file would create an empty database in its place.
    if (!m_createIfMissing && !QFileInfo::exists(path))
        throw EDatabaseError(QStringLiteral("не удается открыть файл базы данных: %1").arg(QDir::toNativeSeparators(path)));

    // A file without write permission is attached read-only (even for a user the system lets write anyway), so
    // that every write fails with the engine's error instead of changing a file marked read-only.
    const QFileInfo info(path);
    const bool readOnly = info.exists()
                          && (!info.isWritable()
                              || !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));

    stopSqliteMemoryCounting();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    if (readOnly)
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!m_db.open())
        throw EDatabaseError(errorText(m_db.lastError(), m_db));
    sqlite3 *db = sqliteHandleOf(m_db.driver()->handle());
    if (!db)
        throw EDatabaseError(QStringLiteral("The SQLite driver gives no handle"));
    if (registerSqliteFunctions(db) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));

    QSqlQuery attach(m_db);
    attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ZOLT"));
    attach.addBindValue(readOnly ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")
                                 : path);
    if (!attach.exec())
        throw EDatabaseError(errorText(attach.lastError(), m_db));
    // Reading the schema is what tells a database from any other file.
    runSetup(QStringLiteral("select count(*) from ZOLT.sqlite_master"));
    if (!readOnly)
        runSetup(QStringLiteral("PRAGMA ZOLT.journal_mode=WAL"));
    runSetup(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Pages are read where the system keeps the file, not copied in one call each: a long list walks a whole table
    // (a hundred thousand customers are thousands of pages), and the copies took a fifth of that walk.
    runSetup(QStringLiteral("PRAGMA ZOLT.mmap_size=268435456"));
    m_readOnlyFile = readOnly;
    sqlite3_busy_handler(db, &TADOConnection::waitForWriter, this);
    sqlite3_set_authorizer(db, refuseObjectsInMain, nullptr);
    m_dbmsName = QStringLiteral("SQLite");
    m_dbmsVersion = QString::fromLatin1(sqlite3_libversion());
}

void TADOConnection::openPostgres()
{
    const QString source = ConnectionProperty(QStringLiteral("Data Source")).trimmed();
    QString host = source.isEmpty() ? QStringLiteral("localhost") : source;
    int port = 5432;
    if (const qsizetype colon = source.lastIndexOf(QLatin1Char(':')); colon > 0) {
        bool ok = false;
        port = source.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            throw EDatabaseError(QStringLiteral("Неверный порт сервера в \"%1\"").arg(source));
        host = source.left(colon);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    m_db.setHostName(host);
    m_db.setPort(port);
    m_db.setDatabaseName(ConnectionProperty(QStringLiteral("Initial Catalog")));
    m_db.setUserName(ConnectionProperty(QStringLiteral("User ID")));
    m_db.setPassword(ConnectionProperty(QStringLiteral("Password")));
    // A network that drops everything never refuses: without probes a command would wait for its answer until the
    // system gave up on the link, two hours or more. The server's own machine answers the probes while a
    // long statement runs, so only a silent network ends the connection.
    constexpr int probes = 3;
    m_db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                                          "keepalives_count=%4;tcp_user_timeout=%5")
                               .arg(ConnectionTimeout)
                               .arg(SilentNetworkTimeout / 2)
                               .arg(SilentNetworkTimeout / 2 / probes)
                               .arg(probes)
                               .arg(SilentNetworkTimeout * 1000));
    if (!m_db.open())
        throw EDatabaseError(errorText(m_db.lastError()));
    m_dbmsName = QStringLiteral("PostgreSQL");
    // The server tells its version as the connection opens.
    if (const char *version = PQparameterStatus(postgresHandleOf(m_db.driver()->handle()), "server_version"))
        m_dbmsVersion = QString::fromUtf8(version);
}

void TADOConnection::openOdbc()
{
    QStringList pairs;
    QString dsn;
    bool driverNamed = false;
    for (const auto &[name, value] : m_properties) {
        if (name.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("User ID"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            dsn = value;
        else
            pairs << name + QLatin1Char('=') + value;
        driverNamed = driverNamed || name.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0
                      || name.compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0;
    }
    // The driver prefixes "DSN=" itself unless the string names a driver or a server.
    if (!dsn.isEmpty())
        pairs.prepend(driverNamed ? QStringLiteral("DSN=") + dsn : dsn);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
    m_db.setDatabaseName(pairs.join(QLatin1Char(';')));
    m_db.setUserName(ConnectionProperty(QStringLiteral("User ID")));
    m_db.setPassword(ConnectionProperty(QStringLiteral("Password")));
    m_db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(ConnectionTimeout));
    if (!m_db.open())
        throw EDatabaseError(errorText(m_db.lastError()));
    m_dbmsName = QStringLiteral("ODBC");
}

// The engine's own wait (its busy time-out) with the connection told when it begins: a writer that waits for
// another stays a writer that waits, not one that seems to hang. The pauses stay short, so that a cashier's
// payment goes in as soon as the other writer is done.
int TADOConnection::waitForWriter(void *connection, int attempt)
{
    auto *self = static_cast<TADOConnection *>(connection);
    if (attempt == 0) {
        self->m_writerWait.start();
        if (self->OnWaitForWriter) {
            try {
                self->OnWaitForWriter(*self);
            } catch (...) {
                // Nothing may cross the engine's code; a failing listener does not stop the wait.
            }
        }
    }
    if (self->m_writerWait.elapsed() >= BusyTimeoutMs)
        return 0;
    sqlite3_sleep(attempt < 5 ? 1 : 5);
    return 1;
}

void TADOConnection::dropDatabase()
{
    // Prepared statements go before the engine's connection they belong to.
    m_statements.reset();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    m_dbmsName.clear();
    m_dbmsVersion.clear();
    m_textWidths.clear();
}

void TADOConnection::Close()
{
    if (!m_connected)
        return;
    if (OnDisconnect)
        OnDisconnect(*this);
    m_connected = false;
    m_inTransaction = false;
    m_lost = false;
    dropDatabase();
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

void TADOConnection::checkUsable() const
{
    if (!m_connected)
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    if (QThread::currentThread() != m_thread)
        throw EDatabaseError(QStringLiteral("A connection can only be used by the thread that opened it"));
}

void TADOConnection::checkConnected()
{
    checkUsable();
    if (m_lost && m_inTransaction)
        throw EDatabaseError(LostText);
    ensureConnected();
}

void TADOConnection::ensureConnected()
{
    if (m_provider != TProvider::PostgreSQL || m_inTransaction)
        return;
    if (!m_lost) {
        if (!m_statements || !m_statements->connectionLost(true))
            return;
        connectionLost(QString::fromUtf8(PQerrorMessage(postgresHandleOf(m_db.driver()->handle()))), false);
    }
    dropDatabase();
    try {
        openPostgres();
        m_statements = StatementCache::forPostgres(m_db.driver(), m_prepareCount);
        runSessionInit();
    } catch (const EDatabaseError &e) {
        dropDatabase();
        platformLog(LogKind::Error, e.message());
        throw EDatabaseError(StillLostText);
    }
    // The server that answers again may be another state of the database (a copy restored meanwhile): nothing
    // learnt through the lost session is taken for this one.
    m_session = sessionCounter.fetchAndAddRelaxed(1) + 1;
    m_lost = false;
    platformLog(LogKind::Debug, QStringLiteral("Соединение с сервером восстановлено"));
}

QString TADOConnection::connectionLost(const QString &engineMessage, bool whileCommitting)
{
    // The server rolls back what it had not committed when its session ends. A transaction it held stays open
    // here, refusing every statement, until its command rolls it back, so that nothing of the command is run
    // outside it on the next connection.
    if (whileCommitting)
        m_inTransaction = false;
    m_lost = true;
    platformLog(LogKind::Error, engineMessage.trimmed());
    return whileCommitting ? LostWhileCommittingText : LostText;
}

void TADOConnection::transactionStep(bool (QSqlDatabase::*step)(), const char *what,
                                     const std::function<void(TADOConnection &, const QString &, TEventStatus)> &event,
                                     bool needsTransaction)
{
    checkUsable();
    if (m_lost && m_inTransaction && needsTransaction) {
        // The server ended the transaction with its session: a rollback has nothing left to do, a commit failed.
        m_inTransaction = false;
        const bool rollback = step == &QSqlDatabase::rollback;
        if (event)
            event(
                *this, rollback ? QString() : LostText, rollback ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
        if (rollback)
            return;
        throw EDatabaseError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), LostText));
    }
    if (!needsTransaction)
        ensureConnected();
    QString error;
    if (m_inTransaction != needsTransaction)
        error = needsTransaction ? QStringLiteral("транзакция не открыта")
                                 : QStringLiteral("транзакция уже открыта");
    else if (!(m_db.*step)()) {
        error = errorText(m_db.lastError(), m_db);
        if (m_statements && m_statements->connectionLost(false)) {
            const QString lost = connectionLost(error, step == &QSqlDatabase::commit);
            if (step == &QSqlDatabase::rollback) {
                // The server rolled the transaction back when the session ended.
                m_inTransaction = false;
                if (event)
                    event(*this, QString(), TEventStatus::esOK);
                return;
            }
            if (event)
                event(*this, error, TEventStatus::esErrorsOccured);
            throw EDatabaseError(lost);
        }
    }
    if (error.isEmpty())
        m_inTransaction = !needsTransaction;
    if (event)
        event(*this, error, error.isEmpty() ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
    if (!error.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), error));
}

void TADOConnection::BeginTrans()
{
    if (m_provider != TProvider::SQLite || m_readOnlyFile) {
        transactionStep(&QSqlDatabase::transaction, "Ошибка начала транзакции", OnBeginTransComplete, false);
        return;
    }
    checkUsable();
    QString error;
    if (m_inTransaction) {
        error = QStringLiteral("транзакция уже открыта");
    } else {
        QSqlQuery begin(m_db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            m_inTransaction = true;
        else
            error = errorText(begin.lastError(), m_db);
    }
    if (OnBeginTransComplete)
        OnBeginTransComplete(*this, error, error.isEmpty() ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
    if (!error.isEmpty())
        throw EDatabaseError(QStringLiteral("Ошибка начала транзакции: %1").arg(error));
}

void TADOConnection::CommitTrans()
{
    transactionStep(&QSqlDatabase::commit, "Ошибка записи изменений", OnCommitTransComplete, true);
}

void TADOConnection::RollbackTrans()
{
    transactionStep(&QSqlDatabase::rollback, "Ошибка отмены изменений", OnRollbackTransComplete, true);
}

QSqlQuery TADOConnection::run(const QString &text, const TParams &params, TExecuteSource source, bool forwardOnly,
                              const TPackPlan *plan)
{
    checkConnected();
    std::shared_ptr<const StatementCache::Text> cached;
    if (m_statements)
        cached = m_statements->text(text);
    // What another statement than a query or a row change does to the tables is not known here.
    if (cached && !cached->cacheable)
        m_textWidths.clear();
    const SplitStatement odbcSplit = m_statements ? SplitStatement() : splitParameters(text);
    const QStringList &slotNames = cached ? cached->slotNames : odbcSplit.names;
    QList<BoundValue> values;
    values.reserve(slotNames.size());
    int positional = 0;
    // Parameter lists made from the text hold the names in the order the text first uses them: each is
    // looked for where it should stand before the list is searched.
    int next = 0;
    for (const QString &name : slotNames) {
        const TParam *p = nullptr;
        if (name.isEmpty())
            p = positional < params.Count() ? &params[positional++] : nullptr;
        else if (next < params.Count() && params[next].Name().compare(name, Qt::CaseInsensitive) == 0)
            p = &params[next++];
        else
            p = params.FindParam(name);
        if (!p)
            throw EDatabaseError(name.isEmpty() ? QStringLiteral("Нет значения параметра %1").arg(positional + 1)
                                                : QStringLiteral("Нет значения параметра :%1").arg(name));
        values << boundValue(*p);
    }
    if (cached && !cached->writtenColumns.isEmpty())
        checkTextWidths(cached->writtenTable, cached->writtenColumns, values);

    if (OnWillExecute)
        OnWillExecute(*this, TExecuteInfo{text, &params, source});
    QElapsedTimer timer;
    if (OnExecuteComplete)
        timer.start();

    QString error;
    RowsResult *rows = nullptr;
    if (m_statements) {
        try {
            rows = m_statements->run(text, *cached, values, plan);
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
    }
    QSqlQuery q = rows ? QSqlQuery(rows) : QSqlQuery(m_db);
    if (!m_statements) {
        // Outside databases get the values through the driver's own binding.
        q.setForwardOnly(forwardOnly);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        bool ok = q.prepare(odbcSplit.pieces.join(QLatin1Char('?')));
        for (const BoundValue &v : values)
            q.addBindValue(v.value);
        if (!ok || !q.exec())
            error = errorText(q.lastError());
    }
    const bool ok = m_statements ? rows != nullptr : error.isEmpty();
    if (!ok && m_statements && m_statements->connectionLost(false))
        error = connectionLost(error, false);
    if (OnExecuteComplete)
        OnExecuteComplete(*this, timer.elapsed() / 1000.0, error,
                          ok ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
    if (!ok)
        throw EDatabaseError(error);
    return q;
}

int TADOConnection::Execute(const QString &text, const TParams &params, TExecuteSource source)
{
    return run(text, params, source, true).numRowsAffected();
}

QSqlQuery TADOConnection::OpenQuery(const QString &text, const TParams &params, TExecuteSource source,
                                    const TPackPlan *plan)
{
    return run(text, params, source, true, plan);
}

qint64 TADOConnection::WalkRows(const QString &text, const TRowWalker &onRow)
{
    checkConnected();
    if (!m_statements)
        throw EDatabaseError(QStringLiteral("Rows are walked on the program's own databases only"));
    if (!splitParameters(text).names.isEmpty())
        throw EDatabaseError(QStringLiteral("A walked query takes no parameters: %1").arg(text));
    static const TParams none;
    if (OnWillExecute)
        OnWillExecute(*this, TExecuteInfo { text, &none, TExecuteSource::Connection });
    QElapsedTimer timer;
    if (OnExecuteComplete)
        timer.start();
    const auto complete = [&](const QString &error) {
        if (OnExecuteComplete)
            OnExecuteComplete(*this, timer.elapsed() / 1000.0, error,
                error.isEmpty() ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
    };
    QString error;
    qint64 rows = 0;
    try {
        rows = m_statements->walk(text, onRow, error);
    } catch (...) {
        // The reader stopped the walk: the statement itself did not fail.
        complete(QString());
        throw;
    }
    if (!error.isEmpty() && m_statements && m_statements->connectionLost(false))
        error = connectionLost(error, false);
    complete(error);
    if (!error.isEmpty())
        throw EDatabaseError(error);
    return rows;
}

QHash<QString, int> TADOConnection::TextColumnWidths(const QString &table)
{
    const QString key = table.toUpper();
    if (const auto cached = m_textWidths.constFind(key); cached != m_textWidths.constEnd())
        return *cached;
    QHash<QString, int> widths;
    if (!m_dialect || !plainName(key))
        return widths;
    checkConnected();
    // Read past the statement hooks: it is the connection's own question, not a statement of the program.
    QSqlQuery q(m_db);
    if (!q.exec(m_dialect->textColumnsStatement(key)))
        throw EDatabaseError(errorText(q.lastError(), m_db));
    while (q.next())
        if (const int width = Dialect::textColumnWidth(q.value(1).toString(), q.value(2)); width > 0)
            widths.insert(q.value(0).toString().toUpper(), width);
    m_textWidths.insert(key, widths);
    return widths;
}

void TADOConnection::checkTextWidths(
    const QString &table, const QList<QPair<QString, int>> &columns, const QList<BoundValue> &values)
{
    const QHash<QString, int> widths = TextColumnWidths(table);
    if (widths.isEmpty())
        return;
    for (const auto &[column, slot] : columns) {
        const BoundValue &v = values.at(slot);
        const int width = widths.value(column);
        // The engines count characters, not the bytes of their encoding.
        if (v.kind == BoundValue::Text && width > 0 && v.value.toString().toUcs4().size() > width)
            throw EDatabaseError(TextTooLongMessage(column, width));
    }
}

QVariant TADOConnection::DriverHandle() const
{
    return m_connected && m_db.driver() ? m_db.driver()->handle() : QVariant();
}

QVariant TADOConnection::SelectValue(const QString &text, const TParams &params)
{
    QSqlQuery q = run(text, params, TExecuteSource::Connection, true);
    return q.next() ? q.value(0) : QVariant();
}

std::unique_ptr<TADOConnection> TADOConnection::CloneForThread() const
{
    auto clone = std::make_unique<TADOConnection>();
    clone->SetConnectionString(m_connectionString);
    clone->m_properties = m_properties;
    if (m_connected)
        clone->Open();
    return clone;
}
