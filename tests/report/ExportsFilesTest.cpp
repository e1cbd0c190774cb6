// The text, CSV and RTF exports read back as a spreadsheet and a word processor read them: each record's texts in
// its own row and cell, and an RTF page of the report's paper with every text on it.
#include "OutputSupport.h"

#include "ExportReaders.h"
#include "FR_E_RTF.h"
#include "FR_E_TXT.h"

#include "CodePage.h"

using namespace outputtest;
using tarvik::test::ReadCsv;
using tarvik::test::ReadRtf;
using tarvik::test::RtfDocument;

namespace {

class ExportsFiles : public PreparedFixture
{
protected:
    QByteArray exported(TfrExportFilter &filter, const QString &name)
    {
        filter.ShowDialog = false;
        const QString path = dir.filePath(name);
        EXPECT_TRUE(report.ExportTo(&filter, path)) << messages.lastText().toStdString();
        return readFile(path);
    }

    // Rows of two records, 18 pixels apart as a list's data band places them: an account, a notice of two lines
    // (the second line of the first record lies nearer the second record's row than its own) and a sum.
    void twoRecords(int page)
    {
        const struct
        {
            const char *account, *notice, *sum;
        } rows[]
            = { { "101", "Нет сигнала\nпосле грозы, кабель оборван", "310" }, { "102", "Замена\tразветвителя", "45" } };
        int top = 98;
        for (const auto &r : rows) {
            addText(page, QStringLiteral("A"), 20, top, 60, 18, QString::fromUtf8(r.account));
            addText(page, QStringLiteral("N"), 80, top, 200, 18, QString::fromUtf8(r.notice));
            addText(page, QStringLiteral("S"), 280, top, 60, 18, QString::fromUtf8(r.sum));
            top += 18;
        }
    }
};

TEST_F(ExportsFiles, EachRecordsTextsStayInItsRowAndATabIsABlank)
{
    twoRecords(addPage());
    const QStringList first = { "101", "Нет сигнала после грозы, кабель оборван", "310" };
    const QStringList second = { "102", "Замена разветвителя", "45" };

    TfrCSVExport csv;
    EXPECT_EQ(ReadCsv(CP1251ToQString(exported(csv, QStringLiteral("r.csv")))), QList<QStringList>({ first, second }));

    TfrTextExport txt;
    txt.PageBreaks = false;
    const QStringList lines = CP1251ToQString(exported(txt, QStringLiteral("r.txt"))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString(); // two lines and the end of the last
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i].simplified(), (i ? second : first).join(u' ')) << lines[i].toStdString();

    // Tabbed and in a table: one piece a text, the tab inside a text no further stop or cell.
    for (const bool table : { false, true }) {
        TfrRTFExport rtf;
        rtf.ConvertToTable = table;
        const RtfDocument doc = ReadRtf(exported(rtf, QStringLiteral("r.rtf")));
        ASSERT_EQ(doc.lines.size(), 2) << "table " << table;
        for (int i = 0; i < 2; ++i) {
            QStringList texts = doc.lines[i].texts;
            if (!table) {
                EXPECT_EQ(texts.takeFirst(), QString()) << "nothing before the first tab";
            }
            EXPECT_EQ(texts, i ? second : first) << "table " << table;
            EXPECT_EQ(doc.lines[i].stops.size(), 3);
            if (!table)
                continue;
            // A cell ending where the next text begins leaves its text the room the text's object leaves it (its
            // width less its gap of 2 at either side), within a unit: a sum that fits its object fits its cell on
            // one line.
            const tarvik::test::RtfLine &row = doc.lines[i];
            const int widths[] = { 60, 200 };
            for (int c = 0; c < 2; ++c) {
                const int left = c ? row.stops[c - 1] : row.rowLeft;
                EXPECT_GE(row.stops[c] - left - 2 * row.rowGap, (widths[c] - 5) * 1440 / PageUnitsPerInch)
                    << "the cell of " << texts[c].toStdString();
            }
        }
    }
}

TEST_F(ExportsFiles, ACsvColumnKeepsItsPlaceOnEveryPage)
{
    // Accounts, phones and sums over three pages: the headings on the first, no phone in any record of the second,
    // and on the last a closing band whose caption stands at an edge of its own, left of the sums.
    const auto record = [this](int page, int top, const char *account, const char *phone, const char *sum) {
        const QString at = QString::number(top);
        if (*account)
            addText(page, QStringLiteral("A") + at, 20, top, 60, 18, QString::fromUtf8(account));
        if (*phone)
            addText(page, QStringLiteral("P") + at, 80, top, 120, 18, QString::fromUtf8(phone));
        // The sums are numbers the report formatted; the heading above them is a text.
        TfrMemoView m;
        m.Name = QStringLiteral("S") + at;
        m.PlaceAt(280, top, 60, 18);
        if (std::string_view(sum) != "Сумма")
            m.Flags |= PrintedFigureFlag;
        m.Memo = m.WorkText = QStringList { QString::fromUtf8(sum) };
        report.EMFPages().AddObject(page, &m);
    };
    const int first = addPage(), second = addPage(), last = addPage();
    record(first, 40, "Л/С", "Телефон", "Сумма");
    record(first, 58, "101", "+7 900 111-22-33", "310");
    record(second, 40, "102", "", "45");
    record(second, 58, "103", "", "-1432.50");
    record(last, 40, "104", "+7 900 555-66-77", "12");
    record(last, 58, "", "", "-1110.50");
    addText(last, QStringLiteral("Caption"), 200, 58, 80, 18, QStringLiteral("Итого"));
    const QList<QStringList> rows = {
        { "Л/С", "Телефон", "", "Сумма" },
        { "101", "'+7 900 111-22-33", "", "310" },
        { "102", "", "", "45" },
        { "103", "", "", "-1432,50" },
        { "104", "'+7 900 555-66-77", "", "12" },
        { "", "", "Итого", "-1110,50" },
    };
    // Made on threads of their own, and, by a filter of a class that makes no page apart, one after the other.
    class InTurn : public TfrCSVExport
    {
    };
    TfrCSVExport csv;
    InTurn inTurn;
    for (TfrCSVExport *filter : { &csv, static_cast<TfrCSVExport *>(&inTurn) }) {
        SCOPED_TRACE(filter == &csv ? "pages made apart" : "pages in turn");
        const QByteArray bytes = exported(*filter, QStringLiteral("c.csv"));
        EXPECT_EQ(ReadCsv(CP1251ToQString(bytes)), rows) << bytes.toStdString();
    }
}

TEST_F(ExportsFiles, AFrameNeverCoversATextsCharacters)
{
    // Framed cells of two records: the first record's notice of two lines is longer together than its frame is
    // wide, and the sums are right-aligned, ending where their frames' right edges stand.
    const int page = addPage();
    const auto framed = [this, page](int left, int top, int width, const QStringList &lines, int alignment) {
        TfrMemoView m;
        m.Name = QStringLiteral("F%1_%2").arg(left).arg(top);
        m.Left = left;
        m.Top = top;
        m.Width = width;
        m.Height = 18;
        m.FrameTyp = 15;
        m.Alignment = alignment;
        m.Memo = m.WorkText = lines;
        report.EMFPages().AddObject(page, &m);
    };
    framed(20, 98, 60, { "101" }, frtaLeft);
    framed(80, 98, 200, { QStringLiteral("Нет сигнала после грозы,"), QStringLiteral("кабель оборван") }, frtaLeft);
    framed(280, 98, 60, { "1432" }, frtaRight);
    framed(20, 116, 60, { "102" }, frtaLeft);
    framed(80, 116, 200, { QStringLiteral("Замена") }, frtaLeft);
    framed(280, 116, 60, { "45" }, frtaRight);
    const QStringList first = { "101", "Нет сигнала после грозы, кабель оборван", "1432" };
    const QStringList second = { "102", "Замена", "45" };
    for (const bool pseudographic : { false, true }) {
        SCOPED_TRACE(pseudographic ? "box-drawing frames" : "plain frames");
        TfrTextExport txt;
        txt.ExportFrames = true;
        txt.UsePseudographic = pseudographic;
        txt.PageBreaks = false;
        const QStringList lines = CP1251ToQString(exported(txt, QStringLiteral("f.txt"))).split(QStringLiteral("\r\n"));
        const QStringList rows = lines.filter(QStringLiteral("10"));
        ASSERT_EQ(rows.size(), 2) << lines.join(u'\n').toStdString();
        for (int i = 0; i < 2; ++i)
            for (const QString &text : i ? second : first)
                EXPECT_TRUE(rows[i].contains(text)) << text.toStdString() << " in " << rows[i].toStdString();
        EXPECT_EQ(lines.size(), 6) << "the frames' three lines, the records' two and the end of the last";
    }
}

TEST_F(ExportsFiles, TheRtfPageIsTheReportsPaperAndHoldsEveryText)
{
    const struct
    {
        bool landscape;
        int width, height; // twips of A4
    } papers[] = { { false, 11906, 16838 }, { true, 16838, 11906 } };
    for (const auto &p : papers) {
        SCOPED_TRACE(p.landscape ? "landscape" : "portrait");
        report.EMFPages().Clear();
        templatePage()->ApplyPaper(PaperA4, 0, 0, -1, p.landscape ? 1 : 0);
        const int page = addPage();
        const int right = templatePage()->PrnInfo.PaperWidthUnits - 40; // totals by the page's right edge
        addText(page, QStringLiteral("Caption"), 20, 40, 200, 18, QStringLiteral("Начислено"));
        addText(page, QStringLiteral("Total"), right - 120, 40, 60, 18, QStringLiteral("1432"));
        // The last one right-aligned, as figures are.
        TfrMemoView paid;
        paid.Name = QStringLiteral("Paid");
        paid.Left = right - 60;
        paid.Top = 40;
        paid.Width = 60;
        paid.Height = 18;
        paid.Alignment = frtaRight;
        paid.Memo = paid.WorkText = QStringList { QStringLiteral("201") };
        report.EMFPages().AddObject(page, &paid);
        for (const bool table : { false, true }) {
            TfrRTFExport rtf;
            rtf.ConvertToTable = table;
            const RtfDocument doc = ReadRtf(exported(rtf, QStringLiteral("p.rtf")));
            EXPECT_TRUE(doc.balanced);
            EXPECT_EQ(doc.page.value(QStringLiteral("paperw")), p.width);
            EXPECT_EQ(doc.page.value(QStringLiteral("paperh")), p.height);
            EXPECT_EQ(doc.page.contains(QStringLiteral("landscape")), p.landscape);
            // The page's margins are what the printer leaves free: 5 mm on a page that sets none.
            for (const char *margin : { "margl", "margr", "margt", "margb" })
                EXPECT_EQ(doc.page.value(QString::fromLatin1(margin), -1), 283) << margin;
            ASSERT_EQ(doc.lines.size(), 1);
            const int usable = p.width - 2 * 283;
            for (const int stop : doc.lines[0].stops)
                EXPECT_LE(stop, usable) << "table " << table << ": a stop past the right margin";
            EXPECT_TRUE(doc.lines[0].texts.contains(QStringLiteral("1432")));
            EXPECT_EQ(doc.lines[0].texts.value(doc.lines[0].texts.size() - 1), QStringLiteral("201"));
            if (table) {
                // The right-aligned total's cell is its object's, not one beyond its right edge.
                const int cells = int(doc.lines[0].stops.size());
                ASSERT_GE(cells, 2);
                EXPECT_LE(doc.lines[0].stops[cells - 2],
                    frRound((right - 60) * 1440 / PageUnitsPerInch) - doc.page.value(QStringLiteral("margl")));
            }
        }
    }
}

TEST_F(ExportsFiles, InARtfTwoTextsAtOneXKeepACellEachOrFollowOneAnother)
{
    // A name and the line under it close enough to share a grid line, and a sum beside them.
    const int page = addPage();
    addText(page, QStringLiteral("Name"), 40, 40, 150, 14, QStringLiteral("Петров П.С."));
    addText(page, QStringLiteral("Address"), 40, 46, 150, 14, QStringLiteral("Лесная 14"));
    addText(page, QStringLiteral("Sum"), 300, 40, 60, 14, QStringLiteral("310"));
    TfrRTFExport rtf;
    rtf.ConvertToTable = true;
    const RtfDocument doc = ReadRtf(exported(rtf, QStringLiteral("t.rtf")));
    ASSERT_EQ(doc.lines.size(), 1);
    const auto &row = doc.lines[0];
    EXPECT_TRUE(row.texts.contains(QStringLiteral("Петров П.С.")));
    EXPECT_TRUE(row.texts.contains(QStringLiteral("Лесная 14")));
    ASSERT_EQ(row.stops.size(), row.texts.size());
    // The row begins where its first text does, its left given where a word processor reads it: the first cell is
    // as wide as its object, within a pixel.
    EXPECT_NEAR(row.stops[0] - row.rowLeft, 150 * 1440 / PageUnitsPerInch, 1440 / PageUnitsPerInch);
    int left = row.rowLeft;
    for (const int edge : row.stops) {
        EXPECT_GT(edge, left) << "a cell without room";
        left = edge;
    }

    // Tabbed, the two follow one another after a blank, as in the text file, and the sum keeps its own stop: a
    // second stop at their x would send a word processor on to the sum's stop with the later of them.
    rtf.ConvertToTable = false;
    const RtfDocument tabbed = ReadRtf(exported(rtf, QStringLiteral("t.rtf")));
    ASSERT_EQ(tabbed.lines.size(), 1);
    const auto &line = tabbed.lines[0];
    EXPECT_EQ(line.texts, QStringList({ QString(), "Лесная 14 Петров П.С.", "310" }));
    ASSERT_EQ(line.stops.size(), 2);
    EXPECT_LT(line.stops[0], line.stops[1]);
}

TEST_F(ExportsFiles, ATextsCharactersComeOutInTheFilesCodePage)
{
    // Texts as a page keeps them, in CP1251 with what that page lacks already a "?": two that the export hands over
    // as they stand, and a right-aligned one that it draws.
    const int page = addPage();
    const auto put = [this, page](const char *name, int left, const QString &text, int alignment) {
        TfrMemoView m;
        m.Name = QString::fromLatin1(name);
        m.Left = left;
        m.Top = 40;
        m.Width = 100;
        m.Height = 18;
        m.Flags = 0;
        m.Alignment = alignment;
        m.Memo = m.WorkText = QStringList { text };
        report.EMFPages().AddObject(page, &m);
    };
    put("Account", 20, QStringLiteral("Счёт\tЁлки"), frtaLeft);
    put("Signs", 120, QStringLiteral("€ 5 № 7 😀"), frtaLeft);
    put("Total", 240, QStringLiteral("Итого"), frtaRight);

    // The DOS page has no euro sign; both have the number sign, each at its own byte.
    const struct
    {
        bool dos;
        QStringList texts;
    } pages[] = { { false, { "Счёт Ёлки", "€ 5 № 7 ?", "Итого" } }, { true, { "Счёт Ёлки", "? 5 № 7 ?", "Итого" } } };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.dos ? "DOS page" : "Windows page");
        const auto decode
            = [&p](const QByteArray &bytes) { return p.dos ? CP866ToQString(bytes) : CP1251ToQString(bytes); };
        TfrTextExport txt;
        txt.ConvertToOEM = p.dos;
        txt.PageBreaks = false;
        const QString line = decode(exported(txt, QStringLiteral("c.txt"))).section(QStringLiteral("\r\n"), 0, 0);
        for (const QString &text : p.texts)
            EXPECT_TRUE(line.contains(text)) << line.toStdString();
        TfrCSVExport csv;
        csv.ConvertToOEM = p.dos;
        EXPECT_EQ(ReadCsv(decode(exported(csv, QStringLiteral("c.csv")))), QList<QStringList> { p.texts });
    }
    TfrRTFExport rtf;
    const RtfDocument doc = ReadRtf(exported(rtf, QStringLiteral("c.rtf")));
    ASSERT_EQ(doc.lines.size(), 1);
    EXPECT_EQ(doc.lines[0].texts, QStringList({ QString(), "Счёт Ёлки", "€ 5 № 7 ?", "Итого" }));
}

} // namespace
