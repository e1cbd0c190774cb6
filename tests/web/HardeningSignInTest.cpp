// Guessing a cabinet password: after a few failures of one account, or many of one address, sign-ins are answered
// 429 with Retry-After and no password is looked at until the window passes; passwords the code page of the
// digests cannot write neither sign in nor are set; a customer's tokens do not pile up. Time is the fake clock.
#include "CabinetFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class HardeningSignIn : public CabinetServer
{
protected:
    struct Answer
    {
        int status = 0;
        QString retryAfter;
        QString body;
    };

    Answer post(const std::string &account, const std::string &password)
    {
        httplib::Params form { { "username", account }, { "password", password } };
        const httplib::Result r = client().Post("/rest/cabinet/api/v1/signin", form);
        if (!r)
            return {};
        return { r->status, QString::fromStdString(r->get_header_value("Retry-After")), body(r) };
    }

    bool signsIn(const std::string &account, const std::string &password)
    {
        const Answer a = post(account, password);
        return a.status == 200 && tokenOf(a.body).size() == 32;
    }

    int tokensOf(int customer)
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_TOKEN where CUSTOMER_ID = %1").arg(customer))
            .toInt();
    }
};

TEST_P(HardeningSignIn, GuessingOneAccountIsAnswered429UntilItsWindowPasses)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();

    for (int i = 0; i < 5; ++i) {
        const Answer a = post("1001", "guess" + std::to_string(i));
        EXPECT_EQ(a.status, 200) << i;
        EXPECT_EQ(s(a.body), s(sampleSignIn(QStringLiteral("1001")))) << i;
    }
    // The right password no longer helps: it is not even looked at.
    Answer a = post("1001", "secret");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, QStringLiteral("900"));
    EXPECT_EQ(tokenOf(a.body), QString());
    EXPECT_EQ(tokenRows(), 0);
    // Another account from the same address is not held up.
    EXPECT_TRUE(signsIn("1002", "p2"));

    m_clock.advance(15 * 60 * 1000 - 1000);
    a = post("1001", "secret");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, QStringLiteral("1"));
    m_clock.advance(1000);
    EXPECT_TRUE(signsIn("1001", "secret"));

    // A correct sign-in clears the account's count: four more failures leave it free.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(post("1001", "again" + std::to_string(i)).status, 200);
    EXPECT_TRUE(signsIn("1001", "secret"));
}

TEST_P(HardeningSignIn, ManyAccountsGuessedFromOneAddressAreAnswered429ForAMinute)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(post(std::to_string(5000 + i), "x").status, 200) << i;
    const Answer a = post("1002", "p2");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, QStringLiteral("60"));
    EXPECT_EQ(tokenRows(), 0);
    m_clock.advance(60 * 1000);
    EXPECT_TRUE(signsIn("1002", "p2"));
}

TEST_P(HardeningSignIn, GuessesArrivingTogetherGetNoMorePasswordChecksThanTheLimit)
{
    startServer();
    std::atomic<int> checked { 0 }, refused { 0 };
    std::vector<std::thread> guessers;
    for (int i = 0; i < 20; ++i)
        guessers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", m_web->Port());
            tarvik::test::Patient(c);
            httplib::Params form { { "username", "1001" }, { "password", "guess" + std::to_string(i) } };
            const httplib::Result r = c.Post("/rest/cabinet/api/v1/signin", form);
            if (r && r->status == 200)
                ++checked;
            else if (r && r->status == 429)
                ++refused;
        });
    for (std::thread &t : guessers)
        t.join();
    EXPECT_EQ(checked.load(), 5);
    EXPECT_EQ(refused.load(), 15);
}

TEST_P(HardeningSignIn, ACharacterOutsideTheCodePageNeitherSignsInNorIsSet)
{
    // Stored as the code page writes it, "ab?" is what any unwritable third character used to turn into.
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("ab?"), 1));
    startServer();
    EXPECT_TRUE(signsIn("1001", "ab?"));
    for (const char *password : { "ab中", "ab😀", "abε" }) {
        const Answer a = post("1001", password);
        EXPECT_EQ(a.status, 200) << password;
        EXPECT_EQ(s(a.body), s(sampleSignIn(QStringLiteral("1001")))) << password;
    }
    // A user name the code page cannot write is a failure too (the reply writes the character as a JSON escape).
    EXPECT_EQ(s(post("1001中", "ab?").body), s(sampleSignIn(QStringLiteral("1001\\u4e2d"))));
    EXPECT_EQ(tokensOf(1), 1);

    // Setting such a password is refused, with the reason in a box and the log, and the stored one stays.
    const QString before = m_dmr->dbConnection()
                               ->SelectValue(QStringLiteral("select PASSW from ZOLT.CUSTOMER where CUSTOMER_ID = 1"))
                               .toString();
    m_messages.requests.clear();
    EXPECT_FALSE(m_web->SetCustomerWebPassword(QStringLiteral("ab中"), 1));
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("Windows-1251"))) << s(m_messages.lastText());
    EXPECT_EQ(m_dmr->dbConnection()
                  ->SelectValue(QStringLiteral("select PASSW from ZOLT.CUSTOMER where CUSTOMER_ID = 1"))
                  .toString(),
        before);
    EXPECT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("пароль№1"), 1));
}

TEST_P(HardeningSignIn, ACustomerKeepsTheTenNewestTokensAndExpiredOnesGo)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p1"), 1));
    // An expired token of another customer, from long ago.
    m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.CUSTOMER_TOKEN (CUSTOMER_ID, TOKEN_ID, "
                                                  "EXPITES_AFTER) values (2, 'old', :P_EXPIRY)"),
        ParamsOf({ { QStringLiteral("P_EXPIRY"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)) } }));
    startServer();
    QStringList tokens;
    for (int i = 0; i < 12; ++i) {
        const Answer a = post("1001", "p1");
        ASSERT_EQ(a.status, 200) << i;
        tokens << tokenOf(a.body);
    }
    EXPECT_EQ(tokensOf(1), 10);
    EXPECT_EQ(tokensOf(2), 0);
    EXPECT_EQ(tokenRows(), 10);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(accountInfo(tokens[i]).isEmpty(), i < 2) << "token " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningSignIn, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
