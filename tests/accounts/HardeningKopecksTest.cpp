// The cash order states its sum in words with the kopecks: the prepared page of the shipped template is read
// item by item, on both engines.
#include "ReportsFixture.h"

#include <gtest/gtest.h>

namespace {

// Seeds customer 31, pay source 1 and pay document 41 on top of ReportsFixture, with a document
// sum of zero. Each case then adds its own payment to document 41 and prints that payment's cash
// order.
class HardeningKopecks : public ReportsFixture
{
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // If the base fixture failed there is no database to seed, so the inserts are skipped.
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, INITIALS, "
                            "VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (31, '123', 7, '5', 'Петров', 'П.С.', "
                            "'4712-12-31 00:00:00', 0, 0, 1)"));
        exec(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"));
        exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, "
                            "PAY_DOC_SUM) values (41, 1, '77', '2016-03-02 00:00:00', 0)"));
    }

    // The texts of the first prepared page of the cash order printed for a payment of that sum.
    QStringList printedTexts(int paymentId, double sum)
    {
        // The sum is passed as a bound parameter, so each case's value reaches PAY_SUM without
        // being formatted into the SQL text.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (:P_ID, 41, 31, -1, '2016-03-02 00:00:00', :P_SUM)"),
            ParamsOf({ { QStringLiteral("P_ID"), paymentId }, { QStringLiteral("P_SUM"), sum } }));
        // shown is emptied first so the size check below counts only this print's report. Any
        // count other than one gives an empty list, which the test reads as nothing printed.
        shown.clear();
        m_reports->printPayDocKO1(paymentId);
        if (shown.size() != 1)
            return {};
        return firstPageTexts(*m_reports->Report(QStringLiteral("frReportPayDocKO1")));
    }
};

TEST_P(HardeningKopecks, TheCashOrderSpellsTheRoublesAndStatesTheKopecksInTheirForm)
{
    // Each sum is paired with the exact line the page must hold. The kopecks always appear as two
    // figures: 1.01 gives 01 and 21.00 gives 00.
    const struct
    {
        double sum;
        const char *words;
    } cases[] = {
        { 20.50, "Двадцать рублей 50 копеек" },
        { 1.01, "Один рубль 01 копейка" },
        { 21.00, "Двадцать один рубль 00 копеек" },
        { 2.22, "Два рубля 22 копейки" },
        { 5.21, "Пять рублей 21 копейка" },
        { 11.11, "Одиннадцать рублей 11 копеек" },
        { 3.12, "Три рубля 12 копеек" },
        { 4.14, "Четыре рубля 14 копеек" },
        { 1234.05, "Одна тысяча двести тридцать четыре рубля 05 копеек" },
        { 0.50, "Ноль рублей 50 копеек" },
    };
    // PAYMENT_ID starts at 51 and rises with each case, so the ten inserts never collide: the
    // third case, 21.00, is payment 53.
    int id = 51;
    for (const auto &c : cases) {
        const QStringList texts = printedTexts(id++, c.sum);
        ASSERT_FALSE(texts.isEmpty()) << c.sum << ": nothing printed; " << messages.lastText().toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.words)))
            << c.sum << " printed: " << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningKopecks, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
