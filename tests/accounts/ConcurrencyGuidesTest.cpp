// Two workplaces adding rows to one guide at the same time, on both engines.
#include "GuideFixture.h"
#include "SecondSession.h"
#include "Kyv_db.h"
#include "frmuAreaGuide.h"
#include "frmuCompanyGuide.h"
#include "frmuDTVProviderGuide.h"
#include "frmuEmployee.h"
#include "frmuHouseGuide.h"
#include "frmuLocationGuide.h"
#include "frmuPaySourceGuide.h"
#include "frmuServicePackageGuide.h"
#include "frmuSingleServiceTarifGuide.h"
#include "frmuSmartCards.h"
#include "frmuStreetGuide.h"
#include "frmuSubAreaGuide.h"
#include "frmuTeam.h"
#include "uFields.h"
#include "uGuideStatements.h"
#include "uRegisterImport.h"

#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using GuideRoutine = bool (*)(const QVariant &, int, QVariant &);

class ConcurrencyGuides : public GuideFixture
{
};

// A row begun in a guide shows the next key; another workplace stores a row of the same table under that key
// before this one is stored. Both are kept, this one under a key of its own with what was typed, and nothing is
// refused.
TEST_P(ConcurrencyGuides, ARowBegunWhileAnotherWorkplaceStoresOneUnderItsKeyIsStoredUnderAKeyOfItsOwn)
{
    exec("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (9, '9', 'Лесная')");
    struct Case
    {
        const char *name;
        GuideRoutine run;
        const char *table, *key, *nameField;
        const char *otherInsert; // the other workplace's row: :P_K its key, named 'Чужая'
        std::function<void(TDataSet *)> fill = {}; // what else the operator types beside the name
    };
    const Case cases[] = {
        { "Area", executeAreaGuide, "AREA", "AREA_ID", "AREA_NAME",
            "insert into ZOLT.AREA (AREA_ID, AREA_NAME, LOCATION_ID) values (:P_K, 'Чужая', 0)" },
        { "SubArea", executeSubAreaGuide, "SUBAREA", "SUBAREA_ID", "SUBAREA_NAME",
            "insert into ZOLT.SUBAREA (SUBAREA_ID, SUBAREA_NAME, LOCATION_ID) values (:P_K, 'Чужая', 0)" },
        { "Location", executeLocationGuide, "LOCATION", "LOCATION_ID", "LOCATION_NAME",
            "insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (:P_K, 'Чужая', 0)" },
        { "Street", executeStreetGuide, "STREET", "STREET_ID", "STREET_NAME",
            "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (:P_K, '77', 'Чужая')" },
        { "House", executeHouseGuide, "HOUSE", "HOUSE_ID", "HOUSE_NO",
            "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
            "Q_PORCH) values (:P_K, 0, 9, 0, 0, 'Чужая', 10, 1)",
            [](TDataSet *row) {
                row->FieldByName(QStringLiteral("STREET_ID"))->SetValue(9);
                row->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(24);
            } },
        { "Company", executeCompanyGuide, "COMPANY", "COMPANY_ID", "COMPANY_NAME",
            "insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (:P_K, 'Чужая', 0)" },
        { "DTVProvider", executeDTVProviderGuide, "DTV_PROVIDER", "DTV_PROVIDER_ID", "PROVIDER_NAME",
            "insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (:P_K, 'Чужая', 'A')",
            [](TDataSet *row) { row->FieldByName(QStringLiteral("CAS_CODE"))->SetValue(QStringLiteral("B")); } },
        { "PaySource", executePaySourceGuide, "PAYSOURCE", "PAYSOURCE_ID", "PAYSOURCE_DESCR",
            "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (:P_K, 'Чужая')" },
        { "ServicePackage", executeServicePackageGuide, "SERV_PACKAGE", "SERV_PACKAGE_ID", "SERV_PACKAGE_DESCR",
            "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (:P_K, 'Чужая')" },
        { "SingleServiceTarif", executeSingleServiceTarifGuide, "SINGLE_SERVICE_TARIF", "SINGLE_SERVICE_TARIF_ID",
            "SERVICE_NAME",
            "insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME, PRICE, MEASURE_ID) "
            "values (:P_K, 'Чужая', 12.5, 1)",
            [](TDataSet *row) { row->FieldByName(QStringLiteral("PRICE"))->SetValue(30); } },
        { "SmartCards", executeSmartCardsGuide, "SMARTCARD", "SMARTCARD_ID", "SMARTCARD_NO",
            "insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
            "values (:P_K, 'Чужая', 0, 0)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key),
                      name = QString::fromLatin1(c.nameField);
        QVariant shown, out;
        m_messages.requests.clear();
        runGuide(c.run, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            ASSERT_EQ(g->L->State(), dsInsert);
            shown = g->L->FieldByName(key)->Value();
            g->L->FieldByName(name)->SetValue(QStringLiteral("555"));
            if (c.fill)
                c.fill(g->L);
            m_other->dbConnection()->Execute(
                QString::fromUtf8(c.otherInsert), ParamsOf({ { QStringLiteral("P_K"), shown } }));
            m_other->CommitWork();
            g->actApply->trigger();
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        });
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(seen(QStringLiteral("select %1 from ZOLT.%2 where %3 = %4").arg(name, table, key).arg(shown.toInt()))
                      .toString(),
            QStringLiteral("Чужая"))
            << "the other workplace's row stays as it stored it";
        const QVariant mine = seen(QStringLiteral("select %1 from ZOLT.%2 where %3 = '555'").arg(key, table, name));
        ASSERT_FALSE(mine.isNull()) << "the row typed is stored";
        EXPECT_NE(mine.toInt(), shown.toInt());
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    }
}

// A smart card's number is checked as the operator stores the card; another workplace stores a card of that number
// just after the check. The number stays one card's: the card typed is refused as a number stored before is, and
// stays typed on its page.
TEST_P(ConcurrencyGuides, ACardNumberAnotherWorkplaceStoresJustAfterTheCheckIsStoredOnce)
{
    holdAfter(*m_dmr->dbConnection(), QStringLiteral("select count(*) as QREC from ZOLT.SMARTCARD"), [&] {
        m_other->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                           "values (70, '555', 0, 0)"));
        m_other->CommitWork();
    });
    QVariant out;
    runGuide(executeSmartCardsGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("555"));
        g->actApply->trigger();
        EXPECT_EQ(m_messages.lastText().toStdString(), "Card with number [555] exists");
        EXPECT_EQ(g->L->State(), dsInsert);
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        EXPECT_EQ(g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->AsString(), QStringLiteral("555"));
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO = '555'").toInt(), 1);
}

// A guide's row is asked about for deletion with nothing naming it; while the question is open another workplace
// stores a row that names it (a customer in the house, a house in the street, a payment document of the source).
// The deletion is refused as it would have been with that row there before, and both rows stay, so that nothing is
// left naming a row that is gone (the customer list, the bank export and the payment documents find their rows
// through these guides).
TEST_P(ConcurrencyGuides, ARowNamedByAnotherWorkplaceWhileItsDeletionIsAskedIsKept)
{
    exec("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (9, '9', 'Лесная')");
    exec("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, Q_PORCH) "
         "values (40, 0, 9, 0, 0, '4', 10, 1)");
    exec("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (10, '10', 'Садовая')");
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (30, 'Касса 2')");
    struct Case
    {
        const char *name;
        GuideRoutine run;
        const char *keyField;
        int key;
        const char *counted; // the table the deletion counts
        const char *otherInsert; // the other workplace's row naming it
        const char *refusal;
        const char *guideRow, *otherRow; // how many of each stand afterwards
    };
    const Case cases[] = {
        { "House", executeHouseGuide, "HOUSE_ID", 40, "Customer",
            "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, CUST_STATE, HOUSE_ID, FLAT_NO) "
            "values (70, '70', 'Петров', 1, 40, '3')",
            "Данный дом удалить нельзя, т.к. на него есть ссылка из картотеки клиентов",
            "select count(*) from ZOLT.HOUSE where HOUSE_ID = 40",
            "select count(*) from ZOLT.CUSTOMER C join ZOLT.HOUSE H on H.HOUSE_ID = C.HOUSE_ID where C.CUSTOMER_ID = "
            "70" },
        { "Street", executeStreetGuide, "STREET_ID", 10, "House",
            "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
            "Q_PORCH) values (41, 0, 10, 0, 0, '5', 10, 1)",
            "Данную улицу удалить нельзя, т.к. на нее есть ссылка из справочника домов",
            "select count(*) from ZOLT.STREET where STREET_ID = 10",
            "select count(*) from ZOLT.HOUSE H join ZOLT.STREET S on S.STREET_ID = H.STREET_ID where H.HOUSE_ID = 41" },
        { "PaySource", executePaySourceGuide, "PAYSOURCE_ID", 30, "PAY_DOC",
            "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_SUM) values (80, 30, '1', 0)",
            "\"Касса 2\" удалить нельзя, т.к. есть ссылка из платежных документов",
            "select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID = 30",
            "select count(*) from ZOLT.PAY_DOC D join ZOLT.PAYSOURCE S on S.PAYSOURCE_ID = D.PAYSOURCE_ID "
            "where D.PAY_DOC_ID = 80" },
    };
    m_dmr->CommitWork();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.requests.clear();
        QVariant out;
        runGuide(c.run, 0, 0, out, [&](TfrmGuide *g) {
            ASSERT_TRUE(g->L->Locate(QString::fromLatin1(c.keyField), c.key));
            // The question comes once the count found nothing; the other workplace stores its row meanwhile.
            holdAfter(*m_dmr->dbConnection(),
                QStringLiteral("select count(*) as Q_Rec from ZOLT.") + QString::fromLatin1(c.counted), [&] {
                    m_other->dbConnection()->Execute(QString::fromUtf8(c.otherInsert));
                    m_other->CommitWork();
                });
            m_messages.answer(mrYes);
            g->actDeleteRecord->trigger();
            ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
            EXPECT_EQ(m_messages.requests[1].type, mtWarning);
            EXPECT_EQ(m_messages.lastText().toStdString(), c.refusal);
            EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
        });
        EXPECT_EQ(seen(c.guideRow).toInt(), 1) << "the row asked about stays";
        EXPECT_EQ(seen(c.otherRow).toInt(), 1) << "the other workplace's row names a row that is there";
    }
}

// Two workplaces store a new team (an employee) at the same moment: this one is held just before its row goes in,
// while the other stores one as the guide does. Both rows are stored, each under a key of its own, and nothing is
// refused.
TEST_P(ConcurrencyGuides, ATeamOrAnEmployeeTwoWorkplacesStoreAtOnceAreBothStored)
{
    struct Case
    {
        const char *name;
        GuideRoutine run;
        const char *table, *key, *nameField;
        QString (*insert)();
        std::function<TParams(const QVariant &key, const QString &name)> params;
    };
    const Case cases[] = {
        { "Team", executeTeamGuide, "TEAM", "TEAM_ID", "TEAM_NAME", TeamInsertStatement,
            [](const QVariant &key, const QString &name) {
                return ParamsOf({ { QStringLiteral("P_TEAM_ID"), key }, { QStringLiteral("P_TEAM_NAME"), name } });
            } },
        { "Employee", executeEmployeeGuide, "EMPLOYEE", "EMPLOYEE_ID", "FULLNAME", EmployeeInsertStatement,
            [](const QVariant &key, const QString &name) {
                return ParamsOf({ { QStringLiteral("P_EMPLOYEE_ID"), key }, { QStringLiteral("P_TEAM_ID"), 1 },
                    { QStringLiteral("P_FULLNAME"), name } });
            } },
    };
    m_dmr->CommitWork();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key),
                      name = QString::fromLatin1(c.nameField);
        m_messages.requests.clear();
        SecondSession other(m_data);
        ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.") + table, [&] {
            other.start([&](TDMR &session) {
                InsertUnderNewKey(session, key, QStringLiteral("ZOLT.") + table, [&](const QVariant &k) {
                    session.dbConnection()->Execute(c.insert(), c.params(k, QStringLiteral("Чужая")));
                });
            });
            EXPECT_TRUE(other.doneOrWaiting());
        });
        QVariant out;
        runGuide(c.run, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            ASSERT_EQ(g->L->State(), dsInsert);
            g->L->FieldByName(name)->SetValue(QStringLiteral("555"));
            g->actApply->trigger();
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        });
        ASSERT_TRUE(other.finished());
        EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        const QString count = QStringLiteral("select count(distinct %1) from ZOLT.%2 where %3 in ('555', 'Чужая')");
        EXPECT_EQ(seen(count.arg(key, table, name)).toInt(), 2) << "both rows, each under a key of its own";
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    }
}

// A register read as naming the post's source is stored while another workplace deletes that source, which nothing
// names yet: the deletion goes on, and the register's document is refused as a register naming a source the guide
// does not hold is, rather than stored under a source that is gone and missing from every list that finds documents
// through their source.
TEST_P(ConcurrencyGuides, ARegisterStoredUnderASourceAnotherWorkplaceDeletesIsNotStored)
{
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Почта')");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
         "values (1, '101', 'Петров', 'П.П.', 1)");
    m_dmr->CommitWork();
    const QDate today = Services::clock()->today();
    TPaymentRegister reg;
    ReadTextRegister(
        63, { QStringLiteral("15.01.2026;x;101;12,00") }, QStringLiteral("PAYMENT260115.txt"), 1, today, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    ASSERT_EQ(reg.payments.value(0).CustomerId, 1);
    SecondSession workplace(m_data);
    ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
    TRegisterStoreResult result;
    QVariant out;
    runGuide(executePaySourceGuide, 0, 0, out, [&](TfrmGuide *g) {
        ASSERT_TRUE(g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 1));
        // Held once the deletion has found nothing naming the source, just before the row goes.
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("delete from ZOLT.PAYSOURCE"), [&] {
            workplace.start([&](TDMR &session) {
                const QList<bool> asked = StoredRegisterDocs(session, reg, false);
                result = StoreRegister(session, reg, false, today, session.AccDate(), asked, asked);
            });
            EXPECT_TRUE(workplace.doneOrWaiting());
        });
        m_messages.answer(mrYes);
        g->actDeleteRecord->trigger();
    });
    ASSERT_TRUE(workplace.finished());
    EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();
    EXPECT_EQ(seen("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID = 1").toInt(), 0) << "deleted, as asked";
    EXPECT_EQ(result.storedDocs, 0);
    EXPECT_EQ(result.problems,
        QStringList { QStringLiteral("Не сохранен документ № 260115 от 15.01.2026: Источник платежа 1 не найден в "
                                     "справочнике \"Источники платежей\"") });
    EXPECT_EQ(seen("select count(*) from ZOLT.PAY_DOC").toInt(), 0);
    EXPECT_EQ(seen("select count(*) from ZOLT.PAYMENT").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyGuides, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
