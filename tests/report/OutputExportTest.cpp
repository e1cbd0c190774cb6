#include "OutputSupport.h"

#include "FR_E_RTF.h"
#include "FR_E_TXT.h"
#include "FR_ExportForms.h"

#include "CodePage.h"
#include "Guard.h"
#include "ModalAnswer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace outputtest;

namespace {

QByteArray cp1251(const QString &text)
{
    return QStringToCP1251(text);
}

// A picture object in `place` showing a JPEG picture of one colour.
std::unique_ptr<TfrPictureView> jpegPicture(const QRect &place, QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    auto picture = std::make_unique<TfrPictureView>();
    picture->Left = place.x();
    picture->Top = place.y();
    picture->Width = place.width();
    picture->Height = place.height();
    picture->Picture.SetData(TfrPicture::Jpeg, jpeg);
    return picture;
}

// A text object with a font, for the records that carry it.
std::unique_ptr<TfrMemoView> memoView(int style = 0, TColor color = 0, int alignment = 0)
{
    auto m = std::make_unique<TfrMemoView>();
    m->Font.Name = QStringLiteral("Arial");
    m->Font.Size = 10;
    m->Font.Style = style;
    m->Font.Color = color;
    m->Alignment = alignment;
    return m;
}

// ---- page lists

TEST(OutputPageList, ParsesRangesAndClampsThemToThePages)
{
    struct Case
    {
        const char *text;
        int pages;
        bool all;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"", 12, true, {}},
        {"   ", 12, true, {}},
        {"1,3-5", 12, false, {1, 3, 4, 5}},
        {" 1 , 3 - 5 ", 12, false, {1, 3, 4, 5}},
        {"7-", 12, false, {7, 8, 9, 10, 11, 12}},
        {"5-3", 12, false, {}},
        {"2,2,1", 12, false, {2, 1}},
        {"1-1000000000", 3, false, {1, 2, 3}},
        {"0,50", 12, false, {}},
    };
    for (const Case &c : cases) {
        const TfrPageList list = ParsePageList(QString::fromUtf8(c.text), c.pages);
        EXPECT_EQ(list.All, c.all) << c.text;
        EXPECT_EQ(list.Pages, c.expected) << c.text;
    }
    EXPECT_TRUE(ParsePageList("", 3).Holds(2));
    EXPECT_FALSE(ParsePageList("0,50", 12).Holds(1));
    for (const char *bad : {"abc", "1-x", "-", "1,,2", "99999999999"})
        EXPECT_THROW(ParsePageList(QString::fromUtf8(bad), 12), EConvertError) << bad;
}

// ---- the registry

TEST(OutputRegistry, OneFilterPerClassAndNoEntryOutlivesItsFilter)
{
    frResetEngine();
    auto &filters = frEngine().ExportFilters;
    {
        auto first = std::make_unique<TfrTextExport>();
        {
            TfrTextExport second;
            TfrCSVExport csv;
            TfrRTFExport rtf;
            ASSERT_EQ(filters.size(), 3u);
            EXPECT_EQ(filters[0].Filter, first.get());
            EXPECT_EQ(filters[0].FilterDesc, QStringLiteral("Текстовый файл (*.txt)"));
            EXPECT_EQ(filters[0].FilterExt, QStringLiteral("*.txt"));
            EXPECT_EQ(filters[1].Filter, &csv);
            EXPECT_EQ(filters[1].FilterDesc, QStringLiteral("Файл CSV (*.csv)"));
            EXPECT_EQ(filters[2].FilterDesc, QStringLiteral("Файл Rich Text (*.rtf)"));
            EXPECT_EQ(rtf.ScaleX, 1.3);
        }
        ASSERT_EQ(filters.size(), 1u) << "the second text filter leaves the first one's entry";
        EXPECT_EQ(filters[0].Filter, first.get());
    }
    EXPECT_TRUE(filters.empty());
    frResetEngine();
}

// ---- text

class OutputText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frResetEngine();
        txt.ShowDialog = false;
    }
    void TearDown() override { frResetEngine(); }
    std::unique_ptr<TfrMemoView> memo = memoView();
    TfrTextExport txt;
};

TEST_F(OutputText, PlacesTextsOnTheCharacterGrid)
{
    const std::vector<std::vector<TextCall>> page = {{{QRect(60, 28, 100, 14), 65, 28, QStringLiteral("Итого"), 0, memo.get()}}};
    EXPECT_EQ(runFilter(txt, page), QByteArray(10, ' ') + cp1251("Итого") + "\r\n\x0C\r\n");

    txt.KillEmptyLines = false;
    EXPECT_EQ(runFilter(txt, page), "\r\n\r\n" + QByteArray(10, ' ') + cp1251("Итого") + "\r\n\x0C\r\n");

    txt.PageBreaks = false;
    txt.ConvertToOEM = true;
    EXPECT_EQ(runFilter(txt, page), "\r\n\r\n" + QByteArray(10, ' ') + QStringToCP866("Итого") + "\r\n");

    // Right-aligned: the last character sits in the column of the object's right edge; a text that would
    // start before the one beside it follows it after a blank. A nil object records nothing.
    auto right = memoView(0, 0, 1);
    txt.KillEmptyLines = true;
    txt.ConvertToOEM = false;
    EXPECT_EQ(runFilter(txt,
                  { { { QRect(30, 0, 100, 14), 70, 0, "abc", 0, right.get() },
                      { QRect(0, 0, 100, 14), 7, 0, "0123456789012345678", 0, memo.get() },
                      { QRect(0, 0, 1, 1), 0, 0, "lost", 0, nullptr } } }),
        " 0123456789012345678 abc\r\n");
    EXPECT_EQ(runFilter(txt, {{{QRect(30, 0, 100, 14), 70, 0, "abc", 0, right.get()}}}),
              QByteArray(17, ' ') + "abc\r\n");

    // A character the code page lacks is one "?" in one column, even one of two UTF-16 units: the texts after it
    // keep their columns, a right-aligned one still ends at its edge.
    const QString smile = QStringLiteral("a\U0001F600");
    EXPECT_EQ(runFilter(txt,
                  { { { QRect(0, 0, 50, 14), 0, 0, smile, 0, memo.get() },
                      { QRect(65, 0, 50, 14), 65, 0, "b", 0, memo.get() } } }),
        "a?" + QByteArray(8, ' ') + "b\r\n");
    EXPECT_EQ(runFilter(txt, { { { QRect(30, 0, 100, 14), 70, 0, smile, 0, right.get() } } }),
        QByteArray(18, ' ') + "a?\r\n");
}

TEST_F(OutputText, PagesEndWithFormFeedsAndTheGridHasNoLineCap)
{
    const QByteArray out = runFilter(txt, {{{QRect(0, 0, 50, 14), 0, 0, "a", 0, memo.get()}},
                                           {},
                                           {{QRect(0, 5000, 50, 14), 0, 5000, "far", 0, memo.get()}}});
    EXPECT_EQ(out, "a\r\n\x0C\r\n\x0C\r\nfar\r\n\x0C\r\n") << "a text 5000 pixels down is kept";
}

TEST_F(OutputText, FramesJoinIntoCornersAndTees)
{
    txt.ExportFrames = true;
    txt.PageBreaks = false;
    const std::vector<std::vector<TextCall>> boxes = {
        {{QRect(13, 14, 39, 14), 16, 14, "ab", 15, memo.get()}, {QRect(13, 28, 39, 14), 16, 28, "cd", 15, memo.get()}}};
    EXPECT_EQ(runFilter(txt, boxes), " +-----+ \r\n |ab   | \r\n +-----+ \r\n |cd   | \r\n +-----+ \r\n");

    txt.UsePseudographic = true;
    const QByteArray h(5, char(0xC4));
    EXPECT_EQ(runFilter(txt, boxes), " \xDA" + h + "\xBF \r\n \xB3" "ab   \xB3 \r\n \xC3" + h + "\xB4 \r\n \xB3"
                                         "cd   \xB3 \r\n \xC0" + h + "\xD9 \r\n");

    // A frame at the page's left edge starts in the first column instead of before it.
    txt.UsePseudographic = false;
    EXPECT_EQ(runFilter(txt, {{{QRect(0, 0, 13, 14), 0, 0, "", 4, memo.get()}}}), "| \r\n");

    // A tab inside a text is a blank, never the frame character of its code.
    txt.ExportFrames = false;
    txt.UsePseudographic = true;
    EXPECT_EQ(runFilter(txt, { { { QRect(0, 0, 50, 14), 0, 0, "a\tb", 0, memo.get() } } }), "a b\r\n");
}

TEST_F(OutputText, OptionsDialogKeepsWhatWasTypedWhicheverButtonClosesIt)
{
    txt.ShowDialog = true;
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrTXTExportForm>() != nullptr; },
                                     [] {
                                         auto *form = tarvik::test::activeModal<TfrTXTExportForm>();
                                         EXPECT_EQ(form->windowTitle(), QStringLiteral("Экспорт в TXT"));
                                         EXPECT_FALSE(form->CB4->isEnabled());
                                         form->CB3->click();
                                         EXPECT_TRUE(form->CB4->isEnabled());
                                         form->CB4->setChecked(true);
                                         form->E1->setText("2,5");
                                         form->E2->setText("abc");
                                         form->Button2->click();
                                     });
    EXPECT_EQ(txt.ShowModal(), 2);
    EXPECT_TRUE(answer.ran());
    EXPECT_TRUE(txt.ExportFrames);
    EXPECT_TRUE(txt.UsePseudographic);
    EXPECT_EQ(txt.ScaleX, 2.5);
    EXPECT_EQ(txt.ScaleY, 1.0);
}

// ---- CSV

TEST(OutputCsv, FieldsFollowThePositionAndAreQuotedWhenTheyMustBe)
{
    frResetEngine();
    TfrCSVExport csv;
    csv.ShowDialog = false;
    auto memo = memoView();
    auto line = [&](std::vector<std::pair<int, QString>> texts) {
        std::vector<TextCall> calls;
        for (const auto &[x, text] : texts)
            calls.push_back({QRect(x, 0, 10, 14), x, 0, text, 0, memo.get()});
        return runFilter(csv, {calls});
    };
    // Each object's own cell, in the order of their places on the page.
    EXPECT_EQ(line({ { 0, "a" }, { 64, "b" }, { 200, "c" } }), "a;b;c\r\n");
    EXPECT_EQ(line({{0, "1;2"}}), "\"1;2\"\r\n");
    EXPECT_EQ(line({ { 10, "a" }, { 20, "b" } }), "a;b\r\n");
    EXPECT_EQ(line({ { 10, "x;" }, { 20, "y" }, { 64, "z" } }), "\"x;\";y;z\r\n");
    EXPECT_EQ(line({ { 0, "say \"hi\"" }, { 64, "two\nlines" } }), "\"say \"\"hi\"\"\";two lines\r\n");
    EXPECT_EQ(line({ { 64, "Итого" } }), cp1251("Итого") + "\r\n");
    // Two objects at one edge take two columns on every line; a line without the second leaves its cell empty, and
    // empty cells at a line's end are not written.
    EXPECT_EQ(runFilter(csv, { { { QRect(10, 0, 10, 14), 10, 0, "a", 0, memo.get() },
                                 { QRect(10, 0, 30, 14), 12, 0, "b", 0, memo.get() },
                                 { QRect(64, 0, 10, 14), 64, 0, "", 0, memo.get() },
                                 { QRect(10, 14, 10, 14), 10, 14, "x", 0, memo.get() },
                                 { QRect(64, 14, 10, 14), 64, 14, "y", 0, memo.get() } } }),
              "a;b\r\nx;;y\r\n");
    // More edges than a page mostly has, the second line's left of and between the first one's: the columns are
    // the edges in order, whichever line brought them.
    std::vector<TextCall> wide;
    QByteArray first, second;
    for (int i = 0; i < 100; ++i) {
        wide.push_back({ QRect(20 * i + 10, 0, 10, 14), 20 * i + 10, 0, QString::number(i), 0, memo.get() });
        first += ';' + QByteArray::number(i) + (i < 99 ? ";" : "");
        second += 'x' + QByteArray::number(i) + (i < 99 ? ";;" : "");
    }
    for (int i = 0; i < 100; ++i)
        wide.push_back({ QRect(20 * i, 14, 10, 14), 20 * i, 14, "x" + QString::number(i), 0, memo.get() });
    EXPECT_EQ(runFilter(csv, { wide }), first + "\r\n" + second + "\r\n");
    csv.ConvertToOEM = true;
    csv.Delimiter = u',';
    EXPECT_EQ(line({ { 64, "Итого" }, { 128, "1,5" } }), QStringToCP866("Итого") + ",\"1,5\"\r\n");
    csv.KillEmptyLines = false;
    EXPECT_EQ(runFilter(csv, {{{QRect(0, 28, 9, 9), 0, 28, "x", 0, memo.get()}}}), "\r\n\r\nx\r\n");
    EXPECT_EQ(runFilter(csv, {{}}), "") << "a page without texts writes nothing";
    frResetEngine();
}

// ---- RTF

class OutputRtf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frResetEngine();
        rtf.ShowDialog = false;
    }
    void TearDown() override { frResetEngine(); }

    // Without a report's page the document is an upright A4 with 5 mm margins; places count from the left one.
    QByteArray document(const QByteArray &fonts, const QByteArray &colors, const QByteArray &body)
    {
        return "{\\rtf1\\ansi\\ansicpg1251\r\n{\\fonttbl" + fonts + "}\r\n" + "{\\colortbl;" + colors + "}\r\n"
            + "\\paperw11906\\paperh16838\\margl283\\margr283\\margt283\\margb283\r\n" + body + "\\par}";
    }
    std::vector<TextCall> sumLine()
    {
        return {{QRect(45, 0, 100, 14), 50, 0, QStringLiteral("Итого"), 0, bold.get()},
                {QRect(200, 0, 100, 14), 280, 0, "100", 0, boldRight.get()}};
    }

    std::unique_ptr<TfrMemoView> bold = memoView(2), boldRight = memoView(2, 0, 1);
    TfrRTFExport rtf;
};

TEST_F(OutputRtf, TabbedLinesWithFormatWordsOnlyWhereTheyChange)
{
    const QByteArray itogo = "\\'c8\\'f2\\'ee\\'e3\\'ee";
    EXPECT_EQ(runFilter(rtf, { sumLine() }),
        document("{\\f0 Arial}", "\\red0\\green0\\blue0;",
            "\\pard\\tx503\\tqr\\tx4432{\\tab\\f0\\fs20\\b\\cf1 " + itogo + "\\tab 100\\par}\r\n"));

    rtf.ConvertToTable = true;
    EXPECT_EQ(runFilter(rtf, { sumLine() }),
        document("{\\f0 Arial}", "\\red0\\green0\\blue0;",
            // The right-aligned figure's cell is its object, 200 to 300.
            "\\trowd \\trgaph31\\trleft503\\cellx2860\\cellx4432 \\pard \\intbl {\\f0\\fs20\\b\\cf1 " + itogo
                + "}\\cell {\\f0\\fs20\\b\\cf1 100}\\cell \\pard \\intbl \\row\r\n\\pard\r\n"));
}

TEST_F(OutputRtf, ColoursFontsEscapesAndPageBreaks)
{
    auto white = memoView(0, 0xFFFFFF), red = memoView(0, 0x0000FF), plain = memoView();
    red->Font.Name = QStringLiteral("arial");
    auto courier = memoView(1);
    courier->Font.Name = QStringLiteral("Courier New");
    const QByteArray out = runFilter(
        rtf, {{{QRect(0, 0, 10, 14), 0, 0, "w", 0, white.get()}, {QRect(65, 0, 10, 14), 65, 0, "r\\{x}", 0, red.get()}},
              {{QRect(0, 28, 10, 14), 0, 28, "i", 0, courier.get()}}});
    EXPECT_EQ(out.toStdString(),
        document("{\\f0 Arial}{\\f1 Courier New}", "\\red0\\green0\\blue0;\\red255\\green0\\blue0;",
            "\\pard\\tx0\\tx739{\\tab\\f0\\fs20\\cf1 w\\tab\\f0\\cf2 r\\\\\\{x\\}\\par}\r\n"
            "\\page\r\n"
            "\\pard\\tx0{\\tab\\f1\\fs20\\i\\cf1 i\\par}\r\n")
            .toStdString());

    // A text that loses bold within a line says so; without page breaks pages just follow.
    rtf.PageBreaks = false;
    rtf.KillEmptyLines = false;
    EXPECT_EQ(runFilter(rtf,
                  { { { QRect(0, 14, 10, 14), 0, 14, "b", 0, bold.get() },
                        { QRect(65, 14, 10, 14), 65, 14, "p", 0, plain.get() } },
                      { { QRect(0, 0, 10, 14), 0, 0, "x", 0, plain.get() } } }),
        document("{\\f0 Arial}", "\\red0\\green0\\blue0;",
            "{\\pard \\par}\r\n\\pard\\tx0\\tx739{\\tab\\f0\\fs20\\b\\cf1 b\\tab\\b0 p\\par}\r\n"
            "\\pard\\tx0{\\tab\\f0\\fs20\\cf1 x\\par}\r\n"));
}

TEST_F(OutputRtf, PicturesAsBitmapsInAMetafile)
{
    const std::unique_ptr<TfrPictureView> picture = jpegPicture(QRect(13, 26, 40, 30), QSize(10, 10), Qt::red);

    EXPECT_EQ(runFilter(rtf, { {} }, { { 0, picture.get() } }), document("", "", "")) << "pictures only when asked";

    rtf.ExportBitmaps = true;
    const QByteArray out = runFilter(rtf, { {} }, { { 0, picture.get() } });
    const QByteArray head = "\\pard\\phmrg\\posx0\\posy400\\absh600\\absw800{\\pict\\wmetafile8\\picw1059\\pich794 "
                            "\\picbmp\\picbpp4\r\n"
                            "010009000003E6000000"
                            "0000C20000000000"
                            "050000000b0200000000"
                            "050000000c020A000A00"
                            "05000000090200000000"
                            "050000000102ffffff00"
                            "0400000007010300"
                            "C2000000430f2000cc0000000A000A00000000000A000A0000000000\r\n";
    ASSERT_TRUE(out.contains(head)) << out.left(600).toStdString();
    const int start = int(out.indexOf(head) + head.size());
    const int end = int(out.indexOf("030000000000}\\par\r\n"));
    ASSERT_GT(end, start);
    const QByteArray hex = out.mid(start, end - start);
    const QList<QByteArray> lines = hex.split('\n');
    EXPECT_EQ(lines.size(), 6) << "360 bytes of bitmap: five full lines of 64 and one of 40";
    EXPECT_TRUE(lines.first().startsWith("280000000A0000000A00000001001800")) << lines.first().toStdString();
    EXPECT_EQ(lines.first().size(), 129);
    EXPECT_EQ(lines.last().size(), 80);

    TfrPictureView empty;
    EXPECT_EQ(runFilter(rtf, {{}}, {{0, &empty}}), document("", "", ""));
}

// ---- the export run and its file

class OutputExportRun : public PreparedFixture
{
protected:
    void SetUp() override
    {
        PreparedFixture::SetUp();
        addPages(3);
        txt.ShowDialog = false;
        target = dir.filePath("out.txt");
        writeFile(target, "old");
    }
    TfrTextExport txt;
    QString target;
};

// Fails on writing the second page, as a device that fills up would.
class FailingExport : public TfrTextExport
{
public:
    int pages = 0;
    void OnEndPage() override
    {
        TfrTextExport::OnEndPage();
        if (++pages == 2)
            throw EWriteError(QStringLiteral("No space left on device"));
    }
};

TEST_F(OutputExportRun, WritesTheFileAndHandsTheNamesToTheHandlers)
{
    QStringList after;
    const QString other = dir.filePath("renamed.txt");
    txt.OnBeforeExport = [&](QString &name, bool &) { name = other; };
    txt.OnAfterExport = [&](const QString &name) { after << name; };
    ASSERT_TRUE(report.ExportTo(&txt, target));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(after, QStringList{other});
    const QByteArray text = readFile(other);
    const QByteArray six(6, ' ');
    EXPECT_EQ(text, six + cp1251("Страница 1") + "\r\n\x0C\r\n" + six + cp1251("Страница 2") + "\r\n\x0C\r\n" + six
                        + cp1251("Страница 3") + "\r\n" + six + cp1251("ИТОГО") + "\r\n\x0C\r\n");
    EXPECT_EQ(entries(), QStringList({"out.txt", "renamed.txt"}));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(OutputExportRun, AFileLongerThanWhatTheRunGathersAtOnceIsWrittenWholeAndInOrder)
{
    // Pages of a few hundred kilobytes: one below what the run gathers before writing, one above it, a short one.
    report.EMFPages().Clear();
    const int lineCounts[] = { 2500, 4000, 10 };
    QList<QByteArray> expected;
    for (int p = 0; p < 3; ++p) {
        const int page = addPage();
        for (int k = 0; k < lineCounts[p]; ++k) {
            const QString text = QStringLiteral("Страница %1, строка %2 ").arg(p + 1).arg(k, 4, 10, QLatin1Char('0'))
                + QString(50, u'ж');
            addText(page, QStringLiteral("L"), 0, k * 14, 600, 14, text);
            expected << cp1251(text);
        }
        expected << "";
    }
    txt.KillEmptyLines = true;
    ASSERT_TRUE(report.ExportTo(&txt, target));
    QList<QByteArray> lines = readFile(target).split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    for (QByteArray &line : lines) {
        while (line.endsWith('\r') || line.endsWith(' '))
            line.chop(1);
        while (line.startsWith(' '))
            line.remove(0, 1);
    }
    EXPECT_GT(readFile(target).size(), 400000);
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        ASSERT_EQ(CP1251ToQString(lines[i]).toStdString(), CP1251ToQString(expected[i]).toStdString()) << "line " << i;
}

TEST_F(OutputExportRun, CancellingBeforehandOrInTheDialogMakesNoFile)
{
    bool asked = false;
    txt.OnBeforeExport = [&](QString &, bool &goOn) { asked = true; goOn = false; };
    EXPECT_FALSE(report.ExportTo(&txt, dir.filePath("new.txt")));
    EXPECT_TRUE(asked);
    txt.OnBeforeExport = [](QString &, bool &) { throw Exception("handler failed"); };
    QStringList handled;
    const ExceptionHandler previous = setExceptionHandler([&](const QString &m) { handled << m; });
    EXPECT_FALSE(report.ExportTo(&txt, dir.filePath("new.txt")));
    setExceptionHandler(previous);
    EXPECT_EQ(handled, QStringList{"handler failed"});
    EXPECT_EQ(entries(), QStringList{"out.txt"});
}

TEST_F(OutputExportRun, AFailingDeviceOrAMissingFolderLeavesTheOldTarget)
{
    FailingExport failing;
    failing.ShowDialog = false;
    bool after = false;
    failing.OnAfterExport = [&](const QString &) { after = true; };
    EXPECT_FALSE(report.ExportTo(&failing, target));
    EXPECT_FALSE(after);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(), QStringList{"out.txt"}) << "the temporary file is gone";
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(target)) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.lastText().contains("No space left on device"));

    const QString nowhere = dir.filePath("missing/out.txt");
    EXPECT_FALSE(report.ExportTo(&txt, nowhere));
    ASSERT_EQ(messages.requests.size(), 2);
    EXPECT_TRUE(messages.lastText().contains(nowhere));
}

TEST_F(OutputExportRun, CancelInTheProgressWindowLeavesTheOldTarget)
{
    auto owned = std::make_unique<TfrRecordingProgress>();
    TfrRecordingProgress *progress = owned.get();
    progress->CancelAfterLabels = 2;
    frEngine().SetProgress(std::move(owned));
    report.ShowProgress = true;
    report.Title = "Акт";
    EXPECT_FALSE(report.ExportTo(&txt, target));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(), QStringList{"out.txt"});
    EXPECT_TRUE(messages.requests.isEmpty()) << "a cancel is no failure";
    EXPECT_EQ(progress->Captions, QStringList{"Подготовка отчета - Акт"});
    EXPECT_EQ(progress->Label1s.value(1), QStringLiteral("Формируется страница:  1 из 3"));

    progress->CancelAfterLabels = 0;
    EXPECT_TRUE(report.ExportTo(&txt, target));
    EXPECT_EQ(readFile(target).count('\x0C'), 3);
}

// ---- pages made ahead of the run on several threads

class OutputExportAhead : public PreparedFixture
{
protected:
    // Pages enough for every thread's share and more than are made ahead at once: most hold texts whose lines stand
    // as they are, in fonts (one spelt two ways) and colours that first come on later pages, and a line of `filler`
    // letters when asked; now and then one holds a text that must be drawn (right-aligned) or a picture, or nothing.
    void addMixedPages(int count, int filler = 0)
    {
        const std::unique_ptr<TfrPictureView> picture = jpegPicture(QRect(300, 400, 30, 20), QSize(6, 4), Qt::blue);
        const QString fonts[] = { "Arial", "Courier New", "arial", "Times New Roman" };
        for (int k = 0; k < count; ++k) {
            const int p = addPage();
            if (k % 13 == 12)
                continue;
            for (int t = 0; t < 7; ++t) {
                if (t == 6 && filler == 0)
                    break;
                TfrMemoView m;
                m.Flags = 0;
                m.Name = QStringLiteral("T%1").arg(t);
                m.Left = 20 + 110 * (t % 3);
                m.Top = 30 + 20 * (t / 3) + 40 * (k % 4);
                m.Width = 100;
                m.Height = 18;
                m.FrameTyp = t == 1 ? 0xF : 0;
                m.Alignment = k % 7 == 3 && t == 4 ? frtaRight : frtaLeft;
                m.Font.Name = fonts[(k / 9 + t) % (1 + std::min(3, k / 20))];
                m.Font.Size = 8 + t;
                m.Font.Style = (k + t) % 3;
                m.Font.Color = ((k / 5) * 0x100 + t) % 0x600;
                m.Memo = QStringList { QStringLiteral("Стр. %1; \"%2\"").arg(k + 1).arg(t) };
                if (t == 6)
                    m.Memo = QStringList { QString(filler, u'ж') };
                if (t == 2)
                    m.Memo << QStringLiteral("{вторая}\tстрока");
                m.WorkText = m.Memo;
                report.EMFPages().AddObject(p, &m);
            }
            if (k % 11 == 5)
                report.EMFPages().AddObject(p, picture.get());
        }
    }

    // The export driven page by page through hooks of one's own, which hand the filter every object one by one.
    QByteArray exportedInTurn(TfrExportFilter &filter)
    {
        TfrGlobals &e = frEngine();
        e.DocumentMode = 1;
        e.CurrentReport = &report;
        report.ExportDataHook = [&filter](int x, int y, TfrView *v) { filter.OnData(x, y, v); };
        report.ExportTextHook = [&filter](const QRect &r, int x, int y, const QString &text, int frame, TfrView *v) {
            filter.OnText(r, x, y, text, frame, v);
        };
        TfrEMFPages &pages = report.EMFPages();
        TMemoryStream out;
        filter.Stream = &out;
        filter.Page = pages[0];
        filter.OnBeginDoc();
        for (int i = 0; i < pages.GetCount(); ++i) {
            filter.Page = pages[i];
            filter.OnBeginPage();
            pages.ExportPage(i);
            filter.OnEndPage();
        }
        filter.OnEndDoc();
        filter.Stream = nullptr;
        filter.Page = nullptr;
        filter.ClearLines();
        report.ExportDataHook = nullptr;
        report.ExportTextHook = nullptr;
        return out.Bytes();
    }

    // The failure an export reports for a page ExportPage refuses.
    QString refusal(int page)
    {
        report.ExportDataHook = [](int, int, TfrView *) {};
        report.ExportTextHook = [](const QRect &, int, int, const QString &, int, TfrView *) {};
        frEngine().DocumentMode = 1;
        QString what;
        try {
            report.EMFPages().ExportPage(page);
        } catch (const std::exception &ex) {
            what = QString::fromUtf8(ex.what());
        }
        report.ExportDataHook = nullptr;
        report.ExportTextHook = nullptr;
        return what;
    }
};

TEST_F(OutputExportAhead, TheFileIsWhatTheFilterWritesOfThePagesInTurn)
{
    addMixedPages(150);
    TfrTextExport txt;
    txt.ExportFrames = true;
    txt.KillEmptyLines = false;
    TfrTextExport dos;
    dos.ConvertToOEM = true;
    dos.ExportFrames = true;
    dos.UsePseudographic = true;
    dos.PageBreaks = false;
    dos.ScaleX = 1.5;
    TfrCSVExport csv;
    csv.Delimiter = u',';
    TfrRTFExport rtf;
    TfrRTFExport table;
    table.ConvertToTable = true;
    table.ExportBitmaps = true;
    table.KillEmptyLines = false;
    for (TfrExportFilter *filter : std::initializer_list<TfrExportFilter *> { &txt, &dos, &csv, &rtf, &table }) {
        SCOPED_TRACE(filter->ClassName().toStdString());
        filter->ShowDialog = false;
        const QString target = dir.filePath("out");
        ASSERT_TRUE(report.ExportTo(filter, target));
        const QByteArray ahead = readFile(target);
        // Twice: the pages a thread made last time leave nothing behind for the next export.
        ASSERT_TRUE(report.ExportTo(filter, target));
        EXPECT_EQ(readFile(target), ahead);
        const QByteArray inTurn = exportedInTurn(*filter);
        ASSERT_EQ(ahead.size(), inTurn.size());
        EXPECT_TRUE(ahead == inTurn);
    }
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(OutputExportAhead, APageThatCannotBeReadStopsTheRunInItsTurnAndLeavesTheOldTarget)
{
    addMixedPages(150);
    // A text cut short in a page amid those made ahead: its page goes the ordinary way and is refused there.
    TfrPreparedPage &page = *report.EMFPages()[100];
    const QByteArray whole = page.Stream.Bytes();
    page.Stream = TMemoryStream(whole.left(whole.size() - 20));
    const QString reason = refusal(100);
    ASSERT_FALSE(reason.isEmpty());
    const QString target = dir.filePath("out.csv");
    writeFile(target, "old");
    TfrCSVExport csv;
    csv.ShowDialog = false;
    QStringList progress;
    report.OnProgress = [&](int n) { progress << QString::number(n); };
    EXPECT_FALSE(report.ExportTo(&csv, target));
    EXPECT_EQ(progress.size(), 100) << "every page before the one refused, none after";
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(), QStringList { "out.csv" });
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(
        messages.lastText(), QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + reason);
}

#ifdef Q_OS_LINUX
TEST_F(OutputExportAhead, AWriteRefusedWhilePagesAreMadeAheadLeavesTheOldTarget)
{
    // A file may grow to 100 kB only: the output, written in pieces larger than that, is refused at the first, while
    // the text file's later pages are being made.
    addMixedPages(600, 500);
    const QString target = dir.filePath("out.rtf");
    writeFile(target, "old");
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit before = limit;
    limit.rlim_cur = 100 * 1024;
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    TfrTextExport txt;
    TfrRTFExport rtf;
    for (TfrExportFilter *filter : std::initializer_list<TfrExportFilter *> { &txt, &rtf }) {
        filter->ShowDialog = false;
        EXPECT_FALSE(report.ExportTo(filter, target));
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(), QStringList { "out.rtf" });
    ASSERT_EQ(messages.requests.size(), 2);
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Не удалось записать файл ") + target + ": "))
        << messages.lastText().toStdString();
}
#endif

// ---- a page's objects handed to the export

class OutputExportPage : public PreparedFixture
{
protected:
    void SetUp() override
    {
        PreparedFixture::SetUp();
        TfrGlobals &e = frEngine();
        e.DocumentMode = 1;
        e.CurrentReport = &report;
        report.ExportDataHook = [this](int x, int y, TfrView *v) {
            calls << QStringLiteral("data %1 at %2,%3 %4x%5").arg(v->Name).arg(x).arg(y).arg(v->Width).arg(v->Height);
        };
        report.ExportTextHook = [this](const QRect &r, int x, int y, const QString &text, int frame, TfrView *v) {
            const auto *m = static_cast<TfrMemoView *>(v);
            calls << QStringLiteral("text '%1' at %2,%3 in %4,%5 %6x%7 frame %8; %9 %10,%11 gaps %12,%13 align %14 "
                                    "font %15 %16 fill %17 line %18")
                         .arg(text).arg(x).arg(y).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(frame)
                         .arg(v->Name).arg(v->Left).arg(v->Top).arg(v->GapX).arg(v->GapY).arg(m->Alignment)
                         .arg(m->Font.Name).arg(m->Font.Size).arg(v->FillColor).arg(m->LineCounter);
        };
    }

    // A page of texts of every kind an export meets: lines that stand as they are (framed, spaced, placed in the
    // middle or at the bottom, with an empty line, none at all) and lines drawn (aligned right or centred, wrapped,
    // turned, laid out beforehand). Answers the page's index.
    int addEveryKindOfText()
    {
        struct Case
        {
            QStringList lines;
            int alignment;
            quint16 flags;
            quint16 frame;
            double frameWidth;
            int gapX, gapY, lineSpacing, fontSize;
        };
        const Case cases[] = {
            { { "Один" }, frtaLeft, 0, 0xF, 1, 2, 1, 2, 10 },
            { { "Первая", "вторая", "третья" }, frtaLeft, 0, 0xF, 2, 2, 1, 2, 10 },
            { { "По ширине", "две строки" }, frtaJustify | frtaMiddle, 0, 0x5, 1, 3, 2, 0, 12 },
            { { "Внизу" }, frtaLeft | frtaDown, 0, 0xA, 3.5, 5, 3, 4, 8 },
            { { "", "после пустой" }, frtaLeft | frtaMiddle | frtaDown, 0, 0xF, 0, 0, 0, 0, 9 },
            { {}, frtaLeft, 0, 0xF, 1, 2, 1, 2, 10 },
            { { "Справа" }, frtaRight, 0, 0, 1, 2, 1, 2, 10 },
            { { "В центре", "строк" }, frtaCenter | frtaMiddle, 0, 0xF, 1, 2, 1, 2, 10 },
            { { "Перенос длинного текста по словам" }, frtaLeft, 0x2, 0xF, 1, 2, 1, 2, 10 },
            { { "Повёрнутый" }, frtaVertical, 0, 0, 1, 2, 1, 2, 10 },
            { { QStringLiteral("Размечен") + ParagraphEnd, "заранее" }, frtaLeft, 0, 0xF, 1, 2, 1, 2, 10 },
            { { "Абзац", QStringLiteral("внутри") + ParagraphEnd + "строки" }, frtaLeft, 0, 0xF, 1, 2, 1, 2, 10 },
            // Lines longer than a block of sixteen bytes, what must be changed or quoted on either side of its end.
            { { "Пятнадцать букв\tпосле", "шестнадцать букв\tи строка длиннее двух блоков\t" }, frtaLeft, 0, 0, 1, 2, 1,
                2, 10 },
            { { "Строка без знаков, а за ней \"кавычки\"; и точка с запятой" }, frtaLeft, 0, 0, 1, 2, 1, 2, 10 },
            { { QStringLiteral("Абзац после шестнадцати") + ParagraphEnd + "букв" }, frtaLeft, 0, 0, 1, 2, 1, 2, 10 },
        };
        const int p = addPage();
        int top = 20;
        for (const Case &c : cases) {
            TfrMemoView m;
            m.Name = QStringLiteral("T%1").arg(top);
            m.Left = 30;
            m.Top = top;
            m.Width = 90;
            m.Height = 60;
            m.Flags = c.flags;
            m.Alignment = c.alignment;
            m.FrameTyp = c.frame;
            m.FrameWidth = c.frameWidth;
            m.GapX = c.gapX;
            m.GapY = c.gapY;
            m.LineSpacing = c.lineSpacing;
            m.Font.Size = c.fontSize;
            m.Font.Name = c.fontSize == 10 ? QStringLiteral("Arial") : QStringLiteral("Times New Roman");
            m.FillColor = top;
            m.Memo = c.lines;
            m.WorkText = c.lines;
            report.EMFPages().AddObject(p, &m);
            top += 70;
        }
        return p;
    }

    QStringList calls;
};

TEST_F(OutputExportPage, EachTextIsHandedOverAsDrawingItForTheExportHandsItOver)
{
    const int p = addEveryKindOfText();
    TfrEMFPages &pages = report.EMFPages();
    pages.ExportPage(p);
    const QStringList exported = calls;

    // The same objects read whole and drawn for the export, one after the other.
    calls.clear();
    pages.ObjectsToPage(p);
    frEngine().ActivePage = nullptr;
    for (const auto &view : pages[p]->Page->Objects) {
        auto &m = static_cast<TfrMemoView &>(*view);
        m.RecordMode = 1;
        report.DoExportData(&m);
        m.Exporting = true;
        m.Draw(frEngine().ScratchCanvas());
        m.Exporting = false;
    }
    EXPECT_EQ(exported, calls);
    ASSERT_GE(exported.size(), 3);
    EXPECT_EQ(exported.at(1), QStringLiteral("text 'Один' at 32,21 in 30,20 91x61 frame 15; T20 30,20 gaps 2,1 align 0 "
                                             "font Arial 10 fill 20 line 0"));
}

TEST_F(OutputExportPage, AFilterGivenATextWholeWritesWhatItWritesOfTheTextDrawn)
{
    // With the filter's own hooks, the text, CSV and RTF filters get a text whose lines stand as they are straight
    // from its record; through any other hook they get it drawn. The files must not differ.
    const int p = addEveryKindOfText();
    const auto written = [this, p](TfrExportFilter &filter, bool whole) {
        TMemoryStream out;
        filter.Stream = &out;
        if (whole) {
            report.ExportDataHook = TfrFilterDataHook { &filter };
            report.ExportTextHook = TfrFilterTextHook { &filter };
        } else {
            report.ExportDataHook = [&filter](int x, int y, TfrView *v) { filter.OnData(x, y, v); };
            report.ExportTextHook = [&filter](const QRect &r, int x, int y, const QString &text, int frame,
                                        TfrView *v) { filter.OnText(r, x, y, text, frame, v); };
        }
        filter.OnBeginDoc();
        filter.OnBeginPage();
        report.EMFPages().ExportPage(p);
        filter.OnEndPage();
        filter.OnEndDoc();
        filter.Stream = nullptr;
        filter.ClearLines();
        return out.Bytes();
    };
    TfrTextExport txt;
    txt.ExportFrames = true;
    txt.KillEmptyLines = false;
    TfrTextExport dos;
    dos.ConvertToOEM = true;
    dos.ScaleY = 3; // a grid line for every few pixels: each line of a text has its own
    TfrCSVExport csv;
    TfrRTFExport rtf;
    TfrRTFExport table;
    table.ConvertToTable = true;
    for (TfrExportFilter *filter : std::initializer_list<TfrExportFilter *> { &txt, &dos, &csv, &rtf, &table }) {
        SCOPED_TRACE(filter->ClassName().toStdString());
        const QByteArray whole = written(*filter, true);
        EXPECT_EQ(whole, written(*filter, false));
        const QString bottom = QStringLiteral("Внизу");
        const QByteArray stored = filter == &dos ? encodeText(bottom, CodePage::CP866)
            : filter == &rtf || filter == &table ? frRtfText(bottom)
                                                 : encodeText(bottom, CodePage::CP1251);
        EXPECT_TRUE(whole.contains(stored)) << whole.toStdString();
    }
}

TEST_F(OutputExportPage, APageEndingInsideATextIsRefusedAfterTheTextsBeforeIt)
{
    const int p = addPage();
    addText(p, QStringLiteral("A"), 40, 40, 300, 20, QStringLiteral("Первый"));
    addText(p, QStringLiteral("B"), 40, 80, 300, 20, QStringLiteral("Второй"));
    TfrPreparedPage &page = *report.EMFPages()[p];
    const QByteArray whole = page.Stream.Bytes();
    // Cut in the second text's last field, its font, its font's name, its gaps, its line and its fixed fields.
    for (const int cut : { 1, 12, 30, 40, 50, 90 }) {
        SCOPED_TRACE(cut);
        page.Stream = TMemoryStream(whole.left(whole.size() - cut));
        calls.clear();
        EXPECT_THROW(report.EMFPages().ExportPage(p), EReadError);
        ASSERT_EQ(calls.size(), 2) << calls.join(u'\n').toStdString();
        EXPECT_EQ(calls.at(0), QStringLiteral("data A at 40,40 300x20"));
        EXPECT_TRUE(calls.at(1).startsWith(QStringLiteral("text 'Первый'")));
    }
}

} // namespace
