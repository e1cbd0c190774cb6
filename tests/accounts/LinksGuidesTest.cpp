// The guides on both engines: an organisation its customers still name is not deleted, with the same Russian
// refusal on each.
#include "DatabaseError.h"
#include "GuideFixture.h"
#include "Kyv_db.h"
#include "frmuCompanyGuide.h"
#include "frmuEmployee.h"
#include "frmuTeam.h"

#include <gtest/gtest.h>

namespace {

class LinksGuides : public GuideFixture
{
};

TEST_P(LinksGuides, AnOrganisationItsCustomersNameIsNotDeleted)
{
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Почта', 0)");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, COMPANY_ID) values (1, '1001', 'Ковалёв', 5)");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, COMPANY_ID) values (2, '1002', 'Лис', 5)");
    m_dmr->CommitWork();
    QVariant out;
    runGuide(executeCompanyGuide, 5, 0, out, [&](TfrmGuide *g) {
        ASSERT_EQ(g->L->FieldByName(QStringLiteral("COMPANY_ID"))->AsInteger(), 5);
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        g->actDeleteRecord->trigger();
        ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Удалять запись? Почта"));
        EXPECT_EQ(m_messages.requests[1].type, mtError);
        const QString refusal = m_messages.lastText();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(ReferenceRefusalText))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("violates"))) << refusal.toStdString();
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_ID = 5").toInt(), 1);
    EXPECT_EQ(seen("select count(*) from ZOLT.CUSTOMER where COMPANY_ID = 5").toInt(), 2);

    // An organisation nobody names is deleted as before.
    exec("update ZOLT.CUSTOMER set COMPANY_ID = 1");
    m_dmr->CommitWork();
    runGuide(executeCompanyGuide, 5, 0, out, [&](TfrmGuide *g) {
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        g->actDeleteRecord->trigger();
        EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.COMPANY where COMPANY_ID = 5").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, LinksGuides, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
