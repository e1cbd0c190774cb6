/*
 * Keeps the register import's user texts as a fixed table of keys with their Russian wording, plus
 * an overlay of translations taken from a dictionary. LoadRegisterTexts fills the overlay by
 * asking the dictionary for each key in the table. RegisterText looks in the overlay first and
 * falls back to the table, while RussianRegisterText reads the table alone. All three share one
 * static overlay, so each load replaces whatever an earlier load left there.
 */
#include "uRegisterTexts.h"

#include <QHash>

namespace {

// One table entry: the key callers ask by and its Russian text as a UTF-8 literal, both static
// strings that outlive every lookup.
struct TText
{
    const char *key;
    const char *russian;
};

// "\r" parts a message into the lines of its box.
const TText Russian[] = {
    // Reading.
    { "badValue", "Строка %1: \"%2\" - %3." },
    { "badField", "Запись %1, поле %2: \"%3\" - %4." },
    { "notSum", "не сумма (ожидается число)" },
    { "notCount", "не количество платежей (ожидается целое число)" },
    { "notWhole", "не целое число" },
    { "notStamp", "не отметка времени (ожидается ГГГГММДДччммсс)" },
    { "notDate", "не дата (ожидается ДД.ММ.ГГГГ)" },
    { "notShortDate", "не дата (ожидается ДД.ММ.ГГ)" },
    { "notTableDate", "не дата (ожидается ГГГГММДД)" },
    { "notKopecks", "не сумма в рублях и копейках (больше двух знаков после запятой)" },
    { "sumTooLarge", "сумма больше, чем помещается в базе" },
    { "badFieldType", "В таблице \"%1\" поле %2 типа %3, а должно быть типа %4." },
    { "dbfOpenFailed", "Не удается открыть файл \"%1\": %2" },
    { "dbfNotTable", "Файл \"%1\" не является таблицей dBase" },
    { "dbfCountDiffers", "Таблица \"%1\" повреждена: в заголовке записей %2, в файле %3" },
    { "dbfBytesMore", "%1 и еще %2 байт" },
    { "dbfLengthDiffers", "Таблица \"%1\" повреждена: длина записи в заголовке %2, а поля занимают %3" },
    { "dbfNoField", "В таблице \"%1\" нет поля %2" },
    { "dbfRecordUnreadable", "Не удается прочитать запись %1 таблицы \"%2\"" },
    { "notPayment", "не платеж (нет лицевого счета или даты)" },
    { "beforeHeader", "платеж до первого документа (строки, которая начинается с \"*\")" },
    { "emptyHeader", "документ без платежей" },
    { "headerDiffers",
        "Заголовок реестра не сходится с его строками: в заголовке платежей %1 на сумму %2, в строках платежей %3 "
        "на сумму %4." },
    { "codePage",
        "Файл \"%1\" записан не в кодировке Windows-1251, а, по-видимому, в %2: отправитель и тексты реестра "
        "были бы искажены.\rПерекодируйте файл в Windows-1251 и загрузите его снова." },
    { "unknownAccount", "Ошибка: Не найден клиент с Л/C:" },
    { "sumDiffers", "Документ № %1 от %2: сумма документа %3, сумма его платежей %4" },
    { "lineNo", "Строка %1" },
    { "recordNo", "Запись %1" },
    { "notPositive", "%1, Л/C %2: сумма платежа %3 не больше нуля" },
    { "farDate", "%1, Л/C %2: дата платежа %3 отстоит от даты реестра %4 больше чем на год" },
    { "farDocDate", "Документ № %1 от %2: дата документа отстоит от сегодняшней (%3) больше чем на год" },
    { "unended", "Строка %1 не завершена: файл, возможно, обрезан" },
    // The window.
    { "openFailed", "Не удается открыть файл \"%1\"." },
    { "fileMissing", "Такого файла нет." },
    { "fileUnreadable", "Нет прав на чтение файла." },
    { "loadFailed", "Файл \"%1\" не загружен:" },
    { "showFailed", "Список платежей файла \"%1\" не показан:" },
    { "loadFirst", "Предварительно надо загрузить платежи из файла" },
    { "loadedWithError",
        "Файл \"%1\" загружен с ошибкой, платежи не добавлены. Исправьте файл и загрузите его снова." },
    { "checkAsk", "Проверьте реестр:\r%1\rДобавить платежи в базу?" },
    { "storedBefore", "Платежи из файла \"%1\" уже добавлены в базу. Добавить их еще раз?" },
    { "storedInPart",
        "Платежи из файла \"%1\" добавлены в базу не полностью: сохранено документов %2 из %3. Добавить остальные "
        "документы?" },
    { "sameNumberAsk",
        "В базе уже есть документ того же отправителя с тем же номером, но с другими платежами:\r%1\rДобавить "
        "платежи в базу?" },
    { "partlyAsk",
        "В базе уже есть те же документы с частью их платежей (остальные тогда не нашли абонента):\r%1\rДобавить "
        "документы целиком? Сохраненные платежи будут добавлены еще раз." },
    { "notStored", "Платежи не добавлены:" },
    // Storing.
    { "docName", "документ № %1 от %2" },
    { "badDocDate", "Неверная дата документа: %1" },
    { "badDocSum", "Неверная сумма документа: %1" },
    { "unknownSource", "Источник платежа %1 не найден в справочнике \"Источники платежей\"" },
    { "noRegisterSource",
        "Источник платежа %1 \"Реестры\" не найден: структура базы данных устарела. Выполните \"Сервис → "
        "Обновление структуры БД\"" },
    { "docNotStored", "Не сохранен %1: %2" },
    { "storedElsewhere", "он уже сохранен на другом рабочем месте" },
    { "customerGone", "Клиента нет в картотеке: его запись удалена на другом рабочем месте (лицевой счет %1)" },
    { "summary", "Сохранено документов: %1, платежей: %2 на сумму %3. Пропущено платежей: %4." },
    { "emptyDocs", "Не сохранено документов без платежей известным абонентам: %1." },
    // The notice the documents are stored with ("Обработан 12/12/2026 Файл r.210 ..."), as the box tells it.
    { "notice", "Обработан %1 Файл %2 %3" },
    { "noticeErip", "от %1 отпр. %2" },
    { "noticeImport", "(импорт)" },
};

// Holds only the translations that differ from their key, keyed by the Latin-1 form of the key; it
// is a function-local static, so it is built on first use and stays empty until LoadRegisterTexts
// finds a translation.
QHash<QString, QString> &loaded()
{
    static QHash<QString, QString> texts;
    return texts;
}

} // namespace

QString RegisterText(const char *key)
{
    // The key is converted the same way LoadRegisterTexts converts it, so the two match; both
    // calls to loaded() return the same hash, so comparing against its cend is valid.
    if (const auto it = loaded().constFind(QString::fromLatin1(key)); it != loaded().cend())
        return *it;
    return RussianRegisterText(key);
}

QString RussianRegisterText(const char *key)
{
    // A linear scan where the first match wins, so a key listed twice would only ever yield its
    // first text.
    for (const TText &t : Russian)
        if (qstrcmp(t.key, key) == 0)
            return QString::fromUtf8(t.russian);
    // An unknown key comes back as its own text rather than an empty string, so a missing entry
    // shows up visibly in the message.
    return QString::fromLatin1(key);
}

void LoadRegisterTexts(const std::function<QString(const QString &key)> &dictionary)
{
    // Clearing first means a null dictionary, or a dictionary lacking keys a previous one had,
    // leaves no stale translations behind.
    loaded().clear();
    // An empty std::function cannot be called; returning here leaves the overlay empty, so every
    // text reads in Russian.
    if (!dictionary)
        return;
    // Only the table's keys are asked for, so any other entries in the dictionary are never
    // loaded.
    for (const TText &t : Russian) {
        const QString key = QString::fromLatin1(t.key);
        const QString text = dictionary(key);
        // The dictionary answers with the key itself when it has no translation, and such answers
        // are not stored, so the lookup falls back to Russian. For example, if
        // dictionary("notSum") returns "notSum", nothing is stored; if it returns "not a sum",
        // that text is stored.
        if (text != key)
            loaded().insert(key, text);
    }
}
