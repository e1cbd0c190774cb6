// The office database on both engines: the structure update keeps the rows it need not change, the embedded
// database declares the server's foreign keys (a fresh one, and an existing one the update brings up, unless a row
// breaks one), and a command's text longer than its column is refused before anything is written.
#include "DataFixture.h"
#include "DatabaseError.h"
#include "DbSchema.h"

#include <QSqlRecord>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The message of the database error the function raises; empty when it raises none.
QString failureOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return {};
}

class DatabaseViews
{
protected:
    // A list as a failure shows it.
    static std::string lines(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

    static void exec(TDMR &dmr, const char *sql) { dmr.dbConnection()->Execute(QString::fromUtf8(sql)); }

    // Every row of every table, each as its values in column order, sorted within its table; the version stamp is
    // left out where a test brings an unstamped database up.
    static QStringList allRows(TDMR &dmr, bool withStamp = true)
    {
        TADOConnection &c = *dmr.dbConnection();
        const bool sqlite = c.SqlDialect()->engine() == Dialect::Engine::SQLite;
        QStringList tables;
        QSqlQuery q
            = c.OpenQuery(sqlite ? QStringLiteral("select upper(name) from ZOLT.sqlite_master where type = 'table' "
                                                  "order by 1")
                                 : QStringLiteral("select upper(table_name) from information_schema.tables where "
                                                  "table_schema = 'zolt' and table_type = 'BASE TABLE' order by 1"));
        while (q.next())
            tables << q.value(0).toString();
        QStringList out;
        for (const QString &t : std::as_const(tables)) {
            if (!withStamp && t == QLatin1String("DB_VERSION"))
                continue;
            QStringList rows;
            QSqlQuery r = c.OpenQuery(QStringLiteral("select * from ZOLT.") + t);
            while (r.next()) {
                QStringList values;
                for (int i = 0; i < r.record().count(); ++i)
                    values << (r.isNull(i) ? QStringLiteral("null") : r.value(i).toString());
                rows << t + QLatin1Char(' ') + values.join(QLatin1Char('|'));
            }
            rows.sort();
            out << rows;
        }
        return out;
    }

    // The foreign keys the database declares, as "TABLE.COLUMN>REFTABLE.REFCOLUMN", sorted.
    static QStringList declaredForeignKeys(TDMR &dmr)
    {
        TADOConnection &c = *dmr.dbConnection();
        QStringList keys;
        if (c.SqlDialect()->engine() == Dialect::Engine::SQLite) {
            QSqlQuery t = c.OpenQuery(QStringLiteral("select name from ZOLT.sqlite_master where type = 'table'"));
            QStringList tables;
            while (t.next())
                tables << t.value(0).toString();
            for (const QString &table : std::as_const(tables)) {
                QSqlQuery f = c.OpenQuery(QStringLiteral("select \"from\", \"table\", \"to\" from "
                                                         "pragma_foreign_key_list(:P_T, 'ZOLT')"),
                    ParamsOf({ { QStringLiteral("P_T"), table } }));
                while (f.next())
                    keys << QStringLiteral("%1.%2>%3.%4")
                                .arg(table.toUpper(), f.value(0).toString().toUpper(), f.value(1).toString().toUpper(),
                                    f.value(2).toString().toUpper());
            }
            keys.sort();
            return keys;
        }
        // The catalogue itself: the information schema shows a constraint's columns to the table's owner only.
        QSqlQuery f = c.OpenQuery(QStringLiteral(
            "select upper(t.relname), upper(a.attname), upper(r.relname), upper(ra.attname) from pg_constraint k "
            "join pg_class t on t.oid = k.conrelid join pg_namespace n on n.oid = t.relnamespace "
            "join pg_class r on r.oid = k.confrelid "
            "join pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1] "
            "join pg_attribute ra on ra.attrelid = k.confrelid and ra.attnum = k.confkey[1] "
            "where k.contype = 'f' and n.nspname = 'zolt'"));
        while (f.next())
            keys << QStringLiteral("%1.%2>%3.%4")
                        .arg(
                            f.value(0).toString(), f.value(1).toString(), f.value(2).toString(), f.value(3).toString());
        keys.sort();
        return keys;
    }

    static QStringList serverForeignKeys()
    {
        QStringList keys;
        for (const DbSchema::ForeignKey &f : DbSchema::foreignKeys())
            keys << QStringLiteral("%1.%2>%3.%4").arg(f.table, f.columns, f.refTable, f.refColumns);
        keys.sort();
        return keys;
    }

    // An embedded database as the versions before the foreign keys made it: every step, none of the keys.
    static std::unique_ptr<TDMR> olderEmbeddedDatabase(const DataFixture &data)
    {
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
        EXPECT_EQ(lines(declaredForeignKeys(*dmr)), std::string());
        return dmr;
    }

    static QString declarations(TDMR &dmr)
    {
        QStringList out;
        QSqlQuery q = dmr.dbConnection()->OpenQuery(
            QStringLiteral("select sql from ZOLT.sqlite_master where sql is not null order by name"));
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char('\n'));
    }

    // A company with two customers and a ticket of a team, as an office holds them.
    static void office(TDMR &dmr)
    {
        for (const char *sql :
            { "insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Почта', 0)",
                "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (5, '001', 'Лесная')",
                "insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO) values (7, 5, '5')",
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, CUST_CODE, HOUSE_ID, FLAT_NO, SURNAME, "
                "COMPANY_ID) "
                "values (1, '1001', '001.5.2', 7, '2', 'Ковалёв', 5)",
                // A code an earlier update wrote in its own form.
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, CUST_CODE, HOUSE_ID, FLAT_NO, SURNAME, "
                "COMPANY_ID) "
                "values (2, '1002', '001.5.3.', 7, '3', 'Лис', 5)",
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, CUST_CODE, HOUSE_ID, FLAT_NO, SURNAME) "
                "values (3, '1003', null, 7, '4', 'Бобр')",
                "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Монтажники')",
                "insert into ZOLT.TICKET (TICKET_ID, TICKET_NO, CUSTOMER_ID, TEAM_ID, TICKET_DATE) "
                "values (1, 1, 1, 2, '2024-06-03 00:00:00')" })
            exec(dmr, sql);
    }
};

class LinksDatabase : public ::testing::TestWithParam<TestEngine>, protected DatabaseViews
{
protected:
    void SetUp() override { ASSERT_TRUE(m_data.isValid()) << m_data.error().toStdString(); }

    DataFixture m_data { GetParam() };
};

// The foreign keys an existing database is given are the embedded engine's matter: the server has declared its
// own from the first.
class LinksEmbeddedDatabase : public ::testing::Test, protected DatabaseViews
{
protected:
    DataFixture m_data { TestEngine::SQLite };
};

TEST_P(LinksDatabase, TheStructureUpdateKeepsEveryRowItNeedNotChange)
{
    auto dmr = m_data.makeReadyDmr();
    office(*dmr);
    const QStringList before = allRows(*dmr);
    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(lines(allRows(*dmr)), lines(before));
    const auto code = [&dmr](int customer) {
        return dmr->dbConnection()->SelectValue(
            QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(customer));
    };
    EXPECT_EQ(code(1).toString(), QStringLiteral("001.5.2")) << "the card's form stays";
    EXPECT_TRUE(code(3).isNull());
}

TEST_P(LinksDatabase, AFreshDatabaseDeclaresTheServersForeignKeys)
{
    auto dmr = m_data.makeReadyDmr();
    EXPECT_EQ(lines(declaredForeignKeys(*dmr)), lines(serverForeignKeys()));
    EXPECT_EQ(serverForeignKeys().size(), 26);
}

TEST_F(LinksEmbeddedDatabase, AnExistingDatabaseGetsTheForeignKeysAndKeepsItsRows)
{
    auto dmr = olderEmbeddedDatabase(m_data);
    office(*dmr);
    QStringList before = allRows(*dmr, false);
    ASSERT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(lines(declaredForeignKeys(*dmr)), lines(serverForeignKeys()));
    // The rows kept, beside the ".202" series the update gives each organisation but 0.
    QStringList after = allRows(*dmr, false);
    before << QStringLiteral("ERIP_DOC_SERIES 1|0") << QStringLiteral("ERIP_DOC_SERIES 5|0");
    before.sort();
    after.sort();
    EXPECT_EQ(lines(after), lines(before));
    EXPECT_EQ(dmr->dbConnection()->SelectValue(QStringLiteral("PRAGMA ZOLT.integrity_check")).toString(),
        QStringLiteral("ok"));

    // The keys hold on the next logon, as the server's do.
    dmr->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString(), QStringLiteral("TEST"));
    ASSERT_TRUE(dmr->Get_DatabaseConnectStatus());
    TADOConnection &c = *dmr->dbConnection();
    EXPECT_EQ(failureOf([&] { c.Execute(QStringLiteral("delete from ZOLT.COMPANY where COMPANY_ID = 5")); }),
        QString::fromUtf8(ReferenceRefusalText));
    EXPECT_EQ(failureOf([&] { c.Execute(QStringLiteral("update ZOLT.TICKET set TEAM_ID = 9 where TICKET_ID = 1")); }),
        QString::fromUtf8(ReferenceRefusalText));
    EXPECT_EQ(c.SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER where COMPANY_ID = 5")).toInt(), 2);
}

TEST_F(LinksEmbeddedDatabase, ARowBreakingAForeignKeyIsNamedAndTheUpdateChangesNothing)
{
    auto dmr = olderEmbeddedDatabase(m_data);
    office(*dmr);
    // A customer of a company deleted while nothing refused it.
    exec(*dmr, "update ZOLT.CUSTOMER set COMPANY_ID = 9 where CUSTOMER_ID = 2");
    const QStringList rows = allRows(*dmr);
    const QString schema = declarations(*dmr);
    EXPECT_FALSE(dmr->UpdateDbStructure());
    const QString error = dmr->LastUpgradeError();
    EXPECT_TRUE(error.contains(QStringLiteral("запись CUSTOMER (CUSTOMER_ID = 2) ссылается на запись COMPANY "
                                              "(COMPANY_ID = 9), которой нет")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("FK_COMPANY_TO_CUSTOMER"))) << error.toStdString();
    EXPECT_EQ(lines(allRows(*dmr)), lines(rows));
    EXPECT_EQ(declarations(*dmr), schema);
    EXPECT_FALSE(dmr->IsDbVersionCurrent());

    // Put right, the update goes through.
    exec(*dmr, "update ZOLT.CUSTOMER set COMPANY_ID = 5 where CUSTOMER_ID = 2");
    EXPECT_TRUE(dmr->UpdateDbStructure()) << dmr->LastUpgradeError().toStdString();
    EXPECT_EQ(lines(declaredForeignKeys(*dmr)), lines(serverForeignKeys()));
}

TEST_P(LinksDatabase, ACommandsTextLongerThanItsColumnIsRefusedBeforeAnythingIsWritten)
{
    auto dmr = m_data.makeReadyDmr();
    office(*dmr);
    exec(*dmr,
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (2, 'Касса', 0, 0)");
    const auto count = [&dmr](const char *table) {
        return dmr->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table))
            .toInt();
    };
    const QString fits(15, QChar(u'Ж'));
    const QString tooLong(20, QLatin1Char('7'));
    int paymentId = 0;
    EXPECT_FALSE(dmr->newSingleCustomerPayment(1, 2, paymentId, QString(), 10, QDate(2024, 6, 3), tooLong, -1));
    EXPECT_EQ(dmr->LastCommandError(), TextTooLongMessage(QStringLiteral("PAY_DOC_NO"), 15));
    EXPECT_EQ(count("PAY_DOC"), 0);
    EXPECT_EQ(count("PAYMENT"), 0);

    // A text as long as its column, in letters of two bytes, is written.
    EXPECT_TRUE(dmr->newSingleCustomerPayment(1, 2, paymentId, QString(), 10, QDate(2024, 6, 3), fits, -1))
        << dmr->LastCommandError().toStdString();
    EXPECT_EQ(dmr->dbConnection()->SelectValue(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString(), fits);

    // The same refusal for a statement that writes several rows, a later one too long.
    EXPECT_EQ(failureOf([&] {
        dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (?, ?), (?, ?)"),
            ParamsOf({ { QStringLiteral("1"), 3 }, { QStringLiteral("2"), QStringLiteral("Связь") },
                { QStringLiteral("3"), 4 }, { QStringLiteral("4"), QString(121, QLatin1Char('x')) } }));
    }),
        TextTooLongMessage(QStringLiteral("TEAM_NAME"), 120));
    EXPECT_EQ(count("TEAM"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinksDatabase, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
