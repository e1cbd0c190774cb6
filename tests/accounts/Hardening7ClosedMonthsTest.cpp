// Every command that can move a closed month, driven as the operator drives it, with June and every month before it
// closed: each asks (its closed-month question, or its own) or is refused, and with the question answered "Нет" none
// writes a balance row of a closed month. "Пересчитать" and "Пересчитать всем" ask before they move one. A cashier's
// card payment answered "Да" for June is refused when another workplace closes July while the question is on the
// screen.
#include "OperatorFixture.h"
#include "CodePage.h"
#include "DBCtrlsEh.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "MemTable.h"
#include "Money.h"
#include "MoneyRule.h"
#include "TypedKeys.h"
#include "dmuCust.h"
#include "dmuDebtCalc.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"
#include "frmuCustomerPayment.h"
#include "frmuCustomerService.h"
#include "frmuDebtCalc.h"
#include "frmuDisactSubscr.h"
#include "frmuExternalPayments.h"
#include "frmuPayDoc.h"
#include "frmuServTypeGuide.h"
#include "frmuSubscrHistory.h"
#include "uPayDocData.h"
#include "SecondSession.h"

#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace {

class Hardening7ClosedMonths : public OperatorFixture
{
protected:
    void SetUp() override
    {
        OperatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A command refused with an error that escapes a key press is the program's error box, not a test failure.
        m_fixtureHandler = setExceptionHandler([this](const QString &message) { m_escaped << message; });
    }
    void TearDown() override
    {
        setExceptionHandler(m_fixtureHandler);
        OperatorFixture::TearDown();
    }

    // Every customer's balances worked out up to `month`, which is the open one, and nothing left queued.
    void balancesUpTo(const char *month)
    {
        exec((QByteArray("update ZOLT.MAIN_CFG set ACC_DATE = '") + month + " 00:00:00'").constData());
        m_dm->OpenMainCFG(true);
        m_dmr->RecalcAllCustomers(m_dm->AccDate(), 0);
        exec("delete from ZOLT.INVALIDCUSTDEBT");
    }

    // The balance rows of the closed months (up to the open month's, which the last close wrote), one "customer month
    // sum" each.
    QString closedRows()
    {
        const QDate open = m_dmr->AccDate();
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
            "select CUSTOMER_ID, REL_DATE, DEBT_SUM from ZOLT.PAY_ACCOUNT order by CUSTOMER_ID, REL_DATE"));
        while (q.next())
            if (ColumnDate(q.value(1)) <= open)
                rows << QStringLiteral("%1 %2 %3")
                            .arg(q.value(0).toInt())
                            .arg(ColumnDate(q.value(1)).toString(QStringLiteral("yyyy-MM")))
                            .arg(RoundCents(ColumnMoney(q.value(2))));
        return rows.join(QLatin1Char('\n'));
    }

    int count(const char *table)
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table))
            .toInt();
    }

    // Whether a box said `text` (a part of it), or an error escaped saying it.
    bool told(const QString &text) const
    {
        for (const MessageRequest &r : m_messages.requests)
            if (r.text.contains(text))
                return true;
        for (const QString &e : m_escaped)
            if (e.contains(text))
                return true;
        return false;
    }
    QString everythingTold() const
    {
        QStringList all;
        for (const MessageRequest &r : m_messages.requests)
            all << r.text;
        return (all + m_escaped).join(QStringLiteral(" | "));
    }

    static void type(TDBDateTimeEditEh *edit, const QString &date)
    {
        edit->setFocus();
        edit->selectAll();
        TypeKeys(edit, date);
    }

    QStringList m_escaped;
    ExceptionHandler m_fixtureHandler;
};

const QString ClosedQuestion = QStringLiteral("относится к закрытому периоду");
const QString Refused = QStringLiteral("не записан");

// Every box agreed to ("Да", or "OK" where it offers no "Да") but the closed months' question, which is answered
// "Нет" and left to the test's messages to record.
class AgreeingToAllButClosedMonths final : public MessageService
{
public:
    AgreeingToAllButClosedMonths()
        : m_previous(Services::setMessages(this))
    {
    }
    ~AgreeingToAllButClosedMonths() override { Services::setMessages(m_previous); }
    AgreeingToAllButClosedMonths(const AgreeingToAllButClosedMonths &) = delete;
    AgreeingToAllButClosedMonths &operator=(const AgreeingToAllButClosedMonths &) = delete;

protected:
    TModalResult present(const MessageRequest &request) override
    {
        const TModalResult answer = m_previous->show(request);
        if (request.text.contains(ClosedQuestion))
            return answer;
        return (request.buttons & mbYes) ? mrYes : mrOk;
    }

private:
    MessageService *m_previous;
};

TEST_P(Hardening7ClosedMonths, EveryCommandThatCanMoveAClosedMonthAsksOrIsRefusedAndNoneWritesUnasked)
{
    // The cable package costs 40.00 from June: deleting that price reprices the closed June.
    exec("update ZOLT.TARIF set DATE_TO = '2024-05-31 00:00:00' where TARIF_ID = 10");
    exec("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (11, 10, "
         "'2024-06-01 00:00:00', '4712-12-31 00:00:00', 40)");
    balancesUpTo("2024-07-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *card = customerCard(1);
    ASSERT_TRUE(card);
    const auto onCustomer = [&](int id) {
        ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), id));
    };

    // ---- "Платежные документы"
    const auto payDoc = [&]() -> TfrmPayDoc * {
        auto *form = qobject_cast<TfrmPayDoc *>(openChild(QStringLiteral("TfrmPayDoc")));
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        EXPECT_TRUE(form->Data()->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), 11));
        form->actOpenDoc->trigger();
        return form;
    };
    const auto setPayment = [](TfrmPayDoc *form, const char *name, const QVariant &value) {
        form->Data()->cdsPayDocPayment()->FieldByName(QString::fromLatin1(name))->SetValue(value);
    };
    const auto leavePayDoc = [](TfrmPayDoc *form) {
        if (form->Data()->cdsPayDocPayment()->State() != dsBrowse)
            form->actPaymentCancel->trigger();
        form->close();
    };
    const auto paymentTyped = [&] {
        TfrmPayDoc *form = payDoc();
        ASSERT_TRUE(form);
        form->actNewPayment->trigger();
        setPayment(form, "CUSTOMER_ID", 2);
        setPayment(form, "PAY_DATE", QDateTime(QDate(2024, 6, 25), QTime(0, 0)));
        setPayment(form, "PAY_SUM", 10.0);
        form->actPaymentOk->trigger();
        leavePayDoc(form);
    };
    const auto paymentCorrected = [&](bool downKey) {
        TfrmPayDoc *form = payDoc();
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->Data()->cdsPayDocPayment()->Locate(QStringLiteral("PAYMENT_ID"), 1));
        form->actEditPayment->trigger();
        setPayment(form, "PAY_SUM", 12000.0);
        if (downKey) {
            form->dbgPayment->setFocus();
            QTest::keyClick(form->dbgPayment, Qt::Key_Down);
        } else {
            form->actPaymentOk->trigger();
        }
        leavePayDoc(form);
    };
    const auto paymentDeleted = [&] {
        TfrmPayDoc *form = payDoc();
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->Data()->cdsPayDocPayment()->Locate(QStringLiteral("PAYMENT_ID"), 1));
        m_messages.answer(mrYes); // the deletion's own question
        form->actDeletePayment->trigger();
        leavePayDoc(form);
    };

    // ---- The card
    const auto cardPayment = [&](const QString &sum) {
        onCustomer(1);
        whenModal(
            [&](QWidget *dialog) {
                auto *pay = qobject_cast<TfrmCustomerPayment *>(dialog);
                type(pay->edDocDate, QStringLiteral("15.06.2024"));
                pay->edPaySum->setFocus();
                pay->edPaySum->selectAll();
                TypeKeys(pay->edPaySum, sum);
                QTest::mouseClick(pay->btnAdd, Qt::LeftButton);
            },
            "TfrmCustomerPayment");
        card->actCustomerPayment->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    // The card's "Платежи" lists the customer's payments and takes new ones; a stored payment is corrected or deleted
    // in "Платежные документы". The list's grid refuses both: what the operator presses there changes no row.
    const auto payments = [&] {
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
            "select PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, PAY_DATE, PAY_SUM from ZOLT.PAYMENT order by PAYMENT_ID"));
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toInt())
                        .arg(q.value(2).toInt())
                        .arg(ColumnDate(q.value(3)).toString(Qt::ISODate))
                        .arg(RoundCents(ColumnMoney(q.value(4))));
        return rows.join(QLatin1Char('\n'));
    };
    const auto cardPaymentsList = [&](const std::function<void(TKyv_DBGridEh *)> &keys) {
        onCustomer(1);
        card->pcAddInfo->setCurrentWidget(card->tsPayments);
        auto *grid = card->tsPayments->findChild<TKyv_DBGridEh *>(QStringLiteral("dbgPayments"));
        ASSERT_TRUE(grid);
        TDataSet *list = grid->DataSource()->DataSet();
        ASSERT_TRUE(list && list->Active());
        ASSERT_TRUE(list->Locate(QStringLiteral("PAYMENT_ID"), 1));
        const QString stored = payments();
        EXPECT_TRUE(grid->ReadOnly());
        const int listed = list->RecordCount();
        grid->setFocus();
        keys(grid);
        EXPECT_EQ(list->State(), dsBrowse) << "the list takes no correction";
        EXPECT_EQ(list->RecordCount(), listed);
        EXPECT_TRUE(list->Locate(QStringLiteral("PAYMENT_ID"), 1));
        EXPECT_EQ(RoundCents(list->FieldByName(QStringLiteral("PAY_SUM"))->AsFloat()), 12500.75);
        EXPECT_EQ(payments().toStdString(), stored.toStdString()) << "no payment changed from the card's list";
        card->pcAddInfo->setCurrentWidget(card->tsSubscrServ);
    };
    const auto cardListCorrected = [&] {
        cardPaymentsList([](TKyv_DBGridEh *grid) {
            // To the sum's column, then edited as a cell is: F2, the new sum, Enter, and the Down key.
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_F2);
            QWidget *editor = grid->InplaceEditor() && grid->InplaceEditor()->isVisible()
                ? static_cast<QWidget *>(grid->InplaceEditor())
                : static_cast<QWidget *>(grid);
            QTest::keyClicks(editor, QStringLiteral("12000"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(grid, Qt::Key_Down);
        });
    };
    const auto cardListDeleted = [&] {
        cardPaymentsList([](TKyv_DBGridEh *grid) {
            // A grid's own "delete the record?" would be agreed to: the list itself refuses.
            const AgreeingToAllButClosedMonths agreeing;
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_Delete);
        });
    };
    const auto startDebt = [&](bool downKey) {
        onCustomer(1);
        card->pcAddInfo->setCurrentWidget(card->tsCalc);
        auto *navigator = card->tsCalc->findChild<TKyv_DBNavigator *>(QStringLiteral("navStartDebt"));
        ASSERT_TRUE(navigator);
        TKyv_ClientDataSet *customer = custDM->cdsCustomer();
        QTest::mouseClick(navigator->Button(nbEdit), Qt::LeftButton);
        customer->FieldByName(QStringLiteral("START_DEBT_SUM"))->SetValue(25.0);
        if (downKey) {
            card->dbgCustomer->setFocus();
            QTest::keyClick(card->dbgCustomer, Qt::Key_Down);
        } else {
            QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
        }
        if (customer->State() != dsBrowse)
            customer->Cancel();
        card->pcAddInfo->setCurrentWidget(card->tsSubscrServ);
    };
    const auto connection = [&] {
        onCustomer(3);
        whenModal(
            [&](QWidget *dialog) {
                auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
                type(connect->dtpDateFrom, QStringLiteral("10.06.2024"));
                QTest::mouseClick(connect->btnOk, Qt::LeftButton);
            },
            "TfrmActSubscr");
        card->actActivateSubscr->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    const auto disconnection = [&] {
        onCustomer(1);
        card->pcAddInfo->setCurrentWidget(card->tsSubscrServ);
        whenModal(
            [&](QWidget *dialog) {
                auto *disconnect = qobject_cast<TfrmDisactSubscr *>(dialog);
                type(disconnect->dtpDateFrom, QStringLiteral("20.06.2024"));
                QTest::mouseClick(disconnect->btnOk, Qt::LeftButton);
            },
            "TfrmDisactSubscr");
        card->actDisactivateSubscr->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    // "Правка Истории" of customer 1, `edit` done in the window on his period.
    const auto history = [&](const std::function<void(TfrmSubscrHistory *, TKyv_ClientDataSet *)> &edit) {
        onCustomer(1);
        whenModal(
            [&](QWidget *dialog) {
                auto *window = qobject_cast<TfrmSubscrHistory *>(dialog);
                TKyv_ClientDataSet *hist = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
                ASSERT_TRUE(hist->Active());
                ASSERT_TRUE(hist->Locate(QStringLiteral("SUBSCR_HIST_ID"), 1));
                edit(window, hist);
                if (hist->State() != dsBrowse)
                    hist->Cancel();
            },
            "TfrmSubscrHistory");
        card->actShowCustSubscrHistory->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    const auto historyEdited = [&] {
        history([](TfrmSubscrHistory *window, TKyv_ClientDataSet *hist) {
            hist->Edit();
            hist->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
            QTest::mouseClick(window->navSubscrHist->Button(nbPost), Qt::LeftButton);
        });
    };
    const auto historyInserted = [&] {
        history([](TfrmSubscrHistory *window, TKyv_ClientDataSet *hist) {
            QTest::mouseClick(window->navSubscrHist->Button(nbInsert), Qt::LeftButton);
            hist->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
            hist->FieldByName(QStringLiteral("DATE_TO"))->SetValue(QDateTime(QDate(2024, 6, 10), QTime(0, 0)));
            QTest::mouseClick(window->navSubscrHist->Button(nbPost), Qt::LeftButton);
        });
    };
    const auto historyDeletedByGrid = [&] {
        const int periods = count("SUBSCR_HIST");
        history([](TfrmSubscrHistory *window, TKyv_ClientDataSet *) {
            const AgreeingToAllButClosedMonths agreeing;
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            window->dbgSubscrHist->setFocus();
            QTest::keyClick(window->dbgSubscrHist, Qt::Key_Delete, Qt::ControlModifier);
        });
        EXPECT_EQ(count("SUBSCR_HIST"), periods) << "the period stays on \"Нет\"";
    };
    const auto historyDeleted = [&] {
        history([this](TfrmSubscrHistory *window, TKyv_ClientDataSet *) {
            m_messages.answer(mrYes); // the deletion's own question
            QTest::mouseClick(window->btnDeleteHist, Qt::LeftButton);
        });
    };
    // The subscription itself deleted in the window's upper list, with every period of it.
    const auto subscriptionDeleted = [&](const std::function<void(TfrmSubscrHistory *)> &press) {
        const int subscriptions = count("SUBSCR_SERV"), periods = count("SUBSCR_HIST");
        history([&](TfrmSubscrHistory *window, TKyv_ClientDataSet *) {
            TKyv_ClientDataSet *serv = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
            ASSERT_TRUE(serv->Locate(QStringLiteral("SUBSCR_SERV_ID"), 1));
            press(window);
        });
        EXPECT_EQ(count("SUBSCR_SERV"), subscriptions) << "the subscription stays on \"Нет\"";
        EXPECT_EQ(count("SUBSCR_HIST"), periods);
    };
    const auto subscriptionDeletedByButton = [&] {
        subscriptionDeleted([this](TfrmSubscrHistory *window) {
            m_messages.answer(mrYes); // the deletion's own question
            QTest::mouseClick(window->btnDeleteServ, Qt::LeftButton);
        });
    };
    const auto subscriptionDeletedByNavigator = [&] {
        subscriptionDeleted([this](TfrmSubscrHistory *window) {
            m_messages.answer(mrYes); // the deletion's own question
            QTest::mouseClick(window->navSubscrServ->Button(nbDelete), Qt::LeftButton);
        });
    };
    const auto subscriptionDeletedByGrid = [&] {
        subscriptionDeleted([](TfrmSubscrHistory *window) {
            const AgreeingToAllButClosedMonths agreeing;
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            window->dbgSubscrServ->setFocus();
            QTest::keyClick(window->dbgSubscrServ, Qt::Key_Delete, Qt::ControlModifier);
        });
    };
    const auto byFact = [&] {
        onCustomer(1);
        card->pcAddInfo->setCurrentWidget(card->tsSingleService);
        whenModal(
            [&](QWidget *dialog) {
                auto *service = qobject_cast<TfrmCustomerService *>(dialog);
                type(service->edServiceDate, QStringLiteral("10.06.2024"));
                QTest::mouseClick(service->btnOk, Qt::LeftButton);
            },
            "TfrmCustomerService");
        QTest::mouseClick(card->navSingleService->Button(nbInsert), Qt::LeftButton);
        EXPECT_TRUE(m_answers.back()->ran());
    };
    // A row of a page of the card posted by its navigator.
    const auto pageRow = [&](QWidget *page, const char *navigatorName, const char *dataset,
                             const std::function<void(TKyv_ClientDataSet *)> &fill) {
        onCustomer(1);
        card->pcAddInfo->setCurrentWidget(page);
        auto *navigator = page->findChild<TKyv_DBNavigator *>(QString::fromLatin1(navigatorName));
        ASSERT_TRUE(navigator);
        TKyv_ClientDataSet *rows = custDM->ClientDataSet(QString::fromLatin1(dataset));
        QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
        fill(rows);
        QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
        if (rows->State() != dsBrowse)
            QTest::mouseClick(navigator->Button(nbCancel), Qt::LeftButton);
    };
    const auto oneOff = [&] {
        pageRow(card->tsSingleServ, "navSingleServ", "cdsCustSingleServ", [](TKyv_ClientDataSet *rows) {
            rows->FieldByName(QStringLiteral("SERV_ID"))->SetValue(12);
            rows->FieldByName(QStringLiteral("SERV_DATE"))->SetValue(QDateTime(QDate(2024, 6, 10), QTime(0, 0)));
        });
    };
    const auto discount = [&] {
        pageRow(card->tsDiscFactor, "navDiscFactor", "cdsCustDiscFactor", [](TKyv_ClientDataSet *rows) {
            rows->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
            rows->FieldByName(QStringLiteral("FACTOR_VALUE"))->SetValue(0.5);
        });
    };

    // ---- A bank's register loaded and stored in "Импорт платежей", a payment of it dated in June
    FakeDialogService files;
    QTemporaryDir folder;
    const auto registerStored = [&] {
        const auto settingsBack = qScopeGuard(
            [mode = AppSettings().importPaymentsMode, exportMode = AppSettings().exportMode] {
                AppSettings().importPaymentsMode = mode;
                AppSettings().exportMode = exportMode;
            });
        AppSettings().importPaymentsMode = 59;
        AppSettings().exportMode = 0;
        const QString path = folder.filePath(QStringLiteral("june.txt"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringToCP1251(QStringLiteral("100201|10.00|15.06.24\r\n100202|5.00|18.06.24\r\n"
                                                      "итого|15.00|\r\n")));
        }
        auto *window = qobject_cast<TfrmExternalPayments *>(openChild(QStringLiteral("TfrmExternalPayments")));
        ASSERT_TRUE(window);
        files.answerOpen(path);
        window->actLoadFromFile->trigger();
        const int stored = count("PAYMENT");
        window->actAddPayments->trigger();
        EXPECT_EQ(count("PAYMENT"), stored) << "nothing of the register stored on \"Нет\"";
        window->close();
    };

    // ---- "Тарифные планы"
    const auto tariffs = [&](const std::function<void(TfrmServTypeGuide *, TKyv_ClientDataSet *)> &edit) {
        whenModal(
            [&](QWidget *dialog) {
                auto *guide = qobject_cast<TfrmServTypeGuide *>(dialog);
                ASSERT_TRUE(guide->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
                ASSERT_TRUE(guide->cdsServ->Locate(QStringLiteral("SERV_ID"), 10));
                edit(guide, guide->cdsTarif);
                if (guide->cdsTarif->State() != dsBrowse)
                    guide->cdsTarif->Cancel();
            },
            "TfrmServTypeGuide");
        trigger("actServicePackages");
        EXPECT_TRUE(m_answers.back()->ran());
    };
    const auto tariffAdded = [&] {
        tariffs([](TfrmServTypeGuide *guide, TKyv_ClientDataSet *tarif) {
            guide->actNewTarif->trigger();
            tarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(QDateTime(QDate(2024, 6, 15), QTime(0, 0)));
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(50.0);
            QTest::mouseClick(guide->navTarif->Button(nbPost), Qt::LeftButton);
        });
    };
    const auto tariffCorrected = [&] {
        tariffs([](TfrmServTypeGuide *guide, TKyv_ClientDataSet *tarif) {
            ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_ID"), 10));
            guide->actEditTarif->trigger();
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(45.0);
            QTest::mouseClick(guide->navTarif->Button(nbPost), Qt::LeftButton);
        });
    };
    const auto tariffDeleted = [&] {
        // The price from June is the last one, which the command deletes.
        tariffs([this](TfrmServTypeGuide *guide, TKyv_ClientDataSet *) {
            m_messages.answer(mrYes); // the deletion's own question
            guide->actDelTarif->trigger();
        });
    };

    // ---- The recalculations, over a June payment corrected behind the program's back
    const auto behindTheBack = [&](const std::function<void()> &recalc) {
        exec("update ZOLT.PAYMENT set PAY_SUM = 40 where PAYMENT_ID = 2");
        recalc();
        exec("update ZOLT.PAYMENT set PAY_SUM = 31.5 where PAYMENT_ID = 2");
    };
    const auto recalcOne = [&] { behindTheBack([&] { onCustomer(1); card->actRecalcDebt->trigger(); }); };
    const auto recalcAll = [&] {
        behindTheBack([&] {
            ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
            custDM->cdsCustomer()->First();
            card->actRecalcDebtAll->trigger();
        });
    };
    const auto recalcBulk = [&] { behindTheBack([&] { trigger("actTestCustomers"); }); };

    // ---- The close and what undoes it, each by its own question
    const auto close = [&] {
        TfrmDebtCalc dialog;
        dialog.actAbort->click();
    };

    struct Case
    {
        const char *what;
        std::function<void()> command;
        QString asked; // a part of the box the command shows: its question, or its refusal
    };
    const QString recalcQuestion = QStringLiteral("Пересчет изменит закрытые месяцы: Июнь 2024 г.");
    const Case cases[] = {
        { "a payment typed in the payment documents", paymentTyped, ClosedQuestion },
        { "a payment corrected there", [&] { paymentCorrected(false); }, ClosedQuestion },
        { "a payment corrected there, the Down key pressed", [&] { paymentCorrected(true); }, ClosedQuestion },
        { "a payment deleted there", paymentDeleted, ClosedQuestion },
        { "a payment typed on the card", [&] { cardPayment(QStringLiteral("12")); }, ClosedQuestion },
        { "a payment corrected on the card by a negative one", [&] { cardPayment(QStringLiteral("-12")); },
            ClosedQuestion },
        // Nothing to ask: the list refuses the keys, which the command checks.
        { "a payment corrected in the card's list of payments", cardListCorrected, QString() },
        { "a payment deleted in the card's list of payments", cardListDeleted, QString() },
        { "a register", registerStored, ClosedQuestion },
        { "a starting debt posted on the card", [&] { startDebt(false); }, ClosedQuestion },
        { "a starting debt typed, the Down key pressed in the list", [&] { startDebt(true); }, ClosedQuestion },
        { "a tariff added", tariffAdded, ClosedQuestion },
        { "a tariff corrected", tariffCorrected, ClosedQuestion },
        { "a tariff deleted", tariffDeleted, ClosedQuestion },
        { "a connection", connection, ClosedQuestion },
        { "a disconnection", disconnection, ClosedQuestion },
        { "a period of the history edited", historyEdited, ClosedQuestion },
        { "a period of the history inserted", historyInserted, ClosedQuestion },
        { "a period of the history deleted", historyDeleted, ClosedQuestion },
        { "a subscription deleted in the history, \"Удалить\"", subscriptionDeletedByButton, ClosedQuestion },
        { "a subscription deleted in the history by its navigator", subscriptionDeletedByNavigator, ClosedQuestion },
        { "a period of the history deleted by its grid's key", historyDeletedByGrid, ClosedQuestion },
        { "a subscription deleted in the history by its grid's key", subscriptionDeletedByGrid, ClosedQuestion },
        { "a service by fact", byFact, ClosedQuestion },
        { "a one-off service", oneOff, ClosedQuestion },
        { "a discount factor", discount, ClosedQuestion },
        { "\"Пересчитать\"", recalcOne, recalcQuestion },
        { "\"Пересчитать всем\"", recalcAll, recalcQuestion },
        { "the bulk recalculation", recalcBulk, QStringLiteral("Лиц. счет 100201: Июнь 2024 г.") },
        { "the close", close, QString() },
        { "the rollback", [&] { trigger("actReturnAccPeriod"); }, QStringLiteral("Открыть период Июнь 2024 г.") },
        { "the reset", [&] { trigger("actRemoveAllCalculation"); },
            QStringLiteral("Удалить все расчетные данные?") },
        { "the structure update", [&] { trigger("actCorrectData"); }, QStringLiteral("Обновить структуру БД?") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = closedRows();
        ASSERT_FALSE(before.isEmpty());
        m_messages.requests.clear();
        m_escaped.clear();
        // Every question not scripted otherwise, the closed months' one included, is answered "Нет".
        m_messages.defaultAnswer = mrNo;
        c.command();
        if (!c.asked.isEmpty()) {
            EXPECT_TRUE(told(c.asked) || told(Refused)) << everythingTold().toStdString();
        }
        EXPECT_EQ(closedRows().toStdString(), before.toStdString()) << "nothing of a closed month written unasked";
        EXPECT_EQ(m_dmr->AccDate(), QDate(2024, 7, 1));
    }
    // The history cleared for the list asks its own questions; the recalculation after it moves no closed month
    // nobody was asked about.
    // The rollback and the others closed the windows.
    card = customerCard(1);
    ASSERT_TRUE(card);
    const QString before = closedRows();
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    m_messages.answer(mrYes);
    card->actRemoveAllHistory->trigger();
    EXPECT_TRUE(told(QStringLiteral("Удалить всю историю подключений"))) << everythingTold().toStdString();
    EXPECT_EQ(closedRows().toStdString(), before.toStdString());
    card->close();
}

// Ctrl+Del in the history window's grids deletes as the window's own commands do, each asking its question and the
// closed months' one: a period alone, a subscription with every period of it.
TEST_P(Hardening7ClosedMonths, TheHistoryGridsDeleteKeyDeletesAsTheWindowsCommandsDo)
{
    balancesUpTo("2024-07-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *card = customerCard(1);
    ASSERT_TRUE(card);
    const auto ctrlDelInHistory = [&](int customer, TKyv_DBGridEh *TfrmSubscrHistory::*grid) {
        ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), customer));
        m_messages.requests.clear();
        whenModal(
            [&](QWidget *dialog) {
                auto *window = qobject_cast<TfrmSubscrHistory *>(dialog);
                // The keys go to the window on the screen, as the operator's do, not to the card's shortcuts.
                window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                (window->*grid)->setFocus();
                QTest::keyClick(window->*grid, Qt::Key_Delete, Qt::ControlModifier);
            },
            "TfrmSubscrHistory");
        card->actShowCustSubscrHistory->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    const auto asked = [&] {
        QStringList texts;
        for (const MessageRequest &r : m_messages.requests)
            texts << r.text.section(QLatin1Char('\r'), 0, 0);
        return texts.join(QStringLiteral(" | ")).toStdString();
    };
    const auto rows = [&](const char *table, const char *key, int id) {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.%1 where %2 = %3")
                              .arg(QLatin1String(table), QLatin1String(key))
                              .arg(id))
            .toInt();
    };
    // "Да" to every question: a grid's own "OK or Cancel" one is not agreed to so.
    m_messages.defaultAnswer = mrYes;

    ctrlDelInHistory(1, &TfrmSubscrHistory::dbgSubscrHist);
    EXPECT_EQ(asked(),
        "Удалить запись по истории подключения услуги \"Подключение КТВ\" ? | "
        "Дата 15.01.2024 относится к закрытому периоду.");
    EXPECT_EQ(rows("SUBSCR_HIST", "SUBSCR_HIST_ID", 1), 0);
    EXPECT_EQ(rows("SUBSCR_SERV", "SUBSCR_SERV_ID", 1), 1);

    ctrlDelInHistory(2, &TfrmSubscrHistory::dbgSubscrServ);
    EXPECT_EQ(asked(),
        "Удалить всю информацию по истории подключений услуги \"Кабельное ТВ (аналоговое)\" ? | "
        "Дата 15.01.2024 относится к закрытому периоду.");
    EXPECT_EQ(rows("SUBSCR_SERV", "SUBSCR_SERV_ID", 2), 0);
    EXPECT_EQ(rows("SUBSCR_HIST", "SUBSCR_SERV_ID", 2), 0) << "the periods go with their subscription";
    card->close();
}

// "Пересчитать" over a closed month that no longer agrees with what is stored asks naming it: "Да" recalculates it.
TEST_P(Hardening7ClosedMonths, RecalculatingACustomerAsksBeforeItMovesAClosedMonth)
{
    balancesUpTo("2024-07-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *card = customerCard(1);
    ASSERT_TRUE(card);
    const auto july = [&] {
        return ColumnMoney(m_dmr->dbConnection()->SelectValue(QStringLiteral(
            "select DEBT_SUM from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = 1 and REL_DATE = '2024-07-01 00:00:00'")));
    };
    const double before = july();
    exec("update ZOLT.PAYMENT set PAY_SUM = 41.5 where PAYMENT_ID = 2");
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    card->actRecalcDebt->trigger();
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests.first().text,
        QStringLiteral("Пересчет изменит закрытые месяцы: Июнь 2024 г.\rПересчитать закрытые месяцы?"));
    EXPECT_EQ(m_messages.requests.first().defaultButton, mbNo);
    EXPECT_DOUBLE_EQ(july(), before - 10);
    card->close();
}

// The card's payment dialog keeps the operator's answer for its store: "Да" for June while another workplace closes
// July stores nothing, naming July.
TEST_P(Hardening7ClosedMonths, ACardPaymentAgreedForJuneIsRefusedWhenJulyIsClosedMeanwhile)
{
    balancesUpTo("2024-07-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *card = customerCard(1);
    ASSERT_TRUE(card);
    const int payments = count("PAYMENT");
    const QString before = closedRows();
    // Another workplace closes July as the question is answered.
    struct Closing final : MessageService
    {
        explicit Closing(std::function<void()> closeJuly)
            : closeJuly(std::move(closeJuly))
            , previous(Services::setMessages(this))
        {
        }
        ~Closing() override { Services::setMessages(previous); }
        TModalResult present(const MessageRequest &request) override
        {
            if (!closed && request.text.contains(ClosedQuestion)) {
                closed = true;
                closeJuly();
            }
            return previous->show(request);
        }
        std::function<void()> closeJuly;
        MessageService *previous;
        bool closed = false;
    } closing([this] {
        // August has begun; the program's close, which charges July as it closes it, runs on a session of its own.
        m_clock.setNow(QDateTime(QDate(2024, 8, 1), QTime(9, 0)));
        SecondSession other(m_data);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        bool julyClosed = false;
        other.start(
            [&](TDMR &session) { julyClosed = TdmDebtCalc(&session).closeAccountingMonth(0, QDate(2024, 7, 1)); });
        ASSERT_TRUE(other.finished());
        ASSERT_TRUE(julyClosed) << other.error().toStdString();
    });
    bool stayed = false;
    whenModal(
        [&](QWidget *dialog) {
            auto *pay = qobject_cast<TfrmCustomerPayment *>(dialog);
            type(pay->edDocDate, QStringLiteral("15.06.2024"));
            pay->edPaySum->setFocus();
            pay->edPaySum->selectAll();
            TypeKeys(pay->edPaySum, QStringLiteral("12"));
            m_messages.answer(mrYes);
            QTest::mouseClick(pay->btnAdd, Qt::LeftButton);
            stayed = pay->isVisible();
        },
        "TfrmCustomerPayment");
    card->actCustomerPayment->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_TRUE(stayed) << "what was typed stays for another try";
    EXPECT_TRUE(told(QStringLiteral("Месяц Июль 2024 г. закрыт на другом рабочем месте: изменение от 15.06.2024")))
        << everythingTold().toStdString();
    EXPECT_EQ(count("PAYMENT"), payments);
    card->close();
}

// Workplace A closes January while workplace B's cashier pays customer 1 through the card's payment dialog, dated
// 31.01 (the day B still shows as open, so nothing is asked): the store waits for the close in flight, then refuses
// the day it closed, naming January, and nothing of the payment is stored; January's balances stay as the close wrote
// them, also after the queue is worked. The month the close opened takes the payment.
TEST_P(Hardening7ClosedMonths, ACardPaymentDuringAnotherWorkplacesCloseWaitsAndRefusesTheDayItClosed)
{
    balancesUpTo("2024-01-01");
    openMain(QStringLiteral("ru"));
    TfrmCustomer *card = customerCard(1);
    ASSERT_TRUE(card);
    const bool server = GetParam() == TestEngine::PostgreSQL;
    SecondSession closing(m_data);
    ASSERT_TRUE(closing.logonError().isEmpty()) << closing.logonError().toStdString();
    std::atomic<bool> closeHeld { false };
    std::atomic<bool> cashierWaits { false };
    m_dmr->dbConnection()->OnWaitForWriter = [&](TADOConnection &) { cashierWaits = true; };
    bool closed = false;
    closing.start([&](TDMR &session) {
        // The close has written its rows and holds the month: the cashier's store comes now, and the close goes on
        // once the store waits for it.
        holdBefore(*session.dbConnection(), QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE"), [&] {
            closeHeld = true;
            (void)waitForAStoreWaiting(session, cashierWaits, server, 30000);
        });
        closed = TdmDebtCalc(&session).closeAccountingMonth(0, QDate(2024, 1, 1));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeHeld.load(); }, 30000));
    const int payments = count("PAYMENT");
    bool stayed = false;
    const auto pay = [&](const QString &day) {
        whenModal(
            [&, day](QWidget *dialog) {
                auto *window = qobject_cast<TfrmCustomerPayment *>(dialog);
                type(window->edDocDate, day);
                window->edPaySum->setFocus();
                window->edPaySum->selectAll();
                TypeKeys(window->edPaySum, QStringLiteral("12"));
                QTest::mouseClick(window->btnAdd, Qt::LeftButton);
                stayed = window->isVisible();
            },
            "TfrmCustomerPayment");
        card->actCustomerPayment->trigger();
        EXPECT_TRUE(m_answers.back()->ran());
    };
    pay(QStringLiteral("31.01.2024"));
    ASSERT_TRUE(closing.finished());
    m_dmr->dbConnection()->OnWaitForWriter = nullptr;
    EXPECT_TRUE(closed) << closing.error().toStdString();
    EXPECT_TRUE(stayed) << "what was typed stays for another try";
    EXPECT_TRUE(told(QStringLiteral("Месяц Январь 2024 г. закрыт на другом рабочем месте: изменение от 31.01.2024")))
        << everythingTold().toStdString();
    EXPECT_FALSE(told(ClosedQuestion)) << "January was open when the cashier pressed the button";
    EXPECT_EQ(count("PAYMENT"), payments);
    EXPECT_EQ(m_dmr->AccDate(), QDate(2024, 2, 1));
    const QString written = closedRows();
    EXPECT_TRUE(written.contains(QStringLiteral("1 2024-02 "))) << written.toStdString();
    m_dmr->CheckInvalidCustDebt(0, m_dmr->AccDate());
    EXPECT_EQ(closedRows().toStdString(), written.toStdString());
    // The month the close opened takes the payment.
    m_dm->OpenMainCFG(true);
    m_messages.requests.clear();
    pay(QStringLiteral("01.02.2024"));
    EXPECT_FALSE(stayed) << everythingTold().toStdString();
    EXPECT_EQ(count("PAYMENT"), payments + 1);
    card->close();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7ClosedMonths, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
