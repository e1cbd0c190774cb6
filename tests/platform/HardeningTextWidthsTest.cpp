// A text longer than its column: the embedded engine would keep it whole and the server refuse it row by row. Both
// refuse the whole change before anything is written, with one message naming the column and its width.
#include "AdoDataSet.h"
#include "ClientDataSet.h"
#include "DataSetProvider.h"
#include "DatabaseFixture.h"

namespace {

// SetUp builds the fixture for each test: a BANK table with two rows, a client data set fed
// through the provider from the server data set, and a reconcile handler that gathers every
// refusal message into reported.
class HardeningTextWidths : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Stops when the base setup recorded a fatal failure, so the table and data sets are not
        // built on top of it.
        if (HasFatalFailure())
            return;
        const Dialect *d = db->SqlDialect();
        db->Execute(QStringLiteral("CREATE TABLE ZOLT.BANK (BANK_ID INTEGER NOT NULL PRIMARY KEY, BANK_CODE %1, "
                                   "SIGN %2, NAME %3, NOTICE %4)")
                        .arg(d->columnType(QStringLiteral("VARCHAR2(3)")), d->columnType(QStringLiteral("CHAR(1)")),
                             d->columnType(QStringLiteral("VARCHAR2(20)")), d->columnType(QStringLiteral("VARCHAR2(2000)"))));
        // NOTICE is left out of both inserts and so stays null, which is how the count of non-null
        // NOTICE values below tells whether the good change got written.
        db->Execute(QStringLiteral("insert into ZOLT.BANK (BANK_ID, BANK_CODE, SIGN, NAME) values (1, '001', 'A', 'Первый')"));
        db->Execute(QStringLiteral("insert into ZOLT.BANK (BANK_ID, BANK_CODE, SIGN, NAME) values (2, '002', 'B', 'Второй')"));
        server.SetConnection(db.get());
        // With BANK_ID as the unique field and the provider in upWhereKeyOnly mode, each update
        // finds its row by BANK_ID alone.
        server.SetUniqueFields(QStringLiteral("BANK_ID"));
        provider.SetDataSet(&server);
        provider.SetUpdateMode(upWhereKeyOnly);
        provider.SetOptions(poAllowCommandText);
        provider.OnGetTableName = [](TDataSetProvider *, TDataSet *) { return QStringLiteral("ZOLT.BANK"); };
        client.setObjectName(QStringLiteral("cdsBank"));
        client.SetProvider(&provider);
        client.SetCommandText(QStringLiteral("select BANK_ID, BANK_CODE, SIGN, NAME, NOTICE from ZOLT.BANK order by BANK_ID"));
        // Each refusal adds its message and is skipped rather than stopping the apply, so a
        // refusal per bad row would leave several messages where the test allows one.
        client.OnReconcileError = [this](TClientDataSet *, const EReconcileError &e, TUpdateKind, TReconcileAction &action) {
            reported << e.message();
            action = raSkip;
        };
        client.Open();
    }

    // Reads the rows straight from the database rather than through the client, one string each as
    // "id code sign name", e.g. "1 001 A Первый"; NOTICE is checked on its own.
    QStringList stored()
    {
        QStringList rows;
        QSqlQuery q = db->OpenQuery(QStringLiteral("select BANK_ID, BANK_CODE, SIGN, NAME from ZOLT.BANK order by BANK_ID"));
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toInt()).arg(q.value(1).toString(),
                                                                          q.value(2).toString(), q.value(3).toString());
        return rows;
    }

    TADODataSet server;
    TDataSetProvider provider;
    TClientDataSet client;
    QStringList reported;
};

TEST_P(HardeningTextWidths, ATooLongTextRefusesTheWholeChangeWithOneMessage)
{
    const QStringList before = stored();
    // Each text is one character past its column's width: 4 for 3, 2 for 1, 21 for 20.
    const struct
    {
        const char *field;
        QString text;
        int width;
    } cases[] = {
        { "BANK_CODE", QStringLiteral("1234"), 3 },
        { "SIGN", QStringLiteral("AB"), 1 },
        { "NAME", QString(21, QChar(u'Ж')), 20 },
    };
    for (const auto &c : cases) {
        reported.clear();
        // A good change, a bad one in each of two rows, and a new row: none of them is written.
        client.First();
        client.Edit();
        client.FieldByName(QStringLiteral("NOTICE"))->SetAsString(QStringLiteral("проверен"));
        client.Post();
        client.Edit();
        client.FieldByName(QString::fromLatin1(c.field))->SetAsString(c.text);
        client.Post();
        client.Next();
        client.Edit();
        client.FieldByName(QString::fromLatin1(c.field))->SetAsString(c.text);
        client.Post();
        client.Append();
        client.FieldByName(QStringLiteral("BANK_ID"))->SetAsInteger(3);
        client.FieldByName(QStringLiteral("BANK_CODE"))->SetAsString(QStringLiteral("003"));
        client.Post();

        // Two rows carry the bad text, yet the call must report a single refusal.
        EXPECT_EQ(client.ApplyUpdates(-1), 1) << c.field;
        ASSERT_EQ(reported.size(), 1) << reported.join(u'|').toStdString();
        EXPECT_EQ(reported[0], QStringLiteral("Текст не записан: поле %1 вмещает не более %2 симв.")
                                   .arg(QLatin1String(c.field))
                                   .arg(c.width));
        // Neither the good NOTICE nor the appended row 3 reached the table.
        EXPECT_EQ(stored(), before) << c.field;
        EXPECT_EQ(db->SelectValue(QStringLiteral("select count(*) from ZOLT.BANK where NOTICE is not null")).toInt(), 0);
        EXPECT_GT(client.ChangeCount(), 0) << "the changes stay for the user to put right";
        // Drops the pending changes so the next case starts again from the two stored rows.
        client.CancelUpdates();
    }

    // Texts as long as their columns, in letters that take two bytes each, are written.
    client.First();
    client.Edit();
    client.FieldByName(QStringLiteral("BANK_CODE"))->SetAsString(QStringLiteral("ЖЖЖ"));
    client.FieldByName(QStringLiteral("SIGN"))->SetAsString(QStringLiteral("Ж"));
    client.FieldByName(QStringLiteral("NAME"))->SetAsString(QString(20, QChar(u'Ж')));
    client.Post();
    reported.clear();
    EXPECT_EQ(client.ApplyUpdates(-1), 0);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'|').toStdString();
    EXPECT_EQ(stored().value(0), QStringLiteral("1 ЖЖЖ Ж ") + QString(20, QChar(u'Ж')));
}

// Runs the test once on SQLite and once on PostgreSQL, each run named by databaseEngineName.
INSTANTIATE_TEST_SUITE_P(Hardening, HardeningTextWidths,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL), databaseEngineName);

} // namespace
