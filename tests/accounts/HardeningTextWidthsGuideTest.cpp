// The organisations guide with texts as wide as their columns and one character wider: the first are typed and
// stored, the others refused with one error naming the column and its width, and nothing written, on both engines.
#include "GuideFixture.h"
#include "Kyv_db.h"
#include "frmuCompanyGuide.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to GuideFixture; it only gives the tests below their own suite, which the
// instantiation at the end runs once per engine.
class HardeningTextWidthsGuide : public GuideFixture
{
};

TEST_P(HardeningTextWidthsGuide, ATaxpayerNumberTooLongForItsColumnIsRefusedOnceAndNothingIsWritten)
{
    // Counted before the guide opens, so the comparison after the guide closes shows that the
    // refused insert left no row.
    const int before = seen("select count(*) from ZOLT.COMPANY").toInt();
    QVariant out;
    runGuide(executeCompanyGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("COMPANY_NAME"))->SetValue(QStringLiteral("Банк"));
        // The value is 21 characters, one more than the 20 that the expected message names for
        // UNN.
        g->L->FieldByName(QStringLiteral("UNN"))->SetValue(QStringLiteral("123456789012345678901"));
        // Clears the messages so that only those raised by apply are counted; exactly one is
        // expected.
        m_messages.requests.clear();
        g->actApply->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("поле UNN вмещает не более 20 симв.")))
            << m_messages.lastText().toStdString();
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY").toInt(), before);
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_NAME = 'Банк'").toInt(), 0);
}

// The bank code and the account were widened after the first databases were made.
struct ColumnWidth
{
    const char *edit;
    const char *column;
    int width;
};
// Each entry names the edit to type into, the column it fills and that column's width.
const ColumnWidth CompanyWidths[] = {{"edtBankCode", "BANK_CODE", 9}, {"edtTaxCode", "TAX_CODE", 30}};

TEST_P(HardeningTextWidthsGuide, ABankCodeAndAnAccountFillingTheirColumnsAreStoredAndOneCharacterMoreIsRefused)
{
    for (const ColumnWidth &w : CompanyWidths) {
        SCOPED_TRACE(w.column);
        const QString column = QLatin1String(w.column);
        // The width as a run of sevens, e.g. nine of them for BANK_CODE.
        const QString full(w.width, QLatin1Char('7'));
        const QString storedSql =
            QStringLiteral("select %1 from ZOLT.COMPANY where COMPANY_NAME = 'Банк %1'").arg(column);
        QVariant out;
        runGuide(executeCompanyGuide, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            ASSERT_EQ(g->L->State(), dsInsert);
            g->L->FieldByName(QStringLiteral("COMPANY_NAME"))->SetValue(QStringLiteral("Банк ") + column);
            auto *edit = g->findChild<QLineEdit *>(QLatin1String(w.edit));
            ASSERT_NE(edit, nullptr);
            // Key clicks reach only a focused edit, so the window is activated and focus awaited
            // before typing.
            edit->window()->activateWindow();
            QApplication::setActiveWindow(edit->window());
            edit->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
            QTest::keyClicks(edit, full);
            EXPECT_EQ(edit->text(), full) << "the edit takes as many characters as the column holds";
            m_messages.requests.clear();
            g->actApply->trigger();
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        });
        EXPECT_EQ(seen(storedSql).toString(), full);

        const int before = seen("select count(*) from ZOLT.COMPANY").toInt();
        runGuide(executeCompanyGuide, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            ASSERT_EQ(g->L->State(), dsInsert);
            g->L->FieldByName(QStringLiteral("COMPANY_NAME"))->SetValue(QStringLiteral("Банк длиннее"));
            // Set on the field rather than typed, so the over-wide text reaches apply whatever
            // limit the edit keeps.
            g->L->FieldByName(column)->SetValue(full + QLatin1Char('7'));
            m_messages.requests.clear();
            g->actApply->trigger();
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_TRUE(m_messages.lastText().contains(
                QStringLiteral("Текст не записан: поле %1 вмещает не более %2 симв.").arg(column).arg(w.width)))
                << m_messages.lastText().toStdString();
        });
        EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY").toInt(), before);
        EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_NAME = 'Банк длиннее'").toInt(), 0);
    }
}

// Each test runs once on SQLite and once on PostgreSQL, and its name carries the engine through
// engineName.
INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningTextWidthsGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
