// Pasting and importing into a grid's dataset, the binary format's checks, the clipboard between two grids,
// and clearing a selection.
#include "GridExchange.h"

#include "Exceptions.h"
#include "Formats.h"
#include "MemTable.h"
#include "ServiceFakes.h"
#include "WidgetKit.h"

#include <gtest/gtest.h>

using namespace tarvik::test;

namespace {

// Pastes plain text through the system clipboard. all = false pastes from the current cell on.
void pasteText(TCustomDBGridEh *grid, const QString &text, bool all = false)
{
    Clipboard::SetText(text);
    PasteClipboardIntoGrid(grid, all);
}

} // namespace

TEST(GridExchangeImport, ThreeCellsPastedOntoTheLastVisibleColumnWriteOnlyTheFirst)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"), 1.0);
    g.show();
    g.columns({ "ID", "NAME", "AMOUNT" });
    // Index 2 is AMOUNT, the last column. Only the first pasted cell has a column to land in, and
    // the other two are dropped.
    g.grid->SetSelectedIndex(2);
    pasteText(g.grid.get(), QStringLiteral("7\t8\t9"));
    // The single record is overwritten and posted in place: the state is back to browse, and no
    // record is added.
    EXPECT_EQ(g.ds.State(), dsBrowse);
    EXPECT_EQ(g.ds.RecordCount(), 1);
    EXPECT_EQ(g.field("ID")->AsInteger(), 1);
    EXPECT_EQ(g.field("NAME")->AsString(), QStringLiteral("a"));
    EXPECT_EQ(g.field("AMOUNT")->AsFloat(), 7.0);
}

TEST(GridExchangeImport, AnEmptyDatasetIsAppendedToUntilTheTextEndsAndATrailingLineEndAddsNoRecord)
{
    // Lines copied in a spreadsheet or an editor reach the clipboard ended by a line feed alone, as the system hands
    // text over: each is a record too, never a name holding the next lines.
    for (const char *text : { "1\tа\r\n2\tb\r\n3\t", "1\tа\r\n2\tb\r\n3\t\r\n", "1\tа\n2\tb\n3\t", "1\tа\n2\tb\n3\t\n",
             "1\tа\r\n2\tb\n3\t\r\n" }) {
        // Each text mixes or leaves out a final line end. Every form must give exactly three
        // records, and an empty cell at a line's end leaves the new record's NAME null.
        SCOPED_TRACE(text);
        ExchangeGrid g;
        g.show();
        g.columns({ "ID", "NAME" });
        pasteText(g.grid.get(), QString::fromUtf8(text));
        EXPECT_EQ(g.ds.RecordCount(), 3);
        EXPECT_EQ(g.names(), (QStringList { QStringLiteral("а"), QStringLiteral("b"), QStringLiteral("<null>") }));
    }
}

TEST(GridExchangeImport, AnEmptyCellBeforeATabWritesEmptyTextAndAnEmptyLastCellLeavesTheField)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"), 1.0, QStringLiteral("x"));
    g.add(2, QStringLiteral("b"), 2.0, QStringLiteral("y"));
    g.ds.First();
    g.show();
    g.columns({ "NAME", "FLAG" });
    // Pasted rows overwrite the current record and the ones after it. "\tz" sets NAME to empty
    // text, while "q\t" ends on an empty cell, so FLAG keeps "y".
    g.imported<TDBGridEhImportAsText>(ansi("\tz\r\nq\t"));
    g.ds.First();
    EXPECT_EQ(g.field("NAME")->AsString(), QString());
    EXPECT_EQ(g.field("FLAG")->AsString(), QStringLiteral("z"));
    g.ds.Next();
    EXPECT_EQ(g.field("NAME")->AsString(), QStringLiteral("q"));
    EXPECT_EQ(g.field("FLAG")->AsString(), QStringLiteral("y"));
}

TEST(GridExchangeImport, ALoneCarriageReturnStopsTheImport)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"));
    g.show();
    g.columns({ "ID", "NAME" });
    try {
        // A CR not followed by LF is rejected with a format error. The dataset's controls must be
        // enabled again afterwards.
        g.imported<TDBGridEhImportAsText>(QByteArray("5\tb\rc"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("TDBGridEhImportAsText.CheckState: Неверный формат текста"));
    }
    EXPECT_FALSE(g.ds.ControlsDisabled());
}

TEST(GridExchangeImport, ARefusedValueAsksAndNoCancelsTheRecordInProgress)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"));
    g.add(2, QStringLiteral("b"));
    g.ds.First();
    g.show();
    g.columns({ "NAME", "ID" });
    FakeMessageService messages;
    // The faked dialog answers No. Entering "not a number" into the integer ID raises the
    // question.
    messages.answer(mrNo);
    g.imported<TDBGridEhImportAsText>(QByteArray("x\tnot a number\r\ny\t5"));
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].type, mtError);
    EXPECT_EQ(messages.requests[0].buttons, TMsgDlgButtons(mbYes | mbNo | mbAll));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Ошибка при вставки значения:\n")));
    EXPECT_TRUE(messages.lastText().endsWith(QStringLiteral("\n\nИгнорировать ошибку?")));
    // After No, both records keep their NAME values, so neither pasted line's name is stored.
    EXPECT_EQ(g.names(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));

    // All goes on and asks no more.
    messages.answer(mrAll);
    g.ds.First();
    g.imported<TDBGridEhImportAsText>(QByteArray("x\tbad\r\ny\tworse"));
    EXPECT_EQ(messages.requests.size(), 2);
    EXPECT_EQ(g.names(), (QStringList { QStringLiteral("x"), QStringLiteral("y") }));
}

namespace {

// Two records exported in the binary format from a grid of ID and NAME.
QByteArray twoRecordStream()
{
    ExchangeGrid source;
    source.add(7, QStringLiteral("seven"));
    // The second record has no NAME, so the stream carries a null tag for it.
    source.add(8);
    source.show();
    source.columns({ "ID", "NAME" });
    return source.exported<TDBGridEhExportAsVCLDBIF>();
}

} // namespace

TEST(GridExchangeImport, ABinaryStreamCutAnywhereOrWithABadLengthChangesNothing)
{
    const QByteArray whole = twoRecordStream();
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"));
    g.add(2, QStringLiteral("b"));
    g.ds.First();
    g.show();
    g.columns({ "ID", "NAME" });
    const QString error = QStringLiteral("TDBGridEhImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF");
    const auto refused = [&](const QByteArray &bytes, bool all) {
        try {
            g.imported<TDBGridEhImportAsVCLDBIF>(bytes, all);
        } catch (const EVCLDBIFFormatError &e) {
            EXPECT_EQ(e.message(), error);
            return true;
        }
        return false;
    };
    // Every proper prefix of a valid stream, from empty up to one byte short, must raise the
    // format error. It must leave the records, their names and the browse state untouched, with
    // the all flag alternating by parity.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(refused(whole.left(cut), cut % 2 == 0));
        EXPECT_EQ(g.names(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
        EXPECT_EQ(g.ds.RecordCount(), 2);
        EXPECT_EQ(g.ds.State(), dsBrowse);
    }
    // A valid start: signature, one column, and that column's two bytes.
    const QByteArray header = QByteArray("VCLDBIF\x01", 8) + le32(1) + QByteArray("\x01\x00", 2);
    const QByteArray bad[] = {
        QByteArray("VCLDBIX\x01", 8) + le32(0) + '\x00', // signature
        QByteArray("VCLDBIF\x01", 8) + le32(-1) + '\x00', // negative count
        QByteArray("VCLDBIF\x01", 8) + le32(1) + QByteArray("\x01x", 2), // a name without its end
        header + '\x05' + le32(-1) + '\x00', // negative length
        header + '\x05' + le32(1000) + "ab" + '\x00', // length beyond the data
        header + '\x06' + le32(0x7FFFFFFF) + '\x00', // oversized length
        header + '\x09' + '\x00', // unknown tag
        header + '\x03' + le32(5), // no end
    };
    for (const QByteArray &bytes : bad) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_TRUE(refused(bytes, false));
        EXPECT_EQ(g.names(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    }
    // The whole stream goes in over the two records.
    g.ds.First();
    // From the first record, the full stream overwrites both names. The null NAME arrives as a
    // null, not as empty text.
    g.imported<TDBGridEhImportAsVCLDBIF>(whole, true);
    EXPECT_EQ(g.names(), (QStringList { QStringLiteral("seven"), QStringLiteral("<null>") }));
}

namespace {

// People with a birthday and a city looked up by its code; the cities are shared by both grids.
struct PeopleGrid
{
    // CITY is a lookup field: it matches CITY_ID against the cities' CODE and shows TITLE. CITY_ID
    // has no grid column, so a paste can only reach it through CITY.
    explicit PeopleGrid(TMemTable &cities)
    {
        people.AddField<TIntegerField>(QStringLiteral("ID"));
        people.AddField<TDateField>(QStringLiteral("BORN"));
        people.AddField<TIntegerField>(QStringLiteral("CITY_ID"));
        auto *city = people.AddField<TStringField>(QStringLiteral("CITY"), fkLookup);
        city->SetSize(20);
        city->SetLookupDataSet(&cities);
        city->SetKeyFields(QStringLiteral("CITY_ID"));
        city->SetLookupKeyFields(QStringLiteral("CODE"));
        city->SetLookupResultField(QStringLiteral("TITLE"));
        people.Open();
        source.SetDataSet(&people);
        grid.SetDataSource(&source);
        grid.Columns().Clear();
        for (const char *name : { "ID", "BORN", "CITY" })
            grid.Columns().Add()->SetFieldName(QString::fromLatin1(name));
        grid.resize(300, 200);
        grid.show();
    }

    void add(const QVariant &id, const QVariant &born, const QVariant &cityId)
    {
        people.Append();
        people.FieldByName(QStringLiteral("ID"))->SetValue(id);
        people.FieldByName(QStringLiteral("BORN"))->SetValue(born);
        people.FieldByName(QStringLiteral("CITY_ID"))->SetValue(cityId);
        people.Post();
    }

    // Lists every record with all four fields, including the hidden key, as "|"-joined text with
    // nulls marked. It leaves the cursor past the last record.
    QStringList rows()
    {
        QStringList list;
        for (people.First(); !people.Eof(); people.Next()) {
            QStringList cells;
            for (const char *name : { "ID", "BORN", "CITY_ID", "CITY" }) {
                TField *f = people.FieldByName(QString::fromLatin1(name));
                cells << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
            }
            list << cells.join(QLatin1Char('|'));
        }
        return list;
    }

    TMemTable people;
    TDataSource source;
    TDBGridEh grid;
};

struct Cities
{
    // Two cities, codes 1 and 2, for the lookup of both grids.
    Cities()
    {
        table.AddField<TIntegerField>(QStringLiteral("CODE"));
        table.AddField<TStringField>(QStringLiteral("TITLE"))->SetSize(20);
        table.Open();
        for (const auto &[code, title] : { std::pair { 1, "Minsk" }, std::pair { 2, "Grodno" } }) {
            table.Append();
            table.FieldByName(QStringLiteral("CODE"))->SetValue(code);
            table.FieldByName(QStringLiteral("TITLE"))->SetValue(QString::fromLatin1(title));
            table.Post();
        }
    }
    TMemTable table;
};

} // namespace

TEST(GridExchangeImport, TheClipboardCarriesNullsDatesAndLookupsFromOneGridToAnother)
{
    Cities cities;
    PeopleGrid from(cities.table), to(cities.table);
    from.add(1, QDate(1990, 5, 17), 2);
    from.add(2, QVariant(), QVariant());
    from.add(QVariant(), QDate(2001, 1, 2), 1);
    // Copying everything puts the grid's binary format, CSV and RTF on the clipboard. The plain
    // text shows the lookup's title, not its code.
    CopyGridSelectionToClipboard(&from.grid, true);
    EXPECT_TRUE(Clipboard::HasFormat(QString::fromLatin1(ClipboardGridDataFormat)));
    EXPECT_TRUE(Clipboard::HasFormat(QString::fromLatin1(ClipboardCsvFormat)));
    EXPECT_TRUE(Clipboard::HasFormat(QString::fromLatin1(ClipboardRtfFormat)));
    EXPECT_TRUE(Clipboard::Text().contains(QStringLiteral("Grodno")));

    // The empty target grid gets three new records. Comparing whole rows covers the dates and the
    // CITY_ID restored behind each city, including the all-null second record.
    PasteClipboardIntoGrid(&to.grid, false);
    EXPECT_EQ(to.rows(), from.rows());
    ASSERT_EQ(to.rows().size(), 3);
    EXPECT_TRUE(to.rows()[0].startsWith(QStringLiteral("1|"))) << to.rows()[0].toStdString();
    EXPECT_TRUE(to.rows()[0].endsWith(QStringLiteral("|2|Grodno")));
    EXPECT_EQ(to.rows()[1], QStringLiteral("2|<null>|<null>|<null>"));
    EXPECT_TRUE(to.rows()[2].startsWith(QStringLiteral("<null>|")));
}

TEST(GridExchangeImport, TheBinaryFormatIsPreferredToTheText)
{
    Cities cities;
    PeopleGrid from(cities.table), to(cities.table);
    from.add(5, QDate(2020, 2, 29), 1);
    TMemoryStream binary;
    ExportGridToStream<TDBGridEhExportAsVCLDBIF>(&from.grid, binary, true);
    Clipboard::SetData(
        QStringLiteral("9\t\tGrodno"), { { QString::fromLatin1(ClipboardGridDataFormat), binary.Bytes() } });
    PasteClipboardIntoGrid(&to.grid, false);
    EXPECT_EQ(to.rows(), from.rows());

    // Text alone: the lookup column finds the key by the city's name.
    PeopleGrid other(cities.table);
    // Only the text is on the clipboard: the empty BORN cell becomes null, and "grod" finds
    // Grodno, so CITY_ID becomes 2.
    Clipboard::SetText(QStringLiteral("9\t\tgrod"));
    PasteClipboardIntoGrid(&other.grid, false);
    EXPECT_EQ(other.rows(), QStringList { QStringLiteral("9|<null>|2|Grodno") });
}

TEST(GridExchangeImport, ClearingEverythingAsksAndCancelDeletesNothing)
{
    ExchangeGrid g;
    g.fill(3);
    g.show();
    g.grid->SetOptions(g.grid->Options() | dgMultiSelect);
    g.grid->Selection().SelectEverything();
    FakeMessageService messages;
    // Cancel must leave all three records; the same call answered OK then deletes them all.
    messages.answer(mrCancel);
    ClearGridSelection(g.grid.get(), false);
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Delete all selected records?"));
    EXPECT_EQ(messages.requests[0].buttons, TMsgDlgButtons(mbOKCancel));
    EXPECT_EQ(g.ds.RecordCount(), 3);
    messages.answer(mrOk);
    ClearGridSelection(g.grid.get(), false);
    EXPECT_EQ(g.ds.RecordCount(), 0);
}

TEST(GridExchangeImport, ClearingARectangleAsksAndEmptiesItsCells)
{
    ExchangeGrid g;
    g.fill(4);
    g.show();
    g.columns({ "ID", "NAME", "AMOUNT" });
    g.grid->SetOptions(g.grid->Options() | dgMultiSelect);
    g.ds.Locate(QStringLiteral("ID"), 2);
    const QByteArray second = g.ds.GetBookmark();
    g.ds.Locate(QStringLiteral("ID"), 3);
    // The anchor is NAME on record 2, extended to AMOUNT on record 3. After OK, NAME and AMOUNT go
    // null in those two records, while their IDs and records 1 and 4 stay.
    g.grid->Selection().Rect().SelectCell(1, second, false);
    g.grid->Selection().Rect().SelectCell(2, g.ds.GetBookmark(), true);
    FakeMessageService messages;
    messages.answer(mrOk);
    ClearGridSelection(g.grid.get(), false);
    // Clearing cells asks a different question from deleting records.
    EXPECT_EQ(messages.lastText(), QStringLiteral("Очистить выделенные ячейки?"));
    EXPECT_EQ(g.names(),
        (QStringList {
            QStringLiteral("Name 1"), QStringLiteral("<null>"), QStringLiteral("<null>"), QStringLiteral("Name 4") }));
    g.ds.Locate(QStringLiteral("ID"), 3);
    EXPECT_TRUE(g.field("AMOUNT")->IsNull());
    EXPECT_EQ(g.field("ID")->AsInteger(), 3);
}

TEST(GridExchangeImport, TheEditActionsCopyCutAndPasteThroughTheClipboard)
{
    ExchangeGrid g;
    g.fill(2);
    g.show();
    g.columns({ "ID", "NAME" });
    // With confirmation off, the cut deletes without a dialog. Each action runs only because its
    // flag is in EditActions.
    g.grid->SetOptions((g.grid->Options() | dgMultiSelect) & ~dgConfirmDelete);
    g.grid->EditActions = geaCopyEh | geaCutEh | geaPasteEh | geaDeleteEh | geaSelectAllEh;
    ASSERT_TRUE(g.grid->ExecuteEditAction(geaSelectAllEh));
    ASSERT_TRUE(g.grid->ExecuteEditAction(geaCopyEh));
    // Copy writes the title row first, with no line end after the last row.
    EXPECT_EQ(Clipboard::Text(), QStringLiteral("ID\tNAME\r\n1\tName 1\r\n2\tName 2"));
    ASSERT_TRUE(g.grid->ExecuteEditAction(geaCutEh));
    EXPECT_EQ(g.ds.RecordCount(), 0);
    ASSERT_TRUE(g.grid->ExecuteEditAction(geaPasteEh));
    // After the cut empties the dataset, the paste brings back exactly the two records, and the
    // title line does not become a record.
    EXPECT_EQ(g.names(), (QStringList { QStringLiteral("Name 1"), QStringLiteral("Name 2") }));
}

TEST(GridExchangeImport, AKeyListColumnTakesTheKeyOfThePickedTextAndClearsForAnUnknownOne)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("a"), QVariant(), QStringLiteral("Y"));
    g.add(2, QStringLiteral("b"), QVariant(), QStringLiteral("Y"));
    g.ds.First();
    g.show();
    g.columns({ "FLAG" });
    // PickList and KeyList pair up by position, so pasting "No" stores the key "N". "Maybe"
    // matches no picked text, and the field is cleared to null.
    g.grid->Columns()[0]->PickList() = QStringList { QStringLiteral("Yes"), QStringLiteral("No") };
    g.grid->Columns()[0]->KeyList() = QStringList { QStringLiteral("Y"), QStringLiteral("N") };
    g.imported<TDBGridEhImportAsText>(QByteArray("No\r\nMaybe"));
    g.ds.First();
    EXPECT_EQ(g.field("FLAG")->AsString(), QStringLiteral("N"));
    g.ds.Next();
    EXPECT_TRUE(g.field("FLAG")->IsNull());
}

TEST(GridExchangeImport, ClearingColumnsEmptiesThemInEveryRecordWithoutAsking)
{
    ExchangeGrid g;
    g.fill(3);
    g.show();
    g.columns({ "ID", "NAME" });
    g.grid->SetOptions(g.grid->Options() | dgMultiSelect);
    // Selecting only NAME makes clearing empty that field in every record, with no question asked
    // and no record deleted.
    g.grid->Selection().Columns().SelectColumn(g.grid->Columns()[1], false);
    FakeMessageService messages;
    ClearGridSelection(g.grid.get(), false);
    EXPECT_TRUE(messages.requests.isEmpty());
    EXPECT_EQ(
        g.names(), (QStringList { QStringLiteral("<null>"), QStringLiteral("<null>"), QStringLiteral("<null>") }));
    EXPECT_EQ(g.ds.RecordCount(), 3);
}

TEST(GridExchangeImport, ClearingSelectedRecordsAsksAndDeletesOnlyThem)
{
    ExchangeGrid g;
    g.fill(4);
    g.show();
    g.grid->SetOptions(g.grid->Options() | dgMultiSelect);
    for (int id : { 2, 4 }) {
        g.ds.Locate(QStringLiteral("ID"), id);
        // Records 2 and 4 are selected by bookmark. After OK, only they are deleted, and the
        // bookmark list is emptied.
        g.grid->SelectedBookmarks().SetCurrentRecordSelected(true);
    }
    FakeMessageService messages;
    messages.answer(mrOk);
    ClearGridSelection(g.grid.get(), false);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Delete all selected records?"));
    EXPECT_EQ(g.names(), (QStringList { QStringLiteral("Name 1"), QStringLiteral("Name 3") }));
    EXPECT_EQ(g.grid->SelectedBookmarks().Count(), 0);
}
