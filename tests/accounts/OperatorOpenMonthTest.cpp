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
#include "frmuSubscrHistory.h"
#include "uCardWork.h"
#include "TypedKeys.h"

#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class OperatorOpenMonth : public OperatorFixture
{
protected:
    void openMonth(const char *month)
    {
        exec((QByteArray("update ZOLT.MAIN_CFG set ACC_DATE = '") + month + " 00:00:00'").constData());
        m_dm->OpenMainCFG(true);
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
    exec("update ZOLT.MAIN_CFG set ACC_DATE = '2024-04-01 00:00:00'");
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
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorOpenMonth, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
