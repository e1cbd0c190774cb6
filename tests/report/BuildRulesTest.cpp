// Rules of totals, page footers, empty detail levels and repeated headers, each on a small build.
#include "BuildSupport.h"

#include <QRegularExpression>

using buildtest::Template;
using buildtest::dumpPages;

namespace {

class BuildRules : public buildtest::BuildFixture
{
protected:
    // Builds a list of amounts with a summary showing the expression; answers the summary's text.
    QString summaryOf(const QList<QVariant> &amounts, const QString &expression, bool dataVisible = true)
    {
        // Every row has the same region and name; only the amount varies.
        std::vector<std::vector<QVariant>> rows;
        for (const QVariant &a : amounts)
            rows.push_back({"Север", "Абонент", a});
        fillSales(std::move(rows));
        // Cleared because summaryOf is called many times on the same report, and each call builds
        // a new template.
        report.Pages().Clear();
        Template t(report);
        TfrBandView *data = t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
        data->Visible = dataVisible;
        t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
        // The expression is wrapped in brackets so that the memo evaluates it instead of printing
        // it.
        t.memo(QStringLiteral("Result"), 40, 200, 300, 20, QLatin1Char('[') + expression + QLatin1Char(']'));
        buildtest::reload(report);
        // Cleared so that only messages from this build are checked.
        messages.requests.clear();
        EXPECT_TRUE(report.BuildReport()) << expression.toStdString();
        EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
        const QString dump = dumpPages(report);
        const qsizetype at = dump.indexOf(QStringLiteral("Result ("));
        if (at < 0)
            return QStringLiteral("<none>");
        const qsizetype textAt = dump.indexOf(u')', at) + 2;
        return dump.mid(textAt, dump.indexOf(u'\n', textAt) - textAt);
    }

    // The first n/2 rows are in Север, the rest in Юг, and row i has amount i; for n = 4, rows 1
    // and 2 are Север.
    std::vector<std::vector<QVariant>> numbered(int n)
    {
        std::vector<std::vector<QVariant>> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back({i <= n / 2 ? "Север" : "Юг", QStringLiteral("Абонент %1").arg(i), double(i)});
        return rows;
    }
};

TEST_F(BuildRules, Totals)
{
    struct Case
    {
        QList<QVariant> amounts;
        const char *expression;
        bool visible;
        const char *result;
    };
    const Case cases[] = {
        {{5.0, 3.0, 7.0}, "SUM([AMOUNT])", true, "15"},
        {{5.0, 3.0, 7.0}, "MIN([AMOUNT])", true, "3"},
        {{5.0, 3.0, 7.0}, "MAX([AMOUNT])", true, "7"},
        {{5.0, 3.0, 7.0}, "AVG([AMOUNT])", true, "5"},
        {{5.0, 3.0, 7.0}, "COUNT(MasterData1)", true, "3"},
        // Negative values: the largest of them, not the 0 a total starts from.
        {{-5.0, -3.0}, "MAX([AMOUNT])", true, "-3"},
        {{5.0, 3.0}, "MIN([AMOUNT])", true, "3"},
        // A Null value adds 0 and counts.
        {{5.0, QVariant()}, "SUM([AMOUNT])", true, "5"},
        {{4.0, QVariant()}, "AVG([AMOUNT])", true, "2"},
        // No record at all: every total reads 0, AVG too, and the build goes on.
        {{}, "AVG([AMOUNT])", true, "0"},
        {{}, "MIN([AMOUNT])", true, "0"},
        {{}, "MAX([AMOUNT])", true, "0"},
        // An invisible data band adds its records only to totals that ask for it.
        {{1.0, 2.0}, "COUNT(MasterData1)", false, "0"},
        {{1.0, 2.0}, "COUNT(MasterData1, 1)", false, "2"},
        {{1.0, 2.0}, "SUM([AMOUNT], MasterData1, 1)", false, "3"},
    };
    // For example, AVG over {4, Null} is (4 + 0) / 2 = 2, because the Null counts as a record.
    for (const Case &c : cases)
        EXPECT_EQ(summaryOf(c.amounts, QString::fromUtf8(c.expression), c.visible), QString::fromUtf8(c.result))
            << c.expression << " over " << c.amounts.size() << " records";
}

// Money is held in binary: a thousand payments of 0.10 add up to 99.9999999999986 there, which fifteen printed digits
// would show. The totals print the sum the amounts state, and a footer's next group starts clean.
TEST_F(BuildRules, TotalsOfManyAmountsPrintTheSumTheAmountsState)
{
    const QList<QVariant> thousand(1000, 0.1);
    EXPECT_EQ(summaryOf(thousand, QStringLiteral("SUM([AMOUNT])")), QStringLiteral("100"));
    EXPECT_EQ(summaryOf(thousand, QStringLiteral("AVG([AMOUNT])")), QStringLiteral("0.1"));
    // A thousand payments of 0.1 followed by -100, or the negated amounts, have to total exactly
    // 0.
    for (const double sign : { 1.0, -1.0 }) {
        QList<QVariant> back(1000, sign * 0.1);
        back << sign * -100.0;
        EXPECT_EQ(summaryOf(back, QStringLiteral("SUM([AMOUNT])")), QStringLiteral("0")) << sign;
    }
    // A report of two passes adds its amounts again in the second.
    report.TwoPass = true;
    EXPECT_EQ(summaryOf(thousand, QStringLiteral("SUM([AMOUNT])")), QStringLiteral("100"));
    report.TwoPass = false;

    // 1000 rows of 0.1 in Север and 3 rows of 1.0 in Юг give group totals of 100 and 3 and a grand
    // total of 103.
    std::vector<std::vector<QVariant>> rows(1000, { "Север", "Абонент", 0.1 });
    for (int i = 0; i < 3; ++i)
        rows.push_back({ "Юг", "Абонент", 1.0 });
    fillSales(std::move(rows));
    Template t(report);
    t.band(btGroupHeader, 60, 20, QStringLiteral("GroupHeader1"), QStringLiteral("[REGION]"));
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.band(btGroupFooter, 140, 20, QStringLiteral("GroupFooter1"));
    t.memo(QStringLiteral("GroupTotal"), 40, 140, 300, 20, QStringLiteral("Итого [SUM([AMOUNT])]"));
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    t.memo(QStringLiteral("GrandTotal"), 40, 200, 300, 20, QStringLiteral("Всего [SUM([AMOUNT])]"));
    buildtest::reload(report);
    ASSERT_TRUE(report.BuildReport());
    QStringList totals;
    // Both GroupTotal and GrandTotal lines contain "Total (", so the group and grand totals are
    // collected in page order.
    for (const QString &line : dumpPages(report).split(u'\n'))
        if (line.contains(QStringLiteral("Total (")))
            totals << line.mid(line.indexOf(u')') + 2);
    EXPECT_EQ(
        totals, (QStringList { QStringLiteral("Итого 100"), QStringLiteral("Итого 3"), QStringLiteral("Всего 103") }));
}

TEST_F(BuildRules, PageFooterWithoutFirstOrLastPageFlags)
{
    fillSales(numbered(120));
    Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[NAME]"));
    t.band(btPageFooter, 1000, 20, QStringLiteral("PageFooter1"));
    t.memo(QStringLiteral("Foot"), 40, 1000, 300, 20, QStringLiteral("подвал [PAGE#]"));
    buildtest::reload(report);
    ASSERT_TRUE(report.BuildReport());
    // 120 records fill three pages; with neither flag set, only the middle page, page 2, gets the
    // footer.
    ASSERT_EQ(report.EMFPages().GetCount(), 3);
    const QString dump = dumpPages(report);
    EXPECT_EQ(dump.count(QStringLiteral("подвал")), 1) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("подвал 2")));
}

TEST_F(BuildRules, HeaderOfAnEmptyDetailLevelIsNotPrinted)
{
    // An empty table registered as frEmpty serves as the detail source, so every master record has
    // an empty detail.
    TMemTable empty;
    empty.LoadData({TFieldDef(QStringLiteral("ID"), ftInteger)}, {});
    TfrDBDataSet emptySource;
    emptySource.SetDataSet(&empty);
    ComponentRegistry::instance().registerComponent(&module, &emptySource, QStringLiteral("frEmpty"));
    fillSales(numbered(2));
    for (const bool printIfSubsetEmpty : {false, true}) {
        report.Pages().Clear();
        Template t(report);
        t.band(btMasterHeader, 40, 20, QStringLiteral("MasterHeader1"));
        t.memo(QStringLiteral("Head"), 40, 40, 300, 20, QStringLiteral("шапка"));
        t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"),
               printIfSubsetEmpty ? 0x04 : 0);
        t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[NAME]"));
        t.band(btDetailData, 160, 20, QStringLiteral("DetailData1"), QStringLiteral("frEmpty"));
        t.memo(QStringLiteral("Detail"), 40, 160, 300, 20, QStringLiteral("деталь"));
        t.band(btMasterFooter, 220, 20, QStringLiteral("MasterFooter1"));
        t.memo(QStringLiteral("Foot"), 40, 220, 300, 20, QStringLiteral("итог"));
        buildtest::reload(report);
        ASSERT_TRUE(report.BuildReport());
        const QString dump = dumpPages(report);
        // With the flag, the master header, both records and the footer print; without it, nothing
        // of the master level prints, and the empty detail never does.
        EXPECT_EQ(dump.contains(QStringLiteral("шапка")), printIfSubsetEmpty) << dump.toStdString();
        EXPECT_EQ(dump.count(QStringLiteral("Абонент")), printIfSubsetEmpty ? 2 : 0);
        EXPECT_EQ(dump.contains(QStringLiteral("итог")), printIfSubsetEmpty);
        EXPECT_FALSE(dump.contains(QStringLiteral("деталь")));
    }
}

TEST_F(BuildRules, GroupHeaderRepeatsOnANewPage)
{
    fillSales(numbered(120));
    Template t(report);
    t.band(btPageHeader, 20, 20, QStringLiteral("PageHeader1"));
    t.memo(QStringLiteral("PageHead"), 40, 20, 300, 20, QStringLiteral("лист [PAGE#]"));
    t.band(btGroupHeader, 60, 20, QStringLiteral("GroupHeader1"), QStringLiteral("[REGION]"), 0x40);
    t.memo(QStringLiteral("Region"), 40, 60, 300, 20, QStringLiteral("[REGION]"));
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[NAME]"));
    buildtest::reload(report);
    ASSERT_TRUE(report.BuildReport());
    ASSERT_GE(report.EMFPages().GetCount(), 3);
    const QString dump = dumpPages(report);
    const QStringList pages = dump.split(QStringLiteral("page "), Qt::SkipEmptyParts);
    // Page 2 starts with its page header (no header on the first page without OnFirstPage) and the group
    // header again, above the next record.
    const QStringList second = pages.value(1).split(u'\n');
    ASSERT_GE(second.size(), 4);
    EXPECT_TRUE(second[1].contains(QStringLiteral("лист 2"))) << second[1].toStdString();
    EXPECT_TRUE(second[2].contains(QStringLiteral("Region"))) << second[2].toStdString();
    EXPECT_TRUE(second[3].contains(QStringLiteral("Name"))) << second[3].toStdString();
}

} // namespace

namespace {

TEST_F(BuildRules, BandScriptHidesItsBand)
{
    fillSales(numbered(4));
    Template t(report);
    TfrBandView *data = t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    // The script hides the band for the record whose amount is 2.
    data->Script = QStringList{QStringLiteral("MasterData1.Visible := [AMOUNT] <> 2;")};
    t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[NAME]"));
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    t.memo(QStringLiteral("Count"), 40, 200, 300, 20, QStringLiteral("[COUNT(MasterData1)] [COUNT(MasterData1, 1)]"));
    buildtest::reload(report);
    ASSERT_TRUE(report.BuildReport());
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
    const QString dump = dumpPages(report);
    EXPECT_FALSE(dump.contains(QStringLiteral("Абонент 2"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("Абонент 3")));
    // "3 4": COUNT(MasterData1) counts only the three visible records, while COUNT(MasterData1, 1)
    // also counts the hidden one.
    EXPECT_TRUE(dump.contains(QStringLiteral("3 4"))) << dump.toStdString();
}

} // namespace

namespace {

TEST_F(BuildRules, PageProperties)
{
    TfrPage page(PaperA4, 0, 0, -1, 0);
    // Width is kept as PaperWidth in other units: 744 becomes 2067, and reading "width" in lower
    // case gives 744 back.
    page.SetPropertyValue(QStringLiteral("Width"), Variant(744));
    EXPECT_EQ(page.PaperWidth, 2067);
    EXPECT_EQ(page.GetPropertyValue(QStringLiteral("width")).toInt(), 744);
    // Setting StretchToPrintable clears MarginsUsed.
    page.SetPropertyValue(QStringLiteral("StretchToPrintable"), Variant(true));
    EXPECT_FALSE(page.MarginsUsed);
    page.SetPropertyValue(QStringLiteral("LeftMargin"), Variant(36));
    EXPECT_EQ(page.GetPropertyValue(QStringLiteral("LeftMargin")).toInt(), 36);
    // An unknown name reads as null, and writing to it is ignored without an error.
    EXPECT_TRUE(page.GetPropertyValue(QStringLiteral("NoSuchProperty")).isNull());
    page.SetPropertyValue(QStringLiteral("NoSuchProperty"), Variant(1));
    // After Type is set to 1, Width sets the page's own Width and leaves PaperWidth at 2067.
    page.SetPropertyValue(QStringLiteral("Type"), Variant(1));
    page.SetPropertyValue(QStringLiteral("Width"), Variant(500));
    EXPECT_EQ(page.Width, 500) << "a dialog page's width is its window's";
    EXPECT_EQ(page.PaperWidth, 2067);
    page.RegisterProperties();
    EXPECT_TRUE(page.FindPropRec(QStringLiteral("Caption")));
    EXPECT_FALSE(page.FindPropRec(QStringLiteral("Columns")));

    // A script reads the margins of the print area while the page is built.
    fillSales(numbered(1));
    Template t(report);
    // With a left margin of 0, the script's Page1.LeftMargin reads the printer's OffsetX, and
    // Page1.Columns reads 1.
    t.page->LeftMargin = 0;
    t.band(btReportTitle, 100, 20, QStringLiteral("Title"));
    t.memo(QStringLiteral("Edge"), 40, 100, 300, 20, QStringLiteral("[Page1.LeftMargin] [Page1.Columns]"));
    const QString dump = build();
    EXPECT_TRUE(dump.contains(QStringLiteral(") %1 1").arg(report.Pages().GetPage(0)->PrnInfo.OffsetX)))
        << dump.toStdString();
}

} // namespace

namespace {

TEST_F(BuildRules, FitTest)
{
    TfrPage page(PaperA4, 0, 0, -1, 0);
    page.Prepared = true;
    // A band of every type from 0 to btNone is created so that Band() finds each of them.
    for (int t = 0; t <= btNone; ++t)
        page.BandsByType[size_t(t)] = std::make_unique<TfrBand>(t, &page);
    page.BottomLimit = 100;
    TfrBand *data = page.Band(btMasterData);
    struct Case
    {
        int columnFooter, top, height;
        bool outside;
    };
    const Case cases[] = {
        {0, 80, 20, false}, // exactly as high as the room left
        {0, 81, 20, true},
        {10, 70, 20, false}, // the column footer's room is kept free
        {10, 71, 20, true},
    };
    TfrBandView footerView;
    for (const Case &c : cases) {
        TfrBand *footer = page.Band(btColumnFooter);
        // The footer's View is set only when it has a height, so a footer without height keeps no
        // room.
        footer->View = c.columnFooter ? &footerView : nullptr;
        footer->Height = c.columnFooter;
        // EnsureRoom answers true when top + height passes BottomLimit less the column footer's
        // height: 80 + 20 = 100 fits, and with a footer of 10, 70 + 20 = 90 fits.
        EXPECT_EQ(data->EnsureRoom(c.top, c.height, true), c.outside) << c.top << "+" << c.height;
    }
    EXPECT_FALSE(page.Band(btColumnFooter)->EnsureRoom(1000, 1000, true)) << "a column footer always fits";
}

TEST_F(BuildRules, StretchedBandTakesItsTallestText)
{
    fillSales({{"Север", "Антонов", 1.0}});
    for (const int lines : {1, 4}) {
        report.Pages().Clear();
        Template t(report);
        t.band(btMasterData, 100, 40, QStringLiteral("MasterData1"), QStringLiteral("frSales"), 0x01);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("строка");
        // A memo 18 high with 1 or 4 lines; the 0x01 flags on the band and the memo are what let
        // the band grow here.
        t.memo(QStringLiteral("Text"), 40, 110, 300, 18, text.join(u'\n'))->Flags = 0x01;
        t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
        t.memo(QStringLiteral("After"), 40, 200, 300, 20, QStringLiteral("после"));
        const QString dump = build();
        const QRegularExpression after(QStringLiteral("After \\(40,(\\d+) "));
        // Captures the y position of After, which follows the stretched band.
        const int y = after.match(dump).captured(1).toInt();
        // The band starts at the print area's top (18); its text starts 10 below that.
        if (lines == 1)
            EXPECT_EQ(y, 18 + 40) << "never less than the design height";
        else
            EXPECT_GT(y, 18 + 10 + 4 * 14) << dump.toStdString();
    }
}

} // namespace

namespace {

TEST_F(BuildRules, SplitBandWithAnObjectTallerThanAPageEnds)
{
    fillSales(numbered(1));
    Template t(report);
    // A title band 2000 high with flag 0x08 holds a picture of the same height next to a small
    // memo.
    t.band(btReportTitle, 100, 2000, QStringLiteral("Title"), QString(), 0x08);
    auto *picture = new TfrPictureView;
    picture->Name = QStringLiteral("Tall");
    picture->PlaceAt(40, 100, 200, 2000);
    t.page->AddObject(picture);
    t.memo(QStringLiteral("Small"), 300, 100, 200, 20, QStringLiteral("рядом"));
    const QString dump = build();
    // The build has to finish with each object printed exactly once.
    EXPECT_EQ(dump.count(QStringLiteral("Tall")), 1) << dump.toStdString();
    EXPECT_EQ(dump.count(QStringLiteral("рядом")), 1);
}

} // namespace

namespace {

TEST_F(BuildRules, SubreportThatNeverFitsEnds)
{
    // The subreport's records are taller than any page: each cycle would start another page for nothing.
    Template t(report);
    // One outer record runs the subreport, whose page has a 5000-high data band over three
    // records.
    t.band(btMasterData, 100, 20, QStringLiteral("Outer"), QStringLiteral("1"));
    t.subreport(QStringLiteral("Sub"), 40, 100, 200, 20, 1);
    t.addPage();
    t.band(btMasterData, 0, 5000, QStringLiteral("Inner"), QStringLiteral("3"));
    t.memo(QStringLiteral("Huge"), 0, 0, 200, 20, QStringLiteral("не помещается"));
    const QString dump = build();
    // The build has to stop within three pages.
    EXPECT_LE(report.EMFPages().GetCount(), 3) << dump.toStdString();
}

} // namespace
