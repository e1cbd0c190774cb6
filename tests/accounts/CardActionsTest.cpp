// The card's actions on a subscriber's accounting: which recalculation a connection or a disconnection runs for
// its date, with the balances a full recalculation would write; the whole list recalculated from the current
// row and committed; a list connected at once, sparing who has the package; the CAS block of a disconnection.
// On both engines.
#include "ClosedMonthsAnswer.h"
#include "FakeCasServer.h"
#include "SubscrFixture.h"
#include "TestSupport.h"
#include "dmuSMS.h"
#include "frmuActSubscr.h"
#include "frmuDisactSubscr.h"
#include "frmuSelectActService.h"
#include "frmuSubscrHistory.h"
#include "uSubscrActions.h"

#include "MemTable.h"
#include "ScreenCursor.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using tarvik::test::FakeCasServer;

namespace {

// A SubscrFixture run once per engine (see the instantiation at the end). Its helpers build a
// customer whose accounting is calculated and then spoiled in one known row, so that a test can
// tell which months a run rewrote.
class CardActions : public SubscrFixture
{
protected:
    // Customer 1 has had the TV package since 10 January and is calculated up to the open month; the balance of
    // 1 February is then spoiled, so that a run that rewrites it shows.
    void calculatedCustomer()
    {
        customer(1);
        subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
        // Brings PAY_ACCOUNT to what a full recalculation gives before the queue is worked off.
        fullRecalc(1);
        // The seed's own queue row worked, so that what the test's run queues and agrees to is its own.
        m_dmr->CheckInvalidCustDebt(0, QDate(2024, 3, 1));
        m_dmr->CommitWork();
        // Spoiled only after the commit, so the 999 is the stored state that the test's own run
        // starts from.
        spoilFebruary();
    }
    void spoilFebruary()
    {
        exec(QStringLiteral(
            "update ZOLT.PAY_ACCOUNT set DEBT_SUM = 999 where CUSTOMER_ID = 1 and REL_DATE = '2024-02-01 00:00:00'"));
    }
    // The stored February balance; while it is 999, no run has rewritten it.
    double february() { return payAccount(1).at(QStringLiteral("2024-02-01")); }
    // The balance the open month (March) starts with, which February's close wrote: spoiled, a run that rewrites
    // the closed months from February on shows.
    void spoilMarch()
    {
        exec(QStringLiteral(
            "update ZOLT.PAY_ACCOUNT set DEBT_SUM = 999 where CUSTOMER_ID = 1 and REL_DATE = '2024-03-01 00:00:00'"));
    }
    // The card's dialogs ask the closed-month question for a day before the open month; "Да" is in force while
    // their stores and recalculation run.
    void agreeFrom(std::optional<TClosedMonthsAgreement> &agreed, const QDate &day)
    {
        // Only a valid day before the open month (1 March 2024) gets an agreement, e.g. 10
        // February. An empty date or 15 March leaves the optional empty, so any closed-month run
        // then has no "Да" and is refused. The agreement holds while the optional holds it.
        if (day.isValid() && day < QDate(2024, 3, 1))
            agreed.emplace(*m_dmr, TClosedMonthsAnswer { QDate(2024, 3, 1), day, true });
    }

    // Writes one field of a dialog's in-memory record, as the user's typing would.
    static void set(TMemTable *record, const char *field, const QVariant &v)
    {
        record->FieldByName(QString::fromLatin1(field))->SetValue(v);
    }
};

struct RecalcCase
{
    const char *label;
    QDate date;
    bool fromTheStart; // the whole accounting written again (the spoiled February row among it)
};

TEST_P(CardActions, AConnectionRecalculatesTheOpenMonthForDatesInItAndEverythingForEarlierOnes)
{
    // The dates split at 1 March 2024: the first three stay in the open month, and the last two
    // reach closed months and run from the start.
    const RecalcCase cases[] = {
        { "empty date", QDate(), false },
        { "open month's first day", QDate(2024, 3, 1), false },
        { "middle of the open month", QDate(2024, 3, 15), false },
        { "earlier month", QDate(2024, 2, 10), true },
        { "earlier year", QDate(2023, 12, 20), true },
    };
    calculatedCustomer();
    for (const RecalcCase &c : cases) {
        // The previous case's connection, whatever key the engine gave it.
        exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST where SERV_ID = 11"));
        exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV where SERV_ID = 11"));
        // A full run repairs what the previous case left, and spoilMarch then puts 999 back into
        // the open month's opening row, so every case starts alike.
        fullRecalc(1);
        spoilMarch();
        std::optional<TClosedMonthsAgreement> agreed;
        agreeFrom(agreed, c.date);
        ASSERT_TRUE(
            m_dmr->ActivateSubscr(true, 1, false, 0, 11, 22, QDate(), c.date.isValid() ? c.date : QDate(2024, 3, 1)));
        openOn(1);
        RecalcAfterActivation(c.date);
        m_dm->CommitWork();
        // The agreement ends only after the commit, so it covers the whole run.
        agreed.reset();
        // No refusal is expected even for the open-month cases, which ask nothing.
        EXPECT_TRUE(m_dmr->ClosedMonthsRefusals().isEmpty()) << c.label;
        const auto after = payAccount(1);
        // The reference is taken after the balances are read, because fullRecalc itself rewrites
        // them.
        const auto full = fullRecalc(1);
        // A run of the open month works from the balance it starts with as stored (spoiled), and leaves that alone.
        const double shift = c.fromTheStart ? 0 : 999 - full.at(QStringLiteral("2024-03-01"));
        for (const auto &[date, sum] : full)
            EXPECT_DOUBLE_EQ(after.at(date), date >= QStringLiteral("2024-03-01") ? sum + shift : sum)
                << c.label << " " << s(date);
        // The run adds and drops no month compared with a full run.
        EXPECT_EQ(after.size(), full.size()) << c.label;
    }
}

TEST_P(CardActions, ADisconnectionRecalculatesOneMonthOnlyWhenItEndsOnTheOpenMonthsFirstDay)
{
    // A full run over the spoiled closed row that nobody agreed to (a disconnection inside the open month asks
    // nothing) leaves the customer as stored and names him.
    struct DisconnectionCase
    {
        const char *label;
        QDate date;
        bool fromTheStart;
        bool refused;
    };
    // Only 1 March ends the subscription on the open month's first day. 15 March lies inside the
    // open month yet runs from the start, and with no agreement that run is refused. 10 February
    // is agreed through agreeFrom and runs in full.
    const DisconnectionCase cases[] = {
        { "open month's first day", QDate(2024, 3, 1), false, false },
        { "middle of the open month", QDate(2024, 3, 15), true, true },
        { "earlier month", QDate(2024, 2, 10), true, false },
    };
    for (const DisconnectionCase &c : cases) {
        // Each case rebuilds the customer from empty tables, so the previous case's disconnection
        // and balances do not carry over.
        exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST"));
        exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV"));
        exec(QStringLiteral("delete from ZOLT.PAY_ACCOUNT"));
        exec(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
        exec(QStringLiteral("delete from ZOLT.CUSTOMER"));
        calculatedCustomer();
        // calculatedCustomer leaves February spoiled; this run repairs it before March is spoiled,
        // so only the March row differs from a full run.
        fullRecalc(1);
        spoilMarch();
        const auto before = payAccount(1);
        // Ends every history row (the customer has one) on the case's date with disconnection
        // service 40, as the card's dialog would store it.
        exec(QStringLiteral("update ZOLT.SUBSCR_HIST set DATE_TO = '%1 00:00:00', DISACT_SERV_ID = 40")
                 .arg(c.date.toString(Qt::ISODate)));
        std::optional<TClosedMonthsAgreement> agreed;
        agreeFrom(agreed, c.date);
        openOn(1);
        RecalcAfterDisactivation(c.date);
        m_dm->CommitWork();
        agreed.reset();
        const auto after = payAccount(1);
        // A refused run stores nothing: the balances equal those taken before, spoiled March
        // included.
        if (c.refused) {
            ASSERT_EQ(m_dmr->ClosedMonthsRefusals().size(), 1) << c.label;
            EXPECT_EQ(m_dmr->ClosedMonthsRefusals().first().customerId, 1) << c.label;
            EXPECT_EQ(after, before) << c.label << ": nothing stored for the customer";
            continue;
        }
        EXPECT_TRUE(m_dmr->ClosedMonthsRefusals().isEmpty()) << c.label;
        const auto full = fullRecalc(1);
        // The same offset rule as for connections.
        const double shift = c.fromTheStart ? 0 : 999 - full.at(QStringLiteral("2024-03-01"));
        for (const auto &[date, sum] : full)
            EXPECT_DOUBLE_EQ(after.at(date), date >= QStringLiteral("2024-03-01") ? sum + shift : sum)
                << c.label << " " << s(date);
    }
}

TEST_P(CardActions, ConnectingThroughTheCardWritesTheBalancesAFullRecalculationWould)
{
    customer(1);
    openOn(1);
    // answer<> hands the dialog to this lambda when the action opens it; the date entered is 10
    // March.
    auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 10));
        d->btnOk->click();
    });
    ASSERT_TRUE(ConnectCustomerService());
    const auto after = payAccount(1);
    // Read through the second connection, so only committed data counts; it must equal what the
    // test's own connection reads.
    const QVariant debt = m_other->dbConnection()->SelectValue(
        QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1"));
    EXPECT_EQ(after, fullRecalc(1));
    EXPECT_DOUBLE_EQ(
        debt.toDouble(), value(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toDouble());
    // 10 to 31 March inclusive is 31 - 10 + 1 = 22 days.
    EXPECT_GT(debt.toDouble(), 0) << "22 days of March at 31 and the connection are owed";
    EXPECT_EQ(customers()->FieldByName(QStringLiteral("CUST_STATE"))->AsInteger(), 1)
        << "the card shows the customer connected";
}

TEST_P(CardActions, DisconnectingAServiceNotConnectedOnlySaysSo)
{
    customer(1);
    // The only subscription ended on 1 February, so the card finds nothing to disconnect.
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-01"), 0);
    openOn(1);
    auto dialog = answer<TfrmDisactSubscr>([](TfrmDisactSubscr *) {});
    EXPECT_FALSE(DisconnectCustomerService());
    // The dialog never opened, because the check comes before it.
    EXPECT_FALSE(dialog.ran());
    EXPECT_EQ(s(m_messages.lastText()), "Уже отключен");
}

struct BlockCase
{
    const char *label;
    bool connected;
    const char *reply; // null: no request expected
    const char *message; // null: no box
};

TEST_P(CardActions, DisconnectingADigitalPackageSendsTheBlockAndKeepsTheDisconnectionWhateverTheServerSays)
{
    // The server's answer decides only the message: S000 shows none, E999 shows the error with the
    // server's words, and a closed connection sends nothing and shows the connection error.
    const BlockCase cases[] = {
        { "accepted", true, "S000", nullptr },
        { "refused", true, "E999", "Ошибка деактивации карты\rE999 - Other errors such as database error" },
        { "no connection", false, nullptr, "CAS connection error" },
    };
    // The block is sent only with CAS switched on.
    AppSettings().useCAS = true;
    customer(1);
    linkCard(1);
    int hist = 10;
    for (const BlockCase &c : cases) {
        // A fresh server and SMS module for each case, so the previous case's requests are not
        // counted.
        FakeCasServer server;
        TdmSMS sms;
        ASSERT_TRUE(sms.connectCas(QStringLiteral("127.0.0.1"), server.portText()));
        if (!c.connected)
            sms.closeCas();
        // History ids 11, 12 and 13, one per case, so the row located is the case's own.
        ++hist;
        subscription(hist, 1, 11, 22, QStringLiteral("2024-01-10"), {}, 1, QStringLiteral("100"));
        openOn(1);
        ASSERT_TRUE(
            m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"))->Locate(QStringLiteral("SUBSCR_SERV_ID"), hist));
        // A reply is queued only where a request is expected.
        if (c.reply)
            server.reply(FakeCasServer::replyWith(c.reply));
        // Cleared so that the search below sees only this case's boxes.
        m_messages.requests.clear();
        auto dialog = answer<TfrmDisactSubscr>([](TfrmDisactSubscr *d) {
            set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 1));
            d->btnOk->click();
        });
        EXPECT_TRUE(DisconnectCustomerService()) << c.label;
        if (c.reply) {
            ASSERT_EQ(server.requests().size(), 1) << c.label;
            // The block request for the linked card, compared character for character.
            EXPECT_EQ(server.requests().first().toStdString(),
                "0015002100010302"
                "0001234567"
                "A"
                "000077");
        } else {
            // With the connection closed, nothing reaches the server.
            EXPECT_TRUE(server.received().isEmpty()) << c.label;
        }
        // True only when the case expects a box and one with exactly its text was shown.
        const bool boxed = std::any_of(m_messages.requests.begin(), m_messages.requests.end(),
            [&](const MessageRequest &r) { return c.message && s(r.text) == c.message; });
        EXPECT_EQ(boxed, c.message != nullptr) << c.label;
        // The disconnection's end date is stored in every case, the refusal and the lost
        // connection included.
        EXPECT_EQ(m_other->dbConnection()
                      ->SelectValue(
                          QStringLiteral("select DATE_TO from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = %1").arg(hist))
                      .toDateTime()
                      .date(),
            QDate(2024, 3, 1))
            << c.label;
        // Emptied for the next case, which adds its own subscription.
        exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST"));
        exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV"));
    }
}

TEST_P(CardActions, RecalculatingAllFromTheTenthRowCommitsTheTenthToTheLastForOthersToSee)
{
    for (int id = 1; id <= 12; ++id) {
        customer(id);
        subscription(100 + id, id, 10, 20, QStringLiteral("2024-01-10"), {}, 0);
    }
    // Every customer's debt is spoiled to 999 and its state set to 0, so a recalculated customer
    // shows by its changed values.
    exec(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = 999, CUST_STATE = 0"));
    TKyv_ClientDataSet *c = customers();
    c->Open();
    // The tenth row must be customer 10, which the id check confirms before the run.
    c->SetRecNo(10);
    ASSERT_EQ(c->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsInteger(), 10);
    RecalcListedCustomers(true);
    for (int id = 1; id <= 12; ++id) {
        const QVariant debt = m_other->dbConnection()->SelectValue(
            QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(id));
        const QVariant state = m_other->dbConnection()->SelectValue(
            QStringLiteral("select STATE_SGN from ZOLT.SUBSCR_SERV where CUSTOMER_ID = %1").arg(id));
        // Customers 1 to 9 lie before the current row and keep 999 and state 0. Customers 10 to 12
        // are rewritten, and since they are read through the other connection, the rewrite is
        // committed.
        if (id < 10) {
            EXPECT_DOUBLE_EQ(debt.toDouble(), 999) << id;
            EXPECT_EQ(state.toInt(), 0) << id;
        } else {
            EXPECT_NE(debt.toDouble(), 999) << id;
            EXPECT_EQ(state.toInt(), 1) << id;
        }
    }
}

TEST_P(CardActions, ConnectingTheWholeListSparesTheCustomerWhoHasThePackageAndContinuesADisconnectedOne)
{
    for (int id = 1; id <= 4; ++id)
        customer(id);
    // Customer 2 holds package 10 and must keep its period; customer 4 had it until 1 February.
    subscription(20, 2, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    subscription(40, 4, 10, 20, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-01"), 0);
    customers()->Open();
    // The dialog's choice: service 20 from 1 March.
    auto dialog = pickActivation(20, QDate(2024, 3, 1));
    ConnectListedCustomers();
    EXPECT_TRUE(dialog.ran());
    const auto periods = [this](int id) {
        return m_other->dbConnection()
            ->SelectValue(
                QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = %1 and SERV_ID = 10").arg(id))
            .toInt();
    };
    for (int id = 1; id <= 4; ++id) {
        // Customer 4 gets a second period after its ended one; customers 1, 2 and 3 have one each.
        EXPECT_EQ(periods(id), id == 4 ? 2 : 1) << id;
        EXPECT_EQ(
            value(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where CUSTOMER_ID = %1").arg(id)).toInt(), 1)
            << id << ": one subscription a package";
    }
    // Customer 2's period still starts on 10 January, because it was not connected again.
    EXPECT_EQ(value(QStringLiteral("select DATE_FROM from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 2")).toDateTime().date(),
        QDate(2024, 1, 10));
    EXPECT_EQ(value(QStringLiteral("select DATE_FROM from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 3")).toDateTime().date(),
        QDate(2024, 3, 1));
    // Customer 4's subscription row is switched back on rather than duplicated.
    EXPECT_EQ(value(QStringLiteral("select STATE_SGN from ZOLT.SUBSCR_SERV where CUSTOMER_ID = 4")).toInt(), 1);
    EXPECT_EQ(payAccount(3), fullRecalc(3)) << "each connected customer is recalculated";
}

TEST_P(CardActions, ClearingTheListsHistoryAsksTwiceAndRemovesEverySubscription)
{
    for (int id = 1; id <= 2; ++id) {
        customer(id);
        subscription(10 + id, id, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    }
    customers()->Open();
    // The first question is answered yes and the second no, so nothing is removed.
    m_messages.answer(mrYes);
    m_messages.answer(mrNo);
    ClearListedHistory();
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(), 2);
    // Both are answered yes: every history and subscription row goes, as the other connection
    // sees.
    m_messages.answer(mrYes);
    m_messages.answer(mrYes);
    ClearListedHistory();
    EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(), 0);
    EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV")).toInt(), 0);
}

struct StartCase
{
    const char *label;
    QVariant contract, activiz;
    QDate expected;
};

TEST_P(CardActions, OneCustomersRecalculationStartsAtTheEarlierOfContractAndFirstConnection)
{
    const QVariant none;
    // The earlier of the contract date and the first connection. An empty first connection leaves
    // the contract date, and an empty contract date gives the third argument, 1 March.
    const StartCase cases[] = {
        { "never connected", QDate(2024, 1, 10), none, QDate(2024, 1, 10) },
        { "contract first", QDate(2024, 1, 10), QDate(2024, 1, 20), QDate(2024, 1, 10) },
        { "connected first", QDate(2024, 2, 1), QDate(2024, 1, 20), QDate(2024, 1, 20) },
        { "same day", QDate(2024, 1, 20), QDate(2024, 1, 20), QDate(2024, 1, 20) },
        { "no contract date", none, QDate(2024, 1, 20), QDate(2024, 3, 1) },
    };
    for (const StartCase &c : cases)
        EXPECT_EQ(RecalcStartDate(c.contract, c.activiz, QDate(2024, 3, 1)), c.expected) << c.label;
}

TEST_P(CardActions, RecalculatingOneCustomerRewritesItsBalancesAndStateAndMentionsALateContract)
{
    calculatedCustomer();
    // The contract date, 1 February, is later than the first connection, 10 January, which the run
    // reports; state 0 and debt 999 are spoiled so that their rewriting shows.
    exec(QStringLiteral("update ZOLT.CUSTOMER set CONTRACT_DATE = '2024-02-01 00:00:00', "
                        "ACTIVIZ_DATE = '2024-01-10 00:00:00', CUST_STATE = 0, DEBT_SUM = 999"));
    openOn(1);
    RecalcCustomerDebt();
    EXPECT_EQ(s(m_messages.lastText()), "Дата договора 01.02.2024 позже даты первичного подключения 10.01.2024.");
    // February was 999 after calculatedCustomer, so a changed value shows that the one-customer
    // run rewrites closed months too.
    EXPECT_NE(february(), 999);
    const auto after = payAccount(1);
    EXPECT_EQ(after, fullRecalc(1));
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select CUST_STATE from ZOLT.CUSTOMER where CUSTOMER_ID = 1"))
                  .toInt(),
        1);
    EXPECT_NE(customers()->FieldByName(QStringLiteral("DEBT_SUM"))->AsFloat(), 999) << "the list is read again";
}

TEST_P(CardActions, AnActionThatFailsGivesTheCursorAndTheListBackAndLetsTheErrorTravelOn)
{
    for (int id = 1; id <= 2; ++id) {
        customer(id);
        subscription(10 + id, id, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    }
    customers()->Open();
    // A second module logged on as the schema owner, through which the table is renamed.
    auto owner = m_data.makeDmr();
    owner->DbLogON(TDMR::SchemaOwner, TDMR::SchemaOwnerPassword, QStringLiteral("TEST"));
    ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
    // With the history table gone, the clear fails after both questions are answered yes.
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.SUBSCR_HIST rename to SUBSCR_AWAY"));
    m_messages.answer(mrYes);
    m_messages.answer(mrYes);
    EXPECT_ANY_THROW(ClearListedHistory());
    // Renamed back straight after the failure, so the later checks and the fixture find the table
    // again.
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.SUBSCR_AWAY rename to SUBSCR_HIST"));
    // After the throw, the list's controls are enabled again and the cursor is back to the
    // default.
    EXPECT_FALSE(customers()->ControlsDisabled());
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_P(CardActions, TheHistoryWindowIsFollowedByTheCustomersFullRecalculation)
{
    // The fixture's balance check is switched off for this test, since February stays 999.
    m_data.skipInvariant(Invariant::Balances, "February's balance is spoiled on purpose, and the refused run leaves it so");
    calculatedCustomer();
    exec(QStringLiteral("update ZOLT.CUSTOMER set CUST_STATE = 0"));
    openOn(1);
    // The history window is confirmed with nothing changed.
    auto window = answer<TfrmSubscrHistory>([](TfrmSubscrHistory *w) { w->btnOk->click(); });
    EditCustomerHistory();
    EXPECT_TRUE(window.ran());
    // Nothing was changed in the window, so nothing was asked: the spoiled closed month stays as stored and the
    // customer is named, while the open month's state is written again.
    EXPECT_EQ(february(), 999) << "a closed month is not rewritten unasked";
    ASSERT_EQ(m_dmr->ClosedMonthsRefusals().size(), 1);
    EXPECT_EQ(m_dmr->ClosedMonthsRefusals().first().customerId, 1);
}

// Each test runs on SQLite and on PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(
    CardActions, CardActions, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
