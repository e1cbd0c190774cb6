// A grid saved "to open in a spreadsheet": its figures read back as numbers that add up to its footer, and a file
// that cannot be written is named to the operator.
#include "GridExchange.h"

#include "ExportReaders.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvik::test;

namespace {

TEST(ExportsGridCsv, FiguresAreNumbersASpreadsheetSumsAndTextStaysText)
{
    ExchangeGrid g;
    // The name holds a blank between digits, which must come back as text, not as a grouped
    // number.
    g.add(1, QStringLiteral("Абонент 1 234"), 1234567.89);
    g.add(2, QStringLiteral("Абонент 2"), 2.27);
    g.add(3, QStringLiteral("Абонент 3"), 2110682.84);
    // The fourth record has no amount; its cell must come back empty.
    g.add(4, QStringLiteral("Без суммы"));
    g.ds.First();
    g.show();
    g.columns({ "ID", "NAME", "AMOUNT" });
    // Money as the program's lists show it, grouped by blanks: in a column's format, or in the field's, which its
    // total takes too.
    for (const bool columnFormat : { true, false }) {
        SCOPED_TRACE(columnFormat ? "the column's format" : "the field's format");
        const QString money = QStringLiteral("### ### ### ### ##0.00");
        g.grid->Columns()[2]->SetDisplayFormat(columnFormat ? money : QString());
        g.field("AMOUNT")->SetDisplayFormat(columnFormat ? QString() : money);
        g.grid->SetFooterRowCount(1);
        g.grid->Columns()[2]->Footer().SetValueType(fvtSum);
        // Checks that the grid itself shows blanks in the total, so the plain figures in the file
        // come from the export, not from the format.
        ASSERT_TRUE(g.grid->Columns()[2]->GetColumnDisplayText().trimmed().contains(u' '))
            << g.grid->Columns()[2]->GetColumnDisplayText().toStdString();

        // The export is CP1251 bytes, decoded before parsing; six records are the header, the four
        // rows and the footer.
        const QList<QStringList> records = ReadCsv(CP1251ToQString(g.exported<TDBGridEhExportAsCSV>()));
        ASSERT_EQ(records.size(), 6);
        EXPECT_EQ(records[0], QStringList({ "ID", "NAME", "AMOUNT" }));
        EXPECT_EQ(records[1][1], QStringLiteral("Абонент 1 234"));
        const QLocale ru(QStringLiteral("ru_RU"));
        double sum = 0;
        for (int r = 1; r <= 4; ++r) {
            bool ok = false;
            EXPECT_EQ(ru.toInt(records[r][0], &ok), r);
            EXPECT_TRUE(ok) << records[r][0].toStdString();
            if (r == 4) {
                EXPECT_EQ(records[r][2], QString()) << "no sum is no figure";
                continue;
            }
            sum += ru.toDouble(records[r][2], &ok);
            EXPECT_TRUE(ok) << records[r][2].toStdString();
        }
        EXPECT_EQ(records[2][2], QStringLiteral("2,27"));
        // 1234567.89 + 2.27 + 2110682.84 = 3345253.00, written without a fraction and without
        // group blanks.
        EXPECT_EQ(records[5][2], QStringLiteral("3345253")) << "the total as plain as its figures";
        EXPECT_NEAR(sum, 3345253.0, 1e-6);
    }
}

TEST(ExportsGridCsv, AFileThatCannotBeWrittenIsNamedInTheProgramsLanguage)
{
    ExchangeGrid g;
    g.add(1, QStringLiteral("Абонент 1"), 310.0);
    g.show();
    g.columns({ "ID", "NAME", "AMOUNT" });
    QTemporaryDir dir;
    // The subfolder is never created, so the file cannot be opened for writing.
    const QString target = dir.filePath(QStringLiteral("нет такой папки/услуги.csv"));
    try {
        ExportGridToFile<TDBGridEhExportAsCSV>(g.grid.get(), target, true);
        ADD_FAILURE() << "a file in a missing folder was reported written";
    } catch (const EFCreateError &e) {
        const QString message = e.message();
        // The message begins with this prefix followed by the target path in native separators.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(target)))
            << message.toStdString();
    }
    // A failed export leaves no file, not even an empty one.
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
