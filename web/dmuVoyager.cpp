/*
 * Connects to the Voyager database through an ODBC data source and reads or sets the DISABLED flag
 * of its suser rows. actConnectToVoyager, run as the main window's command, validates the
 * configured schema and builds the connection from the settings with setVoyagerConnection. Every
 * query splices that checked schema into its text and binds the numeric id as a parameter. The
 * window-facing accountExists and accountDisabled go through askReachable, which first needs a
 * live connection and turns database errors into a reported failure and no answer. installTrace
 * sends connection events to the event monitor, sharing m_executeStart between the before- and
 * after-execute handlers.
 */
#include "dmuVoyager.h"

#include "DatabaseError.h"
#include "Exceptions.h"
#include "Formats.h"
#include "Guard.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "frmuMain.h"
#include "uLog.h"
#include "uSettings.h"

#include <QRegularExpression>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance; actConnectToVoyager acts only for the instance held here.
TdmVoyager *dmVoyager = nullptr;

namespace {

const QString ConnectCommand = QStringLiteral("actConnectToVoyager");
// Starts every unreachable message, followed by '\r' and the reason, both in the log and in the
// error box.
const QString UnreachableText = QStringLiteral("Нет связи с базой данных Voyager");

// The accounts are numbered, and a customer's code is typed as text: one that is no number names no account.
bool isAccountId(const QString &id)
{
    // The parsed number is discarded; only whether parsing succeeds matters.
    int number = 0;
    return TryStrToInt(id, number);
}

QString valueText(const QVariant &value)
{
    // Both an invalid and a null value are traced as "Null".
    return !value.isValid() || value.isNull() ? QStringLiteral("Null") : value.toString();
}

} // namespace

TdmVoyager::TdmVoyager(QObject *parent)
    : QObject(parent)
    , m_connection(std::make_unique<TADOConnection>())
{
    setObjectName(QStringLiteral("dmVoyager"));
    dmVoyager = this;
    // Handlers are installed before any connect, so the first connect is already traced.
    installTrace();
    RegisterCommand(ConnectCommand, [this] { actConnectToVoyager(); });
}

TdmVoyager::~TdmVoyager()
{
    UnRegisterCommand(ConnectCommand);
    // The connection is closed here, before the unique_ptr member destroys it.
    guard([this] { m_connection->Close(); });
    // A newer instance that has taken the global pointer keeps it.
    if (dmVoyager == this)
        dmVoyager = nullptr;
}

void TdmVoyager::installTrace()
{
    // The connection's properties never show the password: it is masked as "***".
    TADOConnection &c = *m_connection;
    // Traces properties as "name= value" before the connect, and as "name: value" once it
    // completes.
    c.BeforeConnect = [](TADOConnection &conn) {
        for (const auto &[name, value] : conn.Properties())
            SendToEventMonitor(name + QStringLiteral("= ") + value);
    };
    c.AfterConnect = [](TADOConnection &) { SendToEventMonitor(QStringLiteral("Connected")); };
    c.OnConnectComplete = [](TADOConnection &conn, const QString &error, TEventStatus status) {
        // On failure only the error text is traced, without the "Connect complete" line.
        SendToEventMonitor(status == TEventStatus::esOK ? QStringLiteral("Connect complete ") : error);
        for (const auto &[name, value] : conn.Properties())
            SendToEventMonitor(name + QStringLiteral(": ") + value);
    };
    c.OnDisconnect = [](TADOConnection &conn) {
        // A transaction still open at disconnect is committed, not dropped.
        if (conn.InTransaction())
            conn.CommitTrans();
        SendToEventMonitor(QStringLiteral("Disconnect "));
    };
    c.AfterDisconnect = [](TADOConnection &) { SendToEventMonitor(QStringLiteral("DisConnected")); };
    c.OnBeginTransComplete = [](TADOConnection &, const QString &error, TEventStatus) {
        // With an empty error this traces "Begin transaction " with its trailing space.
        SendToEventMonitor(QStringLiteral("Begin transaction ") + error);
    };
    c.OnCommitTransComplete = [](TADOConnection &, const QString &error, TEventStatus status) {
        SendToEventMonitor(status == TEventStatus::esOK ? QStringLiteral("Commit transaction ") : error);
    };
    c.OnRollbackTransComplete = [](TADOConnection &, const QString &error, TEventStatus) {
        SendToEventMonitor(QStringLiteral("Rollback transaction ") + error);
    };
    c.OnWillExecute = [this](TADOConnection &, const TExecuteInfo &info) {
        SendToEventMonitor(QStringLiteral("WillExecute.. "));
        // The start tick read by OnExecuteComplete; one member is enough because a statement
        // completes before the next one begins.
        m_executeStart = Services::clock()->tickCount();
        SendToEventMonitor(info.CommandText);
        if (info.Parameters) {
            int index = 0;
            for (const TParam &p : *info.Parameters) {
                // DataSet executions trace "P[index] name = value", command executions "name =
                // value"; the trace then ends with a blank line.
                if (info.Source == TExecuteSource::DataSet)
                    SendToEventMonitor(QStringLiteral("P[%1] %2 = %3").arg(index).arg(p.Name(), valueText(p.Value())));
                else
                    SendToEventMonitor(p.Name() + QStringLiteral(" = ") + valueText(p.Value()));
                ++index;
            }
        }
        SendToEventMonitor(QString());
    };
    c.OnExecuteComplete = [this](TADOConnection &, double, const QString &, TEventStatus) {
        // The tick difference divided by 1000, e.g. 250 ticks gives "0.25 s.".
        SendToEventMonitor(QStringLiteral("Execute time: ")
                           + FloatToStr(double(Services::clock()->tickCount() - m_executeStart) / 1000.0)
                           + QStringLiteral(" s."));
    };
}

void TdmVoyager::setVoyagerConnection(const QString &user, const QString &password, const QString &dataSource)
{
    // A value holding '=' is appended whole after the provider; otherwise it becomes the DSN
    // property. User ID and Password are set as properties in both cases.
    if (dataSource.contains(QLatin1Char('=')))
        m_connection->SetConnectionString(QStringLiteral("Provider=MSDASQL.1;") + dataSource);
    else {
        m_connection->SetConnectionString(QStringLiteral("Provider=MSDASQL.1;"));
        m_connection->SetConnectionProperty(QStringLiteral("DSN"), dataSource);
    }
    m_connection->SetConnectionProperty(QStringLiteral("User ID"), user);
    m_connection->SetConnectionProperty(QStringLiteral("Password"), password);
}

QString TdmVoyager::checkedSchema()
{
    // The schema is spliced into SQL text, where an identifier cannot be bound, so only plain
    // names of at least one character pass; an empty schema throws.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString schema = AppSettings().VoyagerSchema;
    if (!plain.match(schema).hasMatch())
        throw EDatabaseError(
            QStringLiteral("Неверное имя схемы Voyager: \"%1\". Укажите в настройке конфигурации имя из "
                           "латинских букв, цифр и \"_\".")
                .arg(schema));
    return schema;
}

bool TdmVoyager::voyagerUserExists(const QString &id)
{
    // Parsing first makes a non-numeric id throw before any SQL is built.
    const int number = StrToInt(id);
    QSqlQuery q = m_connection->OpenQuery(
        QStringLiteral("select ID, DISABLED from ") + checkedSchema() + QStringLiteral(".suser where ID = :P_ID"),
        ParamsOf({ { QStringLiteral("P_ID"), number } }), TExecuteSource::DataSet);
    return q.next();
}

quint8 TdmVoyager::getVoyagerUserDisabled(const QString &id)
{
    // This check sits outside the try, so its errors raise; only errors of the second query become
    // 255.
    if (!voyagerUserExists(id))
        return 255;
    try {
        const QVariant disabled = m_connection->SelectValue(
            QStringLiteral("select DISABLED from ") + checkedSchema() + QStringLiteral(".suser where ID = :P_ID"),
            ParamsOf({ { QStringLiteral("P_ID"), StrToInt(id) } }));
        // An invalid value means the row vanished between the two queries.
        if (!disabled.isValid())
            return 255;
        // Any non-zero flag reads as 1, e.g. stored 5 or -1.
        return disabled.toDouble() != 0 ? 1 : 0;
    } catch (const std::exception &) {
        return 255;
    }
}

bool TdmVoyager::setVoyagerUserDisabled(const QString &id, bool disabled)
{
    m_updateError.clear();
    // Records whether this call opened the transaction, so the catch rolls back only its own.
    bool began = false;
    try {
        // The text and parameters are built before BeginTrans, so a bad schema or id throws with
        // no transaction opened.
        const QString text = QStringLiteral("update ") + checkedSchema()
                             + QStringLiteral(".suser set disabled = :P_DISABLED where ID = :P_ID ");
        const TParams params = ParamsOf(
            { { QStringLiteral("P_DISABLED"), disabled ? 1 : 0 }, { QStringLiteral("P_ID"), StrToInt(id) } });
        if (!m_connection->InTransaction()) {
            m_connection->BeginTrans();
            began = true;
        }
        // The affected-row count is not checked, so an id without a row still succeeds.
        m_connection->Execute(text, params, TExecuteSource::Command);
        if (m_connection->InTransaction())
            m_connection->CommitTrans();
        return true;
    } catch (const std::exception &e) {
        m_updateError = exceptionMessage(e);
        LogError(m_updateError);
        // The update's own transaction is not left open for a later statement to commit.
        if (began && m_connection->Connected() && m_connection->InTransaction())
            guard([this] { m_connection->RollbackTrans(); });
        return false;
    }
}

void TdmVoyager::actConnectToVoyager()
{
    // Only the registered instance connects, and only when Voyager is switched on in the settings.
    if (dmVoyager != this || !AppSettings().useVoyager)
        return;
    TScreenCursorScope cursor(crHourGlass);
    m_connectError.clear();
    try {
        // Closing first means a failed attempt leaves the link closed, never still on the previous
        // database.
        m_connection->Close();
        // A bad schema throws here, before any connect is tried.
        checkedSchema();
        const TAppSettings &s = AppSettings();
        setVoyagerConnection(s.VoyagerUser, s.VoyagerPassword, s.VoyagerODBC);
        m_connection->Open();
    } catch (const std::exception &e) {
        m_connectError = exceptionMessage(e);
        LogError(UnreachableText + QLatin1Char('\r') + m_connectError);
    }
    // The status follows Connected() itself, not whether an exception was caught.
    if (frmMain)
        frmMain->SetVoyagerStatusMsg(m_connection->Connected() ? QStringLiteral("Подключен к серверу Voyager")
                                                               : QStringLiteral("Ошибка при подключении к серверу Voyager"));
}

template <class Result>
std::optional<Result> TdmVoyager::askReachable(const std::function<Result()> &ask)
{
    // Without a live connection the reason has already been reported by checkReachable.
    if (!checkReachable())
        return std::nullopt;
    try {
        return ask();
    } catch (const EDatabaseError &e) {
        reportUnreachable(e.message());
        return std::nullopt;
    }
}

std::optional<bool> TdmVoyager::accountExists(const QString &id)
{
    // isAccountId short-circuits, so a non-numeric id answers false instead of raising a
    // conversion error.
    return askReachable<bool>([&] { return isAccountId(id) && voyagerUserExists(id); });
}

std::optional<quint8> TdmVoyager::accountDisabled(const QString &id)
{
    // A non-numeric id answers 255, the same as an absent account.
    return askReachable<quint8>([&] { return isAccountId(id) ? getVoyagerUserDisabled(id) : quint8(255); });
}

bool TdmVoyager::checkReachable()
{
    if (m_connection->Connected())
        return true;
    // The reason is the last connect's error, or a never-connected text when no connect has
    // failed.
    reportUnreachable(m_connectError.isEmpty() ? QStringLiteral("Подключение к серверу Voyager не выполнялось")
                                               : m_connectError);
    return false;
}

void TdmVoyager::reportUnreachable(const QString &reason)
{
    const QString text = UnreachableText + QLatin1Char('\r') + reason;
    LogError(text);
    Services::messages()->error(text);
}
