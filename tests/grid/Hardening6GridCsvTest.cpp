// A grid saved as CSV "to open in a spreadsheet" opens there as it shows: every text as text, never a formula the
// spreadsheet runs, and every figure a number of a spreadsheet that writes the decimal comma; the cells such a
// spreadsheet copies back paste into a grid as they were.
#include "GridExchange.h"

#include "CsvCells.h"
#include "ExportReaders.h"

#include "FormatSettings.h"
#include "ServiceFakes.h"
#include "WidgetKit.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvik::test;

namespace {

// Customers whose names a spreadsheet would run, with amounts of kopecks, negative ones and none; a footer row of
// the sum, a second of the average, and under the names the count and a caption.
struct CustomerGrid : ExchangeGrid
{
    struct Row
    {
        const char *name;
        QVariant amount;
    };
    inline static const Row rows[] = {
        { "=SUM(1;2)", -12.5 },
        { "-", 2.27 },
        { "+375 29 123-45-67", 1234567.89 },
        { "@SUM(A1:A9)", 0.0 },
        { "\t=1+1", -0.05 },
        { "\r=1+1", 310.0 },
        { "- без оплаты", QVariant() },
        { "03.2024", -1234.5 },
        { "Иванов И. И.", 12.0 },
    };

    CustomerGrid()
    {
        int id = -2;
        for (const Row &r : rows)
            add(id++, QString::fromUtf8(r.name), r.amount);
        ds.First();
        show();
        columns({ "ID", "NAME", "AMOUNT" });
        grid->Columns()[2]->SetDisplayFormat(QStringLiteral("### ### ##0.00"));
        grid->SetFooterRowCount(2);
        const auto footer = [this](int column, TFooterValueType kind) {
            TColumnFooterEh *f = grid->Columns()[column]->Footers().Add();
            f->SetValueType(kind);
            return f;
        };
        footer(1, fvtCount);
        footer(1, fvtStaticText)->SetValue(QStringLiteral("-итого"));
        footer(2, fvtSum);
        footer(2, fvtAvg)->SetDisplayFormat(QStringLiteral("### ### ##0.00"));
        grid->SumList().SetActive(true);
    }

    // The file the services-for-the-month window writes: the whole grid through the grid's CSV export.
    QByteArray savedCsv()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("услуги.csv"));
        ExportGridToFile<TDBGridEhExportAsCSV>(grid.get(), path, true);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

std::string describe(const SheetCell &cell)
{
    static const char *const kinds[] = { "empty", "text", "number", "formula" };
    return std::string(kinds[cell.kind]) + " " + cell.text.toStdString();
}

} // namespace

TEST(Hardening6GridCsv, ASpreadsheetReadsEveryNameAsTextAndEveryAmountAndTotalAsANumber)
{
    CustomerGrid g;
    const QByteArray bytes = g.savedCsv();
    const int count = int(std::size(CustomerGrid::rows));
    double sum = 0;
    for (const CustomerGrid::Row &r : CustomerGrid::rows)
        sum += r.amount.toDouble();
    for (const char *locale : { "ru_RU", "be_BY" }) {
        SCOPED_TRACE(locale);
        const QList<QList<SheetCell>> sheet = ReadCsvAsSpreadsheet(CP1251ToQString(bytes), QLocale(locale));
        ASSERT_EQ(sheet.size(), 1 + count + 2) << bytes.toStdString();
        for (int i = 0; i < count; ++i) {
            const CustomerGrid::Row &r = CustomerGrid::rows[i];
            const QList<SheetCell> &row = sheet[1 + i];
            ASSERT_EQ(row.size(), 3);
            EXPECT_EQ(row[0].kind, SheetCell::Number) << describe(row[0]);
            EXPECT_EQ(row[0].number, i - 2) << "a negative whole number is a figure too";
            EXPECT_EQ(row[1].kind, SheetCell::Text) << describe(row[1]);
            // The name as the grid shows it; one that would run, behind the apostrophe the spreadsheet shows.
            const QString name = QString::fromUtf8(r.name);
            EXPECT_EQ(row[1].text, CsvRunsAsFormula(name.front().unicode()) ? u'\'' + name : name);
            if (r.amount.isNull()) {
                EXPECT_EQ(row[2].kind, SheetCell::Empty) << describe(row[2]);
                continue;
            }
            EXPECT_EQ(row[2].kind, SheetCell::Number) << describe(row[2]);
            EXPECT_EQ(row[2].number, r.amount.toDouble()) << describe(row[2]);
        }
        const QList<SheetCell> &total = sheet[1 + count], &average = sheet[2 + count];
        EXPECT_EQ(total[1].kind, SheetCell::Number) << describe(total[1]);
        EXPECT_EQ(total[1].number, count);
        EXPECT_EQ(total[2].kind, SheetCell::Number) << describe(total[2]);
        EXPECT_NEAR(total[2].number, sum, 1e-6) << "the total, and the amounts that make it, are all numbers";
        EXPECT_EQ(average[1].kind, SheetCell::Text) << describe(average[1]);
        EXPECT_EQ(average[1].text, QStringLiteral("'-итого"));
        EXPECT_EQ(average[2].kind, SheetCell::Number) << describe(average[2]);
        EXPECT_NEAR(average[2].number, sum / (count - 1), 0.005) << "the average as the footer shows it";
    }
    // The figures carry the comma and no grouping; a text cell that would run has its apostrophe inside the quotes.
    const QString text = CP1251ToQString(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("\"1234567,89\""))) << bytes.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"-12,5\""))) << bytes.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"'=SUM(1;2)\""))) << bytes.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"03.2024\""))) << "a text that starts as a figure is left as it is";
}

TEST(Hardening6GridCsv, CellsASpreadsheetCopiesPasteBackWithEitherDecimalSign)
{
    FakeMessageService messages;
    CustomerGrid from;
    const QList<QList<SheetCell>> sheet = ReadCsvAsSpreadsheet(CP1251ToQString(from.savedCsv()), QLocale("ru_RU"));
    // The records whose names a tab-separated copy carries: a tab or a line break of its own would split it.
    QList<int> kept;
    for (int r = 0; r < int(std::size(CustomerGrid::rows)); ++r)
        if (const QByteArray name(CustomerGrid::rows[r].name); !name.contains('\t') && !name.contains('\r'))
            kept << r;
    for (const char sign : { ',', '.' }) {
        SCOPED_TRACE(std::string("decimal sign ") + sign);
        // The cells as a spreadsheet copies them: tab-separated, its texts as shown, its numbers with its sign.
        QStringList lines;
        for (const int r : kept) {
            const QList<SheetCell> &row = sheet[1 + r];
            ASSERT_EQ(row.size(), 3);
            ASSERT_NE(row[2].kind, SheetCell::Text) << "an amount is copied as the number it is: " << describe(row[2]);
            QStringList cells;
            for (const SheetCell &cell : row)
                cells << (cell.kind == SheetCell::Number
                        ? QString::number(cell.number, 'g', 15).replace(u'.', QLatin1Char(sign))
                        : cell.text);
            lines << cells.join(u'\t');
        }
        ExchangeGrid to;
        to.show();
        to.columns({ "ID", "NAME", "AMOUNT" });
        to.grid->EditActions = geaPasteEh;
        Clipboard::SetText(lines.join(QStringLiteral("\r\n")));
        ASSERT_TRUE(to.grid->ExecuteEditAction(geaPasteEh));
        EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
        ASSERT_EQ(to.ds.RecordCount(), kept.size());
        to.ds.First();
        for (const int r : kept) {
            const CustomerGrid::Row &row = CustomerGrid::rows[r];
            EXPECT_EQ(to.field("ID")->AsInteger(), r - 2);
            // The name as the spreadsheet shows and copies it: one that would run, with its apostrophe.
            const QString name = QString::fromUtf8(row.name);
            EXPECT_EQ(to.field("NAME")->AsString(), CsvRunsAsFormula(name.front().unicode()) ? u'\'' + name : name);
            EXPECT_EQ(to.field("AMOUNT")->IsNull(), row.amount.isNull()) << row.name;
            EXPECT_EQ(to.field("AMOUNT")->AsFloat(), row.amount.toDouble()) << row.name;
            to.ds.Next();
        }
    }
}
