/*
 * Runs a scripted conditional-access peer on a loopback port from a thread of its own, so a client
 * under test may block its caller while it waits. The constructor builds the listening server on
 * that thread through a context object. Connections, reads and replies all run there, while the
 * test's thread scripts steps and reads back what arrived. onReadyRead cuts the byte stream into
 * requests by their length field, answer takes the next scripted step for each one, and hold
 * records what successful authorisations and removals leave on cards. m_mutex guards what both
 * threads touch; the holding record has its own mutex and outlives the server through a shared
 * pointer.
 */
#include "FakeCasServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace tarvik::test {

namespace {

// The delay between the two halves of a split reply.
constexpr int SplitDelayMs = 150;

} // namespace

FakeCasServer::FakeCasServer()
{
    // The context has no parent so that it can move to m_thread; everything created as its child
    // lives and runs on that thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Blocking, so the server listens and m_port is set before the constructor returns; port zero
    // lets the system pick a free port.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer(m_context);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { onConnection(); });
        },
        Qt::BlockingQueuedConnection);
}

FakeCasServer::~FakeCasServer()
{
    // The context is deleted on its own thread, taking the server and its sockets with it, and
    // only then is the thread stopped.
    QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QByteArray FakeCasServer::replyWith(const char *code)
{
    // The status code sits at zero-based characters 8 to 11, where hold reads it back with mid(8,
    // 4).
    return QByteArray("00150010") + code + "0000";
}

void FakeCasServer::script(const Step &step)
{
    QMutexLocker lock(&m_mutex);
    m_script << step;
}

void FakeCasServer::sendNow(const QByteArray &bytes)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, bytes] {
            // With no client connected, or the last one gone, nothing is written and the blocking
            // call returns at once.
            if (!m_client)
                return;
            m_client->write(bytes);
            // Waits on the server thread for up to five seconds, so the bytes have left before the
            // blocked test thread goes on.
            m_client->waitForBytesWritten(5000);
        },
        Qt::BlockingQueuedConnection);
}

QList<QByteArray> FakeCasServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QByteArray FakeCasServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int FakeCasServer::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

bool FakeCasServer::waitForRequests(int count) const
{
    // qWaitFor keeps the caller's events flowing; the server advances on its own thread either
    // way.
    return QTest::qWaitFor([&] { return requests().size() >= count; }, 5000);
}

QString FakeCasServer::packageKey(const QString &cardNo, const QString &packageCode)
{
    const auto bare = [](QString text) {
        text = text.trimmed();
        // Leading zeros go only while more than one character is left: "000123" becomes "123" and
        // "000" becomes "0", so a field of zeros never turns empty.
        while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
            text.remove(0, 1);
        return text;
    };
    return bare(cardNo) + QLatin1Char('/') + bare(packageCode);
}

QSet<QString> FakeCasServer::heldPackages() const
{
    QMutexLocker lock(&m_holding->mutex);
    return m_holding->packages;
}

void FakeCasServer::hold(const QByteArray &request, const QByteArray &reply)
{
    // Only a success reply changes the holdings, and a request shorter than 26 characters has no
    // card number to read.
    if (reply.mid(8, 4) != "S000" || request.size() < 26)
        return;
    // Characters 12 to 15 are the request's code and 16 to 25 its ten-character card number.
    const QByteArray code = request.mid(12, 4);
    QMutexLocker lock(&m_holding->mutex);
    // A 0301 of exactly 49 characters takes its package code from characters 27 to 32, the six
    // before the last 16; a 0302 takes its last six characters.
    const QString card = QString::fromLatin1(request.mid(16, 10));
    // The package code's six digits stand before the two dates of an authorisation, last in a block.
    if (code == "0301" && request.size() >= 26 + 1 + 22)
        m_holding->packages.insert(packageKey(card, QString::fromLatin1(request.mid(request.size() - 22, 6))));
    else if (code == "0302" && request.size() >= 26 + 1 + 6)
        m_holding->packages.remove(packageKey(card, QString::fromLatin1(request.right(6))));
}

void FakeCasServer::onConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        {
            QMutexLocker lock(&m_holding->mutex);
            // Set as soon as a client connects, so a fixture can tell a connection happened even
            // if no request followed.
            m_holding->used = true;
        }
        // The newest connection is the one the client uses.
        m_client = socket;
        // Otherwise bytes left half-read from an earlier connection would be glued to the new
        // one's first request.
        m_pending.clear();
        QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this, socket] { onReadyRead(socket); });
        // The socket deletes itself once its peer goes; the destroyed handler then drops m_client,
        // so sendNow finds no client instead of a deleted one.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, m_context, [this, socket] {
            if (m_client == socket)
                m_client = nullptr;
        });
    }
}

void FakeCasServer::onReadyRead(QTcpSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    {
        QMutexLocker lock(&m_mutex);
        // Every byte is kept, even bytes that never form a request.
        m_received += bytes;
    }
    m_pending += bytes;
    // A request is complete once as many characters as its length field says have come.
    while (m_pending.size() >= 8) {
        bool ok = false;
        // Characters 4 to 7 carry the length in hexadecimal: "0020" asks for 32 characters, and
        // the loop waits until that many are pending. A field that does not parse, or that names
        // fewer than 8, takes everything pending as one request, so the loop cannot stall.
        const int length = m_pending.mid(4, 4).toInt(&ok, 16);
        const int take = ok && length >= 8 ? length : int(m_pending.size());
        if (m_pending.size() < take)
            return;
        const QByteArray request = m_pending.left(take);
        {
            QMutexLocker lock(&m_mutex);
            m_requests << request;
        }
        // Removed before answering, so a second request in the same read is cut from the right
        // place.
        m_pending.remove(0, take);
        answer(socket, request);
    }
}

void FakeCasServer::answer(QTcpSocket *socket, const QByteArray &request)
{
    Step step;
    {
        QMutexLocker lock(&m_mutex);
        // An empty script answers each request with success.
        step = m_script.isEmpty() ? Step { Action::Reply, replyWith("S000"), 0 } : m_script.takeFirst();
        // A server that answers late or in pieces has done what it answers; one silent or closing has not.
        if (step.action != Action::Silence && step.action != Action::Close)
            hold(request, step.reply);
    }
    // A reply owed from an earlier request goes out first, before this request's answer. The
    // QPointer is null if that socket was deleted, and a socket that is no longer connected gets
    // nothing; either way the owed reply is dropped afterwards.
    if (!m_late.isEmpty()) {
        if (m_lateTo && m_lateTo->state() == QAbstractSocket::ConnectedState) {
            m_lateTo->write(m_late);
            m_lateTo->flush();
        }
        m_late.clear();
    }
    switch (step.action) {
    case Action::Reply:
        socket->write(step.reply);
        break;
    case Action::Silence:
        break;
    case Action::Late:
        // Kept, not written: the next request to arrive sends it.
        m_lateTo = socket;
        m_late = step.reply;
        break;
    case Action::Close:
        // Closing is the whole answer; the disconnected signal then deletes the socket.
        socket->disconnectFromHost();
        break;
    case Action::Split: {
        socket->write(step.reply.left(step.splitAt));
        socket->flush();
        const QByteArray rest = step.reply.mid(step.splitAt);
        // The timer is tied to the socket, so a socket deleted during the 150 ms gap drops the
        // second half instead of being written to.
        QTimer::singleShot(SplitDelayMs, socket, [socket, rest] { socket->write(rest); });
        break;
    }
    }
}

} // namespace tarvik::test
