/*
 * Checks the grid's footer totals against the records of its dataset. The numeric helpers come
 * first: ToTenThousandths turns a value into a whole count of ten-thousandths, rounding halves to
 * even and stopping at the qint64 limits, and DivideHalfEven divides such counts the same way. The
 * fixtures bind sum, average, count, static-text and field-value footers, then drive the dataset
 * through appends, edits, posts, cancels, deletes, refreshes and filters, and read each footer
 * back as the grid formats it. Several tests also compare the totals kept record by record with a
 * full RecalcAllSums, and check that a recount leaves the current record and the grid's rows where
 * they were.
 */
#include "GridSupport.h"

#include "DBSumLst.h"
#include "DatabaseError.h"

#include <gtest/gtest.h>

#include <limits>

using tarvik::test::GridFixture;

namespace {

// A grid with one footer row: a sum of AMOUNT, an average of ID, a count and a sum on the text field NAME.
struct TotalsFixture : GridFixture
{
    // Each column is added and named before the footer row is created and the footers are given
    // their kinds; the sum list is switched on last, and each test adds its own rows afterwards.
    TotalsFixture()
    {
        id = grid->Columns().Add();
        id->SetFieldName(QStringLiteral("ID"));
        name = grid->Columns().Add();
        name->SetFieldName(QStringLiteral("NAME"));
        amount = grid->Columns().Add();
        amount->SetFieldName(QStringLiteral("AMOUNT"));
        flag = grid->Columns().Add();
        flag->SetFieldName(QStringLiteral("FLAG"));
        grid->SetFooterRowCount(1);
        amount->Footer().SetValueType(fvtSum);
        id->Footer().SetValueType(fvtAvg);
        flag->Footer().SetValueType(fvtCount);
        // Summing the text field NAME is accepted; its footer reads "0", as the next test checks.
        name->Footer().SetValueType(fvtSum);
        grid->SumList().SetActive(true);
    }

    // Gives the footer text exactly as the grid builds it for that column, display format
    // included.
    QString footer(TColumnEh *column) { return grid->GetFooterText(column->Footer(), *column); }

    TColumnEh *id;
    TColumnEh *name;
    TColumnEh *amount;
    TColumnEh *flag;
};

} // namespace

TEST(GridTotals, TenThousandthsRoundHalvesToEven)
{
    EXPECT_EQ(ToTenThousandths(0.1), 1000);
    EXPECT_EQ(ToTenThousandths(QVariant()), 0);
    EXPECT_EQ(ToTenThousandths(-2.5), -25000);
    // 1/32 and 3/32 are exact halves of a ten-thousandth: they go to the even neighbour.
    EXPECT_EQ(ToTenThousandths(0.03125), 312);
    EXPECT_EQ(ToTenThousandths(0.09375), 938);
    // 5 / 2 = 2.5 goes down to 2 and 7 / 2 = 3.5 up to 4, each to the even neighbour; -5 / 2 =
    // -2.5 goes to -2, 10 / 3 = 3.33 rounds down, and a divisor of 0 yields 0 instead of failing.
    EXPECT_EQ(DivideHalfEven(5, 2), 2);
    EXPECT_EQ(DivideHalfEven(7, 2), 4);
    EXPECT_EQ(DivideHalfEven(-5, 2), -2);
    EXPECT_EQ(DivideHalfEven(10, 3), 3);
    EXPECT_EQ(DivideHalfEven(1, 0), 0);
    // Whole numbers of any width; what a total cannot hold stops at its limit instead of changing sign.
    EXPECT_EQ(ToTenThousandths(qlonglong(900000000000000)), qint64(9000000000000000000));
    EXPECT_EQ(ToTenThousandths(qulonglong(3)), 30000);
    // 2^62 × 10000 is far past the qint64 range, so it stops at the maximum; -1e300 stops at the
    // minimum, and NaN becomes 0.
    EXPECT_EQ(ToTenThousandths(qlonglong(1) << 62), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ToTenThousandths(-1e300), std::numeric_limits<qint64>::min());
    EXPECT_EQ(ToTenThousandths(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(GridTotals, PointOneAddedThreeTimesSumsToExactlyPointThree)
{
    TotalsFixture f;
    f.show();
    // Added as doubles, three values of 0.1 do not make exactly 0.3; kept as 1000 ten-thousandths
    // each, they sum to 3000 and show as 0.3.
    for (int i = 1; i <= 3; ++i)
        f.add(i, QStringLiteral("n"), 0.1);
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("0.3"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("3"));
    EXPECT_EQ(f.footer(f.name), QStringLiteral("0")) << "a sum over a text field shows 0";
    const int footerRow = f.grid->FirstFooterRow();
    // Column 3 of the footer row is where the AMOUNT total is drawn, and it shows the same 0.3
    // that GetFooterText gives.
    EXPECT_EQ(f.grid->CellDrawText(3, footerRow), QStringLiteral("0.3")) << "the footer draws the same text";
}

// Before the edit, AMOUNT is 5 + 10 = 15 and the ID average is (5 + 7) / 2 = 6. After the first
// record is posted as AMOUNT 7 and ID 9, they become 7 + 10 = 17 and (9 + 7) / 2 = 8.
TEST(GridTotals, EditThenPostMovesTheTotalsAndCancelLeavesThem)
{
    TotalsFixture f;
    f.add(5, QStringLiteral("a"), 5.0);
    f.add(7, QStringLiteral("b"), 10.0);
    f.show();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("15"));
    EXPECT_EQ(f.footer(f.id), QStringLiteral("6"));

    f.ds.First();
    f.ds.Edit();
    f.field("AMOUNT")->SetValue(7.0);
    f.field("ID")->SetValue(9);
    f.ds.Post();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("17"));
    EXPECT_EQ(f.footer(f.id), QStringLiteral("8"));

    f.ds.Edit();
    f.field("AMOUNT")->SetValue(100.0);
    // The cancelled edit never reached the totals, so AMOUNT stays 17 and not 110.
    f.ds.Cancel();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("17"));
}

TEST(GridTotals, ANullUnderAnAverageLowersItsCountAndAllNullShowsZero)
{
    TotalsFixture f;
    f.add(2, QStringLiteral("a"));
    f.add(4, QStringLiteral("b"));
    f.show();
    EXPECT_EQ(f.footer(f.id), QStringLiteral("3"));
    f.ds.First();
    f.ds.Edit();
    // Clearing an ID removes it from both the average's sum and its count of values: (2 + 4) / 2 =
    // 3 becomes 4 / 1 = 4.
    f.field("ID")->Clear();
    f.ds.Post();
    EXPECT_EQ(f.footer(f.id), QStringLiteral("4")) << "the average of the one value left";
    f.ds.Last();
    f.ds.Edit();
    f.field("ID")->Clear();
    f.ds.Post();
    // With no value left, the count is 0 and the footer shows 0, matching DivideHalfEven(1, 0)
    // above.
    EXPECT_EQ(f.footer(f.id), QStringLiteral("0"));
}

TEST(GridTotals, AnIntegerAverageIsShownRoundedHalfToEven)
{
    struct Case
    {
        int a, b;
        const char *shown;
    };
    // The averages 2.5, 3.5, -2.5 and 1.5 round to their even neighbours 2, 4, -2 and 2.
    const Case cases[] = {{2, 3, "2"}, {3, 4, "4"}, {-2, -3, "-2"}, {1, 2, "2"}};
    for (const Case &c : cases) {
        TotalsFixture f;
        f.add(c.a);
        f.add(c.b);
        f.show();
        EXPECT_EQ(f.footer(f.id), QString::fromLatin1(c.shown)) << c.a << " and " << c.b;
    }
}

TEST(GridTotals, DeleteSubtractsTheRecordButARefusedDeleteChangesNothing)
{
    TotalsFixture f;
    f.add(1, QStringLiteral("a"), 1.25);
    f.add(2, QStringLiteral("b"), 2.5);
    f.add(3, QStringLiteral("c"));
    f.show();
    // 1.25 + 2.5 + null = 3.75, while the count footer counts all three records.
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("3.75"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("3"));

    f.ds.Last();
    // The last record holds a null AMOUNT, so deleting it lowers the count to 2 and leaves the sum
    // at 3.75.
    f.ds.Delete();
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("2")) << "a count drops whatever the record holds";
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("3.75"));

    // A BeforeDelete handler that throws makes the delete fail, and the totals must show no trace
    // of it; add returns the id that remove needs to take the handler off again.
    const int refuse = f.ds.BeforeDelete.add([](TDataSet *) { throw EDatabaseError(QStringLiteral("refused")); });
    f.ds.First();
    EXPECT_THROW(f.ds.Delete(), EDatabaseError);
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("3.75"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("2"));
    f.ds.BeforeDelete.remove(refuse);

    // With the handler gone, deleting the first record takes its 1.25 away: 3.75 - 1.25 = 2.5,
    // with a count of 1.
    f.ds.Delete();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2.5"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("1"));
}

// A guide's card writes what is typed into the record, and its delete removes the record still being edited: the
// totals lose what the record held, not what was typed into it.
TEST(GridTotals, ARecordDeletedWhileEditedTakesAwayWhatItHeldNotWhatWasTyped)
{
    // The rows are IDs 2, 4 and 6 with AMOUNT 1.25, 2.5 and null. The first record is typed as
    // AMOUNT 100 with a null ID and then deleted unposted; its stored 1.25 and 2 leave the totals,
    // so AMOUNT reads 2.5.
    TotalsFixture f;
    f.add(2, QStringLiteral("a"), 1.25, QStringLiteral("x"));
    f.add(4, QStringLiteral("b"), 2.5, QStringLiteral("y"));
    f.add(6, QStringLiteral("c"));
    f.show();
    f.ds.First();
    f.ds.Edit();
    f.field("AMOUNT")->SetValue(100.0);
    f.field("ID")->Clear();
    f.ds.Delete();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2.5"));
    EXPECT_EQ(f.footer(f.id), QStringLiteral("5")) << "the average of 4 and 6";

    // The last record held ID 6 and a null AMOUNT; deleting it while it is typed as 7.5 and 100
    // leaves AMOUNT at 2.5 and the average at 4, the one ID left.
    f.ds.Last();
    f.ds.Edit();
    f.field("AMOUNT")->SetValue(7.5);
    f.field("ID")->SetValue(100);
    f.ds.Delete();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2.5"));
    EXPECT_EQ(f.footer(f.id), QStringLiteral("4"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("1"));

    // A total bound while the record is edited is counted once that record is gone.
    f.add(8, QStringLiteral("d"), 1.0);
    f.ds.First();
    f.ds.Edit();
    f.field("ID")->SetValue(50);
    // The ID footer becomes a sum while record ID 4 is typed as 50. After the delete only ID 8
    // remains, so the sum is 8, and AMOUNT is 1.0 once the record's 2.5 is gone.
    f.id->Footer().SetValueType(fvtSum);
    f.ds.Delete();
    EXPECT_EQ(f.footer(f.id), QStringLiteral("8"));
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("1"));
}

TEST(GridTotals, RefreshAndFilterChangesRecalculateEverything)
{
    TotalsFixture f;
    f.add(1, QStringLiteral("a"), 1.0);
    f.add(2, QStringLiteral("b"), 2.0);
    f.show();
    int recalcs = 0;
    // OnSumListRecalcAll runs on each full recalculation, and the count shows that Refresh causes
    // exactly one.
    f.grid->OnSumListRecalcAll = [&recalcs](TDBSumListProducer *) { ++recalcs; };
    // A change the engine cannot see (the log merged away below it) is picked up by a refresh.
    f.grid->SumList().SumCollection().FindSumItem(goSum, QStringLiteral("AMOUNT"))->SumValue = 0;
    // The refresh starts from the last record; the recalculation rebuilds 1 + 2 = 3 from the
    // records, and the dataset is back on ID 2 afterwards.
    f.ds.Last();
    f.ds.Refresh();
    EXPECT_EQ(recalcs, 1);
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("3"));
    EXPECT_EQ(f.ds.FieldByName("ID")->AsInteger(), 2) << "a refresh keeps the current record";

    // Only ID 2 passes the filter, so switching filtering on brings the AMOUNT total down to 2.
    f.ds.OnFilterRecord.add([](TDataSet *ds, bool &accept) { accept = ds->FieldByName("ID")->AsInteger() == 2; });
    f.ds.SetFiltered(true);
    f.ds.First();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2"));
    EXPECT_EQ(f.ds.RecNo(), 1) << "after a full recalculation the dataset stands on its first record";
}

TEST(GridTotals, ExternalRecalcLeavesExactlyWhatTheHandlerSets)
{
    TotalsFixture f;
    f.add(1, QStringLiteral("a"), 1.0);
    f.show();
    f.grid->OnSumListRecalcAll = [](TDBSumListProducer *engine) {
        engine->SumCollection().FindSumItem(goSum, QStringLiteral("AMOUNT"))->SumValue = 420000;
    };
    // Switching external recalc on runs the handler, whose 420000 ten-thousandths stand as the
    // total and show as 42; the record's own 1.0 plays no part.
    f.grid->SumList().SetExternalRecalc(true);
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("42"));
}

TEST(GridTotals, StaticTextFieldValueAndFormattedFooters)
{
    TotalsFixture f;
    // The format groups thousands with spaces and keeps at most two decimals: 1234567.25 + 0.25 =
    // 1234567.5 shows as 1 234 567.5.
    f.amount->Footer().SetDisplayFormat(QStringLiteral("### ### ### ### ##0.##"));
    f.name->Footer().SetValueType(fvtStaticText);
    f.name->Footer().SetValue(QStringLiteral("Итого"));
    // The field-value footer shows NAME of the current record, here the first, even though it sits
    // under the FLAG column.
    f.flag->Footer().SetValueType(fvtFieldValue);
    f.flag->Footer().SetFieldName(QStringLiteral("NAME"));
    f.add(1, QStringLiteral("first"), 1234567.25);
    f.add(2, QStringLiteral("second"), 0.25);
    f.show();
    f.ds.First();
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("1 234 567.5"));
    EXPECT_EQ(f.footer(f.name), QStringLiteral("Итого"));
    EXPECT_EQ(f.footer(f.flag), QStringLiteral("first"));
}

namespace {

// One field V of the given type in three columns: its sum, its average and the record count.
struct TypedTotals
{
    // The dataset gets its one field and is created before the columns bind V; the sum list is
    // active before the grid gets its data source.
    explicit TypedTotals(TFieldType type)
    {
        ds.FieldDefs().Add(QStringLiteral("V"), type);
        ds.CreateDataSet();
        source.SetDataSet(&ds);
        for (TFooterValueType kind : {fvtSum, fvtAvg, fvtCount}) {
            TColumnEh *column = grid.Columns().Add();
            column->SetFieldName(QStringLiteral("V"));
            column->Footer().SetValueType(kind);
            columns.push_back(column);
        }
        grid.SetFooterRowCount(1);
        grid.SumList().SetActive(true);
        grid.SetDataSource(&source);
    }

    // i indexes the columns in the order they were added: 0 is the sum, 1 the average, 2 the
    // count.
    QString footer(int i) { return grid.GetFooterText(columns[size_t(i)]->Footer(), *columns[size_t(i)]); }

    TClientDataSet ds;
    TDataSource source;
    TDBGridEh grid;
    std::vector<TColumnEh *> columns;
};

// Columns ID (average) and AMOUNT (no footer yet) with a count beside them, over the rows 1.0 and 2.0.
struct PendingFixture : GridFixture
{
    // AMOUNT starts with no footer, so the binding test can give it a sum later, while a record is
    // being typed.
    PendingFixture()
    {
        id = grid->Columns().Add();
        id->SetFieldName(QStringLiteral("ID"));
        amount = grid->Columns().Add();
        amount->SetFieldName(QStringLiteral("AMOUNT"));
        count = grid->Columns().Add();
        count->SetFieldName(QStringLiteral("NAME"));
        grid->SetFooterRowCount(1);
        id->Footer().SetValueType(fvtAvg);
        count->Footer().SetValueType(fvtCount);
        grid->SumList().SetActive(true);
        add(1, QStringLiteral("a"), 1.0);
        add(2, QStringLiteral("b"), 2.0);
        show();
    }

    QString footer(TColumnEh *column) { return grid->GetFooterText(column->Footer(), *column); }

    TColumnEh *id;
    TColumnEh *amount;
    TColumnEh *count;
};

} // namespace

TEST(GridTotals, EveryNumericFieldTypeSumsAveragesAndCounts)
{
    struct Case
    {
        TFieldType type;
        QVariant a, b;
        const char *sum, *avg;
    };
    // Whole-number fields show whole totals (an average rounded halves to even); the others their fractions.
    const Case cases[] = {
        {ftSmallint, 2, 3, "5", "2"},
        {ftInteger, 4, 7, "11", "6"},
        {ftWord, 65535, 1, "65536", "32768"},
        {ftLargeint, qlonglong(5000000000), qlonglong(3000000001), "8000000001", "4000000000"},
        {ftLargeint, qlonglong(-12), qlonglong(2), "-10", "-5"},
        {ftFloat, 1.25, 2.5, "3.75", "1.875"},
        {ftBCD, 1.25, 2.5, "3.75", "1.875"},
        {ftCurrency, 1.25, 2.5, "3.75", "1.875"},
        {ftAutoInc, 2, 3, "5", "2"},
    };
    // Each case appends a, b and a null. ftWord gives 65535 + 1 = 65536 with an average of 32768;
    // 8000000001 / 2 = 4000000000.5 rounds to the even 4000000000; the fractional types average
    // 3.75 / 2 = 1.875.
    for (const Case &c : cases) {
        TypedTotals f(c.type);
        for (const QVariant &v : {c.a, c.b, QVariant()}) {
            f.ds.Append();
            f.ds.FieldByName(QStringLiteral("V"))->SetValue(v);
            f.ds.Post();
        }
        const QString type = FieldTypeName(c.type);
        EXPECT_EQ(f.footer(0), QString::fromLatin1(c.sum)) << qPrintable(type);
        EXPECT_EQ(f.footer(1), QString::fromLatin1(c.avg)) << qPrintable(type) << ": the null is not averaged";
        EXPECT_EQ(f.footer(2), QStringLiteral("3")) << qPrintable(type) << ": a count counts every record";

        // The totals kept record by record agree with a full recount.
        f.ds.First();
        f.ds.Edit();
        f.ds.FieldByName(QStringLiteral("V"))->SetValue(c.b);
        f.ds.Post();
        const QString edited = f.footer(0);
        // RecalcAllSums recounts from scratch, and the footer must equal what the incremental
        // update after the edit left.
        f.grid.SumList().RecalcAllSums();
        EXPECT_EQ(f.footer(0), edited) << qPrintable(type);
    }
}

TEST(GridTotals, BindingATotalWhileARecordIsTypedLeavesItBeingTyped)
{
    enum Binding { bindFooter, switchListOn };
    struct Case
    {
        TDataSetState state;
        Binding binding;
        bool post;
        const char *sum, *avg, *count, *currentName;
    };
    // Inserted: ID 4, AMOUNT 4.5, NAME "typed"; edited: the first row to ID 7, AMOUNT 10, NAME "typed".
    const Case cases[] = {
        {dsInsert, bindFooter, true, "7.5", "2", "3", "typed"},
        {dsInsert, bindFooter, false, "3", "2", "2", "b"},
        {dsInsert, switchListOn, true, "7.5", "2", "3", "typed"},
        {dsInsert, switchListOn, false, "3", "2", "2", "b"},
        {dsEdit, bindFooter, true, "12", "4", "2", "typed"},
        {dsEdit, bindFooter, false, "3", "2", "2", "a"},
        {dsEdit, switchListOn, true, "12", "4", "2", "typed"},
    };
    // Posted insert: 1 + 2 + 4.5 = 7.5, an average of 7 / 3 shown as 2, and a count of 3. Posted
    // edit: 10 + 2 = 12, and (7 + 2) / 2 = 4.5 goes to the even 4. Cancelled: the rows stay as
    // they were, giving 3, an average of 1.5 shown as 2, and a count of 2.
    for (const Case &c : cases) {
        PendingFixture f;
        const std::string what = std::string(c.state == dsInsert ? "insert" : "edit")
            + (c.binding == bindFooter ? ", footer bound" : ", list switched on") + (c.post ? ", posted" : ", cancelled");
        // In these cases the list is switched off while AMOUNT gets its sum, so the binding only
        // takes effect when SetActive(true) runs during the typing below.
        if (c.binding == switchListOn) {
            f.grid->SumList().SetActive(false);
            f.amount->Footer().SetValueType(fvtSum);
        }
        int posts = 0;
        f.ds.AfterPost.add([&posts](TDataSet *) { ++posts; });
        if (c.state == dsInsert) {
            f.ds.Append();
            f.field("ID")->SetValue(4);
            f.field("AMOUNT")->SetValue(4.5);
        } else {
            f.ds.First();
            f.ds.Edit();
            f.field("ID")->SetValue(7);
            f.field("AMOUNT")->SetValue(10.0);
        }
        f.field("NAME")->SetValue(QStringLiteral("typed"));

        if (c.binding == bindFooter)
            f.amount->Footer().SetValueType(fvtSum);
        else
            f.grid->SumList().SetActive(true);
        EXPECT_EQ(f.ds.State(), c.state) << what;
        // Binding during an insert or edit must neither post the record nor drop what was typed:
        // AfterPost never fires, the state is unchanged, and the typed AMOUNT and NAME are still
        // there.
        EXPECT_EQ(posts, 0) << what << ": the record being typed is not posted";
        EXPECT_EQ(f.field("AMOUNT")->AsFloat(), c.state == dsInsert ? 4.5 : 10.0) << what;
        EXPECT_EQ(f.field("NAME")->AsString(), QStringLiteral("typed")) << what;

        // Typing goes on after the binding.
        f.field("FLAG")->SetValue(QStringLiteral("x"));
        if (c.post)
            f.ds.Post();
        else
            f.ds.Cancel();
        EXPECT_EQ(f.ds.State(), dsBrowse) << what;
        EXPECT_EQ(f.footer(f.amount), QString::fromLatin1(c.sum)) << what;
        EXPECT_EQ(f.footer(f.id), QString::fromLatin1(c.avg)) << what;
        EXPECT_EQ(f.footer(f.count), QString::fromLatin1(c.count)) << what;
        // After a cancelled insert the current record is the last one, b; after a cancelled edit
        // it is the first one, a.
        EXPECT_EQ(f.field("NAME")->AsString(), QString::fromLatin1(c.currentName))
            << what << ": the record stays current";

        // Later changes keep the recounted totals in step.
        f.ds.Last();
        f.ds.Edit();
        f.field("AMOUNT")->SetValue(f.field("AMOUNT")->AsFloat() + 1.0);
        f.ds.Post();
        const QString afterEdit = f.footer(f.amount);
        f.grid->SumList().RecalcAllSums();
        EXPECT_EQ(afterEdit, f.footer(f.amount)) << what;
    }
}

TEST(GridTotals, ACountOfAFieldCountsItsValuesThroughInsertsEditsAndDeletes)
{
    TotalsFixture f;
    // A TDBSum added straight to the collection counts the non-null values of NAME, unlike the
    // footer count, which counts records; each value adds 10000, one in ten-thousandths.
    TDBSum *named = f.grid->SumList().SumCollection().Add();
    named->GroupOperation = goCount;
    named->FieldName = QStringLiteral("NAME");
    f.grid->SumList().RecalcAllSums();
    f.add(1, QStringLiteral("a"));
    f.add(2);
    f.show();
    // Record 1 has NAME a and record 2 has none, so there is one value: 10000.
    EXPECT_EQ(named->SumValue, 10000);

    // A new record whose NAME starts filled in counts once it is posted.
    const int defaults = f.ds.OnNewRecord.add([](TDataSet *ds) { ds->FieldByName("NAME")->SetValue("new"); });
    // OnNewRecord fills NAME before any typing, so the posted record adds its value and the count
    // reaches 20000.
    f.ds.Append();
    f.ds.Post();
    EXPECT_EQ(named->SumValue, 20000);
    f.ds.Append();
    f.field("NAME")->Clear();
    f.ds.Post();
    EXPECT_EQ(named->SumValue, 20000) << "a new record emptied before its post adds nothing";
    f.ds.OnNewRecord.remove(defaults);

    // The last record is the one posted with NAME cleared. Giving it a value makes 30000, and
    // deleting it takes that value away again.
    f.ds.Last();
    f.ds.Edit();
    f.field("NAME")->SetValue(QStringLiteral("set"));
    f.ds.Post();
    EXPECT_EQ(named->SumValue, 30000);
    f.ds.Delete();
    EXPECT_EQ(named->SumValue, 20000);
    const qint64 kept = named->SumValue;
    f.grid->SumList().RecalcAllSums();
    EXPECT_EQ(named->SumValue, kept) << "the totals kept record by record agree with a recount";
}

TEST(GridTotals, ALongListIsTotalledAsItsRecordsAreOneByOne)
{
    // A list this long is totalled in parts on several threads: the parts come to what the records one by one do,
    // nulls neither averaged nor counted, and a value no total can hold in the last part overflows its total.
    for (const bool beyond : { false, true }) {
        SCOPED_TRACE(beyond);
        TotalsFixture f;
        TDBSum *flags = f.grid->SumList().SumCollection().Add();
        flags->GroupOperation = goCount;
        flags->FieldName = QStringLiteral("FLAG");
        constexpr int rows = 60000;
        std::vector<TRowValues> values;
        // The expected totals are kept beside the rows in ten-thousandths, skipping the nulls that
        // the totals must skip.
        qint64 amounts = 0, ids = 0;
        int idCount = 0, flagCount = 0;
        for (int i = 1; i <= rows; ++i) {
            // Every seventh AMOUNT is null, as are every fifth ID and every third FLAG.
            QVariant amount = i % 7 == 0 ? QVariant() : QVariant(i * 0.25 - 3000);
            if (beyond && i == rows)
                amount = 1e300;
            const QVariant id = i % 5 == 0 ? QVariant() : QVariant(i);
            const QVariant flag = i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("x"));
            // i * 0.25 - 3000 in ten-thousandths is i * 2500 - 30000000; for i = 1, -2999.75
            // becomes -29997500.
            amounts += amount.isValid() ? qint64(i) * 2500 - 30000000 : 0;
            ids += id.isValid() ? qint64(i) * 10000 : 0;
            idCount += id.isValid() ? 1 : 0;
            flagCount += flag.isValid() ? 1 : 0;
            values.emplace_back(std::vector<QVariant> { id, QStringLiteral("n"), amount, flag });
        }
        const QList<TFieldDef> defs = f.ds.FieldDefs().Items();
        // The rows go in through LoadRows in one step, using the dataset's own field definitions.
        f.ds.LoadRows(defs, std::move(values));
        f.show();
        const TDBSumCollection &sums = f.grid->SumList().SumCollection();
        const TDBSum *amount = sums.FindSumItem(goSum, QStringLiteral("AMOUNT"));
        EXPECT_EQ(amount->Overflow, beyond);
        EXPECT_EQ(amount->SumValue, beyond ? 0 : amounts);
        const TDBSum *id = sums.FindSumItem(goAvg, QStringLiteral("ID"));
        EXPECT_EQ(id->NotNullCount, idCount);
        EXPECT_EQ(id->AvgSum, ids);
        // The shown average is AvgSum divided by NotNullCount, with halves rounded to even.
        EXPECT_EQ(id->SumValue, DivideHalfEven(ids, idCount));
        EXPECT_EQ(flags->SumValue, qint64(flagCount) * 10000);
        EXPECT_EQ(sums.FindSumItem(goSum, QStringLiteral("NAME"))->SumValue, 0);
    }
}

TEST(GridTotals, ARecountLeavesTheGridOnItsRowsAndRecord)
{
    TotalsFixture f;
    // AMOUNT's footer is off while the rows are filled, so its sum is first bound during the
    // insert below.
    f.amount->Footer().SetValueType(fvtNon);
    f.fill(60);
    f.show(400, 200);
    ASSERT_LT(f.grid->VisibleRowCount(), 30) << "the rows must not all fit";
    // The current record on the last row shown, below records scrolled away.
    f.ds.MoveBy(12 + f.grid->VisibleRowCount());
    f.ds.Insert();
    f.field("ID")->SetValue(100);
    f.field("AMOUNT")->SetValue(0.5);
    f.amount->Footer().SetValueType(fvtSum);
    // TopRow and Row are taken before the post so the test can show that the recount leaves the
    // grid where it was.
    const int top = f.grid->TopRow();
    const int row = f.grid->Row();
    // From here on, the post may reach the data source's OnDataChange once, and the recount must
    // not fire AfterScroll at all.
    int changes = 0, scrolls = 0;
    f.source.OnDataChange = [&changes](TDataSource *, TField *) { ++changes; };
    f.ds.AfterScroll.add([&scrolls](TDataSet *) { ++scrolls; });
    f.ds.Post();
    EXPECT_EQ(f.field("ID")->AsInteger(), 100);
    EXPECT_EQ(f.grid->TopRow(), top);
    EXPECT_EQ(f.grid->Row(), row);
    // The current row's first data cell, just after the indicator columns, still draws the
    // inserted ID 100.
    EXPECT_EQ(f.grid->CellDrawText(f.grid->IndicatorCols(), f.grid->Row()), QStringLiteral("100"));
    EXPECT_EQ(changes, 1) << "only the post itself reaches the controls";
    EXPECT_EQ(scrolls, 0) << "the recount reads the records without scrolling to them";
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2745.5"));

    // A full recount asked for by its owner reads the records in place as well.
    f.grid->SumList().RecalcAllSums();
    EXPECT_EQ(f.field("ID")->AsInteger(), 100);
    EXPECT_EQ(f.grid->TopRow(), top);
    EXPECT_EQ(f.grid->Row(), row);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(f.footer(f.amount), QStringLiteral("2745.5"));
}
