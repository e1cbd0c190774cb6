// The card's charges and the customer list after money moves, on both engines: a one-off service or a service by
// fact is stored with the debt it moves and its queue row or not at all, the one-off services' tariffs are the
// current customer's, and the open list reads the debts again, on the customer it was on, whenever payments or
// charges change in any window, leaving a card being edited as it is.
#include "ClosedMonthsAnswer.h"
#include "CustomerProgramFixture.h"
#include "RefuseInserts.h"
#include "RegisterFiles.h"
#include "TypedKeys.h"
#include "SecondSession.h"

#include "DBCtrlsEh.h"
#include "DBGridEh.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Guard.h"
#include "Periods.h"
#include "Registry.h"
#include "frmuCustomer.h"
#include "frmuCustomerService.h"
#include "frmuDisactSubscr.h"
#include "MemTable.h"
#include "frmuSubscrHistory.h"
#include "uCustDialogs.h"
#include "frmuExternalPayments.h"
#include "frmuMain.h"
#include "frmuPayDoc.h"
#include "uPayDocData.h"
#include "uSettings.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

void setField(TDataSet *record, const char *field, const QVariant &v)
{
    record->FieldByName(QString::fromLatin1(field))->SetValue(v);
}

// Open month June 2024 (initialisation January), the work date 3 June. A service by fact "Вызов" at 30 and a one-off
// service 60 at 12.5. The windows open from the main window's menu.
class HardeningCharges : public CustomerWindowsFixture
{
protected:
    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        TRegistry::useTemporaryStorage();
        RegisterCustomerForms();
        RegisterPayDocForms();
        RegisterExternalPaymentsForms();
        m_savedFrom = SelectionPeriodFrom;
        m_savedTo = SelectionPeriodTo;
        SelectionPeriodFrom = QDate(2024, 6, 1);
        SelectionPeriodTo = QDate(2024, 6, 30);
        exec("update ZOLT.MAIN_CFG set INIT_DATE = TO_DATE('01/01/2024','DD/MM/YYYY'), "
             "ACC_DATE = TO_DATE('01/06/2024','DD/MM/YYYY'), DEBTMODE = 0");
        m_dm->OpenMainCFG(true);
        // The price list holds the one service, which a new service by fact therefore starts with.
        exec("delete from ZOLT.SINGLE_SERVICE_TARIF");
        exec("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME, PRICE) "
             "values (901, 'Вызов', 30)");
        exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) "
             "values (60, 'Перенос розетки', 1, -1)");
        exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (60, 60, "
             "TO_DATE('01/01/2000','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 12.5)");
        m_dm->SetWorkDate(QDate(2024, 6, 3));
    }
    void TearDown() override
    {
        stopAnswers();
        deleteChildForms();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        CustomerWindowsFixture::TearDown();
    }

    void exec(const char *sql) { ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql)); }
    int idOf(const char *surname) const
    {
        return seen(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where SURNAME = '%1'")
                        .arg(QString::fromUtf8(surname)))
            .toInt();
    }

    template <class Form> Form *openFromMenu(QAction *TfrmMain::*action)
    {
        // The menu was last updated before the fixture logged on.
        m_scope.main()->UpdateMenu();
        (m_scope.main()->*action)->trigger();
        for (QWidget *child : m_scope.main()->ChildForms())
            if (auto *form = qobject_cast<Form *>(child))
                return form;
        return nullptr;
    }
    // The customer list standing on `customer`.
    TfrmCustomer *openList(int customer)
    {
        TfrmCustomer *list = openFromMenu<TfrmCustomer>(&TfrmMain::actShowCustList);
        EXPECT_NE(list, nullptr);
        EXPECT_TRUE(list && customers()->Locate(QStringLiteral("CUSTOMER_ID"), customer));
        return list;
    }

    QDate m_savedFrom, m_savedTo;
};

// Two customers; the card stands on the first.
class HardeningCardCharges : public HardeningCharges
{
protected:
    void SetUp() override
    {
        HardeningCharges::SetUp();
        if (HasFatalFailure())
            return;
        addCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
        addCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"));
        // The card stores a new customer without a starting debt unqueued, and nothing writes his balance rows
        // until everybody is recalculated: the seed queues both from the start and works the queue, so that what
        // the tests queue is their own.
        if (!m_queueSeeded) {
            m_id = idOf("Петров");
            return;
        }
        ASSERT_TRUE(m_dmr->runOwnTransaction([&] {
            for (const char *surname : { "Петров", "Сидоров" })
                m_dmr->QueueFromChange(idOf(surname), m_dmr->InitDate(), QDate(2024, 6, 1));
        })) << m_dmr->LastCommandError().toStdString();
        m_dmr->CheckInvalidCustDebt(0, QDate(2024, 6, 1));
        m_dmr->CommitWork();
        m_id = idOf("Петров");
    }

    // What another user sees committed: the customer's debt, its rows in `table`, its queue rows.
    QString committed(const char *table) const
    {
        const QString id = QString::number(m_id);
        QStringList queue;
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select DATE_FROM from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = %1 order by DATE_FROM").arg(id));
        while (q.next())
            queue << q.value(0).toDateTime().date().toString(Qt::ISODate);
        return QStringLiteral("debt %1, rows %2, queued %3")
            .arg(seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(id)).toDouble())
            .arg(seen(QStringLiteral("select count(*) from ZOLT.%1 where CUSTOMER_ID = %2")
                          .arg(QLatin1String(table), id))
                     .toInt())
            .arg(queue.join(QLatin1Char(',')));
    }

    // Posts the row being inserted and expects one error box saying `refusal`, the row still being inserted.
    void expectPostRefused(TKyv_DBNavigator *navigator, TDataSet *rows, const char *refusal)
    {
        m_messages.requests.clear();
        guard([&] { navigator->BtnClick(nbPost); });
        QApplication::sendPostedEvents();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(refusal));
        EXPECT_EQ(rows->State(), dsInsert);
    }

    // The customer window on the customer, its card showing the page.
    TfrmCustomer *openOn(QWidget *TfrmCustomer::*page)
    {
        TfrmCustomer *form = openList(m_id);
        if (!form)
            return nullptr;
        if (!form->actPnlClientInfoStatus->isChecked())
            form->actPnlClientInfoStatus->trigger();
        form->pcAddInfo->setCurrentWidget(form->*page);
        return form;
    }

    // Answers the services-by-fact dialog: `fill` on its row, then "Готово".
    static ModalAnswer serviceDialog(std::function<void(TDataSet *)> fill)
    {
        return ModalAnswer([] { return activeModal<TfrmCustomerService>() != nullptr; }, [fill] {
            TfrmCustomerService *d = activeModal<TfrmCustomerService>();
            fill(d->rowDataSet());
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
            if (d->isVisible())
                d->btnCancel->click();
        });
    }

    // The history window opened from the card `form`, with `work` done in it, closed with "Готово".
    static void inHistory(TfrmCustomer *form, const std::function<void(TfrmSubscrHistory *)> &work)
    {
        bool ran = false;
        ModalAnswer window([] { return activeModal<TfrmSubscrHistory>() != nullptr; },
            [&] {
                work(activeModal<TfrmSubscrHistory>());
                activeModal<TfrmSubscrHistory>()->btnOk->click();
                ran = true;
            });
        form->actShowCustSubscrHistory->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }));
    }

    // The customer's rows changed by `change` as the card changes them: his queue row from `from` in the same
    // commit, the closed months agreed to, and the queue worked.
    void changedFrom(const QList<int> &customers, const QDate &from, const std::function<void()> &change)
    {
        const QDate june(2024, 6, 1);
        const TClosedMonthsAgreement agreed(*m_dmr, TClosedMonthsAnswer { june, from, true });
        ASSERT_TRUE(m_dmr->runOwnTransaction([&] {
            change();
            for (const int customer : customers)
                m_dmr->QueueInvalidCustDebt(customer, QDateTime(from, QTime(0, 0)), june);
        })) << m_dmr->LastCommandError().toStdString();
        m_dmr->CheckInvalidCustDebt(0, june);
        m_dmr->CommitWork();
    }
    // The customer owes `debt` from before the initialisation.
    void owes(double debt)
    {
        changedFrom({ m_id }, QDate(2024, 1, 1), [&] {
            m_dmr->dbConnection()->Execute(
                QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = :P_D where CUSTOMER_ID = :P_C"),
                ParamsOf({ { QStringLiteral("P_D"), debt }, { QStringLiteral("P_C"), m_id } }));
        });
    }

    int m_id = 0;
    // Whether the seed queues and works its customers (the card does not queue them itself).
    bool m_queueSeeded = true;
};

TEST_P(HardeningCardCharges, AServiceByFactIsStoredWithTheDebtItMovesAndItsQueueRowInOneCommit)
{
    owes(100);
    TfrmCustomer *form = openOn(&TfrmCustomer::tsSingleService);
    TKyv_ClientDataSet *services = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleService"));
    ASSERT_TRUE(services->Active());
    // What is committed once the module has stored the change, before the card recalculates anything.
    QStringList stored;
    // No other user sees any part of a change before its one commit: at each statement that writes it, what is
    // committed is still what was there before the change.
    bool storing = false;
    QString beforeStore;
    int writesChecked = 0;
    QStringList seenMidway;
    const auto startStore = [&](TDataSet *) {
        storing = true;
        beforeStore = committed("CUSTOMER_SERVICE");
    };
    services->BeforePost.add(startStore);
    services->BeforeDelete.add(startStore);
    TADOConnection &connection = *m_dmr->dbConnection();
    connection.OnWillExecute = [&, previous = connection.OnWillExecute](TADOConnection &c, const TExecuteInfo &info) {
        if (previous)
            previous(c, info);
        if (!storing || info.CommandText.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            return;
        ++writesChecked;
        if (const QString now = committed("CUSTOMER_SERVICE"); now != beforeStore)
            seenMidway << info.CommandText.left(40) + QStringLiteral(": ") + now;
    };
    services->AfterPost.add([&](TDataSet *) {
        storing = false;
        stored << committed("CUSTOMER_SERVICE");
    });
    services->AfterDelete.add([&](TDataSet *) {
        storing = false;
        stored << committed("CUSTOMER_SERVICE");
    });

    auto added = serviceDialog([](TDataSet *) {});
    form->navSingleService->BtnClick(nbInsert);
    ASSERT_TRUE(added.ran());
    // Moved into April and doubled, the service moves the debt by the difference.
    auto edited = serviceDialog([](TDataSet *row) {
        setField(row, "QUANTITY", 2);
        setField(row, "SERVICE_DATE", QDateTime(QDate(2024, 4, 10), QTime(0, 0)));
    });
    form->navSingleService->BtnClick(nbEdit);
    ASSERT_TRUE(edited.ran());
    m_messages.answer(mrOk);
    form->navSingleService->BtnClick(nbDelete);

    EXPECT_EQ(stored,
        QStringList({ QStringLiteral("debt 130, rows 1, queued 2024-06-01"),
            // 30 more, and the balances from the month the service moved to.
            QStringLiteral("debt 160, rows 1, queued 2024-04-01"), QStringLiteral("debt 100, rows 0, queued 2024-04-01") }));
    EXPECT_EQ(committed("CUSTOMER_SERVICE"), QStringLiteral("debt 100, rows 0, queued ")) << "each refresh worked the queue";
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    EXPECT_GE(writesChecked, 9) << "the row, the debt and the queue row of each of the three changes";
    EXPECT_EQ(seenMidway, QStringList()) << "a part of a change committed before the rest";
}

TEST_P(HardeningCardCharges, AChargeWhoseQueueRowIsRefusedIsNotStoredAtAll)
{
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_SERVICE_ID, CUSTOMER_ID, SINGLE_SERVICE_TARIF_ID, "
                       "PRICE, QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) values (1, :P_C, 901, 30, 1, 30, "
                       "TO_DATE('03/06/2024','DD/MM/YYYY'), TO_DATE('03/06/2024','DD/MM/YYYY'))"),
        ParamsOf({ { QStringLiteral("P_C"), m_id } }));
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                       "values (1, :P_C, 60, TO_DATE('03/06/2024','DD/MM/YYYY'))"),
        ParamsOf({ { QStringLiteral("P_C"), m_id } }));
    m_dmr->CommitWork();
    owes(100);
    RefuseInserts(m_data, "INVALIDCUSTDEBT", "queue refused");
    if (HasFatalFailure())
        return;
    const QString before = committed("CUSTOMER_SERVICE");
    const QString oneOffBefore = committed("SINGLE_SERV");
    const QString amount = QStringLiteral("select AMOUNT from ZOLT.CUSTOMER_SERVICE");
    struct Change
    {
        const char *label;
        QWidget *TfrmCustomer::*page;
        const char *pageData; // the page's dataset, which shows what is stored
        std::function<void(TfrmCustomer *)> make;
    };
    const char *byFact = "cdsCustSingleService";
    const char *oneOff = "cdsCustSingleServ";
    const Change changes[] = {
        { "a service by fact added", &TfrmCustomer::tsSingleService, byFact,
            [&](TfrmCustomer *form) {
                auto dialog = serviceDialog([](TDataSet *) {});
                form->navSingleService->BtnClick(nbInsert);
                EXPECT_TRUE(dialog.ran());
            } },
        { "a service by fact changed", &TfrmCustomer::tsSingleService, byFact,
            [&](TfrmCustomer *form) {
                auto dialog = serviceDialog([](TDataSet *row) { setField(row, "QUANTITY", 3); });
                form->navSingleService->BtnClick(nbEdit);
                EXPECT_TRUE(dialog.ran());
            } },
        { "a service by fact deleted", &TfrmCustomer::tsSingleService, byFact,
            [&](TfrmCustomer *form) {
                m_messages.answer(mrOk);
                form->navSingleService->BtnClick(nbDelete);
            } },
        { "a one-off service added", &TfrmCustomer::tsSingleServ, oneOff,
            [&](TfrmCustomer *) {
                TDataSet *rows = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
                rows->Append();
                setField(rows, "SERV_ID", 60);
                rows->Post();
            } },
        { "a one-off service deleted", &TfrmCustomer::tsSingleServ, oneOff,
            [&](TfrmCustomer *) { m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"))->Delete(); } },
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.label);
        TfrmCustomer *form = openOn(c.page);
        m_messages.requests.clear();
        c.make(form);
        QApplication::sendPostedEvents();
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("queue refused"))) << m_messages.lastText().toStdString();
        EXPECT_EQ(committed("CUSTOMER_SERVICE"), before);
        EXPECT_EQ(committed("SINGLE_SERV"), oneOffBefore);
        EXPECT_EQ(seen(amount).toDouble(), 30.0);
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
        EXPECT_EQ(m_cust->ClientDataSet(QString::fromLatin1(c.pageData))->RecordCount(), 1) << "the page shows what is stored";
    }
}

TEST_P(HardeningCardCharges, AOneOffServiceQueuesItsCustomerAndTheListShowsTheDebt)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsSingleServ);
    TKyv_ClientDataSet *oneOff = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
    ASSERT_TRUE(oneOff->Active());
    QString stored;
    oneOff->AfterPost.add([&](TDataSet *) { stored = committed("SINGLE_SERV"); });
    oneOff->Append();
    setField(oneOff, "SERV_ID", 60);
    oneOff->Post();
    EXPECT_EQ(stored, QStringLiteral("debt 0, rows 1, queued 2024-06-01"));
    // The list reads the debts again on the customer it was on, without "Обновить".
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(customers(), "DEBT_SUM")->AsFloat() == 12.5; }));
    EXPECT_EQ(field(customers(), "CUSTOMER_ID")->AsInteger(), m_id);
    EXPECT_DOUBLE_EQ(field(oneOff, "L_TARIF")->AsFloat(), 12.5);
    EXPECT_EQ(form->pcAddInfo->currentWidget(), form->tsSingleServ);
}

TEST_P(HardeningCardCharges, TheOneOffTariffsAreTheCurrentCustomersAndFollowIt)
{
    const int other = idOf("Сидоров");
    exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (61, 60, "
         "TO_DATE('01/06/2024','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 20)");
    exec("update ZOLT.TARIF set DATE_TO = TO_DATE('31/05/2024','DD/MM/YYYY') where TARIF_ID = 60");
    int key = 0;
    changedFrom({ m_id, other }, QDate(2024, 5, 10), [&] {
        for (const auto &[customer, day] : { std::pair { m_id, "10/05/2024" }, std::pair { m_id, "10/06/2024" },
                 std::pair { other, "11/06/2024" } })
            m_dmr->dbConnection()->Execute(
                QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                               "values (:P_ID, :P_C, 60, TO_DATE(:P_D,'DD/MM/YYYY'))"),
                ParamsOf({ { QStringLiteral("P_ID"), ++key }, { QStringLiteral("P_C"), customer },
                    { QStringLiteral("P_D"), QString::fromLatin1(day) } }));
    });
    openOn(&TfrmCustomer::tsSingleServ);
    TDataSet *tariffs = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServTarif"));
    TDataSet *oneOff = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
    auto shown = [&] {
        QStringList rows;
        for (oneOff->First(); !oneOff->Eof(); oneOff->Next())
            rows << field(oneOff, "SERV_DATE")->Value().toDate().toString(Qt::ISODate) + QLatin1Char('=')
                    + QString::number(field(oneOff, "L_TARIF")->AsFloat());
        return rows;
    };
    ASSERT_TRUE(tariffs->Active());
    EXPECT_EQ(tariffs->RecordCount(), 2) << "the current customer's only";
    EXPECT_EQ(shown(), QStringList({ "2024-05-10=12.5", "2024-06-10=20" }));
    ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), other));
    EXPECT_EQ(tariffs->RecordCount(), 1);
    EXPECT_EQ(shown(), QStringList({ "2024-06-11=20" }));
}

// A one-off service whose day the operator cleared in the card's list would be billed in no month, and one whose
// service was never chosen (or cleared) would be listed without a name and billed nothing: its post through the
// page's navigator is refused naming what is missing, the row kept as typed, nothing stored and nobody queued.
TEST_P(HardeningCardCharges, AOneOffServiceWithoutItsDayOrItsServiceIsRefusedAndNothingIsStored)
{
    const struct
    {
        const char *cleared;
        const char *kept;
        QVariant keptValue;
        const char *refusal;
    } cases[] = {
        { "SERV_DATE", "SERV_ID", 60, "Не введена дата разовой услуги" },
        { "SERV_ID", "SERV_DATE", QDate(2024, 6, 3), "Не выбрана разовая услуга" },
    };
    TfrmCustomer *form = openOn(&TfrmCustomer::tsSingleServ);
    TKyv_ClientDataSet *oneOff = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
    auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
    ASSERT_NE(navigator, nullptr);
    const QString before = committed("SINGLE_SERV");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cleared);
        navigator->BtnClick(nbInsert);
        ASSERT_EQ(oneOff->State(), dsInsert);
        setField(oneOff, c.kept, c.keptValue);
        oneOff->FieldByName(QString::fromLatin1(c.cleared))->Clear();
        expectPostRefused(navigator, oneOff, c.refusal);
        EXPECT_FALSE(field(oneOff, c.kept)->IsNull()) << "kept as typed";
        EXPECT_EQ(committed("SINGLE_SERV"), before);
        oneOff->Cancel();
    }
}

// A negative discount factor is refused when it is posted, the row kept as typed: it would have turned the
// customer's charges into credits.
TEST_P(HardeningCardCharges, ANegativeDiscountFactorIsRefusedAndNothingIsStored)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsDiscFactor);
    TKyv_ClientDataSet *factors = m_cust->ClientDataSet(QStringLiteral("cdsCustDiscFactor"));
    ASSERT_TRUE(factors->Active());
    auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navDiscFactor"));
    ASSERT_NE(navigator, nullptr);
    const QString before = committed("DISCOUNT_FACTOR");
    navigator->BtnClick(nbInsert);
    ASSERT_EQ(factors->State(), dsInsert);
    setField(factors, "FACTOR_VALUE", -0.5);
    m_messages.requests.clear();
    guard([&] { navigator->BtnClick(nbPost); });
    QApplication::sendPostedEvents();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Коэффициент скидки не может быть отрицательным"));
    EXPECT_EQ(factors->State(), dsInsert);
    EXPECT_EQ(field(factors, "FACTOR_VALUE")->AsFloat(), -0.5);
    EXPECT_EQ(committed("DISCOUNT_FACTOR"), before);

    // Put right, it is stored.
    setField(factors, "FACTOR_VALUE", 0.5);
    m_messages.requests.clear();
    guard([&] { navigator->BtnClick(nbPost); });
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select FACTOR_VALUE from ZOLT.DISCOUNT_FACTOR")).toDouble(), 0.5);
}

// A discount factor whose dates were cleared, or that ends before it starts, is refused when it is posted, the row
// kept as typed: the first was refused by the database only as the row was applied, and lost with what was typed;
// the second was stored as a discount that covers no month, the customer billed in full without a word.
TEST_P(HardeningCardCharges, ADiscountFactorWithoutItsDatesOrEndingBeforeItStartsIsRefusedAndNothingIsStored)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsDiscFactor);
    TKyv_ClientDataSet *factors = m_cust->ClientDataSet(QStringLiteral("cdsCustDiscFactor"));
    ASSERT_TRUE(factors->Active());
    auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navDiscFactor"));
    ASSERT_NE(navigator, nullptr);
    const QString before = committed("DISCOUNT_FACTOR");
    const struct
    {
        const char *label;
        QVariant from, to;
        const char *refusal;
    } cases[] = {
        { "start cleared", QVariant(), QDate(2024, 12, 31), "Не введена дата начала скидки" },
        { "end cleared", QDate(2024, 6, 3), QVariant(), "Не введена дата окончания скидки" },
        { "end before start", QDate(2024, 6, 10), QDate(2024, 6, 1),
            "Не верная дата: скидка заканчивается 01.06.2024, раньше, чем начинается (10.06.2024)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        navigator->BtnClick(nbInsert);
        ASSERT_EQ(factors->State(), dsInsert);
        setField(factors, "DATE_FROM", c.from);
        setField(factors, "DATE_TO", c.to);
        setField(factors, "FACTOR_VALUE", 0.5);
        expectPostRefused(navigator, factors, c.refusal);
        EXPECT_EQ(field(factors, "FACTOR_VALUE")->AsFloat(), 0.5);
        EXPECT_EQ(committed("DISCOUNT_FACTOR"), before);
        factors->Cancel();
    }

    // One day long, it is stored.
    navigator->BtnClick(nbInsert);
    setField(factors, "DATE_FROM", QDate(2024, 6, 10));
    setField(factors, "DATE_TO", QDate(2024, 6, 10));
    setField(factors, "FACTOR_VALUE", 0.5);
    m_messages.requests.clear();
    guard([&] { navigator->BtnClick(nbPost); });
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.DISCOUNT_FACTOR")).toInt(), 1);
}

// A discount factor starting in a closed month recalculates that month and those after it: storing or deleting it
// asks first, as a one-off service there does, and "Нет" keeps the row as typed with nothing stored. It was stored,
// and the closed months' balances rewritten, without a word.
TEST_P(HardeningCardCharges, ADiscountFactorStartingInAClosedMonthAsksBeforeItIsStoredOrDeleted)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsDiscFactor);
    TKyv_ClientDataSet *factors = m_cust->ClientDataSet(QStringLiteral("cdsCustDiscFactor"));
    ASSERT_TRUE(factors->Active());
    auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navDiscFactor"));
    ASSERT_NE(navigator, nullptr);
    const QString before = committed("DISCOUNT_FACTOR");
    const QString question
        = QStringLiteral("Дата 01.04.2024 относится к закрытому периоду.\rБудут пересчитаны закрытые "
                         "месяцы: Апрель 2024 г., Май 2024 г.\rПересчитать закрытые месяцы?");
    navigator->BtnClick(nbInsert);
    setField(factors, "DATE_FROM", QDate(2024, 4, 1));
    setField(factors, "FACTOR_VALUE", 0.5);
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    guard([&] { navigator->BtnClick(nbPost); });
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_EQ(m_messages.lastText(), question);
    EXPECT_EQ(factors->State(), dsInsert);
    EXPECT_EQ(committed("DISCOUNT_FACTOR"), before);

    m_messages.requests.clear();
    m_messages.answer(mrYes);
    guard([&] { navigator->BtnClick(nbPost); });
    EXPECT_EQ(m_messages.lastText(), question);
    EXPECT_EQ(factors->State(), dsBrowse);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.DISCOUNT_FACTOR")).toInt(), 1);

    // Its deletion asks the same after the delete question, and "Нет" keeps it.
    m_messages.requests.clear();
    m_messages.answer(mrOk);
    m_messages.answer(mrNo);
    guard([&] { navigator->BtnClick(nbDelete); });
    ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.lastText(), question);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.DISCOUNT_FACTOR")).toInt(), 1);
    m_messages.answer(mrOk);
    m_messages.answer(mrYes);
    guard([&] { navigator->BtnClick(nbDelete); });
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.DISCOUNT_FACTOR")).toInt(), 0);
}

// A starting debt typed past what the money columns keep to the kopeck is refused on the page "Калькуляция", the
// card kept as typed and nothing stored: 123456789012345678 was stored as the nearest double, 123456789012345680,
// and every balance made from it carried that.
TEST_P(HardeningCardCharges, AStartingDebtTooLargeToKeepItsKopecksIsRefusedAndNothingIsStored)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsCalc);
    auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navStartDebt"));
    auto *edit = form->findChild<TDBNumberEditEh *>(QStringLiteral("edStartDebt"));
    ASSERT_NE(navigator, nullptr);
    ASSERT_NE(edit, nullptr);
    const auto stored = [this] {
        return seen(QStringLiteral("select START_DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(m_id))
            .toDouble();
    };
    const double before = stored();
    navigator->BtnClick(nbEdit);
    ASSERT_EQ(customers()->State(), dsEdit);
    edit->setFocus();
    edit->selectAll();
    TypeKeys(edit, QStringLiteral("123456789012345678"));
    m_messages.requests.clear();
    guard([&] { navigator->BtnClick(nbPost); });
    QApplication::sendPostedEvents();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_TRUE(m_messages.lastText().startsWith(
        QStringLiteral("Входящий долг на дату инициализации: число больше, чем помещается в базе: ")))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(customers()->State(), dsEdit);
    EXPECT_EQ(stored(), before);

    // Put right, it is stored once the months closed since the initialisation are agreed to be recalculated.
    edit->setFocus();
    edit->selectAll();
    TypeKeys(edit, QStringLiteral("60,54"));
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    guard([&] { navigator->BtnClick(nbPost); });
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_TRUE(m_messages.lastText().endsWith(QStringLiteral("Пересчитать закрытые месяцы?")))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(stored(), 60.54);
}

// A service by fact typed wrong is refused in its dialog, which stays open with what was typed and the edit to put
// right focused, and nothing is stored: a day cleared, a quantity or a price missing or negative (a charge that
// would credit the customer as if he had paid), a figure past what its column keeps to the kopeck (the server
// refused it in English, the embedded database kept it without its kopecks).
TEST_P(HardeningCardCharges, AServiceByFactTypedWrongIsRefusedInItsDialogAndNothingIsStored)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsSingleService);
    const QString before = committed("CUSTOMER_SERVICE");
    const struct
    {
        const char *label;
        std::function<void(TfrmCustomerService *)> type;
        std::function<QWidget *(TfrmCustomerService *)> edit;
        const char *refusal;
    } cases[] = {
        { "the day cleared",
            [](TfrmCustomerService *d) {
                d->edServiceDate->setFocus();
                d->edServiceDate->selectAll();
                QTest::keyClick(d->edServiceDate, Qt::Key_Delete);
            },
            [](TfrmCustomerService *d) -> QWidget * { return d->edServiceDate; }, "Не введена дата услуги" },
        { "a negative quantity", [](TfrmCustomerService *d) { setField(d->rowDataSet(), "QUANTITY", -3); },
            [](TfrmCustomerService *d) -> QWidget * { return d->edQuantity; },
            "Количество не может быть отрицательным" },
        { "a negative price", [](TfrmCustomerService *d) { setField(d->rowDataSet(), "PRICE", -30); },
            [](TfrmCustomerService *d) -> QWidget * { return d->edPrice; }, "Цена не может быть отрицательной" },
        { "the quantity cleared",
            [](TfrmCustomerService *d) { d->rowDataSet()->FieldByName(QStringLiteral("QUANTITY"))->Clear(); },
            [](TfrmCustomerService *d) -> QWidget * { return d->edQuantity; }, "Не введено количество" },
        { "a price too large", [](TfrmCustomerService *d) { setField(d->rowDataSet(), "PRICE", 1e15); },
            [](TfrmCustomerService *d) -> QWidget * { return d->edPrice; }, "Цена больше, чем помещается в базе: " },
        { "a cost too large",
            [](TfrmCustomerService *d) {
                setField(d->rowDataSet(), "PRICE", 1e7);
                setField(d->rowDataSet(), "QUANTITY", 1e7);
            },
            [](TfrmCustomerService *d) -> QWidget * { return d->edQuantity; },
            "Стоимость больше, чем помещается в базе: " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        bool refused = false;
        ModalAnswer dialog([] { return activeModal<TfrmCustomerService>() != nullptr; },
            [&] {
                TfrmCustomerService *d = activeModal<TfrmCustomerService>();
                QApplication::setActiveWindow(d);
                setField(d->rowDataSet(), "NOTICE", QStringLiteral("вызов мастера"));
                c.type(d);
                m_messages.requests.clear();
                QTest::mouseClick(d->btnOk, Qt::LeftButton);
                refused = d->isVisible();
                EXPECT_TRUE(refused) << "the dialog stays open";
                ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
                EXPECT_EQ(m_messages.requests[0].type, mtError);
                EXPECT_TRUE(m_messages.lastText().startsWith(QString::fromUtf8(c.refusal)))
                    << m_messages.lastText().toStdString();
                EXPECT_TRUE(QTest::qWaitFor([&] { return c.edit(d)->hasFocus(); }));
                EXPECT_EQ(field(d->rowDataSet(), "NOTICE")->AsString(), QStringLiteral("вызов мастера"));
                d->btnCancel->click();
            });
        form->navSingleService->BtnClick(nbInsert);
        EXPECT_TRUE(dialog.ran());
        EXPECT_TRUE(refused);
        EXPECT_EQ(committed("CUSTOMER_SERVICE"), before);
    }

    // Typed right, the same dialog stores the service.
    auto added = serviceDialog([](TDataSet *row) { setField(row, "QUANTITY", 2); });
    form->navSingleService->BtnClick(nbInsert);
    ASSERT_TRUE(added.ran());
    EXPECT_EQ(seen(QStringLiteral("select AMOUNT from ZOLT.CUSTOMER_SERVICE")).toDouble(), 60.0);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningCardCharges, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// The card's charges and starting debt as the accounting engine bills them, whichever engine and user stores them.
class ConcurrencyCardCharges : public HardeningCardCharges
{
};

// A service by fact of a fractional quantity bills the same kopeck on both engines: its amount is rounded as money
// before it is stored, and the debt moves by what was stored.
TEST_P(ConcurrencyCardCharges, AServiceByFactIsStoredWithItsAmountRoundedAsMoney)
{
    TfrmCustomer *form = openOn(&TfrmCustomer::tsSingleService);
    auto added = serviceDialog([](TDataSet *row) {
        setField(row, "PRICE", 12.35);
        setField(row, "QUANTITY", 0.5);
    });
    form->navSingleService->BtnClick(nbInsert);
    ASSERT_TRUE(added.ran());
    EXPECT_EQ(seen(QStringLiteral("select AMOUNT from ZOLT.CUSTOMER_SERVICE")).toString().toStdString(), "6.17");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(customers(), "DEBT_SUM")->AsFloat() == 6.17; }))
        << field(customers(), "DEBT_SUM")->AsFloat();
}

// A starting debt changed on the card is stored with the customer's queue row from the initialisation month: once
// the queue is worked the lists show it, every month recalculated from the start.
TEST_P(ConcurrencyCardCharges, AChangedStartingDebtQueuesTheCustomerFromTheStart)
{
    TfrmCustomer *list = openList(m_id);
    ASSERT_NE(list, nullptr);
    QString stored;
    customers()->AfterPost.add([&](TDataSet *) { stored = committed("CUSTOMER_SERVICE"); });
    list->actEditCustomer->trigger();
    ASSERT_EQ(customers()->State(), dsEdit);
    field(customers(), "START_DEBT_SUM")->SetValue(60.54);
    list->actApply->trigger();
    EXPECT_EQ(stored, QStringLiteral("debt 0, rows 0, queued 2024-01-01"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(customers(), "DEBT_SUM")->AsFloat() == 60.54; }))
        << field(customers(), "DEBT_SUM")->AsFloat();
    EXPECT_EQ(committed("CUSTOMER_SERVICE"), QStringLiteral("debt 60.54, rows 0, queued "));
}

// Another workplace moves a charge the card shows from 10 June into April, a closed month, having agreed to its
// question, and its queue run brings the debts up to date; the card, still showing the charge in June, then corrects
// or deletes it. Nobody was asked about April there: the change is refused naming the closed months, the charge stays
// as stored and the debt and balances stay what a full recalculation gives.
TEST_P(ConcurrencyCardCharges, AChargeAnotherWorkplaceMovedIntoAClosedMonthIsNotChangedUnasked)
{
    const QDate june(2024, 6, 1);
    const struct
    {
        const char *label, *table, *dayField;
        QWidget *TfrmCustomer::*page;
        std::function<void(TfrmCustomer *)> change;
    } cases[] = {
        { "a service by fact corrected", "CUSTOMER_SERVICE", "SERVICE_DATE", &TfrmCustomer::tsSingleService,
            [&](TfrmCustomer *form) {
                auto edited = serviceDialog([](TDataSet *row) { setField(row, "QUANTITY", 2); });
                form->navSingleService->BtnClick(nbEdit);
                EXPECT_TRUE(edited.ran());
            } },
        { "a service by fact deleted", "CUSTOMER_SERVICE", "SERVICE_DATE", &TfrmCustomer::tsSingleService,
            [&](TfrmCustomer *form) { form->navSingleService->BtnClick(nbDelete); } },
        { "a one-off service deleted", "SINGLE_SERV", "SERV_DATE", &TfrmCustomer::tsSingleServ,
            [&](TfrmCustomer *form) {
                auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
                ASSERT_NE(navigator, nullptr);
                navigator->BtnClick(nbDelete);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        exec("delete from ZOLT.CUSTOMER_SERVICE");
        exec("delete from ZOLT.SINGLE_SERV");
        const TParams customer = ParamsOf({ { QStringLiteral("P_C"), m_id } });
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_SERVICE_ID, CUSTOMER_ID, "
                           "SINGLE_SERVICE_TARIF_ID, PRICE, QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) values (1, :P_C, "
                           "901, 30, 1, 30, TO_DATE('10/06/2024','DD/MM/YYYY'), TO_DATE('10/06/2024','DD/MM/YYYY'))"),
            customer);
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                           "values (1, :P_C, 60, TO_DATE('10/06/2024','DD/MM/YYYY'))"),
            customer);
        m_dmr->CommitWork();
        m_dmr->RecalcAllCustomers(june, 0);
        TfrmCustomer *form = openOn(c.page);
        ASSERT_NE(form, nullptr);

        {
            const TClosedMonthsAgreement agreed(*m_other, TClosedMonthsAnswer { june, QDate(2024, 4, 10), true });
            ASSERT_TRUE(m_other->runOwnTransaction([&] {
                m_other->dbConnection()->Execute(
                    QStringLiteral("update ZOLT.%1 set %2 = TO_DATE('10/04/2024','DD/MM/YYYY')")
                        .arg(QLatin1String(c.table), QLatin1String(c.dayField)));
                m_other->QueueInvalidCustDebt(m_id, QDateTime(QDate(2024, 4, 10), QTime(0, 0)), june);
            })) << m_other->LastCommandError().toStdString();
            m_other->CheckInvalidCustDebt(0, june);
        }
        EXPECT_TRUE(m_other->ClosedMonthsRefusals().isEmpty());

        m_messages.requests.clear();
        c.change(form);
        QApplication::sendPostedEvents();
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("а вопроса о них не было")))
            << m_messages.lastText().toStdString();
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.%1 where %2 = TO_DATE('10/04/2024','DD/MM/YYYY')")
                           .arg(QLatin1String(c.table), QLatin1String(c.dayField)))
                      .toInt(),
            1)
            << "the charge stays as stored";
        m_dmr->CheckInvalidCustDebt(0, june);
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
        const QString worked = balancesSeen(june);
        EXPECT_EQ(balancesRecalculated(june).toStdString(), worked.toStdString());
        deleteChildForms();
    }
}

// The TV package at 9 a month, the customer's period of it from 10 March 2024 with no end, every balance up to June
// calculated. The card shows the subscriptions' page.
class ConcurrencyCardPeriods : public ConcurrencyCardCharges
{
protected:
    // Its seed's balances come from the full recalculation of every customer (freshPeriod), not from the queue,
    // whose exact rows one of its tests counts.
    ConcurrencyCardPeriods() { m_queueSeeded = false; }
    void SetUp() override
    {
        ConcurrencyCardCharges::SetUp();
        if (HasFatalFailure())
            return;
        exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) "
             "values (10, 'Кабельное ТВ', 0, -1)");
        // Its connection, which the period names.
        exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
             "values (2, 'Подключение ТВ', 2, 10, -1)");
        exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (10, 10, "
             "TO_DATE('01/01/2000','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 9)");
        m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, "
                                                      "SERV_ID, STATE_SGN) values (1, :P_C, 10, 1)"),
            ParamsOf({ { QStringLiteral("P_C"), m_id } }));
        freshPeriod();
        m_form = openOn(&TfrmCustomer::tsSubscrServ);
        ASSERT_NE(m_form, nullptr);
    }

    // The period from 10 March with no end, and the balances calculated.
    void freshPeriod()
    {
        exec("delete from ZOLT.SUBSCR_HIST");
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                           "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (1, :P_C, 1, 10, "
                           "TO_DATE('10/03/2024','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 2, -1)"),
            ParamsOf({ { QStringLiteral("P_C"), m_id } }));
        m_dmr->CommitWork();
        m_dmr->RecalcAllCustomers(June, 0);
    }

    // Another workplace moves the period (`set`, the update's assignments) and its queue run brings the debts up to
    // date, on its own session.
    static void movePeriod(TDMR &session, int customer, const char *set, const QDate &queuedFrom)
    {
        // Its history window asked about the closed months from that day on, and was answered "Да".
        const TClosedMonthsAgreement agreed(session, TClosedMonthsAnswer { June, queuedFrom, true });
        ASSERT_TRUE(session.runOwnTransaction([&] {
            session.dbConnection()->Execute(QStringLiteral("update ZOLT.SUBSCR_HIST set %1").arg(QLatin1String(set)));
            session.QueueInvalidCustDebt(customer, QDateTime(queuedFrom, QTime(0, 0)), June);
        })) << session.LastCommandError().toStdString();
        session.CheckInvalidCustDebt(0, June);
    }

    // The card's history window with `work` done in it, closed with "Готово".
    void inHistory(const std::function<void(TfrmSubscrHistory *)> &work)
    {
        HardeningCardCharges::inHistory(m_form, work);
        QApplication::sendPostedEvents();
    }

    // Once the queue is worked, every debt and balance is what a full recalculation gives.
    void expectEveryDebtRight()
    {
        m_dmr->CheckInvalidCustDebt(0, June);
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
        const QString worked = balancesSeen(June);
        EXPECT_EQ(balancesRecalculated(June).toStdString(), worked.toStdString());
    }

    static inline const QDate June { 2024, 6, 1 };
    TfrmCustomer *m_form = nullptr;
};

// The history window shows the period as it read it; meanwhile another workplace moves the period's start or end
// into a closed month. The window's edit or deletion queues the customer from the months the period held as stored
// as well, so that his debt and balances afterwards are what a full recalculation gives.
TEST_P(ConcurrencyCardPeriods, APeriodAnotherWorkplaceMovedIsEditedOrDeletedInTheHistoryWithEveryDebtRight)
{
    const auto edit = [this](TfrmSubscrHistory *w, std::function<void(TDataSet *)> change) {
        TDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
        w->navSubscrHist->BtnClick(nbEdit);
        change(hist);
        w->navSubscrHist->BtnClick(nbPost);
    };
    const struct
    {
        const char *label, *moved; // the other workplace's update
        QDate movedFrom;
        std::function<void(TfrmSubscrHistory *)> change;
    } cases[] = {
        { "an end moved into March, then put into June",
            "DATE_TO = TO_DATE('15/03/2024','DD/MM/YYYY'), "
            "DISACT_SERV_ID = 40",
            QDate(2024, 3, 15),
            [&](TfrmSubscrHistory *w) {
                edit(w, [](TDataSet *hist) {
                    setField(hist, "DISACT_SERV_ID", 40);
                    setField(hist, "DATE_TO", QDateTime(QDate(2024, 6, 20), QTime(0, 0)));
                });
            } },
        { "a start moved into February, then into April", "DATE_FROM = TO_DATE('10/02/2024','DD/MM/YYYY')",
            QDate(2024, 2, 10),
            [&](TfrmSubscrHistory *w) {
                edit(w, [](TDataSet *hist) {
                    setField(hist, "DATE_FROM", QDateTime(QDate(2024, 4, 10), QTime(0, 0)));
                });
            } },
        { "a start moved into February, then deleted", "DATE_FROM = TO_DATE('10/02/2024','DD/MM/YYYY')",
            QDate(2024, 2, 10),
            [&](TfrmSubscrHistory *w) {
                m_messages.answer(mrYes);
                w->btnDeleteHist->click();
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        freshPeriod();
        inHistory([&](TfrmSubscrHistory *w) {
            movePeriod(*m_other, m_id, c.moved, c.movedFrom);
            c.change(w);
        });
        expectEveryDebtRight();
    }
}

// The card's history window on the customer's period, closed on 20 March.
class HardeningCardPeriods : public ConcurrencyCardPeriods
{
protected:
    HardeningCardPeriods() { m_queueSeeded = true; }
    void SetUp() override
    {
        ConcurrencyCardPeriods::SetUp();
        if (HasFatalFailure())
            return;
        // Its disconnection, which the period names.
        exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
             "values (40, 'Отключение ТВ', 4, 10, -1)");
        // Ended in March as the history window ends it, the closed months agreed to be recalculated.
        movePeriod(*m_dmr, m_id, "DATE_TO = TO_DATE('20/03/2024','DD/MM/YYYY'), DISACT_SERV_ID = 40", QDate(2024, 3, 20));
    }
};

// A period's start cleared in the history, or moved past its end, is refused when it is posted, the row kept as
// typed and nothing stored: either was stored, and the period billed no day, March's 3.19 gone from every balance.
TEST_P(HardeningCardPeriods, APeriodWithoutItsStartOrStartingAfterItsEndIsRefusedInTheHistory)
{
    const QString before = balancesSeen(June);
    const struct
    {
        const char *label;
        QVariant typed;
        const char *refusal;
    } cases[] = {
        { "start cleared", QVariant(), "Не введена дата подключения" },
        { "start after the end", QDateTime(QDate(2024, 3, 25), QTime(0, 0)),
            "Не верная дата: период заканчивается 20.03.2024, раньше, чем начинается (25.03.2024)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_messages.requests.clear();
        inHistory([&](TfrmSubscrHistory *w) {
            TDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
            w->navSubscrHist->BtnClick(nbEdit);
            setField(hist, "DATE_FROM", c.typed);
            guard([&] { w->navSubscrHist->BtnClick(nbPost); });
            ASSERT_FALSE(m_messages.requests.isEmpty());
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.requests[0].text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(hist->State(), dsEdit);
            const TField *from = hist->FieldByName(QStringLiteral("DATE_FROM"));
            EXPECT_EQ(from->IsNull() ? QDate() : from->Value().toDate(), c.typed.toDate());
            hist->Cancel();
        });
        EXPECT_EQ(
            seen(QStringLiteral("select DATE_FROM from ZOLT.SUBSCR_HIST")).toDateTime().date(), QDate(2024, 3, 10));
        m_dmr->CheckInvalidCustDebt(0, June);
        EXPECT_EQ(balancesSeen(June).toStdString(), before.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningCardPeriods, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// The history window deletes the period while another workplace moves its start into February and works the queue:
// the other's change waits for the deletion, which holds the period from the moment it reads it, and then finds it
// gone; every debt is right.
TEST_P(ConcurrencyCardPeriods, APeriodMovedWhileTheHistoryDeletesItLeavesEveryDebtRight)
{
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    const int customer = m_id;
    inHistory([&](TfrmSubscrHistory *w) {
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("delete from ZOLT.SUBSCR_HIST"), [&] {
            other.start([customer](TDMR &session) {
                movePeriod(session, customer, "DATE_FROM = TO_DATE('10/02/2024','DD/MM/YYYY')", QDate(2024, 2, 10));
            });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        m_messages.answer(mrYes);
        w->btnDeleteHist->click();
    });
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(), 0);
    expectEveryDebtRight();
}

// The history window deletes the subscription, its period ended in April, and is held before its last statement
// while another workplace reconnects the package from June: the reconnection waits for the deletion and is then
// refused in Russian. No period is left that no window shows and that bills the customer every month.
TEST_P(ConcurrencyCardPeriods, ASubscriptionDeletedWhileAnotherWorkplaceReconnectsItLeavesNoPeriodBehind)
{
    exec("update ZOLT.SUBSCR_HIST set DATE_TO = TO_DATE('15/04/2024','DD/MM/YYYY'), DISACT_SERV_ID = 40");
    exec("update ZOLT.SUBSCR_SERV set STATE_SGN = 0");
    m_dmr->CommitWork();
    m_dmr->RecalcAllCustomers(June, 0);
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    const int customer = m_id;
    bool reconnected = false;
    QString refusal;
    inHistory([&](TfrmSubscrHistory *w) {
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("delete from ZOLT.SUBSCR_SERV"), [&] {
            other.start([&, customer](TDMR &session) {
                reconnected = session.ActivateSubscr(false, customer, false, 0, 10, 2, QDate(), QDate(2024, 6, 1));
                refusal = session.LastCommandError();
            });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        m_messages.answer(mrYes);
        w->btnDeleteServ->click();
    });
    ASSERT_TRUE(other.finished());
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV")).toInt(), 0);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(), 0);
    if (!reconnected) {
        EXPECT_EQ(refusal.toStdString(), "Подписки клиента на пакет нет: она удалена на другом рабочем месте");
    }
    expectEveryDebtRight();
}

// The card shows the package connected from 10 March; meanwhile another workplace disconnects it on 15 April, before
// the dialog's "Готово" or between the dialog's look at the period and its store, or deletes the subscription. The
// card's "Отключить" on 20 June would move that disconnection two months on and bill them without a word, or do
// nothing without a word: it is refused, saying why, and the subscription stays as the other workplace left it.
TEST_P(ConcurrencyCardPeriods, ADisconnectionOfAServiceAnotherWorkplaceDisconnectedMeanwhileIsRefused)
{
    exec("insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (77, 'Базовый')");
    exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
         "values (40, 'Отключение ТВ', 4, 10, 77)");
    exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (40, 40, "
         "TO_DATE('01/01/2000','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 0)");
    m_dmr->CommitWork();
    const std::function<void()> disconnect = [this] {
        movePeriod(
            *m_other, m_id, "DATE_TO = TO_DATE('15/04/2024','DD/MM/YYYY'), DISACT_SERV_ID = 40", QDate(2024, 4, 15));
    };
    const std::function<void()> deleteSubscription = [this] {
        const TClosedMonthsAgreement agreed(*m_other, TClosedMonthsAnswer { June, QDate(2024, 3, 10), true });
        ASSERT_TRUE(m_other->DeleteSubscrServ(1)) << m_other->LastCommandError().toStdString();
        m_other->CheckInvalidCustDebt(0, June);
    };
    const char *const disconnected = "Услуга уже отключена на другом рабочем месте: дата отключения 15.04.2024";
    const char *const endedThere = "select count(*) from ZOLT.SUBSCR_HIST where DATE_TO = "
                                   "TO_DATE('15/04/2024','DD/MM/YYYY') and DISACT_SERV_ID = 40";
    const struct
    {
        const char *label;
        bool beforeTheDialog;
        const std::function<void()> &meanwhile;
        const char *refusal;
        const char *kept; // counts what the other workplace left
        int keptCount;
    } cases[] = {
        { "disconnected before the dialog's Ok", true, disconnect, disconnected, endedThere, 1 },
        { "disconnected between the dialog's look and its store", false, disconnect, disconnected, endedThere, 1 },
        { "the subscription deleted before the dialog's Ok", true, deleteSubscription,
            "Подписки клиента на пакет нет: она удалена на другом рабочем месте",
            "select count(*) from ZOLT.SUBSCR_HIST", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        exec("delete from ZOLT.SUBSCR_SERV");
        m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, "
                                                      "SERV_ID, STATE_SGN) values (1, :P_C, 10, 1)"),
            ParamsOf({ { QStringLiteral("P_C"), m_id } }));
        freshPeriod();
        TDataSet *subscriptions = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
        subscriptions->Refresh();
        ASSERT_EQ(subscriptions->FieldByName(QStringLiteral("STATE_SGN"))->AsInteger(), 1);
        if (c.beforeTheDialog)
            c.meanwhile();
        QString refusal;
        bool closed = false;
        ModalAnswer dialog([] { return activeModal<TfrmDisactSubscr>() != nullptr; },
            [&] {
                TfrmDisactSubscr *d = activeModal<TfrmDisactSubscr>();
                setField(d->mdTempDataSet, "DATE_FROM", QDate(2024, 6, 20));
                m_messages.requests.clear();
                TADOConnection *connection = m_dmr->dbConnection();
                const auto willExecute = connection->OnWillExecute;
                const auto executeComplete = connection->OnExecuteComplete;
                // The dialog reads the period twice: to look whether it is still open, and to end it.
                if (!c.beforeTheDialog)
                    holdAfter(*connection, QStringLiteral("select SH.*"), c.meanwhile, 1);
                d->btnOk->click();
                connection->OnWillExecute = willExecute;
                connection->OnExecuteComplete = executeComplete;
                refusal = m_messages.lastText();
                closed = !d->isVisible();
                if (!closed)
                    d->reject();
            });
        m_form->actDisactivateSubscr->trigger();
        ASSERT_TRUE(dialog.ran());
        EXPECT_EQ(refusal.toStdString(), c.refusal);
        EXPECT_TRUE(closed);
        EXPECT_EQ(seen(QString::fromUtf8(c.kept)).toInt(), c.keptCount);
        expectEveryDebtRight();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyCardPeriods, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// A row begun on the card shows the next key; another workplace stores a row of the same table under that key (for
// another customer) before this one is saved. Both are stored, this one under a key of its own with what was typed
// (a subscription's period naming the key its subscription was stored under), and nothing is refused.
TEST_P(ConcurrencyCardCharges, ARowBegunWhileAnotherWorkplaceStoresOneUnderItsKeyIsStoredUnderAKeyOfItsOwn)
{
    exec(
        "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) values (10, 'Кабельное ТВ', 0, -1)");
    exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (10, 10, "
         "TO_DATE('01/01/2000','DD/MM/YYYY'), TO_DATE('31/12/4712','DD/MM/YYYY'), 9)");
    // The connection the periods name.
    exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
         "values (2, 'Подключение ТВ', 2, 10, -1)");
    const int other = idOf("Сидоров");
    using Meanwhile = std::function<void(TDataSet *)>;
    struct Case
    {
        const char *label, *table, *keyField;
        QWidget *TfrmCustomer::*page;
        const char *otherInsert; // the other workplace's row, :P_K its key and :P_C its customer
        // Begins the row on the card, has `meanwhile` store the other workplace's row under the key it shows, and
        // saves it as the operator does.
        std::function<void(TfrmCustomer *, const Meanwhile &)> add;
        const char *typedField;
        QVariant typed;
    };
    const Case cases[] = {
        { "a service by fact", "CUSTOMER_SERVICE", "CUSTOMER_SERVICE_ID", &TfrmCustomer::tsSingleService,
            "insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_SERVICE_ID, CUSTOMER_ID, SINGLE_SERVICE_TARIF_ID, PRICE, "
            "QUANTITY, AMOUNT, SERVICE_DATE, PUT_TIME) values (:P_K, :P_C, 901, 30, 1, 30, "
            "TO_DATE('03/06/2024','DD/MM/YYYY'), TO_DATE('03/06/2024','DD/MM/YYYY'))",
            [&](TfrmCustomer *form, const Meanwhile &meanwhile) {
                auto dialog = serviceDialog([&](TDataSet *row) {
                    setField(row, "QUANTITY", 2);
                    meanwhile(row);
                });
                form->navSingleService->BtnClick(nbInsert);
                EXPECT_TRUE(dialog.ran());
                EXPECT_EQ(activeModal<TfrmCustomerService>(), nullptr) << "the dialog closed as stored";
            },
            "AMOUNT", 60.0 },
        { "a one-off service", "SINGLE_SERV", "SINGLESERV_ID", &TfrmCustomer::tsSingleServ,
            "insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
            "values (:P_K, :P_C, 60, TO_DATE('03/06/2024','DD/MM/YYYY'))",
            [&](TfrmCustomer *form, const Meanwhile &meanwhile) {
                auto *navigator = form->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
                ASSERT_NE(navigator, nullptr);
                TDataSet *rows = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
                navigator->BtnClick(nbInsert);
                setField(rows, "SERV_ID", 60);
                meanwhile(rows);
                navigator->BtnClick(nbPost);
            },
            "SERV_ID", 60.0 },
        { "a document", "CUST_DOC", "CUST_DOC_ID", &TfrmCustomer::tsDocs,
            "insert into ZOLT.CUST_DOC (CUST_DOC_ID, CUSTOMER_ID, DOC_NAME, DOC_DATE) "
            "values (:P_K, :P_C, 'Чужой', TO_DATE('03/06/2024','DD/MM/YYYY'))",
            [&](TfrmCustomer *form, const Meanwhile &meanwhile) {
                bool closed = false;
                ModalAnswer dialog([] { return activeModal<TfrmCustRowDialog>() != nullptr; },
                    [&] {
                        TfrmCustRowDialog *d = activeModal<TfrmCustRowDialog>();
                        setField(d->rowDataSet(), "DOC_NAME", QStringLiteral("Договор"));
                        meanwhile(d->rowDataSet());
                        QTest::mouseClick(d->btnOk, Qt::LeftButton);
                        closed = d->result() == QDialog::Accepted;
                        if (d->isVisible())
                            d->btnCancel->click();
                    });
                form->navDocs->BtnClick(nbInsert);
                EXPECT_TRUE(closed) << "the dialog closed as stored";
            },
            "DOC_NAME", QStringLiteral("Договор") },
        { "a subscription", "SUBSCR_SERV", "SUBSCR_SERV_ID", &TfrmCustomer::tsSubscrServ,
            "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (:P_K, :P_C, 10, 0)",
            [&](TfrmCustomer *form, const Meanwhile &meanwhile) {
                inHistory(form, [&](TfrmSubscrHistory *w) {
                    w->navSubscrServ->BtnClick(nbInsert);
                    TDataSet *rows = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
                    setField(rows, "SERV_ID", 10);
                    setField(rows, "STATE_SGN", 1);
                    meanwhile(rows);
                    w->navSubscrServ->BtnClick(nbPost);
                });
            },
            "SERV_ID", 10.0 },
        { "a subscription's period", "SUBSCR_HIST", "SUBSCR_HIST_ID", &TfrmCustomer::tsSubscrServ,
            "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, DATE_TO, "
            "ACT_SERV_ID, DISACT_SERV_ID) values (:P_K, :P_C, 1, 10, TO_DATE('03/06/2024','DD/MM/YYYY'), "
            "TO_DATE('31/12/4712','DD/MM/YYYY'), 2, -1)",
            [&](TfrmCustomer *form, const Meanwhile &meanwhile) {
                inHistory(form, [&](TfrmSubscrHistory *w) {
                    w->navSubscrHist->BtnClick(nbInsert);
                    meanwhile(m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist")));
                    w->navSubscrHist->BtnClick(nbPost);
                });
            },
            "SERV_ID", 10.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TfrmCustomer *form = openOn(c.page);
        ASSERT_NE(form, nullptr);
        m_messages.requests.clear();
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.keyField);
        QVariant shown;
        c.add(form, [&](TDataSet *row) {
            shown = row->FieldByName(key)->Value();
            // Stored as its card stores it, with the customer's queue row.
            m_other->dbConnection()->Execute(QString::fromUtf8(c.otherInsert),
                ParamsOf({ { QStringLiteral("P_K"), shown }, { QStringLiteral("P_C"), other } }));
            m_other->QueueInvalidCustDebt(other, QDate(2024, 6, 3), QDate(2024, 6, 1));
            m_other->CommitWork();
        });
        QApplication::sendPostedEvents();
        EXPECT_EQ(m_messages.lastText().toStdString(), "");
        const QVariant mine
            = seen(QStringLiteral("select %1 from ZOLT.%2 where CUSTOMER_ID = %3").arg(key, table).arg(m_id));
        ASSERT_FALSE(mine.isNull()) << "the row typed is stored";
        EXPECT_NE(mine.toInt(), shown.toInt());
        EXPECT_EQ(
            seen(QStringLiteral("select CUSTOMER_ID from ZOLT.%1 where %2 = %3").arg(table, key).arg(shown.toInt()))
                .toInt(),
            other);
        const QVariant typed = seen(QStringLiteral("select %1 from ZOLT.%2 where %3 = %4")
                                        .arg(QString::fromLatin1(c.typedField), table, key)
                                        .arg(mine.toInt()));
        if (c.typed.typeId() == QMetaType::QString)
            EXPECT_EQ(typed.toString(), c.typed.toString());
        else
            EXPECT_DOUBLE_EQ(typed.toDouble(), c.typed.toDouble());
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    }
    const auto ofCustomer = [&](const char *column, const char *table) {
        return seen(QStringLiteral("select %1 from ZOLT.%2 where CUSTOMER_ID = %3")
                        .arg(QLatin1String(column), QLatin1String(table))
                        .arg(m_id))
            .toInt();
    };
    EXPECT_EQ(ofCustomer("SUBSCR_SERV_ID", "SUBSCR_HIST"), ofCustomer("SUBSCR_SERV_ID", "SUBSCR_SERV"))
        << "the period names the key its subscription was stored under";
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyCardCharges, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// Three customers, accounts 101 to 103: the list stands on the second, whose June payments are 20 and 15.25.
class HardeningDebtRefresh : public HardeningCharges
{
protected:
    void SetUp() override
    {
        HardeningCharges::SetUp();
        if (HasFatalFailure())
            return;
        AppSettings().importPaymentsMode = 59;
        AppSettings().exportMode = 0;
        int flat = 0;
        for (const char *surname : { "Андреев", "Белова", "Васин" })
            addCustomer(QString::fromUtf8(surname), QString::number(++flat));
        customers()->Close();
        exec("update ZOLT.CUSTOMER set ACCOUNT_NO = cast(100 + cast(FLAT_NO as integer) as varchar(15))");
        m_customer = idOf("Белова");
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (2, 'Касса', 0, 0)");
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(1, 2, '11', TO_DATE('10/06/2024','DD/MM/YYYY'), 40.25)");
        int id = 0;
        for (const auto &[surname, sum] :
            { std::pair { "Белова", 20.0 }, std::pair { "Белова", 15.25 }, std::pair { "Андреев", 5.0 } })
            m_dmr->dbConnection()->Execute(
                QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, "
                               "PAY_SUM) values (:P_ID, 1, :P_C, -1, TO_DATE('10/06/2024','DD/MM/YYYY'), :P_SUM)"),
                ParamsOf({ { QStringLiteral("P_ID"), ++id }, { QStringLiteral("P_C"), idOf(surname) },
                    { QStringLiteral("P_SUM"), sum } }));
        m_dmr->RecalcAllCustomers(QDate(2024, 6, 1), 0);
        m_dmr->CommitWork();
    }

    // What the list shows: the current customer, its debt and the debts' footer.
    QString shown(TfrmCustomer *list) const
    {
        TColumnEh *debt = list->dbgCustomer->Columns()[9];
        return QStringLiteral("%1 %2, total %3")
            .arg(field(customers(), "SURNAME")->AsString())
            .arg(field(customers(), "DEBT_SUM")->AsFloat())
            .arg(list->dbgCustomer->GetFooterText(debt->Footer(), *debt));
    }

    // The payment of 20 deleted in the payment documents window, as the user deletes it.
    void deletePaymentInDocuments()
    {
        TfrmPayDoc *docs = openFromMenu<TfrmPayDoc>(&TfrmMain::actPayments);
        ASSERT_NE(docs, nullptr);
        ASSERT_TRUE(docs->Data()->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
        docs->actOpenDoc->trigger();
        ASSERT_TRUE(docs->Data()->cdsPayDocPayment()->Locate(QStringLiteral("PAYMENT_ID"), 1));
        m_messages.answer(mrYes);
        docs->actDeletePayment->trigger();
        ASSERT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt(), 2);
    }

    int m_customer = 0;
};

TEST_P(HardeningDebtRefresh, APaymentDeletedInTheDocumentsWindowShowsInTheOpenCustomerList)
{
    TfrmCustomer *list = openList(m_customer);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(shown(list), QStringLiteral("Белова -35.25, total -40.25"));

    deletePaymentInDocuments();
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(list) == QStringLiteral("Белова -15.25, total -20.25"); }))
        << shown(list).toStdString();
}

TEST_P(HardeningDebtRefresh, ACardBeingEditedIsLeftAsItIsUntilItIsSaved)
{
    TfrmCustomer *list = openList(m_customer);
    ASSERT_NE(list, nullptr);
    list->actEditCustomer->trigger();
    ASSERT_EQ(customers()->State(), dsEdit);
    field(customers(), "PHONE_NO")->SetValue(QStringLiteral("55-1"));

    deletePaymentInDocuments();
    if (HasFatalFailure())
        return;
    QApplication::sendPostedEvents();
    EXPECT_EQ(customers()->State(), dsEdit) << "the change of debts posts nothing the user typed";
    EXPECT_EQ(field(customers(), "PHONE_NO")->AsString(), QStringLiteral("55-1"));
    EXPECT_EQ(seen(QStringLiteral("select PHONE_NO from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(m_customer))
                  .toString()
                  .trimmed(),
        QString());

    // Saving the card reads the debts again.
    list->actApply->trigger();
    EXPECT_EQ(shown(list), QStringLiteral("Белова -15.25, total -20.25"));
}

TEST_P(HardeningDebtRefresh, AStoredRegisterShowsInTheOpenCustomerList)
{
    TfrmCustomer *list = openList(m_customer);
    ASSERT_NE(list, nullptr);
    TfrmExternalPayments *payments = openFromMenu<TfrmExternalPayments>(&TfrmMain::actImportPayments);
    ASSERT_NE(payments, nullptr);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("r59.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(registers::textBytes({ "102|20|15.06.24", "-" }));
    file.close();
    FakeDialogService dialogs;
    dialogs.answerOpen(file.fileName());
    payments->actLoadFromFile->trigger();
    ASSERT_EQ(payments->cdsPayment->RecordCount(), 1);
    payments->actAddPayments->trigger();
    ASSERT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt(), 4);

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(list) == QStringLiteral("Белова -55.25, total -60.25"); }))
        << shown(list).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningDebtRefresh, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
