#pragma once

// The test server as an office's server stands to the schema owner: a loopback front of it that asks the owner's
// logon for its password (the test server itself trusts every local connection) and refuses a wrong one with the
// server's own words, while any other role passes as before. What it lets through goes to the test server and back
// unchanged. Each connection is served on a thread of its own, because the program's logon blocks the test's thread.
#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tarvik::test {

class OwnerPasswordServer
{
public:
    OwnerPasswordServer(const QString &serverHost, int serverPort, const QByteArray &owner, const QByteArray &password)
        : m_serverHost(serverHost.toLatin1())
        , m_serverPort(serverPort)
        , m_owner(owner)
        , m_password(password)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptConnections(); });
    }

    ~OwnerPasswordServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        ::close(m_listen);
        for (std::thread &t : m_served)
            t.join();
    }

    OwnerPasswordServer(const OwnerPasswordServer &) = delete;
    OwnerPasswordServer &operator=(const OwnerPasswordServer &) = delete;

    // Zero when it could not listen.
    int port() const { return m_port; }
    // The owner's logons it refused, and the ones it let through.
    int ownerRefused() const { return m_refused; }
    int ownerAdmitted() const { return m_admitted; }

private:
    void acceptConnections()
    {
        for (;;) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                ::close(client);
                return;
            }
            m_open.insert(client);
            m_served.emplace_back([this, client] {
                serve(client);
                forget(client);
            });
        }
    }

    void forget(int fd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.erase(fd);
        ::close(fd);
    }

    static bool readExactly(int fd, char *to, size_t count)
    {
        while (count > 0) {
            const ssize_t got = ::read(fd, to, count);
            if (got <= 0)
                return false;
            to += got;
            count -= size_t(got);
        }
        return true;
    }

    static bool writeAll(int fd, const QByteArray &bytes)
    {
        const char *from = bytes.constData();
        size_t count = size_t(bytes.size());
        while (count > 0) {
            // A peer that has gone must not end the test program with a broken pipe.
            const ssize_t put = ::send(fd, from, count, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            from += put;
            count -= size_t(put);
        }
        return true;
    }

    static quint32 bigEndian(const char *at)
    {
        return (quint32(quint8(at[0])) << 24) | (quint32(quint8(at[1])) << 16) | (quint32(quint8(at[2])) << 8)
            | quint32(quint8(at[3]));
    }

    static QByteArray int32(quint32 value)
    {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char((value >> (24 - 8 * i)) & 0xff);
        return out;
    }

    // A length-prefixed message whose length counts itself; empty when the client went away.
    static QByteArray readCounted(int fd, quint32 limit)
    {
        char head[4];
        if (!readExactly(fd, head, 4))
            return {};
        const quint32 length = bigEndian(head);
        if (length < 8 || length > limit)
            return {};
        QByteArray body(int(length - 4), '\0');
        if (!readExactly(fd, body.data(), size_t(body.size())))
            return {};
        return QByteArray(head, 4) + body;
    }

    void serve(int client)
    {
        // Encryption is declined, as a server without it does; the client then sends its start-up in the clear.
        QByteArray startup;
        for (;;) {
            startup = readCounted(client, 10000);
            if (startup.isEmpty())
                return;
            const quint32 code = bigEndian(startup.constData() + 4);
            if (code != 80877103u && code != 80877104u)
                break;
            if (!writeAll(client, QByteArray("N")))
                return;
        }
        QByteArray user;
        const QList<QByteArray> parameters = startup.mid(8).split('\0');
        for (int i = 0; i + 1 < parameters.size(); i += 2)
            if (parameters.at(i) == "user")
                user = parameters.at(i + 1);
        if (user == m_owner) {
            // A clear-text password request, then the client's password message.
            if (!writeAll(client, QByteArray("R") + int32(8) + int32(3)))
                return;
            char type = 0;
            if (!readExactly(client, &type, 1) || type != 'p')
                return;
            const QByteArray message = readCounted(client, 10000);
            if (message.isEmpty())
                return;
            const QByteArray typed = message.mid(4).split('\0').value(0);
            if (typed != m_password) {
                ++m_refused;
                QByteArray fields;
                fields += 'S' + QByteArray("FATAL") + '\0';
                fields += 'V' + QByteArray("FATAL") + '\0';
                fields += 'C' + QByteArray("28P01") + '\0';
                fields += 'M' + QByteArray("password authentication failed for user \"") + user + "\"" + '\0';
                fields += '\0';
                writeAll(client, QByteArray("E") + int32(quint32(fields.size() + 4)) + fields);
                return;
            }
            ++m_admitted;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                ::close(server);
                return;
            }
            m_open.insert(server);
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_serverPort));
        ::inet_pton(AF_INET, m_serverHost.constData(), &address.sin_addr);
        if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && writeAll(server, startup))
            relay(client, server);
        forget(server);
    }

    static void relay(int client, int server)
    {
        pollfd fds[2] = { { client, POLLIN, 0 }, { server, POLLIN, 0 } };
        char buffer[16384];
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0 || !writeAll(fds[1 - i].fd, QByteArray(buffer, int(got))))
                    return;
            }
        }
    }

    QByteArray m_serverHost;
    int m_serverPort;
    QByteArray m_owner;
    QByteArray m_password;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::set<int> m_open;
    std::vector<std::thread> m_served;
    std::atomic<int> m_refused { 0 };
    std::atomic<int> m_admitted { 0 };
};

} // namespace tarvik::test
