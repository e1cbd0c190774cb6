// The payment sources guide on both engines: a new channel's defaults, the refusal of a used one, pick mode.
#include "GuideFixture.h"
#include "frmuPaySourceGuide.h"

#include <gtest/gtest.h>

namespace {

// Tests the payment sources guide once on SQLite and once on PostgreSQL. The fixture seeds channel
// 4 with commission and VAT, channel 5 without either, and one payment document that points at
// channel 4. Each test opens the guide through runGuide with a starting key and a mode, drives the
// form's actions in a callback, and then reads the database back with seen().
class PaySourceGuide : public GuideFixture
{
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        // Stop here if the base setup failed, so the seeds never run against a broken database.
        if (HasFatalFailure())
            return;
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (4, 'Банк', 1.5, "
             "20)");
        exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, 'Касса', 0, 0)");
        // This document's reference to channel 4 is what makes deleting channel 4 refused.
        exec("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_SUM) values (1, 4, '1', 10)");
    }

    static TField *field(TfrmGuide *g, const char *name) { return g->L->FieldByName(QString::fromLatin1(name)); }
};

TEST_P(PaySourceGuide, ANewChannelStartsWithoutCommissionOrVat)
{
    QVariant out;
    runGuide(executePaySourceGuide, 5, 0, out, [&](TfrmGuide *g) {
        EXPECT_EQ(g->windowTitle(), QStringLiteral("Источники платежей"));
        trigger(g->actInsertRecord);
        ASSERT_EQ(g->L->State(), dsInsert);
        // The expected key 6 follows the seeded 4 and 5.
        EXPECT_EQ(field(g, "PAYSOURCE_ID")->AsInteger(), 6);
        EXPECT_EQ(field(g, "LEAK_PRC")->AsFloat(), 0);
        EXPECT_EQ(field(g, "TAX_PRC")->AsFloat(), 0);
        field(g, "PAYSOURCE_DESCR")->SetValue(QStringLiteral("Почта"));
        trigger(g->actApply);
    });
    EXPECT_EQ(
        seen("select PAYSOURCE_DESCR from ZOLT.PAYSOURCE where PAYSOURCE_ID = 6").toString(), QStringLiteral("Почта"));
    EXPECT_EQ(seen("select TAX_PRC from ZOLT.PAYSOURCE where PAYSOURCE_ID = 6").toInt(), 0);
}

TEST_P(PaySourceGuide, AChannelUsedByADocumentIsNotDeleted)
{
    QVariant out;
    runGuide(executePaySourceGuide, 4, 0, out, [&](TfrmGuide *g) {
        // Cleared so that the count below holds only what the delete produces.
        m_messages.requests.clear();
        trigger(g->actDeleteRecord);
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtWarning);
        EXPECT_EQ(
            m_messages.lastText(), QStringLiteral("\"Банк\" удалить нельзя, т.к. есть ссылка из платежных документов"));
        // Channel 5 has no documents, so after the confirmation is answered Yes its delete goes
        // through.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 5));
        m_messages.answer(mrYes);
        trigger(g->actDeleteRecord);
    });
    // Channel 5 is gone and channel 4 stays; rows with key 0 are not counted.
    EXPECT_EQ(seen("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID <> 0").toInt(), 1)
        << "beside the registers'";
    EXPECT_EQ(seen("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID = 4").toInt(), 1);
}

TEST_P(PaySourceGuide, PickModeHandsBackTheChosenChannel)
{
    QVariant out;
    // The guide opens at channel 4 with mode 1, and OK on channel 5 returns true with 5 in out.
    const bool ok = runGuide(executePaySourceGuide, 4, 1, out, [&](TfrmGuide *g) {
        EXPECT_TRUE(g->actMrOk->isEnabled());
        ASSERT_TRUE(g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 5));
        trigger(g->actMrOk);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.toInt(), 5);
    // A callback that presses nothing closes without OK.
    const bool cancelled = runGuide(executePaySourceGuide, 4, 1, out, [](TfrmGuide *) {});
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(out.toInt(), 4) << "a cancelled guide answers the key it was opened with";
}

// Every test runs once per engine.
INSTANTIATE_TEST_SUITE_P(
    PaySource, PaySourceGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
