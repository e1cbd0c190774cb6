// The organisations guide with a taxpayer number one character too long for its column: one error naming the
// column and its width, and nothing written, on both engines.
#include "GuideFixture.h"
#include "Kyv_db.h"
#include "frmuCompanyGuide.h"

#include <gtest/gtest.h>

namespace {

class HardeningTextWidthsGuide : public GuideFixture
{
};

TEST_P(HardeningTextWidthsGuide, ATaxpayerNumberTooLongForItsColumnIsRefusedOnceAndNothingIsWritten)
{
    const int before = seen("select count(*) from ZOLT.COMPANY").toInt();
    QVariant out;
    runGuide(executeCompanyGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("COMPANY_NAME"))->SetValue(QStringLiteral("Банк"));
        g->L->FieldByName(QStringLiteral("UNN"))->SetValue(QStringLiteral("123456789012345678901"));
        m_messages.requests.clear();
        g->actApply->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("поле UNN вмещает не более 20 симв.")))
            << m_messages.lastText().toStdString();
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY").toInt(), before);
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_NAME = 'Банк'").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningTextWidthsGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
