#pragma once

#include <QString>

// The server's message for a failure as the user reads it: the refusals another session's work can cause (a key
// taken twice, two sessions waiting for each other, a lock not had), a required field left empty and a right the role
// lacks in Russian, any other as the server words it. `sqlState` is the failure's five-character code, `constraint`
// the constraint it names, `table` and `column` the ones it is about (each may be empty).
QString postgresMessageText(const QString &sqlState, const QString &serverText, const QString &constraint,
    const QString &table = QString(), const QString &column = QString());
