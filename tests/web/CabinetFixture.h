/*
 * The fixture that every cabinet test runs on, once for each database engine. SetUp fills a ready
 * data module with one house, three customers, and two services and two documents for customer 1,
 * commits them, creates the web module and points the settings at a port that is free now. Tests
 * then start the server through the window's command and talk to it over loopback HTTP. The
 * helpers send sign-ins and account reads, pull the key and the device token out of replies, and
 * build the exact replies expected. A fake clock fixed at noon on 10 March 2024 makes token expiry
 * predictable.
 */
#pragma once

// What the cabinet's tests share.
#include "dmuWeb.h"

#include "CodePage.h"
#include "DataFixture.h"
#include "LoopbackClient.h"
#include "MainWindowScope.h"
#include "ServiceFakes.h"
#include "TestSupport.h"
#include "uCabinetText.h"
#include "uSettings.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <httplib.h>

inline QString digest(const char *plain)
{
    // The digest the program stores for a web password, for comparison with the PASSW column.
    return WebPasswordDigest(QString::fromUtf8(plain));
}

// The cabinet's server on a free loopback port over a database on either engine, with three customers:
// 1 (account "1001", a quote and a backslash in the surname, contract 5 March 2019, two services, two
// documents), 2 (account "1002", contract 1 January 2020, nothing else) and 3 (no contract date).
class CabinetServer : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid()) << s(m_data.error());
        m_dmr = m_data.makeReadyDmr();
        // The global data module pointer is set for code that reaches it instead of m_dmr;
        // TearDown clears it.
        DMR = m_dmr.get();
        TADOConnection *db = m_dmr->dbConnection();
        // Params default to empty, so plain statements need none.
        const auto exec = [db](const QString &sql, const TParams &params = {}) { db->Execute(sql, params); };
        // The house the customers live in: the program stores no customer without one.
        exec(QStringLiteral("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (3, 'Гродно', 0)"));
        exec(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
                            "values (5, '012', 'Лесная', 1, 3)"));
        exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) "
                            "values (7, 3, 5, '14', 1)"));
        const QString customer = QStringLiteral(
            "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, INITIALS, CONTRACT_DATE, DEBT_SUM) "
            "values (:P_ID, 7, :P_ACC, :P_SURNAME, :P_INITIALS, :P_DATE, :P_DEBT)");
        const auto addCustomer = [&](int id, const char *account, const QString &surname, const QVariant &date,
                                     double debt) {
            exec(customer, ParamsOf({ { QStringLiteral("P_ID"), id }, { QStringLiteral("P_ACC"), QString::fromLatin1(account) },
                               { QStringLiteral("P_SURNAME"), surname }, { QStringLiteral("P_INITIALS"), QStringLiteral("А.Б.") },
                               { QStringLiteral("P_DATE"), date }, { QStringLiteral("P_DEBT"), debt } }));
        };
        // Customer 1's DEBT_SUM of -123.5 comes back as his balance, and his surname holds a quote
        // and a backslash that replies must escape.
        addCustomer(1, "1001", QStringLiteral("Пе\"тр\\ов"), QDateTime(QDate(2019, 3, 5), QTime(0, 0)), -123.5);
        addCustomer(2, "1002", QStringLiteral("Иванов"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)), 0);
        // A null contract date leaves customer 3 without an initial password.
        addCustomer(3, "1003", QStringLiteral("Без договора"), QVariant(), 0);
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERV_PACKAGE_ID) values (901, 'Кабельное ТВ', -1)"));
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERV_PACKAGE_ID) values (902, 'Интернет', -1)"));
        // Service 901 is on (STATE_SGN 1) and 902 is off.
        exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                            "values (1, 1, 901, 1)"));
        exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                            "values (2, 1, 902, 0)"));
        const QString doc = QStringLiteral("insert into ZOLT.CUST_DOC (CUST_DOC_ID, CUSTOMER_ID, DOC_URL, DOC_NAME, "
                                           "DOC_DATE) values (:P_ID, 1, :P_URL, :P_NAME, :P_DATE)");
        exec(doc, ParamsOf({ { QStringLiteral("P_ID"), 11 }, { QStringLiteral("P_URL"), QStringLiteral("http://x/11") },
                      { QStringLiteral("P_NAME"), QStringLiteral("Договор") },
                      { QStringLiteral("P_DATE"), QDateTime(QDate(2019, 3, 5), QTime(0, 0)) } }));
        exec(doc, ParamsOf({ { QStringLiteral("P_ID"), 12 }, { QStringLiteral("P_URL"), QStringLiteral("http://x/12") },
                      { QStringLiteral("P_NAME"), QStringLiteral("Счёт") },
                      { QStringLiteral("P_DATE"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)) } }));
        // Committed so that the server's own connections see the rows.
        ASSERT_TRUE(m_dmr->CommitWork());

        // Created only after the data exists; the settings then enable the server on a port that
        // is free now.
        m_web = std::make_unique<TdmWeb>(m_dmr.get());
        AppSettings().useHTTP = true;
        AppSettings().HTTPPort = freePort();
    }

    void TearDown() override
    {
        // The web module goes first, before the data module it was given.
        m_web.reset();
        m_dmr.reset();
        DMR = nullptr;
    }

    static int freePort()
    {
        QTcpServer probe;
        // The probe closes when it leaves scope, so the port is free again but not held.
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // A port found free may be taken by another program before the server listens on it: the server is then
    // started on another, and the failed start's message is let go.
    void startServer()
    {
        for (int tries = 0; tries < 5; ++tries) {
            // The message count before this attempt, so that a retry erases only this attempt's
            // box.
            const auto told = m_messages.requests.size();
            RunCommand(QStringLiteral("actStartWebServer"));
            // The fifth failure keeps its message, so the assertion below prints it.
            if (m_web->Active() || tries == 4)
                break;
            m_messages.requests.erase(m_messages.requests.begin() + told, m_messages.requests.end());
            AppSettings().HTTPPort = freePort();
        }
        ASSERT_TRUE(m_web->Active()) << s(m_messages.lastText());
    }

    httplib::Client client() const
    {
        // Each call gives a fresh client on the port the server actually listens on.
        httplib::Client c("127.0.0.1", m_web->Port());
        tarvik::test::Patient(c);
        return c;
    }

    // Replies are CP1251; a failed request reads as "<no reply>", so it cannot pass for an empty
    // body.
    static QString body(const httplib::Result &r) { return r ? CP1251ToQString(QByteArray::fromStdString(r->body)) : QStringLiteral("<no reply>"); }

    QString signIn(const char *account, const char *password)
    {
        httplib::Params form { { "username", account }, { "password", password }, { "rememberMe", "true" } };
        return body(client().Post("/rest/cabinet/api/v1/signin", form));
    }

    static QString tokenOf(const QString &reply)
    {
        // The first apiKey value in the reply; a reply without one gives an empty text.
        static const QRegularExpression key(QStringLiteral("\"apiKey\": \"([^\"]*)\""));
        return key.match(reply).captured(1);
    }

    QString accountInfo(const QString &token)
    {
        return body(client().Get("/rest/cabinet/api/v1/account-info?cabinetApiKey=" + token.toStdString()));
    }

    // Counts the tokens of every customer.
    int tokenRows() { return m_dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_TOKEN")).toInt(); }

    static QString deviceOf(const QString &reply)
    {
        static const QRegularExpression key(QStringLiteral("\"deviceToken\": \"([^\"]*)\""));
        return key.match(reply).captured(1);
    }

    static QString expectedSignIn(const QString &token, const QString &account, const QString &name,
        const QString &device)
    {
        // Expiry is a whole day count from 30 December 1899: 10 March 2024 is day 45361, and
        // thirty more gives 45391, that is 9 April 2024.
        const int expiry = int(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10))) + 30;
        return QStringLiteral("{\"token\": {\"apiKey\": \"%1\",\"expiresAfter\": %2,\"activeSign\": 1},\"accNo\": \"%3\","
                              "\"clientName\": \"%4\",\"authorities\": [],\"deviceToken\": \"%5\"}")
            .arg(token)
            .arg(expiry)
            .arg(account, name, device);
    }

    static QString sampleSignIn(const QString &account)
    {
        // The reply to every failed sign-in: a fixed key, expiresAfter -1, and the account echoed
        // back as it was sent.
        return QStringLiteral("{\"token\": {\"apiKey\": \"mock_auth_07\",\"expiresAfter\": -1,\"activeSign\": 1},"
                              "\"accNo\": \"%1\",\"clientName\": \"Sample Company\",\"authorities\": []}")
            .arg(account);
    }

    // Members are built in this order: data, a window with settings of its own, the message fake,
    // then the clock. They are torn down in reverse, after TearDown has let go of the web and data
    // modules.
    DataFixture m_data { GetParam() };
    tarvik::test::MainWindowScope m_window;
    FakeMessageService m_messages;
    FakeClock m_clock { QDateTime(QDate(2024, 3, 10), QTime(12, 0)) };
    std::unique_ptr<TDMR> m_dmr;
    std::unique_ptr<TdmWeb> m_web;
};
