// The payment documents window, the payment sources guide and the payments browser, on both engines.
#include "ClosedMonthsAnswer.h"
#include "PaymentsFixture.h"
#include "SecondSession.h"
#include "CardPayment.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "MemTable.h"
#include "Formats.h"
#include "Kyv_DBGridEh.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "frmuGuide.h"
#include "Screenshot.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "dmuRDM.h"
#include "frmuCustPayments.h"
#include "frmuMain.h"
#include "frmuPayDoc.h"
#include "frmuCustomerPayment.h"
#include "frmuPeriod.h"
#include "uPayDocData.h"
#include "uPaymentWindows.h"
#include "uPaymentPrints.h"
#include "dmuReports.h"
#include "Periods.h"
#include "MoneyRule.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh database on the engine named by the test parameter. It holds two
// customers, the sources 'Банк' (1.5 and 20 percent) and 'Касса' (none), document 1 of 1000 on 10
// March fully paid by payment 1, and document 2 of 50 on 31 March with no payments. Tests open the
// documents window through open() and reach its datasets through docs() and payments().
class PayDocWindow : public PaymentsFixture
{
protected:
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        // GoogleTest keeps running the rest of SetUp after a fatal failure in the base set-up, so
        // the seeding is skipped by hand.
        if (HasFatalFailure())
            return;
        // The selection period is process-wide and is read by every window and test, so it is
        // saved here and put back in TearDown.
        m_savedFrom = SelectionPeriodFrom;
        m_savedTo = SelectionPeriodTo;
        addCustomer(QStringLiteral("Первый"), QStringLiteral("1"));
        addCustomer(QStringLiteral("Второй"), QStringLiteral("2"));
        m_first = idOf(QStringLiteral("Первый"));
        m_second = idOf(QStringLiteral("Второй"));
        // Every customer is made valid to the end of 4712 and given a CUST_CODE equal to its
        // ACCOUNT_NO, so the lookup by code in the payer tests finds the customer by its account
        // number.
        exec("update ZOLT.CUSTOMER set VALID_TO = TO_DATE('31/12/4712','DD/MM/YYYY'), CUST_CODE = ACCOUNT_NO");
        // With 1.5 percent on 1000 the list test expects C_SUM_LEAK_TAX 15. It splits into
        // C_SUM_TAX 2.5 and C_SUM_LEAK 12.5, figures that fit a 20 percent tax held inside the 15
        // (15 × 20 / 120 = 2.5).
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (4, 'Банк', 1.5, "
             "20)");
        // The cash source carries no percentages, so document 2 shows zero commission.
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, 'Касса', 0, 0)");
        // Document 1 is dated inside March and totals exactly what payment 1 pays, which gives it
        // a SUM_DIFFERENCE of 0.
        exec(
            "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE) values "
            "(1, 4, '11', TO_DATE('10/03/2020','DD/MM/YYYY'), 1000, 'банк за март')");
        // Document 2 has no payments, so its SUM_DIFFERENCE is its whole total of 50. It is dated
        // on the last day of March, which checks that the period's end is inclusive.
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(2, 5, '12', TO_DATE('31/03/2020','DD/MM/YYYY'), 50)");
        // The customer id is only known after addCustomer, so it goes in as a bound parameter.
        // SERV_ID -1 is the same value a new payment gets by default.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, :P_C, -1, TO_DATE('10/03/2020','DD/MM/YYYY'), 1000)"),
            ParamsOf({ { QStringLiteral("P_C"), m_first } }));
        // Moving the accounting date to 1 May leaves March and April closed. Every change to a
        // March payment therefore meets the closed-period question the tests expect.
        m_dm->cdsMainCFG()->Edit();
        m_dm->cdsMainCFG()
            ->FieldByName(QStringLiteral("ACC_DATE"))
            ->SetValue(QDateTime(QDate(2020, 5, 1), QTime(0, 0)));
        m_dm->cdsMainCFG()->Post();
        // March and April closed with the payment in their balances.
        settleSeed();
        // March 2020 holds both seeded documents and the fake clock's 15 March.
        SelectionPeriodFrom = QDate(2020, 3, 1);
        SelectionPeriodTo = QDate(2020, 3, 31);
    }

    void TearDown() override
    {
        // The window is destroyed first, before the shared period is put back and the base fixture
        // tears down.
        m_form.reset();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        PaymentsFixture::TearDown();
    }

    // This replaces any window a test opened before. AMRunQuery loads the data the way the main
    // menu does on opening, so the datasets are active when open() returns.
    TfrmPayDoc *open()
    {
        m_form = std::make_unique<TfrmPayDoc>();
        // Without this, close() in a test would make Qt delete a window that m_form also owns, and
        // it would be freed twice.
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(m_form.get(), AMRunQuery);
        return m_form.get();
    }

    // These are valid only after open(). They go through the window's data object rather than
    // caching pointers, so a new window gives its own datasets.
    TKyv_ClientDataSet *docs() const { return m_form->Data()->cdsPayDoc(); }
    TKyv_ClientDataSet *payments() const { return m_form->Data()->cdsPayDocPayment(); }

    FakeMessageService m_messages;
    // New documents are dated from this clock: the new-document test expects 15 March at midnight,
    // with the 10 o'clock dropped. The main window also starts the shared period on this day.
    FakeClock m_clock { QDateTime(QDate(2020, 3, 15), QTime(10, 0)) };
    std::unique_ptr<TfrmPayDoc> m_form;
    QDate m_savedFrom, m_savedTo;
    // These are the keys of the two seeded customers, looked up by surname because the database
    // assigns them.
    int m_first = 0, m_second = 0;
};

TEST_P(PayDocWindow, ListsThePeriodsDocumentsWithCommissionAndDifference)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Active());
    EXPECT_EQ(docs()->RecordCount(), 2);
    // The title is the fixed caption followed by the same period text the label shows.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Платежные документы") + form->PeriodText());
    EXPECT_EQ(form->lblPeriod->text(), form->PeriodText());
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    EXPECT_EQ(field(docs(), "L_PAYSOURCE")->AsString(), QStringLiteral("Банк"));
    EXPECT_DOUBLE_EQ(field(docs(), "C_SUM_LEAK_TAX")->AsFloat(), 15.0);
    EXPECT_DOUBLE_EQ(field(docs(), "C_SUM_TAX")->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(field(docs(), "C_SUM_LEAK")->AsFloat(), 12.5);
    // The difference is the document total less its payments: 1000 − 1000 = 0.
    EXPECT_DOUBLE_EQ(field(docs(), "SUM_DIFFERENCE")->AsFloat(), 0) << "payments add up to the total";
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    EXPECT_DOUBLE_EQ(field(docs(), "C_SUM_LEAK_TAX")->AsFloat(), 0);
    EXPECT_DOUBLE_EQ(field(docs(), "SUM_DIFFERENCE")->AsFloat(), 50) << "no payments: the whole total";
    // Going back to the first row before the picture makes the highlighted row the same on every
    // run.
    docs()->First();
    tarvik::test::SaveScreenshot(form, QStringLiteral("accounts-paydoc"), QSize(1000, 420));
}

TEST_P(PayDocWindow, TheChannelFilterShowsOneChannelsDocuments)
{
    TfrmPayDoc *form = open();
    // Only document 2 is on source 5, so the filtered list holds one row. Toggling the action
    // again restores both, and its caption flips between the two texts each time.
    form->lcbPaySource->SetKeyValue(5);
    form->actFilter->trigger();
    EXPECT_EQ(form->actFilter->text(), QStringLiteral("Отключить фильтр"));
    EXPECT_EQ(docs()->RecordCount(), 1);
    form->actFilter->trigger();
    EXPECT_EQ(form->actFilter->text(), QStringLiteral("Активизировать фильтр"));
    EXPECT_EQ(docs()->RecordCount(), 2);
}

TEST_P(PayDocWindow, ADocumentDatedOutsideThePeriodWidensItAndIsListed)
{
    TfrmPayDoc *form = open();
    // The new row takes the next key, 3, after the seeded 1 and 2. It starts with source 0,
    // meaning none chosen.
    form->actNewDoc->trigger();
    ASSERT_EQ(docs()->State(), dsInsert);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Добавление нового документа"));
    EXPECT_EQ(field(docs(), "PAY_DOC_ID")->AsInteger(), 3);
    EXPECT_EQ(field(docs(), "PAYSOURCE_ID")->AsInteger(), 0);
    EXPECT_EQ(field(docs(), "PAY_DOC_DATE")->AsDateTime(), QDateTime(QDate(2020, 3, 15), QTime(0, 0)));

    // Saving without a number is refused with a message, and the row stays in insert, so the
    // operator keeps what was typed.
    form->actSaveHeader->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введен № документа"));
    EXPECT_EQ(docs()->State(), dsInsert) << "nothing is posted";

    field(docs(), "PAY_DOC_NO")->SetValue(QStringLiteral("77"));
    field(docs(), "PAYSOURCE_ID")->SetValue(5);
    // 15 April lies past the period's end of 31 March. Saving moves only the end to that date and
    // keeps the start, so the new document shows in the list.
    field(docs(), "PAY_DOC_DATE")->SetValue(QDateTime(QDate(2020, 4, 15), QTime(0, 0)));
    field(docs(), "PAY_DOC_SUM")->SetValue(20.0);
    form->actSaveHeader->trigger();
    EXPECT_EQ(SelectionPeriodTo, QDate(2020, 4, 15));
    EXPECT_EQ(SelectionPeriodFrom, QDate(2020, 3, 1));
    // Reading through the second session shows the header was committed, not merely posted inside
    // this window's transaction.
    EXPECT_EQ(m_other->dbConnection()->SelectValue(
                  QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC where PAY_DOC_ID = 3")),
        QVariant(QStringLiteral("77")));
    // A saved new header moves straight on to entering its first payment, with a payment row
    // already in insert.
    EXPECT_EQ(form->pcPayments->currentWidget(), form->tsPayment) << "a saved header goes on to its first payment";
    EXPECT_EQ(payments()->State(), dsInsert);
    // actDocList steps back one level per trigger: first from the payment page to the payment
    // list, then from the document to the list of documents.
    form->actDocList->trigger();
    EXPECT_EQ(form->pcPayments->currentWidget(), form->tsPaymentList) << "Esc leaves the payment first";
    form->actDocList->trigger();
    EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
    EXPECT_EQ(docs()->RecordCount(), 3);
    EXPECT_EQ(field(docs(), "PAY_DOC_ID")->AsInteger(), 3) << "the list returns to the document";
}

TEST_P(PayDocWindow, ADocumentWithPaymentsIsNotDeleted)
{
    TfrmPayDoc *form = open();
    // Document 1 holds payment 1, so its deletion is refused before any question is asked, and the
    // count read by the other session stays 2.
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    form->actDeleteDoc->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Данный документ удалить нельзя, т.к. он содержит платежи"));
    EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAY_DOC")).toInt(), 2);

    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    // The fake is consulted synchronously inside the action, so the "Да" must be queued before the
    // trigger.
    m_messages.answer(mrYes);
    form->actDeleteDoc->trigger();
    // The question names the document's number and its date in the program's date format.
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Удалять запись? № 12 от ") + DateToStr(DateToDayCount(QDate(2020, 3, 31))));
    EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAY_DOC")).toInt(), 1);
}

TEST_P(PayDocWindow, PaymentsAreCheckedDefaultedAndQueueTheirCustomers)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    form->actOpenDoc->trigger();
    ASSERT_TRUE(payments()->Active());
    // Payment 1 already exists, so the new payment takes key 2. It starts with customer 0, which
    // the first check below refuses, and with SERV_ID -1.
    form->actNewPayment->trigger();
    ASSERT_EQ(payments()->State(), dsInsert);
    EXPECT_EQ(form->pcPayments->currentWidget(), form->tsPayment);
    EXPECT_EQ(field(payments(), "PAYMENT_ID")->AsInteger(), 2);
    EXPECT_EQ(field(payments(), "CUSTOMER_ID")->AsInteger(), 0);
    EXPECT_EQ(field(payments(), "SERV_ID")->AsInteger(), -1);

    // The payer is checked before the sum, and each refusal leaves the row in insert for
    // correction.
    form->actPaymentOk->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбран плательщик"));
    field(payments(), "CUSTOMER_ID")->SetValue(m_first);
    field(payments(), "PAY_SUM")->SetValue(0.0);
    form->actPaymentOk->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введена сумма платежа"));
    EXPECT_EQ(payments()->State(), dsInsert);

    // A negative sum passes the check, which refuses only a zero sum. Posting queues the payer's
    // debt from the first of the payment's month.
    field(payments(), "PAY_SUM")->SetValue(-7.5);
    payments()->Post();
    EXPECT_EQ(queue(), QStringList { queued(m_first, "2020-03-01") })
        << "a negative sum passes, and the payer is queued from the payment's month";

    // A new payment starts as a copy of the last one stored: same payer, kind and sum.
    payments()->Append();
    EXPECT_EQ(field(payments(), "CUSTOMER_ID")->AsInteger(), m_first) << "the second payment starts as the first";
    EXPECT_EQ(field(payments(), "SERV_ID")->AsInteger(), -1);
    EXPECT_DOUBLE_EQ(field(payments(), "PAY_SUM")->AsFloat(), -7.5);
    payments()->Cancel();

    // Emptying the queue table makes the next check show only what the edit itself queued.
    exec("delete from ZOLT.INVALIDCUSTDEBT");
    ASSERT_TRUE(payments()->Locate(QStringLiteral("PAYMENT_ID"), 2));
    payments()->Edit();
    field(payments(), "CUSTOMER_ID")->SetValue(m_second);
    field(payments(), "PAY_DATE")->SetValue(QDateTime(QDate(2020, 2, 20), QTime(0, 0)));
    payments()->Post();
    // The old customer and the new one are both queued, each from 1 February, the month of the
    // payment's new date.
    EXPECT_EQ(queue(), (QStringList { queued(m_first, "2020-02-01"), queued(m_second, "2020-02-01") }))
        << "an edit that moves a payment queues its old and its new customer";

    // Leaving the payment works off the queue, which clears it. The difference is then 50 − (−7.5)
    // = 57.5.
    form->actPaymentOk->trigger();
    EXPECT_EQ(form->pcPayments->currentWidget(), form->tsPaymentList);
    EXPECT_TRUE(queue().isEmpty()) << "leaving the payment works off the queue";
    EXPECT_DOUBLE_EQ(field(docs(), "SUM_DIFFERENCE")->AsFloat(), 57.5);
}

TEST_P(PayDocWindow, DeletingAPaymentQueuesExactlyItsCustomer)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    form->actOpenDoc->trigger();
    ASSERT_EQ(payments()->RecordCount(), 1);
    // One "Да" answers both the delete question and the closed-period question that follows it.
    m_messages.answer(mrYes);
    // The queue is worked off only on leaving; a delete itself only queues.
    form->actDeletePayment->trigger();
    // The delete's own question first; March is closed (May is open), and is asked about next.
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_TRUE(m_messages.requests[0].text.startsWith(QStringLiteral("Удалять запись? ")));
    // The question ends with the payer's name and the sum as the window shows it, grouped by
    // thousands.
    EXPECT_TRUE(m_messages.requests[0].text.endsWith(QStringLiteral(" Первый   1 000")))
        << "the payer and the sum as shown";
    EXPECT_TRUE(m_messages.requests[1].text.contains(QStringLiteral("закрытому периоду")));
    // Deleting only queues the deleted payment's customer, from March, the month of its date. The
    // document's difference returns to its full 1000.
    EXPECT_EQ(queue(), QStringList { queued(m_first, "2020-03-01") });
    EXPECT_EQ(payments()->RecordCount(), 0);
    EXPECT_DOUBLE_EQ(field(docs(), "SUM_DIFFERENCE")->AsFloat(), 1000);
}

TEST_P(PayDocWindow, PrintsAskTheReportsModuleForTheirTemplates)
{
    // The empty temporary folder makes every template lookup fail. The messages then name the path
    // each print asked for, which shows which template each action uses.
    QTemporaryDir templates;
    // The reports module is built on the stack for this test with the fixture's modules. The
    // prints find it while it lives here.
    TdmReports reports(m_dm.get(), m_dmr.get(), m_cust.get());
    // The trailing slash matters: the expected path is the folder, a slash and the template file
    // name joined directly.
    reports.SetTemplateFolder(templates.path() + QLatin1Char('/'));
    TfrmPayDoc *form = open();
    form->actPrint->trigger();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Не найден шаблон отчета ") + templates.path() + QStringLiteral("/PayDocuments.frf"));
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    form->actOpenDoc->trigger();
    form->actPrintPayments->trigger();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Не найден шаблон отчета ") + templates.path() + QStringLiteral("/PayDocPayment.frf"));
    // Clearing the requests first means the non-empty check proves that the cash-order print
    // itself reported something.
    m_messages.requests.clear();
    form->actPrintCashOrder->trigger();
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Не найден шаблон отчета "))) << "the cash order";
}

TEST_P(PayDocWindow, ThePayerIsFoundByCodeAndTheChannelPickedInTheGuide)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    form->actOpenDoc->trigger();
    form->actNewPayment->trigger();
    EXPECT_TRUE(form->edCustCode->isEnabled());
    // The code is read from the database rather than written out, because SetUp copies each
    // account number into CUST_CODE.
    const QString code
        = m_dmr->dbConnection()
              ->SelectValue(QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER where CUSTOMER_ID = :P_C"),
                  ParamsOf({ { QStringLiteral("P_C"), m_second } }))
              .toString();
    form->edCustCode->setText(code);
    // QLineEdit::setText does not emit textEdited; only user edits do. The signal is emitted by
    // hand so the window runs its lookup by code.
    emit form->edCustCode->textEdited(code);
    EXPECT_EQ(field(payments(), "CUSTOMER_ID")->AsInteger(), m_second);
    QWidget *panel = form->findChild<QWidget *>(QStringLiteral("pnlPayerInfo"));
    ASSERT_NE(panel, nullptr);
    auto *shown = panel->findChild<TDBEditEh *>(QStringLiteral("CUST_DESCR"));
    ASSERT_NE(shown, nullptr);
    // The payer panel's customer description follows the payment's CUSTOMER_ID, so it switches to
    // the second customer's name.
    EXPECT_TRUE(shown->text().contains(QStringLiteral("Второй"))) << "the payer's particulars follow the payer";
    // The insert is cancelled before leaving the payment page, so leaving has no unsaved payment
    // to ask about.
    payments()->Cancel();
    form->actPaymentCancel->trigger();

    // The header must be in edit for the guide's choice to be written into PAYSOURCE_ID.
    form->actEditDoc->trigger();
    ASSERT_EQ(docs()->State(), dsEdit);
    bool answered = false;
    // ModalAnswer has to exist before the trigger, because the guide's modal loop blocks inside
    // it. The first lambda recognises the guide, and the second picks source 4 and confirms.
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmGuide>() != nullptr; },
        [&] {
            TfrmGuide *g = tarvik::test::activeModal<TfrmGuide>();
            // answered records whether row 4 was found in the guide's dataset, so a missing row
            // fails here rather than as a wrong key.
            answered = g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 4);
            g->actMrOk->trigger();
        });
    form->actPaySourceGuide->trigger();
    EXPECT_TRUE(answered);
    EXPECT_EQ(field(docs(), "PAYSOURCE_ID")->AsInteger(), 4);
    EXPECT_EQ(field(docs(), "L_PAYSOURCE")->AsString(), QStringLiteral("Банк"));
}

// A code typed or pasted with a blank before or after it finds its payer as the code alone does, and the search
// edit is not marked as finding nothing.
TEST_P(PayDocWindow, ThePayerIsFoundByACodeTypedWithBlanksAroundIt)
{
    TfrmPayDoc *form = open();
    // Showing the window lets setFocus and keyClicks reach the edit as real typing would.
    form->show();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    form->actOpenDoc->trigger();
    form->actNewPayment->trigger();
    ASSERT_EQ(payments()->State(), dsInsert);
    const QString code
        = m_dmr->dbConnection()
              ->SelectValue(QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER where CUSTOMER_ID = :P_C"),
                  ParamsOf({ { QStringLiteral("P_C"), m_second } }))
              .toString();
    // The code is tried with two leading blanks, one trailing blank, and one blank on each side.
    for (const QString &typed :
        { QStringLiteral("  ") + code, code + QStringLiteral(" "), QLatin1Char(' ') + code + QLatin1Char(' ') }) {
        SCOPED_TRACE(typed.toStdString());
        // Setting the first customer before each try makes the check prove that this try's lookup
        // moved the payment to the second customer.
        field(payments(), "CUSTOMER_ID")->SetValue(m_first);
        form->edCustCode->clear();
        form->edCustCode->setFocus();
        QTest::keyClicks(form->edCustCode, typed);
        EXPECT_EQ(field(payments(), "CUSTOMER_ID")->AsInteger(), m_second);
        // Red text in the edit is how the window marks a code that found nobody.
        EXPECT_NE(form->edCustCode->palette().color(QPalette::Text), QColor(Qt::red)) << "marked as finding nothing";
    }
    payments()->Cancel();
    form->actPaymentCancel->trigger();
}

TEST_P(PayDocWindow, LeavingWithAnUnsavedPaymentAsksWhetherToStoreIt)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    form->actOpenDoc->trigger();
    form->actNewPayment->trigger();
    // The payment is left in insert with its payer and sum filled in, so closing finds unsaved
    // changes.
    field(payments(), "CUSTOMER_ID")->SetValue(m_second);
    field(payments(), "PAY_SUM")->SetValue(12.0);
    m_messages.answer(mrYes);
    // The single queued "Да" answers both the question about storing and the closed-period
    // question.
    form->close();
    // The payment is dated in March, closed while May is open: that is asked next, and answered "Да".
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests.first().text, QStringLiteral("Были изменения в платежке. Записать?"));
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("закрытому периоду")));
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select PAY_SUM from ZOLT.PAYMENT where PAY_DOC_ID = 2"))
                  .toDouble(),
        12.0);
    EXPECT_TRUE(queue().isEmpty()) << "closing works off the queue";
    // The debt is worked off on closing. With no charges seeded for the second customer it is just
    // minus the 12 paid.
    EXPECT_DOUBLE_EQ(m_other->dbConnection()
                         ->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = :P_C"),
                             ParamsOf({ { QStringLiteral("P_C"), m_second } }))
                         .toDouble(),
        -12.0)
        << "the payer's debt is brought up to date";
}

TEST_P(PayDocWindow, PaymentsOfTheChosenKindAreReadForTheirReport)
{
    // Service 3 gives the report a kind to pick. Moving every house into area 2 makes the account
    // shown carry its area.
    exec("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) values (3, 'Абонплата', 0, -1)");
    exec("insert into ZOLT.AREA (AREA_ID, AREA_NAME, LOCATION_ID) values (2, 'Юг', 3)");
    exec("update ZOLT.HOUSE set AREA_ID = 2");
    // Payment 5, of kind 3 on the period's last day, is the only payment of that kind. Payment 1
    // is of kind -1 and stays out of the report.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                       "values (5, 2, :P_C, 3, TO_DATE('31/03/2020','DD/MM/YYYY'), 50)"),
        ParamsOf({ { QStringLiteral("P_C"), m_second } }));
        settleSeed();
    QTemporaryDir templates;
    TdmReports reports(m_dm.get(), m_dmr.get(), m_cust.get());
    reports.SetTemplateFolder(templates.path() + QLatin1Char('/'));
    TfrmPayDoc *form = open();
    bool picked = false;
    // The kind dialog is recognised by its object name, since no class of its own is used to find
    // it.
    tarvik::test::ModalAnswer answer(
        [] {
            return QApplication::activeModalWidget()
                && QApplication::activeModalWidget()->objectName() == QStringLiteral("frmGetServId");
        },
        [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            auto *combo = dialog->findChild<TDBLookupComboboxEh *>(QStringLiteral("lcbServ"));
            picked = combo != nullptr;
            // The key is set only when the combobox is found. Either way the dialog is accepted,
            // so the trigger returns instead of waiting on the modal loop.
            if (combo)
                combo->SetKeyValue(3);
            // The cast relies on the dialog found by name being a QDialog.
            static_cast<QDialog *>(dialog)->accept();
        });
    form->actPaymentsByServ->trigger();
    EXPECT_TRUE(picked);
    TKyv_ClientDataSet *rows = m_dm->cdsReportPaymentsByServ();
    ASSERT_TRUE(rows->Active());
    ASSERT_EQ(rows->RecordCount(), 1) << "the payment on the period's last day, of that kind only";
    // The account number is read back because SetUp made it, and the report line begins with it.
    const QString account
        = m_dmr->dbConnection()
              ->SelectValue(QStringLiteral("select ACCOUNT_NO from ZOLT.CUSTOMER where CUSTOMER_ID = :P_C"),
                  ParamsOf({ { QStringLiteral("P_C"), m_second } }))
              .toString();
    // The expected text is the account, a dot, the area id 2, then the customer's name.
    EXPECT_TRUE(FieldOf(rows, "CUST_DESCR")->AsString().startsWith(account + QStringLiteral(".2 Второй")))
        << "an account outside area 1 carries its area";
    // The report's rows are read before its template is looked for. That is why the rows are there
    // even though the print fails on the missing template.
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Не найден шаблон отчета ") + templates.path() + QStringLiteral("/PaymentsByServ.frf"));
}

TEST_P(PayDocWindow, TheMainMenuOpensTheDocumentsAndTheBrowser)
{
    // The scope brings up the main window for this test and closes it on exit.
    tarvik::test::MainWindowScope scope;
    // The main window starts the shared period at today.
    EXPECT_EQ(SelectionPeriodFrom, QDate(2020, 3, 15));
    // The period is set back to March, so both documents and payment 1 fall inside it.
    SelectionPeriodFrom = QDate(2020, 3, 1);
    SelectionPeriodTo = QDate(2020, 3, 31);
    // The windows are registered and the menu refreshed before the actions are triggered, so the
    // main menu can open them.
    RegisterPayDocForms();
    RegisterCustPaymentsForms();
    scope.main()->UpdateMenu();
    scope.main()->actPayments->trigger();
    scope.main()->actCustPayments->trigger();
    TfrmPayDoc *documents = nullptr;
    TfrmCustPayments *browser = nullptr;
    // Each pointer keeps the first child of its class that the cast finds.
    for (QWidget *child : scope.main()->ChildForms()) {
        documents = documents ? documents : qobject_cast<TfrmPayDoc *>(child);
        browser = browser ? browser : qobject_cast<TfrmCustPayments *>(child);
    }
    ASSERT_NE(documents, nullptr);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(documents->Data()->cdsPayDoc()->RecordCount(), 2) << "loaded on opening";
    EXPECT_EQ(browser->cdsCustPayments()->RecordCount(), 1);
    // The children are deleted by hand, and deferred deletions are then flushed, so nothing queued
    // for deletion outlives the main window's scope.
    for (QWidget *child : scope.main()->ChildForms())
        delete child;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A document window on one workplace while a cashier on another stores payments from the card.
class ConcurrencyPayDocWindow : public PayDocWindow
{
protected:
    // The other workplace's cashier stores a payment from the card: a document and a payment of its own, dated in
    // the closed March, which its operator agreed to, with its customer's queue row.
    void otherCashierPays(double sum)
    {
        int id = 0;
        // The agreement lives only for this call. It stands for the other operator's "Да" to the
        // question about the closed March from 15 March, with May open, so storing does not stop
        // to ask.
        const TClosedMonthsAgreement agreed(*m_other, TClosedMonthsAnswer { QDate(2020, 5, 1), QDate(2020, 3, 15), true });
        // The card payment stores its own document, numbered "K" on source 5, and its payment for
        // the second customer dated 15 March. The new key comes back in id.
        ASSERT_TRUE(m_other->newSingleCustomerPayment(
            m_second, 5, id, QString(), sum, QDate(2020, 3, 15), QStringLiteral("K"), -1, QDate(2020, 5, 1)))
            << m_other->LastCommandError().toStdString();
    }

    // "document number: customer sum" of every payment, in the order of their keys.
    QStringList stored() const
    {
        // One line per payment joins its document number, the payer and the sum. Any customer
        // other than the first reads as "second".
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select D.PAY_DOC_NO, P.CUSTOMER_ID, P.PAY_SUM from ZOLT.PAYMENT P join ZOLT.PAY_DOC D "
                           "on D.PAY_DOC_ID = P.PAY_DOC_ID order by P.PAYMENT_ID"));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1: %2 %3")
                        .arg(q.value(0).toString(),
                            q.value(1).toInt() == m_first ? QStringLiteral("first") : QStringLiteral("second"))
                        .arg(q.value(2).toDouble());
        return rows;
    }
};

// A document and then a payment are begun, each showing the next key; before each is stored, a cashier on another
// workplace stores a card payment, which takes that key. Both are stored, under keys of their own, with no
// refusal, and the window shows the keys they are stored under.
TEST_P(ConcurrencyPayDocWindow, ADocumentAndAPaymentBegunWhileAnotherCashierStoresAreStoredUnderKeysOfTheirOwn)
{
    // The data object is used without its window, so Post runs the same storing code with no form
    // in between.
    TPayDocData data(m_dm.get());
    data.OpenDocuments();
    TKyv_ClientDataSet *docRows = data.cdsPayDoc();
    docRows->Append();
    docRows->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(5);
    docRows->FieldByName(QStringLiteral("PAY_DOC_NO"))->SetValue(QStringLiteral("D"));
    docRows->FieldByName(QStringLiteral("PAY_DOC_SUM"))->SetValue(25.0);
    // The other cashier's document takes the key this row showed when it was appended. Posting has
    // to store the row under a fresh key.
    otherCashierPays(7);
    docRows->Post();
    // The comparison is made on std::string so a failure prints the message that was shown.
    EXPECT_EQ(m_messages.lastText().toStdString(), "");
    // After Post the row holds the key it was stored under, and reading that key back finds its
    // number "D".
    const QVariant docId = docRows->FieldByName(QStringLiteral("PAY_DOC_ID"))->Value();
    EXPECT_EQ(
        seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC where PAY_DOC_ID = %1").arg(docId.toInt())).toString(),
        QStringLiteral("D"))
        << "the window shows the key the document is stored under";

    // The payments are opened for the document just stored, which is the current row of the
    // document list.
    data.OpenPayments();
    TKyv_ClientDataSet *paymentRows = data.cdsPayDocPayment();
    paymentRows->Append();
    paymentRows->FieldByName(QStringLiteral("CUSTOMER_ID"))->SetValue(m_first);
    paymentRows->FieldByName(QStringLiteral("SERV_ID"))->SetValue(-1);
    paymentRows->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25.0);
    // Again the other cashier's payment takes the next payment key before this one is posted.
    otherCashierPays(9);
    paymentRows->Post();
    // The payment is dated in the closed March: leaving its row asks first (the fake answers "Да"), and nothing else
    // is said.
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Дата 15.03.2020 относится к закрытому периоду")))
    << m_messages.lastText().toStdString();
    // Only this window's payment is in the list: the other cashier's payments belong to their own
    // "K" documents.
    EXPECT_EQ(paymentRows->RecordCount(), 1);
    const int paymentId = paymentRows->FieldByName(QStringLiteral("PAYMENT_ID"))->AsInteger();
    EXPECT_EQ(
        seen(QStringLiteral("select PAY_SUM from ZOLT.PAYMENT where PAYMENT_ID = %1").arg(paymentId)).toDouble(), 25)
        << "the window shows the key the payment is stored under";
    // Ordered by key, this window's payment comes last, so it got a key above both of the other
    // cashier's payments.
    EXPECT_EQ(stored(), QStringList({ "11: first 1000", "K: second 7", "K: second 9", "D: first 25" }));
    // This window queues its payer as usual, and the row beside it is the one the other cashier's
    // payments left for the second customer.
    EXPECT_EQ(queue(), (QStringList { queued(m_first, "2020-03-01"), queued(m_second, "2020-03-01") }))
        << "the payer is queued as ever, beside the other cashier's";
}

// A payment typed for a customer another workplace deletes leaves no payment without its customer. Deleted before
// the payment is stored, the customer is not found and the payment is refused, naming the account. Deleted while the
// payment is being stored, on the server the deletion ends first and the payment is refused alike; on the embedded
// engine the deletion waits for the payment and is refused for it.
TEST_P(ConcurrencyPayDocWindow, APaymentForACustomerAnotherWorkplaceDeletesIsRefusedNamingTheAccount)
{
    // A third customer with account 77 is added, and the second gets account 55, so each refusal
    // names a different account.
    addCustomer(QStringLiteral("Третий"), QStringLiteral("3"));
    const int third = idOf(QStringLiteral("Третий"));
    exec("update ZOLT.CUSTOMER set VALID_TO = TO_DATE('31/12/4712','DD/MM/YYYY'), ACCOUNT_NO = '77', CUST_CODE = '77' "
         "where SURNAME = 'Третий'");
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '55', CUST_CODE = '55' where SURNAME = 'Второй'");
    TPayDocData data(m_dm.get());
    data.OpenDocuments();
    ASSERT_TRUE(data.cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    data.OpenPayments();
    // The payer lists are opened as the window would open them, so posting can look the payer up.
    data.OpenPayerLists();
    TKyv_ClientDataSet *rows = data.cdsPayDocPayment();
    // The row is only typed, not posted. Each phase posts it after the other workplace acts.
    const auto type = [this, rows](int customer) {
        rows->Append();
        field(rows, "CUSTOMER_ID")->SetValue(customer);
        field(rows, "SERV_ID")->SetValue(-1);
        field(rows, "PAY_SUM")->SetValue(25.0);
    };
    const QString gone = QStringLiteral("Платеж не записан\rКлиента нет в картотеке: его запись удалена на другом "
                                        "рабочем месте (лицевой счет %1)");

    type(m_second);
    // The customer is deleted by the other workplace while the payment is still only typed.
    ASSERT_TRUE(m_other->DeleteCustomer(m_second)) << m_other->LastCommandError().toStdString();
    rows->Post();
    EXPECT_EQ(m_messages.lastText().toStdString(), gone.arg(QStringLiteral("55")).toStdString());

    // Clearing the requests keeps the first phase's refusal out of the second phase's checks.
    m_messages.requests.clear();
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    bool deleted = false;
    QString refusal;
    type(third);
    // The block runs as this connection is about to run its insert into PAYMENT. The other
    // session's deletion therefore starts while the payment is being stored, and the check
    // requires it to have either finished or be blocked.
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.PAYMENT"), [&] {
        other.start([&](TDMR &session) {
            deleted = session.DeleteCustomer(third);
            refusal = session.LastCommandError();
        });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    rows->Post();
    ASSERT_TRUE(other.finished());
    // The engines differ in who waits, as the comment above the test describes. The checks split
    // on the engine parameter.
    if (GetParam() == TestEngine::PostgreSQL) {
        EXPECT_TRUE(deleted) << refusal.toStdString();
        EXPECT_EQ(m_messages.lastText().toStdString(), gone.arg(QStringLiteral("77")).toStdString());
    } else {
        EXPECT_FALSE(deleted);
        EXPECT_EQ(refusal.toStdString(), "Запись о клиенте удалить нельзя, т.к. были платежи");
        // The payment is dated in the closed March: leaving its row asks first (the fake answers "Да"), and nothing else
        // is said.
        EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Дата 15.03.2020 относится к закрытому периоду")))
        << m_messages.lastText().toStdString();
    }
    // On either engine, no payment is left whose customer is missing.
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYMENT P where not exists "
                                  "(select 1 from ZOLT.CUSTOMER C where C.CUSTOMER_ID = P.CUSTOMER_ID)"))
                  .toInt(),
        0);
}

// The boxes of a workplace on which another workplace does `meanwhile` while the first question is asked, which is
// then answered "Да".
class WorkWhileAsked final : public MessageService
{
public:
    // The service installs itself as the message service on construction and keeps the one it
    // replaced, which the destructor puts back. Instances must therefore be destroyed in the
    // reverse order of their creation.
    explicit WorkWhileAsked(std::function<void()> meanwhile)
        : m_previous(Services::setMessages(this))
        , m_meanwhile(std::move(meanwhile))
    {
    }
    ~WorkWhileAsked() override { Services::setMessages(m_previous); }
    // Every text shown, in the order shown, whatever its type.
    QStringList texts;

protected:
    TModalResult present(const MessageRequest &request) override
    {
        texts << request.text;
        // Errors and notices are acknowledged with OK. Only confirmations run the work and answer
        // "Да".
        if (request.type != mtConfirmation)
            return mrOk;
        if (m_meanwhile)
            std::exchange(m_meanwhile, {})();
        return mrYes;
    }

private:
    MessageService *m_previous;
    std::function<void()> m_meanwhile;
};

// A document without payments is being deleted; while the deletion is confirmed, a cashier on another workplace
// stores a payment in it. The document is kept with its payment, and the window says why.
TEST_P(ConcurrencyPayDocWindow, ADocumentAnotherWorkplaceStoredAPaymentInWhileItsDeletionWasConfirmedIsKept)
{
    TfrmPayDoc *form = open();
    ASSERT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    // The other workplace's payment lands while the deletion question is on screen, after the
    // window judged the document empty and before it deletes.
    WorkWhileAsked boxes([&] {
        // With its customer's queue row, from the closed March its operator agreed to.
        EXPECT_TRUE(m_other->runOwnTransaction([&] {
            // The other workplace stores payment 5 in document 2 in a transaction of its own. It
            // is therefore committed before this window answers "Да".
            m_other->dbConnection()->Execute(
                QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, "
                               "PAY_SUM) values (5, 2, :P_C, -1, TO_DATE('31/03/2020','DD/MM/YYYY'), 50)"),
                ParamsOf({ { QStringLiteral("P_C"), m_second } }));
            RequireClosedMonthsAnswered(*m_other, { QDate(2020, 5, 1), QDate(2020, 3, 31), true });
            // The queue row for the second customer from 31 March is written inside the same
            // transaction as the payment.
            m_other->QueueInvalidCustDebt(m_second, QDateTime(QDate(2020, 3, 31), QTime(0, 0)), QDate(2020, 5, 1));
        })) << m_other->LastCommandError().toStdString();
    });
    form->actDeleteDoc->trigger();
    // Exactly two texts are expected, the question and the refusal. A third would mean the
    // deletion reported some other error.
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.texts.last().toStdString(), "Данный документ удалить нельзя, т.к. он содержит платежи");
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC where PAY_DOC_ID = 2")).toInt(), 1);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYMENT P where not exists "
                                  "(select 1 from ZOLT.PAY_DOC D where D.PAY_DOC_ID = P.PAY_DOC_ID)"))
                  .toInt(),
        0);
    // A refused deletion keeps the document in the window's list.
    EXPECT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 2)) << "the list still shows it";
}

// A payment typed in a document another workplace deletes leaves no payment without its document. Deleted before
// the payment is stored, the document is not found and the payment is refused. Deleted while the payment is being
// stored, the deletion waits for the payment (for the document's row on the server, for the write lock on the
// embedded engine) and is then refused for it.
TEST_P(ConcurrencyPayDocWindow, APaymentInADocumentAnotherWorkplaceDeletesLeavesNoPaymentWithoutItsDocument)
{
    // Document 3 is for the second phase, since document 2 is gone after the first.
    exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
         "(3, 5, '13', TO_DATE('20/03/2020','DD/MM/YYYY'), 25)");
    TPayDocData data(m_dm.get());
    data.OpenDocuments();
    data.OpenPayerLists();
    TKyv_ClientDataSet *rows = data.cdsPayDocPayment();
    // The payments are reopened for each document found, so every typed row belongs to the
    // document named.
    const auto typeIn = [&](int document) {
        ASSERT_TRUE(data.cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), document));
        data.OpenPayments();
        rows->Append();
        field(rows, "CUSTOMER_ID")->SetValue(m_first);
        field(rows, "SERV_ID")->SetValue(-1);
        field(rows, "PAY_SUM")->SetValue(25.0);
    };
    // Counts payments whose document no longer exists. Each phase expects zero.
    const auto unfiled = [&] {
        return seen(QStringLiteral("select count(*) from ZOLT.PAYMENT P where not exists "
                                   "(select 1 from ZOLT.PAY_DOC D where D.PAY_DOC_ID = P.PAY_DOC_ID)"))
            .toInt();
    };

    typeIn(2);
    // Document 2 has no payments at this point, so the other workplace's deletion goes through
    // before the post.
    ASSERT_TRUE(m_other->DeletePayDoc(2)) << m_other->LastCommandError().toStdString();
    rows->Post();
    EXPECT_EQ(m_messages.lastText().toStdString(),
        "Платеж не записан\rПлатежного документа нет: его запись удалена на другом рабочем месте");
    EXPECT_EQ(unfiled(), 0);

    m_messages.requests.clear();
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    // Starting from true means the check below passes only if the other session ran and its
    // deletion was refused.
    bool deleted = true;
    QString refusal;
    typeIn(3);
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.PAYMENT"), [&] {
        other.start([&](TDMR &session) {
            deleted = session.DeletePayDoc(3);
            refusal = session.LastCommandError();
        });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    rows->Post();
    ASSERT_TRUE(other.finished());
    // The payment is dated in the closed March: leaving its row asks first (the fake answers "Да"), and nothing else
    // is said.
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Дата 15.03.2020 относится к закрытому периоду")))
    << m_messages.lastText().toStdString();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(refusal.toStdString(), "Данный документ удалить нельзя, т.к. он содержит платежи");
    // The payment is stored in full under document 3, which the refused deletion leaves in place.
    EXPECT_EQ(seen(QStringLiteral("select sum(PAY_SUM) from ZOLT.PAYMENT where PAY_DOC_ID = 3")).toDouble(), 25);
    EXPECT_EQ(unfiled(), 0);
}

// A payment source another workplace deletes while a document, or a payment from the card, is being stored under it.
// Deleted just after the window found it in the guide, it is looked for again as the document is stored: nothing is
// stored, the operator is told why and keeps what was typed. Deleted while the document is being stored, the deletion
// waits for it (for the source's row on the server, for the write lock on the embedded engine) and then finds the
// document naming the source. Either way no document names a source the guide no longer holds, which would leave its
// payments out of every list that finds them through their source.
TEST_P(ConcurrencyPayDocWindow, ADocumentUnderASourceAnotherWorkplaceDeletesMeanwhileIsNotStoredWithoutIt)
{
    // Each case uses its own source, 6, 7 or 8, so one case's deletion cannot affect another.
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (6, 'Терминал', 0, 0)");
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (7, 'Почта', 0, 0)");
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (8, 'Агент', 0, 0)");
    // The other workplace's guide deletes a source as it does: the row held, what names it counted, then deleted.
    const auto deleteSource = [](TDMR &session, int source) {
        // The lambda returns whether runOwnTransaction succeeded. The throw when the source is
        // named turns into false, and the source is kept.
        return session.runOwnTransaction([&] {
            QVariantList held;
            // The source row is read and held before the count, so the count and the delete see
            // the same row.
            session.StoredRow(QStringLiteral("ZOLT.PAYSOURCE"), QStringLiteral("PAYSOURCE_ID"), source,
                { QStringLiteral("PAYSOURCE_ID") }, held);
            if (session.GetRefCount(QStringLiteral("PAYSOURCE_ID"), QStringLiteral("PAY_DOC"), source))
                throw EDatabaseError(QStringLiteral("the source is named"));
            session.dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYSOURCE where PAYSOURCE_ID = :P_S"),
                ParamsOf({ { QStringLiteral("P_S"), source } }));
        });
    };
    const auto sourceless = [&] {
        return seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC D where not exists "
                                   "(select 1 from ZOLT.PAYSOURCE S where S.PAYSOURCE_ID = D.PAYSOURCE_ID)"))
            .toInt();
    };
    // The ASSERT inside the lambda only leaves the lambda, not the test.
    const auto click = [](QWidget *dialog, const char *button) {
        auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // This is the count the window runs when it checks the source. holdAfter lets the other
    // session delete the source right after this check and before the store.
    const QString checked = QStringLiteral("select count(*) as Q_Rec from ZOLT.PAYSOURCE");
    // The baseline count of documents, against which the two refused cases are checked further
    // down.
    const int docsBefore = seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC")).toInt();

    {
        SCOPED_TRACE("a new document, the source deleted once the window and the list have found it");
        TfrmPayDoc *form = open();
        // The window is shown for the save path that the header action takes.
        form->show();
        form->actNewDoc->trigger();
        field(docs(), "PAY_DOC_NO")->SetValue(QStringLiteral("21"));
        field(docs(), "PAYSOURCE_ID")->SetValue(6);
        field(docs(), "PAY_DOC_SUM")->SetValue(25.0);
        SecondSession other(m_data);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        bool deleted = false;
        holdAfter(
            *m_dmr->dbConnection(), checked,
            [&] {
                other.start([&](TDMR &session) { deleted = deleteSource(session, 6); });
                EXPECT_TRUE(other.finished());
            },
            1);
        m_messages.requests.clear();
        form->actSaveHeader->trigger();
        EXPECT_TRUE(deleted);
        // Exactly one message, an error, is expected. A question or a second text would mean the
        // refusal took another path.
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText().toStdString(), TDMR::PaySourceGoneText().toStdString());
        EXPECT_EQ(docs()->State(), dsInsert);
        // The number is compared after trimming, so only what was typed counts, not any padding
        // the field adds.
        EXPECT_EQ(field(docs(), "PAY_DOC_NO")->AsString().trimmed(), QStringLiteral("21")) << "what was typed stays";
        // Cancelling the header leaves the window with nothing in insert before the next case.
        form->actCancelHeader->trigger();
    }
    {
        SCOPED_TRACE("a payment from the card, the source deleted once the dialog has found it");
        SecondSession other(m_data);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        bool deleted = false;
        holdAfter(*m_dmr->dbConnection(), checked, [&] {
            other.start([&](TDMR &session) { deleted = deleteSource(session, 7); });
            EXPECT_TRUE(other.finished());
        });
        m_messages.requests.clear();
        // payFromTheCard returns false here because nothing was stored. The callback fills in
        // source 7 and a sum, then clicks Add and, after the refusal, Cancel.
        EXPECT_FALSE(payFromTheCard(m_first, [&](TfrmCustomerPayment *dialog) {
            dialog->mdTempDataSet->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(7);
            dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25);
            click(dialog, "btnAdd");
            EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open with what was typed";
            click(dialog, "btnCancel");
        }));
        EXPECT_TRUE(deleted);
        // The card dialog puts its own prefix before the same text the documents window shows.
        EXPECT_EQ(m_messages.lastText().toStdString(),
            (QStringLiteral("Платеж не записан\r") + TDMR::PaySourceGoneText()).toStdString());
    }
    // Neither refused case stored a document.
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC")).toInt(), docsBefore) << "nothing stored";
    {
        SCOPED_TRACE("a payment from the card, the source deleted while it is being stored");
        SecondSession other(m_data);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        // Starts true, so the check below proves the other session ran and was refused.
        bool deleted = true;
        // Here the deletion starts just as the document is about to be inserted. It waits for the
        // store and then finds the document naming source 8.
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.PAY_DOC"), [&] {
            other.start([&](TDMR &session) { deleted = deleteSource(session, 8); });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        m_messages.requests.clear();
        EXPECT_TRUE(payFromTheCard(m_first, [&](TfrmCustomerPayment *dialog) {
            dialog->mdTempDataSet->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(8);
            dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(30);
            click(dialog, "btnAdd");
        }));
        ASSERT_TRUE(other.finished());
        EXPECT_FALSE(deleted) << "the deletion finds the document stored";
        // An empty text means this store showed no message of its own.
        EXPECT_EQ(m_messages.lastText().toStdString(), "");
    }
    // Sources 6 and 7 were deleted as asked. Source 8 remains because a document names it.
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID in (6, 7)")).toInt(), 0)
        << "deleted, as asked";
    EXPECT_EQ(sourceless(), 0);
}

// A payment another workplace corrects while this window shows it as it was read: the first customer's 1000 of
// 10 March, in March, the open month after January and February.
class ConcurrencyPaymentChange : public ConcurrencyPayDocWindow
{
protected:
    void SetUp() override
    {
        // The whole parent set-up, with its seeding and closed months, runs first. The checks
        // below only change the configuration.
        ConcurrencyPayDocWindow::SetUp();
        if (HasFatalFailure())
            return;
        // The configuration begins in January with March open: every balance is made afresh for it.
        exec("update ZOLT.MAIN_CFG set INIT_DATE = TO_DATE('01/01/2020','DD/MM/YYYY'), "
             "ACC_DATE = TO_DATE('01/03/2020','DD/MM/YYYY')");
        // The balances built for the May accounting date are dropped, and all balances are then
        // recalculated from March.
        exec("delete from ZOLT.PAY_ACCOUNT");
        m_dm->OpenMainCFG(true);
        m_dmr->RecalcAllCustomers(March, 0);
    }

    // What the other workplace does to payment 1 through `session`: gives it `customer` and `day` with the queue
    // rows of both customers, as its window stores a correction, and works the queue.
    void moveElsewhere(TDMR &session, int customer, const QDate &day)
    {
        // Its window asked about the closed months from that day on, and was answered "Да".
        const TClosedMonthsAgreement agreed(session, TClosedMonthsAnswer { March, day, true });
        // The update and both customers' queue rows are written in one transaction, so the queue
        // never lags behind the moved payment.
        EXPECT_TRUE(session.runOwnTransaction([&] {
            session.dbConnection()->Execute(
                QStringLiteral("update ZOLT.PAYMENT set CUSTOMER_ID = :P_C, PAY_DATE = :P_D where PAYMENT_ID = 1"),
                ParamsOf(
                    { { QStringLiteral("P_C"), customer }, { QStringLiteral("P_D"), QDateTime(day, QTime(0, 0)) } }));
            for (const int c : { m_first, customer })
                session.QueueInvalidCustDebt(c, QDateTime(day, QTime(0, 0)), March);
        })) << session.LastCommandError().toStdString();
        // The queue is worked after the commit, as the other window does after storing, which
        // brings both debts up to date.
        session.CheckInvalidCustDebt(0, March);
    }

    // The window on document 1, standing on its payment.
    TfrmPayDoc *openOnThePayment()
    {
        // EXPECT is used rather than ASSERT because GoogleTest's ASSERT can only be used in
        // functions returning void.
        TfrmPayDoc *form = open();
        EXPECT_TRUE(docs()->Locate(QStringLiteral("PAY_DOC_ID"), 1));
        form->actOpenDoc->trigger();
        EXPECT_EQ(payments()->RecordCount(), 1);
        return form;
    }

    // The open month: the start of recalculation and the month the agreement answers for.
    static inline const QDate March { 2020, 3, 1 };
};

// Another workplace gives the payment another customer or another day in the closed February, having agreed to its
// question, and its queue run brings the debts up to date; this window, still showing the payment in the open March,
// then deletes it or corrects its sum. Nobody was asked about February there: the change is refused naming the closed
// months and changes nothing, so every debt and balance stays what a full recalculation gives. A correction of a
// payment whose payer changed meanwhile is refused in Russian as before.
TEST_P(ConcurrencyPaymentChange, APaymentMovedElsewhereIsDeletedOrCorrectedWithEveryDebtRight)
{
    // A refused correction is reported as the program's main window has it shown.
    QStringList reported;
    // The sink collects refusal messages that would otherwise go to the main window. The guard
    // restores the previous sink even when an assertion ends the test early.
    const ReconcileErrorSink previous = setReconcileErrorSink(
        [&](const QString &, TUpdateKind, const QString &message, const QString &) { reported << message; });
    const auto restore = qScopeGuard([&] { setReconcileErrorSink(previous); });
    const struct
    {
        // Shown through SCOPED_TRACE, so a failure names its case.
        const char *label;
        // Whether the other workplace gives the payment to the second customer or keeps the first.
        bool toSecond;
        bool deleted; // else its sum corrected to 900
        bool refused;
        const char *payment; // as stored afterwards
    } cases[] = {
        { "moved to the second customer in February, deleted", true, true, false, "second 1000 2020-02-20" },
        { "moved into February, deleted", false, true, false, "first 1000 2020-02-20" },
        { "moved into February, corrected", false, false, false, "first 1000 2020-02-20" },
        { "moved to the second customer in February, corrected", true, false, true, "second 1000 2020-02-20" },
    };
    // Of the four cases, only the correction of a payment whose payer changed is refused with the
    // reconcile message. The other three are refused for the closed February.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_messages.requests.clear();
        // Each case starts over from the single seeded payment. CommitWork makes it visible to the
        // other session, and the recalculation gives balances to compare against.
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYMENT"));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, :P_C, -1, TO_DATE('10/03/2020','DD/MM/YYYY'), 1000)"),
            ParamsOf({ { QStringLiteral("P_C"), m_first } }));
        m_dmr->CommitWork();
        m_dmr->RecalcAllCustomers(March, 0);
        TfrmPayDoc *form = openOnThePayment();
        // The move happens after the window has read the payment, so the window still holds the
        // March copy.
        moveElsewhere(*m_other, c.toSecond ? m_second : m_first, QDate(2020, 2, 20));

        if (c.deleted) {
            m_messages.answer(mrYes);
            form->actDeletePayment->trigger();
        } else {
            form->actEditPayment->trigger();
            field(payments(), "PAY_SUM")->SetValue(900.0);
            form->actPaymentOk->trigger();
        }
        // Leaving the document is what sends the deletion or correction on, and what works the
        // queue.
        form->actDocOk->trigger();
        // std::exchange also clears the collected messages for the next case.
        EXPECT_EQ(std::exchange(reported, {}),
            c.refused ? QStringList { QStringLiteral("Запись не найдена или изменена другим пользователем") }
                      : QStringList());
        QStringList payment;
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID, PAY_SUM, PAY_DATE from ZOLT.PAYMENT"));
        while (q.next())
            payment << QStringLiteral("%1 %2 %3")
                           .arg(q.value(0).toInt() == m_first ? QStringLiteral("first") : QStringLiteral("second"))
                           .arg(q.value(1).toDouble())
                           .arg(ColumnDate(q.value(2)).toString(Qt::ISODate));
        EXPECT_EQ(payment.join(QLatin1Char('|')).toStdString(), c.payment);
        // For the non-refused cases the closed-months refusal must say that nobody was asked about
        // those months.
        if (!c.refused) {
            EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("вопроса о них не было")))
                << m_messages.lastText().toStdString();
        }
        // No queue rows may remain after the window leaves the document.
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
        const QString worked = balancesSeen(March);
        // The balances the workplaces left must match a full recalculation from March.
        EXPECT_EQ(balancesRecalculated(March).toStdString(), worked.toStdString());
        // The window is dropped before the next case deletes the payments under it.
        m_form.reset();
    }
}

// This window deletes the payment while another workplace moves it to the second customer in February and works the
// queue: the other's change waits for the deletion, which holds the payment from the moment it reads it, and then
// finds it gone; the deletion queues what it deleted, and every debt is right.
TEST_P(ConcurrencyPaymentChange, APaymentMovedWhileItIsDeletedLeavesEveryDebtRight)
{
    TfrmPayDoc *form = openOnThePayment();
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    // The block runs as this window is about to delete the payment. The other session's move then
    // starts and waits for the deletion, which holds the payment.
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("delete from ZOLT.PAYMENT"), [&] {
        other.start([&](TDMR &session) { moveElsewhere(session, m_second, QDate(2020, 2, 20)); });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    m_messages.answer(mrYes);
    form->actDeletePayment->trigger();
    ASSERT_TRUE(other.finished());
    // An empty error means the waiting move did not fail. It found the payment gone rather than
    // raising an error.
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    // Leaving the document works the queue the deletion left.
    form->actDocOk->trigger();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt(), 0);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
    const QString worked = balancesSeen(March);
    EXPECT_EQ(balancesRecalculated(March).toStdString(), worked.toStdString());
}

TEST(PayDocPrints, ThePeriodTextNamesTheChannelOnlyWhileFiltered)
{
    // There is no fixture here, so the shared period is saved and restored by hand.
    const QDate from = SelectionPeriodFrom, to = SelectionPeriodTo;
    SelectionPeriodFrom = QDate(2020, 3, 1);
    SelectionPeriodTo = QDate(2020, 3, 31);
    const QString period = PeriodCaption(SelectionPeriodFrom, SelectionPeriodTo);
    // Unfiltered, the memo is just the period. Filtered, two blanks and the channel's name follow
    // it.
    EXPECT_EQ(PaymentsPeriodMemo(period, false, QStringLiteral("Банк")), period);
    EXPECT_EQ(PaymentsPeriodMemo(period, true, QStringLiteral("Банк")), period + QStringLiteral("  Банк"));
    SelectionPeriodFrom = from;
    SelectionPeriodTo = to;
}

using CustPaymentsBrowser = PayDocWindow;

TEST_P(CustPaymentsBrowser, APeriodChangeInTheDocumentsWindowIsSeenByIt)
{
    TfrmPayDoc *form = open();
    // No document is dated 15 March, the fake clock's day, so the list is empty.
    form->actPeriodToday->trigger();
    EXPECT_EQ(SelectionPeriodFrom, QDate(2020, 3, 15));
    EXPECT_EQ(docs()->RecordCount(), 0);
    TfrmCustPayments browser;
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    // The browser reads the same shared period, so it loads empty too, since payment 1 is dated 10
    // March.
    SendMessage(&browser, AMRunQuery);
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 0);
    form->actPeriodMonth->trigger();
    EXPECT_EQ(SelectionPeriodTo, QDate(2020, 3, 31));
    // The browser does not follow the change by itself; Reopen reloads it for the month the
    // documents window just set.
    browser.Reopen();
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 1);
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Платежи ") + form->PeriodText());
    EXPECT_EQ(field(browser.cdsCustPayments(), "PAYSOURCE_DESCR")->AsString(), QStringLiteral("Банк"));
}

TEST_P(CustPaymentsBrowser, TheChannelFilterAndItsOwnPeriodDialog)
{
    // Payment 5 at 15:00 on 31 March checks that the whole last day is in the period, not just its
    // midnight.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                       "values (5, 2, :P_C, -1, :P_D, 50)"),
        ParamsOf({ { QStringLiteral("P_C"), m_second },
            { QStringLiteral("P_D"), QDateTime(QDate(2020, 3, 31), QTime(15, 0)) } }));
    settleSeed();
    TfrmCustPayments browser;
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(&browser, AMRunQuery);
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 2) << "the afternoon of the last day is in the period";
    TDataSet *temp = m_dm->mdTempCFG();
    // The config row is put into edit before its field is written, unless it is already in edit.
    if (temp->State() != dsEdit)
        temp->Edit();
    // With no channel stored, the filter keeps every channel.
    FieldOf(temp, "PAYSOURCE_ID")->Clear();
    browser.actFilter->trigger();
    EXPECT_EQ(browser.actFilter->text(), QStringLiteral("Отключить фильтр"));
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 2) << "no channel chosen: every channel";
    // The combobox writes its key into the config row, and the browser refilters to the one cash
    // payment.
    browser.lcbPaySource->SetKeyValue(5);
    EXPECT_EQ(FieldOf(m_dm->mdTempCFG(), "PAYSOURCE_ID")->AsInteger(), 5);
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 1);
    EXPECT_EQ(FieldOf(browser.cdsCustPayments(), "PAYSOURCE_DESCR")->AsString(), QStringLiteral("Касса"));

    // The period dialog's answer sets April 2020 and presses OK inside the modal loop that the
    // action starts.
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmPeriod>() != nullptr; },
        [] {
            TfrmPeriod *dialog = tarvik::test::activeModal<TfrmPeriod>();
            dialog->SetPeriod(QDate(2020, 4, 1), QDate(2020, 4, 30));
            dialog->btnOk->click();
        });
    browser.actPeriod->trigger();
    EXPECT_EQ(SelectionPeriodFrom, QDate(2020, 4, 1)) << "the shared period, seen by the documents window";
    EXPECT_EQ(browser.cdsCustPayments()->RecordCount(), 0);
    // A documents window opened afterwards sees April too: it loads no documents and shows April
    // in its label.
    TfrmPayDoc *form = open();
    EXPECT_EQ(docs()->RecordCount(), 0);
    EXPECT_EQ(form->lblPeriod->text(), PeriodCaption(QDate(2020, 4, 1), QDate(2020, 4, 30)));
}

// Each parameterized suite runs once on SQLite and once on PostgreSQL, and engineName names each
// instance.
INSTANTIATE_TEST_SUITE_P(
    PayDoc, PayDocWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyPayDocWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyPaymentChange, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
INSTANTIATE_TEST_SUITE_P(
    CustPayments, CustPaymentsBrowser, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
