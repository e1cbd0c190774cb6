#pragma once

#include <QString>

struct sqlite3;

// The engine's message for the last failure on `db`, in Russian (sqliteMessageText). A damaged database file is
// named in it: the user who reads that the file is damaged must learn which file to restore, and the engine's own
// words do not say.
QString sqliteErrorText(sqlite3 *db);

// The engine's message for a failure with its result code, as the user reads it: the engine's usual messages in
// Russian word for word (the names they quote kept), any other after what its code means.
QString sqliteMessageText(int resultCode, const QString &engineMessage);

// Whether a message of sqliteMessageText says that the file is damaged or is no database.
bool sqliteSaysDamaged(const QString &message);
