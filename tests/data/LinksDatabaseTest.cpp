// The office database on both engines: the structure update keeps the rows it need not change.
#include "DataFixture.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Links, LinksDatabase, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
