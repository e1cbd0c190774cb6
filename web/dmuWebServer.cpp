#include "dmuWebServer.h"

#include "AdoConnection.h"
#include "CodePage.h"
#include "Formats.h"
#include "Services.h"
#include "QueuedDebt.h"
#include "uCommon.h"
#include "uHttpServer.h"
#include "uLog.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QThread>

namespace {

// How much of the embedded database file the server's threads map into memory.
constexpr qint64 SqliteMapBytes = qint64(1) << 30;

// The company name of the sign-in reply that finds nobody.
const QString SampleClientName = QStringLiteral("Sample Company");

// The database connections of the current worker: the one it reads with, and on the embedded database a second
// one for sign-ins (see threadConnection). A connection belongs to the thread that opened it, which closes it when
// it ends with the server.
thread_local std::unique_ptr<TADOConnection> t_connection;
thread_local std::unique_ptr<TADOConnection> t_signInConnection;

QString number(const QVariant &value)
{
    return FloatToStr(value.isNull() ? 0.0 : value.toDouble());
}

QString quoted(const QVariant &value)
{
    return QLatin1Char('"') + JsonEscape(value.toString()) + QLatin1Char('"');
}

// The refusal of a request whose parameters hold a NUL: a database server may cut a bound text there, and
// "1002<NUL>abc" would then be taken for the account "1002". Empty when there is none.
QString nulRefusal(const TRequestParams &params)
{
    for (const auto &[name, value] : params)
        if (name.contains(QChar(0)) || value.contains(QChar(0)))
            return QStringLiteral("Параметр %1 содержит символ NUL").arg(QString(name).remove(QChar(0)));
    return {};
}

// Writes new tokens, and in the same transaction deletes every expired token (found through the index on the
// expiry) and those of each customer's beyond the newest MaxTokens, so that signing in again and again does not
// fill the table. No reads in between: the embedded database lets one writer in at a time, and every sign-in waits
// for the one before.
// The password was looked at before: one the operator replaced since (which ended the customer's tokens) or a
// customer deleted since lets no token in, and the sign-in is refused.
void storeTokens(TADOConnection &db, const std::vector<TdmWeb::Server::NewToken *> &tokens)
{
    const bool server = db.Provider() == TADOConnection::TProvider::PostgreSQL;
    for (TdmWeb::Server::NewToken *t : tokens)
        t->refused = false;
    db.BeginTrans();
    try {
        // On the server sign-ins of one customer run side by side: each keeps his newest tokens as it sees them, and
        // two that do not see each other's new token would leave one too many. His row is taken first, so that the
        // second waits for the first and then sees its token; a password replaced meanwhile finds no row. (The
        // embedded engine's sign-ins write in turn.)
        if (server)
            for (TdmWeb::Server::NewToken *t : tokens)
                t->refused = !db.SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER "
                                                            "where CUSTOMER_ID = :P_CUSTOMER_ID and PASSW = :P_PASSW "
                                                            "for update"),
                                    ParamsOf({ { QStringLiteral("P_CUSTOMER_ID"), t->customerId },
                                        { QStringLiteral("P_PASSW"), t->passwordDigest } }))
                                  .isValid();
        // The writes come first: on the embedded engine a transaction that has read waits in vain for another
        // reader to let go before it may write.
        db.Execute(QStringLiteral("delete from ZOLT.CUSTOMER_TOKEN where EXPITES_AFTER < :P_NOW"),
            ParamsOf({ { QStringLiteral("P_NOW"), Services::clock()->now() } }), TExecuteSource::Command);
        for (TdmWeb::Server::NewToken *t : tokens) {
            if (t->refused)
                continue;
            if (server) {
                db.Execute(QStringLiteral("insert into ZOLT.CUSTOMER_TOKEN (CUSTOMER_ID, TOKEN_ID, EXPITES_AFTER) "
                                          "values (:CUSTOMER_ID, :TOKEN_ID, :EXPITES_AFTER)"),
                    ParamsOf({ { QStringLiteral("CUSTOMER_ID"), t->customerId },
                        { QStringLiteral("TOKEN_ID"), t->token }, { QStringLiteral("EXPITES_AFTER"), t->expiry } }),
                    TExecuteSource::Command);
            } else if (db.Execute(
                           QStringLiteral("insert into ZOLT.CUSTOMER_TOKEN (CUSTOMER_ID, TOKEN_ID, EXPITES_AFTER) "
                                          "select :CUSTOMER_ID, :TOKEN_ID, :EXPITES_AFTER from ZOLT.CUSTOMER C "
                                          "where C.CUSTOMER_ID = :P_CUSTOMER_ID and C.PASSW = :P_PASSW"),
                           ParamsOf({ { QStringLiteral("CUSTOMER_ID"), t->customerId },
                               { QStringLiteral("TOKEN_ID"), t->token }, { QStringLiteral("EXPITES_AFTER"), t->expiry },
                               { QStringLiteral("P_CUSTOMER_ID"), t->customerId },
                               { QStringLiteral("P_PASSW"), t->passwordDigest } }),
                           TExecuteSource::Command)
                == 0) {
                // Looked for by the write itself: the password is no longer the one the sign-in was let in with.
                t->refused = true;
                continue;
            }
            if (t->newDevice) {
                // A customer signing in from device after device without keeping its key keeps only the newest.
                db.Execute(QStringLiteral("insert into ZOLT.CUSTOMER_DEVICE (DEVICE_DIGEST, CUSTOMER_ID, CREATED) "
                                          "values (:P_DIGEST, :P_CUSTOMER_ID, :P_CREATED)"),
                    ParamsOf({ { QStringLiteral("P_DIGEST"), t->deviceDigest },
                        { QStringLiteral("P_CUSTOMER_ID"), t->customerId },
                        { QStringLiteral("P_CREATED"), Services::clock()->now() } }),
                    TExecuteSource::Command);
                db.Execute(QStringLiteral("delete from ZOLT.CUSTOMER_DEVICE where CUSTOMER_ID = :P_CUSTOMER_ID and "
                                          "DEVICE_DIGEST not in (select DEVICE_DIGEST from ZOLT.CUSTOMER_DEVICE "
                                          "where CUSTOMER_ID = :P_OWNER order by CREATED desc, %1 desc limit %2)")
                               .arg(db.SqlDialect()->insertionOrder())
                               .arg(TdmWeb::Server::MaxDevices),
                    ParamsOf({ { QStringLiteral("P_CUSTOMER_ID"), t->customerId },
                        { QStringLiteral("P_OWNER"), t->customerId } }),
                    TExecuteSource::Command);
            }
            db.Execute(
                QStringLiteral("delete from ZOLT.CUSTOMER_TOKEN where CUSTOMER_ID = :P_CUSTOMER_ID and TOKEN_ID not in "
                               "(select TOKEN_ID from ZOLT.CUSTOMER_TOKEN where CUSTOMER_ID = :P_OWNER "
                               "order by EXPITES_AFTER desc, %1 desc limit %2)")
                    .arg(db.SqlDialect()->insertionOrder())
                    .arg(TdmWeb::Server::MaxTokens),
                ParamsOf({ { QStringLiteral("P_CUSTOMER_ID"), t->customerId },
                    { QStringLiteral("P_OWNER"), t->customerId } }),
                TExecuteSource::Command);
        }
        db.CommitTrans();
    } catch (...) {
        db.RollbackTrans();
        throw;
    }
}

} // namespace

TdmWeb::Server::Server(const TADOConnection &mainConnection)
    : m_settings(std::make_unique<TADOConnection>())
{
    // The settings are copied once, on the interface thread that owns the main connection.
    m_settings->SetConnectionString(mainConnection.ConnectionString());
    for (const auto &[name, shown] : mainConnection.Properties()) {
        const QString value = mainConnection.ConnectionProperty(name);
        if (!value.isEmpty())
            m_settings->SetConnectionProperty(name, value);
    }
    m_limits.setStore({ [this](const QString &key) { return loadCount(key); },
        [this](const QString &key, const TSignInLimits::Kept &kept) { saveCount(key, kept); } });
    m_http = std::make_unique<THttpServer>(
        [this](const THttpRequest &request, THttpReply &response) { serve(request, response); },
        qMax(16, QThread::idealThreadCount()));
}

TdmWeb::Server::~Server()
{
    // The workers end, and close their connections, while the settings they were made from still exist.
    m_http.reset();
}

bool TdmWeb::Server::start(const QString &address, int port)
{
    m_port = port;
    return m_http->listen(address, port);
}

bool TdmWeb::Server::running() const
{
    return m_http->running();
}

void TdmWeb::Server::serve(const THttpRequest &request, THttpReply &response)
{
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        SendToEventMonitor(QStringLiteral("HTTP Server CommandOther"));
        response.status = 405;
        response.headers.append({ QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD, POST") });
        return;
    }
    const qsizetype mark = request.target.indexOf('?');
    const QString path
        = QString::fromUtf8(QByteArray::fromPercentEncoding(mark < 0 ? request.target : request.target.left(mark)));
    TRequestParams params;
    if (mark >= 0)
        params = DecodeRequestParams(request.target.mid(mark + 1));
    if (request.method == "POST" && !request.body.isEmpty()) {
        SendToEventMonitor(QStringLiteral("HTTP Server CreatePostStream"));
        if (request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
            params += DecodeRequestParams(request.body);
    }

    // The monitor's lines are only built while someone can see them: a request would otherwise pay for
    // decoding its headers and copying its reply for nothing.
    const bool monitored = IsDebugMode() && IsSqlMonitorOn();
    if (monitored) {
        SendToEventMonitor(QStringLiteral("HTTP ServerCommandGet: ") + QString::number(m_port) + path);
        for (const auto &[name, value] : params)
            SendToEventMonitor(QStringLiteral("param ") + ParamLogText(name, value));
        for (const QByteArray &cookie : request.header("Cookie").split(';'))
            if (!cookie.trimmed().isEmpty())
                SendToEventMonitor(QStringLiteral("Cookie ") + DecodeParamBytes(cookie.trimmed()));
        SendToEventMonitor(QStringLiteral("Host ") + DecodeParamBytes(request.header("Host")));
        SendToEventMonitor(QStringLiteral("From ") + DecodeParamBytes(request.header("From")));
    }

    const QString refusal = nulRefusal(params);
    const Reply answer = refusal.isEmpty() ? reply(path, params, request.peer) : Reply { 400, refusal };
    if (monitored)
        SendToEventMonitor(QStringLiteral("Response ") + answer.body);
    response.status = answer.status;
    response.headers = { { "Content-Encoding", "windows-1251" }, { "Content-Language", "ru" },
        { "Content-Type",
            answer.status == 200 ? "application/json; charset=windows-1251" : "text/plain; charset=windows-1251" },
        { "Cache-Control", "no-cache" }, { "Access-Control-Allow-Origin", "*" } };
    if (answer.retryAfter > 0)
        response.headers.append({ "Retry-After", QByteArray::number(answer.retryAfter) });
    response.body = QStringToCP1251(answer.body);
}

TADOConnection &TdmWeb::Server::threadConnection(Use use)
{
    const bool embedded = m_settings->Provider() == TADOConnection::TProvider::SQLite;
    const bool signingIn = embedded && use == Use::SigningIn;
    std::unique_ptr<TADOConnection> &own = signingIn ? t_signInConnection : t_connection;
    if (!own)
        own = m_settings->CloneForThread();
    if (!own->Connected()) {
        own->Open();
        if (signingIn) {
            // Sign-ins write, and the engine drops a connection's whole memory map of the file whenever another
            // connection has written since its last read; while a map goes and is made again every thread of the
            // process waits, so sign-ins coming together would each hold up all the others. They read and write
            // through the engine's page cache instead, and leave the readers' maps alone.
            // Every connection of the program maps the file when it opens, so the map is taken away here again.
            own->Execute(QStringLiteral("PRAGMA ZOLT.mmap_size=0"));
            // Their only writes are tokens, devices and counts of failures: a commit does not wait for the disk,
            // and a power cut loses at most the newest of them (their customers sign in again), never the file's
            // consistency, which the write-ahead log keeps.
            own->Execute(QStringLiteral("PRAGMA ZOLT.synchronous=NORMAL"));
        } else if (embedded) {
            // The server's threads read the embedded database file through a memory map they share, not each
            // through its own small page cache: the customers a cabinet asks for are all over the file.
            own->Execute(QStringLiteral("PRAGMA ZOLT.mmap_size=%1").arg(SqliteMapBytes));
        }
        // Told once the connection is set up as the server uses it.
        if (OnConnectionOpened)
            OnConnectionOpened(*own);
    }
    return *own;
}

TdmWeb::Server::Reply TdmWeb::Server::reply(const QString &path, const TRequestParams &params, const QByteArray &peer)
{
    if (path == QLatin1String("/"))
        return { 200, QStringLiteral("HTTP сервер v 1.0") };
    if (path == QLatin1String("/rest/cabinet/api/v1/signin"))
        return signIn(params, peer);
    if (path == QLatin1String("/rest/cabinet/api/v1/account-info"))
        return { 200, accountInfo(params) };
    return { 200, QStringLiteral("Error") };
}

TdmWeb::Server::Reply TdmWeb::Server::signIn(const TRequestParams &params, const QByteArray &peer)
{
    const QString accountNo = ParamValue(params, QStringLiteral("username"));
    const QString password = ParamValue(params, QStringLiteral("password"));
    // The key of this device, given at an earlier sign-in of the account: its own failures are counted, not the
    // account's, which a guesser elsewhere may have filled. A key of another account, or none known, counts as none.
    const QString deviceKey = ParamValue(params, QStringLiteral("deviceToken"));
    QString deviceDigest;
    if (!deviceKey.isEmpty()) {
        const QString digest = DeviceDigest(deviceKey);
        if (threadConnection(Use::SigningIn)
                .SelectValue(QStringLiteral("select D.CUSTOMER_ID from ZOLT.CUSTOMER_DEVICE D, ZOLT.CUSTOMER C "
                                            "where D.DEVICE_DIGEST = :P_DIGEST and C.CUSTOMER_ID = D.CUSTOMER_ID "
                                            "and C.ACCOUNT_NO = :P_ACCOUNT_NO"),
                    ParamsOf({ { QStringLiteral("P_DIGEST"), digest }, { QStringLiteral("P_ACCOUNT_NO"), accountNo } }))
                .isValid())
            deviceDigest = digest;
    }
    // A guesser is answered before any password of its is looked at.
    TSignInLimits::Attempt attempt;
    if (const int wait = m_limits.admit(accountNo, peer, attempt, deviceDigest); wait > 0) {
        SendToEventMonitor(QStringLiteral("Sign-in refused for %1 s: too many failures").arg(wait));
        return { 429, QStringLiteral("Слишком много неудачных попыток входа, повторите через %1 с").arg(wait), wait };
    }
    const QString tail = QStringLiteral(",\"activeSign\": 1},\"accNo\": ") + quoted(accountNo)
                         + QStringLiteral(",\"clientName\": ");
    const auto refused = [&] {
        return Reply { 200,
            QStringLiteral("{\"token\": {\"apiKey\": \"mock_auth_07\",\"expiresAfter\": -1") + tail
                + quoted(SampleClientName) + QStringLiteral(",\"authorities\": []}") };
    };
    // Digests are of the code page's bytes: a character it cannot write would be compared as "?", and match any
    // other such character.
    if (!canEncodeText(accountNo, CodePage::CP1251) || !canEncodeText(password, CodePage::CP1251)) {
        attempt.failed();
        return refused();
    }
    TADOConnection &db = threadConnection(Use::SigningIn);
    QSqlQuery found = db.OpenQuery(
        QStringLiteral("select C.CUSTOMER_ID, CONCAT(C.SURNAME, ' ', C.INITIALS) as CLIENT_NAME from ZOLT.CUSTOMER C "
                       "where C.ACCOUNT_NO = :P_ACCOUNT_NO and C.PASSW = :P_PASSW"),
        ParamsOf({ { QStringLiteral("P_ACCOUNT_NO"), accountNo },
            { QStringLiteral("P_PASSW"), WebPasswordDigest(password) } }),
        TExecuteSource::DataSet);
    if (!found.next()) {
        attempt.failed();
        return refused();
    }
    const QVariant customerId = found.value(0);
    const QVariant clientName = found.value(1);
    found.finish();
    attempt.succeeded();
    SendToEventMonitor(QStringLiteral("Found customerId ") + customerId.toString());

    const QString token = MakeToken();
    const QDate expiry = Services::clock()->today().addDays(30);
    // A device without a key of this account is given one, which its next sign-ins show.
    const QString deviceReply = deviceDigest.isEmpty() ? MakeToken() : deviceKey;
    NewToken mine { customerId, token, QDateTime(expiry, QTime(0, 0)), WebPasswordDigest(password),
        deviceDigest.isEmpty() ? DeviceDigest(deviceReply) : deviceDigest, deviceDigest.isEmpty(), false, false, {} };
    if (db.Provider() == TADOConnection::TProvider::SQLite)
        storeInTurn(db, mine);
    else
        storeTokens(db, { &mine });
    if (mine.refused) {
        SendToEventMonitor(QStringLiteral("Sign-in refused: the password or the customer changed meanwhile"));
        return refused();
    }
    const double dayNumber = double(QDate(1899, 12, 30).daysTo(expiry));
    return { 200,
        QStringLiteral("{\"token\": {\"apiKey\": \"") + token + QStringLiteral("\",\"expiresAfter\": ")
            + FloatToStr(dayNumber) + tail + quoted(clientName) + QStringLiteral(",\"authorities\": [],\"deviceToken\": ")
            + quoted(deviceReply) + QLatin1Char('}') };
}

QString TdmWeb::Server::DeviceDigest(const QString &deviceKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(deviceKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<TSignInLimits::Kept> TdmWeb::Server::loadCount(const QString &key)
{
    TADOConnection &db = threadConnection(Use::SigningIn);
    QSqlQuery q = db.OpenQuery(QStringLiteral("select FAILURES, WAIT_MS, LAST_FAILURE, VERSION from "
                                              "ZOLT.CABINET_FAILURES where COUNTED = :P_KEY"),
        ParamsOf({ { QStringLiteral("P_KEY"), key } }), TExecuteSource::DataSet);
    if (!q.next())
        return std::nullopt;
    TSignInLimits::Kept kept;
    for (const QString &t : q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        kept.failures.append(t.toLongLong());
    kept.waitMs = q.value(1).toLongLong();
    kept.lastFailure = q.value(2).toLongLong();
    kept.version = q.value(3).toLongLong();
    q.finish();
    return kept;
}

void TdmWeb::Server::saveCount(const QString &key, const TSignInLimits::Kept &kept)
{
    TADOConnection &db = threadConnection(Use::SigningIn);
    QStringList times;
    for (const qint64 t : kept.failures)
        times << QString::number(t);
    const QString failures = times.join(QLatin1Char(','));
    // A newer state, written meanwhile by another sign-in or process, stays.
    const auto update = [&] {
        return db.Execute(QStringLiteral("update ZOLT.CABINET_FAILURES set FAILURES = :P_FAILURES, WAIT_MS = :P_WAIT, "
                                         "LAST_FAILURE = :P_LAST, VERSION = :P_VERSION "
                                         "where COUNTED = :P_KEY and VERSION < :P_OLDER"),
                   ParamsOf({ { QStringLiteral("P_FAILURES"), failures }, { QStringLiteral("P_WAIT"), kept.waitMs },
                       { QStringLiteral("P_LAST"), kept.lastFailure }, { QStringLiteral("P_VERSION"), kept.version },
                       { QStringLiteral("P_KEY"), key }, { QStringLiteral("P_OLDER"), kept.version } }),
                   TExecuteSource::Command)
            > 0;
    };
    if (update())
        return;
    // Only an account or a device that exists is kept: user names made up by the thousand fill no table.
    const bool device = key.startsWith(QLatin1String("D:"));
    try {
        db.Execute(
            QStringLiteral("insert into ZOLT.CABINET_FAILURES (COUNTED, FAILURES, WAIT_MS, LAST_FAILURE, VERSION) "
                           "select :P_KEY, :P_FAILURES, :P_WAIT, :P_LAST, :P_VERSION from %1 "
                           "and not exists (select 1 from ZOLT.CABINET_FAILURES where COUNTED = :P_SAME) limit 1")
                .arg(device ? QStringLiteral("ZOLT.CUSTOMER_DEVICE where DEVICE_DIGEST = :P_OWNER")
                            : QStringLiteral("ZOLT.CUSTOMER where ACCOUNT_NO = :P_OWNER")),
            ParamsOf({ { QStringLiteral("P_KEY"), key }, { QStringLiteral("P_FAILURES"), failures },
                { QStringLiteral("P_WAIT"), kept.waitMs }, { QStringLiteral("P_LAST"), kept.lastFailure },
                { QStringLiteral("P_VERSION"), kept.version }, { QStringLiteral("P_OWNER"), key.mid(2) },
                { QStringLiteral("P_SAME"), key } }),
            TExecuteSource::Command);
    } catch (const EDatabaseError &) {
        // Another process wrote the first row meanwhile: this state goes over it unless that one is newer.
        update();
    }
}

void TdmWeb::Server::storeInTurn(TADOConnection &db, NewToken &mine)
{
    // The server's own sign-ins wait for each other here rather than in the engine's busy wait, which sleeps ever
    // longer between its tries; and the one whose turn it is writes every token that has come meanwhile, so that
    // sign-ins arriving together share a transaction instead of each waiting to be woken for its own.
    std::unique_lock lock(m_tokenWrites);
    m_waitingTokens.push_back(&mine);
    while (!mine.stored) {
        if (m_writingTokens) {
            m_tokensStored.wait(lock);
            continue;
        }
        m_writingTokens = true;
        std::vector<NewToken *> batch;
        batch.swap(m_waitingTokens);
        lock.unlock();
        // The transaction is all or nothing: a failure is every sign-in's of it, each answered with the error.
        std::exception_ptr error;
        try {
            storeTokens(db, batch);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        for (NewToken *t : batch) {
            t->error = error;
            t->stored = true;
        }
        m_writingTokens = false;
        m_tokensStored.notify_all();
    }
    if (mine.error)
        std::rethrow_exception(mine.error);
}

QString AccountInfoStatement()
{
    return QStringLiteral(
        "with TOK as (select CUSTOMER_ID from ZOLT.CUSTOMER_TOKEN where TOKEN_ID = :P_TOKEN and EXPITES_AFTER >= "
        ":P_NOW) "
        "select 0 as KIND, C.CUSTOMER_ID as ID, C.ACCOUNT_NO as TEXT1, CONCAT(C.SURNAME, ' ', C.INITIALS) as TEXT2, "
        "case when exists (select 1 from ZOLT.INVALIDCUSTDEBT I where I.CUSTOMER_ID = C.CUSTOMER_ID) then 'queued' "
        "end as TEXT3, C.DEBT_SUM as AMOUNT, 0 as ORD "
        "from TOK, ZOLT.CUSTOMER C where C.CUSTOMER_ID = TOK.CUSTOMER_ID "
        "union all "
        "select 1, SS.SERV_ID, S.SERV_DESCR, (case when SS.STATE_SGN = 1 THEN 'true' ELSE 'false' end), null, null, "
        "SS.SUBSCR_SERV_ID from TOK, ZOLT.SUBSCR_SERV SS, ZOLT.SERV S "
        "where SS.CUSTOMER_ID = TOK.CUSTOMER_ID and SS.SERV_ID = S.SERV_ID "
        "union all "
        "select 2, D.CUST_DOC_ID, D.DOC_NAME, D.DOC_URL, TO_CHAR(D.DOC_DATE, 'YYYY-MM-DD'), null, -D.CUST_DOC_ID "
        "from TOK, ZOLT.CUST_DOC D where D.CUSTOMER_ID = TOK.CUSTOMER_ID "
        "order by 1, 5 desc, 7");
}

QString TdmWeb::Server::accountInfo(const TRequestParams &params)
{
    const QString key = ParamValue(params, QStringLiteral("cabinetApiKey"));
    SendToEventMonitor(QStringLiteral("apiKey ") + key);
    TADOConnection &db = threadConnection(Use::Reading);
    // The account, its services and its documents come in one statement, one round trip to a database
    // server: the account's row first, then the services in the order they were subscribed, then the
    // documents, newest first (of one day's, the one added last). No row at all: the token is unknown or has
    // expired.
    QSqlQuery rows = db.OpenQuery(AccountInfoStatement(),
        ParamsOf({ { QStringLiteral("P_TOKEN"), key }, { QStringLiteral("P_NOW"), Services::clock()->now() } }),
        TExecuteSource::DataSet);
    enum { Kind, Id, Text1, Text2, Text3, Amount };
    if (!rows.next() || rows.value(Kind).toInt() != 0)
        return {};
    const QVariant customerId = rows.value(Id);
    const bool queued = !rows.value(Text3).isNull();
    double balance = rows.value(Amount).isNull() ? 0.0 : rows.value(Amount).toDouble();
    const QString head = QStringLiteral("{\"accountNo\": ") + quoted(rows.value(Text1))
        + QStringLiteral(",\"clientName\": ") + quoted(rows.value(Text2));
    QStringList services, documents;
    while (rows.next()) {
        if (rows.value(Kind).toInt() == 1)
            services << QStringLiteral("{\"subscrServiceId\": ") + number(rows.value(Id))
                            + QStringLiteral(",\"serviceName\": ") + quoted(rows.value(Text1))
                            + QStringLiteral(",\"state\": ") + rows.value(Text2).toString() + QLatin1Char('}');
        else
            documents << QStringLiteral("{\"docId\": ") + number(rows.value(Id)) + QStringLiteral(",\"docName\": ")
                             + quoted(rows.value(Text1)) + QStringLiteral(",\"docUrl\": ") + quoted(rows.value(Text2))
                             + QStringLiteral(",\"docDate\": ") + quoted(rows.value(Text3)) + QLatin1Char('}');
    }
    rows.finish();
    if (queued) {
        // Changes whose queue rows wait (a payment stored, its customer not recalculated yet) are not in the stored
        // debt: the subscriber is shown the debt the queue will give him, worked out here without writing.
        // A queue another workplace has worked off since the account's row was read has stored the debt it gives
        // with its last row gone: that debt is read again, not the one from before the payments.
        if (const std::optional<double> due = DebtAfterQueue(db, customerId))
            balance = *due;
        else if (const QVariant stored = db.SelectValue(
                     QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = :P_CUSTOMER_ID"),
                     ParamsOf({ { QStringLiteral("P_CUSTOMER_ID"), customerId } }));
                 stored.isValid() && !stored.isNull())
            balance = stored.toDouble();
    }
    return head + QStringLiteral(",\"balance\": ") + FloatToDotText(balance) + QStringLiteral(",\"services\": [")
        + services.join(QLatin1Char(',')) + QStringLiteral("],\"documents\": [") + documents.join(QLatin1Char(','))
        + QStringLiteral("]}");
}
