// Payments that must never be stored half: without a source the payment lists can name, or without the queue
// row that brings their customer's debts up to date; on both engines.
#include "PaymentsFixture.h"
#include "RefuseInserts.h"

#include "CardPayment.h"
#include "DBCtrlsEh.h"
#include "Guard.h"
#include "MemTable.h"
#include "ModalAnswer.h"
#include "ServiceFakes.h"
#include "TypedKeys.h"
#include "WindowMessages.h"
#include "frmuCustomerPayment.h"
#include "frmuMain.h"
#include "frmuPayDoc.h"
#include "uPayDoc.h"
#include "uPayDocData.h"
#include "uPaymentWindows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Seeds one customer with document 1 (sum 100) and its payment 1 (sum 60), from source 2. Every
// test then expects PAY_DOC and PAYMENT to keep exactly one row each unless a change is meant to
// be stored.
class HardeningPayments : public PaymentsFixture
{
protected:
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Exceptions reaching the handler are collected rather than shown. TearDown fails the test
        // if any were caught, so every refusal here must arrive through m_messages.
        m_previousHandler = setExceptionHandler([this](const QString &message) { m_errors << message; });
        // The global selection period is saved here and restored in TearDown, so these tests do
        // not leak it to others. June 2024 covers document 1's date of 10 June.
        m_savedFrom = SelectionPeriodFrom;
        m_savedTo = SelectionPeriodTo;
        SelectionPeriodFrom = QDate(2024, 6, 1);
        SelectionPeriodTo = QDate(2024, 6, 30);
        addCustomer(QStringLiteral("Ковалёв"), QStringLiteral("5"));
        m_customer = idOf(QStringLiteral("Ковалёв"));
        // The update has no where clause, so it touches every customer row.
        exec("update ZOLT.CUSTOMER set VALID_TO = TO_DATE('31/12/4712','DD/MM/YYYY'), CUST_CODE = ACCOUNT_NO");
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (2, 'Касса', 0, 0)");
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(1, 2, '11', TO_DATE('10/06/2024','DD/MM/YYYY'), 100)");
        // The customer id is bound as a parameter because addCustomer chose it.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, :P_C, -1, TO_DATE('10/06/2024','DD/MM/YYYY'), 60)"),
            ParamsOf({ { QStringLiteral("P_C"), m_customer } }));
        settleSeed();
        m_dm->SetWorkDate(QDate(2024, 6, 20));
    }

    void TearDown() override
    {
        // The form goes first, while the fixture's connections and the saved period are still in
        // place.
        m_form.reset();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        setExceptionHandler(m_previousHandler);
        PaymentsFixture::TearDown();
        // Checked after the base TearDown, so the test fails on collected errors even though every
        // expectation in its body passed.
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
    }

    // Rows are counted through m_other's connection rather than m_dmr's.
    int count(const char *table) const
    {
        return m_other->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table))
            .toInt();
    }

    static void click(QWidget *dialog, const char *button)
    {
        auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        // A missing button fails the test and returns from click only. The caller goes on, and the
        // dialog may then never close.
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The edit emptied as the keyboard empties it, its window made the active one.
    static void emptyEdit(QWidget *window, QLineEdit *edit)
    {
        // The window is activated and the edit focused before the keys, so the Delete key reaches
        // the edit just as a keyboard press would.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    }

    // The form is owned by m_form, and WA_DeleteOnClose is cleared so closing it cannot free what
    // the unique_ptr still holds. AMRunQuery is sent before the form is returned.
    TfrmPayDoc *openPayDocs()
    {
        m_form = std::make_unique<TfrmPayDoc>();
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(m_form.get(), AMRunQuery);
        return m_form.get();
    }

    FakeMessageService m_messages;
    // The fake clock starts on the same day as the work date set in SetUp, 20 June 2024.
    FakeClock m_clock { QDateTime(QDate(2024, 6, 20), QTime(10, 0)) };
    std::unique_ptr<TfrmPayDoc> m_form;
    ExceptionHandler m_previousHandler;
    QStringList m_errors;
    QDate m_savedFrom, m_savedTo;
    int m_customer = 0;
};

TEST_P(HardeningPayments, APaymentWithoutASourceOfTheGuideIsRefusedAndNothingIsStored)
{
    struct Case
    {
        const char *label;
        QVariant source;
    };
    // One case leaves the source null; the other names source 99, while only source 2 is seeded.
    const Case cases[] = { { "no source", QVariant() }, { "a source the guide does not hold", 99 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        bool stayedOpen = false;
        QString shown;
        EXPECT_FALSE(payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
            TMemTable *md = dialog->mdTempDataSet.get();
            md->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(c.source);
            md->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25);
            click(dialog, "btnAdd");
            // Visibility and the last message are read before btnCancel, because cancelling closes
            // the dialog.
            stayedOpen = dialog->isVisible();
            shown = m_messages.lastText();
            click(dialog, "btnCancel");
        }));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(shown, QStringLiteral("Не выбран источник платежа"));
    }
    // After both refusals only the seeded document and payment remain.
    EXPECT_EQ(count("PAY_DOC"), 1);
    EXPECT_EQ(count("PAYMENT"), 1);

    // A new document starts without a source; its header is refused until one of the guide is chosen.
    TfrmPayDoc *form = openPayDocs();
    TDataSet *docs = form->Data()->cdsPayDoc();
    form->actNewDoc->trigger();
    ASSERT_EQ(docs->State(), dsInsert);
    docs->FieldByName(QStringLiteral("PAY_DOC_NO"))->SetValue(QStringLiteral("77"));
    // The new document is tried with source 0 and then with source 99; the null case from the card
    // is not repeated here.
    for (const Case &c : { Case { "the new document's source 0", 0 }, cases[1] }) {
        SCOPED_TRACE(c.label);
        docs->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(c.source);
        m_messages.requests.clear();
        form->actSaveHeader->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбран источник платежа"));
        EXPECT_EQ(docs->State(), dsInsert);
        // Besides the action, a direct Post on the data set must throw too.
        EXPECT_ANY_THROW(docs->Post()) << "the document list itself refuses it";
        EXPECT_EQ(count("PAY_DOC"), 1);
    }
    // Source 2 is in the guide, so the same header is now saved and the count rises from 1 to 2.
    docs->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(2);
    form->actSaveHeader->trigger();
    EXPECT_EQ(count("PAY_DOC"), 2) << "with a source of the guide the document is stored";
}

// A date the operator cleared would store a payment no month's balance counts, or a document no period lists: each
// window refuses it naming the date, keeps what was typed, and stores nothing.
TEST_P(HardeningPayments, APaymentOrADocumentWithoutItsDateIsRefusedAndNothingIsStored)
{
    // Expects exactly one error message with that text, then clears the requests so the next
    // refusal is counted on its own. The ASSERT leaves only this lambda, not the test.
    const auto refused = [&](const char *message) {
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(message));
        m_messages.requests.clear();
    };

    // From the card: the dialog stays open with the sum typed.
    EXPECT_FALSE(payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(2);
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25);
        // The requests are cleared after the date is emptied, so nothing shown while emptying it
        // counts as the refusal.
        emptyEdit(dialog, dialog->edDocDate);
        m_messages.requests.clear();
        click(dialog, "btnAdd");
        refused("Не введена дата платежа");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->AsFloat(), 25.0);
        click(dialog, "btnCancel");
    }));
    EXPECT_EQ(count("PAY_DOC"), 1);
    EXPECT_EQ(count("PAYMENT"), 1);

    // In the documents window: a new document, then a new payment in a stored one.
    TfrmPayDoc *form = openPayDocs();
    form->show();
    TDataSet *docs = form->Data()->cdsPayDoc();
    form->actNewDoc->trigger();
    docs->FieldByName(QStringLiteral("PAY_DOC_NO"))->SetValue(QStringLiteral("77"));
    docs->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(2);
    // The document number and source are valid, so only the emptied date can cause the refusal.
    emptyEdit(form, form->edPayDocDate);
    m_messages.requests.clear();
    form->actSaveHeader->trigger();
    refused("Не введена дата документа");
    EXPECT_EQ(docs->State(), dsInsert);
    EXPECT_EQ(docs->FieldByName(QStringLiteral("PAY_DOC_NO"))->AsString(), QStringLiteral("77"));
    EXPECT_ANY_THROW(docs->Post()) << "the document list itself refuses it";
    EXPECT_EQ(count("PAY_DOC"), 1);
    // The refused header is abandoned so the list can move to document 1 below.
    form->actCancelHeader->trigger();

    TKyv_ClientDataSet *payments = form->Data()->cdsPayDocPayment();
    ASSERT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    form->actOpenDoc->trigger();
    form->actNewPayment->trigger();
    ASSERT_EQ(payments->State(), dsInsert);
    payments->FieldByName(QStringLiteral("CUSTOMER_ID"))->SetValue(m_customer);
    payments->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(15.0);
    emptyEdit(form, form->edPayDate);
    m_messages.requests.clear();
    form->actPaymentOk->trigger();
    refused("Не введена дата платежа");
    EXPECT_EQ(payments->State(), dsInsert);
    EXPECT_EQ(payments->FieldByName(QStringLiteral("PAY_SUM"))->AsFloat(), 15.0);
    EXPECT_ANY_THROW(payments->Post()) << "the payments list itself refuses it";
    EXPECT_EQ(count("PAYMENT"), 1);
    // A refused payment must leave no INVALIDCUSTDEBT row behind either.
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
    // The form is destroyed with a payment still in insert, and the fake answers No to what it
    // asks. The counts that follow show nothing was stored.
    m_messages.answer(mrNo);
    m_form.reset();
    EXPECT_EQ(count("PAY_DOC"), 1);
    EXPECT_EQ(count("PAYMENT"), 1);
}

// A sum of more figures than a stored amount keeps to the kopeck, typed as the keyboard types it, is refused in either
// payment window, the dialog or the payment kept open with what was typed, nothing stored.
TEST_P(HardeningPayments, APaymentTooLargeToKeepItsKopecksIsRefusedAndNothingIsStored)
{
    // Seventeen nines are typed, one more figure than the message allows.
    const QString tooLarge = QStringLiteral("Сумма платежа больше, чем помещается в базе: 1E17");
    // The sum is emptied and then typed key by key, so the value goes through the edit's own input
    // handling, not through a field setter.
    const auto type = [](QWidget *window, TDBNumberEditEh *sum) {
        emptyEdit(window, sum);
        TypeKeys(sum, QStringLiteral("99999999999999999"));
    };
    // In the card dialog only the source is set; the sum comes solely from the typed keys.
    EXPECT_FALSE(payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(2);
        type(dialog, dialog->edPaySum);
        m_messages.requests.clear();
        click(dialog, "btnAdd");
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), tooLarge);
        EXPECT_TRUE(dialog->isVisible());
        click(dialog, "btnCancel");
    }));

    TfrmPayDoc *form = openPayDocs();
    form->show();
    TKyv_ClientDataSet *docs = form->Data()->cdsPayDoc();
    TKyv_ClientDataSet *payments = form->Data()->cdsPayDocPayment();
    ASSERT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    form->actOpenDoc->trigger();
    form->actNewPayment->trigger();
    payments->FieldByName(QStringLiteral("CUSTOMER_ID"))->SetValue(m_customer);
    type(form, form->edPaySum);
    m_messages.requests.clear();
    form->actPaymentOk->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.lastText(), tooLarge);
    EXPECT_EQ(payments->State(), dsInsert);
    // The payments data set must refuse the same sum on a direct Post as well.
    EXPECT_ANY_THROW(payments->Post()) << "the payments list itself refuses it";
    m_messages.answer(mrNo);
    m_form.reset();
    EXPECT_EQ(count("PAY_DOC"), 1);
    EXPECT_EQ(count("PAYMENT"), 1);
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
}

// A document's total cleared would be stored as none, its list then showing no difference against its payments, and
// one of more figures than a stored amount keeps to the kopeck would be stored without its kopecks. Either is refused,
// new or corrected, the header kept as typed and nothing stored.
TEST_P(HardeningPayments, ADocumentWithoutItsSumOrTooLargeToKeepItsKopecksIsRefusedAndNothingIsStored)
{
    struct Case
    {
        const char *label;
        const char *typed;
        const char *message;
    };
    // One case empties the sum; the other types seventeen nines. Each expects its own error text.
    const Case cases[] = {
        { "cleared", "", "Не введена сумма документа" },
        { "too large", "99999999999999999", "Сумма документа больше, чем помещается в базе: 1E17" },
    };
    TfrmPayDoc *form = openPayDocs();
    form->show();
    TKyv_ClientDataSet *docs = form->Data()->cdsPayDoc();
    // Runs one case against the given save action. Afterwards the header must still be in edit or
    // insert, with number 11 intact and a direct Post still refused.
    const auto refuse = [&](const Case &c, QAction *save) {
        emptyEdit(form, form->edPayDocSum);
        TypeKeys(form->edPayDocSum, QString::fromUtf8(c.typed));
        m_messages.requests.clear();
        save->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.message));
        EXPECT_TRUE(IsEditing(docs));
        EXPECT_EQ(docs->FieldByName(QStringLiteral("PAY_DOC_NO"))->AsString().trimmed(), QStringLiteral("11"))
            << "what was typed stays";
        EXPECT_ANY_THROW(docs->Post()) << "the document list itself refuses it";
    };

    form->actNewDoc->trigger();
    // The new document takes number 11, the same as seeded document 1. The refuse lambda's number
    // check therefore holds both for this new header and for the later edits of document 1.
    docs->FieldByName(QStringLiteral("PAY_DOC_NO"))->SetValue(QStringLiteral("11"));
    docs->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        refuse(c, form->actSaveHeader);
        EXPECT_EQ(docs->State(), dsInsert);
    }
    // Cancelling the refused new header leaves PAY_DOC at its one seeded row.
    form->actCancelHeader->trigger();
    EXPECT_EQ(count("PAY_DOC"), 1);

    ASSERT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("corrected, ") + c.label);
        // Each case opens a fresh edit of document 1 and cancels it afterwards, so the second case
        // does not start from the first case's typed sum.
        form->actEditDoc->trigger();
        refuse(c, form->actDocOk);
        form->actDocCancel->trigger();
    }
    EXPECT_EQ(count("PAY_DOC"), 1);
    // The stored sum of document 1 is still the seeded 100 after both refused corrections.
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select PAY_DOC_SUM from ZOLT.PAY_DOC where PAY_DOC_ID = 1"))
                  .toDouble(),
        100.0);
}

TEST_P(HardeningPayments, APaymentAndItsQueueRowAreStoredTogetherOrNotAtAll)
{
    // Inserts into INVALIDCUSTDEBT are set up to fail with the text queue refused, which each path
    // below must show. A fatal failure here stops the test before any path runs.
    RefuseInserts(m_data, "INVALIDCUSTDEBT", "queue refused");
    if (HasFatalFailure())
        return;
    struct Path
    {
        const char *label;
        // Makes the change; answers whether it reported success and what it showed or answered.
        std::function<bool(QString &)> change;
    };
    // The three paths run in turn against the same seed. Each must leave the counts as seeded, so
    // the next path starts from the same rows.
    const Path paths[] = {
        { "a payment from the card",
            [&](QString &shown) {
                bool stayedOpen = false;
                // Only the sum is set, so the dialog's own source is used. The result of
                // payFromTheCard is taken as whether the payment was stored.
                const bool stored = payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
                    dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25);
                    click(dialog, "btnAdd");
                    stayedOpen = dialog->isVisible();
                    shown = m_messages.lastText();
                    click(dialog, "btnCancel");
                });
                EXPECT_TRUE(stayedOpen);
                return stored;
            } },
        { "a payment deleted in its document", [&](QString &shown) { return DeletePayment(m_dm.get(), 1, shown); } },
        { "a payment entered in its document",
            [&](QString &shown) {
                // The new payment is posted directly. Success is judged by whether a payment of 15
                // stays listed, and the form is then destroyed.
                TfrmPayDoc *form = openPayDocs();
                TKyv_ClientDataSet *docs = form->Data()->cdsPayDoc();
                TKyv_ClientDataSet *payments = form->Data()->cdsPayDocPayment();
                EXPECT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 1));
                form->actOpenDoc->trigger();
                form->actNewPayment->trigger();
                payments->FieldByName(QStringLiteral("CUSTOMER_ID"))->SetValue(m_customer);
                payments->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(15.0);
                payments->Post();
                shown = m_messages.lastText();
                const bool listed = payments->Locate(QStringLiteral("PAY_SUM"), 15.0);
                m_form.reset();
                return listed;
            } },
    };
    for (const Path &p : paths) {
        SCOPED_TRACE(p.label);
        m_messages.requests.clear();
        QString shown;
        // Every path must report failure and show the queue error.
        EXPECT_FALSE(p.change(shown));
        EXPECT_TRUE(shown.contains(QStringLiteral("queue refused"))) << shown.toStdString();
        EXPECT_EQ(count("PAY_DOC"), 1);
        // For the deletion, payment 1 must still be there; for the two entries, no payment may be
        // added.
        EXPECT_EQ(count("PAYMENT"), 1) << "the payment went back with its queue row";
        EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
        // No transaction may be left open on m_dmr's connection after the refused write.
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    }
}

} // namespace

// Every test of the suite runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningPayments, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
