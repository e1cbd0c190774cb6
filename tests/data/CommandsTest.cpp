/*
 * Tests the database commands of TDMR against a real database, once on SQLite and once on
 * PostgreSQL, as chosen by the test parameter. The commands cover payments, subscriptions,
 * customers, smart cards, tickets, lookups, customer state and tariffs. Each test gets a fresh
 * fixture and a connected TDMR from SetUp. The helpers write rows with bound parameters and read
 * results back as text through rows() and text(), so each expectation is a plain string compare.
 * The failure tests rename a table as the schema owner, tell the fixture to skip the invariants
 * the rename breaks, and then check that the command left nothing half-written and no transaction
 * open.
 */
#include "DataFixture.h"

#include "SqliteFunctions.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

class CommandsTest : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override
    {
        // A new DataFixture per test, so no rows carry over from another test or engine.
        m_fixture = std::make_unique<DataFixture>(GetParam());
        // A missing database peer is a failure that names ./test, never a skip.
        ASSERT_TRUE(m_fixture->isValid()) << m_fixture->error().toStdString();
        m_dmr = m_fixture->makeReadyDmr();
        // Every command test starts connected; the disconnected case logs out itself.
        ASSERT_TRUE(m_dmr->Get_DatabaseConnectStatus());
    }

    // Runs through the test's own connection, the same one the commands under test use.
    void exec(const QString &sql, const TParams &params = {}) { m_dmr->dbConnection()->Execute(sql, params); }

    // Structure changes need the schema owner: how a failing statement is brought about.
    void execAsOwner(const QString &sql)
    {
        // A second TDMR logged on as the schema owner only for this statement, then logged out, so
        // the test's connection keeps its ordinary user.
        auto owner = m_fixture->makeDmr();
        owner->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString::fromLatin1(TDMR::SchemaOwnerPassword),
                       QStringLiteral("TEST"));
        ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
        owner->dbConnection()->Execute(sql);
        owner->DbLogOut();
    }

    QVariant value(const QString &sql, const TParams &params = {})
    {
        return m_dmr->dbConnection()->SelectValue(sql, params);
    }

    int count(const QString &table, const QString &condition = {})
    {
        // The condition is passed through as it is, so callers write it with its "where".
        return m_dmr->GetRecordsCount(table, condition);
    }

    // Rows as text, one per row, columns joined by "|"; dates as dd.MM.yyyy (hh:mm when not midnight).
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(sql);
        while (q.next()) {
            QStringList cols;
            // Every column of the row, in select order.
            for (int i = 0; i < q.record().count(); ++i)
                cols << text(q.value(i));
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    static QString text(const QVariant &v)
    {
        // Both null and invalid variants print as "null", which is also how expectations spell an
        // empty column.
        if (!v.isValid() || v.isNull())
            return QStringLiteral("null");
        QDateTime d;
        // A date-time variant is taken as it is; a string goes through parseSqliteDate, so
        // SQLite's text dates and PostgreSQL's date-times print alike. A string that does not
        // parse keeps its text.
        if (v.metaType().id() == QMetaType::QDateTime)
            d = v.toDateTime();
        else if (v.metaType().id() == QMetaType::QString)
            d = parseSqliteDate(v.toString());
        // Midnight prints as a date alone, for example 15.03.2021; any other time adds hh:mm.
        if (d.isValid())
            return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd.MM.yyyy"))
                                           : d.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        // Up to 15 significant digits with no padding, so 25.5 prints as "25.5" and 10.0 as "10".
        if (v.metaType().id() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }

    // The account number is "A" followed by the id, and the surname "Фамилия" followed by the id.
    // GetClientInfo's checks depend on these, for example "A2" giving "Фамилия2 И.И.". The house
    // is null unless one is given.
    void addCustomer(int id, const QVariant &houseId = {}, const QString &flat = {})
    {
        exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, FLAT_NO, ACCOUNT_NO, SURNAME, INITIALS) "
                            "values (:ID, :H, :F, :A, :S, 'И.И.')"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("H"), houseId},
              {QStringLiteral("F"), flat},
              {QStringLiteral("A"), QStringLiteral("A%1").arg(id)},
              {QStringLiteral("S"), QStringLiteral("Фамилия%1").arg(id)}});
    }

    // The tests use type 0 for packages, 2 for connection, 3 for reconnection, and 4 and 5 for the
    // two kinds of disconnection.
    void addServ(int id, int type, const QString &descr, const QString &code)
    {
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_CODE, SERV_PACKAGE_ID) "
                            "values (:I, :D, :T, :C, -1)"),
             {{QStringLiteral("I"), id},
              {QStringLiteral("D"), descr},
              {QStringLiteral("T"), type},
              {QStringLiteral("C"), code}});
    }

    std::unique_ptr<DataFixture> m_fixture;
    std::unique_ptr<TDMR> m_dmr;
};

// ---- Payments ----

TEST_P(CommandsTest, PaymentDocumentAndPaymentTakeTheNextNumbers)
{
    // Street 2, house 5 and customer 7 give the payment a customer to point at; paysource 1 is the
    // document's source.
    exec(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (2, '12', 'Лесная')"));
    exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO) values (5, 2, '4')"));
    addCustomer(7, 5);
    m_dmr->dbConnection()->Execute(QStringLiteral(
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (1, 'Касса', 0, 0)"));
    int docId = -1;
    // On an empty table the first document takes id 1.
    ASSERT_TRUE(m_dmr->newPayDoc(1, QStringLiteral("Д-1"), docId, QStringLiteral("note"), 25.5, QDate(2021, 3, 15)));
    EXPECT_EQ(docId, 1); // the first document of an empty table
    int paymentId = -1;
    // The second argument is the customer and the last the service: -1 is stored as SERV_ID -1.
    ASSERT_TRUE(m_dmr->newCustomerPayment(docId, 7, paymentId, QString(), 12.25,
                                          QDate(2021, 3, 16), -1));
    EXPECT_EQ(paymentId, 1);
    EXPECT_EQ(m_dmr->LastPaymentSum, 12.25);
    int second = -1;
    // The single payment makes its own document, number "Д-2" dated 31 March, and takes the next
    // ids in both tables: 2 and 2.
    ASSERT_TRUE(m_dmr->newSingleCustomerPayment(7, 1, second, QString(), 10, QDate(2021, 3, 31), QStringLiteral("Д-2"), -1));
    EXPECT_EQ(second, 2);
    // No transaction is left open after the three commands.
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());

    // Document 2 was given no note, so NOTICE reads "null"; its sum 10 prints as "10".
    EXPECT_EQ(rows(QStringLiteral("select PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE "
                                  "from ZOLT.PAY_DOC order by PAY_DOC_ID")),
              QStringList({QStringLiteral("1|1|Д-1|15.03.2021|25.5|note"), QStringLiteral("2|1|Д-2|31.03.2021|10|null")}));
    EXPECT_EQ(rows(QStringLiteral("select PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM "
                                  "from ZOLT.PAYMENT order by PAYMENT_ID")),
              QStringList({QStringLiteral("1|1|7|-1|16.03.2021|12.25"), QStringLiteral("2|2|7|-1|31.03.2021|10")}));
}

TEST_P(CommandsTest, RefusedPaymentTakesItsDocumentWithIt)
{
    // With PAYMENT renamed, the payment's insert fails after its document is written. The fixture
    // is told to skip the reference and payment-list checks this rename would break.
    execAsOwner(QStringLiteral("alter table ZOLT.PAYMENT rename to PAYMENT_GONE"));
    m_fixture->skipInvariant(Invariant::References, "the payments' table is renamed away to refuse the payment");
    m_fixture->skipInvariant(Invariant::PaymentLists, "the payments' table is renamed away to refuse the payment");
    int paymentId = -1;
    EXPECT_FALSE(m_dmr->newSingleCustomerPayment(7, 1, paymentId, QString(), 10, QDate(2021, 3, 1), QStringLiteral("1"), -1));
    // The out id is left as it was, and the document is rolled back with the payment.
    EXPECT_EQ(paymentId, -1);
    EXPECT_EQ(count(QStringLiteral("PAY_DOC")), 0);
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

TEST_P(CommandsTest, CommandsAnswerNeutrallyWhenDisconnected)
{
    // Each command answers its neutral value once logged out: false, "0", -1, or a QVariant
    // holding the text "0".
    m_dmr->DbLogOut();
    int id = -1;
    EXPECT_FALSE(m_dmr->newPayDoc(1, QStringLiteral("1"), id, QString(), 1, QDate(2021, 1, 1)));
    EXPECT_FALSE(m_dmr->ActivateSubscr(true, 1, false, 0, 1, 2, QDate(), QDate(2021, 1, 1)));
    EXPECT_EQ(m_dmr->FindSubscrServId(1, 1), QVariant(QStringLiteral("0")));
    EXPECT_EQ(m_dmr->GetCustCode(1, QStringLiteral("1")), QStringLiteral("0"));
    EXPECT_EQ(m_dmr->GetStreetHouseIds(1), QStringLiteral("0"));
    QString info;
    EXPECT_EQ(m_dmr->GetClientInfo(QStringLiteral("A1"), info), -1);
    EXPECT_FALSE(m_dmr->FixTarifDates());
    EXPECT_FALSE(m_dmr->HasInvalidTarifs());
}

// ---- Subscriptions ----

TEST_P(CommandsTest, ActivationWritesTheSubscriptionWithItsPeriod)
{
    addCustomer(3);
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(20, 2, QStringLiteral("Подключение"), QStringLiteral("Пд"));
    // The arguments are: new subscription, customer 3, card flag false, card 55, service 10,
    // activating service 20, contract date 1 January 2022, start 3 February 2021. With the flag
    // false, the period gets neither the card nor the contract date: CONTRACT_TILL and DATE_TO are
    // both the open end 31.12.4712, and SMARTCARD_ID is null.
    ASSERT_TRUE(m_dmr->ActivateSubscr(true, 3, false, 55, 10, 20, QDate(2022, 1, 1), QDate(2021, 2, 3)));
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN from ZOLT.SUBSCR_SERV")),
              QStringList{QStringLiteral("1|3|10|1")});
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_HIST_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, DATE_TO, ACT_SERV_ID, "
                                  "DISACT_SERV_ID, CONTRACT_TILL, SMARTCARD_ID from ZOLT.SUBSCR_HIST")),
              QStringList{QStringLiteral("1|1|10|03.02.2021|31.12.4712|20|-1|31.12.4712|null")});
    EXPECT_EQ(m_dmr->FindSubscrServId(3, 10).toInt(), 1);
    // An unknown service gives a null variant while connected, unlike the "0" of the disconnected
    // case.
    EXPECT_TRUE(m_dmr->FindSubscrServId(3, 99).isNull());

    // A reconnection with card and contract continues the same subscription, after its period ended.
    exec(QStringLiteral("update ZOLT.SUBSCR_HIST set DATE_TO = :P_TO where SUBSCR_HIST_ID = 1"),
         {{QStringLiteral("P_TO"), QDate(2021, 4, 30)}});
    addServ(30, 3, QStringLiteral("Повторное"), QStringLiteral("Пв"));
    // The card is the customer's, active.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (55, '5505', 1)"));
    exec(QStringLiteral("insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID, IS_MAIN) values (3, 55, 1)"));
    // A reconnection with the card flag set: no new subscription row, but period 2 on subscription
    // 1 holds card 55 and the 30 June 2022 contract end.
    ASSERT_TRUE(m_dmr->ActivateSubscr(false, 3, true, 55, 10, 30, QDate(2022, 6, 30), QDate(2021, 5, 1)));
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV")), 1);
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_HIST_ID, SUBSCR_SERV_ID, DATE_FROM, ACT_SERV_ID, CONTRACT_TILL, "
                                  "SMARTCARD_ID from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 2")),
              QStringList{QStringLiteral("2|1|01.05.2021|30|30.06.2022|55")});

    // Removes the customer's subscriptions and their periods.
    m_dmr->DeleteCustSubscr(3);
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV")), 0);
    EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST")), 0);
}

TEST_P(CommandsTest, FailedActivationWritesNothing)
{
    // With no subscription to continue, a reconnection is refused and writes no period.
    addCustomer(3);
    // A reconnection without a subscription to continue is refused.
    EXPECT_FALSE(m_dmr->ActivateSubscr(false, 3, false, 0, 10, 30, QDate(), QDate(2021, 5, 1)));
    EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST")), 0);

    // A period that cannot be written takes its new subscription with it.
    execAsOwner(QStringLiteral("alter table ZOLT.SUBSCR_HIST rename to SUBSCR_HIST_GONE"));
    m_fixture->skipInvariant(Invariant::References, "the periods' table is renamed away to refuse the period");
    EXPECT_FALSE(m_dmr->ActivateSubscr(true, 3, false, 0, 10, 20, QDate(), QDate(2021, 5, 1)));
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV")), 0);
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

TEST_P(CommandsTest, SubscriptionDeleteTakesItsPeriodsOrNothing)
{
    addCustomer(3);
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(20, 2, QStringLiteral("Подключение"), QStringLiteral("Пд"));
    addServ(11, 0, QStringLiteral("Второй"), QStringLiteral("В"));
    // The two activations get subscription ids 1 and 2, in that order.
    ASSERT_TRUE(m_dmr->ActivateSubscr(true, 3, false, 0, 10, 20, QDate(), QDate(2021, 2, 3)));
    ASSERT_TRUE(m_dmr->ActivateSubscr(true, 3, false, 0, 11, 20, QDate(), QDate(2021, 2, 3)));

    // Only subscription 1 and its own period go; subscription 2 and its period stay.
    ASSERT_TRUE(m_dmr->DeleteSubscrServ(1));
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_SERV_ID from ZOLT.SUBSCR_SERV")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_SERV_ID from ZOLT.SUBSCR_HIST")), QStringList{QStringLiteral("2")});

    // The periods went first; the subscription's own refusal brings them back.
    execAsOwner(QStringLiteral("alter table ZOLT.SUBSCR_SERV rename to SUBSCR_SERV_GONE"));
    m_fixture->skipInvariant(Invariant::References, "the subscriptions' table is renamed away to refuse the delete");
    EXPECT_FALSE(m_dmr->DeleteSubscrServ(2));
    EXPECT_FALSE(m_dmr->LastCommandError().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST")), 1);
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

// ---- Customers ----

TEST_P(CommandsTest, CustomerDeleteTakesItsBalancesOrNothing)
{
    // Each seeded customer gets two PAY_ACCOUNT months, one TMP_CUST_BALANCE row and one
    // INVALIDCUSTDEBT row.
    auto seed = [this](int id) {
        addCustomer(id);
        for (int month : {4, 5})
            exec(QStringLiteral("insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE, DEBT_SUM) values (:C, :D, 20)"),
                 {{QStringLiteral("C"), id}, {QStringLiteral("D"), QDate(2024, month, 1)}});
        exec(QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE (TMP_CUST_BALANCE_ID, CUSTOMER_ID, GROUP_ID) "
                            "values (:C, :C, 1)"),
             {{QStringLiteral("C"), id}});
        exec(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) values (:C, :D)"),
             {{QStringLiteral("C"), id}, {QStringLiteral("D"), QDate(2024, 4, 1)}});
    };
    // Counts per table, in the order CUSTOMER, PAY_ACCOUNT, TMP_CUST_BALANCE, INVALIDCUSTDEBT, so
    // an untouched seeded customer reads "1,2,1,1".
    auto left = [this](int id) {
        QStringList n;
        for (const char *table : {"CUSTOMER", "PAY_ACCOUNT", "TMP_CUST_BALANCE", "INVALIDCUSTDEBT"})
            n << QString::number(count(QString::fromLatin1(table), QStringLiteral("where CUSTOMER_ID = %1").arg(id)));
        return n.join(QLatin1Char(','));
    };
    seed(7);
    seed(8);

    ASSERT_TRUE(m_dmr->DeleteCustomer(7)) << m_dmr->LastCommandError().toStdString();
    EXPECT_EQ(left(7), QStringLiteral("0,0,0,0"));
    EXPECT_EQ(left(8), QStringLiteral("1,2,1,1")) << "nobody else's rows";

    // The balances went before the customer's own row was refused: all of them come back.
    execAsOwner(QStringLiteral("alter table ZOLT.CUSTOMER rename to CUSTOMER_GONE"));
    m_fixture->skipInvariant(Invariant::References, "the customers' table is renamed away to refuse the delete");
    EXPECT_FALSE(m_dmr->DeleteCustomer(8));
    EXPECT_FALSE(m_dmr->LastCommandError().isEmpty());
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    EXPECT_EQ(count(QStringLiteral("PAY_ACCOUNT"), QStringLiteral("where CUSTOMER_ID = 8")), 2);
    EXPECT_EQ(count(QStringLiteral("TMP_CUST_BALANCE"), QStringLiteral("where CUSTOMER_ID = 8")), 1);
    EXPECT_EQ(count(QStringLiteral("INVALIDCUSTDEBT"), QStringLiteral("where CUSTOMER_ID = 8")), 1);
}

// ---- Smart cards ----

TEST_P(CommandsTest, SmartCardsAreAddedOnceAndLinkedAsMain)
{
    // Card 1001 already exists, so the batch below has to skip it.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (5, '1001', 1)"));
    // Three cards from 1000 on: 1000, 1001 and 1002. 1001 is skipped, and the two new cards take
    // ids 6 and 7 after the existing 5, both inactive.
    ASSERT_TRUE(m_dmr->AddSmartCard(QStringLiteral("1000"), 3));
    m_dmr->CommitWork();
    EXPECT_EQ(rows(QStringLiteral("select SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE from ZOLT.SMARTCARD order by SMARTCARD_ID")),
              QStringList({QStringLiteral("5|1001|1"), QStringLiteral("6|1000|0"), QStringLiteral("7|1002|0")}));
    EXPECT_TRUE(m_dmr->SmartCardExists(QStringLiteral("1002")));
    EXPECT_FALSE(m_dmr->SmartCardExists(QStringLiteral("1003")));
    // Zeros before the number are filled in before the server reads it: the same card.
    EXPECT_TRUE(m_dmr->SmartCardExists(QStringLiteral("001002")));
    // The last argument is a card id that is left out of the search, so card 7's own number does
    // not count as taken.
    EXPECT_FALSE(m_dmr->SmartCardExists(QStringLiteral("1002"), 7)) << "a card is not another card";
    // The cards 0999 and 1000: only 999 is added, and it is stored without its leading zero, as
    // the delete below shows by matching '999'.
    ASSERT_TRUE(m_dmr->AddSmartCard(QStringLiteral("0999"), 2));
    EXPECT_EQ(count(QStringLiteral("SMARTCARD")), 4) << "0999 added, 1000 skipped";
    exec(QStringLiteral("delete from ZOLT.SMARTCARD where SMARTCARD_NO = '999'"));
    m_dmr->CommitWork();
    // A number with letters is refused and adds nothing.
    EXPECT_FALSE(m_dmr->AddSmartCard(QStringLiteral("12ab"), 2));
    EXPECT_EQ(count(QStringLiteral("SMARTCARD")), 3);

    // A card that cannot be written leaves none of its batch behind.
    if (GetParam() == TestEngine::SQLite) {
        // A trigger that refuses card 2002, written in each engine's own syntax.
        execAsOwner(QStringLiteral("create trigger ZOLT.FAIL_CARD before insert on SMARTCARD when new.SMARTCARD_NO = '2002' "
                                   "begin select raise(abort, 'injected failure'); end"));
    } else {
        execAsOwner(QStringLiteral("create function ZOLT.FAIL_CARD() returns trigger language plpgsql as $$ begin "
                                   "if new.SMARTCARD_NO = '2002' then raise exception 'injected failure'; end if; "
                                   "return new; end $$"));
        execAsOwner(QStringLiteral("create trigger FAIL_CARD before insert on ZOLT.SMARTCARD "
                                   "for each row execute function ZOLT.FAIL_CARD()"));
    }
    // 2000, 2001 and 2002 are tried; 2002 fails, and the count of 3 shows that 2000 and 2001 were
    // not kept.
    EXPECT_FALSE(m_dmr->AddSmartCard(QStringLiteral("2000"), 3));
    EXPECT_EQ(count(QStringLiteral("SMARTCARD")), 3);

    addCustomer(1);
    // Each call links the card and makes it the main one, so after 5 and then 6, only 6 is marked.
    m_dmr->SetCustMainSmartCard(1, 5);
    m_dmr->SetCustMainSmartCard(1, 6);
    m_dmr->CommitWork();
    EXPECT_EQ(rows(QStringLiteral("select SMARTCARD_ID, IS_MAIN from ZOLT.CUSTOMER_SMARTCARDS order by SMARTCARD_ID")),
              QStringList({QStringLiteral("5|0"), QStringLiteral("6|1")}));
    // A card linked already keeps its mark.
    m_dmr->SetCustMainSmartCard(1, 5);
    // Relinking card 5, which is linked already, leaves both marks as they were.
    m_dmr->CommitWork();
    EXPECT_EQ(rows(QStringLiteral("select SMARTCARD_ID, IS_MAIN from ZOLT.CUSTOMER_SMARTCARDS order by SMARTCARD_ID")),
              QStringList({QStringLiteral("5|0"), QStringLiteral("6|1")}));
}

// ---- Tickets ----

TEST_P(CommandsTest, TicketNumberIsItsIdAndUpdatesKeepIt)
{
    addCustomer(4);
    int ticketId = -1;
    // Customer 4, cause 1, then the end time 10:30 and the start time 10:00, the note, the plan
    // date and the ticket date; the new id comes back as 1.
    ASSERT_TRUE(m_dmr->newCustomerTicket(4, 1, ticketId, QStringLiteral("10:30"), QStringLiteral("10:00"),
                                         QStringLiteral("Нет сигнала"), QDate(2021, 4, 2), QDate(2021, 4, 1), 1));
    EXPECT_EQ(ticketId, 1);
    // The update passes the status (3), then the end time 12:00 and the start time 11:30, so the
    // row below reads start 11:30 and end 12:00. TICKET_NO equals the id.
    ASSERT_TRUE(m_dmr->updateTicket(ticketId, QStringLiteral("Готово"), 1, 3, QStringLiteral("12:00"),
                                    QStringLiteral("11:30"), QDate(2021, 4, 3), QDate(2021, 4, 1)));
    EXPECT_EQ(rows(QStringLiteral("select TICKET_ID, TICKET_NO, CUSTOMER_ID, TICKET_CAUSE_ID, TICKET_STATUS_ID, "
                                  "TICKET_DATE, PLAN_DATE, PLAN_TIME_START, PLAN_TIME_END, NOTICE from ZOLT.TICKET")),
              QStringList{QStringLiteral("1|1|4|1|3|01.04.2021|03.04.2021|11:30|12:00|Готово")});
    // Team 1 exists without this test inserting it; team 2 does not.
    EXPECT_TRUE(m_dmr->TeamExists(1));
    EXPECT_FALSE(m_dmr->TeamExists(2));
}

// ---- Customer code and lookups ----

TEST_P(CommandsTest, CustomerCodesAndHouseLookups)
{
    // Street 2's code carries a trailing space, and street 3 has no houses.
    exec(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (2, '12 ', 'Лесная')"));
    exec(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (3, '13', 'Пустая')"));
    exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO) values (5, 2, '4')"));
    exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO) values (6, 2, '4''А')"));
    addCustomer(1, 5, QStringLiteral("7"));
    addCustomer(2, 6, QStringLiteral("8"));
    exec(QStringLiteral("update ZOLT.CUSTOMER set CUST_CODE = '12 .4.7.' where CUSTOMER_ID = 1"));

    // The house's street code and the flat are trimmed and joined by dots: "12 " with house "4"
    // and flat " 7 " gives "12.4.7". An unknown house gives "0".
    EXPECT_EQ(m_dmr->GetCustCode(5, QStringLiteral(" 7 ")), QStringLiteral("12.4.7"));
    EXPECT_EQ(m_dmr->GetCustCode(99, QStringLiteral("7")), QStringLiteral("0"));
    // The street's house ids follow a leading 0, and a street without houses gives just "0".
    EXPECT_EQ(m_dmr->GetStreetHouseIds(2), QStringLiteral("0,5,6"));
    EXPECT_EQ(m_dmr->GetStreetHouseIds(3), QStringLiteral("0"));
    // House numbers are bound: a quote in one is just a character.
    EXPECT_EQ(m_dmr->GetHouseIdsByNo(QStringLiteral("4'А")), QStringLiteral("0,6"));
    // GetHouseId gives "0" when the street has no such house.
    EXPECT_EQ(m_dmr->GetHouseId(2, QStringLiteral("4'А")), QStringLiteral("6"));
    EXPECT_EQ(m_dmr->GetHouseId(3, QStringLiteral("4")), QStringLiteral("0"));

    // The rebuild keeps the street code untrimmed and ends with a dot: customer 2 becomes "12
    // .4'А.8.", while customer 1 keeps the form set by hand above.
    m_dmr->RebuildStreetCustCodes(2);
    EXPECT_EQ(rows(QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER order by CUSTOMER_ID")),
              QStringList({QStringLiteral("12 .4.7."), QStringLiteral("12 .4'А.8.")}));

    QString info;
    EXPECT_EQ(m_dmr->GetClientInfo(QStringLiteral("A2"), info), 2);
    EXPECT_EQ(info, QStringLiteral("Фамилия2 И.И."));
    // Text that matches no account number gives -1.
    EXPECT_EQ(m_dmr->GetClientInfo(QStringLiteral("' or 1=1 --"), info), -1);

    // 0 while nobody owes; once both customers owe, the answer is 1.
    EXPECT_EQ(m_dmr->GetFirstCustCodeWithDebt(), 0);
    exec(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = 5"));
    EXPECT_EQ(m_dmr->GetFirstCustCodeWithDebt(), 1);

    // Needs the two package services added below before it answers true.
    EXPECT_FALSE(m_dmr->MoreThenOneServ());
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(11, 0, QStringLiteral("Пакет 2"), QStringLiteral("П2"));
    EXPECT_TRUE(m_dmr->MoreThenOneServ());
    EXPECT_EQ(m_dmr->GetServDescr(11), QStringLiteral("Пакет 2"));
    EXPECT_EQ(m_dmr->GetServDescr(99), QString());

    exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
                        "values (1, 11, '2020-01-01 00:00:00', '4712-12-31 00:00:00', 9)"));
    exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
                        "values (2, 10, '2021-01-01 00:00:00', '4712-12-31 00:00:00', 7)"));
    // On 1 June 2020 only service 11's tariff has started and gives 9; on 1 June 2021 the answer
    // is 7, service 10's tariff.
    EXPECT_EQ(m_dmr->GetFirstSubscrPaySum(QDate(2020, 6, 1)), 9);
    EXPECT_EQ(m_dmr->GetFirstSubscrPaySum(QDate(2021, 6, 1)), 7);
}

// ---- Customer state ----

struct StateCase
{
    const char *name;
    // Periods: serv, act serv, disact serv, from, to (empty = open).
    QList<std::tuple<int, int, int, QDate, QDate>> periods;
    // Expected CUST_STATE: 0 never connected, 1 connected, otherwise the disconnecting service's
    // id.
    int state;
    // Expected CUST_STATE_DESCR, with the date of the latest change where there is one.
    const char *descr;
    // Expected CUST_PROP, the code of the service behind the state.
    const char *codes;
};

TEST_P(CommandsTest, CustomerStateFollowsTheLatestPeriods)
{
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(11, 0, QStringLiteral("Пакет 2"), QStringLiteral("П2"));
    addServ(20, 2, QStringLiteral("Подключение"), QStringLiteral("Пд"));
    addServ(21, 3, QStringLiteral("Повторное подключение"), QStringLiteral("Пв"));
    addServ(17, 4, QStringLiteral("Отключение по заявлению"), QStringLiteral("От"));
    addServ(18, 5, QStringLiteral("Отключение за неуплату"), QStringLiteral("Дл"));
    const QDate open;
    const QList<StateCase> cases{
        {"never connected", {}, 0, "Не подключался", "Нп"},
        {"connected", {{10, 20, -1, QDate(2011, 1, 1), open}}, 1, "Подключен", "Пд"},
        {"disconnected on request",
         {{10, 20, 17, QDate(2011, 1, 1), QDate(2011, 3, 5)}},
         17,
         "Отключение по заявлению 05.03.2011",
         "От"},
        {"disconnected for debt",
         {{10, 20, 18, QDate(2011, 1, 1), QDate(2011, 3, 5)}},
         18,
         "Отключение за неуплату 05.03.2011",
         "Дл"},
        {"reconnected",
         {{10, 20, 18, QDate(2011, 1, 1), QDate(2011, 3, 5)}, {10, 21, -1, QDate(2011, 4, 2), open}},
         1,
         "Повторное подключение 02.04.2011",
         "Пв"},
    };
    // Each case gets its own customer, 101 to 105, and a subscription with the same id.
    int customer = 100;
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        ++customer;
        addCustomer(customer);
        // STATE_SGN is seeded as 1 without periods and 0 with them, so the never-connected and the
        // open cases pass only if UpdateCustState rewrites the sign.
        exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                            "values (:I, :C, 10, :S)"),
             {{QStringLiteral("I"), customer}, {QStringLiteral("C"), customer}, {QStringLiteral("S"), c.periods.isEmpty() ? 1 : 0}});
        // Period ids start at the customer id times 10 plus 1, so no two cases share one.
        int hist = customer * 10;
        for (const auto &[serv, act, disact, from, to] : c.periods)
            exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                                "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (:H, :C, :C, :S, :F, :T, :A, :D)"),
                 {{QStringLiteral("H"), ++hist},
                  {QStringLiteral("C"), customer},
                  {QStringLiteral("S"), serv},
                  {QStringLiteral("F"), from},
                  {QStringLiteral("T"), to.isValid() ? to : TDMR::OpenEndDate()},
                  {QStringLiteral("A"), act},
                  {QStringLiteral("D"), disact}});
        // Empty stored values: everything is derived and written.
        m_dmr->UpdateCustState(customer, {}, {}, {}, {});
        // A subscription whose last period has no end is expected to have sign 1, and every other
        // one 0.
        const bool open = !c.periods.isEmpty() && !std::get<4>(c.periods.last()).isValid();
        EXPECT_EQ(rows(QStringLiteral("select CUST_STATE, CUST_STATE_DESCR, CUST_PROP, ACTIVIZ_DATE from ZOLT.CUSTOMER "
                                      "where CUSTOMER_ID = %1").arg(customer)),
                  QStringList{QStringLiteral("%1|%2|%3|%4")
                                  .arg(c.state)
                                  .arg(QString::fromUtf8(c.descr), QString::fromUtf8(c.codes),
                                       c.periods.isEmpty() ? QStringLiteral("null")
                                                           : std::get<3>(c.periods.first()).toString("dd.MM.yyyy"))});
        EXPECT_EQ(value(QStringLiteral("select STATE_SGN from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = %1").arg(customer))
                      .toInt(),
                  open ? 1 : 0);
    }
}

TEST_P(CommandsTest, CustomerStateWritesOnlyWhatChanged)
{
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(11, 0, QStringLiteral("Пакет 2"), QStringLiteral("П2"));
    addServ(20, 2, QStringLiteral("Подключение"), QStringLiteral("Пд"));
    addServ(17, 4, QStringLiteral("Отключение"), QStringLiteral("От"));
    // The code pair "Пд От" has the description "Част", so its lookup can be watched.
    exec(QStringLiteral("insert into ZOLT.CUST_PROP (CUST_PROP_ID, CUST_PROP_DESCR) values ('Пд От', 'Част')"));
    addCustomer(1);
    addCustomer(2);
    exec(QStringLiteral("update ZOLT.CUSTOMER set CONTRACT_DATE = '2011-02-10 00:00:00'"));
    // All periods belong to customer 1, activated by service 20, with the subscription id equal to
    // the service.
    auto period = [&](int hist, int serv, int disact, const QDate &from, const QDate &to) {
        exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                            "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (:H, 1, :S, :S, :F, :T, 20, :D)"),
             {{QStringLiteral("H"), hist},
              {QStringLiteral("S"), serv},
              {QStringLiteral("F"), from},
              {QStringLiteral("T"), to},
              {QStringLiteral("D"), disact}});
    };
    for (int serv : {10, 11})
        exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (:S, 1, :S, 1)"),
             {{QStringLiteral("S"), serv}});
    // Service 10 runs from 1 February with no end. Service 11 runs from 1 January and was closed
    // on 5 March by service 17, so the earliest start is 1 January 2011.
    period(1, 10, -1, QDate(2011, 2, 1), TDMR::OpenEndDate());
    period(2, 11, 17, QDate(2011, 1, 1), QDate(2011, 3, 5));
    // Both customers get January and February 2011 balance rows, so a clean-up that reaches past
    // customer 1 would show.
    for (int customer : {1, 2})
        for (const char *month : {"2011-01-01 00:00:00", "2011-02-01 00:00:00"})
            exec(QStringLiteral("insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE, DEBT_SUM) values (:C, :M, 0)"),
                 {{QStringLiteral("C"), customer}, {QStringLiteral("M"), QString::fromLatin1(month)}});

    // Stored values equal to the derived ones and an unchanged earliest date: no rewrite, no clean-up, but the
    // code's description is still looked up.
    m_dmr->UpdateCustState(1, {}, {}, {}, {});
    // The values written by the first derivation are fed back below as the "stored" ones.
    const QStringList first = rows(QStringLiteral("select CUST_STATE, CUST_STATE_DESCR, CUST_PROP, CUST_PROP_DESCR "
                                                  "from ZOLT.CUSTOMER where CUSTOMER_ID = 1"));
    ASSERT_EQ(first.size(), 1);
    const QStringList parts = first.first().split(QLatin1Char('|'));
    // Two services: the codes of both, the state of whichever row came first.
    EXPECT_TRUE(parts[2] == QStringLiteral("Пд От") || parts[2] == QStringLiteral("От Пд")) << parts[2].toStdString();
    // A marker description, plus a cleared code description, to show whether the next call
    // rewrites the row or only looks up the description.
    exec(QStringLiteral("update ZOLT.CUSTOMER set CUST_STATE_DESCR = 'marker', CUST_PROP_DESCR = null where CUSTOMER_ID = 1"));
    // Same state, description and codes, with 1 January as the stored earliest date, which matches
    // the derived one: the marker stays and all 4 balance rows remain.
    m_dmr->UpdateCustState(1, parts[0].toInt(), parts[1], parts[2], QDate(2011, 1, 1));
    EXPECT_EQ(value(QStringLiteral("select CUST_STATE_DESCR from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toString(),
              QStringLiteral("marker"));
    EXPECT_EQ(count(QStringLiteral("PAY_ACCOUNT")), 4);
    if (parts[2] == QStringLiteral("Пд От")) {
        EXPECT_EQ(value(QStringLiteral("select CUST_PROP_DESCR from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toString(),
                  QStringLiteral("Част"));
    }

    // Only the earliest date changed: the row is rewritten and only this customer's rows before the contract
    // month go.
    m_dmr->UpdateCustState(1, parts[0].toInt(), parts[1], parts[2], QDate(2011, 2, 1));
    EXPECT_EQ(value(QStringLiteral("select CUST_STATE_DESCR from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toString(),
              parts[1]);
    // With 1 February passed as the stored date, the derived 1 January differs: the row is
    // rewritten, and customer 1's January row goes because it lies before the February 2011
    // contract month. Customer 2's rows all stay.
    EXPECT_EQ(rows(QStringLiteral("select CUSTOMER_ID, REL_DATE from ZOLT.PAY_ACCOUNT order by CUSTOMER_ID, REL_DATE")),
              QStringList({QStringLiteral("1|01.02.2011"), QStringLiteral("2|01.01.2011"), QStringLiteral("2|01.02.2011")}));
}

TEST_P(CommandsTest, SubscriptionSignFollowsItsLatestPeriod)
{
    addServ(10, 0, QStringLiteral("Пакет"), QStringLiteral("П"));
    addServ(20, 2, QStringLiteral("Подключение"), QStringLiteral("Пд"));
    addCustomer(1);
    // Seeded signs are opposite to the expected ones, so both must change.
    exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, 1, 10, 1)"));
    exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (2, 1, 10, 0)"));
    exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                        "DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (1, 1, 1, 10, '2011-01-01 00:00:00', "
                        "'2011-02-01 00:00:00', 20, 20)"));
    exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                        "DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (2, 1, 2, 10, '2011-03-01 00:00:00', "
                        "'4712-12-31 00:00:00', 20, -1)"));
    m_dmr->UpdateCustState(1, {}, {}, {}, {});
    // Subscription 1's last period ended on 1 February 2011, so it gets 0; subscription 2's runs
    // to the open end, so it gets 1.
    EXPECT_EQ(rows(QStringLiteral("select SUBSCR_SERV_ID, STATE_SGN from ZOLT.SUBSCR_SERV order by SUBSCR_SERV_ID")),
              QStringList({QStringLiteral("1|0"), QStringLiteral("2|1")}));
}

// ---- Tariff checks ----

TEST_P(CommandsTest, IncompleteTariffHistoriesAreCompletedAtZero)
{
    auto tarif = [&](int id, int serv, const char *from, const char *to) {
        exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                            "(:I, :S, :F, :T, 5)"),
             {{QStringLiteral("I"), id},
              {QStringLiteral("S"), serv},
              {QStringLiteral("F"), QString::fromLatin1(from)},
              {QStringLiteral("T"), QString::fromLatin1(to)}});
    };
    addServ(10, 0, QStringLiteral("ТВ"), QStringLiteral("ТВ"));
    addServ(11, 0, QStringLiteral("Радио"), QStringLiteral("Р"));
    addServ(12, 0, QStringLiteral("Кино"), QStringLiteral("К"));
    // An open-ended tariff alone leaves the history valid.
    tarif(1, 10, "2020-01-01 00:00:00", "4712-12-31 00:00:00");
    EXPECT_FALSE(m_dmr->HasInvalidTarifs());
    // Services 11 and 12 have tariffs that end, on 31 January and 28 February 2021, with nothing
    // after them.
    tarif(2, 11, "2020-01-01 00:00:00", "2021-01-31 00:00:00");
    tarif(40, 12, "2020-01-01 00:00:00", "2021-02-28 00:00:00");
    EXPECT_TRUE(m_dmr->HasInvalidTarifs());
    // Each gap is closed by a 0 tariff from the next day to 31.12.4712: 1 February for service 11
    // and 1 March for service 12. The new rows come back with ids 42 and 43, and the filter on ids
    // above 40 leaves the seeded rows out.
    m_dmr->AutoCorrectTarifs();
    EXPECT_FALSE(m_dmr->HasInvalidTarifs());
    EXPECT_EQ(rows(QStringLiteral("select TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF "
                                  "where TARIF_ID > 40 order by TARIF_ID")),
              QStringList({QStringLiteral("42|11|01.02.2021|31.12.4712|0"), QStringLiteral("43|12|01.03.2021|31.12.4712|0")}));
}

TEST_P(CommandsTest, TariffStartsLoseTheirTimeOfDay)
{
    addServ(10, 0, QStringLiteral("ТВ"), QStringLiteral("ТВ"));
    // A tariff starting at 12:30 on 1 March 2021.
    exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                        "(1, 10, :F, '4712-12-31 00:00:00', 5)"),
         {{QStringLiteral("F"), QDateTime(QDate(2021, 3, 1), QTime(12, 30))}});
    // The start keeps its day and drops the time.
    ASSERT_TRUE(m_dmr->FixTarifDates());
    EXPECT_EQ(rows(QStringLiteral("select DATE_FROM from ZOLT.TARIF")), QStringList{QStringLiteral("01.03.2021")});
}

TEST_P(CommandsTest, NewTariffEndsThePreviousOneOrChangesNothing)
{
    addServ(10, 0, QStringLiteral("ТВ"), QStringLiteral("ТВ"));
    exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                        "(1, 10, '2020-01-01 00:00:00', '4712-12-31 00:00:00', 5)"));
    int id = -1;
    // A new tariff from 1 March 2021 takes id 2 and ends the previous one on the day before, 28
    // February 2021; the new one runs to 31.12.4712.
    ASSERT_TRUE(m_dmr->AddTarif(10, 1, QDate(2021, 3, 1), 7.5, id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(rows(QStringLiteral("select TARIF_ID, DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF order by TARIF_ID")),
              QStringList({QStringLiteral("1|01.01.2020|28.02.2021|5"), QStringLiteral("2|01.03.2021|31.12.4712|7.5")}));

    // A refused tariff leaves the previous one as it was.
    id = -1;
    // A NaN sum is refused: the id is left as it was, tariff 2 keeps its open end, and no
    // transaction stays open.
    EXPECT_FALSE(m_dmr->AddTarif(10, 2, QDate(2021, 6, 1), std::numeric_limits<double>::quiet_NaN(), id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(rows(QStringLiteral("select TARIF_ID, DATE_TO from ZOLT.TARIF order by TARIF_ID")),
              QStringList({QStringLiteral("1|28.02.2021"), QStringLiteral("2|31.12.4712")}));
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsTest, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         engineName);

} // namespace
