/*
 * Checks how data links see a dataset: the window of buffered records a link keeps over it as the
 * cursor steps, jumps, deletes and the buffer count changes; the order of notifications a
 * RecordingLink logs in its calls list while editing, closing and with controls disabled; a data
 * source's state and data events; master-detail filtering by key in each form the key can be
 * stored in, with circular links refused; and a focus request passed along the links until one
 * takes it. A Window puts a 100-record numbered table behind a data source and a recording link of
 * 10 buffers, then clears the log, so each test sees only its own calls.
 */
#include "DatasetsSupport.h"

#include <gtest/gtest.h>

using tarvik::test::makeNumbered;
using tarvik::test::makeTable;
using tarvik::test::RecordingLink;

namespace {

// Members are built in the order declared, so table exists before source points at it and link at
// source, and are destroyed in the reverse order.
struct Window
{
    std::unique_ptr<TMemTable> table = makeNumbered(100);
    TDataSource source;
    RecordingLink link;

    Window()
    {
        source.SetDataSet(table.get());
        link.SetDataSource(&source);
        link.SetBufferCount(10);
        // Clearing here drops the notifications of linking and sizing, so a test's expected calls
        // start from its own actions.
        link.clear();
    }
    // Reads through the field, so it shows whichever record the link's ActiveRecord currently
    // points reads at.
    int id() const { return table->FieldByName("ID")->AsInteger(); }
};

} // namespace

// The window rules with N = 100 records and B = 10 buffers.
TEST(DatasetsWindow, PinnedTable)
{
    Window w;
    w.table->First();
    EXPECT_EQ(w.link.FirstRecord(), 0);
    EXPECT_EQ(w.link.ActiveRecord(), 0);
    w.link.clear();
    // A move inside the window logs a scroll of zero and only moves the active buffer, from 0 to
    // 9.
    w.table->MoveBy(9);
    EXPECT_EQ(w.link.calls, QStringList({"scrolled(0)"}));
    EXPECT_EQ(w.link.ActiveRecord(), 9);
    w.link.clear();
    // One step past the bottom buffer scrolls the window by one: first becomes 1 while the active
    // stays on the last buffer.
    w.table->Next();
    EXPECT_EQ(w.link.calls, QStringList({"scrolled(1)"}));
    EXPECT_EQ(w.link.FirstRecord(), 1);
    EXPECT_EQ(w.link.ActiveRecord(), 9);

    w.table->Last();
    // At the last record the window ends with the data: first is 100 - 10 = 90 and the active is
    // the last buffer.
    EXPECT_EQ(w.link.FirstRecord(), 90);
    EXPECT_EQ(w.link.ActiveRecord(), 9);

    // Records count from 0; record r has ID r + 1.
    struct { int record, first, active; } jumps[] = {{50, 46, 4}, {2, 0, 2}, {98, 90, 8}};
    for (const auto &j : jumps) {
        w.link.clear();
        ASSERT_TRUE(w.table->Locate("ID", j.record + 1));
        // A locate logs a single change, not a scroll.
        EXPECT_EQ(w.link.calls, QStringList({"changed"}));
        EXPECT_EQ(w.link.FirstRecord(), j.first) << j.record;
        EXPECT_EQ(w.link.ActiveRecord(), j.active) << j.record;
    }

    w.table->Last();
    w.table->Delete();
    // After deleting the last record 99 remain and the cursor is on the new last, RecNo 99, so the
    // window starts at 99 - 10 = 89 and is still full.
    EXPECT_EQ(w.table->RecNo(), 99);
    EXPECT_EQ(w.link.FirstRecord(), 89);
    EXPECT_EQ(w.link.ActiveRecord(), 9);
    EXPECT_EQ(w.link.RecordCount(), 10);
}

TEST(DatasetsWindow, StructuralChangesKeepTheRowOfTheWindow)
{
    Window w;
    ASSERT_TRUE(w.table->Locate("ID", 51)); // record 50: F 46, A 4
    // Inserting at record 50 keeps the window and active buffer in place, and Cancel puts record
    // 50, ID 51, back there.
    w.table->Insert();
    EXPECT_EQ(w.link.FirstRecord(), 46);
    EXPECT_EQ(w.link.ActiveRecord(), 4);
    w.table->Cancel();
    EXPECT_EQ(w.link.ActiveRecord(), 4);
    EXPECT_EQ(w.id(), 51);

    // Shrinking to 3 buffers keeps record 50 in view as the last buffer, 48 + 2; 200 buffers
    // exceed the 100 records, so the window starts at 0 and holds all of them.
    w.link.SetBufferCount(3);
    EXPECT_EQ(w.link.FirstRecord(), 48);
    EXPECT_EQ(w.link.ActiveRecord(), 2);
    w.link.SetBufferCount(200);
    EXPECT_EQ(w.link.FirstRecord(), 0);
    EXPECT_EQ(w.link.RecordCount(), 100);
}

TEST(DatasetsWindow, ActiveRecordRedirectsReadsOnly)
{
    Window w;
    w.table->First();
    QList<int> drawn;
    // With the cursor on the first record, buffers 0 to 9 hold IDs 1 to 10, and each
    // SetActiveRecord points field reads at one of them.
    for (int k = 0; k < w.link.RecordCount(); ++k) {
        w.link.SetActiveRecord(k);
        drawn << w.id();
    }
    EXPECT_EQ(drawn.first(), 1);
    EXPECT_EQ(drawn.last(), 10);
    EXPECT_EQ(w.table->RecNo(), 1) << "drawing does not move the cursor";
    // Edit is refused while the active buffer is not the cursor's record, and is allowed again
    // once buffer 0 is active.
    EXPECT_THROW(w.table->Edit(), EDatabaseError) << "editing while another record is drawn";
    w.link.SetActiveRecord(0);
    EXPECT_EQ(w.id(), 1);
    EXPECT_NO_THROW(w.table->Edit());
}

TEST(DatasetsWindow, CallbacksOfEditing)
{
    Window w;
    w.table->First();
    // withCheckBrowseMode makes the link log its checkBrowseMode calls too, so the list fixes
    // where those checks fall among the edit and post notifications.
    w.link.withCheckBrowseMode = true;
    w.link.clear();
    w.table->Edit();
    w.table->FieldByName("NAME")->SetValue("x");
    w.table->Post();
    EXPECT_EQ(w.link.calls, QStringList({"checkBrowseMode", "editing", "record()", "record(NAME)", "updateData",
                                         "checkBrowseMode", "editing", "changed"}));
    w.link.clear();
    w.table->Close();
    // Closing checks browse mode, then reports the change of active; the link is then inactive and
    // holds no records.
    EXPECT_EQ(w.link.calls, QStringList({"checkBrowseMode", "active"}));
    EXPECT_FALSE(w.link.Active());
    EXPECT_EQ(w.link.RecordCount(), 0);
}

TEST(DatasetsControls, DisabledControlsHearNothingUntilTheLastEnable)
{
    Window w;
    int scrolls = 0;
    w.table->AfterScroll.add([&](TDataSet *) { ++scrolls; });
    // Disabling twice needs two enables; the first enable below must log nothing and leave
    // controls disabled.
    w.table->DisableControls();
    w.table->DisableControls();
    w.table->First();
    w.table->MoveBy(30);
    w.table->Edit();
    // AfterScroll fires for First and for MoveBy although the links hear nothing.
    EXPECT_EQ(scrolls, 2) << "dataset events still fire";
    w.table->EnableControls();
    EXPECT_TRUE(w.link.calls.isEmpty());
    EXPECT_TRUE(w.table->ControlsDisabled());
    w.table->EnableControls();
    // The last enable sends the links one state change and one data change, not the moves one by
    // one; record 30 sits in the last buffer, so first is 30 - 9 = 21.
    EXPECT_EQ(w.link.calls, QStringList({"editing", "changed"}));
    EXPECT_EQ(w.link.FirstRecord(), 21) << "the window followed the moves";
    EXPECT_EQ(w.link.ActiveRecord(), 9);
    w.table->Cancel();

    w.link.clear();
    w.table->DisableControls();
    w.table->Close();
    w.table->Open();
    w.table->FieldByName("NAME")->SetDisplayLabel("Имя");
    w.table->EnableControls();
    // A close, an open and a label change while disabled come out as one layout change followed by
    // one data change.
    EXPECT_EQ(w.link.calls, QStringList({"layout", "changed"}));

    w.link.clear();
    w.table->DisableControls();
    w.table->Close();
    w.table->EnableControls();
    // A close alone while disabled comes out as only the change of active.
    EXPECT_EQ(w.link.calls, QStringList({"active"}));
}

TEST(DatasetsDataSource, AutoEditStateAndDataEvents)
{
    auto t = makeTable({"a", "b"});
    TDataSource ds;
    QStringList log;
    ds.OnStateChange = [&](TDataSource *s) { log << QStringLiteral("state %1").arg(s->State()); };
    ds.OnDataChange = [&](TDataSource *, TField *f) { log << QStringLiteral("data %1").arg(f ? f->FieldName() : "-"); };
    ds.SetDataSet(t.get());
    log.clear();
    ds.Edit();
    t->FieldByName("NAME")->SetValue("x");
    t->Cancel();
    // Edit logs a state change and a data change with no field; the value set logs a change for
    // NAME; Cancel logs another state change and a whole-record data change.
    EXPECT_EQ(log, QStringList({"state 2", "data -", "data NAME", "state 1", "data -"}));

    // With AutoEdit off, the source's Edit leaves the dataset browsing; a disabled source reports
    // inactive whatever its dataset's state.
    ds.SetAutoEdit(false);
    ds.Edit();
    EXPECT_EQ(t->State(), dsBrowse);
    ds.SetEnabled(false);
    EXPECT_EQ(ds.State(), dsInactive);
    // ds's dataset is t itself, so making ds t's master would link t to itself.
    EXPECT_THROW(t->SetMasterSource(&ds), EDatabaseError) << "a dataset cannot be its own master";
}

namespace {

// Details of masters 1, 2, 2, 1, 2, linked to the master's field.
void linkDetail(TMemTable &detail, TDataSource &master, const char *masterField)
{
    detail.AddField<TIntegerField>("MASTER_ID");
    detail.AddField<TStringField>("TEXT");
    detail.Open();
    // Masters 1 and 2 thus own two and three details.
    for (int m : {1, 2, 2, 1, 2}) {
        detail.Append();
        detail.FieldByName("MASTER_ID")->SetValue(m);
        detail.Post();
    }
    detail.SetDetailFields("MASTER_ID");
    detail.SetMasterFields(masterField);
    detail.SetMasterSource(&master);
}

} // namespace

TEST(DatasetsMasterDetail, DetailFollowsTheMastersRecord)
{
    auto master = makeTable({"a", "b"});
    TDataSource ms;
    ms.SetDataSet(master.get());
    TMemTable detail;
    linkDetail(detail, ms, "ID");
    // The counts 2 and 3 match the details of master IDs 1 and 2.
    EXPECT_EQ(detail.RecordCount(), 2);
    master->Next();
    EXPECT_EQ(detail.RecordCount(), 3);
    detail.Append();
    // Append fills MASTER_ID from the master's current record, and once posted the new row passes
    // the filter, making 4.
    EXPECT_EQ(detail.FieldByName("MASTER_ID")->AsInteger(), 2) << "a new detail belongs to the master";
    detail.FieldByName("TEXT")->SetValue("new");
    detail.Post();
    EXPECT_EQ(detail.RecordCount(), 4);
    master->First();
    EXPECT_EQ(detail.RecordCount(), 2);
}

// The master's value is read as the detail's key field holds it: a text of digits selects the rows of that number;
// a text no number reads and an empty key select none.
TEST(DatasetsMasterDetail, AMasterValueIsTakenAsTheDetailsKeyHoldsIt)
{
    TMemTable master;
    master.AddField<TStringField>("KEY");
    master.Open();
    for (const QVariant &key : { QVariant(QStringLiteral("2")), QVariant(QStringLiteral("x")), QVariant() }) {
        master.Append();
        master.FieldByName("KEY")->SetValue(key);
        master.Post();
    }
    master.First();
    TDataSource ms;
    ms.SetDataSet(&master);
    TMemTable detail;
    linkDetail(detail, ms, "KEY");
    // The text "2" reads as the number 2 and selects master 2's three details.
    EXPECT_EQ(detail.RecordCount(), 3);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 0) << "a key no number reads";
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 0) << "an empty key";
    master.First();
    EXPECT_EQ(detail.RecordCount(), 3);
}

namespace {

// A master of the given IDs, on its first.
template <class Field, class Id> void fillMaster(TMemTable &master, std::initializer_list<Id> ids)
{
    master.AddField<Field>("ID");
    master.Open();
    for (const Id id : ids) {
        master.Append();
        master.FieldByName("ID")->SetValue(id);
        master.Post();
    }
    master.First();
}

} // namespace

// A detail's key is compared however its row holds it: a whole number of either width, a double, a text of digits;
// a null belongs to no master.
TEST(DatasetsMasterDetail, EveryFormOfAStoredKeySelectsItsRows)
{
    TMemTable master;
    fillMaster<TLargeintField>(master, { 2LL, 5000000000LL });
    TDataSource ms;
    ms.SetDataSet(&master);
    TMemTable detail;
    std::vector<TRowValues> rows;
    // Four rows hold 2 as an int, a long long, a double and a text, and one holds 5000000000, past
    // the 32-bit range; the last two, an invalid variant and one typed int but given no value,
    // match neither master.
    for (const QVariant &key : { QVariant(2), QVariant(2LL), QVariant(5000000000LL), QVariant(2.0),
             QVariant(QStringLiteral("2")), QVariant(), QVariant(QMetaType(QMetaType::Int)) })
        rows.push_back(TRowValues { key });
    detail.LoadRows({ TFieldDef(QStringLiteral("MASTER_ID"), ftLargeint) }, std::move(rows));
    detail.SetDetailFields("MASTER_ID");
    detail.SetMasterFields("ID");
    detail.SetMasterSource(&ms);
    EXPECT_EQ(detail.RecordCount(), 4);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(detail.FieldByName("MASTER_ID")->AsLargeInt(), 5000000000LL);
}

// A long detail list, as a register's payments are, is looked through in parts: each master still shows exactly
// its rows, in their order, whatever form its key is stored in, and a row shorter than the fields reads as null past
// its end.
TEST(DatasetsMasterDetail, ALongDetailListShowsEachMastersRowsInTheirOrder)
{
    TMemTable master;
    fillMaster<TIntegerField>(master, { 1, 2, 3 });
    TDataSource ms;
    ms.SetDataSet(&master);
    constexpr int kRows = 90001;
    std::vector<TRowValues> rows;
    std::vector<std::vector<int>> expected(4);
    for (int i = 0; i < kRows; ++i) {
        // Every seventh row goes to master 3, the rest alternate between 2 and 1 by parity: row 14
        // gets key 3, stored as a plain int, while row 5 gets key 2, stored as a long long.
        const int key = i % 7 == 0 ? 3 : 1 + i % 2;
        // The same key as a narrow or a wide number, a double or a text of digits.
        const QVariant stored = i % 5 == 0 ? QVariant(qlonglong(key))
            : i % 11 == 0                  ? QVariant(double(key))
            : i % 13 == 0                  ? QVariant(QString::number(key))
                                           : QVariant(key);
        // Every seventeenth row has a null key and so belongs to no master, which is why it is
        // left out of expected; each row gives two values for three fields, so NOTE is past its
        // end.
        rows.push_back(i % 17 == 0 ? TRowValues { QVariant(), QVariant(i) } : TRowValues { stored, QVariant(i) });
        if (i % 17 != 0)
            expected[size_t(key)].push_back(i);
    }
    TMemTable detail;
    detail.LoadRows({ TFieldDef(QStringLiteral("MASTER_ID"), ftInteger), TFieldDef(QStringLiteral("N"), ftInteger),
                        TFieldDef(QStringLiteral("NOTE"), ftString, 10) },
        std::move(rows));
    detail.SetDetailFields("MASTER_ID");
    detail.SetMasterFields("ID");
    detail.SetMasterSource(&ms);
    // The masters are visited in order 1, 2, 3, and each must show exactly its rows, ascending by
    // N as they were loaded.
    for (int id = 1; id <= 3; ++id) {
        std::vector<int> shown;
        for (detail.First(); !detail.Eof(); detail.Next()) {
            shown.push_back(detail.FieldByName("N")->AsInteger());
            ASSERT_TRUE(detail.FieldByName("NOTE")->IsNull());
        }
        EXPECT_EQ(shown, expected[size_t(id)]) << "master " << id;
        master.Next();
    }
    master.First();
    // Back on the first master, the count is again master 1's rows.
    EXPECT_EQ(detail.RecordCount(), int(expected[1].size()));
}

TEST(DatasetsMasterDetail, CircularLinksAreRefused)
{
    auto a = makeTable({"a"});
    auto b = makeTable({"b"});
    TDataSource sa, sb;
    sa.SetDataSet(a.get());
    sb.SetDataSet(b.get());
    b->SetMasterFields("ID");
    b->SetDetailFields("ID");
    b->SetMasterSource(&sa);
    // b is a detail of a through sa, so sb's dataset depends on a, and a counts as linked to its
    // own source sa.
    EXPECT_TRUE(a->IsLinkedTo(&sb)) << "sb's dataset hangs on a";
    EXPECT_FALSE(b->IsLinkedTo(&sa));
    EXPECT_TRUE(a->IsLinkedTo(&sa));
    // Making sb a's master would close a loop, and sa would make a its own master; both are
    // refused and a keeps no master.
    EXPECT_THROW(a->SetMasterSource(&sb), EDatabaseError);
    EXPECT_THROW(a->SetMasterSource(&sa), EDatabaseError);
    EXPECT_EQ(a->MasterSource(), nullptr);
}

namespace {

// Takes the focus request for one field name and passes the others on.
class FocusLink : public TDataLink
{
public:
    QString accepts;
    QStringList asked;

protected:
    // Setting the field pointer to null marks the request as taken; each link logs the name it was
    // asked about.
    void FocusControl(TField **field) override
    {
        asked << (*field)->FieldName();
        if ((*field)->FieldName() == accepts)
            *field = nullptr;
    }
};

} // namespace

TEST(DatasetsDataSource, FocusGoesToTheFirstLinkThatTakesIt)
{
    auto t = makeTable({"a"});
    TDataSource source;
    source.SetDataSet(t.get());
    FocusLink first, second, third;
    first.accepts = "AMOUNT";
    second.accepts = "NAME";
    for (FocusLink *l : {&first, &second, &third})
        l->SetDataSource(&source);
    t->FieldByName("NAME")->SetRequired(true);
    t->Append();
    // Posting with the required NAME empty raises, and before that the focus request for NAME is
    // offered to the links in the order they were linked: the first declines, the second takes it,
    // so the third is never asked.
    EXPECT_THROW(t->Post(), EDatabaseError) << "a required field without a value";
    EXPECT_EQ(first.asked, QStringList({"NAME"}));
    EXPECT_EQ(second.asked, QStringList({"NAME"}));
    EXPECT_TRUE(third.asked.isEmpty()) << "the second link took it";
    EXPECT_EQ(t->State(), dsInsert) << "the record stays for the user to complete";
}
