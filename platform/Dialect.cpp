/*
 * Produces the SQL that differs between SQLite and PostgreSQL behind one Dialect interface, with
 * Dialect::create choosing the implementation. Each dialect turns the schema's declared types into
 * its engine's types, qualifies tables with the ZOLT schema, and reads the catalog through a
 * TADOConnection to answer which tables, columns, widths, constraints and sequence values exist.
 * Table, column, index and constraint names are passed through checkedIdentifier or
 * checkedColumnList before they enter statement text, and these throw EDatabaseError on anything
 * but a plain identifier. Literal text goes through quoteText. SQLite has no sequences and no
 * foreign keys added after the table, so its dialect keeps a table of last values and logs and
 * skips the foreign keys.
 */
#include "Dialect.h"

#include "AdoConnection.h"
#include "DatabaseError.h"
#include "LogSink.h"

#include <QRegularExpression>

namespace {

// Qualifies a name with the ZOLT schema; PostgreSQL folds the unquoted name to lower case, so it
// reaches the same zolt schema its catalog queries name.
QString zolt(const QString &table)
{
    return QStringLiteral("ZOLT.") + table;
}

// The first number in a declared type's parentheses: "VARCHAR2(20)" gives 20, "NUMBER(16,2)" 16, "DATE" 0.
int declaredWidth(const QString &type)
{
    // Matches the first run of digits after an opening parenthesis, spaces allowed, so "NUMBER( 16
    // ,2)" also gives 16.
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = re.match(type);
    // No parentheses gives 0, which callers read as "no declared width", distinct from the -1 of a
    // missing column.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// SQLite dialect: widths are not enforced and schema changes the engine cannot make return empty
// statements, after the same name checks as PostgreSQL.
class SqliteDialect : public Dialect
{
public:
    Engine engine() const override { return Engine::SQLite; }

    QStringList sessionInit() const override { return {}; }
    QStringList createSchemaStatements() const override { return {}; }
    QStringList createSequenceStatements(const QString &name) const override
    {
        // The table is created once for all sequences; each sequence is a row starting at 0, so
        // its first nextSequenceValue gives 1. The name is upper-cased here and in
        // nextSequenceValue, so "orders" and "ORDERS" are one sequence, and creating the same name
        // twice fails on the primary key.
        return {QStringLiteral("CREATE TABLE IF NOT EXISTS ZOLT.SEQUENCES (NAME VARCHAR2(30) NOT NULL PRIMARY KEY, "
                               "LAST_VALUE INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO ZOLT.SEQUENCES (NAME, LAST_VALUE) VALUES (%1, 0)")
                    .arg(quoteText(checkedIdentifier(name).toUpper()))};
    }

    QString sysdate() const override { return QStringLiteral("SYSDATE()"); }
    // A new row takes a row id above every row's there.
    QString insertionOrder() const override { return QStringLiteral("rowid"); }
    QString doubleType() const override { return QStringLiteral("REAL"); }
    QString daysBetween(const QString &later, const QString &earlier) const override
    {
        // julianday keeps fractions of a day: noon minus the previous midnight gives 1.5 here,
        // while the PostgreSQL form casts to dates and gives 1.
        return QStringLiteral("(julianday(%1) - julianday(%2))").arg(later, earlier);
    }
    QString addDays(const QString &date, const QString &days) const override
    {
        // Fractional days move the time of day too; the result is SQLite's text form of a date and
        // time.
        return QStringLiteral("datetime(julianday(%1) + (%2))").arg(date, days);
    }
    QString truncDate(const QString &date) const override
    {
        // Keeps the text form with a midnight time, so the result compares as text with the values
        // datetime() produces.
        return QStringLiteral("(date(%1) || ' 00:00:00')").arg(date);
    }
    // SQLite keeps the declared type, whose affinity is what matters; widths are not enforced.
    QString columnType(const QString &declared) const override { return declared.trimmed(); }

    // An empty statement: the engine has no user passwords to change.
    QString changePasswordStatement(const QString &, const QString &) const override { return {}; }

    // The names are still checked so that a bad name fails as it would on PostgreSQL; the type
    // change itself is not needed because widths are not enforced.
    QString modifyColumn(const QString &table, const QString &column, const QString &) const override
    {
        checkedIdentifier(table);
        checkedIdentifier(column);
        return {};
    }
    // Foreign keys can only be declared with the table: the structure update writes them into the tables'
    // declarations once its steps are done.
    QString addForeignKey(const QString &table, const QString &name, const QString &columns, const QString &refTable,
                          const QString &refColumns) const override
    {
        checkedIdentifier(table);
        checkedIdentifier(name);
        checkedColumnList(columns);
        checkedIdentifier(refTable);
        checkedColumnList(refColumns);
        platformLog(LogKind::Debug, QStringLiteral("The foreign key %1 of %2 is not added: SQLite declares foreign keys "
                                                   "only with the table").arg(name, table));
        return {};
    }
    QString createIndex(const QString &name, const QString &table, const QString &columns) const override
    {
        // SQLite qualifies the index name with the schema and takes the table name bare; the
        // PostgreSQL form does the reverse.
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
            .arg(zolt(checkedIdentifier(name)), checkedIdentifier(table), checkedColumnList(columns));
    }

    bool tableExists(TADOConnection &connection, const QString &table) const override
    {
        // upper() on both sides makes the table name's case irrelevant.
        return connection
                   .SelectValue(QStringLiteral("select count(*) from ZOLT.sqlite_master where type = 'table' "
                                               "and upper(name) = upper(:P_TABLE)"),
                                ParamsOf({{QStringLiteral("P_TABLE"), table}}))
                   .toInt()
               > 0;
    }
    int columnWidth(TADOConnection &connection, const QString &table, const QString &column) const override
    {
        const QVariant type = connection.SelectValue(
            QStringLiteral("select type from pragma_table_info(:P_TABLE, 'ZOLT') where upper(name) = upper(:P_COLUMN)"),
            ParamsOf({{QStringLiteral("P_TABLE"), table.toUpper()}, {QStringLiteral("P_COLUMN"), column}}));
        return type.isValid() ? declaredWidth(type.toString()) : -1;
    }
    // The engine keeps any text in any column: the widths are those the schema declares ("VARCHAR2(3)", "CHAR(1)").
    QString textColumnsStatement(const QString &table) const override
    {
        // The third column is null, so a width can only come from the declared type; unlike the
        // PostgreSQL statement, every column is listed, not only those with a maximum length.
        return QStringLiteral("select name, type, null from pragma_table_info(%1, 'ZOLT')")
            .arg(quoteText(checkedIdentifier(table).toUpper()));
    }
    // Constraint names are not kept, and there is nothing to drop.
    bool constraintExists(TADOConnection &, const QString &, const QString &) const override { return false; }

    // SQLite has no sequences: a table of last values, bumped and read in one transaction.
    QVariant nextSequenceValue(TADOConnection &connection, const QString &name) const override
    {
        const TParams params = ParamsOf({{QStringLiteral("P_NAME"), name.toUpper()}});
        // A transaction is begun only when none is open, so inside a caller's transaction the bump
        // commits or rolls back with the caller's work.
        const bool own = !connection.InTransaction();
        if (own)
            connection.BeginTrans();
        try {
            QVariant value;
            // Bumping before reading makes the read see this transaction's own value. When no row
            // has the name the update touches nothing and an invalid QVariant is returned.
            if (connection.Execute(QStringLiteral("update ZOLT.SEQUENCES set LAST_VALUE = LAST_VALUE + 1 "
                                                  "where NAME = :P_NAME"),
                                   params)
                > 0)
                value = connection.SelectValue(
                    QStringLiteral("select LAST_VALUE from ZOLT.SEQUENCES where NAME = :P_NAME"), params);
            if (own)
                connection.CommitTrans();
            return value;
        } catch (...) {
            // Rolls back only a transaction begun here, and only if the failure left it open; the
            // error is then rethrown.
            if (own && connection.InTransaction())
                connection.RollbackTrans();
            throw;
        }
    }
};

// PostgreSQL dialect: everything lives in the zolt schema, Oracle-style declared types are
// translated, and the catalog is read from information_schema.
class PostgresDialect : public Dialect
{
public:
    Engine engine() const override { return Engine::PostgreSQL; }

    QStringList sessionInit() const override
    {
        // The search path lets unqualified names find zolt objects first; every later transaction
        // of the session runs at READ COMMITTED.
        return {QStringLiteral("SET search_path TO zolt, public"),
                QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED")};
    }
    QStringList createSchemaStatements() const override
    {
        // ADD_MONTHS with the end-of-month rule: the last day of a month goes to the last day of the target.
        return {QStringLiteral("CREATE SCHEMA IF NOT EXISTS zolt"),
                QStringLiteral(
                    "CREATE OR REPLACE FUNCTION zolt.add_months(d timestamp, n integer) RETURNS timestamp "
                    "LANGUAGE sql IMMUTABLE AS $$ SELECT CASE "
                    "WHEN d::date = (date_trunc('month', d) + interval '1 month' - interval '1 day')::date "
                    "THEN date_trunc('month', d + n * interval '1 month') + interval '1 month' - interval '1 day' "
                    "+ (d - date_trunc('day', d)) "
                    "ELSE d + n * interval '1 month' END $$")};
    }
    QStringList createSequenceStatements(const QString &name) const override
    {
        return {QStringLiteral("CREATE SEQUENCE %1").arg(zolt(checkedIdentifier(name)))};
    }

    // No time zone and whole seconds, matching the timestamp(0) that DATE columns become.
    QString sysdate() const override { return QStringLiteral("LOCALTIMESTAMP(0)"); }
    // The transaction that wrote the row: a later transaction has a higher number.
    QString insertionOrder() const override { return QStringLiteral("xmin::text::bigint"); }
    QString doubleType() const override { return QStringLiteral("double precision"); }
    QString daysBetween(const QString &later, const QString &earlier) const override
    {
        // Both sides are cast to dates, so the result is a whole number of days.
        return QStringLiteral("((%1)::date - (%2)::date)").arg(later, earlier);
    }
    QString addDays(const QString &date, const QString &days) const override
    {
        // days may be fractional; multiplying the interval keeps the fraction as hours and
        // minutes.
        return QStringLiteral("((%1) + (%2) * interval '1 day')").arg(date, days);
    }
    QString truncDate(const QString &date) const override { return QStringLiteral("date_trunc('day', %1)").arg(date); }
    QString columnType(const QString &declared) const override
    {
        // "VARCHAR2(20)" becomes "varchar(20)", "NUMBER(16,2)" "numeric(16,2)", bare "NUMBER"
        // "numeric", and DATE "timestamp(0)"; a VARCHAR without parentheses and any other type are
        // only lower-cased.
        static const QRegularExpression varchar(QStringLiteral("^VARCHAR2?\\s*(\\(.*\\))$"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression number(QStringLiteral("^NUMBER\\s*(\\(.*\\))?$"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QString t = declared.trimmed();
        if (auto m = varchar.match(t); m.hasMatch())
            return QStringLiteral("varchar") + m.captured(1);
        if (auto m = number.match(t); m.hasMatch())
            return QStringLiteral("numeric") + m.captured(1);
        if (t.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("timestamp(0)");
        return t.toLower();
    }

    QString changePasswordStatement(const QString &userName, const QString &password) const override
    {
        // The role is a quoted identifier with its double quotes doubled, so its case is kept; the
        // password is a quoted literal.
        QString role = userName;
        role.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QStringLiteral("ALTER ROLE \"%1\" WITH PASSWORD %2").arg(role, quoteText(password));
    }

    QString modifyColumn(const QString &table, const QString &column, const QString &declaredType) const override
    {
        // The new type goes through columnType, so the schema's Oracle-style declaration applies
        // here too.
        return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
            .arg(zolt(checkedIdentifier(table)), checkedIdentifier(column), columnType(declaredType));
    }
    QString addForeignKey(const QString &table, const QString &name, const QString &columns, const QString &refTable,
                          const QString &refColumns) const override
    {
        // Both the table and the referenced table are qualified with zolt.
        return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
            .arg(zolt(checkedIdentifier(table)), checkedIdentifier(name), checkedColumnList(columns),
                 zolt(checkedIdentifier(refTable)), checkedColumnList(refColumns));
    }
    QString createIndex(const QString &name, const QString &table, const QString &columns) const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
            .arg(checkedIdentifier(name), zolt(checkedIdentifier(table)), checkedColumnList(columns));
    }

    bool tableExists(TADOConnection &connection, const QString &table) const override
    {
        // The catalog holds unquoted names in lower case, so the name is lowered before comparing.
        return connection
                   .SelectValue(QStringLiteral("select count(*) from information_schema.tables "
                                               "where table_schema = 'zolt' and table_name = lower(:P_TABLE)"),
                                ParamsOf({{QStringLiteral("P_TABLE"), table}}))
                   .toInt()
               > 0;
    }
    int columnWidth(TADOConnection &connection, const QString &table, const QString &column) const override
    {
        // Text columns give their maximum length, numeric ones their precision, others 0; no
        // matching column gives no row and so -1.
        const QVariant width = connection.SelectValue(
            QStringLiteral("select coalesce(character_maximum_length, numeric_precision, 0) "
                           "from information_schema.columns where table_schema = 'zolt' "
                           "and table_name = lower(:P_TABLE) and column_name = lower(:P_COLUMN)"),
            ParamsOf({{QStringLiteral("P_TABLE"), table}, {QStringLiteral("P_COLUMN"), column}}));
        return width.isValid() ? width.toInt() : -1;
    }
    QString textColumnsStatement(const QString &table) const override
    {
        return QStringLiteral("select column_name, data_type, character_maximum_length from information_schema.columns "
                              "where table_schema = 'zolt' and table_name = lower(%1) "
                              "and character_maximum_length is not null")
            .arg(quoteText(checkedIdentifier(table)));
    }
    bool constraintExists(TADOConnection &connection, const QString &table, const QString &name) const override
    {
        return connection
                   .SelectValue(QStringLiteral("select count(*) from information_schema.table_constraints "
                                               "where constraint_schema = 'zolt' and table_name = lower(:P_TABLE) "
                                               "and constraint_name = lower(:P_NAME)"),
                                ParamsOf({{QStringLiteral("P_TABLE"), table}, {QStringLiteral("P_NAME"), name}}))
                   .toInt()
               > 0;
    }
    QVariant nextSequenceValue(TADOConnection &connection, const QString &name) const override
    {
        // The name is checked before it is built into the qualified text that nextval receives as
        // a bound parameter.
        const QString qualified = QStringLiteral("zolt.") + checkedIdentifier(name).toLower();
        // A missing sequence gives an invalid QVariant instead of an error from nextval, as the
        // SQLite dialect does when no row is found.
        if (!connection
                 .SelectValue(QStringLiteral("select count(*) from information_schema.sequences "
                                             "where sequence_schema = 'zolt' and sequence_name = lower(:P_NAME)"),
                              ParamsOf({{QStringLiteral("P_NAME"), name}}))
                 .toInt())
            return {};
        return connection.SelectValue(QStringLiteral("select nextval(:P_NAME) as NextSEQ"),
                                      ParamsOf({{QStringLiteral("P_NAME"), qualified}}));
    }
};

} // namespace

std::unique_ptr<Dialect> Dialect::create(Engine engine)
{
    // Any engine other than SQLite gets the PostgreSQL dialect.
    if (engine == Engine::SQLite)
        return std::make_unique<SqliteDialect>();
    return std::make_unique<PostgresDialect>();
}

QString Dialect::quoteText(const QString &text)
{
    // Single quotes are doubled: it's becomes 'it''s'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString Dialect::addColumn(const QString &table, const QString &column, const QString &definition) const
{
    // The table and column are checked; the definition is inserted as given.
    return QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(zolt(checkedIdentifier(table)), checkedIdentifier(column),
                                                           definition);
}

QStringList Dialect::createOrReplaceView(const QString &name, const QString &body) const
{
    // Two statements to run in order: dropping first lets the new view's columns differ from the
    // old one's.
    const QString view = zolt(checkedIdentifier(name));
    return {QStringLiteral("DROP VIEW IF EXISTS %1").arg(view), QStringLiteral("CREATE VIEW %1 AS %2").arg(view, body)};
}

QHash<QString, int> Dialect::textColumnWidths(TADOConnection &connection, const QString &table) const
{
    return connection.TextColumnWidths(table);
}

int Dialect::textColumnWidth(const QString &declaredType, const QVariant &width)
{
    // An explicit width wins; otherwise only CHAR types read their declaration, so "CHAR(1)" gives
    // 1, "VARCHAR2(3)" 3 and "NUMBER(16,2)" 0.
    if (width.isValid() && !width.isNull())
        return width.toInt();
    return declaredType.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) ? declaredWidth(declaredType) : 0;
}

bool Dialect::columnExists(TADOConnection &connection, const QString &table, const QString &column) const
{
    return columnWidth(connection, table, column) >= 0;
}

QString Dialect::checkedIdentifier(const QString &name)
{
    // A letter or underscore, then letters, digits, underscores or dollar signs; spaces, quotes
    // and dots are refused, so "ZOLT.T" throws.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!re.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("\"%1\" is not a valid name").arg(name));
    return name;
}

QString Dialect::checkedColumnList(const QString &columns)
{
    QStringList names;
    // Each comma-separated name is trimmed and checked, then rejoined with ", ": " a,b " gives "a,
    // b", while an empty piece as in "a,,b" throws.
    for (const QString &c : columns.split(QLatin1Char(',')))
        names << checkedIdentifier(c.trimmed());
    return names.join(QStringLiteral(", "));
}
