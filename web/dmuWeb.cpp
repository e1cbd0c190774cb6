#include "dmuWeb.h"

#include "AdoConnection.h"
#include "ApplicationHint.h"
#include "CodePage.h"
#include "Services.h"
#include "dmuRDM.h"
#include "dmuWebServer.h"
#include "frmuMain.h"
#include "uCabinetText.h"
#include "uLog.h"
#include "uSettings.h"

#include <QRandomGenerator>

TdmWeb *dmWeb = nullptr;

namespace {

const QString StartCommand = QStringLiteral("actStartWebServer");
const QString StopCommand = QStringLiteral("actStopWebServer");

// Which database a connection opens, and as whom: its string and its properties (the password masked).
QString databaseOf(const TADOConnection &db)
{
    QString text = db.ConnectionString();
    for (const auto &[name, shown] : db.Properties())
        text += QLatin1Char(';') + name + QLatin1Char('=') + shown;
    return text;
}

} // namespace

TdmWeb::TdmWeb(TDMR *dmr, QObject *parent)
    : QObject(parent)
    , m_dmr(dmr)
{
    setObjectName(QStringLiteral("dmWeb"));
    dmWeb = this;
    if (m_dmr)
        m_dmr->InitEmptyWebPasswords = [this] { InitEmptyWebPasswords(); };
    RegisterCommand(StartCommand, [this] { actStartWebServer(); });
    RegisterCommand(StopCommand, [this] { actStopWebServer(); });
}

TdmWeb::~TdmWeb()
{
    UnRegisterCommand(StartCommand);
    UnRegisterCommand(StopCommand);
    m_server.reset();
    if (m_dmr)
        m_dmr->InitEmptyWebPasswords = nullptr;
    if (dmWeb == this)
        dmWeb = nullptr;
}

bool TdmWeb::SetCustomerWebPassword(const QString &plainPassword, const QVariant &customerId)
{
    SendToEventMonitor(QStringLiteral("custId: ") + customerId.toString() + QStringLiteral(" passw: ***"));
    // Its digest would be of "?" in place of such a character, and any other such character would sign in.
    if (!canEncodeText(plainPassword, CodePage::CP1251)) {
        const QString text = QStringLiteral("Пароль не назначен: в нем есть символы, которых нет в кодировке "
                                            "Windows-1251");
        LogError(text);
        Services::messages()->error(text);
        return false;
    }
    // A new password shuts out whoever signed in with the old one: the customer's tokens go with it, in the same
    // transaction.
    const bool stored = m_dmr->runOwnTransaction([&] {
        TADOConnection *db = m_dmr->dbConnection();
        // A card left open on a customer another workplace has deleted has no row to take the password: an update
        // of no row would be reported as a password set.
        m_dmr->RequireCustomer(customerId);
        db->Execute(QStringLiteral("update ZOLT.CUSTOMER set PASSW=:P_PASSW where CUSTOMER_ID = :P_CUSTOMER_ID"),
            ParamsOf({ { QStringLiteral("P_PASSW"), WebPasswordDigest(plainPassword) },
                { QStringLiteral("P_CUSTOMER_ID"), customerId } }),
            TExecuteSource::Command);
        db->Execute(QStringLiteral("delete from ZOLT.CUSTOMER_TOKEN where CUSTOMER_ID = :P_CUSTOMER_ID"),
            ParamsOf({ { QStringLiteral("P_CUSTOMER_ID"), customerId } }), TExecuteSource::Command);
    });
    if (!stored && !m_dmr->LastCommandError().isEmpty()) {
        const QString text = QStringLiteral("Пароль не назначен: ") + m_dmr->LastCommandError();
        LogError(text);
        Services::messages()->error(text);
    }
    return stored;
}

void TdmWeb::InitEmptyWebPasswords()
{
    // The rows are read first, so that no update changes the set being read.
    QList<QPair<QVariant, QString>> empty;
    QSqlQuery q = m_dmr->dbConnection()->OpenQuery(
        QStringLiteral("select CUSTOMER_ID, TO_CHAR(CONTRACT_DATE , 'yyyymmdd') as PASSW from ZOLT.CUSTOMER "
                       "where PASSW is null and CONTRACT_DATE is not null"),
        {}, TExecuteSource::DataSet);
    while (q.next())
        empty.append({ q.value(0), q.value(1).toString() });
    for (const auto &[id, password] : empty)
        SetCustomerWebPassword(password, id);
}

QString TdmWeb::MakeToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool TdmWeb::Active() const
{
    return m_server && m_server->running();
}

bool TdmWeb::start(const QString &address, int port)
{
    m_server.reset();
    auto server = std::make_unique<Server>(*m_dmr->dbConnection());
    if (!server->start(address, port))
        return false;
    m_server = std::move(server);
    return true;
}

void TdmWeb::actStartWebServer()
{
    // The cabinet serves the database the program has open: before the login there is none, and the login starts
    // the server itself once the database is open. A server left from another database is started anew.
    const TADOConnection *db = m_dmr ? m_dmr->dbConnection() : nullptr;
    if (!db || !db->Connected())
        return;
    const QString database = databaseOf(*db);
    const int port = AppSettings().HTTPPort;
    const QString address = AppSettings().HTTPAddress;
    // A cabinet switched off in the settings stops as a changed port does: it answers nobody from then on.
    if ((!AppSettings().useHTTP || m_port != port || m_address != address || m_database != database) && Active())
        actStopWebServer();
    if (Active() || !AppSettings().useHTTP)
        return;
    m_port = port;
    m_address = address;
    m_database = database;
    const QString portText = QString::number(port);
    if (start(address, port)) {
        const QString text = QStringLiteral("HTTP Server started. Port:") + portText;
        SendToEventMonitor(text);
        SetApplicationHint(text);
    } else {
        SendToEventMonitor(QStringLiteral("Can not start HTTP Server Port:") + portText);
        Services::messages()->error(QStringLiteral("Ошибка запуска HTTP сервера, Port: ") + portText);
    }
}

void TdmWeb::actStopWebServer()
{
    m_server.reset();
}
