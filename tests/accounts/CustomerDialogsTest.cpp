// The card's small dialogs: a service billed by fact, a document, a payment and the letter type, on both engines.
#include "CustomerWindowFixture.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FormClasses.h"
#include "Guard.h"
#include "MemTable.h"
#include "ModalAnswer.h"
#include "RefuseInserts.h"
#include "ServiceFakes.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuCustomerDoc.h"
#include "frmuCustomerPayment.h"
#include "frmuCustomerService.h"
#include "frmuPaySourceGuide.h"
#include "frmuSelectLetterType.h"
#include "frmuSingleServiceTarifGuide.h"
#include "uSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using tarvik::test::ModalAnswer;

// Fixture for the card's dialogs, run once per engine. SetUp seeds a tariff list, two pay sources
// and one customer. The helpers read and write fields, count rows and answer whichever modal
// dialog a call opens.
class CustomerDialogs : public CustomerWindowFixture
{
protected:
    void SetUp() override
    {
        // The base fixture builds the connection, the card and the customer list that everything
        // below uses.
        CustomerWindowFixture::SetUp();
        // After a fatal failure in the base SetUp, none of its state can be relied on, so seeding
        // is skipped.
        if (HasFatalFailure())
            return;
        // Emptying the tariffs first leaves only two: 4 at 12.5 and 9 at 30. The service tests
        // expect 4 as the dialog's default and 9 as the other pick. Of the pay sources, 2 is
        // expected as the payment dialog's default and 5 as the one picked in the guide.
        for (const char *sql : {
                 "delete from ZOLT.SINGLE_SERVICE_TARIF",
                 "insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, PRICE, SERVICE_NAME, MEASURE_ID) "
                 "values (4, 12.5, 'Выезд мастера', 1)",
                 "insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, PRICE, SERVICE_NAME, MEASURE_ID) "
                 "values (9, 30, 'Кабель', 1)",
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (2, 'Касса')",
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (5, 'Банк')",
             })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        // The new customer becomes the list's current row, so CUSTOMER_ID is read from it straight
        // away. Tests later pass this id even after the list has moved to another customer.
        addCustomer(QStringLiteral("Ковалёв"), QStringLiteral("5"));
        m_customer = field(customers(), "CUSTOMER_ID")->Value();
    }

    // The card's dataset of services billed by fact, the one that the service dialog edits.
    TDataSet *services() const { return m_cust->ClientDataSet(QStringLiteral("cdsCustSingleService")); }
    // The card's dataset of documents, the one that the document dialog edits.
    TDataSet *documents() const { return m_cust->ClientDataSet(QStringLiteral("cdsCustDoc")); }
    // Reads a field of the dataset's current row, looked up by its Latin-1 name.
    static QVariant value(TDataSet *ds, const char *name)
    {
        return ds->FieldByName(QString::fromLatin1(name))->Value();
    }
    // Writes a field of the current row. The dataset must already be in edit or insert state, as
    // it is while a dialog is open on it.
    static void set(TDataSet *ds, const char *name, const QVariant &v)
    {
        ds->FieldByName(QString::fromLatin1(name))->SetValue(v);
    }
    // Counts the rows of a ZOLT table through seen. The table name is pasted into the query as
    // given, so only literal names from the tests are passed.
    int count(const char *table) const
    {
        return seen(QStringLiteral("select count(*) from ZOLT.") + QString::fromLatin1(table)).toInt();
    }

    // Runs one statement as the schema owner. It is used to rename PAYMENT away and back.
    void execAsOwner(const QString &sql) { ExecuteAsOwner(m_data, { sql }); }

    // The answer fires when a modal of type T is active and runs act on that dialog. act is
    // captured by value, so the answer can outlive the std::function it was built from. Tests arm
    // the answer before the call that opens the dialog and check ran() where it matters.
    template <class T> static ModalAnswer on(std::function<void(T *)> act)
    {
        return ModalAnswer(
            [] { return tarvik::test::activeModal<T>() != nullptr; }, [act] { act(tarvik::test::activeModal<T>()); });
    }
    // Clicks a push button found by object name. The ASSERT on a missing button returns from click
    // only, not from the test, and the button name goes into the failure message.
    static void click(QWidget *dialog, const char *button)
    {
        auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Id of the customer added in SetUp. Payment calls take it explicitly.
    QVariant m_customer;
};

// ---- Service by fact

TEST_P(CustomerDialogs, CustomerServiceDialogStartsWithTheFirstServiceAndItsPriceAndFollowsQuantityAndPrice)
{
    // The row is read inside the answer because it exists only while the dialog is open. The
    // checks run after exec returns.
    QVariant tariff, price, quantity, amount;
    // The -1 sentinels make a lambda that never ran show up as a wrong value.
    double amountAfterEdit = -1, amountWithoutQuantity = -1;
    ModalAnswer answer = on<TfrmCustomerService>([&](TfrmCustomerService *dialog) {
        TDataSet *ds = services();
        tariff = value(ds, "SINGLE_SERVICE_TARIF_ID");
        price = value(ds, "PRICE");
        quantity = value(ds, "QUANTITY");
        amount = value(ds, "AMOUNT");
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Услуги по факту"));
        // The combo shows the name of tariff 4, the default service read just above.
        EXPECT_EQ(dialog->cbService->text(), QStringLiteral("Выезд мастера"));
        set(ds, "QUANTITY", 3);
        set(ds, "PRICE", 2.5);
        // With QUANTITY 3 and PRICE 2.5, AMOUNT follows as 3 × 2.5 = 7.5.
        amountAfterEdit = value(ds, "AMOUNT").toDouble();
        // An empty quantity counts as none, so AMOUNT drops to 0.
        ds->FieldByName(QStringLiteral("QUANTITY"))->Clear();
        amountWithoutQuantity = value(ds, "AMOUNT").toDouble();
        set(ds, "QUANTITY", 2);
        click(dialog, "btnOk");
    });
    // The call returns true only when the dialog was closed with the row stored.
    ASSERT_TRUE(executeNewCustomerService());
    EXPECT_EQ(tariff.toInt(), 4) << "the first service of the price list";
    EXPECT_DOUBLE_EQ(price.toDouble(), 12.5);
    EXPECT_EQ(quantity.toInt(), 1);
    EXPECT_DOUBLE_EQ(amount.toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(amountAfterEdit, 7.5);
    EXPECT_DOUBLE_EQ(amountWithoutQuantity, 0);
    EXPECT_EQ(seen(QStringLiteral("select AMOUNT from ZOLT.CUSTOMER_SERVICE")).toDouble(), 5.0)
        << "stored and committed for every connection";
}

TEST_P(CustomerDialogs, CustomerServiceDialogTakesThePriceOfAServicePickedInTheGuideUnlessItIsTheSame)
{
    // offered and mode record how the service dialog opens the guide: the key it starts on and its
    // mode.
    QVariant offered;
    int mode = -1;
    // The guide hands back the row it is moved to.
    const auto pickInGuide = [&](int tariff) {
        // tariff is captured by value because the returned answer fires after pickInGuide has
        // returned. offered and mode stay by reference.
        return on<TfrmSingleServiceTarifGuide>([&, tariff](TfrmSingleServiceTarifGuide *g) {
            offered = g->FInitKey;
            mode = g->FMode;
            // The guide's dataset is moved to the wanted tariff, then accepted as if OK were
            // pressed.
            g->L->Locate(QStringLiteral("SINGLE_SERVICE_TARIF_ID"), tariff);
            g->actMrOk->trigger();
        });
    };
    double priceAfterSamePick = -1, priceAfterOtherPick = -1, amountAfterOtherPick = -1;
    ModalAnswer answer = on<TfrmCustomerService>([&](TfrmCustomerService *dialog) {
        TDataSet *ds = services();
        set(ds, "PRICE", 11);
        {
            // Each guide answer lives in its own block, so it is gone before the next one is
            // armed.
            ModalAnswer same = pickInGuide(4);
            click(dialog, "btnServiceGuide");
            EXPECT_TRUE(same.ran());
        }
        priceAfterSamePick = value(ds, "PRICE").toDouble();
        {
            ModalAnswer other = pickInGuide(9);
            click(dialog, "btnServiceGuide");
            EXPECT_TRUE(other.ran());
        }
        priceAfterOtherPick = value(ds, "PRICE").toDouble();
        amountAfterOtherPick = value(ds, "AMOUNT").toDouble();
        click(dialog, "btnCancel");
    });
    // Cancel makes the call return false and leaves CUSTOMER_SERVICE empty.
    EXPECT_FALSE(executeNewCustomerService());
    EXPECT_EQ(offered.toInt(), 4) << "the guide opens on the row's service";
    EXPECT_EQ(mode, 1);
    EXPECT_DOUBLE_EQ(priceAfterSamePick, 11) << "the same service changes nothing";
    EXPECT_DOUBLE_EQ(priceAfterOtherPick, 30);
    EXPECT_DOUBLE_EQ(amountAfterOtherPick, 30);
    EXPECT_EQ(count("CUSTOMER_SERVICE"), 0) << "cancelled";
}

TEST_P(CustomerDialogs, CustomerServiceDialogRefusesAMissingServiceAndStaysOpen)
{
    bool stayedOpen = false;
    ModalAnswer answer = on<TfrmCustomerService>([&](TfrmCustomerService *dialog) {
        set(services(), "SINGLE_SERVICE_TARIF_ID", 0);
        click(dialog, "btnOk");
        stayedOpen = dialog->isVisible();
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeNewCustomerService());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбрана услуга"));
    EXPECT_EQ(count("CUSTOMER_SERVICE"), 0);
}

TEST_P(CustomerDialogs, CustomerServiceDialogEditsTheCurrentRow)
{
    // The first run stores a row with its defaults, so that the edit call has a current row to
    // open.
    ModalAnswer first = on<TfrmCustomerService>([&](TfrmCustomerService *dialog) { click(dialog, "btnOk"); });
    ASSERT_TRUE(executeNewCustomerService());
    ModalAnswer second = on<TfrmCustomerService>([&](TfrmCustomerService *dialog) {
        // Editing opens the dialog on the existing row in edit state, not on a new insert.
        EXPECT_EQ(services()->State(), dsEdit);
        set(services(), "NOTICE", QStringLiteral("по заявке"));
        click(dialog, "btnOk");
    });
    ASSERT_TRUE(executeEditCustomerService());
    EXPECT_EQ(seen(QStringLiteral("select NOTICE from ZOLT.CUSTOMER_SERVICE")).toString(), QStringLiteral("по заявке"));
}

// ---- Document

TEST_P(CustomerDialogs, CustomerDocDialogStoresOnReadyAndNothingOnCancel)
{
    // A cancelled dialog stores nothing even after a name was typed.
    ModalAnswer cancelled = on<TfrmCustomerDoc>([&](TfrmCustomerDoc *dialog) {
        set(documents(), "DOC_NAME", QStringLiteral("Договор"));
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeNewCustomerDoc());
    EXPECT_EQ(count("CUST_DOC"), 0);
    QVariant date;
    ModalAnswer stored = on<TfrmCustomerDoc>([&](TfrmCustomerDoc *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Документ"));
        // DOC_DATE starts at the fixture's work date.
        date = value(documents(), "DOC_DATE");
        set(documents(), "DOC_NAME", QStringLiteral("Договор"));
        set(documents(), "DOC_URL", QStringLiteral("file:///docs/1.pdf"));
        click(dialog, "btnOk");
    });
    ASSERT_TRUE(executeNewCustomerDoc());
    EXPECT_EQ(date.toDateTime().date(), QDate(2024, 6, 20)) << "the work date";
    EXPECT_EQ(seen(QStringLiteral("select DOC_NAME from ZOLT.CUST_DOC")).toString(), QStringLiteral("Договор"));
}

TEST_P(CustomerDialogs, CustomerDocDialogAnswersFalseWhenTheDatabaseRefusesTheDocument)
{
    // Inserts into CUST_DOC fail with this message from here on, so pressing OK cannot store the
    // document.
    RefuseInserts(m_data, "CUST_DOC", "document refused");
    ModalAnswer answer = on<TfrmCustomerDoc>([&](TfrmCustomerDoc *dialog) {
        set(documents(), "DOC_NAME", QStringLiteral("Договор"));
        click(dialog, "btnOk");
    });
    // A refused insert makes the call return false, and no row is left behind.
    EXPECT_FALSE(executeNewCustomerDoc());
    EXPECT_EQ(count("CUST_DOC"), 0);
}

// The table keeps no document without its date: one whose date was cleared was refused by the database as the
// dialog closed, the name and place typed lost, with a message naming the dataset and the column.
TEST_P(CustomerDialogs, CustomerDocDialogRefusesAClearedDateAndKeepsWhatWasTyped)
{
    bool stayedOpen = false;
    QString refusal, nameKept;
    ModalAnswer answer = on<TfrmCustomerDoc>([&](TfrmCustomerDoc *dialog) {
        set(documents(), "DOC_NAME", QStringLiteral("Без даты"));
        documents()->FieldByName(QStringLiteral("DOC_DATE"))->Clear();
        // The log is cleared so that only boxes from this click are counted.
        m_messages.requests.clear();
        click(dialog, "btnOk");
        stayedOpen = dialog->isVisible();
        // If other than exactly one box was shown, their count is kept instead, so the comparison
        // below fails with a telling value.
        refusal = m_messages.requests.size() == 1 ? m_messages.lastText()
                                                  : QStringLiteral("%1 boxes").arg(m_messages.requests.size());
        nameKept = value(documents(), "DOC_NAME").toString();
        // Dated again, the same document is stored.
        set(documents(), "DOC_DATE", QDateTime(QDate(2024, 6, 3), QTime(0, 0)));
        // The second OK stores the document and closes the dialog, so exec returns true.
        click(dialog, "btnOk");
    });
    EXPECT_TRUE(executeNewCustomerDoc());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, QStringLiteral("Не введена дата документа"));
    EXPECT_EQ(nameKept, QStringLiteral("Без даты"));
    EXPECT_EQ(seen(QStringLiteral("select DOC_NAME from ZOLT.CUST_DOC")).toString(), QStringLiteral("Без даты"));
    EXPECT_EQ(count("CUST_DOC"), 1);
}

// The card was left open on a customer another workplace deleted while the dialog was up: the document would be
// filed under no one and shown in no card, so it is refused with the reason instead of closing as stored.
TEST_P(CustomerDialogs, CustomerDocDialogRefusesADocumentForACustomerDeletedMeanwhile)
{
    // The refusal is reported as the program's main window has it shown.
    QStringList reported;
    // The reconcile sink is swapped for one that collects "dataset: message" lines.
    const ReconcileErrorSink previous
        = setReconcileErrorSink([&](const QString &dataSet, TUpdateKind, const QString &message, const QString &) {
              reported << dataSet + QStringLiteral(": ") + message;
          });
    // The guard puts the previous sink back on every exit, including an early return from a failed
    // ASSERT.
    const auto restore = qScopeGuard([&] { setReconcileErrorSink(previous); });
    ModalAnswer answer = on<TfrmCustomerDoc>([&](TfrmCustomerDoc *dialog) {
        set(documents(), "DOC_NAME", QStringLiteral("Договор"));
        // m_other deletes the customer while the dialog is still open, acting as the other
        // workplace.
        EXPECT_TRUE(m_other->DeleteCustomer(m_customer)) << m_other->LastCommandError().toStdString();
        click(dialog, "btnOk");
        // A refused document leaves the dialog open, and Cancel is needed for exec to return.
        if (dialog->isVisible())
            click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeNewCustomerDoc());
    // Exactly one report is expected, naming cdsCustDoc with the reason.
    EXPECT_EQ(reported,
        QStringList {
            QStringLiteral("cdsCustDoc: Клиента нет в картотеке: его запись удалена на другом рабочем месте") });
    EXPECT_EQ(count("CUST_DOC"), 0);
}

// ---- Payment

TEST_P(CustomerDialogs, CustomerPaymentDialogStartsWithTheWorkDateTheFirstSourceAndTheLastSum)
{
    // A work date in the open month (June 2024).
    m_dm->SetWorkDate(QDate(2024, 6, 28));
    // The last payment's sum is what the dialog proposes as the new sum.
    m_dmr->LastPaymentSum = 17.5;
    QVariant date, sum, source, serv;
    QString account, shownSource;
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        // The dialog edits an in-memory record of its own, not the card's datasets.
        TMemTable *md = dialog->mdTempDataSet.get();
        date = value(md, "DOC_DATE");
        sum = value(md, "PAY_SUM");
        source = value(md, "PAYSOURCE_ID");
        serv = value(md, "SERV_ID");
        account = dialog->lblAccountNo->text();
        shownSource = value(md, "L_PAYSOURCE").toString();
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeCustomerPayment(m_customer));
    EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2024, 6, 28), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(sum.toDouble(), 17.5);
    EXPECT_EQ(source.toInt(), 2);
    EXPECT_EQ(shownSource, QStringLiteral("Касса"));
    // A new payment starts with SERV_ID -1.
    EXPECT_EQ(serv.toInt(), -1);
    EXPECT_EQ(account, field(customers(), "ACCOUNT_NO")->AsString());
    EXPECT_EQ(count("PAY_DOC"), 0);

    // The config record must be put in edit state before its WORK_DATE can be cleared.
    m_dm->mdTempCFG()->Edit();
    m_dm->mdTempCFG()->FieldByName(QStringLiteral("WORK_DATE"))->Clear();
    ModalAnswer undated = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        date = value(dialog->mdTempDataSet.get(), "DOC_DATE");
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeCustomerPayment(m_customer));
    // With no work date, the payment is dated m_clock.now().
    EXPECT_EQ(date.toDateTime(), m_clock.now()) << "an empty work date dates the payment now";
}

TEST_P(CustomerDialogs, CustomerPaymentDialogRefusesZeroStoresACorrectionAndQueuesTheCustomer)
{
    // The work date 2024-06-03 dates the payment.
    m_dm->SetWorkDate(QDate(2024, 6, 3));
    bool stayedOpen = false;
    QString refusal;
    // A sum of 0 is refused with a message and the dialog stays open. A negative correction of -10
    // is then stored.
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        set(dialog->mdTempDataSet.get(), "PAY_SUM", 0);
        click(dialog, "btnAdd");
        stayedOpen = dialog->isVisible();
        refusal = m_messages.lastText();
        set(dialog->mdTempDataSet.get(), "PAY_SUM", -10);
        set(dialog->mdTempDataSet.get(), "NOTICE", QStringLiteral("сторно"));
        click(dialog, "btnAdd");
    });
    ASSERT_TRUE(executeCustomerPayment(m_customer));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, QStringLiteral("Не введена сумма платежа"));
    EXPECT_EQ(seen(QStringLiteral("select PAY_SUM from ZOLT.PAYMENT")).toDouble(), -10);
    // The payment document is numbered with the customer's account number and takes the default
    // source 2.
    EXPECT_EQ(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString(),
        field(customers(), "ACCOUNT_NO")->AsString());
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 2);
    // The stored payment queues the customer in INVALIDCUSTDEBT with one row.
    EXPECT_EQ(
        seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = ") + m_customer.toString())
            .toInt(),
        1)
        << "queued for recalculation";

    // The next opening proposes -10, the sum of the payment just stored.
    QVariant proposed;
    ModalAnswer second = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        proposed = value(dialog->mdTempDataSet.get(), "PAY_SUM");
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeCustomerPayment(m_customer));
    EXPECT_DOUBLE_EQ(proposed.toDouble(), -10) << "the previous payment's amount";
}

TEST_P(CustomerDialogs, CustomerPaymentDialogShowsAFailedPaymentStaysOpenAndStoresNothing)
{
    // With PAYMENT renamed, the insert of the payment fails and the document written with it goes
    // back as well.
    execAsOwner(QStringLiteral("alter table ZOLT.PAYMENT rename to PAYMENT_GONE"));
    bool stayedOpen = false;
    QString shown;
    int docsAfterFailure = -1;
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        set(dialog->mdTempDataSet.get(), "PAY_SUM", 25);
        click(dialog, "btnAdd");
        stayedOpen = dialog->isVisible();
        shown = m_messages.lastText();
        // The row count is taken inside the dialog, before the table is restored, to show that
        // PAY_DOC stayed empty after the failure.
        docsAfterFailure = count("PAY_DOC");
        // The table is back: the same record, still as typed, goes through.
        execAsOwner(QStringLiteral("alter table ZOLT.PAYMENT_GONE rename to PAYMENT"));
        click(dialog, "btnAdd");
    });
    ASSERT_TRUE(executeCustomerPayment(m_customer));
    EXPECT_TRUE(stayedOpen);
    // The message starts with the fixed text followed by \r and then the error. On failure the
    // whole message is printed.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Платеж не записан\r"))) << shown.toStdString();
    EXPECT_EQ(docsAfterFailure, 0) << "the document went back with its payment";
    EXPECT_EQ(seen(QStringLiteral("select PAY_SUM from ZOLT.PAYMENT")).toDouble(), 25);
    EXPECT_EQ(count("PAY_DOC"), 1);
}

TEST_P(CustomerDialogs, CustomerPaymentDialogTakesASourcePickedInTheGuideAndPrintsOnRequest)
{
    int printed = -1;
    // The print hook is swapped for one that records the payment id it is given.
    const auto print = PrintCashOrderKO1;
    // A -1 left in printed shows that printing was never requested.
    PrintCashOrderKO1 = [&printed](int paymentId) { printed = paymentId; };
    QString shownSource;
    QVariant offered;
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        EXPECT_EQ(dialog->btnAddAndPrint->toolTip(), QStringLiteral("Добавить и Печать кассового ордера КО-1"));
        // The nested answer handles the pay-source guide opened from inside the payment dialog.
        // The guide starts on source 2 in mode 1 and is moved to source 5.
        ModalAnswer guide = on<TfrmPaySourceGuide>([&](TfrmPaySourceGuide *g) {
            offered = g->FInitKey;
            EXPECT_EQ(g->FMode, 1);
            g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 5);
            g->actMrOk->trigger();
        });
        click(dialog, "btnPaySourceGuide");
        EXPECT_TRUE(guide.ran());
        shownSource = value(dialog->mdTempDataSet.get(), "L_PAYSOURCE").toString();
        set(dialog->mdTempDataSet.get(), "PAY_SUM", 40);
        click(dialog, "btnAddAndPrint");
    });
    const bool stored = executeCustomerPayment(m_customer);
    // The hook is restored right after the call and before the ASSERT below, which could return
    // early.
    PrintCashOrderKO1 = print;
    ASSERT_TRUE(stored);
    EXPECT_EQ(offered.toInt(), 2) << "the guide opens on the record's source";
    EXPECT_EQ(shownSource, QStringLiteral("Банк"));
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 5);
    // Printing is asked for with the id of the payment just stored.
    EXPECT_EQ(printed, seen(QStringLiteral("select PAYMENT_ID from ZOLT.PAYMENT")).toInt());
}

TEST_P(CustomerDialogs, CustomerPaymentDialogPaysForTheGivenCustomerWhereverTheListStands)
{
    const QString account = field(customers(), "ACCOUNT_NO")->AsString();
    // Adding a second customer moves the list's current row away from m_customer.
    addCustomer(QStringLiteral("Петренко"), QStringLiteral("6"));
    ASSERT_NE(field(customers(), "ACCOUNT_NO")->AsString(), account);
    QString shown;
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        shown = dialog->lblAccountNo->text();
        set(dialog->mdTempDataSet.get(), "PAY_SUM", 15);
        click(dialog, "btnAdd");
    });
    ASSERT_TRUE(executeCustomerPayment(m_customer));
    // The dialog shows and pays for the customer it was given, not the list's current row.
    EXPECT_EQ(shown, account);
    EXPECT_EQ(seen(QStringLiteral("select CUSTOMER_ID from ZOLT.PAYMENT")).toInt(), m_customer.toInt());
    EXPECT_EQ(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString(), account);
}

TEST_P(CustomerDialogs, CustomerPaymentDialogMovesOnWithEnterThroughItsFields)
{
    // The setting makes Return move focus to the next field.
    AppSettings().enterToTab = true;
    QStringList reached;
    ModalAnswer answer = on<TfrmCustomerPayment>([&](TfrmCustomerPayment *dialog) {
        dialog->activateWindow();
        // Keyboard focus needs the dialog to be the active window. qWaitFor then waits until the
        // date field really holds focus.
        QApplication::setActiveWindow(dialog);
        dialog->edDocDate->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->edDocDate->hasFocus(); }));
        // Each of the three Return presses records the object name of the widget that gets focus.
        // An empty name is recorded when no widget has focus.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        click(dialog, "btnCancel");
    });
    EXPECT_FALSE(executeCustomerPayment(m_customer));
    EXPECT_EQ(reached.join(QLatin1Char(',')), QStringLiteral("cbPaySource,edPaySum,cbPaymType"));
    // Moving on with Return stores no payment.
    EXPECT_EQ(count("PAYMENT"), 0) << "Enter stores nothing";
}

// ---- Letter type

TEST_P(CustomerDialogs, CustomerLetterTypeDialogKeepsTheChoiceInTheFilterRecordEitherWay)
{
    // The dialog's choice is kept in LetterTypeId3 of the config record.
    TField *type = m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"));
    int shown = -1;
    ModalAnswer ready = on<TfrmSelectLetterType>([&](TfrmSelectLetterType *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выбор типа письма"));
        // Without four entries the rest of the answer is skipped. The ASSERT returns from the
        // lambda only.
        ASSERT_EQ(dialog->cbLetterType->count(), 4);
        EXPECT_EQ(dialog->cbLetterType->itemText(0), QStringLiteral("Справка по задолженности"));
        shown = dialog->cbLetterType->currentIndex();
        dialog->cbLetterType->setCurrentIndex(3);
        click(dialog, "btnOk");
    });
    EXPECT_TRUE(executeSelectLetterType());
    // The dialog opens on the record's value, index 1, and OK writes the chosen index 3.
    EXPECT_EQ(shown, 1) << "the record's default";
    EXPECT_EQ(type->AsInteger(), 3);
    ModalAnswer cancel = on<TfrmSelectLetterType>([&](TfrmSelectLetterType *dialog) {
        dialog->cbLetterType->setCurrentIndex(0);
        click(dialog, "btnCancel");
    });
    // Cancel still writes the combo's index, here 0, which is what the test name means by either
    // way.
    EXPECT_FALSE(executeSelectLetterType());
    EXPECT_EQ(type->AsInteger(), 0);
}

TEST_P(CustomerDialogs, CustomerLettersShowTheirTypeByName)
{
    // Renaming type 2 shows the lookup reads the description from LETTERTYPE rather than a fixed
    // text.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.LETTERTYPE set LETTERTYPEDESCR = 'Вторичное' where LETTERTYPEID = 2"));
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, "
                       "LETTERTYPEID, CUSTLETTERDATE) values (%1, 1, 2, '2024-02-01 00:00:00')")
            .arg(m_customer.toString()));
    TKyv_ClientDataSet *letters = m_cust->ClientDataSet(QStringLiteral("cdsCustLetter"));
    // Opening the card's letter dataset lists the one letter inserted above, and its L_LetterType
    // lookup shows the new name.
    letters->Open();
    ASSERT_EQ(letters->RecordCount(), 1);
    EXPECT_EQ(letters->FieldByName(QStringLiteral("L_LetterType"))->AsString(), QStringLiteral("Вторичное"));
}

// Each test runs on SQLite and on PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(
    Customer, CustomerDialogs, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
