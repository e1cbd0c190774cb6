// The guides on both engines: an organisation its customers still name is not deleted, with the same Russian
// refusal on each; the teams and employees guides, which store through statements of their own, refuse a name
// longer than its column before anything is written, as every other guide does.
#include "DatabaseError.h"
#include "GuideFixture.h"
#include "Kyv_db.h"
#include "frmuCompanyGuide.h"
#include "frmuLocationGuide.h"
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

TEST_P(LinksGuides, ANameLongerThanItsColumnIsRefusedByTheGuidesThatStoreThroughStatements)
{
    exec("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Монтажники')");
    exec("insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, TEAM_ID, FULLNAME) values (3, 2, 'Монтёр')");
    m_dmr->CommitWork();
    using GuideRoutine = bool (*)(const QVariant &, int, QVariant &);
    const struct
    {
        const char *label;
        GuideRoutine guide;
        const char *table;
        int key; // 0: a new row
        const char *field;
        int width;
    } cases[] = {
        { "a new team", executeTeamGuide, "TEAM", 0, "TEAM_NAME", 120 },
        { "a team renamed", executeTeamGuide, "TEAM", 2, "TEAM_NAME", 120 },
        { "a new employee", executeEmployeeGuide, "EMPLOYEE", 0, "FULLNAME", 130 },
        { "an employee renamed", executeEmployeeGuide, "EMPLOYEE", 3, "FULLNAME", 130 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString table = QLatin1String(c.table);
        const QString field = QLatin1String(c.field);
        // The names the table holds, as the second connection reads them.
        const auto names = [&] {
            QStringList out;
            QSqlQuery q = m_other->dbConnection()->OpenQuery(
                QStringLiteral("select %1 from ZOLT.%2 order by %2_ID").arg(field, table));
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        const QStringList before = names();
        QVariant out;
        runGuide(c.guide, c.key, 0, out, [&](TfrmGuide *g) {
            if (c.key == 0) {
                g->actInsertRecord->trigger();
            } else {
                ASSERT_TRUE(g->L->Locate(table + QStringLiteral("_ID"), c.key));
                g->actEditRecord->trigger();
            }
            g->L->FieldByName(field)->SetValue(QString(c.width + 1, QChar(u'Ж')));
            m_messages.requests.clear();
            g->actApply->trigger();
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_TRUE(m_messages.lastText().contains(TextTooLongMessage(field, c.width)))
                << m_messages.lastText().toStdString();
            EXPECT_TRUE(g->isEditing()) << "what was typed stays to be put right";
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);

            // As long as the column, it is stored.
            g->L->FieldByName(field)->SetValue(QString(c.width, QChar(u'Ж')));
            m_messages.requests.clear();
            g->actApply->trigger();
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        });
        const QStringList after = names();
        EXPECT_TRUE(after.contains(QString(c.width, QChar(u'Ж'))));
        EXPECT_FALSE(after.contains(QString(c.width + 1, QChar(u'Ж'))));
        EXPECT_EQ(after.size(), before.size() + (c.key == 0 ? 1 : 0));
        // The next case starts from names of its own.
        exec(QStringLiteral("update ZOLT.%1 set %2 = 'x' where %2 = :P_N").arg(table, field),
            { { QStringLiteral("P_N"), QString(c.width, QChar(u'Ж')) } });
        m_dmr->CommitWork();
    }
}

// A field the table requires, emptied by the operator, is refused on both engines with the embedded engine's words,
// naming the table and the column, and nothing is stored: the server told it in English. A guide stored through the
// dataset (a row edited, which keeps what it held) and one stored through statements of its own.
TEST_P(LinksGuides, ARequiredFieldLeftEmptyIsRefusedInRussianNamingItsColumn)
{
    using GuideRoutine = bool (*)(const QVariant &, int, QVariant &);
    // The location is one stored before, edited: a new row leaves an emptied column with a default to the default.
    exec("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (77, 'Озёрск', 0)");
    m_dmr->CommitWork();
    const struct
    {
        GuideRoutine guide;
        const char *table, *nameField, *name, *emptied;
        int stored;
    } cases[] = {
        { executeLocationGuide, "LOCATION", "LOCATION_NAME", "Озёрск", "LOCATION_TYPE_ID", 77 },
        { executeEmployeeGuide, "EMPLOYEE", "FULLNAME", "Монтёр", "TEAM_ID", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const QString stored = QStringLiteral("select count(*) from ZOLT.%1 where %2 = '%3'")
                                   .arg(QLatin1String(c.table), QLatin1String(c.nameField), QString::fromUtf8(c.name));
        QVariant out;
        runGuide(c.guide, c.stored, 0, out, [&](TfrmGuide *g) {
            if (c.stored) {
                g->actEditRecord->trigger();
            } else {
                g->actInsertRecord->trigger();
                g->L->FieldByName(QLatin1String(c.nameField))->SetValue(QString::fromUtf8(c.name));
            }
            g->L->FieldByName(QLatin1String(c.emptied))->Clear();
            m_messages.requests.clear();
            g->actApply->trigger();
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            const QString refusal = m_messages.lastText();
            EXPECT_TRUE(refusal.contains(QStringLiteral("не заполнено обязательное поле: %1.%2")
                                             .arg(QLatin1String(c.table), QLatin1String(c.emptied))))
                << refusal.toStdString();
            EXPECT_FALSE(refusal.contains(QStringLiteral("violates"))) << refusal.toStdString();
            g->L->Cancel();
        });
        EXPECT_EQ(seen(stored).toInt(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(
                seen(QStringLiteral("select LOCATION_TYPE_ID from ZOLT.LOCATION where LOCATION_ID = 77")).toInt(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinksGuides, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
