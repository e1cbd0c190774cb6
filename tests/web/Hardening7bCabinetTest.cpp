// A guesser cannot keep the subscriber out of the cabinet: a sign-in showing the device key an earlier sign-in gave
// is counted apart from the account's failures; the counts live in the database, so a restart or a second server
// forgets none of them; a client holds a few dozen connections at most; and the sign-in connections of the embedded
// database map nothing of the file. Time is the fake clock; the clients are real HTTP clients, each from a loopback
// address of its own.
#include "CabinetFixture.h"

#include "AdoConnection.h"
#include "LoopbackClient.h"
#include "dmuWebServer.h"
#include "uSignInLimits.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Hardening7bAnswer
{
    int status = 0;
    int retryAfter = 0;
    QString body;
};

class Hardening7bCabinet : public CabinetServer
{
protected:
    Hardening7bAnswer signInAt(int port, const std::string &from, const std::string &account,
        const std::string &password, const QString &device = {})
    {
        httplib::Client c("127.0.0.1", port);
        // A loaded machine may be slow to answer; nothing here is timed.
        c.set_connection_timeout(60);
        c.set_read_timeout(120);
        tarvik::test::SendFrom(c, from);
        httplib::Params form { { "username", account }, { "password", password } };
        if (!device.isEmpty())
            form.emplace("deviceToken", device.toStdString());
        const httplib::Result r = c.Post("/rest/cabinet/api/v1/signin", form);
        if (!r) {
            ADD_FAILURE() << "no reply: " << httplib::to_string(r.error());
            return {};
        }
        return { r->status, QString::fromStdString(r->get_header_value("Retry-After")).toInt(), body(r) };
    }

    Hardening7bAnswer signInFrom(const std::string &from, const std::string &account, const std::string &password,
        const QString &device = {})
    {
        return signInAt(m_web->Port(), from, account, password, device);
    }

    // A wrong password for account 1001 from an address not used lately, so that no client's own limit is met.
    Hardening7bAnswer guess(int port = 0)
    {
        ++m_guesses;
        return signInAt(port ? port : m_web->Port(), "127.0.1." + std::to_string(m_guesses % 250 + 1), "1001",
            "wrong" + std::to_string(m_guesses));
    }

    // Wrong passwords for 1001 until one is refused; answers how many were looked at.
    int guessUntilRefused(Hardening7bAnswer &refusal, int port = 0)
    {
        for (int checked = 0; checked < 100; ++checked) {
            refusal = guess(port);
            if (refusal.status != 200)
                return checked;
        }
        return -1;
    }

    // A sign-in that was let in: a token and a device key.
    static bool signedIn(const Hardening7bAnswer &a)
    {
        return a.status == 200 && tokenOf(a.body).size() == 32 && deviceOf(a.body).size() == 32;
    }

    int devicesOf(int customer)
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_DEVICE where CUSTOMER_ID = %1").arg(customer))
            .toInt();
    }

    int m_guesses = 0;
};

// A day of guessing from a fresh address each time, as fast as the cabinet looks at the guesses. Every hour the
// subscriber's application, which signed in once before the guessing began, signs in with its device key: it is let in
// every time, while a sign-in without the key is held up with the account.
TEST_P(Hardening7bCabinet, ADeviceKeySignsInEveryHourOfADayOfGuessing)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    startServer();
    const Hardening7bAnswer first = signInFrom("127.0.0.200", "1001", "secret");
    ASSERT_TRUE(signedIn(first)) << s(first.body);
    const QString device = deviceOf(first.body);

    qint64 now = 0, nextGuess = 0, nextHour = 3600;
    int looked = 0, refusedGuesses = 0, withKey = 0, withoutKeyHeld = 0, hours = 0;
    while (hours < 24) {
        if (nextGuess <= now) {
            const Hardening7bAnswer a = guess();
            if (a.status == 200) {
                ASSERT_EQ(s(a.body), s(sampleSignIn(QStringLiteral("1001"))));
                ++looked;
                continue;
            }
            ASSERT_EQ(a.status, 429) << s(a.body);
            ASSERT_GT(a.retryAfter, 0);
            ++refusedGuesses;
            nextGuess = now + a.retryAfter;
        }
        if (nextHour <= now) {
            ++hours;
            const Hardening7bAnswer kept = signInFrom("127.0.0.200", "1001", "secret", device);
            EXPECT_TRUE(signedIn(kept)) << "hour " << hours << ": " << kept.status << " " << s(kept.body);
            withKey += signedIn(kept) ? 1 : 0;
            EXPECT_EQ(s(deviceOf(kept.body)), s(device));
            // The same subscriber on a new device (or an application that keeps no key) waits with the account.
            const Hardening7bAnswer fresh = signInFrom("127.0.0.201", "1001", "secret");
            if (fresh.status == 429)
                ++withoutKeyHeld;
            nextHour += 3600;
            continue;
        }
        const qint64 next = std::min(nextGuess, nextHour);
        m_clock.advance((next - now) * 1000);
        now = next;
    }
    EXPECT_EQ(hours, 24);
    EXPECT_EQ(withKey, 24);
    // Without the key the subscriber is held up nearly all day.
    EXPECT_GE(withoutKeyHeld, 20);
    // The key's sign-ins give the guesser nothing: the account's failures go on, at most one guess an hour once the
    // wait has grown to the hour.
    EXPECT_LE(looked, 10 + 12 + 24);
    std::cout << "[ figures ] a day of guessing: " << looked << " guesses looked at, " << refusedGuesses
              << " refused; the device key signed in " << withKey << " of " << hours
              << " hours, a sign-in without it was held up " << withoutKeyHeld << " of " << hours << std::endl;
}

// The device's own failures count by the account's rule, and only a key the account was given counts as one: a
// key of another account, or one made up, is no key.
TEST_P(Hardening7bCabinet, ADeviceCountsItsOwnFailuresAndOnlyTheAccountsKeysCount)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    const Hardening7bAnswer mine = signInFrom("127.0.0.200", "1001", "secret");
    const Hardening7bAnswer other = signInFrom("127.0.0.201", "1002", "p2");
    ASSERT_TRUE(signedIn(mine) && signedIn(other));
    const QString key = deviceOf(mine.body);

    Hardening7bAnswer refusal;
    ASSERT_EQ(guessUntilRefused(refusal), TSignInLimits::AccountFailures);
    ASSERT_EQ(refusal.retryAfter, 1);
    const struct
    {
        const char *label;
        QString device;
        bool admitted;
    } cases[] = {
        { "the account's key", key, true },
        { "no key", QString(), false },
        { "a key of another account", deviceOf(other.body), false },
        { "a key made up", QStringLiteral("0123456789abcdef0123456789abcdef"), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Hardening7bAnswer a = signInFrom("127.0.0.202", "1001", "secret", c.device);
        EXPECT_EQ(a.status, c.admitted ? 200 : 429) << s(a.body);
        // A sign-in without a key the account knows is given a new one.
        if (c.admitted) {
            EXPECT_EQ(s(deviceOf(a.body)), s(key));
        }
    }

    // Wrong passwords with the key hold up that device, by the account's rule, and no other.
    int looked = 0;
    for (; looked < 20; ++looked) {
        const Hardening7bAnswer a
            = signInFrom("127.0.1." + std::to_string(looked + 1), "1001", "wrong" + std::to_string(looked), key);
        if (a.status != 200)
            break;
    }
    EXPECT_EQ(looked, TSignInLimits::AccountFailures);
    EXPECT_EQ(signInFrom("127.0.0.200", "1001", "secret", key).status, 429);
    // The key is stored only as its digest; a customer keeps his newest keys.
    TADOConnection *db = m_dmr->dbConnection();
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_DEVICE where DEVICE_DIGEST = :P_D"),
                    ParamsOf({ { QStringLiteral("P_D"), key } }))
                  .toInt(),
        0);
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_DEVICE where DEVICE_DIGEST = :P_D"),
                    ParamsOf({ { QStringLiteral("P_D"), TdmWeb::Server::DeviceDigest(key) } }))
                  .toInt(),
        1);
    for (int i = 0; i < TdmWeb::Server::MaxDevices + 2; ++i)
        ASSERT_TRUE(signedIn(signInFrom("127.0.0.203", "1002", "p2")));
    EXPECT_EQ(devicesOf(2), TdmWeb::Server::MaxDevices);
}

// The account's count is the database's: the program started again, or a second server on the same database,
// goes on from where the first one was instead of giving the guesser ten fresh tries.
TEST_P(Hardening7bCabinet, TheAccountsCountOutlivesARestartAndIsSharedByEveryServer)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    startServer();
    Hardening7bAnswer refusal;
    ASSERT_EQ(guessUntilRefused(refusal), TSignInLimits::AccountFailures);
    EXPECT_EQ(refusal.retryAfter, 1);

    // Started again: still waiting, and the next failure doubles the wait.
    m_web.reset();
    m_web = std::make_unique<TdmWeb>(m_dmr.get());
    startServer();
    EXPECT_EQ(guess().status, 429);
    m_clock.advance(1000);
    EXPECT_EQ(guessUntilRefused(refusal), 1);
    EXPECT_EQ(refusal.retryAfter, 2);

    // A second server over the same database sees the same wait, and its failure counts for the first.
    TdmWeb::Server second(*m_dmr->dbConnection());
    const int secondPort = tarvik::test::FreeLoopbackPort();
    ASSERT_TRUE(second.start(QStringLiteral("127.0.0.1"), secondPort));
    const Hardening7bAnswer there = guess(secondPort);
    EXPECT_EQ(there.status, 429);
    EXPECT_EQ(there.retryAfter, 2);
    m_clock.advance(2000);
    EXPECT_EQ(guessUntilRefused(refusal, secondPort), 1);
    EXPECT_EQ(refusal.retryAfter, 4);
    const Hardening7bAnswer here = guess();
    EXPECT_EQ(here.status, 429);
    EXPECT_EQ(here.retryAfter, 4);

    // The right password, once the wait has passed, clears the count everywhere.
    m_clock.advance(4000);
    EXPECT_TRUE(signedIn(signInAt(secondPort, "127.0.0.200", "1001", "secret")));
    EXPECT_EQ(guessUntilRefused(refusal), TSignInLimits::AccountFailures);
}

// A connection of the test's own that sends nothing, from a loopback address of its choice.
class Hardening7bIdleSocket
{
public:
    Hardening7bIdleSocket(const std::string &from, int port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in source {};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&source), sizeof source);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    ~Hardening7bIdleSocket() { ::close(m_fd); }
    Hardening7bIdleSocket(const Hardening7bIdleSocket &) = delete;
    Hardening7bIdleSocket &operator=(const Hardening7bIdleSocket &) = delete;

    bool connected() const { return m_connected; }

    // What the server sent before it closed the connection, or nothing when it stays open until `waitMs` has passed.
    std::string closedWith(int waitMs)
    {
        std::string got;
        for (;;) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, waitMs) != 1)
                return {};
            char buffer[512];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return got.empty() ? std::string("closed") : got;
            got.append(buffer, size_t(n));
        }
    }

    // The server's answer to a request for "/", or what it sent before closing.
    std::string answer()
    {
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return {};
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, 60000) != 1)
            return {};
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Connections held open by one client: a few dozen are served, the next ones are answered 429 and closed at once,
// and other clients are served meanwhile. (A held connection may also be closed for idling, on a slow machine:
// what counts is which are refused.)
TEST_P(Hardening7bCabinet, AClientHoldsAFewDozenConnectionsAtMost)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    startServer();
    constexpr int Held = 40;
    std::vector<std::unique_ptr<Hardening7bIdleSocket>> sockets;
    for (int i = 0; i < Held; ++i) {
        sockets.push_back(std::make_unique<Hardening7bIdleSocket>("127.0.0.77", m_web->Port()));
        ASSERT_TRUE(sockets.back()->connected()) << i;
    }
    // The server takes them in the order they came; those beyond the limit are told so.
    int refused = 0;
    for (int i = Held - 1; i >= 0; --i) {
        const std::string ending = sockets[size_t(i)]->closedWith(i >= 32 ? 60000 : 0);
        const bool tooMany = ending.rfind("HTTP/1.1 429", 0) == 0;
        refused += tooMany ? 1 : 0;
        EXPECT_EQ(tooMany, i >= 32) << "connection " << i << ": " << ending;
    }
    EXPECT_EQ(refused, Held - 32);
    // Another client signs in meanwhile.
    EXPECT_TRUE(signedIn(signInFrom("127.0.0.78", "1001", "secret")));
    // Closing the held connections gives the client its room back.
    sockets.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Hardening7bIdleSocket("127.0.0.77", m_web->Port()).answer().rfind("HTTP/1.1 200", 0) == 0; },
        60000));
}

// The embedded database's sign-ins write a token each; a connection that maps the file would drop its map after
// every other's commit. The sign-in connections map nothing; those that only read map the file.
TEST_P(Hardening7bCabinet, SignInConnectionsMapNothingOfTheFile)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    std::mutex mutex;
    std::vector<qint64> maps;
    TdmWeb::Server::OnConnectionOpened = [&](TADOConnection &c) {
        const qint64 map = c.Provider() == TADOConnection::TProvider::SQLite
            ? c.SelectValue(QStringLiteral("PRAGMA ZOLT.mmap_size")).toLongLong()
            : -1;
        std::lock_guard lock(mutex);
        maps.push_back(map);
    };
    const std::shared_ptr<void> unhook(nullptr, [](void *) { TdmWeb::Server::OnConnectionOpened = nullptr; });
    startServer();
    const QString reply = signIn("1001", "secret");
    ASSERT_EQ(tokenOf(reply).size(), 32) << s(reply);
    EXPECT_FALSE(accountInfo(tokenOf(reply)).isEmpty());
    std::lock_guard lock(mutex);
    // A sign-in opens one connection; reading the account one more, unless it ran where the sign-in's thread had
    // one of the server's (on the server the sign-ins read and write through the one connection a thread has).
    ASSERT_GE(maps.size(), 1u);
    if (GetParam() == TestEngine::SQLite) {
        ASSERT_EQ(maps.size(), 2u);
        EXPECT_EQ(maps[0], 0);
        EXPECT_GT(maps[1], 0);
    } else {
        EXPECT_EQ(maps[0], -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7b, Hardening7bCabinet, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
