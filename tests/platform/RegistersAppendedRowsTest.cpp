// A list filled row by row, as a long register is shown: every row appended at the end extends the dataset's
// positions, and a row put anywhere else, taken back, deleted, sorted or filtered leaves every row where it is.
#include "ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// The rows in the dataset's order with the record number each is shown at.
QStringList shown(TDataSet &ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << QStringLiteral("%1:%2").arg(ds.RecNo()).arg(ds.FieldByName(QStringLiteral("ID"))->AsInteger());
    return out;
}

void append(TClientDataSet &cds, int id)
{
    cds.Append();
    cds.FieldByName(QStringLiteral("ID"))->SetValue(id);
    cds.Post();
}

TEST(RegistersAppendedRows, AppendedRowsKeepTheirPlacesAmongInsertsCancelsDeletesAndOrders)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    cds.CreateDataSet();
    for (int id = 1; id <= 3; ++id) {
        append(cds, id);
        EXPECT_EQ(cds.RecNo(), id) << "the cursor stays on the row appended";
    }
    EXPECT_EQ(cds.ChangeCount(), 3) << "each appended row logged once";

    cds.First();
    cds.Next();
    cds.Insert(); // before the second row
    cds.FieldByName(QStringLiteral("ID"))->SetValue(10);
    cds.Post();
    append(cds, 4);
    EXPECT_EQ(shown(cds), QStringList({ "1:1", "2:10", "3:2", "4:3", "5:4" }));

    cds.Append();
    cds.Cancel();
    append(cds, 5);
    ASSERT_TRUE(cds.Locate(QStringLiteral("ID"), 2));
    cds.Delete();
    append(cds, 6);
    EXPECT_EQ(shown(cds), QStringList({ "1:1", "2:10", "3:3", "4:4", "5:5", "6:6" }));
    ASSERT_TRUE(cds.Locate(QStringLiteral("ID"), 5));
    EXPECT_EQ(cds.RecNo(), 5);
    EXPECT_EQ(cds.ChangeCount(), 6) << "the deleted row was a new one: it leaves the log";

    // Under an order a new row goes to its place; under a filter a row it refuses is not shown.
    cds.SetIndexFieldNames(QStringLiteral("ID"));
    append(cds, 7);
    append(cds, 0);
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(shown(cds), QStringList({ "1:0", "2:1", "3:3", "4:4", "5:5", "6:6", "7:7", "8:10" }));
    cds.SetIndexFieldNames(QString());
    cds.OnFilterRecord.add(
        [](TDataSet *ds, bool &accept) { accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 0; });
    cds.SetFiltered(true);
    append(cds, 8);
    append(cds, 12);
    EXPECT_EQ(shown(cds), QStringList({ "1:10", "2:4", "3:6", "4:0", "5:8", "6:12" }));
    cds.CancelUpdates();
    EXPECT_TRUE(shown(cds).isEmpty()) << "every row was new";
}

} // namespace
