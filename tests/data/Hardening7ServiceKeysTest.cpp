// The rows that bill or credit by a service hold it by foreign keys on both engines. A database made before the keys
// is brought up by the structure update, which names a payment, a subscription, a period or a one-off charge of a
// service that is gone and changes nothing; put right, the update declares the keys, and a service such a row names
// is no longer deleted.
#include "DataFixture.h"
#include "DatabaseError.h"
#include "DbSchema.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

QString h7KeysFailureOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return {};
}

const char *const h7KeysNames[]
    = { "FK_PAYMENT_TO_SERV", "FK_SUBSCR_SERV_TO_SERV", "FK_SUBSCR_HIST_TO_SERV", "FK_SINGLE_SERV_TO_SERV" };

class Hardening7ServiceKeys : public ::testing::TestWithParam<TestEngine>
{
protected:
    // A database as the versions before these keys left it, logged on as the schema's owner: on the embedded engine
    // one made by the steps before it declared any key, on the server a current one without the four.
    std::unique_ptr<TDMR> databaseBeforeTheKeys(const DataFixture &data)
    {
        if (GetParam() == TestEngine::PostgreSQL) {
            auto dmr = data.makeReadyDmr();
            EXPECT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
            for (const char *name : h7KeysNames) {
                const DbSchema::ForeignKey *key = nullptr;
                for (const DbSchema::ForeignKey &f : DbSchema::foreignKeys())
                    if (f.name == QLatin1String(name))
                        key = &f;
                EXPECT_NE(key, nullptr) << name;
                if (key)
                    dmr->dbConnection()->Execute(
                        QStringLiteral("alter table ZOLT.%1 drop constraint %2").arg(key->table, key->name));
            }
            dmr->dbConnection()->Execute(
                QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = '202612171300' where MODULE_ID = 1"));
            return dmr;
        }
        QDir().mkpath(QFileInfo(data.sqliteFile()).absolutePath());
        {
            TADOConnection c;
            c.SetCreateIfMissing(true);
            c.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(data.sqliteFile()));
            c.Open();
            c.Execute(QStringLiteral("create table ZOLT.T (X integer)"));
            c.Execute(QStringLiteral("drop table ZOLT.T"));
        }
        auto dmr = data.makeDmr();
        dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
        EXPECT_TRUE(dmr->Get_DatabaseConnectStatus());
        dmr->CreateBaseSchema();
        EXPECT_TRUE(dmr->RunUpgradeSteps(69));
        return dmr;
    }

    void exec(TDMR &dmr, const QString &sql) { dmr.dbConnection()->Execute(sql); }
};

} // namespace

TEST_P(Hardening7ServiceKeys, ARowOfAServiceThatIsGoneIsNamedAndTheUpdateThenDeclaresTheKeys)
{
    const struct
    {
        const char *table, *row, *named;
    } cases[] = {
        { "PAYMENT",
            "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) values "
            "(4, 1, 1, 99, '2024-03-10 00:00:00', 31)",
            "запись PAYMENT (PAYMENT_ID = 4) ссылается на запись SERV (SERV_ID = 99), которой нет: внешний ключ "
            "FK_PAYMENT_TO_SERV" },
        { "SUBSCR_SERV",
            "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (4, 1, 99, 0)",
            "запись SUBSCR_SERV (SUBSCR_SERV_ID = 4) ссылается на запись SERV (SERV_ID = 99), которой нет: внешний "
            "ключ FK_SUBSCR_SERV_TO_SERV" },
        { "SUBSCR_HIST",
            "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SERV_ID, DATE_FROM, DATE_TO) values "
            "(4, 1, 99, '2024-01-10 00:00:00', '2024-01-31 00:00:00')",
            "запись SUBSCR_HIST (SUBSCR_HIST_ID = 4) ссылается на запись SERV (SERV_ID = 99), которой нет: внешний "
            "ключ FK_SUBSCR_HIST_TO_SERV" },
        { "SINGLE_SERV",
            "insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) values "
            "(4, 1, 99, '2024-03-10 00:00:00')",
            "запись SINGLE_SERV (SINGLESERV_ID = 4) ссылается на запись SERV (SERV_ID = 99), которой нет: внешний "
            "ключ FK_SINGLE_SERV_TO_SERV" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        DataFixture data { GetParam() };
        ASSERT_TRUE(data.isValid()) << data.error().toStdString();
        data.skipInvariant(Invariant::References, "the row names a service that is gone: the update is to refuse it");
        data.skipInvariant(Invariant::PaymentLists, "the payment's customer and document are never made");
        auto dmr = databaseBeforeTheKeys(data);
        ASSERT_TRUE(dmr->Get_DatabaseConnectStatus());
        exec(*dmr,
            QStringLiteral("insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (1, 'Базовый')"));
        exec(*dmr,
            QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) values "
                           "(10, 'Абонплата', 0, 1)"));
        exec(*dmr, QString::fromUtf8(c.row));
        dmr->CommitWork();
        EXPECT_FALSE(dmr->UpdateDbStructure());
        EXPECT_TRUE(dmr->LastUpgradeError().contains(QString::fromUtf8(c.named)))
            << dmr->LastUpgradeError().toStdString();
        EXPECT_FALSE(dmr->IsDbVersionCurrent());
        EXPECT_EQ(dmr->dbConnection()
                      ->SelectValue(QStringLiteral("select count(*) from ZOLT.%1").arg(QLatin1String(c.table)))
                      .toInt(),
            1)
            << "the row is kept as it is";

        // Put right, the update goes through and the key holds the service.
        exec(*dmr, QStringLiteral("update ZOLT.%1 set SERV_ID = 10").arg(QLatin1String(c.table)));
        dmr->CommitWork();
        ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
        EXPECT_TRUE(dmr->IsDbVersionCurrent());
        dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        if (!dmr->Get_DatabaseConnectStatus()) // an embedded database made here has no users yet
            dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
        ASSERT_TRUE(dmr->Get_DatabaseConnectStatus());
        EXPECT_FALSE(h7KeysFailureOf([&] { exec(*dmr, QStringLiteral("delete from ZOLT.SERV where SERV_ID = 10")); })
                         .isEmpty());
        EXPECT_EQ(dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.SERV where SERV_ID = 10"))
                      .toInt(),
            1);
        EXPECT_FALSE(h7KeysFailureOf([&] {
            exec(*dmr, QStringLiteral("update ZOLT.%1 set SERV_ID = 98").arg(QLatin1String(c.table)));
        }).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7ServiceKeys, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
