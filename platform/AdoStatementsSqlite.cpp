#include "AdoStatements.h"

#include "DatabaseError.h"
#include "DriverHandle.h"
#include "SqliteErrors.h"
#include "SqliteFunctions.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// A column as the table declares it ("VARCHAR2(40)", "NUMBER(16,2)", "DATE"); an expression declares nothing
// and stays untyped, so that its values tell.
QSqlField declaredField(sqlite3_stmt *stmt, int column)
{
    const auto *name = static_cast<const QChar *>(sqlite3_column_name16(stmt, column));
    QSqlField field(name ? QString(name) : QString());
    const char *declared = sqlite3_column_decltype(stmt, column);
    if (!declared)
        return field;
    const QString type = QString::fromUtf8(declared).toUpper();
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"))
        || type.contains(QLatin1String("CLOB"))) {
        field.setMetaType(QMetaType(QMetaType::QString));
        field.setLength(width.match(type).captured(1).toInt());
    } else if (type == QLatin1String("INTEGER") || type == QLatin1String("INT")) {
        field.setMetaType(QMetaType(QMetaType::Int));
    } else if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"))) {
        field.setMetaType(QMetaType(QMetaType::QDateTime));
    } else if (type.contains(QLatin1String("BLOB"))) {
        field.setMetaType(QMetaType(QMetaType::QByteArray));
    } else if (type.contains(QLatin1String("BOOL"))) {
        field.setMetaType(QMetaType(QMetaType::Bool));
    } else {
        field.setMetaType(QMetaType(QMetaType::Double));
    }
    return field;
}

QVariant cell(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        return QVariant(QMetaType(QMetaType::QString));
    case SQLITE_BLOB: {
        const int bytes = sqlite3_column_bytes(stmt, column);
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)), bytes);
    }
    default: {
        // Texts are stored as UTF-8: asking the engine for UTF-16 would have it convert (and allocate) every cell
        // before the string is made, which on a slice of dated rows costs more than reading them.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    }
}

// A date text as the engine holds it, read without a string of its own where it is short and plain, as those
// the program writes are.
QDateTime dateOf(const char *text, int length)
{
    char16_t units[32];
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (length > int(std::size(units)) || !std::all_of(text, text + length, plain))
        return parseSqliteDate(QString::fromUtf8(text, length));
    std::copy(text, text + length, units);
    return parseSqliteDate(QStringView(units, length));
}

// A cell packed as a reader wants it (see TPackPlan): an integer as the integer or the double it is, a date
// text as its moment, a null as no value; anything else as cell() reads it.
void addCellAs(TRowValues::Builder &row, sqlite3_stmt *stmt, int column, int wanted)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        if (wanted == QMetaType::Int && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            row.addInt(int(v));
        else if (wanted == QMetaType::Double)
            row.addDouble(double(v));
        else
            row.addInt64(v);
        return;
    }
    case SQLITE_FLOAT:
        row.addDouble(sqlite3_column_double(stmt, column));
        return;
    case SQLITE_NULL:
        row.add(QVariant());
        return;
    case SQLITE_BLOB: {
        const int bytes = sqlite3_column_bytes(stmt, column);
        row.addBytes(static_cast<const char *>(sqlite3_column_blob(stmt, column)), bytes);
        return;
    }
    default: {
        // Texts are stored as UTF-8: asking the engine for UTF-16 would have it convert (and allocate) every cell
        // before the row is packed, which on a slice of dated rows costs more than reading them.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int length = sqlite3_column_bytes(stmt, column);
        if (wanted == QMetaType::QDateTime && text) {
            if (const QDateTime moment = dateOf(text, length); moment.isValid()) {
                row.addDateTime(moment);
                return;
            }
        }
        row.addUtf8(text, length);
        return;
    }
    }
}

class SqliteRowView : public TRowView
{
public:
    explicit SqliteRowView(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    {
    }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string_view text(int column) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double number(int column) const override { return sqlite3_column_double(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt;
};

class SqliteStatements : public StatementCache
{
public:
    SqliteStatements(const QSqlDriver *driver, int &prepareCount, sqlite3 *db)
        : StatementCache(driver, prepareCount, u'?')
        , m_db(db)
    {
    }

protected:
    struct SqlitePrepared : Prepared
    {
        sqlite3_stmt *stmt = nullptr;
        QSqlRecord record;
        // How often the engine has prepared the statement anew (a table it reads was changed meanwhile).
        int reprepared = 0;
        ~SqlitePrepared() override { sqlite3_finalize(stmt); }

        void describe()
        {
            record.clear();
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                record.append(declaredField(stmt, c));
            reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        }
    };

    RowsResult *execute(const Text &text, std::unique_ptr<Prepared> &prepared, bool keep,
                        const QList<BoundValue> &values, const TPackPlan *plan) override
    {
        if (!prepared)
            prepared = prepare(text.engineText, keep);
        auto &p = static_cast<SqlitePrepared &>(*prepared);
        sqlite3_stmt *stmt = p.stmt;
        for (int i = 0; i < values.size(); ++i)
            if (const int rc = bind(stmt, i + 1, values.at(i)); rc != SQLITE_OK) {
                sqlite3_reset(stmt);
                throw EDatabaseError(errorText());
            }

        ResultRows rows; // for a reader that said how it wants them
        ValueRows read;
        int rc = sqlite3_step(stmt);
        if (sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != p.reprepared)
            p.describe();
        const int columns = p.record.count();
        std::vector<int> wanted;
        if (plan && rc == SQLITE_ROW) {
            try {
                wanted = (*plan)(p.record);
            } catch (...) {
                sqlite3_reset(stmt);
                throw;
            }
        }
        wanted.resize(size_t(columns), QMetaType::UnknownType);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
            if (plan) {
                m_row.begin(size_t(columns));
                for (int c = 0; c < columns; ++c)
                    addCellAs(m_row, stmt, c, wanted[size_t(c)]);
                rows.push_back(m_row.finish());
            } else {
                std::vector<QVariant> &row = read.emplace_back();
                row.reserve(size_t(columns));
                for (int c = 0; c < columns; ++c)
                    row.push_back(cell(stmt, c));
            }
        }
        if (rc != SQLITE_DONE) {
            const QString error = errorText();
            sqlite3_reset(stmt);
            throw EDatabaseError(error);
        }
        sqlite3_reset(stmt);
        const int affected = columns > 0 ? int(plan ? rows.size() : read.size()) : sqlite3_changes(m_db);
        if (plan)
            return new RowsResult(m_driver, p.record, std::move(rows), affected);
        return new RowsResult(m_driver, p.record, std::move(read), affected);
    }

    void release(std::vector<std::unique_ptr<Prepared>>) override {}

    qint64 walk(const QString &text, const TRowWalker &onRow, QString &error) override
    {
        std::unique_ptr<Prepared> prepared;
        try {
            prepared = prepare(text, false);
        } catch (const EDatabaseError &e) {
            error = e.message();
            return 0;
        }
        sqlite3_stmt *stmt = static_cast<SqlitePrepared &>(*prepared).stmt;
        const SqliteRowView row(stmt);
        qint64 rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            onRow(row);
            ++rows;
        }
        if (rc != SQLITE_DONE)
            error = errorText();
        return rows;
    }

private:
    std::unique_ptr<Prepared> prepare(const QString &engineText, bool keep)
    {
        auto p = std::make_unique<SqlitePrepared>();
        const void *tail = nullptr;
        const int rc = sqlite3_prepare16_v3(m_db, engineText.utf16(), int(engineText.size() * sizeof(QChar)),
                                            keep ? SQLITE_PREPARE_PERSISTENT : 0, &p->stmt, &tail);
        ++m_prepareCount;
        if (rc != SQLITE_OK)
            throw EDatabaseError(errorText());
        if (!p->stmt)
            throw EDatabaseError(QStringLiteral("The statement is empty"));
        // One statement at a time: a second one after the first would otherwise be dropped unseen.
        const auto *rest = static_cast<const QChar *>(tail);
        const QChar *end = engineText.constData() + engineText.size();
        for (; rest && rest < end; ++rest)
            if (!rest->isSpace() && *rest != u';')
                throw EDatabaseError(QStringLiteral("Only one statement can be run at a time: %1")
                                         .arg(QString(rest, end - rest).trimmed()));
        p->describe();
        return p;
    }

    static int bind(sqlite3_stmt *stmt, int index, const BoundValue &v)
    {
        switch (v.kind) {
        case BoundValue::Null:
            return sqlite3_bind_null(stmt, index);
        case BoundValue::Integer:
            return sqlite3_bind_int64(stmt, index, v.value.toLongLong());
        case BoundValue::Float:
            return sqlite3_bind_double(stmt, index, v.value.toDouble());
        case BoundValue::Text:
        case BoundValue::Date: {
            // The value list outlives the statement's run.
            const auto *text = static_cast<const QString *>(v.value.constData());
            return sqlite3_bind_text16(stmt, index, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
        }
        case BoundValue::Bytes: {
            const auto *bytes = static_cast<const QByteArray *>(v.value.constData());
            return sqlite3_bind_blob(stmt, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
        }
        }
        return SQLITE_MISUSE;
    }

    QString errorText() const { return sqliteErrorText(m_db); }

    sqlite3 *m_db;
    // Kept from statement to statement, so that a one-row answer makes no room for its packing.
    TRowValues::Builder m_row;
};

} // namespace

std::unique_ptr<StatementCache> StatementCache::forSqlite(const QSqlDriver *driver, int &prepareCount)
{
    sqlite3 *db = sqliteHandleOf(driver->handle());
    if (!db)
        throw EDatabaseError(QStringLiteral("The SQLite driver gives no handle"));
    return std::make_unique<SqliteStatements>(driver, prepareCount, db);
}
