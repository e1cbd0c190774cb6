// Closed months are guarded where balances are written: every recalculation (the queue, one customer, one month, all
// customers, the payers) leaves a customer whose closed months it would move unasked as he is stored, and names him
// and those months; a queue row written in a transaction the operator agreed to carries the agreement and moves them.
// A cashier's payment waits for a close in flight and then refuses by name the day the close has just closed.
#include "EngineFixture.h"
#include "SecondSession.h"

#include "ClosedMonthsAnswer.h"
#include "Periods.h"
#include "ServiceFakes.h"
#include "dmuDM.h"
#include "dmuDebtCalc.h"

#include <atomic>

namespace {

class Hardening7ClosedMonthsWriter : public EngineDb
{
protected:
    // The balance rows of the closed months: up to the open month's, which the last close wrote.
    QStringList closedRows()
    {
        const QString open = dmr->AccDate().toString(QStringLiteral("yyyy-MM"));
        QStringList rows;
        for (const QString &row : payAccount())
            if (row.section(QLatin1Char(' '), 1, 1) <= open)
                rows << row;
        return rows;
    }
    int queued(int customer)
    {
        return dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = %1").arg(customer))
            .toInt();
    }
    // Customer 1's February payment of 40 corrected to 50 behind the program's back: February's outgoing balance (the
    // row of March) is 10 lower by a recalculation.
    void paymentCorrectedUnasked() { exec(QStringLiteral("update ZOLT.PAYMENT set PAY_SUM = 50 where PAYMENT_ID = 2")); }
    // What the last recalculation refused: "customer: months".
    QStringList refused()
    {
        QStringList out;
        for (const TDMR::TClosedMonthsRefusal &r : dmr->ClosedMonthsRefusals()) {
            QStringList months;
            for (const QDate &m : r.months)
                months << m.toString(QStringLiteral("yyyy-MM"));
            out << QStringLiteral("%1: %2").arg(r.customerId).arg(months.join(QLatin1Char(',')));
        }
        return out;
    }
};

// Every recalculation finds February would move for customer 1, whose change nobody agreed to: none writes it, each
// names the customer and February.
TEST_P(Hardening7ClosedMonthsWriter, EveryRecalculationLeavesAClosedMonthNobodyAgreedToAsStored)
{
    makeOperator();
    // The seed's customers, queued from the initialisation month with the agreement of who stored them.
    dmr->CheckInvalidCustDebt(0, march());
    const QStringList stored = closedRows();
    ASSERT_TRUE(stored.contains(QStringLiteral("1 2024-03 23")));
    paymentCorrectedUnasked();
    fixture->skipInvariant(Invariant::Balances, "the payment corrected unasked stays refused, as the test shows");
    struct Case
    {
        const char *what;
        std::function<void()> run;
    };
    const Case cases[] = {
        { "a queue row without the agreement",
            [&] {
                dmr->MarkInvalidCustDebt(1, QDate(2024, 2, 29), march());
                dmr->CheckInvalidCustDebt(0, march());
            } },
        { "the recalculation of one customer", [&] { dmr->CheckFullCustDebt(1, march(), QVariant(), 0); } },
        { "the same written afresh", [&] { dmr->CheckFullCustDebt(1, march(), QVariant(), 0, true); } },
        { "one month of one customer",
            [&] { dmr->CheckCustDebt(1, 0, QDate(2024, 2, 1), QDate(2024, 2, 29), march()); } },
        { "the bulk recalculation", [&] { dmr->RecalcAllCustomers(march(), 0); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        EXPECT_EQ(closedRows(), stored);
        EXPECT_EQ(refused(), QStringList { QStringLiteral("1: 2024-02") });
        EXPECT_TRUE(dmr->ClosedMonthsRefusalText().contains(QStringLiteral("Лиц. счет 1: Февраль 2024")))
            << dmr->ClosedMonthsRefusalText().toStdString();
    }
    // The queue row the worker refused stays: the change still waits for a recalculation the operator agrees to.
    EXPECT_EQ(queued(1), 1);
    // Customer 2, whose months nothing moved, was recalculated all along.
    EXPECT_EQ(debts(2), "2.27 1.27");
}

// A queue row written under the operator's agreement carries it: the worker moves the closed months from the agreed
// month on, and no earlier one; an unasked row queued after it keeps the agreement standing.
TEST_P(Hardening7ClosedMonthsWriter, AQueueRowCarriesTheAgreementOfTheChangeThatQueuedIt)
{
    makeOperator();
    // The seed's customers, queued from the initialisation month with the agreement of who stored them.
    dmr->CheckInvalidCustDebt(0, march());
    const QStringList stored = closedRows();
    paymentCorrectedUnasked();
    {
        const TClosedMonthsAgreement agreed(*dmr, { march(), QDate(2024, 2, 29), true });
        dmr->MarkInvalidCustDebt(1, QDate(2024, 2, 29), march());
    }
    EXPECT_EQ(ColumnDate(dmr->dbConnection()->SelectValue(
                  QStringLiteral("select AGREED_FROM from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1"))),
        QDate(2024, 2, 1));
    // A later change of the open month, asked nothing, does not take the agreement back.
    dmr->MarkInvalidCustDebt(1, QDate(2024, 3, 5), march());
    EXPECT_EQ(queued(1), 2);
    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_TRUE(refused().isEmpty()) << refused().join(QLatin1Char('|')).toStdString();
    QStringList expected = stored;
    expected.replace(expected.indexOf(QStringLiteral("1 2024-03 23")), QStringLiteral("1 2024-03 13"));
    EXPECT_EQ(closedRows(), expected);
    EXPECT_EQ(queued(1), 0);

    // Agreed from February, a change reaching January is refused: the starting debt moves the initialisation month.
    fixture->skipInvariant(Invariant::Balances, "the starting debt changed beyond the agreement stays refused");
    exec(QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = 20 where CUSTOMER_ID = 1"));
    {
        const TClosedMonthsAgreement agreed(*dmr, { march(), QDate(2024, 2, 1), true });
        dmr->MarkInvalidCustDebt(1, QDate(2024, 1, 1), march());
    }
    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_EQ(refused(), QStringList { QStringLiteral("1: 2024-01") });
    EXPECT_EQ(closedRows(), expected);
}

// An agreement given while March was open holds no longer once another workplace closed March: a store under it is
// refused naming the day and the month closed since.
TEST_P(Hardening7ClosedMonthsWriter, AnAgreementGivenBeforeAnotherCloseDoesNotCoverTheMonthClosedSince)
{
    makeOperator();
    // The seed's customers, queued from the initialisation month with the agreement of who stored them.
    dmr->CheckInvalidCustDebt(0, march());
    const TClosedMonthsAgreement agreed(*dmr, { march(), QDate(2024, 3, 20), false });
    dmr->CommitWork();
    {
        // Another workplace closes March.
        auto other = fixture->makeDmr();
        ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        TdmDebtCalc close(other.get());
        ASSERT_TRUE(close.closeAccountingMonth(0, march()));
        other->DbLogOut();
    }
    int id = 0;
    EXPECT_FALSE(dmr->newSingleCustomerPayment(1, 1, id, QString(), 12, QDate(2024, 3, 20), QStringLiteral("1"), 10,
        march()));
    EXPECT_EQ(dmr->LastCommandError(), ClosedMonthsNotAskedText(QDate(2024, 3, 20), { march() }));
}

// Workplace A closes March while workplace B's cashier pays customer 1 through the card's payment dialog, dated 31
// March: the payment waits for the close in flight, then refuses the day it closed, naming it, and nothing of it is
// stored; March's balances stay as the close wrote them. A payment dated in April goes in.
TEST_P(Hardening7ClosedMonthsWriter, ACardPaymentWaitsForACloseInFlightAndRefusesTheDayItClosed)
{
    makeOperator();
    // The seed's customers, queued from the initialisation month with the agreement of who stored them.
    dmr->CheckInvalidCustDebt(0, march());
    FakeClock clock(QDateTime(QDate(2024, 4, 10), QTime(9, 0)));
    SecondSession closing(*fixture);
    ASSERT_TRUE(closing.logonError().isEmpty()) << closing.logonError().toStdString();
    const bool server = GetParam() == TestEngine::PostgreSQL;

    std::atomic<bool> closeHeld { false };
    std::atomic<bool> cashierWaits { false };
    dmr->dbConnection()->OnWaitForWriter = [&](TADOConnection &) { cashierWaits = true; };
    bool closed = false;
    closing.start([&](TDMR &session) {
        // The close has written its rows and holds the month: the cashier's store comes now, and the close goes on
        // once the store waits for it.
        holdBefore(*session.dbConnection(), QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE"), [&] {
            closeHeld = true;
            const bool waited = waitForAStoreWaiting(session, cashierWaits, server, 300000);
            if (!waited)
                ADD_FAILURE() << "the cashier's store never waited for the close";
        });
        closed = TdmDebtCalc(&session).closeAccountingMonth(0, march());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeHeld.load(); }, 30000));
    const int payments = dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt();
    int id = 0;
    const bool paid = dmr->newSingleCustomerPayment(1, 1, id, QString(), 12, QDate(2024, 3, 31), QStringLiteral("1"),
        10, march());
    ASSERT_TRUE(closing.finished());
    EXPECT_TRUE(closed) << closing.error().toStdString();
    EXPECT_FALSE(paid);
    EXPECT_EQ(dmr->LastCommandError(), ClosedMonthsNotAskedText(QDate(2024, 3, 31), { march() }));
    EXPECT_EQ(dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt(), payments);
    EXPECT_EQ(dmr->AccDate(), QDate(2024, 4, 1));
    const QStringList written = closedRows();
    EXPECT_TRUE(written.contains(QStringLiteral("1 2024-04 54")));
    dmr->CheckInvalidCustDebt(0, QDate(2024, 4, 1));
    EXPECT_EQ(closedRows(), written);
    // The month the close opened takes the payment.
    EXPECT_TRUE(dmr->newSingleCustomerPayment(1, 1, id, QString(), 12, QDate(2024, 4, 1), QStringLiteral("1"), 10,
        QDate(2024, 4, 1)))
        << dmr->LastCommandError().toStdString();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Hardening7, Hardening7ClosedMonthsWriter,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
