/*
 * Turns SQLite result codes and engine messages into the Russian text a user reads.
 * sqliteErrorText reads the last code and message from a connection and passes them to
 * sqliteMessageText. For the two damage codes it then adds the path of the attached ZOLT file.
 * sqliteMessageText tries a fixed table of anchored patterns first, then lets Russian messages
 * through unchanged, and otherwise puts a description of the primary code in front of the engine's
 * words. sqliteSaysDamaged later recognises the damage messages by the two shared texts.
 */
#include "SqliteErrors.h"

#include "DatabaseError.h"

#include <QDir>
#include <QRegularExpression>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace {

// These two texts are shared by sqliteMessageText, codeText and sqliteSaysDamaged, so the text
// returned for a damage code is exactly what sqliteSaysDamaged searches for.
const QString DamagedText = QStringLiteral("файл базы данных поврежден");
const QString NotADatabaseText = QStringLiteral("файл не является базой данных");

// The engine's messages that reach the user, word for word; "%1" takes what the engine quotes.
struct KnownMessage
{
    const char *pattern;
    const char *text;
};

// The patterns are tried in order and the first match wins. Each one is anchored at both ends,
// except "database table is locked", which has no "$" and so matches any message that begins with
// those words. Only the first capture group fills "%1".
const KnownMessage KnownMessages[] = {
    { "^UNIQUE constraint failed: (.+)$", "повторяется значение, которое должно быть единственным: %1" },
    { "^NOT NULL constraint failed: (.+)$", "не заполнено обязательное поле: %1" },
    { "^FOREIGN KEY constraint failed$", ReferenceRefusalText },
    { "^CHECK constraint failed: (.+)$", "значение не прошло проверку: %1" },
    { "^no such table: (.+)$", "нет таблицы %1" },
    { "^no such column: (.+)$", "нет столбца %1" },
    { "^near \"(.*)\": syntax error$", "синтаксическая ошибка рядом с \"%1\"" },
    { "^incomplete input$", "запрос не закончен" },
    { "^attempt to write a readonly database$", "база данных открыта только для чтения: изменения не записываются" },
    { "^database is locked$", "база данных занята другой программой" },
    { "^database table is locked", "таблица базы данных занята" },
    { "^unable to open database file$", "не удается открыть файл базы данных" },
    { "^file is not a database$", "файл не является базой данных" },
    { "^database disk image is malformed$", "файл базы данных поврежден" },
    { "^disk I/O error$", "ошибка чтения или записи диска" },
    { "^database or disk is full$", "диск заполнен" },
    { "^interrupted$", "запрос прерван" },
    { "^datatype mismatch$", "тип значения не подходит к полю" },
};

// What a result code means, for a message the table does not know.
QString codeText(int primaryCode)
{
    // Expects a primary code; an extended code has to be masked to its low byte first, as
    // sqliteMessageText does.
    switch (primaryCode) {
    case SQLITE_CONSTRAINT:
        return QStringLiteral("нарушено ограничение базы данных");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("база данных занята");
    case SQLITE_READONLY:
        return QStringLiteral("база данных открыта только для чтения");
    case SQLITE_CANTOPEN:
        return QStringLiteral("не удается открыть файл базы данных");
    case SQLITE_CORRUPT:
        return DamagedText;
    case SQLITE_NOTADB:
        return NotADatabaseText;
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения или записи диска");
    case SQLITE_FULL:
        return QStringLiteral("диск заполнен");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет доступа к базе данных");
    case SQLITE_NOMEM:
        return QStringLiteral("не хватает памяти");
    case SQLITE_TOOBIG:
        return QStringLiteral("значение слишком велико");
    case SQLITE_MISMATCH:
        return QStringLiteral("тип значения не подходит к полю");
    default:
        return QStringLiteral("ошибка базы данных");
    }
}

} // namespace

QString sqliteMessageText(int resultCode, const QString &engineMessage)
{
    // Extended codes keep the primary code in their low 8 bits, e.g. SQLITE_CONSTRAINT_UNIQUE 2067
    // (0x813) masks to 19, SQLITE_CONSTRAINT, so one case serves every variant.
    const int code = resultCode & 0xff;
    // The damage codes say all there is to say; the engine adds nothing a user can act on.
    if (code == SQLITE_CORRUPT)
        return DamagedText;
    if (code == SQLITE_NOTADB)
        return NotADatabaseText;
    // Compiled once, on the first call; later calls reuse the same regular expressions.
    static const std::vector<std::pair<QRegularExpression, QString>> known = [] {
        std::vector<std::pair<QRegularExpression, QString>> compiled;
        for (const KnownMessage &k : KnownMessages)
            compiled.emplace_back(QRegularExpression(QString::fromLatin1(k.pattern)), QString::fromUtf8(k.text));
        return compiled;
    }();
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // Trimmed so that trailing whitespace or a newline does not defeat the "$" anchors.
    const QString message = engineMessage.trimmed();
    for (const auto &[pattern, text] : known) {
        const QRegularExpressionMatch match = pattern.match(message);
        if (match.hasMatch())
            return match.lastCapturedIndex() >= 1 ? text.arg(match.captured(1)) : text;
    }
    // A message of the program's own (a function of the program that refused its argument) is Russian already.
    if (code == SQLITE_ERROR && message.contains(cyrillic))
        return message;
    // For example, SQLITE_BUSY with an empty message gives the busy text alone, and with message
    // "x" gives that text, then ": x".
    return message.isEmpty() ? codeText(code) : codeText(code) + QStringLiteral(": ") + message;
}

// A substring search, so it still recognises a message after sqliteErrorText has added the file
// name, or after other text has been put around it.
bool sqliteSaysDamaged(const QString &message)
{
    return message.contains(DamagedText) || message.contains(NotADatabaseText);
}

QString sqliteErrorText(sqlite3 *db)
{
    // sqlite3_errcode may answer an extended code, so each comparison below masks it to the
    // primary code.
    const int code = sqlite3_errcode(db);
    QString text = sqliteMessageText(code, QString::fromUtf8(sqlite3_errmsg(db)));
    if ((code & 0xff) != SQLITE_CORRUPT && (code & 0xff) != SQLITE_NOTADB)
        return text;
    // The data lives in the attached ZOLT; the main database is an empty one in memory.
    const char *file = sqlite3_db_filename(db, "ZOLT");
    // sqlite3_db_filename answers NULL when no database is attached under that name, and an empty
    // string for an in-memory or temporary one; in both cases no file is named.
    if (file && *file)
        text += QStringLiteral(" (файл %1)").arg(QDir::toNativeSeparators(QString::fromUtf8(file)));
    return text;
}
