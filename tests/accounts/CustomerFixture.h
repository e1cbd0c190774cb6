#pragma once

// The customer data module over a logged-on database on either engine, with one locality, one street and one
// house to put customers in, and a second connection that sees only what was committed.
#include "DataFixture.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "MoneyRule.h"

#include <QSqlQuery>

#include <algorithm>
#include <memory>

class CustomerFixture : public ::testing::TestWithParam<TestEngine>
{
protected:
    static constexpr int HouseId = 7;

    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid()) << m_data.error().toStdString();
        m_dmr = m_data.makeReadyDmr();
        ASSERT_TRUE(m_dmr->Get_DatabaseConnectStatus());
        for (const char *sql :
            { "insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (3, 'Гродно', 0)",
                "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
                "values (5, '012', 'Лесная', 1, 3)",
                "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (7, 3, 5, '14', "
                "1)" })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        m_dm = std::make_unique<TDM>(m_dmr.get());
        // The operator's company, which a new customer belongs to, comes with the first configuration row.
        ASSERT_TRUE(m_dm->CreateDefaultMainCFG());
        m_cust = std::make_unique<TcustDM>(m_dm.get(), m_dmr.get());
        m_other = m_data.makeDmr();
        m_other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        ASSERT_TRUE(m_other->Get_DatabaseConnectStatus());
    }

    void TearDown() override
    {
        m_cust.reset();
        m_dm.reset();
    }

    TKyv_ClientDataSet *customers() const { return m_cust->cdsCustomer(); }
    TField *field(TDataSet *ds, const char *name) const { return ds->FieldByName(QString::fromLatin1(name)); }

    // The ids of the customers the list holds, in order.
    QList<int> listed() const
    {
        QList<int> ids;
        TKyv_ClientDataSet *c = customers();
        for (c->First(); !c->Eof(); c->Next())
            ids << field(c, "CUSTOMER_ID")->AsInteger();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A value as the second connection reads it.
    QVariant seen(const QString &sql) const { return m_other->dbConnection()->SelectValue(sql); }

    // Every customer's debts and every balance row up to the open month `open`, as the second connection reads
    // them (the row after the open month holds its running balance, which only a recalculation writes).
    QString balancesSeen(const QDate &open) const
    {
        QStringList rows;
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID, DEBT_IN_SUM, DEBT_SUM from ZOLT.CUSTOMER order by CUSTOMER_ID"));
        while (q.next())
            rows << QStringLiteral("%1: %2 %3")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toDouble())
                        .arg(q.value(2).toDouble());
        q = m_other->dbConnection()->OpenQuery(QStringLiteral(
            "select CUSTOMER_ID, REL_DATE, DEBT_SUM from ZOLT.PAY_ACCOUNT order by CUSTOMER_ID, REL_DATE"));
        while (q.next())
            if (ColumnDate(q.value(1)) <= open)
                rows << QStringLiteral("%1 %2: %3")
                            .arg(q.value(0).toInt())
                            .arg(ColumnDate(q.value(1)).toString(Qt::ISODate))
                            .arg(q.value(2).toDouble());
        return rows.join(QLatin1Char('\n'));
    }
    // The same once the second connection recalculated every customer in full: the balances seen before, when they
    // were right.
    QString balancesRecalculated(const QDate &open) const
    {
        m_other->RecalcAllCustomers(open, 0);
        return balancesSeen(open);
    }

    // Inserts a person in the house through the list dataset, with the values given, and posts it.
    void addCustomer(const QString &surname, const QString &flat = QStringLiteral("1"))
    {
        TKyv_ClientDataSet *c = customers();
        if (!c->Active())
            c->Open();
        c->Append();
        field(c, "HOUSE_ID")->SetValue(HouseId);
        field(c, "SURNAME")->SetValue(surname);
        field(c, "FLAT_NO")->SetValue(flat);
        c->Post();
    }

    // A seed's debt of a customer, as the program could hold it: a starting debt the customer's balances are
    // recalculated from (less `paid`, what his payments before the initialisation month took off), his debt shown
    // until then. He is queued from the initialisation month, as the card queues a changed starting debt; `through`
    // is the connection that changes him (the test's module's by default).
    void seedDebt(int customerId, double debt, double paid = 0, TDMR *through = nullptr)
    {
        TADOConnection &c = *(through ? through : m_dmr.get())->dbConnection();
        c.Execute(QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = %1, DEBT_SUM = %2 where CUSTOMER_ID = %3")
                      .arg(debt + paid)
                      .arg(debt)
                      .arg(customerId));
        c.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = %1").arg(customerId));
        c.Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) "
                                 "select %1, min(INIT_DATE), min(INIT_DATE) from ZOLT.MAIN_CFG")
                      .arg(customerId));
    }

    DataFixture m_data { GetParam() };
    std::unique_ptr<TDMR> m_dmr, m_other;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TcustDM> m_cust;
};
