// Prints how long the data grid takes over a client dataset of a million rows at full HD: a full repaint, 1000
// page-downs by its scroll bar, 1000 wheel steps, a full footer recalculation and title clicks that sort a text
// column, each beside a baseline of the same run (the bare cell grid of the same size; a plain loop over the stored
// values, summing and counting them as the footers do; std::stable_sort of the column's texts under the same
// collation).
// Runs offscreen: QT_QPA_PLATFORM=offscreen build/bench/grid/bench_grid
#include "BareGrid.h"
#include "ClientDataSet.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "DBSumLst.h"
#include "DbUtilsEh.h"
#include "Formats.h"
#include "Kyv_GridCDS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 1000000;
constexpr int kFields = 10;

double millis(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return timer.nsecsElapsed() / 1e6;
}

void place(QAbstractScrollArea &area)
{
    area.setFrameShape(QFrame::NoFrame);
    area.resize(1920, 1080);
    area.show();
    QApplication::setActiveWindow(&area);
    area.setFocus();
    QApplication::processEvents();
}

void wheelDown(QWidget *viewport)
{
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
}

void print(const char *what, double ms, const char *baseline, double baseMs)
{
    std::printf("%-34s %10.2f ms   %-30s %10.2f ms   ratio %.2f\n", what, ms, baseline, baseMs,
                baseMs > 0 ? ms / baseMs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The dataset: ID, AMOUNT (the summed field), eight text and number columns.
    QList<TFieldDef> defs;
    defs.append(TFieldDef(QStringLiteral("ID"), ftInteger));
    defs.append(TFieldDef(QStringLiteral("AMOUNT"), ftFloat));
    for (int f = 2; f < kFields; ++f)
        defs.append(f % 2 ? TFieldDef(QStringLiteral("N%1").arg(f), ftInteger)
                          : TFieldDef(QStringLiteral("S%1").arg(f), ftString, 20));
    std::vector<std::vector<QVariant>> rows(kRows);
    for (int r = 0; r < kRows; ++r) {
        std::vector<QVariant> &row = rows[size_t(r)];
        row.reserve(kFields);
        row.emplace_back(r + 1);
        row.emplace_back((r % 1000) * 0.25);
        for (int f = 2; f < kFields; ++f)
            row.emplace_back(f % 2 ? QVariant(r % 977) : QVariant(QStringLiteral("text %1").arg(r % 5000)));
    }
    TClientDataSet ds;
    const double loadMs = millis([&] { ds.LoadData(defs, std::move(rows)); });
    TDataSource source;
    source.SetDataSet(&ds);
    std::printf("%d rows of %d fields loaded in %.0f ms\n\n", kRows, kFields, loadMs);

    // The baseline grid: the same number of grid columns and rows, a short text per cell.
    BareTextGrid bare;
    bare.SetColCount(kFields + 1);
    bare.SetRowCount(kRows + 1);
    place(bare);

    TDBGridEh grid;
    grid.SetFooterRowCount(1);
    grid.SetDataSource(&source);
    place(grid);
    grid.Columns()[1]->Footer().SetValueType(fvtSum);
    grid.Columns()[0]->Footer().SetValueType(fvtCount);
    grid.SumList().SetActive(true);
    QApplication::processEvents();
    bare.SetDefaultRowHeight(grid.DefaultRowHeight());
    QApplication::processEvents();
    std::printf("data grid: %d data rows on screen, %d columns, buffer %d\n\n", grid.GetDataRowCount(),
                grid.ColCount(), grid.DataLink()->BufferCount());

    const int repaints = 50;
    const double gridPaint = millis([&] {
        for (int i = 0; i < repaints; ++i)
            grid.viewport()->repaint();
    }) / repaints;
    const double barePaint = millis([&] {
        for (int i = 0; i < repaints; ++i)
            bare.viewport()->repaint();
    }) / repaints;
    print("full repaint (data grid)", gridPaint, "bare grid", barePaint);

    ds.First();
    bare.SetTopRow(1);
    bare.SetRow(1);
    QApplication::processEvents();
    const double gridPages = millis([&] {
        for (int i = 0; i < 1000; ++i) {
            grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QApplication::processEvents();
        }
    });
    const double barePages = millis([&] {
        for (int i = 0; i < 1000; ++i) {
            bare.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QApplication::processEvents();
        }
    });
    print("1000 page-downs (data grid)", gridPages, "bare grid", barePages);
    std::printf("  data grid at record %d, bare grid top row %d\n", ds.RecNo(), bare.TopRow());

    ds.First();
    bare.SetTopRow(1);
    bare.SetRow(1);
    QApplication::processEvents();
    const double gridWheel = millis([&] {
        for (int i = 0; i < 1000; ++i)
            wheelDown(grid.viewport());
    });
    const double bareWheel = millis([&] {
        for (int i = 0; i < 1000; ++i)
            wheelDown(bare.viewport());
    });
    print("1000 wheel steps (data grid)", gridWheel, "bare grid", bareWheel);
    std::printf("  data grid at record %d, bare grid row %d\n", ds.RecNo(), bare.Row());

    const double recalc = millis([&] { grid.SumList().RecalcAllSums(); });
    // The baseline reads the stored rows in their order (arrival order: no index is set yet) and keeps the same
    // totals: the amounts in ten-thousandths, without overflow, and the count of IDs.
    __int128 summed = 0;
    qint64 counted = 0;
    const double loop = millis([&] {
        const int amount = ds.FieldDefs().IndexOf(QStringLiteral("AMOUNT"));
        const int id = ds.FieldDefs().IndexOf(QStringLiteral("ID"));
        for (int r = 0; r < ds.RowCountInOrder(); ++r) {
            const TRowValues &values = ds.RowData(r).values;
            summed += ToTenThousandths(values[size_t(amount)]);
            counted += values[size_t(id)].isValid() ? 1 : 0;
        }
    });
    print("full footer recalculation", recalc, "plain loop over the values", loop);
    std::printf("  footer %s, count %s, loop %.2f, %lld\n",
                qPrintable(grid.GetFooterText(grid.Columns()[1]->Footer(), *grid.Columns()[1])),
                qPrintable(grid.GetFooterText(grid.Columns()[0]->Footer(), *grid.Columns()[0])),
                double(qint64(summed)) / 10000, counted);

    // Title clicks on the text column S2 (SortLocal on): the click turns the marker and hands the sorting to the
    // client dataset's features, which build the index and switch to it; then the grid repaints.
    grid.SortLocal = true;
    auto titleClick = [&](int column) {
        grid.Columns()[column]->Title().ToggleSortMarker(false);
        DBGridEhDataService().ApplySorting(&grid);
        grid.viewport()->repaint();
    };
    const double firstClick = millis([&] { titleClick(2); });
    std::printf("  index %s, first record %s\n", qPrintable(ds.IndexName()),
                qPrintable(ds.FieldByName(QStringLiteral("S2"))->AsString()));
    // The baseline: the same texts with their row numbers, sorted stably under the same collation.
    struct Key
    {
        QString text;
        int row;
    };
    std::vector<Key> keys;
    keys.reserve(kRows);
    {
        ds.DisableControls();
        ds.SetIndexName(QString());
        TField *s2 = ds.FieldByName(QStringLiteral("S2"));
        int row = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            keys.push_back({s2->AsString(), row++});
        ds.SetIndexName(QStringLiteral("iS2"));
        ds.EnableControls();
    }
    const double stableSort = millis([&] {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const Key &a, const Key &b) { return CompareTextIgnoreCase(a.text, b.text) < 0; });
    });
    print("title click sorting 1M texts", firstClick, "std::stable_sort of the keys", stableSort);
    titleClick(4); // another column: its own index
    const double againClick = millis([&] { titleClick(2); });
    std::printf("  index %s again\n", qPrintable(ds.IndexName()));
    print("title click reusing the index", againClick, "first click", firstClick);
    std::printf("  %.0fx faster than the first\n", againClick > 0 ? firstClick / againClick : 0.0);

    std::printf("\ntargets: data grid within 3x the bare grid, recalculation within 2x the loop, a title click within "
                "1.5x the sort, a click reusing its index 10x faster than the first\n");
    return 0;
}
