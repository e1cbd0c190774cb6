#include "PostgresErrors.h"

#include <QHash>
#include <QRegularExpression>

QString postgresMessageText(const QString &sqlState, const QString &serverText, const QString &constraint,
    const QString &table, const QString &column)
{
    const QString named = constraint.isEmpty() ? QString() : QStringLiteral(": %1").arg(constraint);
    if (sqlState == QLatin1String("23505"))
        return QStringLiteral("повторяется значение, которое должно быть единственным") + named;
    // Said as the embedded engine says it, with the names as the program writes them.
    if (sqlState == QLatin1String("23502") && !column.isEmpty())
        return QStringLiteral("не заполнено обязательное поле: %1")
            .arg(table.isEmpty() ? column.toUpper() : table.toUpper() + QLatin1Char('.') + column.toUpper());
    if (sqlState == QLatin1String("40P01"))
        return QStringLiteral("изменение не записано: две программы ждали друг друга; повторите его");
    if (sqlState == QLatin1String("40001"))
        return QStringLiteral("изменение не записано: эти данные одновременно изменила другая программа; повторите его");
    if (sqlState == QLatin1String("55P03"))
        return QStringLiteral("база данных занята другой программой");
    // A figure, text or date past what its column keeps: the embedded engine keeps such values, so these come from
    // the server alone and would otherwise reach the operator in its English.
    if (sqlState == QLatin1String("22003"))
        return QStringLiteral("число больше, чем помещается в поле базы данных");
    if (sqlState == QLatin1String("22001"))
        return QStringLiteral("текст длиннее, чем помещается в поле базы данных");
    if (sqlState == QLatin1String("22008"))
        return QStringLiteral("дата вне пределов, которые хранит база данных");
    if (sqlState == QLatin1String("22012"))
        return QStringLiteral("деление на ноль");
    if (sqlState == QLatin1String("22P02"))
        return QStringLiteral("тип значения не подходит к полю");
    // A role that was not given the program's data, or had them taken away while it worked, is told what it may not
    // use.
    if (sqlState == QLatin1String("42501")) {
        static const QRegularExpression denied(
            QStringLiteral("permission denied for (table|view|sequence|schema|function) \"?([^\"\\s]+)"));
        static const QHash<QString, QString> kinds = { { QStringLiteral("table"), QStringLiteral("таблицу") },
            { QStringLiteral("view"), QStringLiteral("представление") },
            { QStringLiteral("sequence"), QStringLiteral("последовательность") },
            { QStringLiteral("schema"), QStringLiteral("схему") },
            { QStringLiteral("function"), QStringLiteral("функцию") } };
        const QRegularExpressionMatch m = denied.match(serverText);
        if (!m.hasMatch())
            return QStringLiteral("нет прав на это действие в базе данных");
        return QStringLiteral("нет прав на %1 %2 в базе данных")
            .arg(kinds.value(m.captured(1)), m.captured(2).toUpper());
    }
    return serverText;
}
