/*
 * Two QTranslator subclasses serve fixed translation tables built into the program. TRussianTexts
 * turns English texts of Qt and of the program's own classes into Russian, and TEnglishTexts turns
 * the Russian texts of a few boxes into English. Each table is an array of context, source and
 * translation triples. On its first lookup, each array becomes a hash keyed by the context and
 * source bytes. A missed lookup returns an empty string, which QTranslator takes as "no
 * translation", so the caller keeps its source text. TRussianTexts also lets TDataSet and TField
 * find each other's entries.
 */
#include "uRussianTexts.h"

#include <QHash>
#include <QPair>

namespace {

// All three point at string literals, so an entry owns nothing and stays valid for the whole run.
struct Text
{
    const char *context;
    const char *source;
    // The text that translate returns, read as UTF-8.
    const char *russian; // the translation (English in the English texts)
};

// A key matches only when its context and source are byte-for-byte what the caller passes. For
// example, the E102 source contains a typographic apostrophe, so the caller must pass that same
// character. Placeholders must survive in the translation, though their order may change. The
// TField entry turns "'abc' is not a valid integer value for field 'Qty'" into "'abc' -
// недопустимое значение поля 'Qty' (целое число)", with "integer" translated through its own
// entry.
const Text Texts[] = {
    // The file dialogs' type column and the names of kinds of entries.
    { "QAbstractFileIconProvider", "Folder", "Папка" },
    { "QAbstractFileIconProvider", "File Folder", "Папка" },
    { "QAbstractFileIconProvider", "%1 File", "Файл %1" },
    { "QAbstractFileIconProvider", "File", "Файл" },
    { "QAbstractFileIconProvider", "Drive", "Диск" },
    { "QAbstractFileIconProvider", "Alias", "Ярлык" },
    { "QAbstractFileIconProvider", "Shortcut", "Ярлык" },

    // The datasets: what a user meets while typing and storing rows.
    { "TDataSet", "Field '%1' must have a value", "Поле '%1' должно быть заполнено" },
    { "TDataSet", "Field '%1' cannot be modified", "Поле '%1' изменять нельзя" },
    { "TDataSet", "%1 is not a valid value for field '%2'. The allowed range is %3 to %4",
        "%1 - недопустимое значение поля '%2'. Допустимы значения от %3 до %4" },
    { "TDataSet", "Cannot modify a read-only dataset", "Эти данные открыты только для чтения" },
    { "TDataSet", "Cannot perform this operation on an empty dataset", "В списке нет ни одной записи" },
    { "TDataSet", "Cannot perform this operation on a closed dataset", "Данные не открыты" },
    { "TDataSet", "Cannot perform this operation on an open dataset", "Операция недопустима для открытых данных" },
    { "TDataSet", "Dataset not in edit or insert mode", "Данные не редактируются" },
    { "TDataSet", "Cannot change a record that is not the current record", "Изменить можно только текущую запись" },
    { "TDataSet", "Record not found", "Запись не найдена" },
    { "TDataSet", "Field '%1' not found", "Поле '%1' не найдено" },
    { "TDataSet", "Parameter '%1' not found", "Параметр '%1' не найден" },
    { "TDataSet", "Duplicate field name '%1'", "Поле '%1' повторяется" },
    { "TDataSet", "Field '%1' has no dataset", "Поле '%1' не связано с данными" },
    { "TDataSet", "Circular datalinks are not allowed", "Циклические связи данных недопустимы" },
    { "TDataSet", "Cannot execute a command on this dataset", "Эти данные не выполняют команд" },
    { "TDataSet", "Row %1: %2", "Строка %1: %2" },
    { "TField", "Invalid type conversion to DateTime in field '%1'",
        "Значение поля '%1' не преобразуется в дату и время" },
    { "TField", "'%1' is not a valid %2 value for field '%3'", "'%1' - недопустимое значение поля '%3' (%2)" },
    { "TField", "integer", "целое число" },
    { "TField", "floating point", "число" },
    { "TField", "boolean", "логическое значение" },
    { "TField", "date and time", "дата и время" },

    // A box's own words: its caption and buttons speak the language of its text.
    { "MessageService", "Warning", "Предупреждение" },
    { "MessageService", "Error", "Ошибка" },
    { "MessageService", "Information", "Информация" },
    { "MessageService", "Confirmation", "Подтверждение" },
    { "MessageService", "&Yes", "&Да" },
    { "MessageService", "&No", "&Нет" },
    { "MessageService", "Cancel", "Отмена" },
    { "MessageService", "&Abort", "&Прервать" },
    { "MessageService", "&Retry", "&Повтор" },
    { "MessageService", "&Ignore", "П&ропустить" },
    { "MessageService", "&All", "&Все" },

    // The delete questions of the grid and the navigator.
    { "TDBGridEh", "Delete record?", "Удалить запись?" },
    { "TDBGridEh", "Delete all selected records?", "Удалить все выбранные записи?" },
    { "TKyv_DBNavigator", "Delete record?", "Удалить запись?" },

    // The conditional-access server's answers and the link to it.
    { "CAS", "S000 - Success", "S000 - Выполнено" },
    { "CAS", "E100 - Invalid request", "E100 - Неверный запрос" },
    { "CAS", "E101 - Invalid SMS ID", "E101 - Неверный код системы управления абонентами" },
    { "CAS", "E102 - Error in request packet’s length", "E102 - Неверная длина пакета запроса" },
    { "CAS", "E201 - Invalid smartcard number", "E201 - Неверный номер смарткарты" },
    { "CAS", "E999 - Other errors such as database error", "E999 - Прочая ошибка (например, ошибка базы данных)" },
    { "CAS", "unknown response code:", "Неизвестный код ответа:" },
    { "CAS", "CAS connection error", "Нет соединения с сервером CAS" },

    // F1 and "Справка" where no manual lies beside the program.
    { "TfrmMain", "File : %1 not found", "Файл %1 не найден" },

    // A masked edit left with its mask unfilled.
    { "TCustomMaskEdit", "Invalid input value.  Use escape key to abandon changes",
        "Значение введено не полностью. Клавиша Esc отменяет изменения" },

    // The conversions of typed texts.
    { "Formats", "'%1' is not a valid %2", "'%1' - недопустимое значение (%2)" },
    { "Formats", "date", "дата" },
    { "Formats", "time", "время" },
    { "Formats", "date and time", "дата и время" },
    { "Formats", "floating point value", "число" },
    { "Formats", "integer value", "целое число" },

    // A report's expression that cannot be worked out, quoted in the box that names it.
    { "TfrParser", "Missing operand in expression", "В выражении не хватает операнда" },
    { "TfrParser", "Expression is too complex", "Выражение слишком сложное" },
    { "TfrParser", "Missing closing parenthesis in expression", "В выражении не закрыта скобка" },
    { "Variant", "Could not convert variant of type (%1) into type (%2)", "Значение (%1) нельзя привести к типу (%2)" },
    { "Variant", "Empty", "пусто" },
    { "Variant", "Null", "пусто" },
    { "Variant", "Boolean", "логическое" },
    { "Variant", "Integer", "целое число" },
    { "Variant", "Int64", "целое число" },
    { "Variant", "Double", "число" },
    { "Variant", "Date", "дата" },
    { "Variant", "String", "строка" },
    { "Variant", "Array Variant", "массив" },
    { "Variant", "Error", "ошибка" },
};

// The English texts of the English interface for the Russian texts of boxes that carry an English text as well,
// so that such a box reads in one language: the conditional-access server's answers come in the interface
// language, and so do the boxes that quote them.
const Text EnglishTexts[] = {
    { "CAS", "Ошибка активации карты", "Card activation error" },
    { "CAS", "Ошибка деактивации карты", "Card deactivation error" },
    { "CAS", "Ошибка деактивации карты на уровне CAS", "The CAS server did not deactivate the card" },
    { "CAS", "Сбросить метку активности карты?", "Clear the card's active mark?" },
    { "CAS", "CAS сервер не ответил за %1 с", "The CAS server did not answer within %1 s" },
    { "CAS", "Подключение не записано: база данных отказала в записи.",
        "The connection was not stored: the database refused it." },
    { "CAS", "Пакет на смарткарте %1 снова заблокирован.", "The package on smart card %1 is blocked again." },
    { "CAS", "Пакет на смарткарте %1 остался авторизован: %2\rЗаблокируйте его на этой карте вручную.",
        "The package on smart card %1 stays authorised: %2\rBlock it on this card by hand." },
    { "CAS", "Пакет \"%1\" (CAS код %2) на смарткарте %3 не заблокирован: %4\rЗаписи не удалены.",
        "Package \"%1\" (CAS code %2) on smart card %3 was not blocked: %4\rNothing was deleted." },
    { "CAS",
        "Пакет \"%1\" (CAS код %2) на смарткарте %3 остался заблокирован: %4\rАвторизуйте его на этой карте вручную: "
        "абонент за него платит.",
        "Package \"%1\" (CAS code %2) on smart card %3 stays blocked: %4\rAuthorise it on this card by hand: the "
        "customer pays for it." },
    { "CAS", "Пакеты на смарткартах авторизованы снова.", "The packages are authorised on the smart cards again." },
    { "CAS", "История подключений не удалена у %1 абонентов: пакеты на их смарткартах не заблокированы.",
        "The connection history of %1 customers was not deleted: the packages on their smart cards were not blocked." },
};

using Key = QPair<QByteArray, QByteArray>;

// Builds one hash from the half-open range. If a context and source pair repeats, insert keeps the
// later entry.
QHash<Key, QString> tableOf(const Text *begin, const Text *end)
{
    QHash<Key, QString> t;
    for (const Text *text = begin; text != end; ++text)
        t.insert({ QByteArray(text->context), QByteArray(text->source) }, QString::fromUtf8(text->russian));
    return t;
}

const QHash<Key, QString> &table()
{
    // Built once, on the first call, and that first construction is thread-safe. Every later call
    // returns the same hash.
    static const QHash<Key, QString> texts = tableOf(std::begin(Texts), std::end(Texts));
    return texts;
}

const QHash<Key, QString> &englishTable()
{
    // Kept apart from the Russian table, so the two translators never answer from each other's
    // entries.
    static const QHash<Key, QString> texts = tableOf(std::begin(EnglishTexts), std::end(EnglishTexts));
    return texts;
}

} // namespace

TRussianTexts::TRussianTexts(QObject *parent)
    : QTranslator(parent)
{
}

// The disambiguation and the count are ignored, so every plural form and disambiguation gets the
// same text.
QString TRussianTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Null input gives an empty string, which means "untranslated".
    if (!context || !sourceText)
        return {};
    const QByteArray group(context);
    const QByteArray source(sourceText);
    // value returns an empty string for a missing key, so an empty result is taken as a miss.
    const QString text = table().value({ group, source });
    // A field asks under its own class's name for texts the dataset shares with it, and the other way round.
    if (!text.isEmpty() || (group != "TDataSet" && group != "TField"))
        return text;
    // Only TDataSet and TField get a second try, under the other class's name. For example, TField
    // asking for "Field '%1' must have a value" misses under TField and finds the TDataSet entry.
    // TDataSet asking for "integer" finds the TField entry.
    return table().value({ group == "TField" ? QByteArray("TDataSet") : QByteArray("TField"), source });
}

TEnglishTexts::TEnglishTexts(QObject *parent)
    : QTranslator(parent)
{
}

// Unlike the Russian side, there is no fallback between contexts here.
QString TEnglishTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText)
        return {};
    // A Russian text with no entry comes back empty, so it stays in Russian.
    return englishTable().value({ QByteArray(context), QByteArray(sourceText) });
}
