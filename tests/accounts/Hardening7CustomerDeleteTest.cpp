// A customer deleted in the customer list goes as the card's delete command takes him: his balances, his place in
// the recalculation queue and his papers with him, in one transaction, or nothing at all. Deleted by the list's own
// dataset, only his row went: his queue row stayed for a worker that could never work it, his documents were filed
// under no one.
#include "CustomerFixture.h"
#include "CustomerReferences.h"
#include "DbSchema.h"
#include "Exceptions.h"
#include "Periods.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace {

class Hardening7CustomerDelete : public CustomerFixture
{
protected:
    void SetUp() override
    {
        CustomerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_previousSink = setReconcileErrorSink(
            [this](const QString &dataSet, TUpdateKind, const QString &message, const QString &) {
                m_refusals << dataSet + QStringLiteral(": ") + message;
            });
    }
    void TearDown() override
    {
        setReconcileErrorSink(m_previousSink);
        CustomerFixture::TearDown();
    }

    // A customer stored through the list, his balances worked, then queued again by a starting debt typed in the
    // list, with a document and a letter of his: every kind of row that is his alone.
    int customerWithHisRows(const QString &surname, const QString &flat)
    {
        addCustomer(surname, flat);
        TKyv_ClientDataSet *c = customers();
        const int id = field(c, "CUSTOMER_ID")->AsInteger();
        m_dmr->CheckInvalidCustDebtOf({ id },
            m_dmr->dbConnection()->SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(),
            m_dm->AccDate());
        m_dmr->CommitWork();
        c->Edit();
        field(c, "START_DEBT_SUM")->SetValue(15.0);
        c->Post();

        TKyv_ClientDataSet *docs = m_cust->ClientDataSet(QStringLiteral("cdsCustDoc"));
        if (!docs->Active())
            docs->Open();
        docs->Append();
        field(docs, "DOC_NAME")->SetValue(QStringLiteral("Договор"));
        docs->Post();
        QVariant letterId;
        EXPECT_TRUE(m_dmr->GetNextSeqValue(DbSchema::LetterSequence, letterId));
        EXPECT_TRUE(m_dmr->runOwnTransaction(
            [&] { m_dmr->cmdInsCustLetter(id, letterId, 1, StartOfMonth(m_dm->AccDate())); }));
        return id;
    }

    // Whether each table the delete takes holds rows of the customer (1) or none (0), as the second connection sees.
    std::string rowsOf(int id) const
    {
        QStringList counts;
        for (const char *table : { "CUSTOMER", "PAY_ACCOUNT", "INVALIDCUSTDEBT", "CUST_DOC", "CUSTLETTER" })
            counts << QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(
                seen(QStringLiteral("select count(*) from ZOLT.%1 where CUSTOMER_ID = %2").arg(QLatin1String(table)).arg(id))
                        .toInt()
                    > 0
                ? 1
                : 0);
        return counts.join(QStringLiteral(", ")).toStdString();
    }

    bool listedNow(int id) const { return listed().contains(id); }

    QStringList m_refusals;
    ReconcileErrorSink m_previousSink;
};

TEST_P(Hardening7CustomerDelete, TheCustomerGoesWithEveryRowOfHisOwn)
{
    const struct
    {
        const char *label;
        std::function<void(int)> remove;
    } cases[] = {
        { "deleted in the list", [this](int id) {
             ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), id));
             customers()->Delete();
         } },
        { "deleted by the card's command", [this](int id) {
             EXPECT_TRUE(m_dmr->DeleteCustomer(id)) << m_dmr->LastCommandError().toStdString();
         } },
    };
    int flat = 1;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        const int id = customerWithHisRows(QStringLiteral("Зайцев"), QString::number(flat++));
        const int kept = customerWithHisRows(QStringLiteral("Волков"), QString::number(flat++));
        ASSERT_EQ(rowsOf(id), "CUSTOMER 1, PAY_ACCOUNT 1, INVALIDCUSTDEBT 1, CUST_DOC 1, CUSTLETTER 1");
        k.remove(id);
        EXPECT_EQ(rowsOf(id), "CUSTOMER 0, PAY_ACCOUNT 0, INVALIDCUSTDEBT 0, CUST_DOC 0, CUSTLETTER 0");
        EXPECT_EQ(rowsOf(kept), "CUSTOMER 1, PAY_ACCOUNT 1, INVALIDCUSTDEBT 1, CUST_DOC 1, CUSTLETTER 1")
            << "another customer's rows stay";
        EXPECT_TRUE(m_refusals.isEmpty()) << m_refusals.join(QLatin1Char('\n')).toStdString();
    }
}

// The list refuses a customer whose history names him, as the card does, before his row leaves the list.
TEST_P(Hardening7CustomerDelete, TheListRefusesACustomerWithPaymentsAndKeepsEverything)
{
    const int id = customerWithHisRows(QStringLiteral("Зайцев"), QStringLiteral("1"));
    for (const QString &sql :
        { QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"),
            QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                           "values (1, 1, '17', :P_DAY, 20)"),
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, %1, -1, :P_DAY, 20)")
                .arg(id) })
        m_dmr->dbConnection()->Execute(
            sql, { { QStringLiteral("P_DAY"), QDateTime(StartOfMonth(m_dm->AccDate()), QTime(0, 0)) } });
    m_dmr->CommitWork();

    ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), id));
    try {
        customers()->Delete();
        ADD_FAILURE() << "the delete went on";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message().toStdString(), "Запись о клиенте удалить нельзя, т.к. были платежи");
    }
    EXPECT_TRUE(listedNow(id));
    EXPECT_EQ(rowsOf(id), "CUSTOMER 1, PAY_ACCOUNT 1, INVALIDCUSTDEBT 1, CUST_DOC 1, CUSTLETTER 1");
}

// A row the server keeps him for (a smart card of his) refuses his own row last: what went before it comes back,
// and the list shows him again.
TEST_P(Hardening7CustomerDelete, ARefusalOfHisRowLeavesEveryRowOfHis)
{
    const int id = customerWithHisRows(QStringLiteral("Зайцев"), QStringLiteral("1"));
    for (const QString &sql :
        { QStringLiteral("insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (9, 'Свой', 'A')"),
            QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                           "values (9, '0000000123', 1, 9)"),
            QStringLiteral("insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID) values (%1, 9)").arg(id) })
        m_dmr->dbConnection()->Execute(sql);
    m_dmr->CommitWork();

    ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), id));
    customers()->Delete();
    ASSERT_EQ(m_refusals.size(), 1) << m_refusals.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_refusals.first().startsWith(QStringLiteral("cdsCustomer: "))) << m_refusals.first().toStdString();
    EXPECT_TRUE(listedNow(id));
    EXPECT_EQ(rowsOf(id), "CUSTOMER 1, PAY_ACCOUNT 1, INVALIDCUSTDEBT 1, CUST_DOC 1, CUSTLETTER 1");
    EXPECT_EQ(customers()->ChangeCount(), 0) << "nothing is left to apply at the next post";
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7CustomerDelete, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
