// The account statement of one customer: its groups and lines, on both engines.
#include "EngineFixture.h"
#include "Kyv_db.h"
#include "Money.h"

#include <ctime>
#include <tuple>

namespace {

class EngineBalance : public EngineDb
{
protected:
    // "group | caption | sign | text | sum" per line, in order.
    std::string text(const QStringList &rows) { return rows.join(QLatin1Char('\n')).toStdString(); }
    QStringList lines()
    {
        QStringList rows;
        QSqlQuery q = dmr->dbConnection()->OpenQuery(
            QStringLiteral("select GROUP_ID, GROUP_DESCR, SUM_SGN, DESCR, SUM_VAL, USER_ID from ZOLT.TMP_CUST_BALANCE "
                           "order by TMP_CUST_BALANCE_ID"));
        while (q.next())
            rows << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString())
                        .arg(q.value(2).toInt())
                        .arg(q.value(3).toString())
                        .arg(q.value(4).toDouble());
        return rows;
    }
};

TEST_P(EngineBalance, StatementOfOneCustomer)
{
    makeOperator();
    // A payment not tied to a service is listed too.
    exec(QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                        "values (20, 1, 1, -1, '2024-03-02 00:00:00', 4)"));
    dmr->RecalcAllCustomers(march(), 1);
    // Prepayment mode: the open month shows the next full month of the running subscription.
    ASSERT_TRUE(dmr->FillCustBalance(1, 1, march(), QDate()));
    EXPECT_EQ(text(lines()), text({
                           "1 | на дату инициализации (01.01.2024) | 1 | Платеж ТВ 20.12.2023 | 5",
                           "1 | на дату инициализации (01.01.2024) | -1 | Долг на дату инициализации (01.01.2024) | 10",
                           "2 | Январь 2024 г.  Вх. долг = 5 | -1 | ТВ (с: 10.01.2024 по: 31.01.2024) | 22",
                           "2 | Январь 2024 г.  Вх. долг = 5 | -1 | За услуги подключения | 5",
                           "3 | Февраль 2024 г.  Вх. долг = 32 | -1 | ТВ (за Февраль 2024 г.) | 31",
                           "3 | Февраль 2024 г.  Вх. долг = 32 | 1 | ТВ 29.02.2024 | 40",
                           "4 | Март 2024 г.  Вх. долг = 23 | 1 |  02.03.2024 | 4",
                           "4 | Март 2024 г.  Вх. долг = 23 | -1 | Предоплата Март 2024 г. | 31",
                       }));

    // The next statement replaces the user's lines. Customer 2: no starting group; the cent case with its factor;
    // the payment after the open month in the last group.
    ASSERT_TRUE(dmr->FillCustBalance(2, 0, march(), QDate()));
    EXPECT_EQ(text(lines()), text({
                           "3 | Февраль 2024 г. | -1 | Радио (с: 10.02.2024 по: 20.02.2024) скидка: 0.5 | 2.27",
                           "5 | После расчетного периода: Апрель 2024 г. | 1 | Платеж ТВ 05.05.2024 | 1",
                       }));
}

TEST_P(EngineBalance, NothingIsWrittenWhenTheOldLinesCannotBeDeleted)
{
    makeOperator();
    auto owner = fixture->makeDmr();
    owner->DbLogON(TDMR::SchemaOwner, TDMR::SchemaOwnerPassword, QStringLiteral("TEST"));
    ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.TMP_CUST_BALANCE rename to TMP_AWAY"));
    EXPECT_FALSE(dmr->FillCustBalance(1, 0, march(), QDate()));
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.TMP_AWAY rename to TMP_CUST_BALANCE"));
    EXPECT_TRUE(lines().isEmpty());
}

TEST_P(EngineBalance, ReadersShowTheGroupsWithTheirIncomeAndCharges)
{
    makeOperator();
    // Another user's statement in the same table must not show.
    exec(QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE (TMP_CUST_BALANCE_ID, CUSTOMER_ID, USER_ID, GROUP_ID, "
                        "GROUP_DESCR, SUM_VAL, SUM_SGN, DESCR) values (1000, 1, 999, 3, 'чужая', 7, 1, 'чужой')"));
    dmr->RecalcAllCustomers(march(), 1);
    ASSERT_TRUE(dmr->FillCustBalance(1, 1, march(), QDate()));
    TDataSet *groups = dmr->odsBalanceGroup();
    groups->Open();
    const auto rows = [](TDataSet *ds) {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("DESCR"))->AsString() + QStringLiteral(" = ")
                       + ds->FieldByName(QStringLiteral("SUM_VAL"))->AsString();
        return out.join(QStringLiteral("; "));
    };
    QStringList seen;
    for (groups->First(); !groups->Eof(); groups->Next())
        seen << QStringLiteral("%1 %2 | %3 | %4")
                    .arg(groups->FieldByName(QStringLiteral("GROUP_ID"))->AsInteger())
                    .arg(groups->FieldByName(QStringLiteral("GROUP_DESCR"))->AsString(),
                         rows(dmr->odsBalanceIncome()), rows(dmr->odsBalanceOutgo()));
    EXPECT_EQ(text(seen), text({
                          "1 на дату инициализации (01.01.2024) | Платеж ТВ 20.12.2023 = 5 | "
                          "Долг на дату инициализации (01.01.2024) = 10",
                          "2 Январь 2024 г.  Вх. долг = 5 |  | ТВ (с: 10.01.2024 по: 31.01.2024) = 22; "
                          "За услуги подключения = 5",
                          "3 Февраль 2024 г.  Вх. долг = 32 | ТВ 29.02.2024 = 40 | ТВ (за Февраль 2024 г.) = 31",
                          "4 Март 2024 г.  Вх. долг = 23 |  | Предоплата Март 2024 г. = 31",
                      }));

    // Reopening after the next statement reads the new lines; closing the groups closes the lines.
    ASSERT_TRUE(dmr->FillCustBalance(2, 0, march(), QDate()));
    groups->Close();
    EXPECT_FALSE(dmr->odsBalanceIncome()->Active());
    groups->Open();
    EXPECT_EQ(groups->RecordCount(), 2);
    EXPECT_EQ(rows(dmr->odsBalanceOutgo()).toStdString(), "Радио (с: 10.02.2024 по: 20.02.2024) скидка: 0.5 = 2.27");
    groups->Close();
}

// A payment at 15:00 on February's last day belongs to February in every time zone, as it does for the balances.
TEST_P(EngineBalance, MonthsOfTheStatementDoNotDependOnTheTimeZone)
{
    makeOperator();
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "<+10>-10"); // ten hours east of UTC, needing no zone file
    tzset();
    const bool filled = dmr->FillCustBalance(1, 0, march(), QDate());
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    ASSERT_TRUE(filled);
    EXPECT_TRUE(lines().contains(QStringLiteral("3 | Февраль 2024 г. | 1 | ТВ 29.02.2024 | 40"))) << text(lines());
}

// A contract that begins after the initialisation month, first paid after it began, skips the months between;
// what is dated after the open month is still listed from the month after it.
TEST_P(EngineBalance, ContractBeginningLaterSkipsTheMonthsBetween)
{
    makeOperator();
    customer(3, QStringLiteral("null"));
    const struct
    {
        QDate contract;
        const char *paid;
        const char *line;
    } cases[] = {
        // Paid on the contract's day after midnight: paid after the contract began, so February is skipped.
        {QDate(2024, 3, 5), "2024-03-05 14:00:00", "3 | Март 2024 г. | 1 | ТВ 05.03.2024 | 9"},
        // A contract beyond the open month: the last group still begins with the month after the open one.
        {QDate(2024, 5, 10), "2024-05-20 00:00:00", "3 | После расчетного периода: Апрель 2024 г. | 1 | Платеж ТВ 20.05.2024 | 9"},
    };
    for (const auto &c : cases) {
        exec(QStringLiteral("delete from ZOLT.PAYMENT where CUSTOMER_ID = 3"));
        payment(30, 3, QLatin1String(c.paid), 9);
        ASSERT_TRUE(dmr->FillCustBalance(3, 0, march(), c.contract));
        EXPECT_EQ(text(lines()), c.line) << c.paid;
    }
}

// The statement adds up to the debt the card shows: its charges less its payments, whatever they are dated. A
// one-off service dated after the open month is owed at once, as a by-fact service or a connection of that date is.
TEST_P(EngineBalance, TheStatementAddsUpToTheDebtWithWhatIsDatedAfterTheOpenMonth)
{
    makeOperator();
    exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) "
                        "values (30, 'Вызов мастера', 1, -1)"));
    tariff(4, 30, 7);
    for (const auto &[id, customer, day] :
        { std::tuple { 1, 1, "2024-03-12" }, std::tuple { 2, 2, "2024-04-10" }, std::tuple { 3, 2, "2024-06-01" } })
        exec(QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                            "values (%1, %2, 30, '%3 00:00:00')")
                 .arg(id)
                 .arg(customer)
                 .arg(QLatin1String(day)));
    dmr->RecalcAllCustomers(march(), 0);
    // Customer 1: 10 - 5 + 22 + 5 + 31 - 40 + 7 (March's call-out); customer 2: 2.27 - 1 + 7 + 7.
    const struct
    {
        int customer;
        const char *debts; // DEBT_IN_SUM DEBT_SUM
        double debt;
    } cases[] = { { 1, "23 30", 30 }, { 2, "2.27 15.27", 15.27 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customer);
        EXPECT_EQ(debts(c.customer).toStdString(), c.debts);
        ASSERT_TRUE(dmr->FillCustBalance(c.customer, 0, march(), QDate()));
        double owed = 0;
        QSqlQuery q
            = dmr->dbConnection()->OpenQuery(QStringLiteral("select SUM_SGN, SUM_VAL from ZOLT.TMP_CUST_BALANCE"));
        while (q.next())
            owed -= q.value(0).toInt() * q.value(1).toDouble();
        EXPECT_DOUBLE_EQ(RoundCents(owed), c.debt) << text(lines());
    }
    EXPECT_TRUE(
        lines().contains(QStringLiteral("5 | После расчетного периода: Апрель 2024 г. | -1 | За разовые услуги | 14")))
        << text(lines());
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineBalance, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         engineName);

} // namespace
