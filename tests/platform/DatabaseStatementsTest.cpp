// Statements on both engines: every value bound (bytes byte for byte, texts with quotes and backslashes, dates
// as calendar values), each text prepared once and kept per connection, and the kept statements staying out of
// the way of results still being read, of schema changes and of transactions.
#include "AdoDataSet.h"
#include "DatabaseError.h"
#include "DatabaseFixture.h"

#include <QSqlRecord>

using namespace tarvik::test;

namespace {

// Builds the 256 byte values 0 through 255 in order, so a round trip shows whether any byte is
// altered, dropped or cut short, the zero byte and the bytes that are not valid UTF-8 included.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

// Tests that need the table ZOLT.V call makeTable themselves, so a test that binds only literal
// selects runs without it.
class DatabaseStatements : public DatabaseTest
{
protected:
    void makeTable()
    {
        const Dialect &d = *db->SqlDialect();
        // NAME, D and AMOUNT go through the dialect's columnType so each engine gets its own type
        // for the declared name; the byte column is named directly instead, BLOB on SQLite and
        // bytea on the server.
        db->Execute(QStringLiteral("CREATE TABLE ZOLT.V (ID INTEGER, NAME %1, B %2, D %3, AMOUNT %4)")
                        .arg(d.columnType(QStringLiteral("VARCHAR2(200)")),
                             isSqlite() ? QStringLiteral("BLOB") : QStringLiteral("bytea"),
                             d.columnType(QStringLiteral("DATE")), d.columnType(QStringLiteral("NUMBER(16,2)"))));
    }
};
TARVIK_DATABASE_SUITE(DatabaseStatements);

TEST_P(DatabaseStatements, BoundValuesComeBackUnchanged)
{
    makeTable();
    // The text gathers what breaks a value pasted into SQL: single and double quotes, single and
    // doubled backslashes, comment openers, a semicolon, a colon placeholder lookalike, a question
    // mark, dollar placeholders and dollar quoting, and Cyrillic letters; getting it back
    // unchanged shows it was bound rather than parsed.
    const QString text = QStringLiteral("O'Brien \"q\" \\ back\\\\slash \\' -- ; /* :P_NOT */ ? Иванов Ёжиков $1 $$");
    const QByteArray bytes = everyByte();
    // The parameters are created once with their types and reused for every row, only their values
    // changing; AMOUNT's scale of 2 matches the NUMBER(16,2) column.
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("ID"));
    params.CreateParam(ftString, QStringLiteral("NAME"));
    params.CreateParam(ftBlob, QStringLiteral("B"));
    params.CreateParam(ftDateTime, QStringLiteral("D"));
    params.CreateParam(ftFloat, QStringLiteral("AMOUNT")).SetNumericScale(2);
    struct Row
    {
        int id;
        QVariant name, bytes, date, amount;
    };
    // Row 1 has every value, with a leap-day date and time; row 2 binds only invalid variants, so
    // every column but ID is null; row 3 has an empty byte string, a far date without a time and a
    // one-cent negative, the smallest step at scale 2.
    const QList<Row> rows = {
        {1, text, bytes, QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)), 1234567.89},
        {2, QVariant(), QVariant(), QVariant(), QVariant()},
        {3, QStringLiteral("x"), QByteArray(), QDate(4712, 12, 31), -0.01},
    };
    const QString insert = QStringLiteral("insert into ZOLT.V (ID, NAME, B, D, AMOUNT) values (:ID, :NAME, :B, :D, :AMOUNT)");
    for (const Row &r : rows) {
        params.ParamByName(QStringLiteral("ID")).SetValue(r.id);
        params.ParamByName(QStringLiteral("NAME")).SetValue(r.name);
        params.ParamByName(QStringLiteral("B")).SetValue(r.bytes);
        params.ParamByName(QStringLiteral("D")).SetValue(r.date);
        params.ParamByName(QStringLiteral("AMOUNT")).SetValue(r.amount);
        // Execute returns the number of rows affected, one per insert.
        EXPECT_EQ(db->Execute(insert, params), 1);
    }

    QSqlQuery q = db->OpenQuery(QStringLiteral("select NAME, B, D, AMOUNT from ZOLT.V order by ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), text);
    EXPECT_EQ(q.value(1).toByteArray(), bytes);
    // The byte column must come back typed as bytes, not as a string the driver made of them.
    EXPECT_EQ(q.value(1).typeId(), QMetaType::QByteArray);
    // SQLite holds the date as text in the form shown; the server gives a timestamp whose date and
    // time must equal the bound ones.
    if (isSqlite()) {
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("2024-02-29 13:05:09"));
    } else {
        EXPECT_EQ(q.value(2).toDateTime().date(), QDate(2024, 2, 29));
        EXPECT_EQ(q.value(2).toDateTime().time(), QTime(13, 5, 9));
        EXPECT_EQ(q.value(2).toDateTime().timeSpec(), Qt::UTC) << "a calendar value, not a local time";
    }
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1234567.89);
    ASSERT_TRUE(q.next());
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(q.value(c).isNull()) << "column " << c;
    // Row 3: the empty byte string bound must stay an empty value and not turn into a null.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toByteArray(), QByteArray()) << "no bytes stay no bytes";
    EXPECT_FALSE(q.value(1).isNull()) << "an empty byte string is not a null";
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), -0.01);
    EXPECT_FALSE(q.next());

    // The values find their rows when bound for comparison too, byte for byte.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select ID from ZOLT.V where NAME = :N and B = :B"),
                              ParamsOf({{QStringLiteral("N"), text}, {QStringLiteral("B"), bytes}}))
                  .toInt(),
              1);
    // The half-open range from 29 February to 1 March takes in row 1's 13:05:09 on that day and
    // nothing else, row 3's date lying far beyond it, so a date bound for comparison matches the
    // stored date and time and the count is 1.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.V where D >= :FROM and D < :TILL"),
                              ParamsOf({{QStringLiteral("FROM"), QDate(2024, 2, 29)}, {QStringLiteral("TILL"), QDate(2024, 3, 1)}}))
                  .toInt(),
              1);

    // A dataset reads the same values typed by the columns.
    TADODataSet ds;
    ds.SetConnection(db.get());
    // The dataset binds ID through its own Params before Open, and its fields take their types
    // from the result's columns.
    ds.SetCommandText(QStringLiteral("select NAME, B, D, AMOUNT from ZOLT.V where ID = :ID"));
    ds.Params().ParamByName(QStringLiteral("ID")).SetValue(1);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), text);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("B"))->Value().toByteArray(), bytes);
    const QDateTime d = ds.FieldByName(QStringLiteral("D"))->Value().toDateTime();
    EXPECT_EQ(d.date(), QDate(2024, 2, 29));
    EXPECT_EQ(d.time(), QTime(13, 5, 9));
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("AMOUNT"))->AsFloat(), 1234567.89);
}

TEST_P(DatabaseStatements, NoValueEntersTheStatementText)
{
    const QString secret = QStringLiteral("it's a secret");
    // CONCAT with an empty literal puts the parameter inside an expression; the value returned
    // shows it went through the binding intact.
    EXPECT_EQ(db->SelectValue(QStringLiteral("select CONCAT(:P_SECRET, '')"), ParamsOf({{QStringLiteral("P_SECRET"), secret}}))
                  .toString(),
              secret);
    if (isSqlite())
        return; // SQLite keeps no list of statements to look in; it is given the values by its binding calls.
    QStringList statements;
    // On the server, pg_prepared_statements lists the text of each statement prepared in this
    // session, so the bound value may be looked for there.
    QSqlQuery q = db->OpenQuery(QStringLiteral("select statement from pg_prepared_statements"));
    while (q.next())
        statements << q.value(0).toString();
    const QString all = statements.join(QLatin1Char('\n'));
    // The named parameter :P_SECRET must appear as the server's positional $1, and the value
    // nowhere in any listed text.
    EXPECT_TRUE(all.contains(QStringLiteral("CONCAT($1, '')"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("secret"))) << all.toStdString();
}

TEST_P(DatabaseStatements, ATextRunAgainIsPreparedOnce)
{
    makeTable();
    // :ID appears twice in one text; after the inserts below, ID 1 matches IDs 1 and 2, so the
    // count is 2.
    const QString select = QStringLiteral("select count(*) from ZOLT.V where ID = :ID or ID = :ID + 1");
    // Counts are taken relative to start, since the connection may already hold prepared
    // statements.
    const int start = db->PreparedStatementCount();
    for (int i = 0; i < 3; ++i)
        db->SelectValue(select, ParamsOf({{QStringLiteral("ID"), i}}));
    EXPECT_EQ(db->PreparedStatementCount(), start + 1) << "three runs, one text";

    // A command run three times with the same text adds one more preparation, making start + 2,
    // and the select run again afterwards adds none.
    TADOCommand insert(db.get());
    insert.SetCommandText(QStringLiteral("insert into ZOLT.V (ID, NAME) values (:ID, :NAME)"));
    for (int i = 0; i < 3; ++i) {
        insert.Parameters.ParamByName(QStringLiteral("ID")).SetValue(i);
        insert.Parameters.ParamByName(QStringLiteral("NAME")).SetValue(QStringLiteral("n%1").arg(i));
        insert.Execute();
    }
    EXPECT_EQ(db->PreparedStatementCount(), start + 2);
    EXPECT_EQ(db->SelectValue(select, ParamsOf({{QStringLiteral("ID"), 1}})).toInt(), 2);
    EXPECT_EQ(db->PreparedStatementCount(), start + 2);

    // A change of the schema lets every kept statement go; so does a disconnect.
    db->Execute(db->SqlDialect()->createIndex(QStringLiteral("V_ID"), QStringLiteral("V"), QStringLiteral("ID")));
    // The count is read again after the index is created, so the select that follows shows up as
    // exactly one new preparation.
    const int afterIndex = db->PreparedStatementCount();
    db->SelectValue(select, ParamsOf({{QStringLiteral("ID"), 1}}));
    EXPECT_EQ(db->PreparedStatementCount(), afterIndex + 1);
    db->Close();
    db->Open();
    // After reopening, two runs of the same text with different values must add only one
    // preparation.
    const int reopened = db->PreparedStatementCount();
    db->SelectValue(select, ParamsOf({{QStringLiteral("ID"), 1}}));
    db->SelectValue(select, ParamsOf({{QStringLiteral("ID"), 2}}));
    EXPECT_EQ(db->PreparedStatementCount(), reopened + 1);
}

TEST_P(DatabaseStatements, KeptStatementsLeaveEarlierResultsAlone)
{
    makeTable();
    for (int i = 1; i <= 3; ++i)
        db->Execute(QStringLiteral("insert into ZOLT.V (ID, NAME) values (:ID, :NAME)"),
                    ParamsOf({{QStringLiteral("ID"), i}, {QStringLiteral("NAME"), QStringLiteral("n%1").arg(i)}}));
    const QString text = QStringLiteral("select ID, NAME from ZOLT.V where ID >= :FROM order by ID");
    // The outer result stays open while the same text runs again with FROM 3; the outer loop must
    // still read n1, n2 and n3, so running the kept statement again must not disturb rows not yet
    // read.
    QSqlQuery outer = db->OpenQuery(text, ParamsOf({{QStringLiteral("FROM"), 1}}));
    QStringList seen;
    while (outer.next()) {
        seen << outer.value(1).toString();
        // The same text again while the first result is being read.
        QSqlQuery inner = db->OpenQuery(text, ParamsOf({{QStringLiteral("FROM"), 3}}));
        ASSERT_TRUE(inner.next());
        EXPECT_EQ(inner.value(0).toInt(), 3);
        EXPECT_FALSE(inner.next());
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
}

TEST_P(DatabaseStatements, AKeptStatementFollowsATableAnotherSessionChanged)
{
    makeTable();
    db->Execute(QStringLiteral("insert into ZOLT.V (ID) values (1)"));
    const QString text = QStringLiteral("select * from ZOLT.V where ID = :ID");
    // A select of every column first returns V's five columns, and its statement text is kept.
    EXPECT_EQ(db->OpenQuery(text, ParamsOf({{QStringLiteral("ID"), 1}})).record().count(), 5);
    // A second connection adds a column, so running the kept text again must return six columns,
    // EXTRA included, and still find the row.
    auto other = connect();
    other->Execute(QStringLiteral("ALTER TABLE ZOLT.V ADD EXTRA INTEGER"));
    QSqlQuery q = db->OpenQuery(text, ParamsOf({{QStringLiteral("ID"), 1}}));
    EXPECT_EQ(q.record().count(), 6);
    EXPECT_TRUE(q.next());
}

TEST_P(DatabaseStatements, ParametersWhoseTypeTheTextDoesNotTellKeepTheTransaction)
{
    makeTable();
    db->BeginTrans();
    db->Execute(QStringLiteral("insert into ZOLT.V (ID) values (1)"));
    // :B is null and is used only in a comparison with IS NULL, and select :A gives :A no type
    // from its context.
    const TParams params = ParamsOf({{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QVariant()}});
    // CONCAT skips the null :B, and the CASE adds 'null' because :B is null, giving "anull".
    EXPECT_EQ(db->SelectValue(QStringLiteral("select CONCAT(:A, :B, CASE WHEN :B IS NULL THEN 'null' END)"), params)
                  .toString(),
              QStringLiteral("anull"));
    EXPECT_EQ(db->SelectValue(QStringLiteral("select :A"), params).toString(), QStringLiteral("a"));
    // The commit and the count of 1 show that neither select failed inside the transaction and
    // cost it the insert.
    db->CommitTrans();
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.V")).toInt(), 1);
}

TEST_P(DatabaseStatements, OneStatementAtATime)
{
    makeTable();
    // Two statements joined by a semicolon are refused as a whole; the count of 0 below shows the
    // insert before the semicolon did not run either.
    const QString message =
        failureOf([&] { db->Execute(QStringLiteral("insert into ZOLT.V (ID) values (1); delete from ZOLT.V")); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.V")).toInt(), 0);
    // A trailing semicolon followed by spaces still makes one statement, which runs and inserts
    // one row.
    EXPECT_EQ(db->Execute(QStringLiteral("insert into ZOLT.V (ID) values (1);  ")), 1);
}

// A value past what its column keeps is refused by the server alone (the embedded engine keeps it as it comes), in
// the operator's words rather than the server's English.
TEST_P(DatabaseStatements, AValuePastItsColumnIsRefusedInTheOperatorsWords)
{
    makeTable();
    db->Execute(QStringLiteral("CREATE TABLE ZOLT.SHORT (CODE %1, DAY %2)")
                    .arg(db->SqlDialect()->columnType(QStringLiteral("VARCHAR2(3)")),
                        db->SqlDialect()->columnType(QStringLiteral("DATE"))));
    struct Case
    {
        const char *sql;
        const char *serverSays;
    };
    // NUMBER(16,2) keeps 14 digits before the point, and 1e15 needs 16; 'ABCD' has four characters
    // for a three-character column.
    const Case cases[] = {
        { "insert into ZOLT.V (ID, AMOUNT) values (1, 1e15)", "число больше, чем помещается в поле базы данных" },
        { "insert into ZOLT.SHORT (CODE) values ('ABCD')", "текст длиннее, чем помещается в поле базы данных" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // failureOf gives the message of the raised error and is empty when nothing was raised, so
        // SQLite must accept both values and the server must report each one in exactly the
        // expected text.
        EXPECT_EQ(failureOf([&] { db->Execute(QString::fromUtf8(c.sql)); }),
            isSqlite() ? QString() : QString::fromUtf8(c.serverSays));
    }
    if (isSqlite())
        return;
    // Only the server reads these as a date, a number or a quotient at all.
    const Case serverOnly[] = {
        { "select 1 / 0", "деление на ноль" },
        { "select cast('abc' as numeric)", "тип значения не подходит к полю" },
        { "select make_date(2026, 13, 1)", "дата вне пределов, которые хранит база данных" },
    };
    for (const auto &c : serverOnly) {
        SCOPED_TRACE(c.sql);
        // Division by zero, a text that is not a number cast to numeric, and month 13 each must
        // come back as their exact expected message.
        EXPECT_EQ(failureOf([&] { db->SelectValue(QString::fromUtf8(c.sql)); }), QString::fromUtf8(c.serverSays));
    }
}
