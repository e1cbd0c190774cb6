#pragma once

// The operator's office of the money checks: the open month is March 2024, January and February closed; the cable
// package costs 31.00 a month, its connection 5.00 and its reconnection 8.00. Customer 1 was connected on 10 January
// (27.00 owed at the end of January, 58.00 at the end of February); customer 2 on the same day, disconnected for
// non-payment on 15 February (43.03 at the end of February). Message boxes are answered as the test scripts them,
// and what the program reports of a refused change is collected instead of failing the test.
#include "OperatorFixture.h"
#include "Money.h"
#include "MoneyRule.h"
#include "uCardWork.h"

#include <QSqlQuery>

#include <ostream>

// A failure shows the program's Russian texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class Hardening7Office : public OperatorFixture
{
protected:
    void SetUp() override
    {
        OperatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *sql : {
                 "update ZOLT.TARIF set TARIF_SUM = 31 where SERV_ID = 10",
                 "update ZOLT.TARIF set TARIF_SUM = 5 where SERV_ID = 20",
                 "update ZOLT.TARIF set TARIF_SUM = 8 where SERV_ID = 21",
                 "update ZOLT.SUBSCR_HIST set DATE_FROM = '2024-01-10 00:00:00' where SUBSCR_HIST_ID = 1",
                 "update ZOLT.SUBSCR_HIST set DATE_FROM = '2024-01-10 00:00:00', DATE_TO = '2024-02-15 00:00:00' "
                 "where SUBSCR_HIST_ID = 2",
                 "update ZOLT.MAIN_CFG set ACC_DATE = '2024-03-01 00:00:00'",
                 // Nothing paid or charged besides the package, so that each debt is the package's alone.
                 "delete from ZOLT.PAYMENT", "delete from ZOLT.SINGLE_SERV", "delete from ZOLT.CUSTOMER_SERVICE",
             })
            exec(sql);
        m_dm->OpenMainCFG(true);
        m_dmr->RecalcAllCustomers(m_dm->AccDate(), 0);
        exec("delete from ZOLT.INVALIDCUSTDEBT");
        m_dmr->CommitWork();
        m_previousReport = setExceptionHandler([this](const QString &message) { m_reported << message; });
    }

    void TearDown() override
    {
        setExceptionHandler(m_previousReport);
        OperatorFixture::TearDown();
    }

    QVariant value(const QString &sql) { return m_dmr->dbConnection()->SelectValue(sql); }

    // The customer's balance row of `month` ("yyyy-MM"): what he owed at the end of the month before.
    double balance(int customer, const char *month)
    {
        return RoundCents(ColumnMoney(value(
            QStringLiteral("select DEBT_SUM from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = %1 and REL_DATE = '%2-01 00:00:00'")
                .arg(customer)
                .arg(QLatin1String(month)))));
    }

    // The queue's rows, "customer month" each, one a line.
    QString queued()
    {
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID, DATE_FROM from ZOLT.INVALIDCUSTDEBT order by CUSTOMER_ID, DATE_FROM"));
        while (q.next())
            rows << QStringLiteral("%1 %2").arg(q.value(0).toInt()).arg(
                ColumnDate(q.value(1)).toString(QStringLiteral("yyyy-MM")));
        return rows.join(QLatin1Char('\n'));
    }

    // The queue worked off as the customer list does on its next refresh.
    void workQueue()
    {
        m_dmr->CheckInvalidCustDebt(value(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(), m_dm->AccDate());
    }

    // The questions asked about closed months, each checked to default to "Нет".
    QStringList closedMonthQuestions() const
    {
        QStringList asked;
        for (const MessageRequest &r : m_messages.requests)
            if (r.text.contains(QStringLiteral("закрытому периоду"))) {
                EXPECT_EQ(r.type, mtConfirmation);
                EXPECT_EQ(r.defaultButton, mbNo) << "a stray Enter recalculates nothing";
                asked << r.text;
            }
        return asked;
    }

    static QString question(const char *day, const char *months)
    {
        return QStringLiteral("Дата %1 относится к закрытому периоду.\rБудут пересчитаны закрытые месяцы: %2\r"
                              "Пересчитать закрытые месяцы?")
            .arg(QLatin1String(day), QString::fromUtf8(months));
    }

    // The outgoing balance of `month` the debts window shows for the customer.
    double debtsWindowOutgoing(int customer, const QDate &month)
    {
        dmDebtCalc->openCustDebtState(month);
        TDataSet *list = dmDebtCalc->odsCustDebtState();
        double out = -1;
        if (list->Locate(QStringLiteral("CUSTOMER_ID"), customer))
            out = RoundCents(list->FieldByName(QStringLiteral("DEBT_OUT_SUM"))->AsFloat());
        list->Close();
        return out;
    }

    // What was refused: reported by the program, or shown in an error box.
    QStringList refusals() const
    {
        QStringList texts = m_reported;
        for (const MessageRequest &r : m_messages.requests)
            if (r.type == mtError)
                texts << r.text;
        return texts;
    }

    QStringList m_reported;
    ExceptionHandler m_previousReport;
};
