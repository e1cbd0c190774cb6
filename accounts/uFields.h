#pragma once

#include "DataSet.h"

#include <QStringList>

#include <functional>

class TClientDataSet;
class TDM;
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
// Stores a new row whose key is the table's greatest plus one: `insert` writes it under the key handed to it, taken in
// the same transaction (begun here when none is under way, and then committed or rolled back here), from the key's
// sequence on the server and under the write lock on the embedded engine, so that two workplaces storing a row at
// the same moment never take one key. Answers the key; raises what taking the key or `insert` raised, nothing
// stored.
QVariant InsertUnderNewKey(
    TDMR &dmr, const QString &keyField, const QString &table, const std::function<void(const QVariant &key)> &insert);
// Writes `value` into `field` of the posted row of `rows`, with `retaking` set meanwhile so that the row's post
// handlers store nothing of their own; raises what writing it raised, the row then as it was.
void RewritePostedField(TClientDataSet *rows, TField *field, const QVariant &value, bool &retaking);
// `dm`'s update rule for a list whose new rows take their keys again (RetakeNewRowKey) in the transaction that stores
// them, before the rule stores them: the key shown when a row was begun may have been given to another workplace's
// row since, which would refuse this one and lose what was typed. What taking the key raises is logged and the row
// stored with the key it shows, its store telling its own refusal. No key field or table: nothing is taken again.
// `afterApply` runs after each post but the retaking's own.
void InstallKeyRetakingUpdateRule(TDM &dm, TClientDataSet *rows, const QString &label, const QString &keyField,
    const QString &table, bool &retaking, std::function<void()> afterApply);
