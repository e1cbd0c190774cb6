#include "PostgresErrors.h"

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
    return serverText;
}
