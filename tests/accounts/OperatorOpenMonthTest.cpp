// The dates an operator is offered and what a date in a closed month does: every dialog of the card starts on a day
// of the open month, and a change dated into a closed month asks before it recalculates the closed months, naming
// them, with "Нет" the default; on both engines.
#include "OperatorFixture.h"
#include "DBCtrlsEh.h"
#include "Kyv_DBNavigator.h"
#include "MemTable.h"
#include "dmuCust.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"
#include "frmuCustomerPayment.h"
#include "frmuCustomerService.h"
#include "frmuDisactSubscr.h"
#include "frmuPayDoc.h"
#include "frmuServTypeGuide.h"
#include "frmuSubscrHistory.h"
#include "Money.h"
#include "MoneyRule.h"
#include "uCardWork.h"
#include "uPayDocData.h"
#include "TypedKeys.h"

#include <QPushButton>
#include <algorithm>
#include <QSqlQuery>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class OperatorOpenMonth : public OperatorFixture
{
protected:
    // The open month set to `month`, every balance as a recalculation from the start gives it then: none stored
    // yet, each customer queued from the initialisation month with the operator's agreement.
    void openMonth(const char *month)
    {
        exec((QByteArray("update ZOLT.MAIN_CFG set ACC_DATE = '") + month + " 00:00:00'").constData());
        exec("delete from ZOLT.PAY_ACCOUNT");
        exec("delete from ZOLT.INVALIDCUSTDEBT");
        QueueSeededCustomers(*m_dmr->dbConnection());
        m_dm->OpenMainCFG(true);
    }

    // Another workplace closes `month` as the program closes it.
    bool closeOnAnotherWorkplace(const QDate &month)
    {
        TADOConnection &other = *m_other->dbConnection();
        const int debtMode = other.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt();
        return TdmDebtCalc(m_other.get()).closeAccountingMonth(debtMode, month);
    }

    // The date a dialog of the card shows when `open` brings it up; the dialog is cancelled.
    template <class Dialog>
    QString shownIn(TDBDateTimeEditEh *Dialog::*edit, const std::function<void()> &open)
    {
        QString shown;
        whenModal(
            [&](QWidget *dialog) { shown = (qobject_cast<Dialog *>(dialog)->*edit)->Text(); },
            Dialog::staticMetaObject.className());
        open();
        m_answers.back()->stop();
        EXPECT_TRUE(m_answers.back()->ran()) << Dialog::staticMetaObject.className();
        return shown;
    }

    static void type(TDBDateTimeEditEh *edit, const QString &date)
    {
        edit->setFocus();
        edit->selectAll();
        TypeKeys(edit, date);
    }

    int count(const char *table) { return m_dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table)).toInt(); }

    // The questions asked about closed months.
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
};

TEST_P(OperatorOpenMonth, EveryDialogOfTheCardStartsOnADayOfTheOpenMonth)
{
    struct Case
    {
        const char *month;
        const char *day; // today is 20.06.2024
    };
    const Case cases[] = {
        { "2024-05-01", "01.05.2024" }, // behind today: its first day
        { "2024-06-01", "20.06.2024" }, // today's month: today
        { "2024-07-01", "01.07.2024" }, // ahead of today: its first day
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month);
        openMonth(c.month);
        openMain(QStringLiteral("ru"));
        const QString day = QString::fromLatin1(c.day);

        TfrmCustomer *form = customerCard(3);
        ASSERT_TRUE(form);
        EXPECT_EQ(shownIn(&TfrmActSubscr::dtpDateFrom, [&] { form->actActivateSubscr->trigger(); }), day)
            << "connecting";
        ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
        EXPECT_EQ(shownIn(&TfrmDisactSubscr::dtpDateFrom, [&] { form->actDisactivateSubscr->trigger(); }), day)
            << "disconnecting";
        EXPECT_EQ(shownIn(&TfrmCustomerPayment::edDocDate, [&] { form->actCustomerPayment->trigger(); }), day)
            << "a payment";
        form->pcAddInfo->setCurrentWidget(form->tsSingleService);
        EXPECT_EQ(shownIn(&TfrmCustomerService::edServiceDate,
                      [&] { QTest::mouseClick(form->navSingleService->Button(nbInsert), Qt::LeftButton); }),
            day)
            << "a service by fact";

        form->pcAddInfo->setCurrentWidget(form->tsSingleServ);
        auto *oneOff = form->tsSingleServ->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
        ASSERT_TRUE(oneOff);
        QTest::mouseClick(oneOff->Button(nbInsert), Qt::LeftButton);
        TKyv_ClientDataSet *rows = custDM->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
        ASSERT_EQ(rows->State(), dsInsert);
        EXPECT_EQ(rows->FieldByName(QStringLiteral("SERV_DATE"))->AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy")),
            day)
            << "a one-off service";
        QTest::mouseClick(oneOff->Button(nbCancel), Qt::LeftButton);

        // The new rows of the discount page and of the history window, as the one-off services' do.
        const auto startOfNewRow = [](TKyv_DBNavigator *navigator, const char *dataset) {
            QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
            TKyv_ClientDataSet *rows = custDM->ClientDataSet(QString::fromLatin1(dataset));
            EXPECT_EQ(rows->State(), dsInsert) << dataset;
            const QString shown = rows->FieldByName(QStringLiteral("DATE_FROM"))
                                      ->AsDateTime()
                                      .date()
                                      .toString(QStringLiteral("dd.MM.yyyy"));
            QTest::mouseClick(navigator->Button(nbCancel), Qt::LeftButton);
            return shown;
        };
        form->pcAddInfo->setCurrentWidget(form->tsDiscFactor);
        auto *factors = form->tsDiscFactor->findChild<TKyv_DBNavigator *>(QStringLiteral("navDiscFactor"));
        ASSERT_TRUE(factors);
        EXPECT_EQ(startOfNewRow(factors, "cdsCustDiscFactor"), day) << "a discount factor";
        form->pcAddInfo->setCurrentWidget(form->tsSubscrServ);
        QString period;
        whenModal(
            [&](QWidget *dialog) {
                period
                    = startOfNewRow(qobject_cast<TfrmSubscrHistory *>(dialog)->navSubscrHist, "cdsCustSubscrServHist");
            },
            "TfrmSubscrHistory");
        form->actShowCustSubscrHistory->trigger();
        ASSERT_TRUE(m_answers.back()->ran());
        EXPECT_EQ(period, day) << "a period of the history";

        form->actNewCustomer->trigger();
        EXPECT_EQ(form->edContractDate->Text(), day) << "the contract's \"С:\"";
        form->actCancel->trigger();
        form->close();
        closeMain();
    }
}

TEST_P(OperatorOpenMonth, AChangeDatedIntoAClosedMonthAsksBeforeItIsWrittenNamingTheMonths)
{
    openMonth("2024-03-01");
    openMain(QStringLiteral("ru"));
    const QString twoMonths = QStringLiteral("Дата 10.01.2024 относится к закрытому периоду.\rБудут пересчитаны "
                                             "закрытые месяцы: Январь 2024 г., Февраль 2024 г.\rПересчитать закрытые "
                                             "месяцы?");

    // A connection dated in January while March is open: "Нет", the default, writes nothing and leaves the dialog
    // open for another date.
    TfrmCustomer *form = customerCard(3);
    ASSERT_TRUE(form);
    bool stayedOpen = false;
    whenModal(
        [&](QWidget *dialog) {
            auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
            type(connect->dtpDateFrom, QStringLiteral("10.01.2024"));
            m_messages.answer(mrNo);
            QTest::mouseClick(connect->btnOk, Qt::LeftButton);
            stayedOpen = connect->isVisible();
        },
        "TfrmActSubscr");
    form->actActivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(closedMonthQuestions(), QStringList { twoMonths });
    EXPECT_EQ(count("SUBSCR_SERV where CUSTOMER_ID = 3"), 0);

    // "Да" connects from that day.
    m_messages.requests.clear();
    whenModal(
        [&](QWidget *dialog) {
            auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
            type(connect->dtpDateFrom, QStringLiteral("10.01.2024"));
            m_messages.answer(mrYes);
            QTest::mouseClick(connect->btnOk, Qt::LeftButton);
        },
        "TfrmActSubscr");
    form->actActivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_EQ(closedMonthQuestions().size(), 1);
    EXPECT_EQ(count("SUBSCR_HIST where CUSTOMER_ID = 3 and DATE_FROM = '2024-01-10 00:00:00'"), 1);

    // A payment and a disconnection dated in February name February alone; one dated in the open month asks
    // nothing.
    struct Case
    {
        const char *date;
        const char *asked; // empty: no question
    };
    const Case payments[] = {
        { "15.02.2024", "Дата 15.02.2024 относится к закрытому периоду.\rБудут пересчитаны закрытые месяцы: Февраль "
                        "2024 г.\rПересчитать закрытые месяцы?" },
        { "05.03.2024", "" },
    };
    ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
    for (const Case &c : payments) {
        SCOPED_TRACE(c.date);
        m_messages.requests.clear();
        const int before = count("PAYMENT");
        whenModal(
            [&](QWidget *dialog) {
                auto *pay = qobject_cast<TfrmCustomerPayment *>(dialog);
                type(pay->edDocDate, QString::fromLatin1(c.date));
                pay->edPaySum->setFocus();
                pay->edPaySum->selectAll();
                TypeKeys(pay->edPaySum, QStringLiteral("12"));
                m_messages.answer(mrNo);
                QTest::mouseClick(pay->btnAdd, Qt::LeftButton);
            },
            "TfrmCustomerPayment");
        form->actCustomerPayment->trigger();
        ASSERT_TRUE(m_answers.back()->ran());
        const QStringList asked = closedMonthQuestions();
        if (*c.asked) {
            EXPECT_EQ(asked, QStringList { QString::fromUtf8(c.asked) });
            EXPECT_EQ(count("PAYMENT"), before) << "\"Нет\" stores nothing";
        } else {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(count("PAYMENT"), before + 1);
        }
    }

    m_messages.requests.clear();
    form->pcAddInfo->setCurrentWidget(form->tsSubscrServ);
    whenModal(
        [&](QWidget *dialog) {
            auto *disconnect = qobject_cast<TfrmDisactSubscr *>(dialog);
            type(disconnect->dtpDateFrom, QStringLiteral("20.02.2024"));
            m_messages.answer(mrNo);
            QTest::mouseClick(disconnect->btnOk, Qt::LeftButton);
        },
        "TfrmDisactSubscr");
    form->actDisactivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_EQ(closedMonthQuestions().size(), 1);
    EXPECT_EQ(count("SUBSCR_SERV where CUSTOMER_ID = 1 and STATE_SGN = 1"), 1) << "still connected";
    form->close();
}

// The discount page was open while another workplace closed March: a factor typed from 1 March now starts in a
// closed month. Storing it asks first, as every other change dated into a closed month does: "Нет" stores nothing
// and keeps the row as typed, "Да" stores it. Deleting a factor that starts in a closed month asks as well.
TEST_P(OperatorOpenMonth, ADiscountFactorStartingInAMonthClosedMeanwhileAsksBeforeItIsStoredOrDeleted)
{
    openMonth("2024-03-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *form = customerCard(1);
    ASSERT_TRUE(form);
    form->pcAddInfo->setCurrentWidget(form->tsDiscFactor);
    auto *navigator = form->tsDiscFactor->findChild<TKyv_DBNavigator *>(QStringLiteral("navDiscFactor"));
    ASSERT_TRUE(navigator);
    TKyv_ClientDataSet *factors = custDM->ClientDataSet(QStringLiteral("cdsCustDiscFactor"));
    ASSERT_TRUE(factors->Active());
    QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
    ASSERT_EQ(factors->State(), dsInsert);
    factors->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    factors->FieldByName(QStringLiteral("FACTOR_VALUE"))->SetValue(0.5);
    ASSERT_TRUE(closeOnAnotherWorkplace(QDate(2024, 3, 1)));
    const QStringList march { QStringLiteral("Дата 01.03.2024 относится к закрытому периоду.\rБудут пересчитаны "
                                             "закрытые месяцы: Март 2024 г.\rПересчитать закрытые месяцы?") };

    m_messages.requests.clear();
    m_messages.answer(mrNo);
    QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
    EXPECT_EQ(closedMonthQuestions(), march);
    EXPECT_EQ(factors->State(), dsInsert) << "the row stays as typed";
    EXPECT_EQ(count("DISCOUNT_FACTOR"), 0);

    m_messages.requests.clear();
    m_messages.answer(mrYes);
    QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
    EXPECT_EQ(closedMonthQuestions(), march);
    EXPECT_EQ(count("DISCOUNT_FACTOR where CUSTOMER_ID = 1 and FACTOR_VALUE = 0.5"), 1);

    // The delete's own question answered, the closed month's answered "Нет": the factor stays.
    m_messages.requests.clear();
    m_messages.answer(mrOk);
    m_messages.answer(mrNo);
    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    EXPECT_EQ(closedMonthQuestions(), march);
    EXPECT_EQ(count("DISCOUNT_FACTOR"), 1);
    form->close();
}

// "Правка Истории" rewrites the periods the card then recalculates from the start: a period moved, ended or deleted
// in a closed month changes that month's charges, and asks first as every other change dated there does. "Нет",
// the default, writes nothing and keeps the row as typed (the navigator's post, "Готово"); "Да" writes it.
TEST_P(OperatorOpenMonth, AHistoryPeriodChangedOrDeletedInAClosedMonthAsksBeforeItIsWritten)
{
    openMonth("2024-03-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *form = customerCard(1);
    ASSERT_TRUE(form);
    const QString from = QStringLiteral("select DATE_FROM from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 1");
    const auto storedFrom = [&] { return DateOf(m_dmr->dbConnection()->SelectValue(from)); };
    const QStringList janFeb { QStringLiteral("Дата 15.01.2024 относится к закрытому периоду.\rБудут пересчитаны "
                                              "закрытые месяцы: Январь 2024 г., Февраль 2024 г.\rПересчитать закрытые "
                                              "месяцы?") };
    bool shown = false;
    whenModal(
        [&](QWidget *dialog) {
            shown = true;
            auto *history = qobject_cast<TfrmSubscrHistory *>(dialog);
            ASSERT_TRUE(history);
            TKyv_ClientDataSet *hist = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
            ASSERT_TRUE(hist->Active());
            ASSERT_TRUE(hist->Locate(QStringLiteral("SUBSCR_HIST_ID"), 1));
            const auto moveStart = [&](const QDate &day) {
                hist->Edit();
                hist->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(day, QTime(0, 0)));
            };

            // The start moved from 15 January to 1 February: January and February are asked about.
            moveStart(QDate(2024, 2, 1));
            m_messages.requests.clear();
            m_messages.answer(mrNo);
            QTest::mouseClick(history->navSubscrHist->Button(nbPost), Qt::LeftButton);
            EXPECT_EQ(closedMonthQuestions(), janFeb);
            EXPECT_EQ(hist->State(), dsEdit) << "the row stays as typed";
            EXPECT_EQ(storedFrom(), QDate(2024, 1, 15));

            m_messages.requests.clear();
            m_messages.answer(mrNo);
            QTest::mouseClick(history->btnOk, Qt::LeftButton);
            EXPECT_EQ(closedMonthQuestions(), janFeb);
            EXPECT_TRUE(history->isVisible()) << "\"Готово\" keeps the window on the row it did not write";
            EXPECT_EQ(storedFrom(), QDate(2024, 1, 15));
            hist->Cancel();

            // Deleting the period: its own question answered, the closed months' answered "Нет".
            m_messages.requests.clear();
            m_messages.answer(mrYes);
            m_messages.answer(mrNo);
            QTest::mouseClick(history->btnDeleteHist, Qt::LeftButton);
            EXPECT_EQ(closedMonthQuestions(), janFeb);
            EXPECT_EQ(count("SUBSCR_HIST where SUBSCR_HIST_ID = 1"), 1);
            m_messages.requests.clear();
            m_messages.answer(mrYes);
            m_messages.answer(mrNo);
            QTest::mouseClick(history->btnDeleteServ, Qt::LeftButton);
            EXPECT_EQ(closedMonthQuestions(), janFeb);
            EXPECT_EQ(count("SUBSCR_SERV where SUBSCR_SERV_ID = 1"), 1);

            // A start moved within the open month asks nothing; "Да" writes a move into a closed month.
            moveStart(QDate(2024, 3, 5));
            m_messages.requests.clear();
            m_messages.answer(mrYes);
            QTest::mouseClick(history->navSubscrHist->Button(nbPost), Qt::LeftButton);
            EXPECT_EQ(closedMonthQuestions(), janFeb);
            EXPECT_EQ(storedFrom(), QDate(2024, 3, 5));
            moveStart(QDate(2024, 3, 7));
            m_messages.requests.clear();
            QTest::mouseClick(history->btnOk, Qt::LeftButton);
            EXPECT_TRUE(closedMonthQuestions().isEmpty());
            EXPECT_FALSE(history->isVisible());
        },
        "TfrmSubscrHistory");
    form->actShowCustSubscrHistory->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(storedFrom(), QDate(2024, 3, 7));
    form->close();
}

// Another workplace moves the open month while the closed months' question is on the screen; every box, that question
// included, is then answered as the fixture's messages script it.
class MonthMovedWhileAsked final : public MessageService
{
public:
    explicit MonthMovedWhileAsked(std::function<void()> move)
        : m_move(std::move(move))
        , m_previous(Services::setMessages(this))
    {
    }
    ~MonthMovedWhileAsked() override { Services::setMessages(m_previous); }

protected:
    TModalResult present(const MessageRequest &request) override
    {
        if (m_move && request.text.contains(QStringLiteral("закрытому периоду")))
            std::exchange(m_move, nullptr)();
        return m_previous->show(request);
    }

private:
    std::function<void()> m_move;
    MessageService *m_previous;
};

class Hardening6OpenMonth : public OperatorOpenMonth
{
protected:
    // Every customer's balances worked out up to `month`, which is the open one, and nothing left queued.
    void balancesUpTo(const char *month)
    {
        openMonth(month);
        m_dmr->RecalcAllCustomers(m_dm->AccDate(), 0);
        exec("delete from ZOLT.INVALIDCUSTDEBT");
    }

    // The month balances, one "customer month sum" a line; those of months after `through` left out when it is given
    // (the month after the open one holds the open month's running balance, which its own payments move).
    QString balances(const QDate &through = {})
    {
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID, REL_DATE, DEBT_SUM from ZOLT.PAY_ACCOUNT order by CUSTOMER_ID, REL_DATE"));
        while (q.next())
            if (!through.isValid() || ColumnDate(q.value(1)) <= through)
                rows << QStringLiteral("%1 %2 %3")
                            .arg(q.value(0).toInt())
                            .arg(ColumnDate(q.value(1)).toString(QStringLiteral("yyyy-MM")))
                            .arg(RoundCents(ColumnMoney(q.value(2))));
        return rows.join(QLatin1Char('\n'));
    }

    double balance(int customer, const char *month)
    {
        return ColumnMoney(m_dmr->dbConnection()->SelectValue(
            QStringLiteral("select DEBT_SUM from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = %1 and REL_DATE = '%2-01 00:00:00'")
                .arg(customer)
                .arg(QLatin1String(month))));
    }

    // A customer's balance of `month` ("yyyy-MM") in what balances() gave; 0 without one.
    static double balanceIn(const QString &balances, int customer, const char *month)
    {
        const QString prefix = QStringLiteral("%1 %2 ").arg(customer).arg(QLatin1String(month));
        for (const QString &row : balances.split(QLatin1Char('\n')))
            if (row.startsWith(prefix))
                return row.mid(prefix.size()).toDouble();
        return 0.0;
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

    QString payments()
    {
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
            "select PAYMENT_ID, CUSTOMER_ID, PAY_DATE, PAY_SUM from ZOLT.PAYMENT order by PAYMENT_ID"));
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toInt())
                        .arg(ColumnDate(q.value(2)).toString(Qt::ISODate))
                        .arg(RoundCents(ColumnMoney(q.value(3))));
        return rows.join(QLatin1Char('|'));
    }

    static QString question(const char *day, const char *months)
    {
        return QStringLiteral("Дата %1 относится к закрытому периоду.\rБудут пересчитаны закрытые месяцы: %2\r"
                              "Пересчитать закрытые месяцы?")
            .arg(QLatin1String(day), QString::fromUtf8(months));
    }
};

// The one-off service and the service by fact, each dated into a closed month, ask as every dialog of the card does:
// "Нет" writes nothing and keeps the row, "Да" writes it.
TEST_P(Hardening6OpenMonth, AOneOffOrAByFactServiceDatedIntoAClosedMonthAsksFirst)
{
    openMonth("2024-03-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *form = customerCard(1);
    ASSERT_TRUE(form);
    const QStringList january { question("10.01.2024", "Январь 2024 г., Февраль 2024 г.") };

    // One answer each: what the row shows afterwards, and what the table holds.
    const auto oneOff = [&](TModalResult answer) {
        form->pcAddInfo->setCurrentWidget(form->tsSingleServ);
        auto *navigator = form->tsSingleServ->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
        TKyv_ClientDataSet *rows = custDM->ClientDataSet(QStringLiteral("cdsCustSingleServ"));
        if (rows->State() != dsInsert)
            QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
        rows->FieldByName(QStringLiteral("SERV_ID"))->SetValue(12);
        rows->FieldByName(QStringLiteral("SERV_DATE"))->SetValue(QDateTime(QDate(2024, 1, 10), QTime(0, 0)));
        m_messages.answer(answer);
        QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
        return rows->State() == dsInsert;
    };
    const auto byFact = [&](TModalResult answer) {
        form->pcAddInfo->setCurrentWidget(form->tsSingleService);
        bool stayed = false;
        whenModal(
            [&](QWidget *dialog) {
                auto *service = qobject_cast<TfrmCustomerService *>(dialog);
                type(service->edServiceDate, QStringLiteral("10.01.2024"));
                m_messages.answer(answer);
                QTest::mouseClick(service->btnOk, Qt::LeftButton);
                stayed = service->isVisible();
            },
            "TfrmCustomerService");
        QTest::mouseClick(form->navSingleService->Button(nbInsert), Qt::LeftButton);
        EXPECT_TRUE(m_answers.back()->ran());
        return stayed;
    };
    struct Case
    {
        const char *what;
        std::function<bool(TModalResult)> store;
        const char *table;
    };
    const Case cases[] = {
        { "a one-off service", oneOff, "SINGLE_SERV where CUSTOMER_ID = 1" },
        { "a service by fact", byFact, "CUSTOMER_SERVICE where CUSTOMER_ID = 1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = count(c.table);
        m_messages.requests.clear();
        EXPECT_TRUE(c.store(mrNo)) << "\"Нет\" keeps the row as typed";
        EXPECT_EQ(closedMonthQuestions(), january);
        EXPECT_EQ(count(c.table), before);
        m_messages.requests.clear();
        EXPECT_FALSE(c.store(mrYes));
        EXPECT_EQ(closedMonthQuestions(), january);
        EXPECT_EQ(count(c.table), before + 1);
    }
    form->close();
}

// "Платежные документы": a payment typed, corrected, moved or deleted in a closed month asks naming the months. "Нет"
// writes nothing (no payment, no balance of a closed month, no queue row) and keeps what was typed; "Да" stores it
// and recalculates the month. A month another workplace closes while the question is on the screen was not asked
// about: nothing is stored.
TEST_P(Hardening6OpenMonth, APaymentOfAClosedMonthInThePaymentDocumentsAsksAndNoWritesNothing)
{
    balancesUpTo("2024-07-01");
    openMain(QStringLiteral("ru"));
    auto *form = qobject_cast<TfrmPayDoc *>(openChild(QStringLiteral("TfrmPayDoc")));
    ASSERT_TRUE(form);
    TKyv_ClientDataSet *docs = form->Data()->cdsPayDoc();
    TKyv_ClientDataSet *rows = form->Data()->cdsPayDocPayment();
    ASSERT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 11));
    form->actOpenDoc->trigger();
    ASSERT_TRUE(rows->Active());
    // The closed months' balances and the one the open month starts with.
    const QDate open(2024, 7, 1);
    const QString balancesBefore = balances(open);
    const QString paymentsBefore = payments();
    const auto set = [rows](const char *name, const QVariant &value) {
        rows->FieldByName(QString::fromLatin1(name))->SetValue(value);
    };
    const auto typed = [&] {
        form->actNewPayment->trigger();
        set("CUSTOMER_ID", 2);
        set("PAY_DATE", QDateTime(QDate(2024, 6, 25), QTime(0, 0)));
        set("PAY_SUM", 10.0);
        form->actPaymentOk->trigger();
    };
    const auto edited = [&](const char *name, const QVariant &value) {
        ASSERT_TRUE(rows->Locate(QStringLiteral("PAYMENT_ID"), 1));
        form->actEditPayment->trigger();
        set(name, value);
        form->actPaymentOk->trigger();
    };
    struct Case
    {
        const char *what;
        std::function<void()> change;
        QString asked;
        TDataSetState left; // the state the payment is left in
    };
    const Case cases[] = {
        { "typed", typed, question("25.06.2024", "Июнь 2024 г."), dsInsert },
        { "its sum corrected", [&] { edited("PAY_SUM", 12000.0); }, question("20.06.2024", "Июнь 2024 г."), dsEdit },
        { "its customer corrected", [&] { edited("CUSTOMER_ID", 2); }, question("20.06.2024", "Июнь 2024 г."),
            dsEdit },
        { "moved into the open month", [&] { edited("PAY_DATE", QDateTime(QDate(2024, 7, 2), QTime(0, 0))); },
            question("20.06.2024", "Июнь 2024 г."), dsEdit },
        { "deleted",
            [&] {
                ASSERT_TRUE(rows->Locate(QStringLiteral("PAYMENT_ID"), 1));
                form->actDeletePayment->trigger();
            },
            question("20.06.2024", "Июнь 2024 г."), dsBrowse },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.requests.clear();
        // A deletion's own question comes first.
        if (c.left == dsBrowse)
            m_messages.answer(mrYes);
        m_messages.answer(mrNo);
        c.change();
        EXPECT_EQ(closedMonthQuestions(), QStringList { c.asked });
        EXPECT_EQ(rows->State(), c.left) << "what was typed stays";
        EXPECT_EQ(payments(), paymentsBefore);
        EXPECT_EQ(balances(open), balancesBefore);
        EXPECT_EQ(queued(), QString());
        if (c.left != dsBrowse)
            form->actPaymentCancel->trigger();
    }

    // A payment dated in the open month asks nothing.
    m_messages.requests.clear();
    form->actNewPayment->trigger();
    set("CUSTOMER_ID", 2);
    set("PAY_DATE", QDateTime(QDate(2024, 7, 3), QTime(0, 0)));
    set("PAY_SUM", 1.0);
    form->actPaymentOk->trigger();
    EXPECT_EQ(closedMonthQuestions(), QStringList());
    EXPECT_EQ(balances(open), balancesBefore);

    // "Да" stores the payment and recalculates June: the balance July opens with is 10 lower.
    const double july = balance(2, "2024-07");
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    typed();
    EXPECT_EQ(closedMonthQuestions().size(), 1);
    EXPECT_EQ(rows->State(), dsBrowse);
    EXPECT_EQ(queued(), QString()) << "leaving the payment works off the queue";
    EXPECT_DOUBLE_EQ(balance(2, "2024-07"), july - 10);

    // Another workplace closes July while June's question is on the screen: "Да" agreed to June alone.
    const QString agreed = balances(open);
    const QString stored = payments();
    {
        MonthMovedWhileAsked closing([this] {
            // A month is closed once it is over.
            m_clock.setNow(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
            EXPECT_TRUE(closeOnAnotherWorkplace(QDate(2024, 7, 1)));
        });
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        typed();
    }
    EXPECT_EQ(closedMonthQuestions().size(), 1);
    const QString refusal = QStringLiteral("Платеж не записан\r")
        + ClosedMonthsNotAskedText(QDate(2024, 6, 25), { QDate(2024, 7, 1) });
    EXPECT_TRUE(std::any_of(m_messages.requests.begin(), m_messages.requests.end(),
        [&](const MessageRequest &r) { return r.type == mtError && r.text == refusal; }))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(payments(), stored);
    EXPECT_EQ(balances(open), agreed);
    EXPECT_EQ(queued(), QString());
    form->close();
}

// "Входящий долг на дату инициализации" changed on the card after months were closed changes every closed month from
// the initialisation date: the page's post and "Готово" ask naming them; "Нет" writes nothing and keeps the card as
// typed, "Да" stores it with the customer queued from the initialisation month.
TEST_P(Hardening6OpenMonth, AStartingDebtChangedAfterMonthsWereClosedAsksNamingThem)
{
    balancesUpTo("2024-05-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *form = customerCard(1, &TfrmCustomer::tsCalc);
    ASSERT_TRUE(form);
    auto *navigator = form->tsCalc->findChild<TKyv_DBNavigator *>(QStringLiteral("navStartDebt"));
    ASSERT_TRUE(navigator);
    TKyv_ClientDataSet *customer = custDM->cdsCustomer();
    const QString before = balances();
    const QStringList fourMonths { question("01.01.2024", "Январь 2024 г. - Апрель 2024 г. (4 мес.)") };
    const auto startDebt = [this] {
        return ColumnMoney(m_dmr->dbConnection()->SelectValue(
            QStringLiteral("select START_DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1")));
    };
    const auto typeDebt = [&] {
        if (customer->State() != dsEdit)
            QTest::mouseClick(navigator->Button(nbEdit), Qt::LeftButton);
        customer->FieldByName(QStringLiteral("START_DEBT_SUM"))->SetValue(25.0);
    };
    struct Case
    {
        const char *how;
        std::function<void()> post;
    };
    const Case cases[] = {
        { "the page's post", [&] { QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton); } },
        { "\"Готово\"", [&] { form->actApply->trigger(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        typeDebt();
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        c.post();
        EXPECT_EQ(closedMonthQuestions(), fourMonths);
        EXPECT_EQ(customer->State(), dsEdit) << "the card stays as typed";
        EXPECT_EQ(startDebt(), 0);
        EXPECT_EQ(balances(), before);
        EXPECT_EQ(queued(), QString());
    }
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
    EXPECT_EQ(closedMonthQuestions(), fourMonths);
    EXPECT_EQ(startDebt(), 25);
    // Worked off as the customer list does on its next refresh: every month from January on opens 25 higher.
    m_dmr->CheckInvalidCustDebt(0, m_dm->AccDate());
    for (const char *month : { "2024-01", "2024-02", "2024-03", "2024-04", "2024-05" })
        EXPECT_DOUBLE_EQ(balance(1, month), balanceIn(before, 1, month) + 25) << month;
    form->close();
}

// "Тарифные планы": a tariff added, corrected or deleted in a closed month asks naming the months. "Нет" writes
// nothing; "Да" reprices those months for every customer the service charged there, so that a later recalculation of
// any one of them moves nothing.
TEST_P(Hardening6OpenMonth, ATariffDatedIntoAClosedMonthAsksAndRepricesItForEveryCustomer)
{
    balancesUpTo("2024-05-01");
    openMain(QStringLiteral("ru"));
    const QString before = balances();
    const QStringList marchApril { question("01.03.2024", "Март 2024 г., Апрель 2024 г.") };
    const auto tariffs = [this] { return count("TARIF where SERV_ID = 10"); };
    bool shown = false;
    whenModal(
        [&](QWidget *dialog) {
            shown = true;
            auto *guide = qobject_cast<TfrmServTypeGuide *>(dialog);
            ASSERT_TRUE(guide->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(guide->cdsServ->Locate(QStringLiteral("SERV_ID"), 10));
            TKyv_ClientDataSet *tarif = guide->cdsTarif;
            const auto post = [&](TModalResult answer) {
                m_messages.requests.clear();
                m_messages.answer(answer);
                QTest::mouseClick(guide->navTarif->Button(nbPost), Qt::LeftButton);
                EXPECT_EQ(closedMonthQuestions(), marchApril);
            };

            // Added from 1 March at 40.
            const auto typeTarif = [&] {
                guide->actNewTarif->trigger();
                ASSERT_EQ(tarif->State(), dsInsert);
                tarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
                tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(40.0);
            };
            typeTarif();
            post(mrNo);
            EXPECT_EQ(tarif->State(), dsBrowse) << "the list shows what is stored";
            EXPECT_EQ(tarif->RecordCount(), 1);
            EXPECT_EQ(tariffs(), 1);
            EXPECT_EQ(balances(), before);
            EXPECT_EQ(queued(), QString());
            typeTarif();
            post(mrYes);
            EXPECT_EQ(tariffs(), 2);

            // Corrected and deleted: "Нет" leaves it.
            ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_SUM"), 40.0));
            const QString repriced = balances();
            guide->actEditTarif->trigger();
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(45.0);
            post(mrNo);
            EXPECT_EQ(tarif->State(), dsBrowse) << "the list shows what is stored";
            ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_SUM"), 40.0));
            m_messages.requests.clear();
            m_messages.answer(mrYes);
            m_messages.answer(mrNo);
            guide->actDelTarif->trigger();
            EXPECT_EQ(closedMonthQuestions(), marchApril);
            EXPECT_EQ(tariffs(), 2);
            EXPECT_EQ(count("TARIF where SERV_ID = 10 and TARIF_SUM = 40"), 1);
            EXPECT_EQ(balances(), repriced);
            EXPECT_EQ(queued(), QString());
        },
        "TfrmServTypeGuide");
    trigger("actServicePackages");
    EXPECT_TRUE(shown);
    // March and April at 40 instead of 31.5 for both customers the fee charged then, the one still connected in the
    // open month and the one disconnected at the end of April alike.
    for (int customer : { 1, 2 }) {
        SCOPED_TRACE(customer);
        const auto was = [&](const char *month) { return balanceIn(before, customer, month); };
        EXPECT_DOUBLE_EQ(balance(customer, "2024-03"), was("2024-03"));
        EXPECT_DOUBLE_EQ(balance(customer, "2024-04"), was("2024-04") + 8.5);
        EXPECT_DOUBLE_EQ(balance(customer, "2024-05"), was("2024-05") + 17);
    }
    EXPECT_EQ(queued(), QString());
    const QString repriced = balances();
    for (int customer : { 1, 2 })
        m_dmr->CheckFullCustDebt(customer, m_dm->AccDate(), QDate(2024, 1, 10), 0, true);
    EXPECT_EQ(balances(), repriced) << "a full recalculation of one customer moves no closed month";
}

// "Вернуться в предыдущий период" asks by the month it opens, the one before the open month: "Нет" opens nothing.
TEST_P(Hardening6OpenMonth, TheRollbackAsksByTheMonthItOpens)
{
    exec("update ZOLT.MAIN_CFG set INIT_DATE = '2023-06-01 00:00:00'");
    struct Case
    {
        const char *open;
        const char *asked;
        const char *reopened;
    };
    const Case cases[] = {
        { "2024-01-01", "Открыть период Декабрь 2023 г.", "2023-12" },
        { "2024-05-01", "Открыть период Апрель 2024 г.", "2024-04" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.open);
        openMonth(c.open);
        openMain(QStringLiteral("ru"));
        for (TModalResult answer : { mrNo, mrYes }) {
            m_messages.requests.clear();
            m_messages.answer(answer);
            trigger("actReturnAccPeriod");
            ASSERT_FALSE(m_messages.requests.isEmpty());
            EXPECT_EQ(m_messages.requests.first().text, QString::fromUtf8(c.asked));
            EXPECT_EQ(m_dmr->AccDate().toString(QStringLiteral("yyyy-MM")),
                answer == mrNo ? QString::fromLatin1(c.open).left(7) : QString::fromLatin1(c.reopened));
        }
        closeMain();
    }
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorOpenMonth, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6OpenMonth, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
