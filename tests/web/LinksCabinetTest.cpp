// The cabinet under attack and under load: a guesser pays for its own wrong passwords, never the customer; right
// passwords arriving together are never refused; the expired tokens every sign-in deletes are found through an
// index. Time is the fake clock; the clients are real HTTP clients, each from a loopback address of its own.
#include "CabinetFixture.h"

#include "LoopbackClient.h"
#include "dmuWebServer.h"
#include "uSignInLimits.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Answer
{
    int status = 0;
    QString retryAfter;
    QString body;
};

class LinksCabinet : public CabinetServer
{
protected:
    // A sign-in sent from the loopback address `from` (127.0.0.1 to 127.255.255.254 all reach the server).
    Answer signInFrom(const char *from, const std::string &account, const std::string &password)
    {
        httplib::Client c("127.0.0.1", m_web->Port());
        tarvik::test::Patient(c);
        tarvik::test::SendFrom(c, from);
        const httplib::Result r = c.Post("/rest/cabinet/api/v1/signin",
            httplib::Params { { "username", account }, { "password", password } });
        if (!r)
            return {};
        return { r->status, QString::fromStdString(r->get_header_value("Retry-After")), body(r) };
    }

    bool signsInFrom(const char *from, const std::string &account, const std::string &password)
    {
        const Answer a = signInFrom(from, account, password);
        return a.status == 200 && tokenOf(a.body).size() == 32;
    }

    // The plan of the statement with which every sign-in deletes the expired tokens.
    QString expiryDeletePlan()
    {
        TADOConnection *db = m_dmr->dbConnection();
        const QString remove
            = QStringLiteral("delete from ZOLT.CUSTOMER_TOKEN where EXPITES_AFTER < '2024-03-10 12:00:00'");
        QStringList plan;
        if (GetParam() == TestEngine::SQLite) {
            QSqlQuery q = db->OpenQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + remove);
            while (q.next())
                plan << q.value(QStringLiteral("detail")).toString();
        } else {
            // A table of a few rows is read whole whatever indexes it has, unless reading it whole is ruled out.
            db->BeginTrans();
            db->Execute(QStringLiteral("set local enable_seqscan = off"));
            QSqlQuery q = db->OpenQuery(QStringLiteral("explain ") + remove);
            while (q.next())
                plan << q.value(0).toString();
            q.finish();
            db->RollbackTrans();
        }
        return plan.join(QLatin1Char('\n'));
    }
};

TEST_P(LinksCabinet, AGuesserLocksOutOnlyItselfAndOnlyItsWrongPasswordsCount)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();

    // Five wrong passwords for each of two customers from one address.
    for (const char *account : { "1001", "1002" })
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s(signInFrom("127.0.0.2", account, "guess" + std::to_string(i)).body),
                s(sampleSignIn(QString::fromLatin1(account))))
                << account << " " << i;
    // The guesser's own next tries are not looked at, the right password included...
    Answer a = signInFrom("127.0.0.2", "1001", "secret");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, QStringLiteral("900"));
    // ...while the customers sign in from anywhere else.
    EXPECT_TRUE(signsInFrom("127.0.0.1", "1001", "secret"));
    EXPECT_TRUE(signsInFrom("127.0.0.3", "1002", "p2"));
    EXPECT_EQ(tokenRows(), 2);

    // Refused tries are no failures: they do not keep the guesser out any longer.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(signInFrom("127.0.0.2", "1001", "later").status, 429) << i;
    m_clock.advance(TSignInLimits::NameWindowMs);
    EXPECT_TRUE(signsInFrom("127.0.0.2", "1001", "secret"));

    // Many accounts guessed from one address: that address waits a minute, and only that address.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(signInFrom("127.0.0.4", std::to_string(5000 + i), "x").status, 200) << i;
    a = signInFrom("127.0.0.4", "1002", "p2");
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, QStringLiteral("60"));
    EXPECT_TRUE(signsInFrom("127.0.0.5", "1002", "p2"));
}

TEST_P(LinksCabinet, RightPasswordsArrivingTogetherAreNeverRefused)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    startServer();
    std::atomic<int> signedIn { 0 }, refused { 0 };
    std::mutex othersMutex;
    std::vector<std::string> others;
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i)
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", m_web->Port());
            c.set_keep_alive(true);
            // Sixteen sign-ins of one customer take their turns: on a loaded machine the last may wait long for its
            // answer, which is no failure.
            tarvik::test::Patient(c);
            for (int n = 0; n < 10; ++n) {
                const httplib::Result r = c.Post("/rest/cabinet/api/v1/signin",
                    httplib::Params { { "username", "1001" }, { "password", "secret" } });
                if (r && r->status == 200 && tokenOf(body(r)).size() == 32) {
                    ++signedIn;
                } else if (r && r->status == 429) {
                    ++refused;
                } else {
                    const std::lock_guard lock(othersMutex);
                    others.push_back(r ? "status " + std::to_string(r->status) + ": " + s(body(r))
                                       : "no reply: " + httplib::to_string(r.error()));
                }
            }
        });
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    std::string told;
    for (const std::string &o : others)
        told += "\n  " + o;
    EXPECT_TRUE(others.empty()) << others.size() << " sign-ins neither signed in nor refused:" << told;
    EXPECT_EQ(signedIn.load(), 160);
    // Written together or one by one, the customer keeps only the newest tokens.
    EXPECT_EQ(tokenRows(), TdmWeb::Server::MaxTokens);
}

TEST_P(LinksCabinet, TheExpiredTokensAreFoundThroughTheirIndexInANewAndAnUpdatedDatabase)
{
    const QString index = QStringLiteral("XIE1CUSTOMER_TOKEN");
    EXPECT_TRUE(expiryDeletePlan().contains(index, Qt::CaseInsensitive)) << s(expiryDeletePlan());

    // A database from before the index: the structure update gives it the index, and its tokens stay.
    m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.CUSTOMER_TOKEN (CUSTOMER_ID, TOKEN_ID, "
                                                  "EXPITES_AFTER) values (2, 'kept', :P_EXPIRY)"),
        ParamsOf({ { QStringLiteral("P_EXPIRY"), QDateTime(QDate(2024, 4, 1), QTime(0, 0)) } }));
    const QString drop = QStringLiteral("drop index ZOLT.") + index;
    if (const tarvik::test::PgDatabase *pg = m_data.pg()) {
        {
            // The index is the schema owner's, not the staff's.
            QSqlDatabase admin = pg->connect(QStringLiteral("links_admin"));
            ASSERT_TRUE(admin.open()) << s(admin.lastError().text());
            QSqlQuery q(admin);
            ASSERT_TRUE(q.exec(drop)) << s(q.lastError().text());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("links_admin"));
    } else {
        m_dmr->dbConnection()->Execute(drop);
    }
    ASSERT_FALSE(expiryDeletePlan().contains(index, Qt::CaseInsensitive));
    ASSERT_TRUE(m_dmr->UpdateDbStructure()) << s(m_dmr->LastUpgradeError());
    m_dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
    ASSERT_TRUE(m_dmr->Get_DatabaseConnectStatus());
    EXPECT_TRUE(expiryDeletePlan().contains(index, Qt::CaseInsensitive)) << s(expiryDeletePlan());
    EXPECT_EQ(tokenRows(), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, LinksCabinet, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
