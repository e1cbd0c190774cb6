#pragma once

#include "DataSet.h"

#include <QStringList>

class TClientDataSet;
class TDMR;

// A persistent field of `ds` made in code: the data modules declare their datasets' fields this way, so that lookup
// and calculated fields can stand beside the query's columns.
TField *AddDataSetField(TDataSet *ds, const QString &name, TFieldType type, int size = 0, TFieldKind kind = fkData);

// The columns of a schema table as persistent fields, so that lookup and calculated fields can stand beside a
// "select C.*" of it; only the columns named in `only` when it is not empty.
void AddTableFields(TDataSet *ds, const QString &table, const QStringList &only = {});

// A new row showed the greatest key plus one when it began; another workplace may have stored a row under that key
// since. In the transaction that stores the row (begun here when none is under way), the key is taken again (from
// the key's sequence on the server, under the write lock on the embedded engine) and written into the row, with
// `retaking` set meanwhile so that the row's post handlers store nothing of their own. Returns the key the row
// showed when it changed, null when the row keeps its key or is no new row; raises what taking or writing it raised,
// the row then as it was.
QVariant RetakeNewRowKey(
    TDMR &dmr, TClientDataSet *rows, const QString &keyField, const QString &table, bool &retaking);
// Writes `value` into `field` of the posted row of `rows`, with `retaking` set meanwhile so that the row's post
// handlers store nothing of their own; raises what writing it raised, the row then as it was.
void RewritePostedField(TClientDataSet *rows, TField *field, const QVariant &value, bool &retaking);
// RetakeNewRowKey for a row whose store reports its own refusals: what taking the key raised is logged, and the row
// is stored with the key it shows.
void RetakeNewRowKeyOrKeep(
    TDMR &dmr, TClientDataSet *rows, const QString &keyField, const QString &table, bool &retaking);
