#include "dmuSMS.h"

#include "CodePage.h"
#include "Exceptions.h"
#include "Formats.h"
#include "ApplicationHint.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Periods.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCasPacket.h"
#include "uLog.h"
#include "uSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <optional>
#include <utility>

TdmSMS *dmSMS = nullptr;

namespace {

constexpr int MaxReplyLength = 255;
// The status code ends with the reply's twelfth character.
constexpr int ReplyCodeEnd = 12;
// How long a ping waits for the host.
constexpr int PingTimeoutMs = 1000;

const char *const CommandNames[] = { "actConnectToCASServer", "actReConnectToCASServer", "actTestCASConnection" };

bool casEnabled()
{
    return dmSMS && AppSettings().useCAS;
}

// The window the user asked from: the open dialog, or else the main window's current child window. It takes no
// input while the CAS server is waited for, and keeps painting; its focus comes back with it.
class THeldWindow
{
public:
    explicit THeldWindow(bool hold)
    {
        if (!hold)
            return;
        QWidget *window = QApplication::activeModalWidget();
        if (!window && frmMain && frmMain->mdiArea)
            window = frmMain->mdiArea->currentSubWindow();
        if (!window || !window->isEnabled())
            return;
        m_focus = QApplication::focusWidget();
        m_window = window;
        window->setEnabled(false);
    }
    ~THeldWindow()
    {
        if (!m_window)
            return;
        m_window->setEnabled(true);
        if (m_focus)
            m_focus->setFocus();
    }
    THeldWindow(const THeldWindow &) = delete;
    THeldWindow &operator=(const THeldWindow &) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

} // namespace

QString CasTimeOutText(int timeOutMs)
{
    // In the interface language, as the server's own answers are: the box that quotes it reads in one language.
    return QCoreApplication::translate("CAS", "CAS сервер не ответил за %1 с").arg(QString::number(timeOutMs / 1000.0));
}

QString TCasReply::description() const
{
    return timedOut ? CasTimeOutText(timeOutMs) : describeReply(text);
}

// ---- The connection, on the link's thread

// The socket and every wait on it. Work comes as jobs, one at a time in the order asked; each ends by calling the
// function it was given, on this thread. Closing does not wait its turn: it ends the job under way.
class TdmSMS::Link : public QObject
{
public:
    explicit Link(TdmSMS *owner)
        : m_owner(owner)
        , m_socket(new QTcpSocket(this))
        , m_deadline(new QTimer(this))
    {
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] { deadlinePassed(); });
        connect(m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::ConnectingState)
                status(QStringLiteral("Подключение к CAS: ") + endpoint(), "dmSMS.clientSocketConnecting(..)");
        });
        connect(m_socket, &QAbstractSocket::connected, this, [this] {
            // The peer's name by reverse look-up; empty when it has none.
            const QString address = m_socket->peerAddress().toString();
            QString name = QHostInfo::fromName(address).hostName();
            if (name == address)
                name.clear();
            status(QStringLiteral("Соединен с CAS: ") + name, "dmSMS.clientSocketConnect(..)");
            if (m_job == Job::Connect)
                endConnect();
            else if (m_job == Job::Reopen)
                endReopen();
        });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
            status(QStringLiteral("Нет соединения с CAS: ") + endpoint(), "dmSMS.clientSocketDisconnect(..)");
            if (m_job == Job::Exchange)
                endExchange(false);
        });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // A look for input that finds none is no fault of the connection, and a server that closes it is
            // reported as the disconnect that follows.
            if (!(error == QAbstractSocket::SocketTimeoutError && isOpen())
                && error != QAbstractSocket::RemoteHostClosedError)
                status(QStringLiteral("Ошибка подключения к CAS: ") + endpoint(), "dmSMS.clientSocketError(..)");
            if (m_job == Job::Connect && !isOpen()) {
                m_socket->abort();
                endConnect();
            } else if (m_job == Job::Reopen && !isOpen()) {
                m_socket->abort();
                endReopen();
            }
        });
        connect(m_socket, &QIODevice::readyRead, this, [this] {
            if (m_job == Job::Exchange)
                readReply();
        });
    }

    // Opens the connection unless it is open; `done` gets whether it is open afterwards.
    void open(const QString &host, quint16 port, int timeOutMs, std::function<void(bool)> done)
    {
        enqueue([=, this] {
            if (isOpen()) {
                done(true);
                next();
                return;
            }
            m_host = host;
            m_port = port;
            m_job = Job::Connect;
            m_connectDone = done;
            m_socket->abort();
            m_socket->connectToHost(host, port);
            if (m_job == Job::Connect)
                m_deadline->start(timeOutMs);
        });
    }

    // Writes the request and reads its reply; `done` gets the reply's bytes and whether the time-out ended it.
    void exchange(const QByteArray &request, int timeOutMs, std::function<void(QByteArray, bool)> done)
    {
        enqueue([=, this] {
            discardPendingInput();
            if (!isOpen()) {
                done({}, false);
                next();
                return;
            }
            m_job = Job::Exchange;
            m_exchangeDone = done;
            m_reply.clear();
            m_timeOutMs = timeOutMs;
            m_deadline->start(timeOutMs);
            m_socket->write(request);
        });
    }

    // Closes the connection at once, ending a connect or an exchange under way; then `done`.
    void close(const std::function<void()> &done)
    {
        // A connection being replaced is closed as the user asked, and told as closed.
        const bool reopening = m_job == Job::Reopen;
        if (reopening) {
            m_deadline->stop();
            m_job = Job::None;
            m_quiet = false;
        }
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_socket->disconnectFromHost();
            if (m_socket->state() != QAbstractSocket::UnconnectedState)
                m_socket->abort();
        }
        if (m_job == Job::Connect)
            endConnect();
        else if (m_job == Job::Exchange)
            endExchange(false);
        else if (reopening)
            next();
        done();
    }

    // At the end of the module: nobody is told any more.
    void abandon()
    {
        m_owner = nullptr;
        m_socket->disconnect(this);
        m_deadline->stop();
        m_socket->abort();
    }

private:
    // Reopen: the connection of an exchange that timed out is replaced, before any later job.
    enum class Job { None, Connect, Exchange, Reopen };

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    QString endpoint() const { return m_host + QLatin1Char(':') + QString::number(m_port); }

    // The state text and whether the connection is open, told to the module on its own thread.
    void status(const QString &text, const char *source)
    {
        if (!m_owner || (m_quiet && source))
            return;
        QMetaObject::invokeMethod(
            m_owner,
            [owner = m_owner, text, source, open = isOpen()] {
                owner->m_open = open;
                owner->showStatus(text, source);
            },
            Qt::QueuedConnection);
    }

    void enqueue(std::function<void()> job)
    {
        m_jobs.push_back(std::move(job));
        if (m_job == Job::None && m_jobs.size() == 1)
            next();
    }

    void next()
    {
        if (m_job != Job::None || m_jobs.empty())
            return;
        const std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        job();
    }

    void discardPendingInput()
    {
        do
            m_socket->readAll();
        while (isOpen() && m_socket->waitForReadyRead(0));
    }

    void readReply()
    {
        m_reply += m_socket->read(MaxReplyLength - m_reply.size());
        if (m_reply.size() >= ReplyCodeEnd || m_reply.contains('\0'))
            endExchange(false);
    }

    void deadlinePassed()
    {
        if (m_job == Job::Connect) {
            // A connect that timed out is dropped, so that the socket is closed, not left half-open.
            status(QStringLiteral("Ошибка подключения к CAS: ") + endpoint(), "dmSMS.clientSocketError(..)");
            m_socket->abort();
            endConnect();
        } else if (m_job == Job::Exchange) {
            // Nothing in a reply tells which request it answers: a reply still owed on this connection would be
            // taken for the answer to the next request, a card or a package not its own. The connection is
            // replaced before anything else is sent on it.
            m_jobs.push_front([this] { reopen(); });
            // A server that sent less than a status code in the time has answered, if not as it should: the
            // operator is told what it sent, not that it was silent. Its rest may yet come, on the connection
            // replaced.
            endExchange(m_reply.isEmpty());
        } else if (m_job == Job::Reopen) {
            m_socket->abort();
            endReopen();
        }
    }

    // Drops the connection and opens another to the same server, telling the status bar only of a failure: the
    // user has been told of the time-out, and the link stays as it was.
    void reopen()
    {
        m_job = Job::Reopen;
        m_quiet = true;
        m_socket->abort();
        if (m_job != Job::Reopen)
            return;
        m_socket->connectToHost(m_host, m_port);
        if (m_job == Job::Reopen)
            m_deadline->start(m_timeOutMs);
    }

    void endReopen()
    {
        m_deadline->stop();
        m_job = Job::None;
        m_quiet = false;
        if (isOpen())
            status(QString(), nullptr);
        else
            status(QStringLiteral("Ошибка подключения к CAS: ") + endpoint(), "dmSMS.clientSocketError(..)");
        next();
    }

    void endConnect()
    {
        m_deadline->stop();
        m_job = Job::None;
        // The state the module knows of is sent before the answer, so that it holds when the caller goes on.
        status(QString(), nullptr);
        std::exchange(m_connectDone, nullptr)(isOpen());
        next();
    }

    void endExchange(bool timedOut)
    {
        m_deadline->stop();
        m_job = Job::None;
        QByteArray reply = std::exchange(m_reply, {});
        if (const qsizetype nul = reply.indexOf('\0'); nul >= 0)
            reply.truncate(nul);
        std::exchange(m_exchangeDone, nullptr)(reply, timedOut);
        next();
    }

    TdmSMS *m_owner;
    QTcpSocket *m_socket;
    QTimer *m_deadline;
    std::deque<std::function<void()>> m_jobs;
    Job m_job = Job::None;
    std::function<void(bool)> m_connectDone;
    std::function<void(QByteArray, bool)> m_exchangeDone;
    QByteArray m_reply;
    int m_timeOutMs = 0;
    // The state changes of a connection being replaced are not shown.
    bool m_quiet = false;
    QString m_host;
    quint16 m_port = 0;
};

// The link's thread and the connection on it, which ends with the thread.
class TdmSMS::LinkThread
{
public:
    explicit LinkThread(TdmSMS *owner)
        : link(new Link(owner))
    {
        thread.setObjectName(QStringLiteral("CAS link"));
        link->moveToThread(&thread);
        thread.start();
    }
    ~LinkThread()
    {
        QMetaObject::invokeMethod(
            link, [l = link] { l->abandon(); delete l; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QThread thread;
    Link *link;
};

// ---- The module, on the interface thread

TdmSMS::TdmSMS(QObject *parent)
    : QObject(parent)
    , m_link(std::make_unique<LinkThread>(this))
{
    setObjectName(QStringLiteral("dmSMS"));
    dmSMS = this;

    createCommandRecord();

    RegisterCommand(QString::fromLatin1(CommandNames[0]), [this] { actConnectToCASServer(); });
    RegisterCommand(QString::fromLatin1(CommandNames[1]), [this] { actReConnectToCASServer(); });
    RegisterCommand(QString::fromLatin1(CommandNames[2]), [this] { actTestCASConnection(); });
    if (frmMain)
        frmMain->OnCloseCASSocket = [this] { closeCas(); };
}

TdmSMS::~TdmSMS()
{
    for (const char *name : CommandNames)
        UnRegisterCommand(QString::fromLatin1(name));
    if (frmMain)
        frmMain->OnCloseCASSocket = nullptr;
    // Closing at destruction tells nobody: the status bar may be gone already.
    m_link.reset();
    m_mdCASCFG->Close();
    for (TKyv_ADODataSet *ds : { m_smartCards.get(), m_providers.get(), m_packages.get() })
        ds->Close();
    if (dmSMS == this)
        dmSMS = nullptr;
}

void TdmSMS::setStatus(const QString &text, const char *source)
{
    // A bare state change, sent by the link before an answer, changes no text.
    if (!source)
        return;
    if (frmMain)
        frmMain->SetCASStatusMsg(text);
    if (DM)
        DM->LogUserAction(JournalId, text, QString::fromLatin1(source));
}

void TdmSMS::showStatus(const QString &text, const char *source)
{
    // The link's states come in bursts (connecting and connected together): each is shown for a turn of the
    // events of its own, in the order they came, and none is lost under the next.
    m_statuses.emplace_back(text, source);
    if (m_showingStatus)
        return;
    const QScopedValueRollback showing(m_showingStatus, true);
    while (!m_statuses.empty()) {
        const auto [next, from] = m_statuses.front();
        m_statuses.pop_front();
        setStatus(next, from);
    }
}

bool TdmSMS::IsOpen() const
{
    return m_open;
}

template <class Result>
Result TdmSMS::onLink(const std::function<void(Link &, std::function<void(Result)>)> &start, bool holdWindow)
{
    struct Wait
    {
        QEventLoop loop;
        std::optional<Result> result;
    };
    const auto wait = std::make_shared<Wait>();
    const THeldWindow held(holdWindow);
    QMetaObject::invokeMethod(
        m_link->link,
        [this, start, wait, link = m_link->link] {
            start(*link, [this, wait](Result result) {
                QMetaObject::invokeMethod(
                    this,
                    [wait, result] {
                        wait->result = result;
                        wait->loop.quit();
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
    // Waits inside the events of the interface, those of the user included: nothing of the interface waits on
    // the server. The result may come while a later wait runs inside this one; it is kept until this one is left.
    while (!wait->result) {
        // An application that is ending lets no event loop start: its events are run here instead.
        if (wait->loop.exec() < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return *wait->result;
}

bool TdmSMS::connectCas(const QString &host, const QString &port)
{
    if (IsOpen() && host != m_host && port != QString::number(m_port))
        closeCas();
    if (!host.isEmpty()) {
        // The port is typed in the configuration: what cannot be one is told in the operator's words, and the
        // connection is left as it was.
        int number = 0;
        if (!TryStrToInt(port.trimmed(), number) || number < 1 || number > 65535)
            throw EConvertError(
                QStringLiteral("Неверный порт CAS сервера: \"%1\". Укажите в настройке конфигурации число от 1 до 65535.")
                    .arg(port));
        m_host = host;
        m_port = quint16(number);
        if (!IsOpen()) {
            const int timeOut = AppSettings().CASResponseTimeOut;
            m_open = onLink<bool>(
                [host, number, timeOut](Link &link, std::function<void(bool)> done) {
                    link.open(host, quint16(number), timeOut, std::move(done));
                },
                false);
        }
    }
    return IsOpen();
}

void TdmSMS::reconnectCas(const QString &host, const QString &port)
{
    closeCas();
    connectCas(host, port);
}

void TdmSMS::closeCas()
{
    m_open = !onLink<bool>(
        [](Link &link, std::function<void(bool)> done) { link.close([done] { done(true); }); }, false);
}

TCasReply TdmSMS::exchange(const QString &request, bool holdWindow)
{
    TCasReply reply;
    if (!IsOpen())
        return reply;
    reply.timeOutMs = qMax(0, AppSettings().CASResponseTimeOut);
    const QByteArray bytes = QStringToCP1251(request);
    const auto [text, timedOut] = onLink<std::pair<QByteArray, bool>>(
        [bytes, timeOut = reply.timeOutMs](Link &link, std::function<void(std::pair<QByteArray, bool>)> done) {
            link.exchange(bytes, timeOut, [done](QByteArray r, bool t) { done({ r, t }); });
        },
        holdWindow);
    reply.text = CP1251ToQString(text);
    reply.timedOut = timedOut;
    if (timedOut) {
        const QString said = CasTimeOutText(reply.timeOutMs);
        setStatus(said, "dmSMS.sendCasRequest(..)");
        LogError(said);
    }
    return reply;
}

TCasReply TdmSMS::sendCasRequest(const QString &request)
{
    return exchange(request, true);
}

bool TdmSMS::pingHost(const QString &host)
{
    bool ok = false;
    const int port = AppSettings().CASserverPort.toInt(&ok);
    return Services::reachability()->ping(host, PingTimeoutMs, ok && port > 0 && port <= 65535 ? quint16(port) : 7);
}

void TdmSMS::actConnectToCASServer()
{
    if (!casEnabled() || IsOpen())
        return;
    TScreenCursorScope cursor(crHourGlass);
    const TAppSettings &s = AppSettings();
    if (!pingHost(s.CASserverIP)) {
        SetApplicationHint(QStringLiteral("CAS server ") + s.CASserverIP + QStringLiteral(" not reachable!"));
        return;
    }
    SetApplicationHint(QStringLiteral("Соединение с CAS сервером"));
    try {
        connectCas(s.CASserverIP, s.CASserverPort);
    } catch (const std::exception &) {
        ++CASFailureCount;
        if (CASFailureCount > 5) {
            if (Services::messages()->confirm(
                    QStringLiteral("Количество неудачных попыток подключения к CAS превысило 5.\rОтключить работу с CAS ?")))
                AppSettings().useCAS = false;
            else
                CASFailureCount = 0;
        }
    }
}

void TdmSMS::actReConnectToCASServer()
{
    if (!casEnabled())
        return;
    TScreenCursorScope cursor(crHourGlass);
    const TAppSettings &s = AppSettings();
    if (!pingHost(s.CASserverIP)) {
        SetApplicationHint(QStringLiteral("CAS server ") + s.CASserverIP + QStringLiteral(" not reachable!"));
        return;
    }
    SetApplicationHint(QStringLiteral("Переподключение к CAS серверу"));
    reconnectCas(s.CASserverIP, s.CASserverPort);
}

void TdmSMS::actTestCASConnection()
{
    if (!casEnabled() || !IsOpen())
        return;
    // The test is the timers' and the menu's: no window waits for it.
    const TCasReply reply = exchange(buildCasTestRequest(CasPacketLead, CasPacketSender, CasTestCode), false);
    if (getReplyCode(reply.text) != CasSuccessCode && frmMain)
        frmMain->SetCASStatusMsg(reply.description());
}

// ---- The console's command record

void TdmSMS::createCommandRecord()
{
    m_mdCASCFG = std::make_unique<TMemTable>();
    m_mdCASCFG->setObjectName(QStringLiteral("mdCASCFG"));
    const struct
    {
        const char *name;
        TFieldType type;
        int size;
    } fields[] = {
        { "TYPE_CODE", ftString, 4 }, { "COMMAND_TEXT", ftString, 255 }, { "SMARTCARD_ID", ftInteger, 0 },
        { "DTV_PROVIDER_ID", ftInteger, 0 }, { "SERV_ID", ftInteger, 0 }, { "DATE_FROM", ftDate, 0 },
        { "DATE_TO", ftDate, 0 },
    };
    for (const auto &spec : fields) {
        TField *f = CreateField(spec.type, m_mdCASCFG.get());
        f->SetFieldName(QString::fromLatin1(spec.name));
        f->SetSize(spec.size);
        f->SetDataSet(m_mdCASCFG.get());
    }
    m_mdCASCFG->OnNewRecord.add([](TDataSet *ds) {
        const QDateTime now = Services::clock()->now();
        ds->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(now);
        ds->FieldByName(QStringLiteral("DATE_TO"))->SetValue(EndOfMonth(now.date()));
        ds->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->SetValue(-1);
        ds->FieldByName(QStringLiteral("SERV_ID"))->SetValue(-1);
    });

    const auto lookup = [](std::unique_ptr<TKyv_ADODataSet> &ds, const char *name, const QString &text) {
        ds = std::make_unique<TKyv_ADODataSet>();
        ds->setObjectName(QString::fromLatin1(name));
        ds->SetCommandText(text);
        if (DMR)
            ds->SetConnection(DMR->dbConnection());
    };
    lookup(m_smartCards, "rdsCASCFGSmartCardLookup",
        QStringLiteral("select S.SMARTCARD_ID, S.SMARTCARD_NO, S.IS_ACTIVE, CONCAT(C.SURNAME, ' ', C.INITIALS) as "
                       "RO_CUSTOMER, C.ACCOUNT_NO as RO_CUSTOMER_ACCOUNT_NO, C.CUSTOMER_ID as RO_CUSTOMER_ID "
                       "from ZOLT.SMARTCARD S left join ZOLT.CUSTOMER_SMARTCARDS CS on S.SMARTCARD_ID = "
                       "CS.SMARTCARD_ID left join ZOLT.CUSTOMER C on CS.CUSTOMER_ID = C.CUSTOMER_ID "
                       "where S.SMARTCARD_ID <> 0 order by S.SMARTCARD_NO"));
    lookup(m_providers, "rdsDTVProviderLookup",
        QStringLiteral("select DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE from ZOLT.DTV_PROVIDER "
                       "where DTV_PROVIDER_ID <> 0 order by PROVIDER_NAME"));
    lookup(m_packages, "rdsDTVPackageLookup",
        QStringLiteral("select SERV_ID, SERV_DESCR, DTV_PACKAGE_CODE from ZOLT.SERV where IS_DTV_PACKAGE = 1 "
                       "order by SERV_DESCR"));
}

void TdmSMS::OpenCASCFG()
{
    TMemTable *t = m_mdCASCFG.get();
    if (!t->Active())
        t->Open();
    if (t->State() == dsBrowse) {
        if (t->IsEmpty())
            t->Append();
        else
            t->Edit();
    }
    t->FieldByName(QStringLiteral("SMARTCARD_ID"))->SetValue(0);
    t->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->SetValue(0);
    t->FieldByName(QStringLiteral("TYPE_CODE"))->SetValue(CasTestCode);
}

QString TdmSMS::buildCasCommand(const QString &code)
{
    if (!m_mdCASCFG->Active())
        OpenCASCFG();
    const auto text = [](TKyv_ADODataSet *ds, const char *field) {
        return ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QString::fromLatin1(field))->AsString() : QString();
    };
    const auto date = [this](const char *field) {
        return m_mdCASCFG->FieldByName(QString::fromLatin1(field))->AsDateTime().toString(QStringLiteral("yyyyMMdd"));
    };
    const QString cardNo = text(m_smartCards.get(), "SMARTCARD_NO");
    const QString casCode = text(m_providers.get(), "CAS_CODE");
    // The package code is sent as the integer text of the service's number.
    const QString packageCode = text(m_packages.get(), "DTV_PACKAGE_CODE").isEmpty()
                                    ? QString()
                                    : QString::number(m_packages->FieldByName(QStringLiteral("DTV_PACKAGE_CODE"))->AsInteger());
    if (code == CasTestCode)
        return buildCasTestRequest(CasPacketLead, CasPacketSender, code);
    if (code == CasCardActivateCode)
        return buildCardActivateRequest(
            CasPacketLead, CasPacketSender, code, cardNo, casCode, text(m_providers.get(), "PROVIDER_NAME"));
    if (code == CasCardBlockCode)
        return buildCardBlockRequest(CasPacketLead, CasPacketSender, code, cardNo, casCode);
    if (code == CasPackageAuthorizeCode)
        return buildPackageAuthorizeRequest(CasPacketLead, CasPacketSender, code, cardNo, casCode, packageCode,
            date("DATE_FROM"), date("DATE_TO"));
    if (code == CasPackageBlockCode)
        return buildPackageBlockRequest(CasPacketLead, CasPacketSender, code, cardNo, casCode, packageCode);
    return {};
}
