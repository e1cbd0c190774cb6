// Templates assembled in code, reloaded through the stream and built; the prepared pages are compared with
// golden dumps checked by hand.
#include "BuildSupport.h"

#include "ExportReaders.h"
#include "FR_E_RTF.h"
#include "FR_E_TXT.h"

#include "CodePage.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using buildtest::Template;
using buildtest::dumpPages;
using buildtest::expectGolden;

namespace {

// Builds on the shared build support: report, fillSales, build and lastTemplate come from
// BuildFixture.
class BuildPages : public buildtest::BuildFixture
{
protected:
    void salesOfThreeRegions()
    {
        // Six rows in three regions, each region's rows adjacent; the second row has a null amount
        // and the last a negative one, so the aggregates meet a missing value and a sign change.
        fillSales({{"Север", "Антонов", 10.5},
                   {"Север", "Борисов", QVariant()},
                   {"Север", "Волков", 7.0},
                   {"Юг", "Григорьев", 3.0},
                   {"Юг", "Дмитриев", 5.0},
                   {"Запад", "Егоров", -2.0}});
    }

    // Builds the reloaded template; the build must succeed without a message.
};

TEST_F(BuildPages, TotalsInASummary)
{
    salesOfThreeRegions();
    // Each memo is placed at its band's top, 100 or 200 here, so it falls inside that band.
    Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 200, 20, QStringLiteral("[LINE#]. [NAME]"));
    t.memo(QStringLiteral("Amount"), 240, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    // Prints five aggregates over the whole list on one line; COUNT counts the rows of the
    // MasterData1 band.
    t.memo(QStringLiteral("Totals"), 40, 200, 600, 20,
           QStringLiteral("[SUM([AMOUNT])] [COUNT(MasterData1)] [AVG([AMOUNT])] [MIN([AMOUNT])] [MAX([AMOUNT])]"));
    // The dump is checked against a stored golden file, with the template passed along.
    expectGolden(build(), QStringLiteral("build-summary"), lastTemplate);
}

TEST_F(BuildPages, GroupsWithFootersAndAGrandTotal)
{
    salesOfThreeRegions();
    Template t(report);
    // The condition [REGION] starts a new group each time the region changes between adjacent
    // rows.
    auto *header = t.band(btGroupHeader, 60, 20, QStringLiteral("GroupHeader1"), QStringLiteral("[REGION]"));
    Q_UNUSED(header);
    t.memo(QStringLiteral("Region"), 40, 60, 200, 20, QStringLiteral("Регион [REGION]"));
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 60, 100, 200, 20, QStringLiteral("[LINE#] [NAME] [AMOUNT]"));
    t.band(btGroupFooter, 140, 20, QStringLiteral("GroupFooter1"));
    // This footer's SUM and COUNT cover one group, while the summary's SUM below covers all rows.
    t.memo(QStringLiteral("GroupTotal"), 60, 140, 300, 20,
           QStringLiteral("Итого [SUM([AMOUNT])] из [COUNT(MasterData1)]"));
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    t.memo(QStringLiteral("GrandTotal"), 40, 200, 300, 20, QStringLiteral("Всего [SUM([AMOUNT])]"));
    expectGolden(build(), QStringLiteral("build-groups"), lastTemplate);
}

TEST_F(BuildPages, OverflowWithPageHeaderFooterAndPageNumbers)
{
    std::vector<std::vector<QVariant>> rows;
    // 120 rows run the list onto further pages, so the page header and footer repeat with each
    // page number.
    for (int i = 1; i <= 120; ++i)
        rows.push_back({"Север", QStringLiteral("Абонент %1").arg(i), double(i)});
    fillSales(std::move(rows));
    Template t(report);
    t.band(btPageHeader, 20, 20, QStringLiteral("PageHeader1"), QString(), 0x10);
    t.memo(QStringLiteral("Head"), 40, 20, 300, 20, QStringLiteral("Лист [PAGE#]"));
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[NAME]"));
    t.band(btPageFooter, 1000, 20, QStringLiteral("PageFooter1"), QString(), 0x30);
    t.memo(QStringLiteral("Foot"), 40, 1000, 300, 20, QStringLiteral("- [PAGE#] -"));
    const QString dump = build();
    expectGolden(dump, QStringLiteral("build-overflow"), lastTemplate);
}

TEST_F(BuildPages, TwoPassesKnowTheTotalPages)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({"Юг", QStringLiteral("Абонент %1").arg(i), double(i)});
    fillSales(std::move(rows));
    Template t(report);
    // TwoPass runs the build twice so [TOTALPAGES] is known when the pages are filled in.
    report.TwoPass = true;
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 300, 20, QStringLiteral("[CURRENT#]. [NAME]"));
    t.band(btPageFooter, 1000, 20, QStringLiteral("PageFooter1"), QString(), 0x30);
    t.memo(QStringLiteral("Foot"), 40, 1000, 300, 20, QStringLiteral("[PAGE#] из [TOTALPAGES] [FINALPASS]"));
    expectGolden(build(), QStringLiteral("build-two-passes"), lastTemplate);
    EXPECT_TRUE(report.TwoPass) << "two passes stay requested";
    // FinalPass reads false once the build has finished.
    EXPECT_FALSE(report.FinalPass);
}

// A list over several pages: each page's footer adds up the rows on that page, the header numbers the pages
// against their count, and the summary after the last row totals every row, wherever the page breaks fall.
TEST_F(BuildPages, PageTotalsAndPageNumbersAddUpOverEveryPage)
{
    // Rows of one line, and rows of which every fifth wraps its name over three lines.
    for (const bool stretched : { false, true })
        for (const int count : { 47, 48, 49, 96, 97 }) {
            SCOPED_TRACE(QStringLiteral("%1 rows, stretched %2").arg(count).arg(stretched).toStdString());
            std::vector<std::vector<QVariant>> rows;
            double total = 0;
            for (int i = 1; i <= count; ++i) {
                // With stretching on, every fifth row (5, 10, ...) gets the long name.
                const QString name = stretched && i % 5 == 0
                    ? QStringLiteral("Абонент с очень длинным именем %1").arg(i)
                    : QStringLiteral("Абонент %1").arg(i);
                // Amounts are i × 1.25, so 47 rows total 1.25 × 1128 = 1410.
                rows.push_back({ "Юг", name, i * 1.25 });
                total += i * 1.25;
            }
            fillSales(std::move(rows));
            // The same report serves every iteration, so its pages are emptied before a new
            // template is put together on it.
            report.Pages().Clear();
            Template t(report);
            report.TwoPass = true;
            t.band(btPageHeader, 20, 20, QStringLiteral("PageHeader1"), QString(), 0x10);
            t.memo(QStringLiteral("Head"), 40, 20, 300, 20, QStringLiteral("Стр. [PAGE#] из [TOTALPAGES]"));
            t.band(
                btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"), stretched ? 0x01 : 0);
            // The flags on the band and on the Name memo let the long names wrap and their rows
            // grow.
            t.memo(QStringLiteral("Name"), 40, 100, 100, 20, QStringLiteral("[NAME]"))->Flags = stretched ? 0x03 : 0;
            t.memo(QStringLiteral("Amount"), 240, 100, 100, 20, QStringLiteral("[AMOUNT]"));
            t.band(btPageFooter, 1000, 20, QStringLiteral("PageFooter1"), QString(), 0x30);
            t.memo(QStringLiteral("Foot"), 40, 1000, 300, 20, QStringLiteral("[SUM([AMOUNT])]"));
            t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
            t.memo(QStringLiteral("Total"), 40, 200, 300, 20, QStringLiteral("[SUM([AMOUNT])] [COUNT(MasterData1)]"));
            const QString dump = build();
            // Splitting on the "page N" header lines gives one piece per page; SkipEmptyParts
            // drops the empty piece before the first header.
            const QStringList pages = dump.split(QRegularExpression(QStringLiteral("page \\d+\n")), Qt::SkipEmptyParts);
            double all = 0;
            int rowsSeen = 0;
            QString summary;
            for (int p = 0; p < pages.size(); ++p) {
                double onPage = 0;
                QString foot, head;
                for (const QString &line : pages[p].split(u'\n', Qt::SkipEmptyParts)) {
                    // A line's printed text follows its first ')'; the ¶ line marks are removed so
                    // wrapped text and figures compare as plain strings.
                    const QString text = line.section(u')', 1).remove(QStringLiteral("¶")).trimmed();
                    // Lines are told apart by object name: every Amount line adds to this page's
                    // sum and to the row count.
                    if (line.contains(QStringLiteral(" Amount ("))) {
                        onPage += text.toDouble();
                        ++rowsSeen;
                    } else if (line.contains(QStringLiteral(" Foot (")))
                        foot = text;
                    else if (line.contains(QStringLiteral(" Head (")))
                        head = text;
                    else if (line.contains(QStringLiteral(" Total (")))
                        summary = text;
                }
                all += onPage;
                // The header must show this page's number against the number of pages in the dump,
                // which checks the [TOTALPAGES] found by the first pass.
                EXPECT_EQ(head, QStringLiteral("Стр. %1 из %2").arg(p + 1).arg(pages.size())) << dump.toStdString();
                // The footer's SUM must equal the amounts printed on its own page, so its total
                // starts afresh on each page.
                EXPECT_DOUBLE_EQ(foot.toDouble(), onPage) << "page " << p + 1 << "\n" << dump.toStdString();
            }
            EXPECT_EQ(rowsSeen, count);
            EXPECT_DOUBLE_EQ(all, total);
            // The summary keeps the last Total line seen; 47 rows give "1410 47".
            EXPECT_EQ(summary, QStringLiteral("%1 %2").arg(total).arg(count)) << dump.toStdString();
        }
}

// The same list exported: the text file's pages, the CSV's records and the RTF's lines hold every row, every page
// total and the summary of the pages built, in their order.
TEST_F(BuildPages, ExportsHoldEveryPagesRowsAndTotals)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 97; ++i)
        rows.push_back({ "Юг", QStringLiteral("Абонент %1").arg(i), i * 1.25 });
    fillSales(std::move(rows));
    Template t(report);
    report.TwoPass = true;
    t.band(btPageHeader, 20, 20, QStringLiteral("PageHeader1"), QString(), 0x10);
    t.memo(QStringLiteral("Head"), 40, 20, 300, 20, QStringLiteral("Стр. [PAGE#] из [TOTALPAGES]"));
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 200, 20, QStringLiteral("[NAME]"));
    t.memo(QStringLiteral("Amount"), 240, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    t.band(btPageFooter, 1000, 20, QStringLiteral("PageFooter1"), QString(), 0x30);
    t.memo(QStringLiteral("Foot"), 240, 1000, 100, 20, QStringLiteral("[SUM([AMOUNT])]"));
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    t.memo(QStringLiteral("Total"), 240, 200, 100, 20, QStringLiteral("[SUM([AMOUNT])]"));
    const QString dump = build();
    // Each page's texts in the order the page holds them.
    QList<QStringList> pages;
    // A "page" line opens a new list and every other line adds its text, so each list holds one
    // page's texts in dump order.
    for (const QString &line : dump.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("page ")))
            pages.append(QStringList());
        else
            pages.last() << line.section(u')', 1).trimmed();
    }
    // At least two pages, so the files have a page break to show.
    ASSERT_GE(pages.size(), 2);
    QTemporaryDir dir;
    {
        TfrTextExport txt;
        txt.ShowDialog = false;
        const QString path = dir.filePath(QStringLiteral("r.txt"));
        ASSERT_TRUE(report.ExportTo(&txt, path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The text file is CP1251 and separates pages with form feeds (character 12); the empty
        // piece after the last form feed is dropped.
        QStringList filePages = CP1251ToQString(f.readAll()).split(QChar(12));
        if (filePages.last().trimmed().isEmpty())
            filePages.removeLast();
        ASSERT_EQ(filePages.size(), pages.size());
        for (int p = 0; p < pages.size(); ++p) {
            QStringList words;
            // Lines end in CR LF; blank lines are skipped and runs of spaces collapsed, so a
            // page's lines read in order must equal its texts joined by single spaces.
            for (const QString &line : filePages[p].split(QStringLiteral("\r\n")))
                if (!line.trimmed().isEmpty())
                    words << line.simplified();
            EXPECT_EQ(words.join(u' '), pages[p].join(u' ')) << "page " << p + 1;
        }
    }
    // Every page's texts in order, which both the CSV and the RTF must reproduce.
    QStringList all;
    for (const QStringList &page : pages)
        all += page;
    {
        TfrCSVExport csv;
        csv.ShowDialog = false;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        ASSERT_TRUE(report.ExportTo(&csv, path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList cells;
        // Empty cells are skipped, so gaps in the records' layout are not counted.
        for (const QStringList &record : tarvik::test::ReadCsv(CP1251ToQString(f.readAll())))
            for (const QString &cell : record)
                if (!cell.isEmpty())
                    cells << cell;
        // The amounts and totals with the decimal comma of the spreadsheets that read ";".
        QStringList figures = all;
        for (QString &text : figures)
            if (bool figure = false; (text.toDouble(&figure), figure))
                text.replace(u'.', u',');
        EXPECT_EQ(cells, figures);
    }
    {
        TfrRTFExport rtf;
        rtf.ShowDialog = false;
        const QString path = dir.filePath(QStringLiteral("r.rtf"));
        ASSERT_TRUE(report.ExportTo(&rtf, path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const tarvik::test::RtfDocument doc = tarvik::test::ReadRtf(f.readAll());
        QStringList cells;
        for (const tarvik::test::RtfLine &line : doc.lines)
            for (const QString &cell : line.texts)
                if (!cell.isEmpty())
                    cells << cell;
        // The RTF keeps the dump's texts unchanged, figures with their points.
        EXPECT_EQ(cells, all);
        // One page break between each pair of adjacent pages.
        EXPECT_EQ(doc.pageBreaks, pages.size() - 1);
    }
}

// A name wider than its column goes on in further lines of its row; the files hold it as it was typed: broken
// inside a word, its lines join without a blank, broken at a blank, with the one blank.
TEST_F(BuildPages, ExportsHoldAWrappedTextAsItWasTyped)
{
    // A single hyphenated word, names with blanks, a short name, and a long word followed by
    // another.
    const QStringList names
        = { QStringLiteral("Константинопольская-Верещагина"), QStringLiteral("Иванов Пётр Сергеевич"),
              QStringLiteral("Абонент"), QStringLiteral("Кабельноетелевидение Минск") };
    std::vector<std::vector<QVariant>> rows;
    for (const QString &name : names)
        rows.push_back({ "Юг", name, 1.0 });
    fillSales(std::move(rows));
    Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"), 0x01);
    t.memo(QStringLiteral("Name"), 40, 100, 100, 20, QStringLiteral("[NAME]"))->Flags = 0x03;
    t.memo(QStringLiteral("Amount"), 240, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    const QString dump = build();
    // The whole first name must not appear on any one dump line, proving the column broke it
    // inside the word.
    ASSERT_FALSE(dump.contains(names[0])) << "a word wider than its column breaks:\n" << dump.toStdString();
    QTemporaryDir dir;
    // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a lambda that
    // returns the file's bytes.
    const auto file = [&](TfrExportFilter &filter, const char *name) {
        filter.ShowDialog = false;
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(report.ExportTo(&filter, path));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    QStringList texts;
    TfrTextExport txt;
    // In the text file each row must come out as one line: the whole name, then its amount.
    for (const QString &line : CP1251ToQString(file(txt, "r.txt")).split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty())
            texts << line.trimmed().chopped(1).trimmed(); // the row's amount, 1, at its end
    EXPECT_EQ(texts.join(u'|').toStdString(), names.join(u'|').toStdString()) << "the text file";
    texts.clear();
    TfrCSVExport csv;
    // Each CSV record's first field must hold the whole name.
    for (const QStringList &record : tarvik::test::ReadCsv(CP1251ToQString(file(csv, "r.csv"))))
        texts << record.value(0);
    EXPECT_EQ(texts.join(u'|').toStdString(), names.join(u'|').toStdString()) << "the CSV file";
    texts.clear();
    TfrRTFExport rtf;
    for (const tarvik::test::RtfLine &line : tarvik::test::ReadRtf(file(rtf, "r.rtf")).lines)
        if (!line.texts.isEmpty())
            texts << (line.texts.value(0).isEmpty() ? line.texts.value(1) : line.texts.value(0));
    // Joining with '|' and comparing std::strings prints the whole sequences on failure.
    EXPECT_EQ(texts.join(u'|').toStdString(), names.join(u'|').toStdString()) << "the RTF file";
}

} // namespace
