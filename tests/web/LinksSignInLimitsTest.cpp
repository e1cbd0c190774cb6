// The cabinet's counts of wrong passwords by themselves, with the client addresses a server on every interface
// meets, and sign-ins that arrive while others are being decided. Time is the fake clock.
#include "uSignInLimits.h"

#include "ServiceFakes.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class LinksSignInLimits : public ::testing::Test
{
protected:
    // Fails the sign-in of `name` from `peer` at once; false when it was not even admitted.
    bool fail(const QString &name, const QByteArray &peer)
    {
        TSignInLimits::Attempt attempt;
        if (m_limits.admit(name, peer, attempt) > 0)
            return false;
        attempt.failed();
        return true;
    }
    int wait(const QString &name, const QByteArray &peer)
    {
        TSignInLimits::Attempt attempt;
        return m_limits.admit(name, peer, attempt);
    }

    FakeClock m_clock { QDateTime(QDate(2024, 3, 10), QTime(12, 0)) };
    TSignInLimits m_limits;
};

TEST_F(LinksSignInLimits, AClientIsItsIPv4AddressOrItsIPv6Network)
{
    const struct
    {
        const char *peer;
        const char *key;
    } cases[] = {
        { "127.0.0.1", "127.0.0.1" },
        { "::ffff:127.0.0.1", "127.0.0.1" },
        { "::ffff:10.1.2.3", "10.1.2.3" },
        { "::1", "0:0:0:0::/64" },
        { "2001:db8:1:2::5", "2001:db8:1:2::/64" },
        { "2001:db8:1:2:ffff:1:2:3", "2001:db8:1:2::/64" },
        { "2001:db8:1:3::5", "2001:db8:1:3::/64" },
        { "fe80::1%lo", "fe80:0:0:0::/64" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSignInLimits::clientKey(QByteArray(c.peer)), QByteArray(c.key)) << c.peer;
}

TEST_F(LinksSignInLimits, AnIPv6NetworkSharesOneCountAndAMappedAddressCountsAsIPv4)
{
    // Thirty names guessed from thirty addresses of one /64 network.
    for (int i = 1; i <= TSignInLimits::AddressFailures; ++i)
        ASSERT_TRUE(fail(QStringLiteral("u%1").arg(i), QStringLiteral("2001:db8:1:2::%1").arg(i, 0, 16).toLatin1()))
            << i;
    EXPECT_EQ(wait(QStringLiteral("other"), "2001:db8:1:2:abcd::1"), 60);
    EXPECT_EQ(wait(QStringLiteral("other"), "2001:db8:1:3::1"), 0);

    // The failures of a name through the IPv6 form of an IPv4 address hold for the IPv4 form too.
    for (int i = 0; i < TSignInLimits::NameFailures; ++i)
        ASSERT_TRUE(fail(QStringLiteral("1001"), "::ffff:10.0.0.1")) << i;
    EXPECT_EQ(wait(QStringLiteral("1001"), "10.0.0.1"), 900);
    EXPECT_EQ(wait(QStringLiteral("1001"), "10.0.0.2"), 0);
}

TEST_F(LinksSignInLimits, ASignInThatAttemptsBeingDecidedMightRefuseWaitsForThem)
{
    const QString name = QStringLiteral("1001");
    for (const bool lastIsRight : { true, false }) {
        TSignInLimits::Attempt deciding[TSignInLimits::NameFailures];
        for (TSignInLimits::Attempt &a : deciding)
            ASSERT_EQ(m_limits.admit(name, "10.0.0.9", a), 0);
        std::atomic<int> seconds { -1 };
        std::thread next([&] {
            TSignInLimits::Attempt attempt;
            seconds = m_limits.admit(name, "10.0.0.9", attempt);
        });
        for (int i = 0; i + 1 < TSignInLimits::NameFailures; ++i)
            deciding[i].failed();
        // A right password forgets the failures and admits the waiting sign-in; a fifth failure refuses it.
        if (lastIsRight)
            deciding[TSignInLimits::NameFailures - 1].succeeded();
        else
            deciding[TSignInLimits::NameFailures - 1].failed();
        next.join();
        EXPECT_EQ(seconds.load(), lastIsRight ? 0 : 900) << lastIsRight;
    }
}

} // namespace
