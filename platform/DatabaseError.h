#pragma once

#include "Exceptions.h"

#include <QObject>

// The error of the dataset layer and of every database operation: a failed connect, a refused statement, a
// malformed connection file. The message is the engine's own where the engine refused, so that it can be
// shown and logged as is.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// Raises the database error in the platform's form: the component's name and ": " in front when it has one.
[[noreturn]] inline void DatabaseError(const QString &message, const QObject *component = nullptr)
{
    const QString name = component ? component->objectName() : QString();
    throw EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

// The refusal of a text longer than its column, the same on both engines and whichever way the text would be
// written: the embedded engine would keep it whole, the server refuse it without naming the column.
inline QString TextTooLongMessage(const QString &column, int width)
{
    return QStringLiteral("Текст не записан: поле %1 вмещает не более %2 симв.").arg(column).arg(width);
}

// The refusal of a change that would leave a row naming another that is not there (a deletion of a row still
// named, a row naming one that does not exist), the same on both engines.
inline const char *const ReferenceRefusalText = "запись связана с другими записями (нарушена ссылка)";
