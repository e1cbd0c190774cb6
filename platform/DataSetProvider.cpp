#include "DataSetProvider.h"

#include "MemTable.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

bool sameValue(TFieldType type, const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (IsFloatType(type))
        return a.toDouble() == b.toDouble();
    if (IsDateType(type))
        return a.toDateTime() == b.toDateTime();
    return a == b;
}

bool blankValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// The digits a stored number shows after its point.
int storedDecimals(double v)
{
    const QString text = QString::number(v, 'f', 10);
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return 0;
    qsizetype end = text.size();
    while (end > point + 1 && text.at(end - 1) == u'0')
        --end;
    return int(end - point - 1);
}

// Whether a column still holds what the window read, as far as the program's own writing can tell them apart: the
// window keeps what it sent where the engine rounds money to its column's kopecks, cuts a time to the second or a
// date to its day, keeps an empty text as NULL, or pads a fixed-width text with blanks.
bool holdsWhatWasRead(TFieldType type, const QVariant &read, const QVariant &stored)
{
    if (blankValue(read) || blankValue(stored))
        return blankValue(read) && blankValue(stored);
    if (IsFloatType(type) || (IsNumericType(type) && !IsIntegerType(type))) {
        const double a = read.toDouble(), b = stored.toDouble();
        const int decimals = std::max(2, storedDecimals(b));
        return std::abs(a - b) <= 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::max(1.0, std::abs(b));
    }
    if (IsIntegerType(type))
        return read.toLongLong() == stored.toLongLong();
    if (IsDateType(type)) {
        const QDateTime a = read.toDateTime(), b = stored.toDateTime();
        if (std::abs(a.msecsTo(b)) < 1000)
            return true;
        return a.date() == b.date() && (a.time() == QTime(0, 0) || b.time() == QTime(0, 0));
    }
    if (read.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QString) {
        const auto trimmedEnd = [](QString t) {
            while (t.endsWith(u' '))
                t.chop(1);
            return t;
        };
        return trimmedEnd(read.toString()) == trimmedEnd(stored.toString());
    }
    return read == stored;
}

QString storedValueText(TFieldType type, const QVariant &v)
{
    if (blankValue(v))
        return QStringLiteral("(пусто)");
    if (IsDateType(type)) {
        const QDateTime t = v.toDateTime();
        return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("dd.MM.yyyy"))
                                       : t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (IsFloatType(type) || (IsNumericType(type) && !IsIntegerType(type))) {
        const double d = v.toDouble();
        const int decimals = storedDecimals(d);
        return decimals == 0 && std::abs(d) < 1e15 ? QString::number(qint64(d))
            : decimals <= 2                         ? QString::number(d, 'f', 2)
                                                    : QString::number(d, 'g', 15);
    }
    return v.toString();
}

// An edit refused because the row changed under it: which column, and the row as stored. The message names the
// column by its name in guillemets, which the client replaces with the name its window shows.
class EChangedElsewhere : public EDatabaseError
{
public:
    EChangedElsewhere(int field, const QString &fieldName, const QString &storedText, std::vector<QVariant> current)
        : EDatabaseError(QStringLiteral("Изменение не сохранено: поле «%1» уже изменено на другом рабочем месте, "
                                        "там сохранено «%2». Запись прочитана заново.")
                .arg(fieldName, storedText))
        , field(field)
        , current(std::move(current))
    {
    }
    int field;
    std::vector<QVariant> current;
};

TParam &addParam(TParams &params, const TFieldDef &def, const QVariant &value, const char *prefix = "")
{
    TParam &p = params.CreateParam(def.DataType, QString::fromLatin1(prefix) + def.Name);
    p.SetValue(value);
    return p;
}

} // namespace

TDataSet *TDataSetProvider::CheckDataSet() const
{
    if (!m_dataSet)
        throw EDatabaseError(objectName() + QStringLiteral(": Missing DataSet property"));
    return m_dataSet;
}

QString TDataSetProvider::TableName() const
{
    if (OnGetTableName)
        return OnGetTableName(const_cast<TDataSetProvider *>(this), m_dataSet);
    return m_dataSet ? m_dataSet->PSGetTableName() : QString();
}

void TDataSetProvider::Prepare(const QString &commandText, const TParams &params)
{
    TDataSet *ds = CheckDataSet();
    if (!commandText.isEmpty()) {
        if (!(m_options & poAllowCommandText))
            throw EDatabaseError(objectName() + QStringLiteral(": CommandText changes are not allowed"));
        ds->PSSetCommandText(commandText);
    }
    if (!params.IsEmpty())
        ds->PSSetParams(params);
}

TDataPacket TDataSetProvider::GetRecords(const QString &commandText, const TParams &params)
{
    TDataSet *ds = CheckDataSet();
    const bool wasActive = ds->Active();
    // A request with its own text or parameters always reads afresh.
    if (wasActive && (!commandText.isEmpty() || !params.IsEmpty()))
        ds->Close();
    Prepare(commandText, params);
    const bool openedHere = !ds->Active();
    if (openedHere)
        ds->Open();
    else
        ds->CheckBrowseMode();

    TDataPacket packet;
    const QStringList keys = SplitFieldNames(ds->PSGetKeyFields());
    for (TFieldDef def : ds->FieldDefs().Items()) {
        if (TField *f = ds->FindField(def.Name)) {
            def.ProviderFlags = f->ProviderFlags();
            def.ReadOnly = def.ReadOnly || f->ReadOnly();
            def.Required = f->Required();
        }
        for (const QString &k : keys)
            if (k.compare(def.Name, Qt::CaseInsensitive) == 0)
                def.ProviderFlags |= pfInKey;
        packet.fields << def;
    }
    // Rows of a dataset opened only for this request are handed over rather than copied.
    packet.rows = ds->ExtractRows(openedHere);
    if (openedHere)
        ds->Close();
    return packet;
}

void TDataSetProvider::Execute(const QString &commandText, const TParams &params)
{
    Prepare(commandText, params);
    CheckDataSet()->PSExecute();
}

QList<int> TDataSetProvider::KeyColumns(const QList<TFieldDef> &fields) const
{
    QList<int> keys;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].ProviderFlags & pfInKey)
            keys << i;
    if (keys.isEmpty() && m_dataSet) {
        for (const QString &k : SplitFieldNames(m_dataSet->PSGetKeyFields()))
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].Name.compare(k, Qt::CaseInsensitive) == 0)
                    keys << i;
    }
    return keys;
}

QList<bool> TDataSetProvider::WritableColumns(const QList<TFieldDef> &fields)
{
    const QStringList tableColumns = CheckDataSet()->PSGetTableColumns(TableName());
    QList<bool> writable;
    for (const TFieldDef &def : fields) {
        bool w = (def.ProviderFlags & pfInUpdate) && !def.ReadOnly;
        if (w && !tableColumns.isEmpty())
            w = tableColumns.contains(def.Name, Qt::CaseInsensitive);
        writable << w;
    }
    return writable;
}

QString TDataSetProvider::WhereClause(const QList<TFieldDef> &fields, const TDeltaRecord &record,
                                      TParams &params) const
{
    QList<int> columns;
    if (m_updateMode == upWhereKeyOnly || m_updateMode == upWhereChanged)
        columns = KeyColumns(fields);
    for (int i = 0; i < fields.size(); ++i) {
        const TFieldDef &def = fields[i];
        if (columns.contains(i) || IsBlobType(def.DataType) || !(def.ProviderFlags & pfInWhere))
            continue;
        const bool changed = record.kind == ukModify && !sameValue(def.DataType, record.oldValues[i], record.newValues[i]);
        if (m_updateMode == upWhereAll || (m_updateMode == upWhereChanged && changed))
            columns << i;
    }
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Unable to find record. No key specified"));
    QStringList terms;
    for (int i : columns) {
        const QVariant &old = record.oldValues[i];
        if (!old.isValid()) {
            terms << fields[i].Name + QStringLiteral(" is null");
        } else {
            terms << fields[i].Name + QStringLiteral(" = ?");
            addParam(params, fields[i], old, "OLD_");
        }
    }
    return QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
}

QString TDataSetProvider::Statement(const QList<TFieldDef> &fields, const QList<bool> &writable,
                                    const TDeltaRecord &record, TParams &params) const
{
    const QString table = TableName();
    if (table.isEmpty())
        throw EDatabaseError(objectName() + QStringLiteral(": Unable to resolve the update table name"));
    switch (record.kind) {
    case ukInsert: {
        QStringList columns, marks;
        for (int i = 0; i < fields.size(); ++i) {
            if (!writable[i] || !record.newValues[i].isValid())
                continue;
            columns << fields[i].Name;
            marks << QStringLiteral("?");
            addParam(params, fields[i], record.newValues[i]);
        }
        if (columns.isEmpty())
            return QString();
        return QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    case ukModify: {
        QStringList sets;
        for (int i = 0; i < fields.size(); ++i) {
            if (!writable[i] || sameValue(fields[i].DataType, record.oldValues[i], record.newValues[i]))
                continue;
            sets << fields[i].Name + QStringLiteral(" = ?");
            addParam(params, fields[i], record.newValues[i]);
        }
        if (sets.isEmpty())
            return QString();
        const QString where = WhereClause(fields, record, params);
        return QStringLiteral("update %1 set %2").arg(table, sets.join(QStringLiteral(", "))) + where;
    }
    case ukDelete:
        return QStringLiteral("delete from %1").arg(table) + WhereClause(fields, record, params);
    }
    return QString();
}

QString TDataSetProvider::UpdateStatement(const QList<TFieldDef> &fields, const TDeltaRecord &record, TParams &params)
{
    return Statement(fields, WritableColumns(fields), record, params);
}

bool TDataSetProvider::FetchRow(const QList<TFieldDef> &fields, const std::vector<QVariant> &values,
                                std::vector<QVariant> &row)
{
    TDataSet *ds = CheckDataSet();
    const QList<int> keys = KeyColumns(fields);
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("Unable to find record. No key specified"));
    const QList<bool> writable = WritableColumns(fields);
    QStringList columns, terms;
    TParams params;
    QList<int> read;
    for (int i = 0; i < fields.size(); ++i)
        if (writable[i] || keys.contains(i)) {
            columns << fields[i].Name;
            read << i;
        }
    for (int i : keys) {
        if (!values[i].isValid()) {
            terms << fields[i].Name + QStringLiteral(" is null");
        } else {
            terms << fields[i].Name + QStringLiteral(" = ?");
            addParam(params, fields[i], values[i]);
        }
    }
    const QString sql = QStringLiteral("select %1 from %2 where %3")
                            .arg(columns.join(QStringLiteral(", ")), TableName(), terms.join(QStringLiteral(" and ")));
    TMemTable result;
    ds->PSExecuteStatement(sql, params, &result);
    if (!result.Active() || result.IsEmpty())
        return false;
    row = values;
    for (int i : read)
        if (TField *f = result.FindField(fields[i].Name)) {
            // The engine may answer in its own types (text dates on SQLite); the packet's type decides.
            TField *typed = CreateField(fields[i].DataType);
            row[i] = typed->Coerce(f->Value());
            delete typed;
        }
    return true;
}

bool TDataSetProvider::TextsFit(const QList<TFieldDef> &fields, const QList<bool> &writable,
                                const std::vector<TDeltaRecord> &delta, TApplyResult &result)
{
    const QHash<QString, int> widths = CheckDataSet()->PSGetTextColumnWidths(TableName());
    if (widths.isEmpty())
        return true;
    for (int r = 0; r < int(delta.size()); ++r) {
        const TDeltaRecord &record = delta[size_t(r)];
        if (record.kind == ukDelete)
            continue;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant &value = record.newValues[size_t(i)];
            if (!writable[i] || value.typeId() != QMetaType::QString
                || (record.kind == ukModify && sameValue(fields[i].DataType, record.oldValues[size_t(i)], value)))
                continue;
            const QString column = fields[i].Name.toUpper();
            const int width = widths.value(column, 0);
            // The engines count characters, not the bytes of their encoding.
            if (width <= 0 || value.toString().toUcs4().size() <= width)
                continue;
            TUpdateErrorInfo info;
            info.index = r;
            info.message = TextTooLongMessage(column, width);
            result.errors << info;
            result.errorCount = 1;
            return false;
        }
    }
    return true;
}

TApplyResult TDataSetProvider::ApplyUpdates(const QList<TFieldDef> &fields, const std::vector<TDeltaRecord> &delta,
                                            int maxErrors)
{
    TDataSet *ds = CheckDataSet();
    TApplyResult result;
    if (m_options & poReadOnly)
        throw EDatabaseError(objectName() + QStringLiteral(": Cannot modify a read-only dataset"));
    const QList<bool> writable = WritableColumns(fields);
    // One engine would refuse such a text row by row, the other keep it whole: the whole change is refused first,
    // with one message.
    if (!TextsFit(fields, writable, delta, result))
        return result;
    // A changed row is written only over what its window read. The row is read again and each column the edit
    // changes compared with what was read, as the program's own writing can tell them apart; the statement's
    // condition then holds the values found, so that a workplace writing in between is caught by the statement
    // itself. A column that changed is refused by name.
    const auto writeOverWhatWasRead = [&](const TDeltaRecord &record, QString &sql) {
        QList<int> changed;
        TDeltaRecord guarded = record;
        for (int i = 0; i < fields.size(); ++i) {
            if (sameValue(fields[i].DataType, record.oldValues[size_t(i)], record.newValues[size_t(i)]))
                continue;
            if (writable[i])
                changed << i;
            else // a column of the query, not of the table, is no condition
                guarded.oldValues[size_t(i)] = record.newValues[size_t(i)];
        }
        if (changed.isEmpty())
            return;
        const auto readAgain = [&](std::vector<QVariant> &stored) {
            if (!FetchRow(fields, record.oldValues, stored))
                throw EDatabaseError(QStringLiteral("Запись не найдена или изменена другим пользователем"));
            for (int i : changed)
                if (!holdsWhatWasRead(fields[i].DataType, record.oldValues[size_t(i)], stored[size_t(i)]))
                    throw EChangedElsewhere(i, fields[i].Name,
                        storedValueText(fields[i].DataType, stored[size_t(i)]), stored);
        };
        std::vector<QVariant> stored;
        readAgain(stored);
        for (int i : changed)
            guarded.oldValues[size_t(i)] = stored[size_t(i)];
        TParams params;
        sql = Statement(fields, writable, guarded, params);
        if (ds->PSExecuteStatement(sql, params) > 0)
            return;
        // Nothing written: either another workplace wrote in between, which reading again tells, or the engine keeps
        // a value in a form its comparison does not match (a day written without its time), which was just found
        // to be what the window read; that row is written by its key.
        readAgain(stored);
        TParams byKey;
        const TUpdateMode mode = std::exchange(m_updateMode, upWhereKeyOnly);
        try {
            sql = Statement(fields, writable, record, byKey);
        } catch (...) {
            m_updateMode = mode;
            throw;
        }
        m_updateMode = mode;
        if (ds->PSExecuteStatement(sql, byKey) == 0)
            throw EDatabaseError(QStringLiteral("Запись не найдена или изменена другим пользователем"));
    };
    // With an error limit the changes are all or nothing; without one every row stands on its own.
    const bool ownTransaction = maxErrors >= 0 && !ds->PSInTransaction();
    if (ownTransaction)
        ds->PSStartTransaction();
    for (int i = 0; i < int(delta.size()); ++i) {
        result.processed = i + 1;
        const TDeltaRecord &record = delta[size_t(i)];
        QString sql;
        try {
            if (record.kind == ukModify && m_updateMode == upWhereChanged) {
                writeOverWhatWasRead(record, sql);
            } else {
                TParams params;
                sql = Statement(fields, writable, record, params);
                if (!sql.isEmpty()) {
                    const int rows = ds->PSExecuteStatement(sql, params);
                    if (rows == 0 && record.kind != ukInsert)
                        throw EDatabaseError(QStringLiteral("Запись не найдена или изменена другим пользователем"));
                }
            }
            if ((m_options & poAutoRefresh) && record.kind != ukDelete) {
                std::vector<QVariant> row;
                if (FetchRow(fields, record.newValues, row))
                    result.refreshed.insert(i, row);
            }
        } catch (const std::exception &e) {
            TUpdateErrorInfo info;
            info.index = i;
            info.message = exceptionMessage(e);
            info.context = sql;
            // A row another workplace changed goes back with the row as stored and the column named, so that the
            // client reads it again and names the column as its window does.
            if (const auto *elsewhere = dynamic_cast<const EChangedElsewhere *>(&e)) {
                info.context = fields[elsewhere->field].Name;
                result.refreshed.insert(i, elsewhere->current);
            }
            result.errors << info;
            ++result.errorCount;
            if (maxErrors >= 0 && result.errorCount > maxErrors) {
                if (ownTransaction) {
                    ds->PSEndTransaction(false);
                    result.rolledBack = true;
                    result.refreshed.clear();
                }
                return result;
            }
        }
    }
    if (ownTransaction)
        ds->PSEndTransaction(true);
    return result;
}
