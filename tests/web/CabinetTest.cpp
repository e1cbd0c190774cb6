/*
 * Tests the subscriber cabinet's HTTP server end to end on both engines. The tests cover sign-in
 * with initial and set passwords, account information and its order, balances worked out from the
 * recalculation queue, races with operator changes and with queue workers, JSON a reader accepts,
 * headers, parameter decoding, what the event monitor shows, surviving malformed requests and
 * database errors, requests running beside the interface thread, a real curl client, and starting
 * and stopping by the settings. The race tests hook each server database connection and park a
 * server thread at a chosen statement while the test thread changes data, then release it through
 * a condition variable.
 */
#include "CabinetFixture.h"

#include "ApplicationHint.h"
#include "ClosedMonthsAnswer.h"
#include "uCommon.h"
#include "MonitorLines.h"
#include "SecondSession.h"
#include "dmuWebServer.h"
#include "frmuBugDebug.h"
#include "uLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

TEST_P(CabinetServer, InitialPasswordsAreContractDatesAndSignInGivesAToken)
{
    // The hook must be set before it is called.
    ASSERT_TRUE(bool(m_dmr->InitEmptyWebPasswords));
    // Customers without a web password get the digest of their contract date written as yyyyMMdd:
    // 5 March 2019 gives "20190305".
    m_dmr->InitEmptyWebPasswords();
    TADOConnection *db = m_dmr->dbConnection();
    EXPECT_EQ(db->SelectValue(QStringLiteral("select PASSW from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toString(),
        digest("20190305"));
    // No contract date means no password.
    EXPECT_TRUE(isNullValue(db->SelectValue(QStringLiteral("select PASSW from ZOLT.CUSTOMER where CUSTOMER_ID = 3"))));

    startServer();
    // The status hint names the port that was actually bound.
    EXPECT_EQ(s(ApplicationHint()), s(QStringLiteral("HTTP Server started. Port:%1").arg(m_web->Port())));
    const QString reply = signIn("1001", "20190305");
    const QString token = tokenOf(reply);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch()) << s(reply);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(deviceOf(reply)).hasMatch()) << s(reply);
    // The surname Пе"тр\ов comes back JSON-escaped, followed by the initials.
    EXPECT_EQ(s(reply),
        s(expectedSignIn(token, QStringLiteral("1001"), QStringLiteral("Пе\\\"тр\\\\ов А.Б."), deviceOf(reply))));
    // The key is stored against customer 1.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER_TOKEN where TOKEN_ID = :P_T"),
                    ParamsOf({ { QStringLiteral("P_T"), token } }))
                  .toInt(),
        1);

    // Two sign-ins at the same moment get two tokens.
    const QString again = tokenOf(signIn("1001", "20190305"));
    EXPECT_NE(s(again), s(token));
    // Both keys stay stored.
    EXPECT_EQ(tokenRows(), 2);

    // Account numbers and passwords that do not match get the sample reply and no token.
    EXPECT_EQ(s(signIn("1001", "20190306")), s(sampleSignIn(QStringLiteral("1001"))));
    // Quotes in the account number match no customer and come back only as echoed text.
    EXPECT_EQ(s(signIn("1001' or '1'='1", "x")), s(sampleSignIn(QStringLiteral("1001' or '1'='1"))));
    EXPECT_EQ(s(signIn("9999", "20190305")), s(sampleSignIn(QStringLiteral("9999"))));
    // Failed sign-ins store no row.
    EXPECT_EQ(tokenRows(), 2);
}

TEST_P(CabinetServer, AccountInformationListsServicesAndDocumentsUntilTheTokenExpires)
{
    // Setting a password directly replaces any contract-date default.
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("пароль"), 1));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    // The form carries the password as its CP1251 bytes.
    const QString token = tokenOf(signIn("1001", QStringToCP1251(QStringLiteral("пароль")).constData()));
    ASSERT_FALSE(token.isEmpty());
    // The balance is the stored DEBT_SUM. Services appear with state as true or false. Documents
    // run newest first: 12 from 2024 before 11 from 2019.
    EXPECT_EQ(s(accountInfo(token)),
        "{\"accountNo\": \"1001\",\"clientName\": \"Пе\\\"тр\\\\ов А.Б.\",\"balance\": -123.5,\"services\": ["
        "{\"subscrServiceId\": 901,\"serviceName\": \"Кабельное ТВ\",\"state\": true},"
        "{\"subscrServiceId\": 902,\"serviceName\": \"Интернет\",\"state\": false}],\"documents\": ["
        "{\"docId\": 12,\"docName\": \"Счёт\",\"docUrl\": \"http://x/12\",\"docDate\": \"2024-02-01\"},"
        "{\"docId\": 11,\"docName\": \"Договор\",\"docUrl\": \"http://x/11\",\"docDate\": \"2019-03-05\"}]}");

    const QString second = tokenOf(signIn("1002", "p2"));
    EXPECT_EQ(s(accountInfo(second)),
        "{\"accountNo\": \"1002\",\"clientName\": \"Иванов А.Б.\",\"balance\": 0,\"services\": [],\"documents\": []}");

    // Unknown and missing keys get an empty body with status 200.
    const httplib::Result unknown = client().Get("/rest/cabinet/api/v1/account-info?cabinetApiKey=nope");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 200);
    EXPECT_EQ(unknown->body, "");
    // An empty key and no key at all are answered the same way.
    EXPECT_EQ(s(accountInfo(QString())), "");
    EXPECT_EQ(body(client().Get("/rest/cabinet/api/v1/account-info")).toStdString(), "");

    // Thirty days on the token still holds; a moment later it does not.
    m_clock.setNow(QDateTime(QDate(2024, 4, 9), QTime(0, 0)));
    EXPECT_FALSE(accountInfo(token).isEmpty());
    m_clock.setNow(QDateTime(QDate(2024, 4, 9), QTime(0, 0, 1)));
    EXPECT_EQ(s(accountInfo(token)), "");
}

// Newest first: of one day's documents, the one added last.
TEST_P(CabinetServer, DocumentsComeNewestFirstTheLastAddedOfADayFirst)
{
    TADOConnection *db = m_dmr->dbConnection();
    // Documents 21 and 22 share a date, and 22 was added last.
    const struct
    {
        int id;
        QVariant date;
    } docs[] = { { 20, QDateTime(QDate(2023, 5, 1), QTime(0, 0)) }, { 21, QDateTime(QDate(2024, 2, 1), QTime(0, 0)) },
        { 22, QDateTime(QDate(2024, 2, 1), QTime(0, 0)) } };
    // Customer 2 has no documents from SetUp, so these three are everything the reply lists.
    for (const auto &d : docs)
        db->Execute(QStringLiteral("insert into ZOLT.CUST_DOC (CUST_DOC_ID, CUSTOMER_ID, DOC_URL, DOC_NAME, DOC_DATE) "
                                   "values (:P_ID, 2, 'u', 'd', :P_DATE)"),
            ParamsOf({ { QStringLiteral("P_ID"), d.id }, { QStringLiteral("P_DATE"), d.date } }));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    const QString token = tokenOf(signIn("1002", "p2"));
    ASSERT_FALSE(token.isEmpty());
    const auto doc = [](int id, const char *date) {
        return QStringLiteral("{\"docId\": %1,\"docName\": \"d\",\"docUrl\": \"u\",\"docDate\": \"%2\"}")
            .arg(id)
            .arg(QLatin1String(date));
    };
    // 22 comes before 21 on the same date, then the older 20.
    EXPECT_EQ(s(accountInfo(token)),
        s(QStringLiteral("{\"accountNo\": \"1002\",\"clientName\": \"Иванов А.Б.\",\"balance\": 0,\"services\": [],"
                         "\"documents\": [")
            + QStringList { doc(22, "2024-02-01"), doc(21, "2024-02-01"), doc(20, "2023-05-01") }.join(QLatin1Char(','))
            + QStringLiteral("]}")));
}

// A payment's customer waits in the recalculation queue until the program works it off (the customer list's refresh,
// leaving a payment document, the next login): meanwhile the subscriber reads the debt the queue will give him.
namespace {

// Customer 1002 owes 50 from before January and 31 a month for a service since January; March is open.
void owesForAService(TADOConnection *db)
{
    // INIT_DATE starts accounting in January and ACC_DATE makes March the open month. The tariff
    // of 31 covers every date used, and the subscription runs from 1 January.
    for (const char *sql : { "delete from ZOLT.MAIN_CFG",
             "insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, INIT_DATE, ACC_DATE, DEBTMODE) "
             "values (1, 1, '2024-01-01 00:00:00', '2024-03-01 00:00:00', 0)",
             "insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
             "values (1, 901, '2000-01-01 00:00:00', '4712-12-31 00:00:00', 31)",
             "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (3, 2, 901, 1)",
             "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, DATE_TO) "
             "values (3, 2, 3, 901, '2024-01-01 00:00:00', '4712-12-31 00:00:00')",
             "update ZOLT.CUSTOMER set START_DEBT_SUM = 50, CUST_STATE = 1 where CUSTOMER_ID = 2" })
        db->Execute(QString::fromUtf8(sql));
}

QString balanceOf(const QString &accountInfo)
{
    static const QRegularExpression balance(QStringLiteral("\"balance\": ([^,]*),"));
    // The text between "balance": and the next comma, for example "69.66"; this needs a field to
    // follow the balance.
    return balance.match(accountInfo).captured(1);
}

} // namespace

TEST_P(CabinetServer, TheBalanceCountsPaymentsWhoseRecalculationIsStillQueued)
{
    TADOConnection *db = m_dmr->dbConnection();
    owesForAService(db);
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    const QString token = tokenOf(signIn("1002", "p2"));
    ASSERT_FALSE(token.isEmpty());
    // What the cabinet reports, set against what the table holds.
    const auto shown = [&] { return balanceOf(accountInfo(token)); };
    const auto stored = [&] {
        // FloatToDotText gives the same text as the reply, so the two compare as strings.
        return FloatToDotText(
            db->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 2")).toDouble());
    };
    const QDate march(2024, 3, 1);
    // Receives each new payment's id; the value is never checked.
    int payment = 0;
    // Mode 0 charges the closed January and February: 50 + 2 × 31 = 112. Mode 1 adds the open
    // March: 143. The payments of 30 and 12.34 then leave 112 − 42.34 = 69.66 and 143 − 42.34 =
    // 100.66.
    const struct
    {
        int debtMode;
        const char *before, *after;
    } modes[] = {
        // Charged for the closed months; in prepayment the open month is owed too.
        { 0, "112", "69.66" },
        { 1, "143", "100.66" },
    };
    for (const auto &mode : modes) {
        // SCOPED_TRACE names the mode in any failure inside the loop.
        SCOPED_TRACE(mode.debtMode);
        db->Execute(QStringLiteral("update ZOLT.MAIN_CFG set DEBTMODE = %1").arg(mode.debtMode));
        // The previous round's payments go, so each mode starts from the start debt alone.
        db->Execute(QStringLiteral("delete from ZOLT.PAYMENT where CUSTOMER_ID = 2"));
        {
            // The previous mode's payments, February's among them, are taken away by the test itself: its
            // recalculation is agreed to move the closed months.
            const TClosedMonthsAgreement agreed(*m_dmr, TClosedMonthsAnswer { march, QDate(2024, 1, 1), true });
            // The agreement lasts only for this block, so only this recalculation is allowed to
            // move closed months.
            m_dmr->RecalcAllCustomers(QDateTime(march, QTime(0, 0)), mode.debtMode);
        }
        // ASSERT stops the test if the starting debt is off, since every later figure builds on
        // it.
        ASSERT_EQ(s(stored()), mode.before);
        EXPECT_EQ(s(shown()), mode.before);

        // The cashier stores two payments, one dated in a closed month (asked, "Да"); the queue is not worked yet.
        {
            const TClosedMonthsAgreement agreed(*m_dmr, TClosedMonthsAnswer { march, QDate(2024, 2, 15), true });
            // 15 February lies before the open month, so the closed-months question comes up and
            // the agreement answers it.
            ASSERT_TRUE(m_dmr->newSingleCustomerPayment(
                2, 0, payment, {}, 30, QDate(2024, 2, 15), QStringLiteral("1"), -1, march));
        }
        // This payment falls in the open March and needs no agreement.
        ASSERT_TRUE(m_dmr->newSingleCustomerPayment(
            2, 0, payment, {}, 12.34, QDate(2024, 3, 5), QStringLiteral("2"), -1, march));
        const auto queued
            = [&] { return db->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(); };
        const int waiting = queued();
        // Storing a payment queues the customer instead of rewriting DEBT_SUM.
        EXPECT_GT(waiting, 0);
        EXPECT_EQ(s(shown()), mode.after) << "the subscriber sees his payments";
        EXPECT_EQ(s(stored()), mode.before) << "the cabinet writes nothing";
        // Reading the cabinet leaves the queue as it was.
        EXPECT_EQ(queued(), waiting);

        // The program works the queue off: the same figure, stored.
        m_dmr->CheckInvalidCustDebt(mode.debtMode, march);
        EXPECT_EQ(s(stored()), mode.after);
        EXPECT_EQ(s(shown()), mode.after);
    }
}

// The replies read by a JSON reader, as a subscriber's program reads them: every text as it is stored, whatever its
// characters, and every number a number.
// The account's row is read, then the queue its debt is worked out from. Another workplace that works the queue off
// in between (its list refreshed, a payment window left) must not leave the subscriber the stored debt from before
// his payments, with nothing queued any more to correct it.
TEST_P(CabinetServer, TheBalanceIsReadAsOfOneMomentWhileAnotherWorkplaceWorksTheQueue)
{
    TADOConnection *db = m_dmr->dbConnection();
    owesForAService(db);
    const QDate march(2024, 3, 1);
    // Sets the mode-0 starting debt of 112; the same two payments then make 69.66 the expected
    // balance.
    m_dmr->RecalcAllCustomers(QDateTime(march, QTime(0, 0)), 0);
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    int payment = 0;
    {
        const TClosedMonthsAgreement agreed(*m_dmr, TClosedMonthsAnswer { march, QDate(2024, 2, 15), true });
        ASSERT_TRUE(
            m_dmr->newSingleCustomerPayment(2, 0, payment, {}, 30, QDate(2024, 2, 15), QStringLiteral("1"), -1, march));
    }
    ASSERT_TRUE(
        m_dmr->newSingleCustomerPayment(2, 0, payment, {}, 12.34, QDate(2024, 3, 5), QStringLiteral("2"), -1, march));

    // The cabinet's reading stops before the queue is read, once, until the queue has been worked off.
    std::mutex mutex;
    std::condition_variable resumed;
    std::atomic<bool> held { false };
    bool worked = false;
    // Installed for each connection the server opens. The shared flag is captured by value, so the
    // hook keeps it alive and only the first reading across all connections waits.
    TdmWeb::Server::OnConnectionOpened = [&, armed = std::make_shared<std::atomic<bool>>(true)](TADOConnection &c) {
        // Parks the reading just before it asks the queue for its earliest date, after it has read
        // the customer row.
        holdBefore(c, QStringLiteral("select min(DATE_FROM) from ZOLT.INVALIDCUSTDEBT"), [&, armed] {
            // exchange turns the flag off atomically, so only one reading waits.
            if (!armed->exchange(false))
                return;
            held = true;
            std::unique_lock lock(mutex);
            // The server thread waits here until the test says the queue has been worked off.
            resumed.wait(lock, [&] { return worked; });
        });
    };
    // The deleter clears the static hook however the test ends, early assertions included, so
    // later tests run unhooked.
    const std::shared_ptr<void> unhook(nullptr, [](void *) { TdmWeb::Server::OnConnectionOpened = nullptr; });
    startServer();
    const QString token = tokenOf(signIn("1002", "p2"));
    ASSERT_FALSE(token.isEmpty());

    QString reply;
    // The request runs on its own thread because a server thread will block inside it.
    std::thread subscriber([&] { reply = accountInfo(token); });
    // The interface thread keeps processing events while it waits up to 30 seconds for the server
    // to park.
    const bool reached = QTest::qWaitFor([&] { return held.load(); }, 30000);
    // The queue is worked off only while the reading is parked between its row read and its queue
    // read.
    if (reached)
        m_dmr->CheckInvalidCustDebt(0, march);
    {
        // Released whether or not the hold was reached, so the request thread never waits forever
        // and join returns.
        std::lock_guard lock(mutex);
        worked = true;
    }
    resumed.notify_all();
    subscriber.join();
    // Asserted only after join, so no thread is left running when an assertion ends the test.
    ASSERT_TRUE(reached);
    ASSERT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
    EXPECT_EQ(
        s(FloatToDotText(
            db->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 2")).toDouble())),
        "69.66");
    // The parked reading must report 112 − 30 − 12.34, not the stored debt from before the
    // payments.
    EXPECT_EQ(s(balanceOf(reply)), "69.66") << s(reply);
    // The reading left nothing open: the next one reads the stored debt, and the database takes writes.
    EXPECT_EQ(s(balanceOf(accountInfo(token))), "69.66");
    // A write after the readings shows they left no lock or transaction open; 69.66 − 9.66 = 60.
    ASSERT_TRUE(
        m_dmr->newSingleCustomerPayment(2, 0, payment, {}, 9.66, QDate(2024, 3, 6), QStringLiteral("3"), -1, march));
    EXPECT_EQ(s(balanceOf(accountInfo(token))), "60");
}

// The operator gives a customer a new password to shut out whoever knows the old one, or deletes the customer. A
// sign-in that found the old password just before must not store its key afterwards: it is refused as a wrong
// password is, and the new password signs in.
TEST_P(CabinetServer, ASignInWhosePasswordOrCustomerGoesMeanwhileGetsNoKey)
{
    // Customers 2 and 3 get passwords, so each case has a sign-in to park.
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("old2"), 2));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("old3"), 3));
    // The sign-in armed stops once just after it has found the password, until the operator's change is stored.
    std::mutex mutex;
    std::condition_variable resumed;
    std::atomic<bool> armed { false }, held { false };
    bool changed = false;
    TdmWeb::Server::OnConnectionOpened = [&](TADOConnection &c) {
        // One flag per connection, set when a statement is about to run and read when it
        // completes.
        const auto due = std::make_shared<bool>(false);
        // Marks the customer-and-password lookup by the start of its SQL text.
        c.OnWillExecute = [due](TADOConnection &, const TExecuteInfo &info) {
            *due = info.CommandText.startsWith(QLatin1String("select C.CUSTOMER_ID, CONCAT(C.SURNAME"));
        };
        c.OnExecuteComplete = [&, due](TADOConnection &, double, const QString &, TEventStatus) {
            // Only the lookup waits, and only once per case: exchange disarms the hook for every
            // later statement.
            if (!*due || !armed.exchange(false))
                return;
            held = true;
            std::unique_lock lock(mutex);
            // The server thread waits here with the old password already found.
            resumed.wait(lock, [&] { return changed; });
        };
    };
    const std::shared_ptr<void> unhook(nullptr, [](void *) { TdmWeb::Server::OnConnectionOpened = nullptr; });
    startServer();

    const struct
    {
        const char *what, *account, *password;
        std::function<bool()> change;
    } cases[] = {
        { "a new password", "1002", "old2", [&] { return m_web->SetCustomerWebPassword(QStringLiteral("new2"), 2); } },
        { "the customer deleted", "1003", "old3", [&] { return m_dmr->DeleteCustomer(3); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case; armed is set last, so nothing parks before the flags are clean.
        held = false;
        changed = false;
        armed = true;
        QString reply;
        // Signs in on its own thread, since the server will block inside that sign-in.
        std::thread subscriber([&] { reply = signIn(c.account, c.password); });
        const bool reached = QTest::qWaitFor([&] { return held.load(); }, 30000);
        // The change is made only while the sign-in is parked; a missed hold skips it.
        const bool stored = reached && c.change();
        {
            std::lock_guard lock(mutex);
            changed = true;
        }
        resumed.notify_all();
        subscriber.join();
        ASSERT_TRUE(reached);
        ASSERT_TRUE(stored);
        // The parked sign-in is refused like a wrong password and gets the sample reply.
        EXPECT_EQ(s(reply), s(sampleSignIn(QString::fromLatin1(c.account))));
        // No token is stored in either case, even though the old password had been found.
        EXPECT_EQ(tokenRows(), 0);
    }
    // Customer 3 is gone; customer 2's new password signs in normally.
    const QString token = tokenOf(signIn("1002", "new2"));
    ASSERT_EQ(token.size(), 32);
    EXPECT_TRUE(accountInfo(token).startsWith(QLatin1String("{\"accountNo\": \"1002\"")));
    // The old password no longer does.
    EXPECT_EQ(s(signIn("1002", "old2")), s(sampleSignIn(QStringLiteral("1002"))));
}

TEST_P(CabinetServer, AJsonReaderReadsTheStoredTextsAndNumbers)
{
    TADOConnection *db = m_dmr->dbConnection();
    // A quote and a backslash that a JSON writer must escape, among letters of several alphabets.
    const QString surname = QStringLiteral("Łukasz-Ўсцінаў \"€\" \\ ǅ");
    // A tab, a newline and a character outside the basic plane, inside a document name.
    const QString docName = QStringLiteral("Акт\tсверки 😀\n№ 5");
    db->Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = :P_S, DEBT_SUM = 1234567.89 where CUSTOMER_ID = 1"),
        ParamsOf({ { QStringLiteral("P_S"), surname } }));
    db->Execute(QStringLiteral("update ZOLT.CUST_DOC set DOC_NAME = :P_N where CUST_DOC_ID = 12"),
        ParamsOf({ { QStringLiteral("P_N"), docName } }));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p1"), 1));
    startServer();
    const auto read = [](const QString &reply) {
        QJsonParseError error;
        // A parse error is reported with the reply, and the empty object that comes back makes
        // later lookups fail too.
        const QJsonDocument json = QJsonDocument::fromJson(reply.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << s(error.errorString()) << " in " << s(reply);
        return json.object();
    };
    const QString in = signIn("1001", "p1");
    const QJsonObject signedIn = read(in);
    EXPECT_EQ(s(signedIn[QStringLiteral("clientName")].toString()), s(surname + QStringLiteral(" А.Б.")));
    // expiresAfter must be a JSON number, not a quoted text.
    EXPECT_TRUE(signedIn[QStringLiteral("token")][QStringLiteral("expiresAfter")].isDouble());

    const QJsonObject account = read(accountInfo(tokenOf(in)));
    EXPECT_EQ(s(account[QStringLiteral("clientName")].toString()), s(surname + QStringLiteral(" А.Б.")));
    EXPECT_TRUE(account[QStringLiteral("balance")].isDouble());
    // The balance keeps its cents as a number.
    EXPECT_EQ(account[QStringLiteral("balance")].toDouble(), 1234567.89);
    const QJsonArray services = account[QStringLiteral("services")].toArray();
    ASSERT_EQ(services.size(), 2);
    EXPECT_EQ(services[0][QStringLiteral("subscrServiceId")].toDouble(), 901);
    EXPECT_EQ(services[0][QStringLiteral("state")], QJsonValue(true));
    EXPECT_EQ(services[1][QStringLiteral("state")], QJsonValue(false));
    const QJsonArray documents = account[QStringLiteral("documents")].toArray();
    ASSERT_EQ(documents.size(), 2);
    // Document 12 is the newest, so it comes first.
    EXPECT_EQ(documents[0][QStringLiteral("docId")].toDouble(), 12);
    EXPECT_EQ(s(documents[0][QStringLiteral("docName")].toString()), s(docName));
    EXPECT_EQ(s(documents[0][QStringLiteral("docDate")].toString()), "2024-02-01");
}

TEST_P(CabinetServer, ACustomerWithoutInitialsIsNamedByTheSurname)
{
    // Initials are set to null.
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set INITIALS = null where CUSTOMER_ID = 3"));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p3"), 3));
    startServer();
    const QString reply = signIn("1003", "p3");
    const QString token = tokenOf(reply);
    ASSERT_FALSE(token.isEmpty()) << s(reply);
    // The name is the surname and a trailing space, where the initials would follow.
    EXPECT_EQ(s(reply), s(expectedSignIn(token, QStringLiteral("1003"), QStringLiteral("Без договора "), deviceOf(reply))));
    EXPECT_EQ(s(accountInfo(token)),
        "{\"accountNo\": \"1003\",\"clientName\": \"Без договора \",\"balance\": 0,\"services\": [],"
        "\"documents\": []}");
}

TEST_P(CabinetServer, RepliesCarryTheirHeadersAndUnknownPathsAnError)
{
    startServer();
    httplib::Client c = client();
    const httplib::Result root = c.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    // The root body is the banner, as CP1251 bytes.
    EXPECT_EQ(QByteArray::fromStdString(root->body), QStringToCP1251(QStringLiteral("HTTP сервер v 1.0")));
    const std::pair<const char *, const char *> headers[] = {
        { "Content-Encoding", "windows-1251" },
        { "Content-Language", "ru" },
        { "Content-Type", "application/json; charset=windows-1251" },
        { "Cache-Control", "no-cache" },
        { "Access-Control-Allow-Origin", "*" },
    };
    // The root reply carries every one of these headers with exactly this value.
    for (const auto &[name, value] : headers)
        EXPECT_EQ(root->get_header_value(name), value) << name;

    // Any other path, including a known one with an extra segment, gets the body "Error".
    for (const char *path : { "/favicon.ico", "/rest/cabinet/api/v1", "/rest/cabinet/api/v1/signin/x" })
        EXPECT_EQ(s(body(c.Get(path))), "Error") << path;
    // HEAD on a known path gets 200 and the headers, but no body.
    const httplib::Result head = c.Head("/rest/cabinet/api/v1/signin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->get_header_value("Content-Language"), "ru");
    // Other methods get the server library's own reply, and the server carries on.
    const httplib::Result put = c.Put("/", "x", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_NE(put->status, 200);
    // The next request is still served.
    EXPECT_EQ(s(body(c.Get("/x"))), "Error");
}

TEST_P(CabinetServer, ParametersAreDecodedAsUtf8OrCp1251)
{
    startServer();
    httplib::Client c = client();
    // Escapes go out as written, so the server sees exactly these bytes.
    c.set_url_encode(false);
    // "И" in UTF-8, then in CP1251; a malformed escape stays as it came.
    EXPECT_EQ(s(body(c.Get("/rest/cabinet/api/v1/signin?username=%D0%98&password=x"))), s(sampleSignIn(QStringLiteral("И"))));
    EXPECT_EQ(s(body(c.Get("/rest/cabinet/api/v1/signin?username=%C8&password=x"))), s(sampleSignIn(QStringLiteral("И"))));
    // "%2x" is no valid escape and stays as it is, "+" becomes a space, and "%22" becomes a quote
    // that the reply escapes.
    EXPECT_EQ(s(body(c.Get("/rest/cabinet/api/v1/signin?username=a%2x+b%22&password=x"))),
        s(sampleSignIn(QStringLiteral("a%2x b\\\""))));

    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("Ёж"), 2));
    // The password's digest is of its CP1251 bytes whichever way the form sent it.
    EXPECT_EQ(tokenOf(body(c.Get("/rest/cabinet/api/v1/signin?username=1002&password=%D0%81%D0%B6"))).size(), 32);
    EXPECT_EQ(tokenOf(body(c.Get("/rest/cabinet/api/v1/signin?username=1002&password=%A8%E6"))).size(), 32);
}

TEST_P(CabinetServer, PasswordsNeverReachTheEventMonitor)
{
    // Saved here and restored below, so later tests see the monitor settings as they were.
    const bool debug = IsDebugMode(), monitor = IsSqlMonitorOn();
    SetDebugMode(true);
    SetSqlMonitor(true);
    // The monitor window is opened with both switches on.
    TfrmBugDebug *events = ShowEventMonitor();
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("Zx-secret"), 2));
    startServer();
    signIn("1002", "Zx-secret");
    signIn("1002", "wrong-secret");
    // Waits until both responses, one per sign-in, are in the log before reading its text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return events->memoEvents->toPlainText().count(QStringLiteral("Response ")) >= 2; }, 5000));
    const QString text = events->memoEvents->toPlainText();
    events->close();
    SetDebugMode(debug);
    SetSqlMonitor(monitor);
    // The password is masked both where it is logged beside the customer id and where it is logged
    // as a request parameter.
    EXPECT_TRUE(text.contains(QStringLiteral("custId: 2 passw: ***"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("param password=***"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("param username=1002"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Found customerId 2"))) << s(text);
    // Neither the plain password nor its digest appears anywhere in the log.
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << s(text);
    EXPECT_FALSE(text.contains(digest("Zx-secret"))) << s(text);
}

TEST_P(CabinetServer, EveryServerEventAndRequestReachesTheEventMonitorInOrder)
{
    const bool debug = IsDebugMode(), monitor = IsSqlMonitorOn();
    SetDebugMode(true);
    SetSqlMonitor(true);
    TfrmBugDebug *events = ShowEventMonitor();
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p2"), 2));
    startServer();
    const QString port = QString::number(m_web->Port());
    {
        httplib::Client c = client();
        c.set_url_encode(false);
        // A cookie with two pairs and a From header, to see each one logged on a line of its own.
        const httplib::Headers headers { { "Cookie", "a=1; b=2" }, { "From", "abonent@example.org" } };
        ASSERT_TRUE(c.Post("/rest/cabinet/api/v1/signin", headers, "username=1002&password=p2&rememberMe=true",
            "application/x-www-form-urlencoded"));
        // An unknown path with a UTF-8 escape in its parameter; the log shows the parameter
        // decoded.
        ASSERT_TRUE(c.Get("/nowhere?x=%D0%98"));
        // DELETE goes through the other-command path.
        ASSERT_TRUE(c.Delete("/"));
    }
    // Stopping writes the disconnect line, which marks the end of the log.
    RunCommand(QStringLiteral("actStopWebServer"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return events->memoEvents->toPlainText().contains(QLatin1String("HTTP Server Disconnect")); }, 5000));
    const QString text = events->memoEvents->toPlainText();
    events->close();
    SetDebugMode(debug);
    SetSqlMonitor(monitor);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The logged sign-in reply holds a random key, so it is taken from the log: the first line
    // with a token response.
    const QString signInReply = lines.filter(QStringLiteral("Response {\"token\"")).value(0);
    EXPECT_TRUE(signInReply.contains(QLatin1String("\"accNo\": \"1002\""))) << s(text);
    // The test wants this empty, meaning each line was found after the one before it. The GET's
    // "From " line carries no value.
    const QString missing = missingInOrder(lines,
        { QStringLiteral("custId: 2 passw: ***"), QStringLiteral("HTTP Server AfterBind"),
            QStringLiteral("HTTP ServerBeforeListenerRun"), QStringLiteral("HTTP Server BeforeConnect"), QStringLiteral("HTTP Server Connect"),
            QStringLiteral("HTTP Server CreatePostStream"),
            QStringLiteral("HTTP ServerCommandGet: ") + port + QStringLiteral("/rest/cabinet/api/v1/signin"),
            QStringLiteral("param username=1002"), QStringLiteral("param password=***"),
            QStringLiteral("param rememberMe=true"), QStringLiteral("Cookie a=1"), QStringLiteral("Cookie b=2"),
            QStringLiteral("Host 127.0.0.1:") + port, QStringLiteral("From abonent@example.org"),
            QStringLiteral("Found customerId 2"), signInReply,
            QStringLiteral("HTTP ServerCommandGet: ") + port + QStringLiteral("/nowhere"), QStringLiteral("param x=И"),
            QStringLiteral("Host 127.0.0.1:") + port, QStringLiteral("From "), QStringLiteral("Response Error"),
            QStringLiteral("HTTP Server CommandOther"), QStringLiteral("HTTP Server Disconnect") });
    EXPECT_TRUE(missing.isEmpty()) << "missing or out of order: " << s(missing) << "\n" << s(text);
    EXPECT_TRUE(lines.contains(QStringLiteral("HTTP Server started. Port:") + port)) << s(text);
    // A GET has no body to take in, and the refused method is not served as a command.
    EXPECT_EQ(lines.count(QStringLiteral("HTTP Server CreatePostStream")), 1) << s(text);
    // The POST and the GET are served as commands; the DELETE is not.
    EXPECT_EQ(lines.filter(QStringLiteral("HTTP ServerCommandGet: ")).size(), 2) << s(text);
}

TEST_P(CabinetServer, NoRequestStopsTheServer)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p1"), 1));
    startServer();
    const QString token = tokenOf(signIn("1001", "p1"));
    ASSERT_FALSE(token.isEmpty());

    // Bytes that are no request, a request cut short and a header past every limit, each on a connection of
    // its own.
    const QByteArray junk[] = { QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
        QByteArray("GET /rest/cabinet/api/v1/signin?username=1001"),
        QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-Long: ") + QByteArray(200000, 'a') + "\r\n\r\n",
        QByteArray("POST /rest/cabinet/api/v1/signin HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\nx") };
    // Each case opens a connection, writes its bytes and closes; then a normal request must still
    // get the banner.
    for (const QByteArray &bytes : junk) {
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, quint16(m_web->Port()));
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write(bytes);
        raw.waitForBytesWritten(5000);
        raw.disconnectFromHost();
        // A failure names the first 40 bytes of its case.
        EXPECT_EQ(s(body(client().Get("/"))), "HTTP сервер v 1.0") << bytes.left(40).toStdString();
    }

    // A database error inside a handler gets the server library's error reply; the next request is served.
    if (const tarvik::test::PgDatabase *pg = m_data.pg()) {
        // Only the table's owner may drop it.
        {
            // On PostgreSQL the drop goes through a separate connection to the test database;
            // connect does not open it.
            QSqlDatabase admin = pg->connect(QStringLiteral("cabinet_admin"));
            ASSERT_TRUE(admin.open());
            QSqlQuery q(admin);
            ASSERT_TRUE(q.exec(QStringLiteral("drop table ZOLT.CUST_DOC"))) << s(q.lastError().text());
        }
        // Removed after the block has closed the handle.
        QSqlDatabase::removeDatabase(QStringLiteral("cabinet_admin"));
    } else {
        // On SQLite the data module's own connection drops the table.
        m_dmr->dbConnection()->Execute(QStringLiteral("drop table ZOLT.CUST_DOC"));
    }
    // Tells the fixture to skip its reference check, which the dropped table would fail.
    m_data.skipInvariant(Invariant::References, "the documents' table is dropped to make the handler fail");
    const httplib::Result failed = client().Get("/rest/cabinet/api/v1/account-info?cabinetApiKey=" + token.toStdString());
    ASSERT_TRUE(failed);
    // Reading account information needs the dropped table, so the handler fails with status 500.
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(s(body(client().Get("/"))), "HTTP сервер v 1.0");
    // Sign-in needs no documents and still works.
    EXPECT_EQ(tokenOf(signIn("1001", "p1")).size(), 32);
    EXPECT_TRUE(m_web->Active());
}

TEST_P(CabinetServer, ConcurrentRequestsRunBesideAWriteOfTheInterfaceThread)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p1"), 1));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("p3"), 3));
    startServer();
    // The account read is another customer's than the one signing in: a customer keeps only his newest tokens.
    const QString token = tokenOf(signIn("1003", "p3"));
    // The full reply that every reading thread must get back.
    const QString expected = accountInfo(token);
    ASSERT_TRUE(expected.startsWith(QLatin1String("{\"accountNo\": \"1003\""))) << s(expected);

    std::atomic<int> wrong { 0 }, done { 0 };
    std::mutex firstWrongMutex;
    QString firstWrong;
    std::vector<std::thread> clients;
    // Eight threads of fifteen requests each: odd threads read customer 3's account, even threads
    // sign customer 1 in, 60 sign-ins in all.
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            // Each thread has a client of its own.
            httplib::Client c = client();
            for (int k = 0; k < 15; ++k) {
                const httplib::Result r = (i % 2)
                    ? c.Get("/rest/cabinet/api/v1/account-info?cabinetApiKey=" + token.toStdString())
                    : c.Post("/rest/cabinet/api/v1/signin", httplib::Params { { "username", "1001" }, { "password", "p1" } });
                const QString text = r ? CP1251ToQString(QByteArray::fromStdString(r->body)) : QString();
                // A missing reply, a status other than 200 or the wrong content counts as wrong;
                // only the first one is kept for the message.
                if (!r || r->status != 200 || ((i % 2) ? text != expected : !text.contains(QLatin1String("\"accNo\": \"1001\""))))
                {
                    ++wrong;
                    std::lock_guard lock(firstWrongMutex);
                    if (firstWrong.isEmpty())
                        firstWrong = QStringLiteral("%1 %2").arg(r ? r->status : -1).arg(text);
                }
            }
            ++done;
        });
    // Meanwhile the interface thread writes on the main connection.
    int writes = 0;
    // Thirty password writes on the interface thread while the requests run, with events processed
    // between them.
    for (int k = 0; k < 30; ++k) {
        if (m_web->SetCustomerWebPassword(QStringLiteral("w%1").arg(writes), 2))
            ++writes;
        QApplication::processEvents();
    }
    // Waits up to five minutes, with events flowing, before joining.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == 8; }, 300000));
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(wrong, 0) << s(firstWrong);
    EXPECT_EQ(writes, 30);
    // Customer 3's single token, plus customer 1's 60 sign-ins cut down to the newest MaxTokens.
    EXPECT_EQ(tokenRows(), 1 + TdmWeb::Server::MaxTokens);
    // The last write, w29 when all 30 succeed, is the password stored.
    EXPECT_EQ(m_dmr->dbConnection()->SelectValue(QStringLiteral("select PASSW from ZOLT.CUSTOMER where CUSTOMER_ID = 2")).toString(),
        WebPasswordDigest(QStringLiteral("w%1").arg(writes - 1)));
}

TEST_P(CabinetServer, CurlSignsIn)
{
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("curl-pw"), 2));
    startServer();
    QProcess curl;
    // -i prints the headers with the body; each -d field makes the request a form POST.
    curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-i"),
        QStringLiteral("http://127.0.0.1:%1/rest/cabinet/api/v1/signin").arg(m_web->Port()),
        QStringLiteral("-d"), QStringLiteral("username=1002"), QStringLiteral("-d"), QStringLiteral("password=curl-pw") });
    ASSERT_TRUE(curl.waitForStarted(10000)) << "curl is missing: ./test installs it";
    // The server answers on its own threads; the event loop stays free meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    const QString out = CP1251ToQString(curl.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String("HTTP/1.1 200"))) << s(out);
    EXPECT_TRUE(out.contains(QLatin1String("Content-Type: application/json; charset=windows-1251"))) << s(out);
    EXPECT_TRUE(out.contains(QLatin1String("Access-Control-Allow-Origin: *"))) << s(out);
    EXPECT_TRUE(out.contains(QStringLiteral("\"accNo\": \"1002\",\"clientName\": \"Иванов А.Б.\""))) << s(out);
    // Only curl's sign-in stored a token.
    EXPECT_EQ(tokenRows(), 1);
}

TEST_P(CabinetServer, TheStartCommandFollowsItsSettings)
{
    // With the server switched off in the settings, the command does not start it.
    AppSettings().useHTTP = false;
    RunCommand(QStringLiteral("actStartWebServer"));
    EXPECT_FALSE(m_web->Active());

    // A port someone else holds: the start fails with its box.
    QTcpServer holder;
    // Listening on any address takes the port on loopback too.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    AppSettings().useHTTP = true;
    AppSettings().HTTPPort = holder.serverPort();
    RunCommand(QStringLiteral("actStartWebServer"));
    EXPECT_FALSE(m_web->Active());
    // The error box names the port that failed.
    EXPECT_EQ(s(m_messages.lastText()), s(QStringLiteral("Ошибка запуска HTTP сервера, Port: %1").arg(holder.serverPort())));
    EXPECT_EQ(m_messages.requests.last().type, mtError);

    // A changed port moves the running server.
    AppSettings().HTTPPort = freePort();
    startServer();
    const int first = m_web->Port();
    AppSettings().HTTPPort = freePort();
    // Running the start command again on a running server with a new port moves the server.
    RunCommand(QStringLiteral("actStartWebServer"));
    EXPECT_TRUE(m_web->Active());
    EXPECT_NE(m_web->Port(), first);
    EXPECT_EQ(s(body(client().Get("/"))), "HTTP сервер v 1.0");
    RunCommand(QStringLiteral("actStopWebServer"));
    EXPECT_FALSE(m_web->Active());
    // After the stop nothing listens, so the request fails.
    EXPECT_FALSE(client().Get("/"));
}

TEST_P(CabinetServer, APortNoPortCanBeIsToldAndServedNowhereElse)
{
    // Typed into the settings' "Порт": 70000 was served on 4464, 0 and 65536 on any free port, with the hint
    // naming the port typed and the cabinet on no port a subscriber's program asks.
    for (const int port : { 0, 65536, 70000, -1 }) {
        // Zero, out-of-range and negative ports are each refused, with the error box naming the
        // number as it was typed.
        SCOPED_TRACE(port);
        // Cleared so the checks see only this port's message.
        m_messages.requests.clear();
        AppSettings().HTTPPort = port;
        RunCommand(QStringLiteral("actStartWebServer"));
        EXPECT_FALSE(m_web->Active());
        ASSERT_FALSE(m_messages.requests.isEmpty());
        EXPECT_EQ(s(m_messages.lastText()), s(QStringLiteral("Ошибка запуска HTTP сервера, Port: %1").arg(port)));
        EXPECT_EQ(m_messages.requests.last().type, mtError);
    }
}

// Runs every test above on SQLite and on PostgreSQL, with engineName giving each run its name.
INSTANTIATE_TEST_SUITE_P(Cabinet, CabinetServer, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
    engineName);

} // namespace
