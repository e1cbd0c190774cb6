// Keys written outside the numbering (an import by SQL, a workplace still on the previous version, a key typed by
// hand) lie past what the numbering has handed out: two cashiers storing at once still take a key each.
#include "EngineFixture.h"
#include "SecondSession.h"

namespace {

class Hardening6Keys : public EngineDb
{
};

// The first cashier has read where the numbering stands and is held; the second stores a payment meanwhile (on the
// embedded engine it waits for the first). Both are stored, each under keys of its own past the ones written outside.
TEST_P(Hardening6Keys, TwoCashiersAtOnceTakeKeysOfTheirOwnPastKeysWrittenOutsideTheNumbering)
{
    makeOperator();
    exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO) values (40, 1, '40')"));
    exec(QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                        "values (60, 40, 2, 10, '2024-03-02 00:00:00', 7)"));
    const QString keyRead = GetParam() == TestEngine::PostgreSQL ? QStringLiteral("select nextval(")
                                                                 : QStringLiteral("select (MAX(PAY_DOC_ID)");
    SecondSession other(*fixture);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    bool otherStored = false;
    QString otherRefusal;
    holdAfter(*dmr->dbConnection(), keyRead, [&] {
        other.start([&](TDMR &session) {
            int id = 0;
            otherStored = session.newSingleCustomerPayment(
                2, 1, id, QString(), 3, QDate(2024, 3, 5), QStringLiteral("2"), 10, march());
            otherRefusal = session.LastCommandError();
        });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    int paymentId = 0;
    EXPECT_TRUE(dmr->newSingleCustomerPayment(1, 1, paymentId, QString(), 4, QDate(2024, 3, 5), QStringLiteral("1"),
        10, march()))
        << dmr->LastCommandError().toStdString();
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(otherStored) << otherRefusal.toStdString();

    QStringList stored;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select D.PAY_DOC_ID, P.PAYMENT_ID, P.CUSTOMER_ID from ZOLT.PAY_DOC D join ZOLT.PAYMENT P "
                       "on P.PAY_DOC_ID = D.PAY_DOC_ID where D.PAY_DOC_ID > 40 order by P.CUSTOMER_ID"));
    while (q.next()) {
        EXPECT_GT(q.value(1).toInt(), 60) << "customer " << q.value(2).toInt();
        stored << QString::number(q.value(2).toInt());
    }
    EXPECT_EQ(stored.join(QLatin1Char(' ')).toStdString(), "1 2");
}

INSTANTIATE_TEST_SUITE_P(Hardening6, Hardening6Keys, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
    engineName);

} // namespace
