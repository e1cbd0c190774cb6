// Billing scenarios worked out by hand, each computed twice: by the recalculation of every month, and from a reset
// by closing month after month. Both must give the hand-worked balance rows and debts.
#include "EngineFixture.h"
#include "ClosedMonthsAnswer.h"
#include "ServiceFakes.h"
#include "dmuDebtCalc.h"

#include <functional>

namespace {

struct Scenario
{
    const char *name;
    const char *init; // the initialisation month
    const char *acc; // the open month
    int debtMode;
    const char *startDebt;
    QStringList setup;
    QStringList rows; // "yyyy-MM sum" of the balance rows up to the open month that hold money
    const char *debts;
};

// Services: 10 and 11 periodic, 20 the first connection, 21 the disconnection on request. Tariffs are set by each
// scenario through tariff rows "serv:sum[:from:to]".
QString tariffRow(int id, const QString &spec)
{
    const QStringList p = spec.split(QLatin1Char(':'));
    return QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
                          "values (%1, %2, '%3 00:00:00', '%4 00:00:00', %5)")
        .arg(id)
        .arg(p[0])
        .arg(p.size() > 2 ? p[2] : QStringLiteral("2000-01-01"), p.size() > 3 ? p[3] : QStringLiteral("4712-12-31"),
            p[1]);
}

QString period(
    int id, int serv, const char *from, const char *to, const char *act = "null", const char *disact = "null")
{
    return QStringLiteral(
        "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
        "values (%1, 1, %2, 1);"
        "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
        "DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (%1, 1, %1, %2, '%3 00:00:00', '%4 00:00:00', "
        "%5, %6)")
        .arg(id)
        .arg(serv)
        .arg(QLatin1String(from), QLatin1String(to), QLatin1String(act), QLatin1String(disact));
}

QString paid(int id, const char *when, double sum)
{
    return QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                          "values (%1, 1, 1, 10, '%2 00:00:00', %3)")
        .arg(id)
        .arg(QLatin1String(when))
        .arg(sum);
}

QString factor(const char *from, const char *to, double value)
{
    return QStringLiteral("insert into ZOLT.DISCOUNT_FACTOR (CUSTOMER_ID, DATE_FROM, DATE_TO, FACTOR_VALUE) "
                          "values (1, '%1 00:00:00', '%2 00:00:00', %3)")
        .arg(QLatin1String(from), QLatin1String(to))
        .arg(value);
}

QString singleService(int id, const char *when)
{
    return QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                          "values (%1, 1, 30, '%2 00:00:00')")
        .arg(id)
        .arg(QLatin1String(when));
}

QString byFact(int id, const char *when, double amount)
{
    return QStringLiteral(
        "insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_ID, CUSTOMER_SERVICE_ID, SINGLE_SERVICE_TARIF_ID, "
        "PRICE, QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) values (1, %1, 1, %2, 1, %2, '%3 00:00:00', "
        "'%3 00:00:00')")
        .arg(id)
        .arg(amount)
        .arg(QLatin1String(when));
}

QStringList tariffs(const QStringList &specs)
{
    QStringList out;
    for (int i = 0; i < specs.size(); ++i)
        out << tariffRow(i + 1, specs[i]);
    return out;
}

const QStringList Connect { QStringLiteral("20:5"), QStringLiteral("21:3") };

const Scenario Scenarios[] = {
    // January: 11 days of 31 at 31, the connection 5 and the disconnection 3.
    { "connected and disconnected inside a month", "2024-01-01", "2024-03-01", 0, "null",
        tariffs(QStringList { "10:31" } + Connect) << period(1, 10, "2024-01-10", "2024-01-20", "20", "21"),
        { "2024-02 19", "2024-03 19" }, "19 19" },
    // Disconnected for ten days in January, and a period that ends on 1 February charges one day of it.
    { "reconnected inside a month", "2024-01-01", "2024-03-01", 0, "null",
        tariffs(QStringList { "10:31", "11:29" } + Connect)
            << period(1, 10, "2024-01-01", "2024-01-10", "null", "21")
            << period(2, 10, "2024-01-21", "4712-12-31", "20") << period(3, 11, "2024-01-01", "2024-02-01"),
        // January: 10 + 3 + 11 + 5 + 29; February: 31 + 1 day of 29 at 29.
        { "2024-02 58", "2024-03 90" }, "90 90" },
    // The tariff valid on a month's first day prices the whole month.
    { "tariff changed inside a month", "2024-01-01", "2024-04-01", 0, "null",
        tariffs({ "10:31:2000-01-01:2024-02-14", "10:58:2024-02-15:4712-12-31" })
            << period(1, 10, "2024-01-01", "4712-12-31"),
        { "2024-02 31", "2024-03 62", "2024-04 120" }, "120 120" },
    // 15 days of 30 at 12.35 are 6.175: half a cent rounds away from zero.
    { "half a cent of a period", "2024-04-01", "2024-05-01", 0, "null",
        tariffs({ "10:12.35" }) << period(1, 10, "2024-04-16", "4712-12-31"), { "2024-05 6.18" }, "6.18 6.18" },
    { "zero and negative tariffs", "2024-04-01", "2024-05-01", 0, "null",
        tariffs({ "10:0", "11:-12.35" }) << period(1, 10, "2024-04-01", "4712-12-31")
                                         << period(2, 11, "2024-04-16", "4712-12-31"),
        { "2024-05 -6.18" }, "-6.18 -6.18" },
    // Partial months carried over: 17 days of 31 at 9.99 (5.48), February whole, 10 days of March (3.22).
    { "partial months carried over", "2024-01-01", "2024-04-01", 0, "0",
        tariffs({ "10:9.99" }) << period(1, 10, "2024-01-15", "2024-03-10"),
        { "2024-02 5.48", "2024-03 15.47", "2024-04 18.69" }, "18.69 18.69" },
    // A payment in a closed month lowers that month; payments in the open month and after it lower the debt.
    { "payments in a closed and in the open month", "2024-01-01", "2024-03-01", 0, "0",
        tariffs({ "10:31" }) << period(1, 10, "2024-01-01", "4712-12-31") << paid(1, "2024-02-10", 50)
                             << paid(2, "2024-03-05", 20) << paid(3, "2024-04-02", 5),
        { "2024-02 31", "2024-03 12" }, "12 -13" },
    // No starting debt entered, but a payment and a refund before the initialisation date.
    { "payments before the initialisation without a starting debt", "2024-01-01", "2024-02-01", 0, "null",
        QStringList { paid(1, "2023-12-15", 7), paid(2, "2023-11-01", -2) }, { "2024-01 -5", "2024-02 -5" }, "-5 -5" },
    // A single service priced 7 in January and after the open February; services by fact of 2 in January and 4 in
    // February.
    { "single services and services by fact", "2024-01-01", "2024-02-01", 0, "null",
        tariffs({ "30:7" }) << singleService(1, "2024-01-15") << singleService(2, "2024-03-10")
                            << byFact(1, "2024-01-20", 2) << byFact(2, "2024-02-05", 4),
        { "2024-02 9" }, "9 20" },
    // A factor beginning on 15 January applies from February, the first month whose first day it covers.
    { "a factor beginning inside a month", "2024-01-01", "2024-03-01", 0, "null",
        tariffs({ "10:31" }) << period(1, 10, "2024-01-01", "4712-12-31") << factor("2024-01-15", "2024-12-31", 0.5),
        { "2024-02 31", "2024-03 46.5" }, "46.5 46.5" },
    { "a customer without services", "2024-01-01", "2024-03-01", 0, "null", {}, {}, "0 0" },
    // Prepayment: February's 15 days of 29 at 31 are 16.03, times 0.9 is 14.43; March prepaid at 31 x 0.9.
    { "prepayment with a factor and a mid-month start", "2024-01-01", "2024-03-01", 1, "null",
        tariffs({ "10:31" }) << period(1, 10, "2024-02-15", "4712-12-31") << factor("2024-01-01", "2024-12-31", 0.9),
        { "2024-03 14.43" }, "14.43 42.33" },
    // The first month of the database is open: the starting debt less what was paid before it, then this month's
    // payment; its subscription is charged by the close.
    { "the first month of the database", "2024-01-01", "2024-01-01", 0, "100",
        tariffs({ "10:31" }) << period(1, 10, "2024-01-01", "4712-12-31") << paid(1, "2023-12-20", 30)
                             << paid(2, "2024-01-20", 50),
        { "2024-01 70" }, "70 20" },
};

class EngineScenario : public EngineDb
{
protected:
    void load(const Scenario &s)
    {
        for (const char *table : { "PAY_ACCOUNT", "PAYMENT", "SUBSCR_HIST", "SUBSCR_SERV", "TARIF", "DISCOUNT_FACTOR",
                 "SINGLE_SERV", "CUSTOMER_SERVICE", "SINGLE_SERVICE_TARIF", "INVALIDCUSTDEBT", "CUSTOMER", "MAIN_CFG" })
            exec(QStringLiteral("delete from ZOLT.%1").arg(QLatin1String(table)));
        exec(QStringLiteral("delete from ZOLT.SERV where SERV_ID >= 10"));
        exec(QStringLiteral("insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, INIT_DATE, ACC_DATE, DEBTMODE) "
                            "values (1, 1, '%1 00:00:00', '%2 00:00:00', %3)")
                 .arg(QLatin1String(s.init), QLatin1String(s.acc))
                 .arg(s.debtMode));
        for (const char *serv : { "(10, 'ТВ', 0, -1)", "(11, 'Радио', 0, -1)", "(20, 'Подкл.', 2, -1)",
                 "(21, 'Откл.', 4, -1)", "(30, 'Вызов', 1, -1)" })
            exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) values ")
                + QLatin1String(serv));
        exec(QStringLiteral("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, PRICE, SERVICE_NAME) "
                            "values (1, 1, 'Работа')"));
        customer(1, QLatin1String(s.startDebt));
        payDoc();
        for (const QString &statement : s.setup)
            for (const QString &part : statement.split(QLatin1Char(';')))
                exec(part);
    }
    // The rows up to the open month that hold money.
    QStringList heldRows(const QDate &acc)
    {
        QStringList rows;
        for (const QString &r : payAccount()) {
            const QStringList parts = r.split(QLatin1Char(' '));
            if (parts[1] <= acc.toString(QStringLiteral("yyyy-MM")) && parts[2] != QStringLiteral("0")
                && parts[2] != QStringLiteral("null"))
                rows << parts[1] + QLatin1Char(' ') + parts[2];
        }
        return rows;
    }
};

TEST_P(EngineScenario, HandWorkedBalancesByRecalculationAndByCloses)
{
    for (const Scenario &s : Scenarios) {
        SCOPED_TRACE(s.name);
        const QDate acc = QDate::fromString(QLatin1String(s.acc), QStringLiteral("yyyy-MM-dd"));
        load(s);
        dmr->RecalcAllCustomers(QDateTime(acc, QTime(0, 0)), s.debtMode);
        EXPECT_EQ(heldRows(acc).join(QLatin1Char('|')).toStdString(), s.rows.join(QLatin1Char('|')).toStdString())
            << "recalculation";
        EXPECT_EQ(debts(1).toStdString(), s.debts) << "recalculation";

        // From nothing computed, closing every month up to the open one.
        load(s);
        ASSERT_TRUE(dmr->RemoveAllCalculation());
        TdmDebtCalc calc(dmr.get());
        while (dmr->AccDate() < acc)
            ASSERT_TRUE(calc.closeAccountingMonth(s.debtMode, dmr->AccDate()));
        // With nothing to close, the open month is computed as a payment entered in it would have it computed.
        if (QLatin1String(s.init) == QLatin1String(s.acc)) {
            dmr->MarkInvalidCustDebt(1, acc, acc);
            dmr->CheckInvalidCustDebt(s.debtMode, acc);
        }
        EXPECT_EQ(heldRows(acc).join(QLatin1Char('|')).toStdString(), s.rows.join(QLatin1Char('|')).toStdString())
            << "closes";
        EXPECT_EQ(debts(1).toStdString(), s.debts) << "closes";
    }
}

// An operator's months: closes, payments entered in the open and in a closed month and worked through the queue, a
// month reopened, paid again and closed again. Each step's balance rows and debts are worked out by hand.
TEST_P(EngineScenario, ClosesPaymentsAndAReopenedMonth)
{
    const Scenario start { "", "2024-01-01", "2024-01-01", 0, "10",
        tariffs(QStringList { "10:31" } + Connect) << period(1, 10, "2024-01-10", "4712-12-31", "20"), {}, "" };
    load(start);
    TdmDebtCalc calc(dmr.get());
    FakeMessageService messages;
    messages.answer(mrYes);
    const auto enterPayment = [&](int id, const char *when, double sum) {
        exec(paid(id, when, sum));
        // A payment dated in a closed month is entered as the operator agreed to have it recalculated.
        const QDate day = ColumnDate(QString::fromLatin1(when) + QStringLiteral(" 00:00:00"));
        const TClosedMonthsAgreement agreed(*dmr, { dmr->AccDate(), day, true });
        dmr->MarkInvalidCustDebt(
            1, ColumnDateTime(QString::fromLatin1(when) + QStringLiteral(" 00:00:00")), dmr->AccDate());
        dmr->CheckInvalidCustDebt(0, dmr->AccDate());
    };
    const struct
    {
        const char *step;
        std::function<void()> run;
        QStringList rows;
        const char *debts;
    } steps[] = {
        // January: 10 at the start, 22 days of 31 at 31, the connection 5.
        { "close January", [&] { ASSERT_TRUE(calc.closeAccountingMonth(0, dmr->AccDate())); },
            { "2024-01 10", "2024-02 37" }, "37 37" },
        { "pay 30 in the open February", [&] { enterPayment(1, "2024-02-10", 30); },
            { "2024-01 10", "2024-02 37", "2024-03 7" }, "37 7" },
        { "close February", [&] { ASSERT_TRUE(calc.closeAccountingMonth(0, dmr->AccDate())); },
            { "2024-01 10", "2024-02 37", "2024-03 38" }, "38 38" },
        { "pay 8 in the closed January", [&] { enterPayment(2, "2024-01-25", 8); },
            { "2024-01 10", "2024-02 29", "2024-03 30", "2024-04 30" }, "30 30" },
        { "reopen February", [&] { dmr->ReturnAccPeriod(QDate(2024, 1, 1)); }, { "2024-01 10", "2024-02 29" },
            "30 30" },
        { "pay 1 in the reopened February", [&] { enterPayment(3, "2024-02-20", 1); },
            { "2024-01 10", "2024-02 29", "2024-03 -2" }, "29 -2" },
        { "close February again", [&] { ASSERT_TRUE(calc.closeAccountingMonth(0, dmr->AccDate())); },
            { "2024-01 10", "2024-02 29", "2024-03 29" }, "29 29" },
        { "recalculate everything", [&] { dmr->RecalcAllCustomers(QDateTime(dmr->AccDate(), QTime(0, 0)), 0); },
            { "2024-01 10", "2024-02 29", "2024-03 29", "2024-04 29" }, "29 29" },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        QStringList rows;
        for (const QString &r : payAccount())
            rows << r.section(QLatin1Char(' '), 1);
        EXPECT_EQ(rows.join(QLatin1Char('|')).toStdString(), step.rows.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(debts(1).toStdString(), step.debts);
    }
    EXPECT_EQ(dmr->AccDate(), QDate(2024, 3, 1));
}

// A connection moved to another day changes only the customer's first connection date: the balance rows before its
// contract month are dropped, and the recalculation of every customer that follows writes them again.
TEST_P(EngineScenario, RecalculatingEveryoneRewritesTheRowsTheStateDropped)
{
    const Scenario start { "", "2024-01-01", "2024-04-01", 0, "10",
        tariffs(QStringList { "10:31" } + Connect) << period(1, 10, "2024-03-05", "4712-12-31", "20"), {}, "" };
    load(start);
    exec(QStringLiteral("update ZOLT.CUSTOMER set CONTRACT_DATE = '2024-03-05 00:00:00'"));
    exec(QStringLiteral("update ZOLT.SERV set SERV_CODE = 'П' where SERV_ID = 20"));
    const QDateTime acc(QDate(2024, 4, 1), QTime(0, 0));
    dmr->RecalcAllCustomers(acc, 0);
    // March: 27 days of 31 at 31 and the connection 5.
    const QStringList rows { "1 2024-01 10", "1 2024-02 10", "1 2024-03 10", "1 2024-04 42", "1 2024-05 42" };
    ASSERT_EQ(payAccount(), rows);

    // Connected a day later: 26 days and the connection.
    exec(QStringLiteral("update ZOLT.SUBSCR_HIST set DATE_FROM = '2024-03-06 00:00:00'"));
    // March is closed: the operator agreed to have it recalculated.
    const TClosedMonthsAgreement agreed(*dmr, { acc.date(), QDate(2024, 3, 6), true });
    dmr->RecalcAllCustomers(acc, 0);
    EXPECT_EQ(
        payAccount(), QStringList({ "1 2024-01 10", "1 2024-02 10", "1 2024-03 10", "1 2024-04 41", "1 2024-05 41" }));
    EXPECT_EQ(debts(1), "41 41");
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineScenario, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
