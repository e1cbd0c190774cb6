#include "AdoDataSet.h"

#include "AdoStatements.h"
#include "DatabaseError.h"
#include "SqliteFunctions.h"

#include <QSqlField>
#include <QSqlRecord>

namespace {

// The column's type as the connection reports it: the engine's type, or on SQLite the type the table declares
// (an expression declares none, and its values tell).
TFieldType engineType(const QSqlField &field, int *size)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt: return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float: return ftFloat;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    case QMetaType::QString: *size = qMax(0, field.length()); return ftString;
    default: return ftUnknown;
    }
}

// SQLite expressions carry no declared type: the values tell.
TFieldType typeOfValue(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong: return ftLargeint;
    case QMetaType::Double: return ftFloat;
    case QMetaType::QByteArray: return ftBlob;
    default: return ftString;
    }
}

// A query's rows. Those the connection's statements read are taken as they are, not copied; an outside
// database's are read value by value.
ResultRows takeRows(QSqlQuery &q, int columns)
{
    // The connection made the result for this query alone: its rows are the query's to give away.
    if (const auto *own = dynamic_cast<const RowsResult *>(q.result()))
        return const_cast<RowsResult *>(own)->takeRows();
    ResultRows rows;
    TRowValues::Builder row;
    while (q.next()) {
        row.begin(size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.add(q.value(c));
        rows.push_back(row.finish());
    }
    return rows;
}

// The type a value of a field of the given type is stored as; 0 where any value is kept as it came.
int storedTypeId(TFieldType type)
{
    if (IsDateType(type))
        return QMetaType::QDateTime;
    if (IsStringType(type) || type == ftMemo)
        return QMetaType::QString;
    if (type == ftLargeint)
        return QMetaType::LongLong;
    if (IsIntegerType(type))
        return QMetaType::Int;
    if (IsFloatType(type))
        return QMetaType::Double;
    if (type == ftBoolean)
        return QMetaType::Bool;
    if (IsBlobType(type))
        return QMetaType::QByteArray;
    return QMetaType::UnknownType;
}

// Makes a value the type its field stores, in place; a value already of that type is left as it came.
void convert(QVariant &v, TFieldType type, const QString &fieldName)
{
    if (!v.isValid() || v.isNull()) {
        if (v.isValid())
            v = QVariant();
        return;
    }
    const int id = v.typeId();
    const int stored = storedTypeId(type);
    if (stored == QMetaType::UnknownType || id == stored)
        return;
    switch (stored) {
    case QMetaType::QDateTime: {
        if (id == QMetaType::QDate) {
            v = QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
            return;
        }
        const QDateTime dt = parseSqliteDate(v.toString());
        if (!dt.isValid())
            throw EDatabaseError(QStringLiteral("Поле '%1': '%2' не является датой").arg(fieldName, v.toString()));
        v = dt;
        return;
    }
    case QMetaType::QString: v = v.toString(); return;
    case QMetaType::LongLong: v = v.toLongLong(); return;
    case QMetaType::Int: v = id == QMetaType::Double ? int(std::llround(v.toDouble())) : v.toInt(); return;
    case QMetaType::Double: v = v.toDouble(); return;
    case QMetaType::Bool: v = v.toBool(); return;
    case QMetaType::QByteArray: v = v.toByteArray(); return;
    default: return;
    }
}

// The field types of a query's columns, fixed by the declared data fields of `declaredOn` (when given), by the
// field definitions a previous open left, by the engine's column types, or by the values. The engine packs the
// rows in those types as it reads them (plan); settle makes the rest of the values those types where they stand.
class ColumnTypes
{
public:
    ColumnTypes(const TDataSet *declaredOn, const TFieldDefs &previous)
        : m_declaredOn(declaredOn)
        , m_previous(previous)
    {
    }

    TPackPlan plan()
    {
        return [this](const QSqlRecord &record) {
            fix(record);
            std::vector<int> wanted;
            for (TFieldType type : m_types)
                wanted.push_back(storedTypeId(type));
            return wanted;
        };
    }

    const QList<TFieldDef> &settle(const QSqlRecord &record, ResultRows &rows)
    {
        fix(record);
        const size_t columns = m_types.size();
        for (size_t c = 0; c < columns; ++c) {
            if (m_types[c] != ftUnknown)
                continue;
            TFieldType type = ftString;
            bool guessed = true;
            for (const auto &row : rows)
                if (!row.isNull(c)) {
                    type = typeOfValue(row.typeId(c));
                    guessed = false;
                    break;
                }
            m_types[c] = type;
            m_defs[int(c)].DataType = type;
            m_defs[int(c)].TypeGuessed = guessed;
        }
        // Only the cells not yet of their field's type are read and made again: a row whose cells all are keeps
        // its bytes.
        std::vector<int> stored(columns);
        for (size_t c = 0; c < columns; ++c)
            stored[c] = storedTypeId(m_types[c]);
        std::vector<int> changed;
        std::vector<TRowValues::CellType> cells;
        TRowValues::Builder scratch;
        const std::function<void(QVariant &, int)> convertCell
            = [&](QVariant &v, int c) { convert(v, m_types[size_t(c)], m_defs[c].Name); };
        for (auto &row : rows) {
            changed.clear();
            row.cellTypes(cells);
            for (size_t c = 0; c < columns && c < cells.size(); ++c) {
                const int id = cells[c].typeId;
                if (id == QMetaType::UnknownType)
                    continue;
                if (cells[c].null || (stored[c] != QMetaType::UnknownType && id != stored[c]))
                    changed.push_back(int(c));
            }
            row.convertColumns(changed, convertCell, scratch);
        }
        return m_defs;
    }

private:
    void fix(const QSqlRecord &record)
    {
        if (m_fixed)
            return;
        m_fixed = true;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            int size = 0;
            TFieldType type = ftUnknown;
            TField *declared = m_declaredOn ? m_declaredOn->FindField(name) : nullptr;
            if (declared && declared->FieldKind() == fkData) {
                type = declared->DataType();
                size = declared->Size();
            } else if (const TFieldDef *def = m_previous.Find(name); def && !def->TypeGuessed) {
                type = def->DataType;
                size = def->Size;
            } else {
                type = engineType(record.field(i), &size);
            }
            m_defs.append(TFieldDef(name, type, size));
            m_types.push_back(type);
        }
    }

    const TDataSet *m_declaredOn;
    const TFieldDefs &m_previous;
    bool m_fixed = false;
    QList<TFieldDef> m_defs;
    std::vector<TFieldType> m_types;
};

} // namespace

void TADODataSet::SetCommandText(const QString &text)
{
    m_commandText = text;
    ParseSQLParams(Params(), text);
}

TADOConnection &TADODataSet::connection() const
{
    if (!m_connection)
        throw EDatabaseError(objectName().isEmpty() ? QStringLiteral("Missing Connection or ConnectionString")
                                                    : objectName() + QStringLiteral(": Missing Connection or ConnectionString"));
    return *m_connection;
}

int TADODataSet::ExecSQL()
{
    return connection().Execute(m_commandText, Params(), TExecuteSource::DataSet);
}

QString TADODataSet::PSGetKeyFields() const
{
    const QString keys = TDataSet::PSGetKeyFields();
    if (!keys.isEmpty())
        return keys;
    QStringList names = m_uniqueFields.split(QLatin1Char(';'));
    for (QString &n : names)
        n = n.trimmed();
    return names.join(QLatin1Char(';')).trimmed();
}

QHash<QString, int> TADODataSet::PSGetTextColumnWidths(const QString &tableName)
{
    if (!m_connection || !m_connection->SqlDialect() || tableName.isEmpty())
        return {};
    QString table = tableName.toUpper();
    // The program names its tables with the schema ("ZOLT.COMPANY"); the catalogue knows them without it.
    if (table.startsWith(QLatin1String("ZOLT.")))
        table = table.mid(5);
    return m_connection->TextColumnWidths(table);
}

int TADODataSet::PSExecuteStatement(const QString &sql, const TParams &params, TDataSet *resultSet)
{
    if (!resultSet)
        return connection().Execute(sql, params, TExecuteSource::Command);
    const TFieldDefs none;
    ColumnTypes columns(nullptr, none);
    const TPackPlan plan = columns.plan();
    QSqlQuery q = connection().OpenQuery(sql, params, TExecuteSource::Command, &plan);
    const QSqlRecord record = q.record();
    ResultRows rows = takeRows(q, record.count());
    const QList<TFieldDef> defs = columns.settle(record, rows);
    const int count = int(rows.size());
    resultSet->LoadRows(defs, std::move(rows));
    return count;
}

bool TADODataSet::PSInTransaction() const
{
    return m_connection && m_connection->InTransaction();
}

// A transaction the session already holds is left to the session.
void TADODataSet::PSStartTransaction()
{
    m_ownTransaction = !connection().InTransaction();
    if (m_ownTransaction)
        connection().BeginTrans();
}

void TADODataSet::PSEndTransaction(bool commit)
{
    if (!m_ownTransaction || !connection().InTransaction())
        return;
    m_ownTransaction = false;
    if (commit)
        connection().CommitTrans();
    else
        connection().RollbackTrans();
}

void TADODataSet::InternalOpen()
{
    ColumnTypes columns(this, FieldDefs());
    const TPackPlan plan = columns.plan();
    QSqlQuery q = connection().OpenQuery(m_commandText, Params(), TExecuteSource::DataSet, &plan);
    const QSqlRecord record = q.record();
    ResultRows rows = takeRows(q, record.count());
    const QList<TFieldDef> defs = columns.settle(record, rows);
    FieldDefs().Clear();
    for (const TFieldDef &d : defs)
        FieldDefs().Add(d.Name, d.DataType, d.Size).TypeGuessed = d.TypeGuessed;
    for (TField *f : Fields())
        if (f->FieldKind() == fkData && FieldDefs().IndexOf(f->FieldName()) < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
    ReserveRows(int(rows.size()));
    for (auto &row : rows)
        AppendFetchedRow(std::move(row));
}

void TADOCommand::SetCommandText(const QString &text)
{
    m_commandText = text;
    ParseSQLParams(Parameters, text);
}

int TADOCommand::Execute()
{
    if (!Connection)
        throw EDatabaseError(QStringLiteral("The command has no connection"));
    return Connection->Execute(m_commandText, Parameters, TExecuteSource::Command);
}
