// The main window of a program whose open month another workplace moved.
#include "StartupFixture.h"

#include "MoneyRule.h"

#include <QAction>

namespace {

class ConcurrencyStartup : public StartupFixture
{
protected:
    // The main window logged on to a database whose open month is May 2020, with one customer; null when the
    // login failed.
    TfrmMain *loggedOnInMay()
    {
        TfrmMain *m = makeMain();
        login();
        if (!isConnected())
            return nullptr;
        DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_D, INIT_DATE = :P_D"),
            { { QStringLiteral("P_D"), day(2020, 5, 1) } });
        DMR->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME) values (1, '1', 'Абонент')"));
        DMR->dbConnection()->Execute(QStringLiteral(
            "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (1, 'Касса', 0, 0)"));
        return m;
    }

    // Another workplace on the same database.
    bool logOnElsewhere(TDMR &other)
    {
        other.SetConnectionsFolder(connectionsFolder());
        return other.DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
    }
};

// A program that showed May works after another workplace closed May: it says once that the period was closed
// elsewhere, naming the open month, and its menu shows June.
TEST_F(ConcurrencyStartup, AProgramWhoseMonthIsBehindSaysSoOnceAndShowsTheOpenMonth)
{
    TfrmMain *m = loggedOnInMay();
    ASSERT_TRUE(m);
    m->ReloadMainCfg();
    m->UpdateMenu();
    ASSERT_EQ(m->mmiPeriod->text(), QStringLiteral("Май 2020 г."));

    // Another workplace closes May, and a cashier there takes a payment.
    TDMR other;
    ASSERT_TRUE(logOnElsewhere(other));
    TdmDebtCalc close(&other);
    ASSERT_TRUE(close.closeAccountingMonth(0, QDate(2020, 5, 1)));
    int paymentId = 0;
    ASSERT_TRUE(other.newSingleCustomerPayment(1, 1, paymentId, QString(), 10, QDate(2020, 6, 3), QStringLiteral("1"),
        -1, QDate(2020, 6, 1)));
    m_messages.requests.clear();

    // This program opens the payments, which works the queue first.
    m->actCustPayments->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtInformation);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Период закрыт на другом рабочем месте. Открытый период: Июнь 2020 г."));
    EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    EXPECT_EQ(DMR->dbConnection()
                  ->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1"))
                  .toDouble(),
        -10);

    // A window still holding May works again: the program was told already.
    ASSERT_TRUE(other.newSingleCustomerPayment(1, 1, paymentId, QString(), 5, QDate(2020, 6, 4), QStringLiteral("1"),
        -1, QDate(2020, 6, 1)));
    DMR->CheckInvalidCustDebt(0, QDate(2020, 5, 1));
    EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(DMR->dbConnection()
                  ->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1"))
                  .toDouble(),
        -15);
}

// A program that showed June works after another workplace undid the close of May: it says the close was undone
// there, not that a period was closed, and its menu shows May.
TEST_F(ConcurrencyStartup, AProgramWhoseMonthIsAheadSaysTheCloseWasUndone)
{
    TfrmMain *m = loggedOnInMay();
    ASSERT_TRUE(m);
    TdmDebtCalc close(DMR);
    ASSERT_TRUE(close.closeAccountingMonth(0, QDate(2020, 5, 1)));
    m->ReloadMainCfg();
    m->UpdateMenu();
    ASSERT_EQ(m->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));

    // Another workplace goes back to May.
    TDMR other;
    ASSERT_TRUE(logOnElsewhere(other));
    m_messages.answer(mrYes);
    ASSERT_TRUE(other.ReturnAccPeriod(QDate(2020, 5, 1)));
    m_messages.requests.clear();

    m->actCustPayments->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtInformation);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Закрытие периода отменено на другом рабочем месте. Открытый период: Май 2020 г."));
    EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Май 2020 г."));
}

} // namespace
