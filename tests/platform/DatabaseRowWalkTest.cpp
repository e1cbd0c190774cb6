// Rows walked as the engine's library holds them, on both engines: each kind of cell read right and a null told
// from an empty text, the engine's refusal raised with its message, the statement hooks told, and a walk living
// beside other queries of the same connection, the Qt driver's own included.
#include "DatabaseError.h"
#include "DatabaseFixture.h"
#include "DriverHandle.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <optional>

using namespace tarvik::test;

class DatabaseRowWalk : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        const Dialect &d = *db->SqlDialect();
        db->Execute(QStringLiteral("CREATE TABLE ZOLT.W (ID INTEGER, NAME %1, AMOUNT %2, BIG %3)")
                        .arg(d.columnType(QStringLiteral("VARCHAR2(40)")), d.columnType(QStringLiteral("NUMBER(16,2)")),
                            d.columnType(QStringLiteral("NUMBER(18)"))));
        db->Execute(QStringLiteral("insert into ZOLT.W (ID, NAME, AMOUNT, BIG) values (1, 'Ёжиков Пётр', 1234.56, "
                                   "4000000000)"));
        db->Execute(QStringLiteral("insert into ZOLT.W (ID, NAME, AMOUNT, BIG) values (2, '', -0.01, -7)"));
        db->Execute(QStringLiteral("insert into ZOLT.W (ID, NAME, AMOUNT, BIG) values (3, NULL, NULL, NULL)"));
    }

    QList<int> walkedIds()
    {
        QList<int> ids;
        db->WalkRows(QStringLiteral("select ID from ZOLT.W order by ID"),
            [&](const TRowView &row) { ids << int(row.integer(0)); });
        return ids;
    }

    // The Qt driver's own connection under the tested one.
    QSqlDatabase qtDatabase() const
    {
        const QVariant handle = db->DriverHandle();
        for (const QString &name : QSqlDatabase::connectionNames()) {
            const QSqlDatabase candidate = QSqlDatabase::database(name, false);
            const QVariant other = candidate.isOpen() ? candidate.driver()->handle() : QVariant();
            if (isSqlite() ? sqliteHandleOf(other) && sqliteHandleOf(other) == sqliteHandleOf(handle)
                           : postgresHandleOf(other) && postgresHandleOf(other) == postgresHandleOf(handle))
                return candidate;
        }
        return {};
    }

    const QList<int> allIds { 1, 2, 3 };
};
TARVIK_DATABASE_SUITE(DatabaseRowWalk);

TEST_P(DatabaseRowWalk, CellsComeAsTheyAreStored)
{
    struct Expected
    {
        std::optional<QByteArray> name; // UTF-8; none for a null
        std::optional<double> amount;
        qint64 amountWhole;
        std::optional<qint64> big;
    };
    const QList<Expected> expected = {
        { QStringLiteral("Ёжиков Пётр").toUtf8(), 1234.56, 1234, 4000000000LL },
        { QByteArray(""), -0.01, 0, -7 },
        { std::nullopt, std::nullopt, 0, std::nullopt },
    };
    int at = 0;
    const qint64 rows = db->WalkRows(
        QStringLiteral("select ID, NAME, AMOUNT, BIG from ZOLT.W order by ID"), [&](const TRowView &row) {
            ASSERT_LT(at, expected.size());
            const Expected &e = expected.at(at++);
            SCOPED_TRACE(at);
            EXPECT_FALSE(row.isNull(0));
            EXPECT_EQ(row.integer(0), at);
            EXPECT_EQ(row.number(0), double(at));
            EXPECT_EQ(row.isNull(1), !e.name);
            EXPECT_EQ(QByteArray(row.text(1).data(), qsizetype(row.text(1).size())), e.name.value_or(QByteArray()));
            EXPECT_EQ(row.isNull(2), !e.amount);
            EXPECT_DOUBLE_EQ(row.number(2), e.amount.value_or(0));
            EXPECT_EQ(row.integer(2), e.amountWhole);
            EXPECT_EQ(row.isNull(3), !e.big);
            EXPECT_EQ(row.integer(3), e.big.value_or(0));
            EXPECT_EQ(row.number(3), double(e.big.value_or(0)));
        });
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(at, 3);
}

TEST_P(DatabaseRowWalk, FailuresRaiseTheEnginesMessageAndHooksAreTold)
{
    QStringList told;
    db->OnWillExecute
        = [&](TADOConnection &, const TExecuteInfo &info) { told << QStringLiteral("will ") + info.CommandText; };
    db->OnExecuteComplete = [&](TADOConnection &, double, const QString &error, TEventStatus status) {
        told << (status == TEventStatus::esOK ? QStringLiteral("ok") : QStringLiteral("error ") + error);
    };
    const QString bad = QStringLiteral("select NOPE from ZOLT.W");
    const QString message = failureOf([&] { db->WalkRows(bad, [](const TRowView &) {}); });
    EXPECT_TRUE(message.contains(QLatin1String("nope"), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_EQ(walkedIds(), allIds);
    ASSERT_EQ(told.size(), 4);
    EXPECT_EQ(told.at(0), QStringLiteral("will ") + bad);
    EXPECT_EQ(told.at(1), QStringLiteral("error ") + message);
    EXPECT_EQ(told.at(3), QStringLiteral("ok"));

    // A walk binds nothing: a parameter is refused before anything runs.
    told.clear();
    EXPECT_FALSE(failureOf([&] {
        db->WalkRows(QStringLiteral("select ID from ZOLT.W where ID = :P_ID"), [](const TRowView &) {});
    }).isEmpty());
    EXPECT_TRUE(told.isEmpty());

    // A reader that stops the walk by raising leaves the engine ready: the statement is let go of, so that even
    // the table it read can be dropped.
    struct Stop
    {
    };
    EXPECT_THROW(
        db->WalkRows(QStringLiteral("select ID from ZOLT.W order by ID"), [](const TRowView &) { throw Stop(); }),
        Stop);
    EXPECT_EQ(told.last(), QStringLiteral("ok"));
    EXPECT_EQ(walkedIds(), allIds);
    EXPECT_NO_THROW(db->Execute(QStringLiteral("DROP TABLE ZOLT.W")));
}

TEST_P(DatabaseRowWalk, OtherQueriesOfTheConnectionRunBesideAWalk)
{
    // The program's own statements inside a walk, read and written, and a walk inside a query being read.
    QList<int> outer;
    db->WalkRows(QStringLiteral("select ID from ZOLT.W order by ID"), [&](const TRowView &row) {
        outer << int(row.integer(0));
        EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.W")).toInt(), 3);
        db->Execute(QStringLiteral("update ZOLT.W set BIG = 0 where ID = 3"));
        EXPECT_EQ(walkedIds(), allIds);
    });
    EXPECT_EQ(outer, allIds);
    QSqlQuery q = db->OpenQuery(QStringLiteral("select ID from ZOLT.W order by ID"));
    QList<int> read;
    while (q.next()) {
        read << q.value(0).toInt();
        EXPECT_EQ(walkedIds(), allIds);
    }
    EXPECT_EQ(read, allIds);

    // The Qt driver's query read row by row (the server's driver reads a forward-only answer so): a walk started
    // meanwhile must not take the connection from under it. The server's connection sends one statement at a
    // time, so the walk is refused there, with the rows left to the query; the embedded engine runs both.
    QSqlDatabase qt = qtDatabase();
    ASSERT_TRUE(qt.isValid());
    {
        QSqlQuery pending(qt);
        pending.setForwardOnly(true);
        ASSERT_TRUE(pending.exec(QStringLiteral("select ID from ZOLT.W order by ID")));
        ASSERT_TRUE(pending.next());
        read = { pending.value(0).toInt() };
        QList<int> walked;
        const QString message = failureOf([&] {
            db->WalkRows(QStringLiteral("select ID from ZOLT.W order by ID"),
                [&](const TRowView &row) { walked << int(row.integer(0)); });
        });
        if (isSqlite()) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(walked, allIds);
        } else {
            EXPECT_FALSE(message.isEmpty());
            EXPECT_TRUE(walked.isEmpty());
        }
        while (pending.next())
            read << pending.value(0).toInt();
        EXPECT_EQ(read, allIds);
    }
    // The query let go of, the connection walks again.
    EXPECT_EQ(walkedIds(), allIds);
}
