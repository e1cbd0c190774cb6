#include "RowsInPlace.h"

#include "DataSet.h"
#include "DataSource.h"

void ForEachRowInPlace(TDataSource *source, const std::function<bool()> &visit)
{
    TDataSet *ds = source ? source->DataSet() : nullptr;
    // An empty dataset has no record to read, and no cursor to come back to.
    if (!ds || !ds->Active() || ds->State() != dsBrowse || ds->RecordCount() == 0)
        return;
    // A window of its own over every record: reading one of them redirects the fields for reading only.
    TDataLink link;
    link.SetDataSource(source);
    link.SetBufferCount(ds->RecordCount());
    const int home = link.ActiveRecord();
    try {
        for (int k = 0; k < link.RecordCount(); ++k) {
            link.SetActiveRecord(k);
            if (!visit())
                break;
        }
    } catch (...) {
        link.SetActiveRecord(home);
        throw;
    }
    link.SetActiveRecord(home);
}
