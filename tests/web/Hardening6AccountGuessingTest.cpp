// Guessing one account's password from many addresses: past ten failures in fifteen minutes every further password
// of the account waits twice as long as the one before, up to an hour, whichever client sends it; the wait is kept
// through any rest short of a day, and a right password, once its wait has passed, signs in and forgets it. Time is
// the fake clock; the clients are real HTTP clients, each from a loopback address of its own.
#include "CabinetFixture.h"

#include "LoopbackClient.h"
#include "uSignInLimits.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace {

class Hardening6AccountGuessing : public CabinetServer
{
protected:
    struct Answer
    {
        int status = 0;
        int retryAfter = 0;
        QString body;
    };

    std::unique_ptr<httplib::Client> clientFrom(const std::string &from) const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_web->Port());
        tarvik::test::Patient(*c);
        tarvik::test::SendFrom(*c, from);
        return c;
    }

    static Answer signIn(httplib::Client &c, const std::string &account, const std::string &password)
    {
        const httplib::Result r = c.Post(
            "/rest/cabinet/api/v1/signin", httplib::Params { { "username", account }, { "password", password } });
        if (!r)
            return {};
        return { r->status, QString::fromStdString(r->get_header_value("Retry-After")).toInt(), body(r) };
    }

    Answer signInFrom(const std::string &from, const std::string &account, const std::string &password)
    {
        return signIn(*clientFrom(from), account, password);
    }

    // A wrong password for account 1001 from an address not used before, so that no client's own limit is met.
    Answer guess()
    {
        ++m_guesses;
        return signInFrom(
            "127.0.1." + std::to_string(m_guesses % 250 + 1), "1001", "wrong" + std::to_string(m_guesses));
    }

    // Wrong passwords for 1001 until one is refused; answers how many were looked at, the refusal in `refusal`.
    int guessUntilRefused(Answer &refusal)
    {
        for (int checked = 0; checked < 100; ++checked) {
            refusal = guess();
            if (refusal.status != 200)
                return checked;
            EXPECT_EQ(s(refusal.body), s(sampleSignIn(QStringLiteral("1001"))));
        }
        return -1;
    }

    void advanceSeconds(qint64 seconds) { m_clock.advance(seconds * 1000); }

    int m_guesses = 0;
};

// Sixteen guessers, each from an address of its own, try the dates of a year as fast as the cabinet lets them: every
// round each sends one, and the clock moves on by the shortest Retry-After. The first ten are looked at at once, then
// one after waits of 1, 2, 4 ... 2048 s, then one an hour: 4095 s + 343 h, fourteen days, eight hours, eight minutes
// and fifteen seconds. The customer then signs in with the right date once the hour has passed, and that gives the
// account its ten free tries back.
TEST_P(Hardening6AccountGuessing, AYearOfDatesFromSixteenAddressesTakesFourteenDaysAndTheRightDateStillSignsIn)
{
    m_web->InitEmptyWebPasswords();
    startServer();

    std::vector<std::unique_ptr<httplib::Client>> guessers;
    for (int i = 0; i < 16; ++i)
        guessers.push_back(clientFrom("127.0.0." + std::to_string(i + 2)));
    std::deque<std::string> untried;
    for (QDate d(2018, 1, 1); d.year() == 2018; d = d.addDays(1))
        untried.push_back(s(d.toString(QStringLiteral("yyyyMMdd"))));
    ASSERT_EQ(untried.size(), 365u);
    qint64 elapsed = 0;
    int rounds = 0, unexpected = 0;
    while (!untried.empty() && rounds++ < 1000) {
        std::vector<std::string> dates;
        while (dates.size() < 16 && !untried.empty()) {
            dates.push_back(untried.front());
            untried.pop_front();
        }
        std::vector<Answer> answers(dates.size());
        std::vector<std::thread> round;
        for (size_t i = 0; i < dates.size(); ++i)
            round.emplace_back([&, i] { answers[i] = signIn(*guessers[i], "1001", dates[i]); });
        for (std::thread &t : round)
            t.join();
        int shortest = 0;
        for (size_t i = 0; i < dates.size(); ++i) {
            if (answers[i].status == 429 && answers[i].retryAfter > 0) {
                untried.push_back(dates[i]);
                shortest = shortest == 0 ? answers[i].retryAfter : std::min(shortest, answers[i].retryAfter);
            } else if (answers[i].status != 200 || tokenOf(answers[i].body) != QLatin1String("mock_auth_07")) {
                ++unexpected;
            }
        }
        if (shortest > 0) {
            advanceSeconds(shortest);
            elapsed += shortest;
        }
    }
    EXPECT_EQ(unexpected, 0);
    ASSERT_TRUE(untried.empty()) << untried.size() << " dates untried after " << rounds << " rounds";
    EXPECT_EQ(elapsed, 4095 + 343 * 3600);
    EXPECT_EQ(tokenRows(), 0);

    // The customer, from anywhere, waits out the hour too; then the right date signs in.
    Answer a = signInFrom("127.0.0.200", "1001", "20190305");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, 3600);
    advanceSeconds(3599);
    EXPECT_EQ(signInFrom("127.0.0.200", "1001", "20190305").retryAfter, 1);
    advanceSeconds(1);
    a = signInFrom("127.0.0.200", "1001", "20190305");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(tokenOf(a.body).size(), 32);
    EXPECT_EQ(tokenRows(), 1);

    // The right password forgot the count: ten wrong ones are looked at again before the account waits a second.
    EXPECT_EQ(guessUntilRefused(a), TSignInLimits::AccountFailures);
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, 1);
}

// A guesser that rests between its bursts gets nothing back for it short of a day without a failure: the wait
// goes on doubling from where it was. Each case starts from an account the right password has just cleared.
TEST_P(Hardening6AccountGuessing, TheWaitIsKeptThroughAnyRestShorterThanADay)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    startServer();
    const struct
    {
        const char *label;
        qint64 rest; // seconds after the last failure
        bool forgotten;
    } cases[] = {
        { "the last wait and a quarter of an hour", 1 + 15 * 60, false },
        { "an hour and a quarter", 75 * 60, false },
        { "a second short of a day", 24 * 3600 - 1, false },
        { "a day", 24 * 3600, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(signInFrom("127.0.0.2", "1001", "secret").status, 200);
        Answer refusal;
        ASSERT_EQ(guessUntilRefused(refusal), TSignInLimits::AccountFailures);
        EXPECT_EQ(refusal.retryAfter, 1);
        advanceSeconds(c.rest);
        // Kept, the wait doubles at the next failure; forgotten, ten failures count afresh.
        EXPECT_EQ(guessUntilRefused(refusal), c.forgotten ? TSignInLimits::AccountFailures : 1);
        EXPECT_EQ(refusal.status, 429);
        EXPECT_EQ(refusal.retryAfter, c.forgotten ? 1 : 2);
        advanceSeconds(refusal.retryAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6AccountGuessing, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
