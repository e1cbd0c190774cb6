/*
 * Makes persistent dataset fields in code, from explicit types or from a schema table's declared
 * column types. It also gives new rows a key taken again inside the transaction that stores them.
 * InstallKeyRetakingUpdateRule puts RetakeNewRowKey ahead of a dataset's post handlers and runs
 * afterApply after them. RewritePostedField writes the new key with the shared retaking flag
 * raised, so both handlers return at once on its own Post.
 */
#include "uFields.h"

#include "AdoConnection.h"
#include "ClientDataSet.h"
#include "DbSchema.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "Exceptions.h"
#include "uLog.h"

#include <QScopeGuard>

namespace {

// VARCHAR2 and CHAR types become strings and DATE a date-time; every other type, NUMBER included,
// becomes a float.
TFieldType fieldTypeOf(const QString &declared)
{
    if (declared.startsWith(QLatin1String("VARCHAR2")) || declared.startsWith(QLatin1String("CHAR")))
        return ftString;
    if (declared == QLatin1String("DATE"))
        return ftDateTime;
    return ftFloat;
}

// "VARCHAR2(40)" gives 40; a bare "CHAR" gives 1, and any other type without parentheses gives 0.
int widthOf(const QString &declared)
{
    const qsizetype open = declared.indexOf(QLatin1Char('('));
    return open < 0 ? (declared.startsWith(QLatin1String("CHAR")) ? 1 : 0)
                    : declared.mid(open + 1, declared.indexOf(QLatin1Char(')')) - open - 1).toInt();
}

} // namespace

TField *AddDataSetField(TDataSet *ds, const QString &name, TFieldType type, int size, TFieldKind kind)
{
    TField *f = CreateField(type, ds);
    f->SetFieldName(name);
    f->SetSize(size);
    f->SetFieldKind(kind);
    f->SetDataSet(ds);
    return f;
}

void AddTableFields(TDataSet *ds, const QString &table, const QStringList &only)
{
    for (const DbSchema::Column &c : DbSchema::table(table).columns)
        if (only.isEmpty() || only.contains(c.name))
            AddDataSetField(ds, c.name, fieldTypeOf(c.type), fieldTypeOf(c.type) == ftString ? widthOf(c.type) : 0);
}

QVariant RetakeNewRowKey(TDMR &dmr, TClientDataSet *rows, const QString &keyField, const QString &table, bool &retaking)
{
    // Only an inserted row of an open dataset is retaken; a new key equal to the one shown needs
    // no rewrite, and the answer is null as well.
    if (!rows->Active() || rows->UpdateStatus() != usInserted)
        return {};
    dmr.StartTransactionIfNone();
    const double key = dmr.GetNextNo(keyField, table);
    TField *id = rows->FieldByName(keyField);
    const QVariant shown = id->Value();
    if (id->AsFloat() == key)
        return {};
    RewritePostedField(rows, id, key, retaking);
    return shown;
}

QVariant InsertUnderNewKey(
    TDMR &dmr, const QString &keyField, const QString &table, const std::function<void(const QVariant &key)> &insert)
{
    TADOConnection *db = dmr.dbConnection();
    // A transaction already under way is left to its owner; only one begun here is committed or
    // rolled back here.
    const bool own = !db->InTransaction();
    if (own)
        db->BeginTrans();
    try {
        const QVariant key = dmr.GetNextNo(keyField, table);
        insert(key);
        if (own)
            db->CommitTrans();
        return key;
    } catch (...) {
        if (own && db->InTransaction())
            db->RollbackTrans();
        throw;
    }
}

void InstallKeyRetakingUpdateRule(TDM &dm, TClientDataSet *rows, const QString &label, const QString &keyField,
    const QString &table, bool &retaking, std::function<void()> afterApply)
{
    dm.InstallUpdateRule(rows, label, &retaking);
    if (!keyField.isEmpty() && !table.isEmpty())
        rows->AfterPost.addFirst([rows, keyField, table, &retaking](TDataSet *) {
            if (retaking || !DMR || rows->ChangeCount() == 0)
                return;
            try {
                RetakeNewRowKey(*DMR, rows, keyField, table, retaking);
            } catch (const std::exception &e) {
                LogError(exceptionMessage(e));
            }
        });
    rows->AfterPost.add([&retaking, afterApply = std::move(afterApply)](TDataSet *) {
        if (!retaking)
            afterApply();
    });
}

void RewritePostedField(TClientDataSet *rows, TField *field, const QVariant &value, bool &retaking)
{
    // The guard lowers retaking on every exit, normal or thrown; on failure, Cancel drops the edit
    // before the error goes on.
    const auto done = qScopeGuard([&retaking] { retaking = false; });
    retaking = true;
    rows->Edit();
    try {
        field->SetValue(value);
        rows->Post();
    } catch (...) {
        rows->Cancel();
        throw;
    }
}
