// A report saved as CSV opens in a spreadsheet as it was printed: a text is text, never a formula the spreadsheet
// runs, and a figure the report printed is a number of a spreadsheet that writes the decimal comma.
#include "BuildSupport.h"
#include "OutputSupport.h"

#include "ExportReaders.h"
#include "FR_E_TXT.h"

#include "CodePage.h"
#include "CsvCells.h"

#include <QLocale>

#include <optional>

using namespace tarvik::test;

namespace {

std::string describe(const SheetCell &cell)
{
    static const char *const kinds[] = { "empty", "text", "number", "formula" };
    return std::string(kinds[cell.kind]) + " " + cell.text.toStdString();
}

// A filter of a class that makes no page apart: the pages are laid out one after the other.
class CsvInTurn : public TfrCSVExport
{
};

// A text as a spreadsheet shows it from the file: one that would run keeps the apostrophe that makes it a text.
QString shownAsText(const QString &text)
{
    return !text.isEmpty() && CsvRunsAsFormula(text.front().unicode()) ? u'\'' + text : text;
}

class Hardening6ReportCsv : public outputtest::PreparedFixture
{
protected:
    // A text the report printed as a number it formatted: the page keeps that it is one.
    void addFigure(int page, const QString &name, int left, int top, int width, int height, const QString &text,
        int alignment = 0)
    {
        TfrMemoView m;
        m.Name = name;
        m.PlaceAt(left, top, width, height);
        m.Alignment = alignment;
        m.Flags |= PrintedFigureFlag;
        m.Memo = m.WorkText = QStringList { text };
        report.EMFPages().AddObject(page, &m);
    }

    QByteArray exported(TfrExportFilter &filter)
    {
        filter.ShowDialog = false;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        EXPECT_TRUE(report.ExportTo(&filter, path)) << messages.lastText().toStdString();
        return outputtest::readFile(path);
    }
};

} // namespace

TEST_F(Hardening6ReportCsv, TextsThatWouldRunAreTextAndPrintedFiguresAreNumbers)
{
    const struct
    {
        const char *name, *printed;
        std::optional<double> figure; // none: the printed text is a text
        const char *shownName = nullptr; // the name as the file holds it, where not as printed
    } rows[] = {
        { "=SUM(1;2)", "-12.50", -12.5 },
        { "-", "1 234.50", 1234.5 },
        { "+375 29 123-45-67", "0.50", 0.5 },
        { "@SUM(A1:A9)", "310", 310 },
        { "\t=1+1", "-1 110.50", -1110.5, " =1+1" }, // a tab is written as a blank
        { "- без оплаты", "12,50", 12.5 },
        { "Период", "03.2024", std::nullopt },
        { "Дата", "12.05.2024", std::nullopt },
        { "Телефон", "+375291234567", std::nullopt },
        { "Итого", "-", std::nullopt },
        { "Всего", "-1 234 567.89", -1234567.89 },
    };
    // Two pages, the amounts right-aligned on the first and as they stand on the second: the file is made by the
    // two ways a text object hands its lines over.
    const int pages[] = { addPage(), addPage() };
    const int half = int(std::size(rows)) / 2;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const int page = pages[i < half ? 0 : 1], top = 40 + 18 * i;
        addText(page, QStringLiteral("N%1").arg(i), 20, top, 200, 18, QString::fromUtf8(rows[i].name));
        // Only what the report formatted as a number is one.
        const QString amountName = QStringLiteral("A%1").arg(i), printed = QString::fromUtf8(rows[i].printed);
        if (rows[i].figure)
            addFigure(page, amountName, 240, top, 100, 18, printed, i < half ? frtaRight : 0);
        else
            addText(page, amountName, 240, top, 100, 18, printed, i < half ? frtaRight : 0);
    }
    TfrCSVExport csv;
    CsvInTurn inTurn;
    for (TfrCSVExport *filter : { &csv, static_cast<TfrCSVExport *>(&inTurn) }) {
        SCOPED_TRACE(filter == &csv ? "pages made apart" : "pages in turn");
        const QByteArray bytes = exported(*filter);
        for (const char *locale : { "ru_RU", "be_BY" }) {
            SCOPED_TRACE(locale);
            const QList<QList<SheetCell>> sheet = ReadCsvAsSpreadsheet(CP1251ToQString(bytes), QLocale(locale));
            ASSERT_EQ(sheet.size(), qsizetype(std::size(rows))) << bytes.toStdString();
            for (int i = 0; i < int(std::size(rows)); ++i) {
                SCOPED_TRACE(rows[i].printed);
                ASSERT_EQ(sheet[i].size(), 2) << bytes.toStdString();
                const SheetCell &name = sheet[i][0], &amount = sheet[i][1];
                EXPECT_EQ(name.kind, SheetCell::Text) << describe(name);
                EXPECT_EQ(name.text, shownAsText(QString::fromUtf8(rows[i].shownName ? rows[i].shownName : rows[i].name)));
                if (rows[i].figure) {
                    EXPECT_EQ(amount.kind, SheetCell::Number) << describe(amount);
                    EXPECT_EQ(amount.number, *rows[i].figure);
                } else {
                    EXPECT_EQ(amount.kind, SheetCell::Text) << describe(amount);
                    EXPECT_EQ(amount.text, shownAsText(QString::fromUtf8(rows[i].printed))) << "a text is kept as printed";
                }
            }
        }
    }
}

TEST_F(Hardening6ReportCsv, WithAnotherDelimiterATextStillCannotRunAndAFigureIsWrittenAsPrinted)
{
    const int page = addPage();
    addText(page, QStringLiteral("Name"), 20, 40, 200, 18, QStringLiteral("=1+1"));
    addFigure(page, QStringLiteral("Sum"), 240, 40, 100, 18, QStringLiteral("-1 234,50"));
    TfrCSVExport csv;
    csv.Delimiter = u',';
    EXPECT_EQ(exported(csv), QByteArray("'=1+1,\"-1 234,50\"\r\n"));
}

namespace {

class Hardening6ReportCsvBuilt : public buildtest::BuildFixture
{
};

} // namespace

TEST_F(Hardening6ReportCsvBuilt, AmountsAndTheTotalTheReportFormatsAreNumbers)
{
    fillSales({ { "Юг", "=SUM(1;2)", -12.5 }, { "Юг", "-", 1234567.89 }, { "Юг", "@Петров", 0.05 } });
    buildtest::Template t(report);
    t.band(btMasterData, 100, 20, QStringLiteral("MasterData1"), QStringLiteral("frSales"));
    t.memo(QStringLiteral("Name"), 40, 100, 200, 20, QStringLiteral("[NAME]"));
    // Money as the program's reports print it: two decimals, grouped by blanks, right-aligned.
    const qint32 money = (1 << 24) | (3 << 16) | (2 << 8) | '.';
    TfrMemoView *amount = t.memo(QStringLiteral("Amount"), 240, 100, 100, 20, QStringLiteral("[AMOUNT]"));
    amount->FormatCode = money;
    amount->Alignment = frtaRight;
    t.band(btReportSummary, 200, 20, QStringLiteral("Summary"));
    t.memo(QStringLiteral("Caption"), 40, 200, 200, 20, QStringLiteral("- итого"));
    t.memo(QStringLiteral("Total"), 240, 200, 100, 20, QStringLiteral("[SUM([AMOUNT])]"))->FormatCode = money;
    const QString pages = build();
    ASSERT_TRUE(pages.contains(QStringLiteral("1 234 567.89"))) << pages.toStdString();

    TfrCSVExport csv;
    csv.ShowDialog = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ASSERT_TRUE(report.ExportTo(&csv, path));
    const QByteArray bytes = outputtest::readFile(path);
    const QList<QList<SheetCell>> sheet = ReadCsvAsSpreadsheet(CP1251ToQString(bytes), QLocale("ru_RU"));
    const struct
    {
        const char *name;
        double amount;
    } expected[] = { { "=SUM(1;2)", -12.5 }, { "-", 1234567.89 }, { "@Петров", 0.05 }, { "- итого", 1234555.44 } };
    ASSERT_EQ(sheet.size(), qsizetype(std::size(expected))) << bytes.toStdString();
    for (int i = 0; i < int(std::size(expected)); ++i) {
        ASSERT_EQ(sheet[i].size(), 2) << bytes.toStdString();
        EXPECT_EQ(sheet[i][0].kind, SheetCell::Text) << describe(sheet[i][0]);
        EXPECT_EQ(sheet[i][0].text, shownAsText(QString::fromUtf8(expected[i].name)));
        EXPECT_EQ(sheet[i][1].kind, SheetCell::Number) << describe(sheet[i][1]);
        EXPECT_EQ(sheet[i][1].number, expected[i].amount) << bytes.toStdString();
    }
}
