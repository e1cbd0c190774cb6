// A report saved as CSV writes as a number only what the report formatted as one: a period, a date or a time that
// merely looks like a figure ("12.2024", "10.30") stays the text it was printed as, and a text written behind an
// apostrophe is shown with it, as a spreadsheet opening the file shows it.
#include "BuildSupport.h"
#include "OutputSupport.h"

#include "ExportReaders.h"
#include "FR_E_TXT.h"

#include "CodePage.h"

#include <QLocale>

#include <optional>

using namespace tarvik::test;

namespace {

std::string h7bCsvCell(const SheetCell &cell)
{
    static const char *const kinds[] = { "empty", "text", "number", "formula" };
    return std::string(kinds[cell.kind]) + " " + cell.text.toStdString();
}

class Hardening7bReportCsv : public buildtest::BuildFixture
{
protected:
    QByteArray exportedCsv()
    {
        TfrCSVExport csv;
        csv.ShowDialog = false;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        EXPECT_TRUE(report.ExportTo(&csv, path)) << messages.lastText().toStdString();
        return outputtest::readFile(path);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Hardening7bReportCsv, OnlyWhatTheReportFormattedAsANumberIsOne)
{
    // The name column holds texts the data gave as texts; the amount is a number, printed plainly, under a number
    // format, and inside a text.
    const struct
    {
        const char *name;
        double amount;
    } rows[] = {
        { "12.2024", 12.5 },
        { "10.2020", -1234.5 },
        { "10.30", 0.05 },
        { "03.2024", 310 },
        { "=SUM(1;2)", -12.5 },
    };
    std::vector<std::vector<QVariant>> data;
    for (const auto &r : rows)
        data.push_back({ QStringLiteral("Юг"), QString::fromUtf8(r.name), r.amount });
    fillSales(std::move(data));
    buildtest::Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 20, 100, 100, 20, QStringLiteral("[NAME]"));
    t.memo(QStringLiteral("Plain"), 140, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    const qint32 money = (1 << 24) | (3 << 16) | (2 << 8) | '.';
    t.memo(QStringLiteral("Money"), 260, 100, 100, 20, QStringLiteral("[AMOUNT]"))->FormatCode = money;
    t.memo(QStringLiteral("Worded"), 380, 100, 100, 20, QStringLiteral("[AMOUNT] руб."));
    // A period the report made itself as a text.
    t.memo(QStringLiteral("Period"), 500, 100, 100, 20, QStringLiteral("[FormatFloat('00', 12)].[2024]"));
    build();
    const QByteArray bytes = exportedCsv();
    const QList<QList<SheetCell>> sheet = ReadCsvAsSpreadsheet(CP1251ToQString(bytes), QLocale("ru_RU"));
    ASSERT_EQ(sheet.size(), qsizetype(std::size(rows))) << bytes.toStdString();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_EQ(sheet[i].size(), 5) << bytes.toStdString();
        const QString name = QString::fromUtf8(rows[i].name);
        const SheetCell &printedName = sheet[i][0];
        EXPECT_EQ(printedName.kind, SheetCell::Text) << h7bCsvCell(printedName);
        EXPECT_EQ(printedName.text, name.startsWith(u'=') ? u'\'' + name : name)
            << "a text stands as printed, and one behind an apostrophe shows it";
        for (int column : { 1, 2 }) {
            EXPECT_EQ(sheet[i][column].kind, SheetCell::Number) << h7bCsvCell(sheet[i][column]);
            EXPECT_EQ(sheet[i][column].number, rows[i].amount);
        }
        EXPECT_EQ(sheet[i][3].kind, SheetCell::Text) << h7bCsvCell(sheet[i][3]);
        EXPECT_EQ(sheet[i][4].kind, SheetCell::Text) << h7bCsvCell(sheet[i][4]);
        EXPECT_EQ(sheet[i][4].text, QStringLiteral("12.2024"));
    }
    // The texts are in the file exactly as printed: no comma put into a period.
    EXPECT_TRUE(bytes.contains(";12.2024;") || bytes.startsWith("12.2024;")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("12,2024")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("10,30")) << bytes.toStdString();
}

TEST_F(Hardening7bReportCsv, AFigureKeepsBeingOneOnAPreparedReportSavedAndOpenedAgain)
{
    fillSales({ { "Юг", "12.2024", 12.5 } });
    buildtest::Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 20, 100, 100, 20, QStringLiteral("[NAME]"));
    t.memo(QStringLiteral("Plain"), 140, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    build();
    const QString saved = dir.filePath(QStringLiteral("r.frp"));
    report.SavePreparedFile(saved);
    report.EMFPages().Clear();
    ASSERT_TRUE(report.LoadPreparedFile(saved));
    const QByteArray bytes = exportedCsv();
    EXPECT_EQ(bytes, QByteArray("12.2024;12,5\r\n"));
}
