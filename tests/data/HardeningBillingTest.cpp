// A day of a package is billed once, whichever path bills it: periods that overlap in the database are billed by
// their union, and a reconnection that would overlap the last period is refused. On both engines.
#include "EngineFixture.h"
#include "Kyv_db.h"
#include "dmuDebtCalc.h"

#include <QSqlQuery>

namespace {

class HardeningBilling : public EngineDb
{
protected:
    void SetUp() override
    {
        EngineDb::SetUp();
        if (HasFatalFailure())
            return;
        makeOperator();
        calc = std::make_unique<TdmDebtCalc>(dmr.get());
    }

    // A period of service 10 (31 a month) for the customer's subscription `subscr`, which is made when new.
    void period(int histId, int cust, int subscr, const char *from, const char *to)
    {
        if (dmr->dbConnection()
                ->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = %1").arg(subscr))
                .toInt()
            == 0)
            exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                                "values (%1, %2, 10, 1)")
                     .arg(subscr)
                     .arg(cust));
        exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                            "DATE_FROM, DATE_TO, DISACT_SERV_ID) values (%1, %2, %3, 10, '%4 00:00:00', '%5 00:00:00', -1)")
                 .arg(histId)
                 .arg(cust)
                 .arg(subscr)
                 .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
    }

    // The balance row of the customer at the month (null when there is none).
    QVariant row(int cust, const QDate &month)
    {
        return dmr->dbConnection()->SelectValue(
            QStringLiteral("select DEBT_SUM from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = :P_C and REL_DATE = :P_D"),
            {{QStringLiteral("P_C"), cust}, {QStringLiteral("P_D"), QDateTime(month, QTime(0, 0), Qt::UTC)}});
    }

    std::unique_ptr<TdmDebtCalc> calc;
};

struct Overlap
{
    const char *label;
    int customer;
    double february; // the month's subscription, each day once
    double march;
    double april; // the balance row after March is closed
};

TEST_P(HardeningBilling, OverlappingPeriodsAreBilledOnceADayByEveryPath)
{
    // Service 10 costs 31 a month; February 2024 has 29 days.
    for (int id : {3, 4, 5})
        customer(id, QStringLiteral("null"));
    // Disconnected on 12 February and reconnected the same day (the old code charged 12 + 18 days: 32.07).
    period(31, 3, 30, "2024-02-01", "2024-02-12");
    period(32, 3, 30, "2024-02-12", "4712-12-31");
    // Reconnected on the 15th before the disconnection of the 20th, disconnected again on 10 March and reconnected
    // on the 5th.
    period(41, 4, 40, "2024-02-01", "2024-02-20");
    period(42, 4, 40, "2024-02-15", "2024-03-10");
    period(43, 4, 40, "2024-03-05", "4712-12-31");
    // The package subscribed twice: 22 January days, then every day once.
    period(51, 5, 50, "2024-01-10", "4712-12-31");
    period(52, 5, 51, "2024-02-15", "4712-12-31");
    const Overlap cases[] = {
        {"reconnected on the disconnection's day", 3, 31, 31, 62},
        {"reconnected before the last disconnection", 4, 31, 31, 62},
        {"the package subscribed twice", 5, 31, 31, 84},
    };

    // The per-customer recalculation: February's outgoing balance is March's row.
    for (const Overlap &c : cases)
        dmr->CheckFullCustDebt(c.customer, march(), QDate(2024, 1, 1), 0);
    dmr->CommitWork();
    for (const Overlap &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(row(c.customer, march()).toDouble(), c.april - c.march);
    }

    // The services-for-the-month view shows February as the close would write it.
    calc->openCustDebtState(QDate(2024, 2, 1));
    TDataSet *list = calc->odsCustDebtState();
    for (const Overlap &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(list->Locate(QStringLiteral("CUSTOMER_ID"), c.customer));
        EXPECT_DOUBLE_EQ(list->FieldByName(QStringLiteral("C_SUM"))->AsFloat(), c.february);
        EXPECT_DOUBLE_EQ(list->FieldByName(QStringLiteral("DEBT_OUT_SUM"))->AsFloat(), c.april - c.march);
    }
    list->Close();

    // The account statement bills February in one line.
    for (const Overlap &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(dmr->FillCustBalance(c.customer, 0, march(), QDate()));
        QSqlQuery q = dmr->dbConnection()->OpenQuery(QStringLiteral(
            "select DESCR, SUM_VAL from ZOLT.TMP_CUST_BALANCE where GROUP_DESCR like 'Февраль%' and SUM_SGN < 0"));
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString() + QStringLiteral(" = ") + QString::number(q.value(1).toDouble());
        EXPECT_EQ(lines, QStringList{QStringLiteral("ТВ (за Февраль 2024 г.) = %1").arg(c.february)});
    }

    // The monthly close charges March each day once, and a full recalculation afterwards agrees to the cent.
    ASSERT_TRUE(calc->closeAccountingMonth(0, march()));
    const QDate april(2024, 4, 1);
    for (const Overlap &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(row(c.customer, april).toDouble(), c.april);
        dmr->CheckFullCustDebt(c.customer, april, QDate(2024, 1, 1), 0);
        dmr->CommitWork();
        EXPECT_DOUBLE_EQ(row(c.customer, april).toDouble(), c.april);
        EXPECT_EQ(debts(c.customer), QStringLiteral("%1 %1").arg(c.april));
    }

    // Prepayment mode adds the next month of the package once, not once per subscription. The mode is the
    // configuration's, whose change queues every customer from the open month.
    exec(QStringLiteral("update ZOLT.MAIN_CFG set DEBTMODE = 1"));
    exec(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) select CUSTOMER_ID, ACC_DATE "
                        "from ZOLT.CUSTOMER, ZOLT.MAIN_CFG"));
    dmr->CheckFullCustDebt(5, april, QDate(2024, 1, 1), 1);
    dmr->CommitWork();
    EXPECT_EQ(debts(5), QStringLiteral("84 115"));
}

TEST_P(HardeningBilling, AReconnectionOnOrBeforeTheLastPeriodsEndIsRefusedAndWritesNothing)
{
    customer(3, QStringLiteral("null"));
    period(31, 3, 30, "2024-02-01", "2024-02-12");
    exec(QStringLiteral("update ZOLT.SUBSCR_SERV set STATE_SGN = 0 where SUBSCR_SERV_ID = 30"));
    EXPECT_EQ(dmr->SubscrLastDateTo(3, 10), QDate(2024, 2, 12));
    auto periods = [this] {
        return dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt();
    };
    const int before = periods();
    for (const QDate &from : {QDate(2024, 2, 12), QDate(2024, 2, 1), QDate(2024, 1, 20)}) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        EXPECT_FALSE(dmr->ActivateSubscr(false, 3, false, 0, 10, 20, TDMR::OpenEndDate(), from));
        EXPECT_EQ(dmr->LastCommandError(), QStringLiteral("Не верная дата: ") + from.toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(periods(), before);
        EXPECT_FALSE(dmr->dbConnection()->InTransaction());
    }
    // The day after the disconnection begins the new period.
    EXPECT_TRUE(dmr->ActivateSubscr(false, 3, false, 0, 10, 20, TDMR::OpenEndDate(), QDate(2024, 2, 13)));
    EXPECT_EQ(periods(), before + 1);
    EXPECT_EQ(dmr->SubscrLastDateTo(3, 10), TDMR::OpenEndDate());
    EXPECT_FALSE(dmr->SubscrLastDateTo(3, 11).isValid()) << "no subscription of the service";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Hardening, HardeningBilling, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         engineName);
