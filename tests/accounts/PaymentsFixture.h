#pragma once

// The customer fixture with the database module as the program's own (the payment windows and exports reach it
// globally), and the helpers of the payment tests: statements, a customer's key, the recalculation queue.
#include "CustomerProgramFixture.h"

#include <QSqlQuery>

class PaymentsFixture : public CustomerProgramFixture
{
protected:
    void exec(const char *sql) { ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql)); }

    int idOf(const QString &surname) const
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where SURNAME = :P_S"),
                ParamsOf({ { QStringLiteral("P_S"), surname } }))
            .toInt();
    }

    // The queue as the second connection sees it: "customer:yyyy-MM-dd" rows in order.
    QStringList queue() const
    {
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID, DATE_FROM from ZOLT.INVALIDCUSTDEBT order by CUSTOMER_ID, DATE_FROM"));
        QStringList rows;
        while (q.next())
            rows << QString::number(q.value(0).toInt()) + QLatin1Char(':')
                    + q.value(1).toDateTime().date().toString(Qt::ISODate);
        return rows;
    }

    // The seed as the program would hold it: the payments it stored and the open month it moved worked into every
    // customer's balances by the queue, each customer queued from the initialisation month with the operator's
    // agreement (the months closed meanwhile are recalculated as "Пересчитать всем" recalculates them when agreed
    // to). The queue is left empty.
    void settleSeed()
    {
        TADOConnection &c = *m_dmr->dbConnection();
        const QDateTime init(m_dmr->InitDate(), QTime(0, 0));
        c.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
        c.Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) "
                                 "select CUSTOMER_ID, :P_FROM, :P_AGREED from ZOLT.CUSTOMER"),
            ParamsOf({ { QStringLiteral("P_FROM"), init }, { QStringLiteral("P_AGREED"), init } }));
        m_dmr->CheckInvalidCustDebt(
            c.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(), m_dmr->AccDate());
        m_dmr->CommitWork();
    }

    static QString queued(int customer, const char *date)
    {
        return QString::number(customer) + QLatin1Char(':') + QString::fromLatin1(date);
    }
};
