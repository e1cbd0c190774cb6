// A package deleted from the services guide after its last tariff, on both engines: while payments,
// subscriptions, periods or one-off charges name it, "Удалить услугу" refuses it naming what holds it, and the
// database refuses the deletion too; a payment whose service names none stays in its document's payment list.
#include "CustomerProgramFixture.h"
#include "PaymentsFixture.h"

#include "DatabaseError.h"
#include "ModalAnswer.h"
#include "frmuPayDoc.h"
#include "frmuServTypeGuide.h"
#include "uPayDocData.h"
#include "WindowMessages.h"

#include <QAction>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;

// The package 10 "Абонплата" without tariffs, a customer, and a payment document of the open month.
class Hardening7Services : public CustomerWindowsFixture
{
protected:
    // The fixture's clock is set to 20 March 2024, 10:00, so the seeded document dated 10 March
    // falls in the same month.
    Hardening7Services()
        : CustomerWindowsFixture(QDateTime(QDate(2024, 3, 20), QTime(10, 0)))
    {
    }
    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        // The method returns early so that nothing is seeded into a fixture whose base setup has
        // already failed fatally.
        if (HasFatalFailure())
            return;
        RegisterServiceGuides();
        addCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
        // The customer's id is read back from the database rather than assumed, and each case's
        // row receives it through %1.
        m_id = seen(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where SURNAME = 'Петров'")).toInt();
        // Package 10 belongs to package group 1, which deleteInGuide locates. The cash source 5
        // and document 1 give the payment case a document to point at. No tariff row is seeded.
        for (const char *sql : {
                 "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (1, 'Базовый')",
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_CODE, SERV_PACKAGE_ID, "
                 "IS_DTV_PACKAGE, DTV_PACKAGE_CODE) values (10, 'Абонплата', 0, -1, 'АП', 1, 0, 7)",
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, 'Касса', 0, 0)",
                 "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
                 "(1, 5, '12', TO_DATE('10/03/2024','DD/MM/YYYY'), 31)",
             })
            exec(QString::fromUtf8(sql));
    }
    void TearDown() override
    {
        // Pending automatic answers are stopped before the base fixture is torn down.
        stopAnswers();
        CustomerWindowsFixture::TearDown();
    }

    void exec(const QString &sql) { ExecuteSeed(*m_dmr->dbConnection(), sql); }
    // The count is 1 while package 10 is stored and 0 once it is deleted.
    int services() const { return seen(QStringLiteral("select count(*) from ZOLT.SERV where SERV_ID = 10")).toInt(); }

    // "Удалить услугу" on the package in the guide, answering "Да" to a question; the boxes shown.
    void deleteInGuide()
    {
        // Earlier boxes are dropped so that requests holds only those of this deletion. One "Да"
        // is queued for the confirmation, if it is asked.
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        // The callback is registered before the guide is executed modally below. It runs once the
        // guide is the active modal.
        whenReady([] { return activeModal<TfrmServTypeGuide>() != nullptr; },
            [] {
                // A QPointer is used because the delete action may destroy the form; the isVisible
                // check below tests it before closing.
                QPointer<TfrmServTypeGuide> form = activeModal<TfrmServTypeGuide>();
                // The delete runs only when both the package group and the service are located. If
                // either is missing, the guide is just closed and no box is recorded.
                if (form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1)
                    && form->cdsServ->Locate(QStringLiteral("SERV_ID"), 10))
                    form->actDelServ->trigger();
                if (form && form->isVisible())
                    form->actClose->trigger();
            });
        QVariant out;
        // The guide runs modally and returns once the callback's actClose has closed it.
        executeServTypeGuide(0, 0, out);
    }

    int m_id = 0;
};

} // namespace

TEST_P(Hardening7Services, APackageNamedByPaymentsSubscriptionsPeriodsOrChargesIsNotDeleted)
{
    // holder labels the trace, row is the insert that makes one table name package 10, and named
    // is the fragment with its count that the refusal must contain.
    const struct
    {
        const char *holder;
        const char *row; // %1 the customer
        const char *named;
    } cases[] = {
        { "payment",
            "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) values "
            "(1, 1, %1, 10, TO_DATE('10/03/2024','DD/MM/YYYY'), 31)",
            "платежи (1)" },
        { "subscription",
            "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, %1, 10, 0)",
            "подписки абонентов (1)" },
        { "period",
            "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, DATE_TO) "
            "values (1, %1, null, 10, TO_DATE('10/01/2024','DD/MM/YYYY'), TO_DATE('31/01/2024','DD/MM/YYYY'))",
            "периоды подключения (1)" },
        { "one-off charge",
            "insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) values "
            "(1, %1, 10, TO_DATE('10/03/2024','DD/MM/YYYY'))",
            "разовые начисления (1)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holder);
        // All four holder tables are emptied before every case, so only this case's single row
        // holds the package. For example, the payment case alone must produce "платежи (1)".
        for (const char *table : { "PAYMENT", "SUBSCR_HIST", "SUBSCR_SERV", "SINGLE_SERV" })
            exec(QStringLiteral("delete from ZOLT.%1").arg(QLatin1String(table)));
        exec(QString::fromUtf8(c.row).arg(m_id));
        deleteInGuide();
        // Exactly one box is expected. The warning comes instead of the confirmation question, so
        // the queued "Да" goes unused.
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtWarning) << "refused before the question is asked";
        EXPECT_TRUE(m_messages.requests[0].text.startsWith(QStringLiteral("Данный пакет услуг удалить нельзя")))
            << m_messages.requests[0].text.toStdString();
        EXPECT_TRUE(m_messages.requests[0].text.contains(QString::fromUtf8(c.named)))
            << m_messages.requests[0].text.toStdString();
        // The guide left the package stored.
        EXPECT_EQ(services(), 1);
        // Nor does the database let it go, whichever way the deletion comes.
        EXPECT_THROW(m_other->dbConnection()->Execute(QStringLiteral("delete from ZOLT.SERV where SERV_ID = 10")),
            std::exception);
        // The direct delete on the second connection also left it stored.
        EXPECT_EQ(services(), 1);
    }
    // Held by nothing, it is deleted after the question.
    for (const char *table : { "PAYMENT", "SUBSCR_HIST", "SUBSCR_SERV", "SINGLE_SERV" })
        exec(QStringLiteral("delete from ZOLT.%1").arg(QLatin1String(table)));
    // Now that no table names the package, the deletion reaches the confirmation question, which
    // the queued "Да" accepts.
    deleteInGuide();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    // The only box is the question itself, with no warning before it.
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_EQ(services(), 0);
}

// Each test runs once per engine, and engineName names each instance.
INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7Services, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

namespace {

// A payment document with a payment of no service in the payment documents window.
class Hardening7ServicesPayDoc : public PaymentsFixture
{
protected:
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        if (HasFatalFailure())
            return;
        addCustomer(QStringLiteral("Первый"), QStringLiteral("1"));
        m_first = idOf(QStringLiteral("Первый"));
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, 'Касса', 0, 0)");
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values "
             "(2, 5, '12', TO_DATE('31/03/2020','DD/MM/YYYY'), 50)");
        // Two payments of the first customer go into document 2, bound through :P_C. SERV_ID -1
        // gets PAYMENT_ID 1 and SERV_ID null gets PAYMENT_ID 2.
        for (const char *serv : { "-1", "null" })
            m_dmr->dbConnection()->Execute(
                QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, "
                               "PAY_SUM) values (%1, 2, :P_C, %2, TO_DATE('31/03/2020','DD/MM/YYYY'), 25)")
                    .arg(QLatin1String(serv) == QLatin1String("null") ? 2 : 1)
                    .arg(QLatin1String(serv)),
                ParamsOf({ { QStringLiteral("P_C"), m_first } }));
        settleSeed();
        // std::exchange keeps the global selection period and narrows it to March 2020, so the
        // document dated 31 March 2020 lies inside it. TearDown restores both dates.
        m_savedFrom = std::exchange(SelectionPeriodFrom, QDate(2020, 3, 1));
        m_savedTo = std::exchange(SelectionPeriodTo, QDate(2020, 3, 31));
    }
    void TearDown() override
    {
        // The form is destroyed before the global period is restored and the base fixture is torn
        // down.
        m_form.reset();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        PaymentsFixture::TearDown();
    }

    FakeMessageService m_messages;
    // The clock's 15 March 2020 lies inside the selection period.
    FakeClock m_clock { QDateTime(QDate(2020, 3, 15), QTime(10, 0)) };
    std::unique_ptr<TfrmPayDoc> m_form;
    QDate m_savedFrom, m_savedTo;
    int m_first = 0;
};

} // namespace

TEST_P(Hardening7ServicesPayDoc, APaymentOfNoServiceIsListedInItsDocument)
{
    m_form = std::make_unique<TfrmPayDoc>();
    // Delete-on-close is turned off so that only the unique_ptr deletes the form.
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    // AMRunQuery loads the document list for the selection period.
    SendMessage(m_form.get(), AMRunQuery);
    TKyv_ClientDataSet *docs = m_form->Data()->cdsPayDoc();
    // Document 2 must be current, because actOpenDoc opens the current document's payments.
    ASSERT_TRUE(docs->Locate(QStringLiteral("PAY_DOC_ID"), 2));
    m_form->actOpenDoc->trigger();
    TKyv_ClientDataSet *payments = m_form->Data()->cdsPayDocPayment();
    ASSERT_TRUE(payments->Active());
    // Both the payment with SERV_ID -1 and the one with null are expected.
    EXPECT_EQ(payments->RecordCount(), 2) << "every payment that credits the customer is listed";
    // PAYMENT_ID 2 is the payment whose SERV_ID is null.
    EXPECT_TRUE(payments->Locate(QStringLiteral("PAYMENT_ID"), 2));
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7ServicesPayDoc, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
