// Several users of one database at once, on both engines: the open month is the database's in every write that
// posts to it or recalculates it, the close, the rollback and the queue's work exclude each other, the queue loses
// no row, a debt moves by what changed it, and two cashiers never take one key. Where two users race, the first is
// held just before a statement while the second works in a thread of its own, and let go once the second has
// finished or waits for it.
#include "EngineFixture.h"
#include "SecondSession.h"

#include "DbSchema.h"
#include "Periods.h"
#include "ServiceFakes.h"
#include "dmuDM.h"
#include "dmuDebtCalc.h"
#include "frmuDebtCalc.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

class ConcurrencyEngine : public EngineDb
{
protected:
    // Every balance row up to the open month (the month after it holds the open month's running balance, which
    // only a recalculation writes) and every customer's debts.
    QString balances()
    {
        const QString open = accMonth();
        QStringList rows;
        for (const QString &row : payAccount())
            if (row.section(QLatin1Char(' '), 1, 1) <= open)
                rows << row;
        QSqlQuery q = dmr->dbConnection()->OpenQuery(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER order by 1"));
        while (q.next())
            rows << QString::number(q.value(0).toInt()) + QLatin1Char(':') + debts(q.value(0).toInt());
        return rows.join(QLatin1Char('\n'));
    }
    // The balances once a full recalculation with the database's open month has gone over them: the balances
    // themselves, when they are right.
    QString recalculated(int debtMode = 0)
    {
        dmr->RecalcAllCustomers(dmr->AccDate(), debtMode);
        return balances();
    }
    // A cashier's payment as the card's payment dialog stores it, the dialog showing `shownMonth`.
    static bool pay(TDMR &session, int customer, double sum, const QDate &date, const QDate &shownMonth)
    {
        int id = 0;
        return session.newSingleCustomerPayment(customer, 1, id, QString(), sum, date, QStringLiteral("1"), 10,
                                                shownMonth);
    }
    int queued(int customer)
    {
        return dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = %1").arg(customer))
            .toInt();
    }
    QString accMonth() { return dmr->AccDate().toString(QStringLiteral("yyyy-MM")); }
    // This program's close dialog, opened on March with the modules the main window gives it; another workplace's
    // session of its own closes March before `start` is done in the dialog.
    void startAfterAnotherWorkplaceClosedMarch(const std::function<void(TfrmDebtCalc &)> &start)
    {
        TDMR *savedDmr = std::exchange(DMR, dmr.get());
        TdmDebtCalc calc(dmr.get());
        TdmDebtCalc *savedCalc = std::exchange(dmDebtCalc, &calc);
        TDM dm(dmr.get());
        TDM *savedDm = std::exchange(DM, &dm);
        {
            TfrmDebtCalc dialog;
            EXPECT_EQ(
                dialog.windowTitle(), QStringLiteral(" Закрыть месяц Март 2024 г. Перевод остатков на Апрель 2024 г."));
            std::unique_ptr<TDMR> other = fixture->makeDmr();
            if (other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")))
                EXPECT_TRUE(TdmDebtCalc(other.get()).closeAccountingMonth(0, march()));
            else
                ADD_FAILURE() << "the other workplace did not log on";
            other.reset();
            start(dialog);
        }
        DM = savedDm;
        dmDebtCalc = savedCalc;
        DMR = savedDmr;
    }
    // Deletes `customer` while another session runs `store`, which begins once the deletion holds the customer:
    // whether it stored, and its refusal.
    std::pair<bool, QString> storedWhileDeleting(int customer, const std::function<bool(TDMR &)> &store)
    {
        // Outlive the session, whose thread writes them.
        bool stored = true;
        QString refusal;
        SecondSession other(*fixture);
        EXPECT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        holdBefore(*dmr->dbConnection(), QStringLiteral("delete from ZOLT.PAY_ACCOUNT"), [&] {
            other.start([&](TDMR &session) {
                stored = store(session);
                refusal = session.LastCommandError();
            });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        EXPECT_TRUE(dmr->DeleteCustomer(customer)) << dmr->LastCommandError().toStdString();
        EXPECT_TRUE(other.finished());
        return { stored, refusal };
    }
};

} // namespace

// A program that logged on in March works the queue after another closed March: the queue is worked with April,
// and the program learns, once, that the month moved.
TEST_P(ConcurrencyEngine, TheQueueIsWorkedWithTheMonthOpenWhenItRuns)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    QList<QDate> told;
    dmr->OnOpenMonthMoved = [&](const QDate &open) { told << open; };
    auto other = fixture->makeDmr();
    ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    TdmDebtCalc calc(other.get());
    ASSERT_TRUE(calc.closeAccountingMonth(0, march()));
    ASSERT_TRUE(pay(*other, 1, 25, QDate(2024, 4, 10), QDate(2024, 4, 1)));

    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_EQ(queued(1), 0);
    EXPECT_EQ(told, QList<QDate>{QDate(2024, 4, 1)});
    // Customer 1: 54 in, April's payment of 25 (April's own fee comes with April's close).
    EXPECT_EQ(debts(1), "54 29");
    const QString worked = balances();
    EXPECT_EQ(recalculated().toStdString(), worked.toStdString());
}

// A close and a queue run exclude each other: the queue run that comes while a month is being closed waits for the
// close and works with the month it opened.
TEST_P(ConcurrencyEngine, AQueueRunWaitsForACloseAndWorksWithTheMonthItOpened)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    ASSERT_TRUE(pay(*dmr, 1, 25, QDate(2024, 3, 15), march()));
    SecondSession worker(*fixture);
    ASSERT_TRUE(worker.logonError().isEmpty()) << worker.logonError().toStdString();
    TdmDebtCalc calc(dmr.get());
    holdBefore(*dmr->dbConnection(), QStringLiteral("update ZOLT.CUSTOMER set DEBT_IN_SUM"), [&] {
        // The other program's list still shows March.
        worker.start([](TDMR &session) { session.CheckInvalidCustDebt(0, QDate(2024, 3, 1)); });
        EXPECT_TRUE(worker.doneOrWaiting());
    });
    ASSERT_TRUE(calc.closeAccountingMonth(0, march()));
    ASSERT_TRUE(worker.finished());
    EXPECT_TRUE(worker.error().isEmpty()) << worker.error().toStdString();
    EXPECT_TRUE(worker.waited()) << "the queue run waited for the close";
    EXPECT_EQ(accMonth(), "2024-04");
    EXPECT_EQ(queued(1), 0);
    // Customer 1: 23 in March, its fee of 31, the payment of 25.
    EXPECT_EQ(debts(1), "29 29");
    const QString worked = balances();
    EXPECT_EQ(recalculated().toStdString(), worked.toStdString());
}

// A close is refused, and changes nothing, while the month after it has not begun by today's date, and when the
// month it was asked to close is no longer the open one.
TEST_P(ConcurrencyEngine, ACloseIsRefusedBeforeTheNextMonthBeginsAndForAMonthNoLongerOpen)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    const QString before = balances();
    FakeMessageService messages;
    FakeClock clock;
    QList<QDate> told;
    dmr->OnOpenMonthMoved = [&](const QDate &open) { told << open; };
    TdmDebtCalc calc(dmr.get());
    struct Case
    {
        const char *label;
        QDate today;
        QDate asked;
        const char *message; // shown, or nothing
        QList<QDate> told;
    };
    const Case cases[] = {
        {"March before April", QDate(2024, 3, 29), march(),
         "Период Март 2024 г. закрыть нельзя: следующий месяц (Апрель 2024 г.) еще не начался", {}},
        {"February, closed already", QDate(2024, 4, 2), QDate(2024, 2, 1), "", {march()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The server goes by its own date, by which April of 2024 began long ago; its refusal is that of a month it
        // has not seen end (Hardening6Close). The workplace's clock is the embedded database's.
        if (GetParam() == TestEngine::PostgreSQL && *c.message)
            continue;
        messages.requests.clear();
        told.clear();
        clock.setNow(QDateTime(c.today, QTime(9, 0)));
        EXPECT_FALSE(calc.closeAccountingMonth(0, c.asked));
        EXPECT_EQ(messages.lastText().toStdString(), c.message);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(accMonth(), "2024-03");
        EXPECT_EQ(balances().toStdString(), before.toStdString());
        EXPECT_FALSE(dmr->dbConnection()->InTransaction());
    }
    clock.setNow(QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    EXPECT_TRUE(calc.closeAccountingMonth(0, march())) << "the first day of the next month";
}

// The close dialog opened on March while another workplace closes it: "Все" then finds no month to close and says
// why, as the close of one month does, instead of a bare "Отмена закрытия месяца".
TEST_P(ConcurrencyEngine, TheCloseOfEveryMonthWithNoneLeftToCloseSaysWhy)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    FakeMessageService messages;
    FakeClock clock(QDateTime(QDate(2024, 4, 20), QTime(9, 0)));
    FakeShellService shell;
    // The server goes by its own date: there the other workplaces have closed every month up to its own.
    const bool server = GetParam() == TestEngine::PostgreSQL;
    const QDate current = server
        ? StartOfMonth(dmr->dbConnection()->SelectValue(QStringLiteral("select current_date")).toDate())
        : QDate(2024, 4, 1);
    startAfterAnotherWorkplaceClosedMarch([&](TfrmDebtCalc &dialog) {
        if (server)
            dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_DATE"),
                { { QStringLiteral("P_DATE"), QDateTime(current, QTime(0, 0)) } });
        dialog.cbxAll->setChecked(true);
        dialog.actStart->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(messages.lastText().toStdString(),
            QStringLiteral("Период %1 закрыть нельзя: следующий месяц (%2) еще не начался")
                .arg(MonthYearCaption(current), MonthYearCaption(current.addMonths(1)))
                .toStdString());
        EXPECT_EQ(messages.requests.size(), 1);
    });
    EXPECT_EQ(dmr->AccDate(), current);
}

// The close dialog names March; another workplace closes March before "Пуск" is pressed here (both pressing it at
// nearly the same moment). Without "Все" the press closes the month the dialog named or nothing: April, which nobody
// here was shown or asked to close, stays open, and the program learns that the month moved.
TEST_P(ConcurrencyEngine, TheCloseOfTheMonthTheDialogNamesClosesNoLaterMonthAnotherWorkplaceLeftOpen)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    FakeMessageService messages;
    FakeClock clock(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
    FakeShellService shell;
    QList<QDate> told;
    dmr->OnOpenMonthMoved = [&](const QDate &open) { told << open; };
    startAfterAnotherWorkplaceClosedMarch([&](TfrmDebtCalc &dialog) {
        const QString closedThere = balances();
        dialog.actStart->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(accMonth(), "2024-04");
        EXPECT_EQ(balances().toStdString(), closedThere.toStdString());
        EXPECT_EQ(told, QList<QDate> { QDate(2024, 4, 1) });
    });
}

// A payment stored while the queue is being worked reaches the debt: the row it queues survives the worker that had
// read the queue before it.
TEST_P(ConcurrencyEngine, ARowQueuedWhileTheQueueIsWorkedSurvivesTheWorker)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    ASSERT_TRUE(pay(*dmr, 1, 10, QDate(2024, 3, 5), march()));
    SecondSession cashier(*fixture);
    ASSERT_TRUE(cashier.logonError().isEmpty()) << cashier.logonError().toStdString();
    bool paid = false;
    holdBefore(*dmr->dbConnection(), QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID >= ?"), [&] {
        cashier.start([&](TDMR &session) { paid = pay(session, 1, 25, QDate(2024, 3, 20), march()); });
        EXPECT_TRUE(cashier.doneOrWaiting());
    });
    dmr->CheckInvalidCustDebt(0, march());
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(paid) << cashier.error().toStdString();
    EXPECT_TRUE(cashier.waited()) << "the payment waited for the rows the worker read";
    EXPECT_EQ(queued(1), 1) << "the second payment's row";
    dmr->CheckInvalidCustDebt(0, march());
    // Customer 1: 23 in March, both payments.
    EXPECT_EQ(debts(1), "23 -12");
    const QString worked = balances();
    EXPECT_EQ(recalculated().toStdString(), worked.toStdString());
}

// A charge moves the debt by its amount, also when another user's payment reached the debt between the charge's
// start and its write.
TEST_P(ConcurrencyEngine, AChargeMovesTheDebtByItsAmountWhateverWasStoredMeanwhile)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    ASSERT_EQ(debts(1), "23 23");
    SecondSession cashier(*fixture);
    ASSERT_TRUE(cashier.logonError().isEmpty()) << cashier.logonError().toStdString();
    bool paid = false;
    holdBefore(*dmr->dbConnection(), QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM"), [&] {
        cashier.start([&](TDMR &session) {
            paid = pay(session, 1, 20, QDate(2024, 3, 20), march());
            session.CheckInvalidCustDebt(0, march());
        });
        EXPECT_TRUE(cashier.doneOrWaiting());
    });
    // A service by fact of 30 on 12 March.
    ASSERT_TRUE(dmr->StoreChargeChange(1, 30, {QDate(2024, 3, 12)}, march(), [&] {
        dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_SERVICE_ID, CUSTOMER_ID, SINGLE_SERVICE_TARIF_ID, "
                           "PRICE, QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) values (1, 1, 1, 30, 1, 30, :P_D, :P_D)"),
            {{QStringLiteral("P_D"), QDateTime(QDate(2024, 3, 12), QTime(0, 0))}});
    })) << dmr->LastCommandError().toStdString();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(paid) << cashier.error().toStdString();
    EXPECT_EQ(debts(1), "23 33");
    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_EQ(debts(1), "23 33");
}

// Two cashiers store a payment at the same moment: both payments stand, each under a key of its own.
TEST_P(ConcurrencyEngine, TwoCashiersStoringAtOnceBothStore)
{
    makeOperator();
    SecondSession cashier(*fixture);
    ASSERT_TRUE(cashier.logonError().isEmpty()) << cashier.logonError().toStdString();
    bool otherPaid = false;
    holdBefore(*dmr->dbConnection(), QStringLiteral("insert into ZOLT.PAY_DOC"), [&] {
        cashier.start([&](TDMR &session) { otherPaid = pay(session, 2, 7, QDate(2024, 3, 20), march()); });
        EXPECT_TRUE(cashier.doneOrWaiting());
    });
    EXPECT_TRUE(pay(*dmr, 1, 25, QDate(2024, 3, 20), march())) << dmr->LastCommandError().toStdString();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(otherPaid) << cashier.error().toStdString();
    QStringList stored;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select P.CUSTOMER_ID, P.PAY_SUM, D.PAY_DOC_SUM from ZOLT.PAYMENT P join ZOLT.PAY_DOC D "
                       "on D.PAY_DOC_ID = P.PAY_DOC_ID where P.PAY_DATE = :P_D order by 1"),
        {{QStringLiteral("P_D"), QDateTime(QDate(2024, 3, 20), QTime(0, 0))}});
    while (q.next())
        stored << QStringLiteral("%1: %2/%3").arg(q.value(0).toInt()).arg(q.value(1).toDouble()).arg(q.value(2).toDouble());
    EXPECT_EQ(stored, QStringList({"1: 25/25", "2: 7/7"}));
}

// Two operators store a service by fact, for two customers, at the same moment: each row takes a number of its
// own. The table is keyed by the customer and the number together, so that no sequence hands out the number.
TEST_P(ConcurrencyEngine, TwoServicesByFactStoredAtOnceTakeNumbersOfTheirOwn)
{
    makeOperator();
    exec(QStringLiteral("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME, PRICE, "
                        "MEASURE_ID) values (950, 'Вызов мастера', 30, 1)"));
    // As the card stores a new row: its number taken again in the transaction that stores it.
    const auto store = [](TDMR &session, int customer) {
        TADOConnection &c = *session.dbConnection();
        c.BeginTrans();
        const double id
            = session.GetNextNo(QStringLiteral("CUSTOMER_SERVICE_ID"), QStringLiteral("ZOLT.CUSTOMER_SERVICE"));
        c.Execute(QStringLiteral("insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_ID, CUSTOMER_SERVICE_ID, "
                                 "SINGLE_SERVICE_TARIF_ID, PRICE, QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) "
                                 "values (:P_C, :P_ID, 950, 30, 1, 30, :P_D, :P_D)"),
            { { QStringLiteral("P_C"), customer }, { QStringLiteral("P_ID"), qint64(id) },
                { QStringLiteral("P_D"), QDateTime(QDate(2024, 3, 20), QTime(0, 0)) } });
        c.CommitTrans();
    };
    SecondSession other(*fixture);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    holdAfter(*dmr->dbConnection(), QStringLiteral("select (MAX(CUSTOMER_SERVICE_ID)+1)"), [&] {
        other.start([&](TDMR &session) { store(session, 2); });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    store(*dmr, 1);
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    EXPECT_EQ(dmr->dbConnection()
                  ->SelectValue(QStringLiteral("select count(distinct CUSTOMER_SERVICE_ID) from ZOLT.CUSTOMER_SERVICE "
                                               "where SINGLE_SERVICE_TARIF_ID = 950"))
                  .toInt(),
        2);
}

// Two operators store a service ticket at the same moment: both tickets stand, each under a number of its own.
TEST_P(ConcurrencyEngine, TwoOperatorsStoringATicketAtOnceBothStore)
{
    makeOperator();
    SecondSession other(*fixture);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    const auto store = [](TDMR &session, int customer, int &id) {
        return session.newCustomerTicket(customer, 1, id, QStringLiteral("10:30"), QStringLiteral("10:00"),
            QStringLiteral("Нет сигнала"), QDate(2024, 3, 21), QDate(2024, 3, 20), 1);
    };
    bool otherStored = false;
    int otherId = 0;
    holdBefore(*dmr->dbConnection(), QStringLiteral("insert into ZOLT.TICKET"), [&] {
        other.start([&](TDMR &session) { otherStored = store(session, 2, otherId); });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    int id = 0;
    EXPECT_TRUE(store(*dmr, 1, id)) << dmr->LastCommandError().toStdString();
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(otherStored) << other.error().toStdString();
    EXPECT_NE(id, otherId);
    QStringList stored;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select CUSTOMER_ID, TICKET_ID, TICKET_NO from ZOLT.TICKET order by CUSTOMER_ID"));
    while (q.next())
        stored << QStringLiteral("%1: %2/%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
    EXPECT_EQ(stored, QStringList({ QStringLiteral("1: %1/%1").arg(id), QStringLiteral("2: %1/%1").arg(otherId) }));
}

// Two operators register batches of smart cards that overlap at the same moment: every number is stored once.
TEST_P(ConcurrencyEngine, TwoBatchesOfSmartCardsStoredAtOnceStoreEachNumberOnce)
{
    makeOperator();
    SecondSession other(*fixture);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    bool otherStored = false;
    holdBefore(*dmr->dbConnection(), QStringLiteral("insert into ZOLT.SMARTCARD"), [&] {
        other.start([&](TDMR &session) { otherStored = session.AddSmartCard(QStringLiteral("100"), 3); });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    EXPECT_TRUE(dmr->AddSmartCard(QStringLiteral("101"), 3)) << dmr->LastCommandError().toStdString();
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(otherStored) << other.error().toStdString();
    QStringList stored;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select SMARTCARD_NO, count(*) from ZOLT.SMARTCARD group by SMARTCARD_NO order by 1"));
    while (q.next())
        stored << QStringLiteral("%1: %2").arg(q.value(0).toString().trimmed()).arg(q.value(1).toInt());
    EXPECT_EQ(stored.join(QStringLiteral(", ")).toStdString(), "100: 1, 101: 1, 102: 1, 103: 1");
}

// Two workplaces give one customer a card each at the same moment: the card linked last is his main card, the other
// is not.
TEST_P(ConcurrencyEngine, TwoCardsLinkedToOneCustomerAtOnceLeaveOneMainCard)
{
    makeOperator();
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (5, '5', 0)"));
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (6, '6', 0)"));
    SecondSession other(*fixture);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    holdAfter(*dmr->dbConnection(), QStringLiteral("update ZOLT.CUSTOMER_SMARTCARDS"), [&] {
        other.start([&](TDMR &session) {
            session.SetCustMainSmartCard(1, 6);
            session.CommitWork();
        });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    dmr->SetCustMainSmartCard(1, 5);
    EXPECT_TRUE(dmr->CommitWork());
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    QStringList links;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(QStringLiteral(
        "select SMARTCARD_ID, IS_MAIN from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1 order by SMARTCARD_ID"));
    while (q.next())
        links << QStringLiteral("%1: %2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    EXPECT_EQ(links.join(QStringLiteral(", ")).toStdString(), "5: 0, 6: 1");
}

// A customer is deleted on one workplace while a cashier on another pays for it: whichever stores first, no payment
// is left without its customer. A payment stored while the deletion was being confirmed keeps the customer; a
// payment stored while the customer is being deleted waits and is refused, in Russian.
TEST_P(ConcurrencyEngine, ACustomerDeletedWhileACashierPaysForItLeavesNoPaymentWithoutItsCustomer)
{
    makeOperator();
    customer(3, QStringLiteral("null"));
    customer(4, QStringLiteral("null"));
    const auto customers = [this] {
        return dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER where CUSTOMER_ID in (3, 4)"))
            .toInt();
    };
    const auto orphans = [this] {
        return dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.PAYMENT P where not exists "
                                         "(select 1 from ZOLT.CUSTOMER C where C.CUSTOMER_ID = P.CUSTOMER_ID)"))
            .toInt();
    };

    // Customer 3: the window counted no payment; before the deletion is confirmed, another cashier pays.
    auto cashier = fixture->makeDmr();
    ASSERT_TRUE(cashier->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    ASSERT_TRUE(pay(*cashier, 3, 25, QDate(2024, 3, 20), march()));
    EXPECT_FALSE(dmr->DeleteCustomer(3));
    EXPECT_EQ(dmr->LastCommandError().toStdString(), "Запись о клиенте удалить нельзя, т.к. были платежи");

    // Customer 4: a cashier whose card shows it pays while it is being deleted.
    const auto [paid, refusal]
        = storedWhileDeleting(4, [](TDMR &session) { return pay(session, 4, 7, QDate(2024, 3, 20), march()); });
    EXPECT_FALSE(paid);
    EXPECT_EQ(refusal.toStdString(), "Клиента нет в картотеке: его запись удалена на другом рабочем месте");
    EXPECT_EQ(customers(), 1) << "customer 3 stays";
    EXPECT_EQ(orphans(), 0);
}

// A one-off service, a subscription or a service ticket stored for a customer another workplace is deleting
// meanwhile waits for the deletion and is refused, in Russian, leaving no row without its customer: a charge that
// moves the debt, one that moves none, a subscription connected, and a ticket, which no list would show.
TEST_P(ConcurrencyEngine, AChargeOrASubscriptionForACustomerBeingDeletedIsRefused)
{
    makeOperator();
    using TStore = std::function<bool(TDMR &, int)>;
    const auto charge = [](double amount) -> TStore {
        return [amount](TDMR &session, int customer) {
            return session.StoreChargeChange(customer, amount, { QDate(2024, 3, 12) }, march(), [&] {
                session.dbConnection()->Execute(
                    QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                                   "values (:P_C, :P_C, 20, :P_D)"),
                    { { QStringLiteral("P_C"), customer },
                        { QStringLiteral("P_D"), QDateTime(QDate(2024, 3, 12), QTime(0, 0)) } });
            });
        };
    };
    const struct
    {
        const char *label;
        int customer;
        TStore store;
    } cases[] = {
        { "a one-off service of 5", 3, charge(5) },
        { "a one-off service of nothing", 4, charge(0) },
        { "a subscription", 5,
            [](TDMR &session, int customer) {
                return session.ActivateSubscr(
                    true, customer, false, 0, 10, 20, TDMR::OpenEndDate(), QDate(2024, 3, 12));
            } },
        { "a service ticket", 6,
            [](TDMR &session, int customer) {
                int id = 0;
                return session.newCustomerTicket(customer, 1, id, QStringLiteral("10:30"), QStringLiteral("10:00"),
                    QStringLiteral("Нет сигнала"), QDate(2024, 3, 13), QDate(2024, 3, 12), 1);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        customer(c.customer, QStringLiteral("null"));
        const auto [stored, refusal]
            = storedWhileDeleting(c.customer, [&](TDMR &session) { return c.store(session, c.customer); });
        EXPECT_FALSE(stored);
        EXPECT_EQ(refusal.toStdString(), "Клиента нет в картотеке: его запись удалена на другом рабочем месте");
    }
    for (const char *table : { "SINGLE_SERV", "SUBSCR_SERV", "SUBSCR_HIST", "INVALIDCUSTDEBT", "TICKET" })
        EXPECT_EQ(dmr->dbConnection()
                      ->SelectValue(QStringLiteral("select count(*) from ZOLT.%1 T where not exists (select 1 from "
                                                   "ZOLT.CUSTOMER C where C.CUSTOMER_ID = T.CUSTOMER_ID)")
                                        .arg(QLatin1String(table)))
                      .toInt(),
            0)
            << table;
}

// Two workplaces connect one customer to one package at the same moment: one connection is stored, the other is
// refused in Russian, and the customer has one subscription with one open period, never the same days billed
// twice; for a first connection and for a reconnection.
TEST_P(ConcurrencyEngine, AConnectionTwoWorkplacesStoreAtOnceIsStoredOnce)
{
    makeOperator();
    const struct
    {
        const char *label;
        bool newSubscr;
        int serv;
        const char *refusal;
    } cases[] = {
        { "first connection", true, 10, "Пакет уже подключен клиенту на другом рабочем месте" },
        { "reconnection", false, 11, "Не верная дата: 15.03.2024" },
    };
    const auto connect = [](TDMR &session, bool newSubscr, int serv, const QDate &from) {
        return session.ActivateSubscr(newSubscr, 2, false, 0, serv, 20, TDMR::OpenEndDate(), from);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SecondSession other(*fixture);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        bool otherStored = true;
        QString refusal;
        holdBefore(*dmr->dbConnection(), QStringLiteral("insert into ZOLT.SUBSCR_HIST"), [&] {
            other.start([&](TDMR &session) {
                otherStored = connect(session, c.newSubscr, c.serv, QDate(2024, 3, 15));
                refusal = session.LastCommandError();
            });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        EXPECT_TRUE(connect(*dmr, c.newSubscr, c.serv, QDate(2024, 3, 12))) << dmr->LastCommandError().toStdString();
        ASSERT_TRUE(other.finished());
        EXPECT_FALSE(otherStored);
        EXPECT_EQ(refusal.toStdString(), c.refusal);
        const auto count = [&](const char *table, const char *where) {
            return dmr->dbConnection()
                ->SelectValue(QStringLiteral("select count(*) from ZOLT.%1 where CUSTOMER_ID = 2 and SERV_ID = %2%3")
                                  .arg(QLatin1String(table))
                                  .arg(c.serv)
                                  .arg(QLatin1String(where)))
                .toInt();
        };
        EXPECT_EQ(count("SUBSCR_SERV", ""), 1);
        EXPECT_EQ(count("SUBSCR_HIST", " and DATE_TO > '2024-03-01 00:00:00'"), 1);
    }
}

// A refusal the engine gives for another user's work reaches the user in Russian on both engines.
TEST_P(ConcurrencyEngine, AKeyTakenTwiceIsRefusedInRussian)
{
    makeOperator();
    try {
        exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO) values (1, 1, '2')"));
        exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO) values (1, 1, '3')"));
        FAIL() << "the second row was stored";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("повторяется значение, которое должно быть единственным")))
            << e.message().toStdString();
    }
}

// A customer added after the initialisation date gets its starting debt in its first month: the queue takes every
// month for it, and the close and a later full recalculation agree.
TEST_P(ConcurrencyEngine, ACustomerAddedAfterTheInitialisationDateKeepsItsStartingDebt)
{
    makeOperator();
    dmr->RecalcAllCustomers(march(), 0);
    customer(3, QStringLiteral("100"));
    ASSERT_TRUE(pay(*dmr, 3, 10, QDate(2024, 3, 5), march()));
    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_EQ(debts(3), "100 90");
    TdmDebtCalc calc(dmr.get());
    ASSERT_TRUE(calc.closeAccountingMonth(0, march()));
    EXPECT_EQ(debts(3), "90 90");
    const QString closed = balances();
    EXPECT_EQ(recalculated().toStdString(), closed.toStdString()) << "no closed month moves";
}

// Prepayment charges each subscription as a month of a closed one is charged: the factor applied and rounded per
// subscription (108.50 + 14.17), in the queue as in the close.
TEST_P(ConcurrencyEngine, PrepaymentIsRoundedPerSubscription)
{
    makeOperator();
    exec(QStringLiteral("update ZOLT.MAIN_CFG set DEBTMODE = 1"));
    for (const auto &[serv, sum] : {std::pair{12, 328.80}, std::pair{13, 42.95}}) {
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) "
                            "values (%1, 'Пакет', 0, -1)")
                 .arg(serv));
        tariff(serv, serv, sum);
    }
    customer(3, QStringLiteral("null"));
    subscription(3, 3, 12, QStringLiteral("2024-03-01"), QStringLiteral("4712-12-31"), QStringLiteral("null"));
    subscription(4, 3, 13, QStringLiteral("2024-03-01"), QStringLiteral("4712-12-31"), QStringLiteral("null"));
    exec(QStringLiteral("insert into ZOLT.DISCOUNT_FACTOR (CUSTOMER_ID, DATE_FROM, DATE_TO, FACTOR_VALUE) "
                        "values (3, '2024-01-01 00:00:00', '2024-12-31 00:00:00', 0.33)"));
    dmr->MarkInvalidCustDebt(3, march(), march());
    dmr->CheckInvalidCustDebt(1, march());
    EXPECT_EQ(debts(3), "0 122.67");
    TdmDebtCalc calc(dmr.get());
    ASSERT_TRUE(calc.closeAccountingMonth(1, march()));
    EXPECT_EQ(debts(3), "122.67 245.34");
}

// Reopening the month before queues every customer whose balance the undone close wrote: the next queue run gives
// back the debts the customers had before that close.
TEST_P(ConcurrencyEngine, ARollbackQueuesTheCustomersWhoseBalancesItUndoes)
{
    makeOperator();
    // The seed's customers worked from the queue first: the queue below is the test's own.
    dmr->CheckInvalidCustDebt(0, march());
    dmr->RecalcAllCustomers(march(), 0);
    const QString beforeClose = debts(1) + QLatin1Char('|') + debts(2);
    TdmDebtCalc calc(dmr.get());
    ASSERT_TRUE(calc.closeAccountingMonth(0, march()));
    ASSERT_NE(debts(1) + QLatin1Char('|') + debts(2), beforeClose);
    FakeMessageService messages;
    messages.answer(mrYes);
    ASSERT_TRUE(dmr->ReturnAccPeriod(QDate(2024, 1, 1)));
    EXPECT_EQ(accMonth(), "2024-03");
    EXPECT_EQ(queued(1), 1);
    EXPECT_EQ(queued(2), 1);
    dmr->CheckInvalidCustDebt(0, march());
    EXPECT_EQ(debts(1) + QLatin1Char('|') + debts(2), beforeClose);
}

// "Вернуться в предыдущий период" with nothing closed resets every calculation. Another workplace closes the first
// month after this program read the open month and before its reset: the close is kept, nothing is reset, and the
// program learns that the month moved.
TEST_P(ConcurrencyEngine, AResetForNothingClosedLeavesACloseAnotherWorkplaceMadeMeanwhile)
{
    makeOperator();
    const QDate january(2024, 1, 1);
    exec(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = INIT_DATE"));
    dmr->RecalcAllCustomers(january, 0);
    QList<QDate> told;
    dmr->OnOpenMonthMoved = [&](const QDate &open) { told << open; };
    FakeMessageService messages;
    auto other = fixture->makeDmr();
    ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    // Every balance row and debt as the other workplace reads them.
    const auto stored = [&] {
        QStringList rows;
        for (const char *sql : { "select CUSTOMER_ID, REL_DATE, DEBT_SUM from ZOLT.PAY_ACCOUNT order by 1, 2",
                 "select CUSTOMER_ID, DEBT_IN_SUM, DEBT_SUM from ZOLT.CUSTOMER order by 1" }) {
            QSqlQuery q = other->dbConnection()->OpenQuery(QString::fromLatin1(sql));
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                        + q.value(2).toString();
        }
        return rows.join(QLatin1Char('\n')).toStdString();
    };
    TdmDebtCalc calc(other.get());
    std::string closed;
    holdAfter(*dmr->dbConnection(), QStringLiteral("select ACC_DATE from ZOLT.MAIN_CFG"), [&] {
        if (calc.closeAccountingMonth(0, january))
            closed = stored();
    });
    EXPECT_FALSE(dmr->ReturnAccPeriod(january));
    ASSERT_FALSE(closed.empty()) << "the other workplace closed January";
    EXPECT_EQ(accMonth(), "2024-02");
    EXPECT_EQ(stored(), closed);
    EXPECT_EQ(told, QList<QDate> { QDate(2024, 2, 1) });
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
}

// Two programs log on at once to a database where a service's tariffs end in June, and both take the offered
// completion: the other completes the history after this one read it as incomplete. The service is priced by one
// tariff from July on, not by two (which would charge every day twice), and no one is told of a failure.
TEST_P(ConcurrencyEngine, TwoProgramsCompletingTheTariffsAtOnceLeaveEveryDayOneTariff)
{
    makeOperator();
    dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.TARIF set DATE_TO = :P_TO where TARIF_ID = 2"),
        { { QStringLiteral("P_TO"), QDateTime(QDate(2024, 6, 30), QTime(0, 0)) } });
    FakeMessageService messages;
    auto other = fixture->makeDmr();
    ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    bool otherDone = false;
    holdAfter(*dmr->dbConnection(), QStringLiteral("select SERV_ID, max(DATE_TO)"), [&] {
        other->AutoCorrectTarifs();
        otherDone = true;
    });
    dmr->AutoCorrectTarifs();
    ASSERT_TRUE(otherDone);
    EXPECT_FALSE(dmr->HasInvalidTarifs());
    QStringList tariffs;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF where SERV_ID = 11 order by DATE_FROM"));
    while (q.next())
        tariffs << ColumnDate(q.value(0)).toString(Qt::ISODate) + QLatin1Char(' ')
                + ColumnDate(q.value(1)).toString(Qt::ISODate) + QLatin1Char(' ')
                + QString::number(q.value(2).toDouble());
    EXPECT_EQ(tariffs.join(QStringLiteral(" | ")).toStdString(), "2000-01-01 2024-06-30 12 | 2024-07-01 4712-12-31 0");
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
}

// The services-for-the-month view of the initialisation month, before anything was recalculated, shows what the
// close of that month writes.
TEST_P(ConcurrencyEngine, TheMonthViewBeforeTheFirstCloseShowsWhatTheCloseWrites)
{
    makeOperator();
    exec(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = '2024-01-01 00:00:00'"));
    exec(QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = 60.54 where CUSTOMER_ID = 2"));
    TdmDebtCalc calc(dmr.get());
    calc.openCustDebtState(QDate(2024, 1, 1));
    TDataSet *list = calc.odsCustDebtState();
    QStringList shown;
    for (list->First(); !list->Eof(); list->Next())
        shown << QStringLiteral("%1 %2 %3")
                     .arg(list->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsInteger())
                     .arg(list->FieldByName(QStringLiteral("P_DEBT_IN_SUM"))->AsFloat())
                     .arg(list->FieldByName(QStringLiteral("DEBT_OUT_SUM"))->AsFloat());
    list->Close();
    ASSERT_TRUE(calc.closeAccountingMonth(0, QDate(2024, 1, 1)));
    QStringList written;
    for (const QString &row : payAccount())
        if (row.contains(QStringLiteral(" 2024-02 ")))
            written << row;
    // Customer 1: 10 less the 5 paid before, 22 days of January at 31 and the connection; customer 2: its 60.54.
    EXPECT_EQ(shown, QStringList({"1 5 32", "2 60.54 60.54"}));
    EXPECT_EQ(written, QStringList({"1 2024-02 32", "2 2024-02 60.54"}));
}

INSTANTIATE_TEST_SUITE_P(Concurrency, ConcurrencyEngine, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         engineName);

// How many of the keys' sequences the server database holds.
static int keySequencesHeld(TADOConnection &c)
{
    QStringList names;
    for (const DbSchema::KeySequence &k : DbSchema::keySequences())
        names << QLatin1Char('\'') + k.name.toLower() + QLatin1Char('\'');
    return c.SelectValue(QStringLiteral("select count(*) from information_schema.sequences where sequence_schema = "
                                        "'zolt' and sequence_name in (%1)")
                             .arg(names.join(QLatin1Char(','))))
        .toInt();
}

// The structure update of a database older than the sequences gives every key a sequence that starts past the keys
// stored today; a payment then takes its keys from them.
TEST(ConcurrencyKeys, TheStructureUpdateStartsEveryKeysSequencePastTodaysKeys)
{
    DataFixture fixture(TestEngine::PostgreSQL);
    ASSERT_TRUE(fixture.isValid()) << fixture.error().toStdString();
    auto dmr = fixture.makeDmr();
    dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
    ASSERT_TRUE(dmr->Get_DatabaseConnectStatus());
    dmr->CreateBaseSchema();
    ASSERT_TRUE(dmr->RunUpgradeSteps(69));
    TADOConnection &c = *dmr->dbConnection();
    ASSERT_EQ(keySequencesHeld(c), 0);
    c.Execute(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO) values (41, '41')"));
    c.Execute(QStringLiteral(
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (1, 'Касса', 0, 0)"));
    c.Execute(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO) values (17, 1, '17')"));
    c.Execute(QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_SUM) "
                             "values (23, 17, 41, -1, 5)"));
    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(keySequencesHeld(c), int(DbSchema::keySequences().size()));
    int paymentId = 0;
    ASSERT_TRUE(dmr->newSingleCustomerPayment(41, 1, paymentId, QString(), 3, QDate(2024, 3, 1), QStringLiteral("1"), -1));
    EXPECT_EQ(paymentId, 24);
    EXPECT_EQ(c.SelectValue(QStringLiteral("select max(PAY_DOC_ID) from ZOLT.PAY_DOC")).toInt(), 18);
    // Keys another workplace drew and never stored leave gaps that only the sequences know of: the next two keys of
    // each table come after them, not after the greatest key stored.
    c.SelectValue(QStringLiteral("select setval('zolt.payment_seq', 30), setval('zolt.pay_doc_seq', 50)"));
    QStringList keys;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            dmr->newSingleCustomerPayment(41, 1, paymentId, QString(), 3, QDate(2024, 3, 1), QStringLiteral("1"), -1));
        keys << QStringLiteral("%1/%2").arg(c.SelectValue(QStringLiteral("select PAY_DOC_ID from ZOLT.PAYMENT where "
                                                                         "PAYMENT_ID = %1")
                                                              .arg(paymentId))
                                                .toInt())
                                        .arg(paymentId);
    }
    EXPECT_EQ(keys.join(QLatin1Char(' ')).toStdString(), "51/31 52/32") << "taken from the sequences";

    // A database made afresh has them too.
    DataFixture freshFixture(TestEngine::PostgreSQL);
    ASSERT_TRUE(freshFixture.isValid()) << freshFixture.error().toStdString();
    auto fresh = freshFixture.makeReadyDmr();
    EXPECT_EQ(keySequencesHeld(*fresh->dbConnection()), int(DbSchema::keySequences().size()));
}
