#include "Kyv_DBGridEh.h"

#include "Kyv_GridCDS.h"
#include "Kyv_db.h"
#include "RowsInPlace.h"
#include "ScreenCursor.h"
#include "Services.h"

#include <QHash>
#include <QScopedValueRollback>

#include <vector>

bool SortByMarkers(TCustomDBGridEh *grid)
{
    TMarkerIndexEh index;
    {
        const TScreenCursorScope wait(crHourGlass);
        auto *dataSet = grid && grid->DataSource() ? qobject_cast<TKyv_ClientDataSet *>(grid->DataSource()->DataSet())
                                                   : nullptr;
        if (!dataSet || !dataSet->Active())
            return false;
        index = MarkerIndexOf(*grid);
        try {
            UseMarkerIndex(*dataSet, index);
            return true;
        } catch (const std::exception &) {
            // Reported below, once the hourglass is gone.
        }
    }
    Services::messages()->error(QStringLiteral("Can not create index ") + index.Name);
    return false;
}

namespace {

// Marks a column whose title the grid fitted once: a user's narrowing of it afterwards is the user's.
const char *const TitleFitted = "tarvikTitleFitted";

// The records whose values widen the columns when the grid opens: many screens of them, so that a list of a
// hundred thousand customers opens without formatting every one (the grid scrolls for a longer text further on).
constexpr int MeasuredRows = 2000;

} // namespace

void TKyv_DBGridEh::LayoutChanged()
{
    TCustomDBGridEh::LayoutChanged();
    if (!m_fitting)
        FitColumnsToContents(false);
}

void TKyv_DBGridEh::LinkActiveChanged(bool value)
{
    TCustomDBGridEh::LinkActiveChanged(value);
    if (value)
        FitColumnsToContents(true);
}

void TKyv_DBGridEh::FitColumnsToContents(bool values)
{
    const int count = Columns().Count();
    std::vector<int> need(size_t(count), 0);
    // Room beside a title that sorts for the sort marker it may show (the marker's glyph and its gap).
    constexpr int markerRoom = 18;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        TColumnEh *column = Columns()[i];
        if (!column->Visible() || (!values && column->property(TitleFitted).toBool()))
            continue;
        column->setProperty(TitleFitted, true);
        any = true;
        need[size_t(i)] = TitleTextWidth(*column) + (column->Title().TitleButton() ? markerRoom : 0);
    }
    if (!any)
        return;
    if (values) {
        // The texts of one column repeat (states, streets): each is measured once.
        std::vector<QHash<QString, int>> measured(static_cast<size_t>(count));
        int rows = 0;
        ForEachRowInPlace(DataSource(), [&] {
            for (int i = 0; i < count; ++i) {
                TColumnEh *column = Columns()[i];
                if (!column->Visible())
                    continue;
                const QString text = column->GetColumnDisplayText();
                QHash<QString, int> &widths = measured[size_t(i)];
                auto found = widths.constFind(text);
                const int width
                    = found != widths.constEnd() ? *found : *widths.insert(text, DataTextWidth(*column, text));
                need[size_t(i)] = std::max(need[size_t(i)], width);
            }
            return ++rows < MeasuredRows;
        });
        for (int i = 0; i < count; ++i)
            for (int r = 0; Columns()[i]->Visible() && r < FooterRowCount(); ++r)
                need[size_t(i)] = std::max(need[size_t(i)], FooterTextWidth(*Columns()[i], r));
    }
    const QScopedValueRollback fitting(m_fitting, true);
    BeginLayout();
    try {
        for (int i = 0; i < count; ++i)
            if (Columns()[i]->Width() < need[size_t(i)])
                Columns()[i]->SetWidth(need[size_t(i)]);
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
}
