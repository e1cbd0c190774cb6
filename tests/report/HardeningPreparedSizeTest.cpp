// The work a prepared page costs stays within what a page can show, whatever sizes its few hundred bytes claim.
#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Globals.h"
#include "ReportCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A text object, as `make` sets it, alone on a prepared A4 page, the page drawn; answers what was drawn.
std::vector<CanvasRecord> drawnAlone(const std::function<void(TfrMemoView &)> &make)
{
    frResetEngine();
    TfrMemoView memo;
    make(memo);
    TfrReport report;
    TfrEMFPages &pages = report.EMFPages();
    TfrPage a4(PaperA4, 0, 0, DefaultBin, 0);
    pages.Add(&a4);
    memo.Name = QStringLiteral("Memo1");
    pages.AddObject(0, &memo);
    TfrPreparedPage &p = *pages[0];
    p.Visible = true;
    RecordingCanvas canvas;
    pages.Draw(0, canvas, QRect(0, 0, p.PrnInfo.PaperWidthUnits, p.PrnInfo.PaperHeightUnits));
    return canvas.records();
}

// Found by the prepared-report fuzzer: a text object stored hundreds of thousands of pixels tall, with a dashed frame
// as wide and ruled lines one pixel apart, was drawn as that many lines.
TEST(HardeningPreparedSize, AnObjectOfHugeClaimsDrawsNoMoreLinesThanAPageShows)
{
    const auto records = drawnAlone([](TfrMemoView &memo) {
        memo.PlaceAt(10, 10, 200, 200000);
        memo.FrameTyp = 15;
        memo.FrameStyle = 1;
        memo.FrameWidth = 100000;
        memo.Flags = 0x80; // ruled
        memo.Font.Size = 1;
        memo.LineSpacing = 0;
        memo.WorkText = QStringList { QStringLiteral("текст") };
    });
    int lines = 0;
    for (const CanvasRecord &r : records)
        lines += r.kind == CanvasRecord::Line;
    EXPECT_GT(lines, 4);
    EXPECT_LE(lines, 5 * 8192);
}

// Found by the same fuzzer: a text of many lines, each as tall as a page may place an object, laid out lines
// whose running position outgrew an int.
TEST(HardeningPreparedSize, ManyLinesAsTallAsAPagePlacesLayOutWithoutOverflow)
{
    for (const qint32 alignment : { qint32(0), qint32(frtaVertical) }) {
        drawnAlone([alignment](TfrMemoView &memo) {
            memo.PlaceAt(10, 10, 200, 200);
            memo.Alignment = alignment;
            memo.Font.Size = 8;
            memo.LineSpacing = 1 << 22;
            memo.WorkText = QStringList(600, QStringLiteral("строка"));
        });
        EXPECT_GT(frEngine().WrapHeight, 0) << alignment;
    }
}

} // namespace
