// The rules of payment documents apart from their window: commission, period, checks, deletes and the queue.
#include "PaymentsFixture.h"
#include "Money.h"
#include "uPayDoc.h"
#include "ClosedMonthsAnswer.h"
#include "dmuRDM.h"

#include <gtest/gtest.h>

namespace {

TEST(PayDocCommission, StepsRoundOnTheRoundedStepBefore)
{
    // Each case gives a sum, the two percentages and a rounding precision, with the expected
    // leakTax, tax and leak. For example, 1000 at 1.5% gives 15.00; 20% tax inside it is 15*20/120
    // = 2.50, which leaves 12.50.
    struct Case
    {
        double sum, leakPrc, taxPrc;
        int precision;
        double leakTax, tax, leak;
    };
    // For 333.33 at 1.7% the amount is 5.66661, rounded to 5.67; the tax is 5.67*20/120 = 0.945,
    // rounded to 0.95; the rest is 4.72.
    const Case cases[] = {
        { 1000, 1.5, 20, 2, 15.00, 2.50, 12.50 },
        { 1000, 0, 20, 2, 0, 0, 0 },
        { 1000, 0, 0, 2, 0, 0, 0 },
        { 333.33, 1.7, 20, 2, 5.67, 0.95, 4.72 },
        // With whole-ruble rounding the VAT is taken of the rounded commission, not of the exact one.
        { 1234, 2.5, 20, 0, 31, 5, 26 },
    };
    // The rounding precision is global state. It is saved and set back after the loop, and the
    // EXPECTs never leave the loop early, so later tests keep the usual precision.
    const int saved = MoneyRoundPrecision();
    for (const Case &c : cases) {
        SetMoneyRoundPrecision(c.precision);
        const TPayDocCommission r = PayDocCommission(c.sum, c.leakPrc, c.taxPrc);
        EXPECT_DOUBLE_EQ(r.leakTax, c.leakTax) << c.sum << " at " << c.leakPrc;
        EXPECT_DOUBLE_EQ(r.tax, c.tax) << c.sum << " at " << c.leakPrc;
        EXPECT_DOUBLE_EQ(r.leak, c.leak) << c.sum << " at " << c.leakPrc;
    }
    SetMoneyRoundPrecision(saved);
}

TEST(PayDocPeriod, ADocumentOutsideThePeriodWidensIt)
{
    QDate from(2020, 3, 1), to(2020, 3, 31);
    // A date on the period's last day lies inside, so nothing moves and the call returns false.
    EXPECT_FALSE(WidenPeriodFor(QDate(2020, 3, 31), from, to));
    EXPECT_TRUE(WidenPeriodFor(QDate(2020, 2, 10), from, to));
    EXPECT_EQ(from, QDate(2020, 2, 10));
    // Only the bound the date lies beyond moves: the start widened before stays at 10 February.
    EXPECT_TRUE(WidenPeriodFor(QDate(2020, 4, 2), from, to));
    EXPECT_EQ(to, QDate(2020, 4, 2));
    EXPECT_EQ(from, QDate(2020, 2, 10));
}

TEST(PayDocChecks, HeaderAndPaymentRefusalsComeInOrder)
{
    // A number of blanks only counts as no number, while a number with blanks around it is
    // accepted.
    EXPECT_EQ(PayDocHeaderError(QStringLiteral("  ")), QStringLiteral("Не введен № документа"));
    EXPECT_TRUE(PayDocHeaderError(QStringLiteral(" 7 ")).isEmpty());
    EXPECT_EQ(PayDocDateError(QVariant()), QStringLiteral("Не введена дата документа"));
    EXPECT_TRUE(PayDocDateError(QDateTime(QDate(2026, 2, 1), QTime())).isEmpty());
    const QVariant day = QDateTime(QDate(2026, 2, 1), QTime());
    struct Case
    {
        QVariant customer, date, sum, serv;
        TPaymentField field;
        const char *message;
    };
    // The first check that fails names the field and its message, in the order payer, date, sum,
    // kind and then the limit. A customer of 0 counts as no payer, and a sum of 0 with no kind
    // reports the sum. A negative sum, a serv of -1 or 0, and a sum just under MoneyLimit all pass
    // with no field.
    const Case cases[] = {
        { QVariant(), QVariant(), 10.0, 1, TPaymentField::Payer, "Не выбран плательщик" },
        { 0, day, 10.0, 1, TPaymentField::Payer, "Не выбран плательщик" },
        { 5, QVariant(), QVariant(), 1, TPaymentField::Date, "Не введена дата платежа" },
        { 5, day, QVariant(), 1, TPaymentField::Sum, "Не введена сумма платежа" },
        { 5, day, 0.0, QVariant(), TPaymentField::Sum, "Не введена сумма платежа" },
        { 5, day, 10.0, QVariant(), TPaymentField::Kind, "Не выбран вид платежа" },
        { 5, day, 1e17, 1, TPaymentField::Sum, "Сумма платежа больше, чем помещается в базе: 1E17" },
        { 5, day, -MoneyLimit, 1, TPaymentField::Sum,
            "Сумма платежа больше, чем помещается в базе: -90071992547409.9" },
        { 5, day, MoneyLimit - 0.01, 1, TPaymentField::None, "" },
        { 5, day, -10.0, -1, TPaymentField::None, "" },
        { 5, day, 0.01, 0, TPaymentField::None, "" },
    };
    for (const Case &c : cases) {
        // The message starts empty for each case, so a passing case must leave it empty.
        QString message;
        // Both the field and the message are compared, so the right field with a wrong text still
        // fails.
        EXPECT_EQ(CheckPaymentValues(c.customer, c.date, c.sum, c.serv, message), c.field) << c.message;
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST(PayDocDefaults, TheLastSumWinsOverTheDaysDefault)
{
    // A fresh default set holds customer 0 and serv -1. sum() gives lastSum once it is set, even a
    // negative one, and otherwise defaultSum.
    TPaymentDefaults d;
    d.defaultSum = 12;
    EXPECT_EQ(d.sum(), 12);
    d.lastSum = -3;
    EXPECT_EQ(d.sum(), -3);
    EXPECT_EQ(d.customerId.toInt(), 0);
    EXPECT_EQ(d.servId.toInt(), -1);
}

TEST(PayDocStatements, TheBrowsersStatementWithAndWithoutAChannel)
{
    // The end of the period is exclusive: 31 March becomes below 1 April, so a payment at any hour
    // of the last day is inside.
    const QString all = CustPaymentsStatement(QDate(2020, 3, 1), QDate(2020, 3, 31), false, 4);
    EXPECT_EQ(all,
        QStringLiteral("select VP.* from ZOLT.V_CUST_PAYMENTS VP where (VP.PAY_DATE >= "
                       "TO_DATE('01/03/2020','DD/MM/YYYY') and VP.PAY_DATE < "
                       "TO_DATE('01/04/2020','DD/MM/YYYY'))"));
    // Only with the filter on and a channel given is the channel clause appended.
    EXPECT_EQ(CustPaymentsStatement(QDate(2020, 3, 1), QDate(2020, 3, 31), true, 4),
        all + QStringLiteral(" and VP.PAYSOURCE_ID=4"));
    EXPECT_EQ(CustPaymentsStatement(QDate(2020, 3, 1), QDate(2020, 3, 31), true, QVariant()), all)
        << "with the filter on but no channel chosen every channel shows";
}

// ---- On the database

class PayDocDatabase : public PaymentsFixture
{
protected:
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        // If the base fixture failed fatally, no seed row is inserted.
        if (HasFatalFailure())
            return;
        addCustomer(QStringLiteral("Первый"), QStringLiteral("1"));
        addCustomer(QStringLiteral("Второй"), QStringLiteral("2"));
        m_first = idOf(QStringLiteral("Первый"));
        m_second = idOf(QStringLiteral("Второй"));
        // Channel 4 carries 1.5 and 20 as its percentages, and both documents below belong to it.
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (4, 'Банк', 1.5, "
             "20)");
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(1, 4, '11', TO_DATE('10/03/2020','DD/MM/YYYY'), 100)");
        // Document 2 is dated on the last day of March, so it tests the edge of the half-open
        // period.
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(2, 4, '12', TO_DATE('31/03/2020','DD/MM/YYYY'), 50)");
        // Only document 1 gets a payment, 60.25 of its 100.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, :P_C, -1, TO_DATE('10/03/2020','DD/MM/YYYY'), 60.25)"),
            ParamsOf({ { QStringLiteral("P_C"), m_first } }));
        settleSeed();
    }

    // The months before `d` closed, every balance worked up to it.
    void setAccDate(const QDate &d)
    {
        m_dm->cdsMainCFG()->Edit();
        m_dm->cdsMainCFG()->FieldByName(QStringLiteral("ACC_DATE"))->SetValue(QDateTime(d, QTime(0, 0)));
        m_dm->cdsMainCFG()->Post();
        settleSeed();
    }

    // The configuration starts in the documents' March.
    FakeClock m_clock { QDateTime(QDate(2020, 3, 15), QTime(10, 0)) };
    // The ids are looked up by name in SetUp, since the fixture assigns them.
    int m_first = 0, m_second = 0;
};

TEST_P(PayDocDatabase, DocumentsShowTheirDifferenceOverAHalfOpenPeriod)
{
    // P_DATE_TO is the day after the period, 1 April, so the document of 31 March falls inside.
    QSqlQuery q = m_dmr->dbConnection()->OpenQuery(PayDocStatement() + QStringLiteral(" order by M.PAY_DOC_ID"),
        ParamsOf({ { QStringLiteral("P_DATE_FROM"), QDateTime(QDate(2020, 3, 1), QTime(0, 0)) },
            { QStringLiteral("P_DATE_TO"), QDateTime(QDate(2020, 4, 1), QTime(0, 0)) } }));
    ASSERT_TRUE(q.next());
    // 100 minus the seeded payment of 60.25 leaves 39.75.
    EXPECT_DOUBLE_EQ(q.value(QStringLiteral("SUM_DIFFERENCE")).toDouble(), 39.75);
    ASSERT_TRUE(q.next()) << "a document on the period's last day is in it";
    EXPECT_DOUBLE_EQ(q.value(QStringLiteral("SUM_DIFFERENCE")).toDouble(), 50) << "no payments: the whole total";
    EXPECT_FALSE(q.next());
}

TEST_P(PayDocDatabase, ADocumentWithPaymentsIsNotDeletable)
{
    QString warning;
    // Document 1 holds the seeded payment, and document 2 holds none.
    EXPECT_FALSE(PayDocDeletable(m_dm.get(), 1, warning));
    EXPECT_EQ(warning, QStringLiteral("Данный документ удалить нельзя, т.к. он содержит платежи"));
    // Cleared, so the second call has to leave the warning empty by itself.
    warning.clear();
    EXPECT_TRUE(PayDocDeletable(m_dm.get(), 2, warning));
    EXPECT_TRUE(warning.isEmpty());
}

TEST_P(PayDocDatabase, DeletingAPaymentQueuesExactlyItsCustomerFromItsDate)
{
    // Accounting up to May puts the payment of 10 March in a closed month, so the delete needs the
    // agreed answer.
    setAccDate(QDate(2020, 5, 1));
    QString error;
    // The payment lies in the closed March: the window asked, and the operator agreed.
    const TClosedMonthsAnswer agreed { QDate(2020, 5, 1), QDate(2020, 3, 10), true };
    ASSERT_TRUE(DeletePayment(m_dm.get(), 1, error, &agreed)) << error.toStdString();
    // The customer is queued once, from the first of the payment's month: 10 March gives
    // 2020-03-01.
    EXPECT_EQ(queue(), QStringList { queued(m_first, "2020-03-01") });
    EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt(), 0);
}

TEST_P(PayDocDatabase, AnEditMovingAPaymentQueuesBothCustomersFromTheEarlierDate)
{
    setAccDate(QDate(2020, 5, 1));
    // As the window's store queues a change the operator agreed to, in its transaction.
    const auto QueuePaymentChange = [this](const QVariant &oldCustomer, const QVariant &oldDate,
                                        const QVariant &newCustomer, const QVariant &newDate) {
        // The day is the earlier of the old and new dates, or the new date alone for a new
        // payment. For example, old 20 April and new 3 February give 3 February.
        const QDate day = std::min(oldDate.isValid() ? oldDate.toDate() : newDate.toDate(), newDate.toDate());
        ASSERT_TRUE(m_dmr->runOwnTransaction([&] {
            RequireClosedMonthsAnswered(*m_dmr, { QDate(2020, 5, 1), day, true });
            ::QueuePaymentChange(m_dm.get(), oldCustomer, oldDate, newCustomer, newDate);
        })) << m_dmr->LastCommandError().toStdString();
    };
    QueuePaymentChange(m_first, QDateTime(QDate(2020, 4, 20), QTime(0, 0)), m_second,
        QDateTime(QDate(2020, 2, 3), QTime(0, 0)));
    // Both customers are queued from the earlier date's month, 2020-02-01, even though the first
    // customer's own old date was in April.
    EXPECT_EQ(queue(), (QStringList { queued(m_first, "2020-02-01"), queued(m_second, "2020-02-01") }));

    // The queue is emptied between changes, so each expectation sees only its own change.
    exec("delete from ZOLT.INVALIDCUSTDEBT");
    QueuePaymentChange(m_first, QDateTime(QDate(2020, 3, 5), QTime(0, 0)), m_first,
        QDateTime(QDate(2020, 4, 5), QTime(0, 0)));
    // Old 5 March and new 5 April for the same customer give one entry, from the earlier month.
    EXPECT_EQ(queue(), QStringList { queued(m_first, "2020-03-01") }) << "the same customer is queued once";

    exec("delete from ZOLT.INVALIDCUSTDEBT");
    QueuePaymentChange(QVariant(), QVariant(), m_second, QDateTime(QDate(2020, 6, 5), QTime(0, 0)));
    // A new date of 5 June lies after the accounting date of 1 May, yet the entry starts at
    // 2020-05-01.
    EXPECT_EQ(queue(), QStringList { queued(m_second, "2020-05-01") }) << "a new payment: never after the open month";
}

TEST_P(PayDocDatabase, TheBrowsersStatementRunsWithAndWithoutAChannel)
{
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, 'Почта', 0, 0)");
    exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
         "(3, 5, '13', TO_DATE('31/03/2020','DD/MM/YYYY'), 5)");
    // A payment taken in the afternoon of the period's last day belongs to the period.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                       "values (2, 3, :P_C, -1, :P_D, 5)"),
        ParamsOf({ { QStringLiteral("P_C"), m_second },
            { QStringLiteral("P_D"), QDateTime(QDate(2020, 3, 31), QTime(15, 0)) } }));
    settleSeed();
    // The statement is wrapped in a count, so the test runs the real SQL of the browser on the
    // engine.
    auto count = [this](bool filter, const QVariant &channel) {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from (")
                + CustPaymentsStatement(QDate(2020, 3, 1), QDate(2020, 3, 31), filter, channel) + QStringLiteral(") X"))
            .toInt();
    };
    // Without the filter, the seeded payment on channel 4 and the afternoon one on channel 5 both
    // count. With the filter each channel has one, and with no channel chosen both count.
    EXPECT_EQ(count(false, 5), 2);
    EXPECT_EQ(count(true, 5), 1);
    EXPECT_EQ(count(true, 4), 1);
    EXPECT_EQ(count(true, QVariant()), 2);
}

// Each database test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(
    PayDoc, PayDocDatabase, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
