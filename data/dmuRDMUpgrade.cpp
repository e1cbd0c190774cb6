// The structure upgrade: a fixed list of steps, each guarded by a check of the catalogue or of a seed row, so
// that it can run any number of times. A new database is the tables that predate the steps plus every step.
#include "dmuRDM.h"

#include "DatabaseError.h"
#include "DbSchema.h"
#include "LogSink.h"
#include "WindowMessages.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

struct Step
{
    int number;
    std::function<bool(TDMR &, const Dialect &, TADOConnection &)> check;
    std::function<QStringList(TDMR &, const Dialect &)> statements;
};

using Check = std::function<bool(TDMR &, const Dialect &, TADOConnection &)>;
using Build = std::function<QStringList(TDMR &, const Dialect &)>;

Check tableMissing(const char *table)
{
    return [t = QString::fromLatin1(table)](TDMR &, const Dialect &d, TADOConnection &c) { return !d.tableExists(c, t); };
}

Check columnMissing(const char *table, const char *column)
{
    return [t = QString::fromLatin1(table), col = QString::fromLatin1(column)](TDMR &, const Dialect &d,
                                                                               TADOConnection &c) {
        return !d.columnExists(c, t, col);
    };
}

// A column still of its old width.
Check columnWidthIs(const char *table, const char *column, int width)
{
    return [t = QString::fromLatin1(table), col = QString::fromLatin1(column), width](TDMR &, const Dialect &d,
                                                                                      TADOConnection &c) {
        return d.columnWidth(c, t, col) == width;
    };
}

Check rowMissing(const char *table, const char *keyColumn, int key)
{
    return [t = QString::fromLatin1(table), k = QString::fromLatin1(keyColumn), key](TDMR &, const Dialect &,
                                                                                     TADOConnection &c) {
        return c.SelectValue(QStringLiteral("select COUNT(*) as QRec from ZOLT.%1 where %2 = %3").arg(t, k).arg(key))
                   .toInt()
               < 1;
    };
}

Check constraintPresent(const char *table, const char *name)
{
    return [t = QString::fromLatin1(table), n = QString::fromLatin1(name)](TDMR &, const Dialect &d, TADOConnection &c) {
        return d.constraintExists(c, t, n);
    };
}

Check always()
{
    return [](TDMR &, const Dialect &, TADOConnection &) { return true; };
}

QString create(const Dialect &d, const char *table)
{
    return DbSchema::createTableStatement(d, DbSchema::table(QString::fromLatin1(table)));
}

QString add(const Dialect &d, const char *table, const char *column)
{
    return DbSchema::addColumnStatement(d, QString::fromLatin1(table), QString::fromLatin1(column));
}

QString index(const Dialect &d, const char *name)
{
    return DbSchema::createIndexStatement(d, QString::fromLatin1(name));
}

QString fk(const Dialect &d, const char *name)
{
    return DbSchema::addForeignKeyStatement(d, QString::fromLatin1(name));
}

struct NewType
{
    const char *column;
    const char *type;
};

// The type name before its parentheses: "VARCHAR2" of "VARCHAR2(20)".
QString baseType(const QString &declared)
{
    return declared.section(QLatin1Char('('), 0, 0).trimmed().toUpper();
}

// The embedded engine keeps any text in any column, but the declared width is what the windows and the check
// before writing read: it must change as the server's column does. Its table statement is rewritten in place,
// which is safe while the type name, and with it how the values are stored, stays the same; the schema version
// moves on so that every connection reads the new declaration.
QStringList rewriteDeclarations(TADOConnection &c, const QString &table, const std::vector<NewType> &types)
{
    QString statement = c.SelectValue(QStringLiteral("select sql from ZOLT.sqlite_master where type = 'table' "
                                                     "and upper(name) = upper(:P_TABLE)"),
                                      ParamsOf({{QStringLiteral("P_TABLE"), table}}))
                            .toString();
    bool changed = false;
    for (const NewType &t : types) {
        const QString column = QString::fromLatin1(t.column);
        const QString type = QString::fromLatin1(t.type);
        const QRegularExpression re(QStringLiteral("([(,]\\s*\"?%1\"?\\s+)([A-Za-z_0-9]+(\\s*\\([^)]*\\))?)")
                                        .arg(QRegularExpression::escape(column)),
                                    QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(statement);
        // A declaration written otherwise is left as it is, and the check before writing keeps its width.
        if (!m.hasMatch() || baseType(m.captured(2)) != baseType(type)) {
            platformLog(LogKind::Error, QStringLiteral("The column %1.%2 keeps its declaration: it is not found in "
                                                       "the table's statement or is not of type %3")
                                            .arg(table, column, type));
            continue;
        }
        statement.replace(m.capturedStart(2), m.capturedLength(2), type);
        changed = true;
    }
    if (!changed)
        return {};
    const int version = c.SelectValue(QStringLiteral("PRAGMA ZOLT.schema_version")).toInt();
    return {QStringLiteral("PRAGMA writable_schema = ON"),
            QStringLiteral("update ZOLT.sqlite_master set sql = %1 where type = 'table' and upper(name) = %2")
                .arg(Dialect::quoteText(statement), Dialect::quoteText(table.toUpper())),
            QStringLiteral("PRAGMA ZOLT.schema_version = %1").arg(version + 1),
            QStringLiteral("PRAGMA writable_schema = OFF")};
}

// The foreign keys an embedded database does not declare yet. The engine takes a foreign key only with its table's
// declaration, so the steps that add one to an existing table leave it out there.
QList<DbSchema::ForeignKey> undeclaredForeignKeys(TADOConnection &c)
{
    QList<DbSchema::ForeignKey> missing;
    for (const DbSchema::ForeignKey &f : DbSchema::foreignKeys())
        if (c.SelectValue(
                 QStringLiteral("select count(*) from pragma_foreign_key_list(:P_TABLE, 'ZOLT') "
                                "where upper(\"table\") = upper(:P_REF) and upper(\"from\") = upper(:P_COLUMN)"),
                 ParamsOf({ { QStringLiteral("P_TABLE"), f.table }, { QStringLiteral("P_REF"), f.refTable },
                     { QStringLiteral("P_COLUMN"), f.columns } }))
                .toInt()
            == 0)
            missing << f;
    return missing;
}

// The first row that a foreign key would refuse, named by its table and key, or nothing; only keys whose tables and
// columns are all there are looked at.
QString rowBreaking(TADOConnection &c, const Dialect &d, const QList<DbSchema::ForeignKey> &keys)
{
    for (const DbSchema::ForeignKey &f : keys) {
        if (!d.columnExists(c, f.table, f.columns) || !d.columnExists(c, f.refTable, f.refColumns))
            continue;
        const DbSchema::Table &table = DbSchema::table(f.table);
        const QStringList key = table.primaryKey.isEmpty() ? QStringList { QStringLiteral("rowid") } : table.primaryKey;
        QSqlQuery q
            = c.OpenQuery(QStringLiteral("select C.%1, C.%2 from ZOLT.%3 C where C.%2 is not null and not exists "
                                         "(select 1 from ZOLT.%4 R where R.%5 = C.%2) limit 1")
                              .arg(key.join(QStringLiteral(", C.")), f.columns, f.table, f.refTable, f.refColumns));
        if (!q.next())
            continue;
        QStringList keyText;
        for (int i = 0; i < key.size(); ++i)
            keyText << key.at(i) + QStringLiteral(" = ") + q.value(i).toString();
        return QStringLiteral("запись %1 (%2) ссылается на запись %3 (%4 = %5), которой нет: внешний ключ %6 не "
                              "добавлен, структура БД не изменена")
            .arg(f.table, keyText.join(QStringLiteral(", ")), f.refTable, f.refColumns, q.value(key.size()).toString(),
                f.name);
    }
    return {};
}

// Writes the missing foreign keys into their tables' declarations, after the rows are found to keep them all. The
// rows themselves stay as they are: a foreign key does not change how the engine stores a row. The schema version
// moves on so that every connection reads the new declarations, and the engine's own check then finds nothing.
QStringList declareForeignKeys(TADOConnection &c, const Dialect &d)
{
    const QList<DbSchema::ForeignKey> missing = undeclaredForeignKeys(c);
    if (const QString row = rowBreaking(c, d, missing); !row.isEmpty())
        throw EDatabaseError(row);
    QMap<QString, QString> declarations;
    for (const DbSchema::ForeignKey &f : missing) {
        QString &declaration = declarations[f.table];
        if (declaration.isEmpty())
            declaration = c.SelectValue(QStringLiteral("select sql from ZOLT.sqlite_master where type = 'table' "
                                                       "and upper(name) = upper(:P_TABLE)"),
                               ParamsOf({ { QStringLiteral("P_TABLE"), f.table } }))
                              .toString();
        const qsizetype end = declaration.lastIndexOf(QLatin1Char(')'));
        if (end < 0)
            throw EDatabaseError(QStringLiteral("the declaration of %1 is not read").arg(f.table));
        declaration.insert(end,
            QStringLiteral(", CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                .arg(f.name, f.columns, f.refTable, f.refColumns));
    }
    if (declarations.isEmpty())
        return {};
    const int version = c.SelectValue(QStringLiteral("PRAGMA ZOLT.schema_version")).toInt();
    QStringList out { QStringLiteral("PRAGMA writable_schema = ON") };
    for (auto it = declarations.cbegin(); it != declarations.cend(); ++it)
        out << QStringLiteral("update ZOLT.sqlite_master set sql = %1 where type = 'table' and upper(name) = %2")
                   .arg(Dialect::quoteText(it.value()), Dialect::quoteText(it.key().toUpper()));
    out << QStringLiteral("PRAGMA ZOLT.schema_version = %1").arg(version + 1)
        << QStringLiteral("PRAGMA writable_schema = OFF")
        // A key that names no unique column of its table would fail every later write to it; it fails here instead.
        << QStringLiteral("PRAGMA ZOLT.foreign_key_check");
    return out;
}

// Columns of one table given new widths.
QStringList resize(TDMR &dmr, const Dialect &d, const char *table, const std::vector<NewType> &types)
{
    const QString name = QString::fromLatin1(table);
    if (d.engine() == Dialect::Engine::SQLite)
        return rewriteDeclarations(*dmr.dbConnection(), name, types);
    QStringList statements;
    for (const NewType &t : types)
        statements << d.modifyColumn(name, QString::fromLatin1(t.column), QString::fromLatin1(t.type));
    return statements;
}

Build resized(const char *table, std::vector<NewType> types)
{
    return [table, types = std::move(types)](TDMR &dmr, const Dialect &d) { return resize(dmr, d, table, types); };
}

QString sql(const char *text)
{
    return QString::fromUtf8(text);
}

Build stmts(std::function<QStringList(const Dialect &)> f)
{
    return [f = std::move(f)](TDMR &, const Dialect &d) { return f(d); };
}

// The server's foreign keys of the rows that bill or credit by a service that it does not have yet.
QList<DbSchema::ForeignKey> serviceKeysMissing(TADOConnection &c, const Dialect &d)
{
    static const char *const names[]
        = { "FK_PAYMENT_TO_SERV", "FK_SUBSCR_SERV_TO_SERV", "FK_SUBSCR_HIST_TO_SERV", "FK_SINGLE_SERV_TO_SERV" };
    QList<DbSchema::ForeignKey> missing;
    for (const DbSchema::ForeignKey &f : DbSchema::foreignKeys())
        if (std::any_of(std::begin(names), std::end(names), [&](const char *n) { return f.name == QLatin1String(n); })
            && !d.constraintExists(c, f.table, f.name))
            missing << f;
    return missing;
}

// The widths of the director's and the accountant's phones.
const std::vector<NewType> phoneWidths = {{"DIRECT_PHONE", "VARCHAR2(40)"}, {"BUH_PHONE", "VARCHAR2(40)"}};

std::vector<Step> upgradeSteps()
{
    std::vector<Step> s;
    s.push_back({1, tableMissing("TMP_CUST_BALANCE"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "TMP_CUST_BALANCE")};
                 })});
    s.push_back({2, columnMissing("SUBSCR_HIST", "CONTRACT_TILL"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "SUBSCR_HIST", "CONTRACT_TILL")}; })});
    s.push_back({3, columnMissing("SUBSCR_HIST", "SMARTCARD_ID"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "SUBSCR_HIST", "SMARTCARD_ID")}; })});
    s.push_back({4, columnMissing("SERV", "NOTICE"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "SERV", "NOTICE"), add(d, "SERV", "IS_DTV_PACKAGE"),
                                        add(d, "SERV", "DTV_PACKAGE_CODE")};
                 })});
    s.push_back({5, tableMissing("SMARTCARD"), stmts([](const Dialect &d) { return QStringList{create(d, "SMARTCARD")}; })});
    s.push_back({6, tableMissing("CUSTOMER_SMARTCARDS"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "CUSTOMER_SMARTCARDS"), fk(d, "FK_SMARTCARD_REF_CUSTOMERSMART"),
                                        fk(d, "FK_CUSTOMER_REF_CUSTSMARTCARD")};
                 })});
    s.push_back({7, tableMissing("DTV_PROVIDER"),
                 stmts([](const Dialect &d) { return QStringList{create(d, "DTV_PROVIDER")}; })});
    s.push_back({8, rowMissing("DTV_PROVIDER", "DTV_PROVIDER_ID", 0), stmts([](const Dialect &) {
                     return QStringList{sql("insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) "
                                            "values (0, null, '0')")};
                 })});
    s.push_back({9, columnMissing("SMARTCARD", "DTV_PROVIDER_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "SMARTCARD", "DTV_PROVIDER_ID"), fk(d, "FK_DTVPROVIDER_REF_SMARTCARD")};
                 })});
    s.push_back({10, columnMissing("MAIN_CFG", "DTV_PROVIDER_ID"), stmts([](const Dialect &d) {
                      return QStringList{add(d, "MAIN_CFG", "DTV_PROVIDER_ID"), fk(d, "FK_DTVPROVIDER_REF_MAINCFG")};
                  })});
    const char *const customerNames[] = {"FIRSTNAME", "MIDLENAME", "TAX_NO", "IS_COMPANY"};
    for (int i = 0; i < 4; ++i) {
        const char *column = customerNames[i];
        s.push_back({11 + i, columnMissing("CUSTOMER", column),
                     stmts([column](const Dialect &d) { return QStringList{add(d, "CUSTOMER", column)}; })});
    }
    s.push_back({15, tableMissing("DB_VERSION"),
                 stmts([](const Dialect &d) { return QStringList{create(d, "DB_VERSION")}; })});
    // The rows the steps do not have to change stay as they are: the customers' codes are the card's to write,
    // and a second form of them written here would live beside the card's.
    s.push_back({16, tableMissing("SERV_PACKAGE"), stmts([](const Dialect &d) {
                     return QStringList{
                         create(d, "SERV_PACKAGE"),
                         sql("insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) "
                             "select SERV_ID, COALESCE(SERV_DESCR, '-') from ZOLT.SERV where SERVTYPE_ID = 0"),
                         sql("insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (-1, '-')"),
                         add(d, "SERV", "SERV_PACKAGE_ID"),
                         sql("update ZOLT.SERV set SERV_PACKAGE_ID = COALESCE(CHILDSERV_ID, SERV_ID)"),
                         fk(d, "FK_SERV_SERVPACKAGE")};
                 })});
    s.push_back({17, columnMissing("CUSTOMER", "PASP_NO"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "CUSTOMER", "PASP_NO"), add(d, "CUSTOMER", "PASP_DATE"),
                                        add(d, "CUSTOMER", "PASP_ORG")};
                 })});
    s.push_back({18, columnMissing("CUSTOMER", "CONTRACT_NO"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "CUSTOMER", "CONTRACT_NO")}; })});
    s.push_back({19, columnMissing("PAYMENT", "NOTICE"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "PAYMENT", "NOTICE")}; })});
    s.push_back({20, columnMissing("CUSTOMER", "NOTICE2"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "CUSTOMER", "NOTICE2")}; })});
    s.push_back({21, tableMissing("LOCATION_TYPE"), stmts([](const Dialect &d) {
                     return QStringList{
                         create(d, "LOCATION_TYPE"), index(d, "XIE1LOCATION_TYPE"), index(d, "XIE2LOCATION_TYPE"),
                         sql("insert into ZOLT.LOCATION_TYPE values (0, 'г.', 'город')"),
                         sql("insert into ZOLT.LOCATION_TYPE values (1, 'д.', 'деревня')"),
                         sql("insert into ZOLT.LOCATION_TYPE values (2, 'п.', 'поселок')")};
                 })});
    s.push_back({22, columnMissing("LOCATION", "LOCATION_TYPE_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "LOCATION", "LOCATION_TYPE_ID"), index(d, "XIF119LOCATION"),
                                        fk(d, "FK_LOCATION_LOCATIONTYPE")};
                 })});
    s.push_back({23, tableMissing("STREET_TYPE"), stmts([](const Dialect &d) {
                     QStringList out{create(d, "STREET_TYPE"), index(d, "XIE1STREET_TYPE"), index(d, "XIE2STREET_TYPE")};
                     const char *const rows[][2] = {{"-", "-"},         {"ул.", "Улица"},      {"пер.", "Переулок"},
                                                    {"пр-д.", "Проезд"}, {"пр.", "Проспект"},   {"тр.", "Тракт"},
                                                    {"б-р.", "Бульвар"}, {"туп.", "Тупик"},     {"пл.", "Площадь"},
                                                    {"ко.", "Кольцо"},   {"наб.", "Набережная"}};
                     for (int i = 0; i < 11; ++i)
                         out << QStringLiteral("insert into ZOLT.STREET_TYPE values (%1, '%2', '%3')")
                                    .arg(i)
                                    .arg(QString::fromUtf8(rows[i][0]), QString::fromUtf8(rows[i][1]));
                     return out;
                 })});
    s.push_back({24, columnMissing("STREET", "STREET_TYPE_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "STREET", "STREET_TYPE_ID"), index(d, "XIF118STREET"),
                                        fk(d, "FK_STREET_STREETTYPE")};
                 })});
    s.push_back({25, columnMissing("HOUSE", "Q_PORCH"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "HOUSE", "Q_PORCH"), add(d, "HOUSE", "CHAIRMAN_NAME"),
                                        add(d, "HOUSE", "CHAIRMAN_PHONE"), add(d, "HOUSE", "NOTICE")};
                 })});
    s.push_back({26, columnMissing("MAIN_CFG", "REPORT_LOCALE"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "MAIN_CFG", "REPORT_LOCALE")}; })});
    s.push_back({27, columnWidthIs("CUSTOMER", "PHONE_NO", 20), resized("CUSTOMER", {{"PHONE_NO", "VARCHAR2(50)"}})});
    s.push_back({28, tableMissing("EMPLOYEE"), stmts([](const Dialect &d) { return QStringList{create(d, "EMPLOYEE")}; })});
    s.push_back({29, columnMissing("SUBSCR_SERV", "NOTICE"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "SUBSCR_SERV", "NOTICE")}; })});
    s.push_back({30, columnWidthIs("COMPANY", "BANK_CODE", 3), resized("COMPANY", {{"BANK_CODE", "VARCHAR2(9)"}})});
    s.push_back({31, columnMissing("SINGLE_SERV", "NOTICE"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "SINGLE_SERV", "NOTICE")}; })});
    s.push_back({32, columnMissing("COMPANY", "LOCATION_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "COMPANY", "LOCATION_ID"), index(d, "XIF120COMPANY"),
                                        fk(d, "FK_LOCATION_TO_COMPANY")};
                 })});
    const char *const letterTypes[] = {"-", "Первичное уведомление", "Вторичное уведомление", "Исковое заявление"};
    for (int i = 0; i < 4; ++i) {
        const QString descr = QString::fromUtf8(letterTypes[i]);
        s.push_back({33 + i, rowMissing("LETTERTYPE", "LETTERTYPEID", i), stmts([i, descr](const Dialect &) {
                         return QStringList{
                             QStringLiteral("insert into ZOLT.LETTERTYPE (LETTERTYPEID, LETTERTYPEDESCR) values (%1, '%2')")
                                 .arg(i)
                                 .arg(descr)};
                     })});
    }
    s.push_back({37, columnMissing("CUSTOMER", "REF_NO"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "CUSTOMER", "REF_NO")}; })});
    s.push_back({38, columnMissing("SERV", "USE_VOYAGER"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "SERV", "USE_VOYAGER")}; })});
    s.push_back({39, columnMissing("CUSTOMER", "BIRTHDAY"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "CUSTOMER", "BIRTHDAY"), add(d, "CUSTOMER", "SEX")};
                 })});
    s.push_back({40, rowMissing("LOCATION", "LOCATION_ID", 0), stmts([](const Dialect &) {
                     return QStringList{sql("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_TYPE_ID, LOCATION_NAME) "
                                            "values (0, 0, '-')")};
                 })});
    s.push_back({41, columnMissing("AREA", "LOCATION_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "AREA", "LOCATION_ID"), index(d, "XIF121AREA"), fk(d, "FK_LOCATION_TO_AREA"),
                                        add(d, "SUBAREA", "LOCATION_ID"), index(d, "XIF122SUBAREA"),
                                        fk(d, "FK_LOCATION_TO_SUBAREA")};
                 })});
    s.push_back({42, columnMissing("STREET", "LOCATION_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "STREET", "LOCATION_ID"), index(d, "XIF123STREET"),
                                        fk(d, "FK_LOCATION_TO_STREET")};
                 })});
    s.push_back({43, columnMissing("CUSTOMER", "COMPANY_ID"), [](TDMR &dmr, const Dialect &d) {
                     bool ok = false;
                     int company = dmr.GetCfgCompanyId().toInt(&ok);
                     if (!ok || company < 0)
                         company = 1;
                     return QStringList{d.addColumn(QStringLiteral("CUSTOMER"), QStringLiteral("COMPANY_ID"),
                                                    QStringLiteral("%1 DEFAULT %2 NOT NULL")
                                                        .arg(d.columnType(QStringLiteral("NUMBER(10)")))
                                                        .arg(company)),
                                        index(d, "XIF123CUSTOMER"), fk(d, "FK_COMPANY_TO_CUSTOMER")};
                 }});
    s.push_back({44, columnMissing("COMPANY", "ERIP"), [](TDMR &dmr, const Dialect &d) {
                     return resize(dmr, d, "COMPANY", phoneWidths) << add(d, "COMPANY", "ERIP");
                 }});
    s.push_back({45, columnMissing("COMPANY", "POST_PATH_IN"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "COMPANY", "POST_PATH_IN")}; })});
    s.push_back({46, columnMissing("COMPANY", "POST_PATH_OUT"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "COMPANY", "POST_PATH_OUT")}; })});
    s.push_back({47, columnWidthIs("CUSTOMER", "CUST_STATE", 2), resized("CUSTOMER", {{"CUST_STATE", "NUMBER(10)"}})});
    s.push_back({48, tableMissing("SINGLE_SERVICE_TARIF"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "SINGLE_SERVICE_TARIF"),
                                        sql("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, PRICE, "
                                            "SERVICE_NAME, MEASURE_ID) values (1, 0, 'Корректировка баланса', 1)")};
                 })});
    s.push_back({49, tableMissing("CUSTOMER_SERVICE"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "CUSTOMER_SERVICE"), fk(d, "FK_CUSTOMER_SERVICE_TO_CUSTOMER"),
                                        fk(d, "FK_CUSTOMER_SERVICE_TO_SS_TARIF"), index(d, "XIF1_CUSTOMER_SERVICE"),
                                        index(d, "XIF2_CUSTOMER_SERVICE"), index(d, "XIF3_CUSTOMER_SERVICE")};
                 })});
    s.push_back({50, tableMissing("REQUEST_TYPE"),
                 stmts([](const Dialect &d) { return QStringList{create(d, "REQUEST_TYPE")}; })});
    s.push_back({51, tableMissing("FIX_TYPE"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "FIX_TYPE"),
                                        sql("insert into ZOLT.FIX_TYPE (FIX_TYPE_ID, FIX_TYPE_NAME) values (0, '-')")};
                 })});
    s.push_back({52, tableMissing("SUPPORT_REQUEST"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "SUPPORT_REQUEST"), fk(d, "FK_SUPPORT_REQUEST_TO_CUSTOMER"),
                                        fk(d, "FK_SUPPORT_REQUEST_TO_REQUEST_TYPE"), fk(d, "FK_SUPPORT_REQUEST_TO_FIX_TYPE"),
                                        index(d, "XIF1_SUPPORT_REQUEST"), index(d, "XIF2_SUPPORT_REQUEST"),
                                        index(d, "XIF3_SUPPORT_REQUEST"), index(d, "XIF4_SUPPORT_REQUEST")};
                 })});
    s.push_back({53, columnWidthIs("SERV", "CHILDSERV_ID", 10), resized("SERV", {{"CHILDSERV_ID", "NUMBER(5)"}})});
    s.push_back({54, columnMissing("CUSTOMER", "PASSW"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "CUSTOMER", "PASSW")}; })});
    s.push_back({55, tableMissing("CUSTOMER_TOKEN"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "CUSTOMER_TOKEN"), index(d, "XIF1CUSTOMER_TOKEN"),
                                        fk(d, "FK_CUSTOMER_REF_CUSTTOKEN")};
                 })});
    s.push_back({56, tableMissing("CUST_DOC"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "CUST_DOC"), index(d, "XIF1CUST_DOC_CUSTOMER_ID")};
                 })});
    s.push_back({57, tableMissing("TEAM"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "TEAM"),
                                        sql("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (1, '-')")};
                 })});
    s.push_back({58, tableMissing("TICKET"), stmts([](const Dialect &d) {
                     return QStringList{
                         create(d, "TICKET_STATUS"),
                         sql("insert into ZOLT.TICKET_STATUS values (1, 'План')"),
                         sql("insert into ZOLT.TICKET_STATUS values (2, 'В работе')"),
                         sql("insert into ZOLT.TICKET_STATUS values (3, 'Выполнена')"),
                         sql("insert into ZOLT.TICKET_STATUS values (4, 'Отмена')"),
                         create(d, "TICKET_CAUSE"),
                         sql("insert into ZOLT.TICKET_CAUSE values (1, 'Неисправна сеть КТВ')"),
                         create(d, "TICKET"),
                         fk(d, "FK_TICKET_TO_TEAM"),
                         fk(d, "FK_TICKET_TO_TICKET_CAUSE")};
                 })});
    s.push_back({59, tableMissing("PLAN_TIME"), stmts([](const Dialect &d) {
                     QStringList out{create(d, "PLAN_TIME")};
                     // Half hours from 9:00 to 13:00 and from 14:00 to 16:00; the lunch hour is left out.
                     for (int minutes = 9 * 60; minutes < 16 * 60; minutes += 30) {
                         if (minutes >= 13 * 60 && minutes < 14 * 60)
                             continue;
                         const auto hhmm = [](int m) {
                             return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10,
                                                                                                   QLatin1Char('0'));
                         };
                         out << QStringLiteral("insert into ZOLT.PLAN_TIME (START_TIME, END_TIME) values ('%1', '%2')")
                                    .arg(hhmm(minutes), hhmm(minutes + 30));
                     }
                     return out;
                 })});
    s.push_back({60, tableMissing("PROFESSION"), stmts([](const Dialect &d) {
                     return QStringList{create(d, "PROFESSION"),
                                        sql("insert into ZOLT.PROFESSION (PROFESSION_ID, PROFESSION_NAME) values (1, '-')")};
                 })});
    s.push_back({61, columnMissing("EMPLOYEE", "PROFESSION_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "EMPLOYEE", "PROFESSION_ID"), fk(d, "FK_EMPLOYEE_TO_PROFESSION")};
                 })});
    s.push_back({62, columnMissing("EMPLOYEE", "TEAM_ID"), stmts([](const Dialect &d) {
                     return QStringList{add(d, "EMPLOYEE", "TEAM_ID"), fk(d, "FK_EMPLOYEE_TO_TEAM")};
                 })});
    s.push_back({63, columnMissing("EMPLOYEE", "FULLNAME"),
                 stmts([](const Dialect &d) { return QStringList{add(d, "EMPLOYEE", "FULLNAME")}; })});
    s.push_back({64, rowMissing("AREA", "AREA_ID", 0),
                 stmts([](const Dialect &) { return QStringList{sql("insert into ZOLT.AREA (AREA_ID) values (0)")}; })});
    s.push_back({65, constraintPresent("SUBSCR_HIST", "FK_ACT_SERV_ID"), stmts([](const Dialect &) {
                     return QStringList{sql("ALTER TABLE ZOLT.SUBSCR_HIST DROP CONSTRAINT FK_ACT_SERV_ID")};
                 })});
    s.push_back({66, constraintPresent("SUBSCR_HIST", "FK_DISACTSERV_ID"), stmts([](const Dialect &) {
                     return QStringList{sql("ALTER TABLE ZOLT.SUBSCR_HIST DROP CONSTRAINT FK_DISACTSERV_ID")};
                 })});
    s.push_back({67, columnWidthIs("COMPANY", "TAX_CODE", 20), resized("COMPANY", {{"TAX_CODE", "VARCHAR2(30)"}})});
    // A database whose operator made a source 0 of its own keeps it.
    s.push_back({68, rowMissing("PAYSOURCE", "PAYSOURCE_ID", DbSchema::RegisterPaySourceId), stmts([](const Dialect &) {
                     return QStringList{QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, "
                                                       "LEAK_PRC, TAX_PRC) values (%1, '%2', 0, 0)")
                                            .arg(DbSchema::RegisterPaySourceId)
                                            .arg(DbSchema::RegisterPaySourceName)};
                 })});
    // An embedded database brought past step 44 before its declarations were rewritten kept the old phone widths.
    s.push_back({69, [](TDMR &dmr, const Dialect &d, TADOConnection &c) {
                     return columnWidthIs("COMPANY", "DIRECT_PHONE", 20)(dmr, d, c)
                            || columnWidthIs("COMPANY", "BUH_PHONE", 20)(dmr, d, c);
                 },
                 resized("COMPANY", phoneWidths)});
    // Several users take new keys at once: on the server each key comes from a sequence of its own, which starts
    // past the keys the database holds already. The embedded engine takes one writer at a time and keeps the
    // greatest key plus one.
    s.push_back({70,
                 [](TDMR &, const Dialect &d, TADOConnection &c) {
                     if (d.engine() != Dialect::Engine::PostgreSQL)
                         return false;
                     QStringList names;
                     for (const DbSchema::KeySequence &k : DbSchema::keySequences())
                         names << Dialect::quoteText(k.name.toLower());
                     return c.SelectValue(QStringLiteral("select count(*) from information_schema.sequences where "
                                                         "sequence_schema = 'zolt' and sequence_name in (%1)")
                                              .arg(names.join(QLatin1Char(','))))
                                .toInt()
                            < names.size();
                 },
                 [](TDMR &, const Dialect &) {
                     QStringList out;
                     for (const DbSchema::KeySequence &k : DbSchema::keySequences())
                         out << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS zolt.%1").arg(k.name.toLower())
                             << QStringLiteral("select setval('zolt.%1', cast(greatest(coalesce((select max(%2) from ZOLT.%3), 0), 0) "
                                               "+ 1 as bigint), false)")
                                    .arg(k.name.toLower(), k.column, k.table);
                     return out;
                 }});
    // The embedded database declares the foreign keys the server declares, so that a deletion the server refuses
    // is refused there too.
    s.push_back({ 80,
        [](TDMR &, const Dialect &d, TADOConnection &c) {
            return d.engine() == Dialect::Engine::SQLite && !undeclaredForeignKeys(c).isEmpty();
        },
        [](TDMR &dmr, const Dialect &d) { return declareForeignKeys(*dmr.dbConnection(), d); } });
    // Every cabinet sign-in deletes the expired tokens: found by their expiry, not by reading the whole table.
    s.push_back({90, always(), stmts([](const Dialect &d) { return QStringList{index(d, "XIE1CUSTOMER_TOKEN")}; })});
    // A long register is matched against every customer. On the server each transaction that changes who holds
    // which account notes itself, so that the customers read for one register serve the next ones as long as no
    // such change has become visible since; a transaction notes itself once, and no workplace waits for another's
    // note.
    s.push_back({ 91,
        [](TDMR &, const Dialect &d, TADOConnection &c) {
            return d.engine() == Dialect::Engine::PostgreSQL
                && c.SelectValue(QStringLiteral("select count(*) from pg_trigger where tgrelid = "
                                                "'ZOLT.CUSTOMER'::regclass and tgname = 'customer_accounts_changed'"))
                       .toInt()
                == 0;
        },
        stmts([](const Dialect &) {
            return QStringList { sql("CREATE TABLE IF NOT EXISTS ZOLT.CUSTOMER_CHANGES (XID xid8 not null)"),
                sql("CREATE INDEX IF NOT EXISTS XIE1CUSTOMER_CHANGES on ZOLT.CUSTOMER_CHANGES (XID)"),
                sql("CREATE OR REPLACE FUNCTION ZOLT.NOTE_CUSTOMER_CHANGE() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                    "BEGIN\n"
                    "  INSERT INTO ZOLT.CUSTOMER_CHANGES (XID) SELECT pg_current_xact_id()\n"
                    "    WHERE NOT EXISTS (SELECT 1 FROM ZOLT.CUSTOMER_CHANGES WHERE XID = pg_current_xact_id());\n"
                    "  RETURN NULL;\n"
                    "END\n"
                    "$$"),
                sql("CREATE TRIGGER customer_accounts_changed AFTER INSERT OR DELETE OR TRUNCATE "
                    "OR UPDATE OF CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS ON ZOLT.CUSTOMER "
                    "FOR EACH STATEMENT EXECUTE FUNCTION ZOLT.NOTE_CUSTOMER_CHANGE()") };
        }) });
    // The ".202" numbers become the office's. Which numbers the other workplaces have used is known nowhere: the
    // series goes on from the workplace that runs the update, and the configuration window sets a later one.
    s.push_back({ 92, tableMissing("ERIP_DOC_SERIES"), [](TDMR &dmr, const Dialect &d) {
                     const int last = dmr.EripDocSeriesStart ? std::max(0, dmr.EripDocSeriesStart()) : 0;
                     return QStringList { create(d, "ERIP_DOC_SERIES"),
                         QStringLiteral("insert into ZOLT.ERIP_DOC_SERIES (COMPANY_ID, LAST_NO) select COMPANY_ID, %1 "
                                        "from ZOLT.COMPANY where COMPANY_ID <> 0")
                             .arg(last) };
                 } });
    // The cabinet's device keys and its counts of failed sign-ins, kept in the database.
    s.push_back({ 93, tableMissing("CABINET_FAILURES"), stmts([](const Dialect &d) {
                     return QStringList { create(d, "CUSTOMER_DEVICE"), index(d, "XIF1CUSTOMER_DEVICE"),
                         create(d, "CABINET_FAILURES") };
                 }) });
    // A register document keeps the fingerprint of what its file stated, so that the same file is known again
    // however the document was corrected since.
    s.push_back({ 94, columnMissing("PAY_DOC", "REGISTER_PRINT"), stmts([](const Dialect &d) {
                     return QStringList { add(d, "PAY_DOC", "REGISTER_PRINT"), index(d, "XIE1PAY_DOC_REGISTER_PRINT") };
                 }) });
    // A queue row carries the operator's agreement to have closed months recalculated: the first closed month the
    // change that queued it was agreed to move (none: it may move no closed month).
    s.push_back({ 95, columnMissing("INVALIDCUSTDEBT", "AGREED_FROM"),
        stmts([](const Dialect &d) { return QStringList { add(d, "INVALIDCUSTDEBT", "AGREED_FROM") }; }) });
    // The rows that bill or credit by a service name it by a foreign key. The embedded engine declares them with
    // the others (step 80); the server adds them here, after naming a row that would break one.
    s.push_back({ 96,
        [](TDMR &, const Dialect &d, TADOConnection &c) {
            return d.engine() == Dialect::Engine::PostgreSQL && !serviceKeysMissing(c, d).isEmpty();
        },
        [](TDMR &dmr, const Dialect &d) {
            TADOConnection &c = *dmr.dbConnection();
            const QList<DbSchema::ForeignKey> missing = serviceKeysMissing(c, d);
            if (const QString row = rowBreaking(c, d, missing); !row.isEmpty())
                throw EDatabaseError(row);
            QStringList out;
            for (const DbSchema::ForeignKey &f : missing)
                out << DbSchema::addForeignKeyStatement(d, f.name);
            return out;
        } });
    return s;
}

} // namespace

void TDMR::CreateBaseSchema()
{
    const Dialect &d = *m_connection->SqlDialect();
    QStringList statements = d.createSchemaStatements();
    for (const DbSchema::Table &t : DbSchema::tables())
        if (t.step == 0)
            statements << DbSchema::createTableStatement(d, t);
    for (const QString &name : DbSchema::baseIndexNames())
        statements << DbSchema::createIndexStatement(d, name);
    statements << d.createSequenceStatements(DbSchema::LetterSequence);
    statements << DbSchema::baseSeedStatements();
    // Location 0 stands for "none" and is what every new address row points at.
    statements << QStringLiteral("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME) values (0, '-')");
    if (!runStep(statements))
        throw EDatabaseError(m_lastUpgradeError);
}

bool TDMR::runStep(const QStringList &statements)
{
    // A step is one transaction: when a statement fails, the step leaves nothing half-done.
    StartTransactionIfNone();
    for (const QString &statement : statements) {
        if (statement.isEmpty()) // the engine has nothing to do for this form
            continue;
        if (!ExecSqlScript(statement)) {
            m_lastUpgradeError = QStringLiteral("Ошибка обновления структуры БД: ") + statement;
            return false;
        }
    }
    return CommitWork();
}

bool TDMR::RunUpgradeSteps(int lastStep)
{
    const Dialect &d = *m_connection->SqlDialect();
    for (const Step &step : upgradeSteps()) {
        if (step.number > lastStep)
            break;
        const bool needed = step.check(*this, d, *m_connection);
        CommitWork();
        if (!needed)
            continue;
        QStringList statements;
        try {
            statements = step.statements(*this, d);
        } catch (const Exception &e) {
            m_lastUpgradeError = QStringLiteral("Ошибка обновления структуры БД: ") + e.message();
            platformLog(LogKind::Error, m_lastUpgradeError);
            return false;
        }
        if (!runStep(statements))
            return false;
        if (step.number == 54 && InitEmptyWebPasswords)
            InitEmptyWebPasswords();
    }
    return true;
}

bool TDMR::IsDbVersionCurrent()
{
    const Dialect &d = *m_connection->SqlDialect();
    bool current = d.tableExists(*m_connection, QStringLiteral("DB_VERSION"));
    if (current)
        current = selectValue(QStringLiteral("select COUNT(*) as QRec from ZOLT.DB_VERSION where MODULE_ID = 1 "
                                             "and DB_VERSION >= :P_VER"),
                              {{QStringLiteral("P_VER"), DbSchema::CurrentVersion}})
                      .toInt()
                  >= 1;
    CommitWork();
    return current;
}

bool TDMR::StampDbVersion()
{
    const int rows = selectValue(QStringLiteral("select COUNT(*) as QRec from ZOLT.DB_VERSION where MODULE_ID = 1")).toInt();
    CommitWork();
    const TParams ver = {{QStringLiteral("VER"), DbSchema::CurrentVersion}};
    if (rows < 1)
        m_connection->Execute(QStringLiteral("insert into ZOLT.DB_VERSION (module_id, db_version) values (1, :VER)"), ver);
    else
        m_connection->Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = :VER where MODULE_ID = 1"), ver);
    CommitWork();
    return true;
}

bool TDMR::UpdateDbStructure(const QString &ownerPassword)
{
    m_lastUpgradeError.clear();
    m_keySequencesRead = false;
    if (m_connection->Connected())
        CommitWork();
    m_connection->Close();
    m_connection->SetConnectionProperty(QStringLiteral("User ID"), QString::fromLatin1(SchemaOwner));
    m_connection->SetConnectionProperty(QStringLiteral("Password"), ownerPassword);
    // The engine's words tell a wrong owner password from a database that has gone.
    QString refusal;
    try {
        m_connection->Open();
    } catch (const Exception &e) {
        refusal = e.message();
        platformLog(LogKind::Error, refusal);
    }
    if (!m_connection->Connected()) {
        m_lastUpgradeError = QStringLiteral("Нет подключения к БД владельцем схемы");
        if (m_connection->Provider() == TADOConnection::TProvider::PostgreSQL) {
            switch (ServerRefusal(refusal)) {
            case TLogonFailure::Credentials:
                m_lastUpgradeError += QStringLiteral("\rСервер не принял пароль владельца схемы %1")
                                          .arg(QLatin1String(SchemaOwner));
                break;
            case TLogonFailure::Missing:
                m_lastUpgradeError += QStringLiteral("\rБаза данных не найдена");
                break;
            case TLogonFailure::Unreachable:
                m_lastUpgradeError += QStringLiteral("\rСервер базы данных недоступен");
                break;
            default:
                break;
            }
        }
        if (!refusal.isEmpty())
            m_lastUpgradeError += QLatin1Char('\r') + refusal;
        return false;
    }

    sendToMainWindow(AMShowAnimate);
    struct HideAnimate
    {
        TDMR *self;
        ~HideAnimate() { self->sendToMainWindow(AMHideAnimate); }
    } hide{this};

    const Dialect &d = *m_connection->SqlDialect();
    // An embedded database whose rows would break a foreign key it is to be given is left as it is, before any step
    // changes it.
    if (d.engine() == Dialect::Engine::SQLite && d.tableExists(*m_connection, QStringLiteral("CUSTOMER"))) {
        const QString row = rowBreaking(*m_connection, d, undeclaredForeignKeys(*m_connection));
        CommitWork();
        if (!row.isEmpty()) {
            m_lastUpgradeError = QStringLiteral("Ошибка обновления структуры БД: ") + row;
            platformLog(LogKind::Error, m_lastUpgradeError);
            return false;
        }
    }
    // An empty database gets the tables that predate the steps first; the steps do the rest.
    if (!d.tableExists(*m_connection, QStringLiteral("CUSTOMER")))
        CreateBaseSchema();
    if (!RunUpgradeSteps(std::numeric_limits<int>::max()))
        return false;

    QStringList finish;
    // A database made before the indexes by customer existed gets them here; the close and the recalculation
    // read every table by customer.
    for (const QString &name : DbSchema::baseIndexNames())
        finish << DbSchema::createIndexStatement(d, name);
    for (const DbSchema::View &v : DbSchema::views())
        finish << d.createOrReplaceView(v.name, v.body);
    if (d.engine() == Dialect::Engine::PostgreSQL) {
        // The staff log on as roles of their own and work on the owner's tables through the group role
        // TARVIK_STAFF, made here when the server lacks it; a role outside it reads and changes nothing (the
        // grants earlier versions gave every role are taken back).
        const TParams staff = {{QStringLiteral("P_ROLE"), QString::fromLatin1(StaffRole)}};
        if (m_connection->SelectValue(QStringLiteral("select count(*) from pg_roles where rolname = :P_ROLE"), staff)
                .toInt()
            == 0)
            finish << QStringLiteral("CREATE ROLE \"%1\" NOLOGIN").arg(QLatin1String(StaffRole));
        finish << QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA zolt FROM PUBLIC")
               << QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA zolt FROM PUBLIC")
               << QStringLiteral("REVOKE ALL ON SCHEMA zolt FROM PUBLIC")
               << QStringLiteral("GRANT USAGE ON SCHEMA zolt TO \"%1\"").arg(QLatin1String(StaffRole))
               << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA zolt TO \"%1\"")
                      .arg(QLatin1String(StaffRole))
               << QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA zolt TO \"%1\"")
                      .arg(QLatin1String(StaffRole));
    }
    if (!runStep(finish))
        return false;
    m_keySequencesRead = false;
    return StampDbVersion();
}
