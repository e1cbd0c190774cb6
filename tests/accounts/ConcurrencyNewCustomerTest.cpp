// New customers typed while another workplace stores customers in the same database, on both engines: a card
// begun with the next key shown is stored under a key of its own, whoever took the shown one meanwhile.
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
// this one is saved. Both customers are stored, this one under a key of its own, which the card then shows.
TEST_P(ConcurrencyNewCustomer, ACustomerBegunWhileAnotherWorkplaceStoresOneIsStoredUnderAKeyOfItsOwn)
{
    TKyv_ClientDataSet *c = customers();
    c->Open();
    c->Append();
    const int shown = field(c, "CUSTOMER_ID")->AsInteger();
    field(c, "HOUSE_ID")->SetValue(HouseId);
    field(c, "SURNAME")->SetValue(QStringLiteral("Третий"));
    field(c, "FLAT_NO")->SetValue(QStringLiteral("3"));
    m_other->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME) values (%1, '900', 'Чужой')")
            .arg(shown));
    c->Post();
    EXPECT_EQ(m_messages.lastText().toStdString(), "");
    const int stored = field(c, "CUSTOMER_ID")->AsInteger();
    EXPECT_NE(stored, shown);
    EXPECT_EQ(m_cust->StoredKeyOf(shown).toInt(), stored);
    EXPECT_EQ(seen(QStringLiteral("select SURNAME from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(stored)).toString(),
        QStringLiteral("Третий"));
    EXPECT_EQ(seen(QStringLiteral("select SURNAME from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(shown)).toString(),
        QStringLiteral("Чужой"));
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyNewCustomer, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
