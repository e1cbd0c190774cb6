// New customers typed while another workplace stores customers in the same database, on both engines: a card
// begun with the next key shown is stored under a key of its own, whoever took the shown one meanwhile, with or
// without a starting debt.
#include "CustomerProgramFixture.h"

#include "dmuCust.h"

#include <gtest/gtest.h>

namespace {

class ConcurrencyNewCustomer : public CustomerProgramFixture
{
protected:
    FakeMessageService m_messages;
};

// A customer is begun on the card, showing the next key; another workplace stores a customer under that key before
// this one is saved. Both customers are stored, this one under a key of its own, which the card then shows; one
// with a starting debt is queued under that key.
TEST_P(ConcurrencyNewCustomer, ACustomerBegunWhileAnotherWorkplaceStoresOneIsStoredUnderAKeyOfItsOwn)
{
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = TO_DATE('01/01/2024','DD/MM/YYYY'), "
                       "ACC_DATE = TO_DATE('01/06/2024','DD/MM/YYYY')"));
    m_dmr->CommitWork();
    const struct
    {
        const char *surname, *flat;
        double startDebt;
    } cases[] = { { "Третий", "3", 0 }, { "Четвертый", "4", 100 } };
    TKyv_ClientDataSet *c = customers();
    c->Open();
    for (const auto &[surname, flat, startDebt] : cases) {
        SCOPED_TRACE(surname);
        c->Append();
        const int shown = field(c, "CUSTOMER_ID")->AsInteger();
        field(c, "HOUSE_ID")->SetValue(HouseId);
        field(c, "SURNAME")->SetValue(QString::fromUtf8(surname));
        field(c, "FLAT_NO")->SetValue(QString::fromLatin1(flat));
        field(c, "START_DEBT_SUM")->SetValue(startDebt);
        ExecuteSeed(*m_other->dbConnection(), 
            QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME) values (%1, '9%1', 'Чужой')")
                .arg(shown));
        c->Post();
        EXPECT_EQ(m_messages.lastText().toStdString(), "");
        const int stored = field(c, "CUSTOMER_ID")->AsInteger();
        EXPECT_NE(stored, shown);
        EXPECT_EQ(m_cust->StoredKeyOf(shown).toInt(), stored);
        EXPECT_EQ(
            seen(QStringLiteral("select SURNAME from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(stored)).toString(),
            QString::fromUtf8(surname));
        EXPECT_DOUBLE_EQ(
            seen(QStringLiteral("select START_DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(stored))
                .toDouble(),
            startDebt);
        EXPECT_EQ(
            seen(QStringLiteral("select SURNAME from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(shown)).toString(),
            QStringLiteral("Чужой"));
        if (startDebt != 0) {
            EXPECT_EQ(
                seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = %1").arg(stored))
                    .toInt(),
                1)
                << "queued from the start under the key it was stored under";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyNewCustomer, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
