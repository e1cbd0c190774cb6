/*
 * Helpers for report output tests. runFilter drives an export filter through its document, page,
 * picture and text callbacks into a memory stream and returns the bytes written. PreparedFixture
 * builds a report whose prepared pages hold text objects placed by coordinates, with a temporary
 * folder for any files a test writes. pdfPages counts the pages in a PDF file. PdfPrinters is a
 * single fake printer that reports fixed A4 geometry at 1200 dpi and points its QPrinter at a new
 * numbered PDF file for each job.
 */
#pragma once

#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Export.h"
#include "FR_Globals.h"
#include "FR_Progress.h"
#include "FR_Prntr.h"

#include "ServiceFakes.h"
#include "Streams.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace outputtest {

// One text line as a text object hands it to an export.
struct TextCall
{
    // rect, x, y, text, frame and view are passed to OnText unchanged; frame defaults to 0 and
    // view to null.
    QRect rect;
    int x, y;
    QString text;
    int frame = 0;
    TfrView *view = nullptr;
};

// Runs a filter over pages of text lines (and pictures through OnData) and answers the bytes it wrote.
inline QByteArray runFilter(TfrExportFilter &filter, const std::vector<std::vector<TextCall>> &pages,
                            const std::vector<std::pair<int, TfrView *>> &pictures = {})
{
    TMemoryStream stream;
    // The filter writes only through Stream, which is set for this run and reset to null
    // afterwards, so the filter keeps no pointer to the local stream once it is gone.
    filter.Stream = &stream;
    filter.OnBeginDoc();
    for (size_t p = 0; p < pages.size(); ++p) {
        filter.OnBeginPage();
        // Pictures go before the page's text, at the view's own Left and Top; for example {1, v}
        // is sent on the second page, and a page index beyond the pages is never sent.
        for (const auto &[page, view] : pictures)
            if (size_t(page) == p)
                filter.OnData(view->Left, view->Top, view);
        for (const TextCall &c : pages[p])
            filter.OnText(c.rect, c.x, c.y, c.text, c.frame, c.view);
        filter.OnEndPage();
    }
    filter.OnEndDoc();
    filter.Stream = nullptr;
    return stream.Bytes();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unopenable file gives an empty array, so a missing file compares as empty instead of
    // stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT_TRUE returns from this helper only, so the caller keeps running unless it
    // checks for a fatal failure itself.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A report with prepared pages of text objects placed in code, on A4 with its printer geometry.
class PreparedFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine is reset both before and after each test, so tests don't share its state.
        frResetEngine();
        report.ShowProgress = false;
        // This is the one template page that addPage copies for every prepared page.
        report.Pages().Add();
    }
    void TearDown() override { frResetEngine(); }

    TfrPage *templatePage() { return report.Pages().GetPage(0); }

    // Appends a prepared page and answers its index.
    int addPage()
    {
        // Each prepared page is built from template page 0, so SetUp must have run first; the
        // index is count minus one, so the third call returns 2.
        report.EMFPages().Add(templatePage());
        return report.EMFPages().GetCount() - 1;
    }

    void addText(int page, const QString &name, int left, int top, int width, int height, const QString &text,
        int alignment = 0)
    {
        TfrMemoView m;
        m.Name = name;
        m.Left = left;
        m.Top = top;
        m.Width = width;
        m.Height = height;
        m.Alignment = alignment;
        // Each newline starts a new memo line, and WorkText gets the same lines.
        m.Memo = text.split(u'\n');
        m.WorkText = m.Memo;
        report.EMFPages().AddObject(page, &m);
    }

    // A report of n pages, each with the line "Страница k" and "Итого" on page 3.
    void addPages(int n)
    {
        // k starts at 1, so the page for k sits at index k-1; the third page, index 2, also gets
        // the "Sum" object 60 units lower at top 100.
        for (int k = 1; k <= n; ++k) {
            const int p = addPage();
            addText(p, QStringLiteral("T%1").arg(k), 40, 40, 300, 20, QStringLiteral("Страница %1").arg(k));
            if (k == 3)
                addText(p, QStringLiteral("Sum"), 40, 100, 300, 20, QStringLiteral("ИТОГО"));
        }
    }

    // Only plain file names in the temporary folder are listed, without subfolders or dot entries.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    FakeMessageService messages;
    QTemporaryDir dir;
    TfrReport report;
};

// Pages of a PDF file.
inline int pdfPages(const QString &path)
{
    const QByteArray pdf = readFile(path);
    // \b and the lookahead match "/Type /Page" but not "/Type /Pages", so the page tree node is
    // not counted; Latin-1 maps every byte to one character, so binary streams can't break the
    // decoding.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))));
}

// One printer whose QPrinter writes a PDF file per print job: job-1.pdf, job-2.pdf, ...
class PdfPrinters : public PlatformPrinters
{
public:
    explicit PdfPrinters(QString folder) : m_folder(std::move(folder)) { m_printer.setOutputFormat(QPrinter::PdfFormat); }

    QStringList printerNames() const override { return {"PDF"}; }
    int defaultPrinterIndex() const override { return 0; }
    bool readSettings(int, PlatformPrinterSettings &s) override
    {
        s.paperSize = paper;
        s.orientation = orientation;
        // Paper sizes are in tenths of a millimetre, 2100 by 2970 for A4 portrait, swapped for
        // landscape.
        s.paperWidth = orientation ? 2970 : 2100;
        s.paperHeight = orientation ? 2100 : 2970;
        s.paperSizes = {9, 8};
        s.paperNames = {"A4", "A3"};
        s.dpiX = s.dpiY = 1200;
        // Device pixels at 1200 dpi: 210 mm / 25.4 × 1200 ≈ 9921 and 297 mm gives ≈ 14031, swapped
        // for landscape.
        s.physicalWidth = orientation ? 14031 : 9921;
        s.physicalHeight = orientation ? 9921 : 14031;
        // With no offsets, the printable area is the whole physical page.
        s.offsetX = s.offsetY = 0;
        s.printableWidth = s.physicalWidth;
        s.printableHeight = s.physicalHeight;
        return true;
    }
    bool applySettings(int, int paperSize, int, int, int turned, int) override
    {
        // These are stored so the next readSettings reports the paper and orientation just
        // applied; the other arguments are ignored.
        paper = paperSize;
        orientation = turned;
        m_printer.setPageOrientation(turned ? QPageLayout::Landscape : QPageLayout::Portrait);
        return true;
    }
    bool showProperties(int) override { return false; }
    QPrinter *printer(int) override
    {
        // jobs is incremented before the name is built, so the first job writes job-1.pdf; every
        // call to printer() uses up a number, even if nothing is printed.
        m_printer.setOutputFileName(m_folder + QStringLiteral("/job-%1.pdf").arg(++jobs));
        return &m_printer;
    }

    int paper = 9, orientation = 0, jobs = 0;
    QPrinter &device() { return m_printer; }

private:
    QString m_folder;
    QPrinter m_printer{QPrinter::HighResolution};
};

} // namespace outputtest

