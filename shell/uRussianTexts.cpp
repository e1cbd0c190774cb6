#include "uRussianTexts.h"

#include <QHash>
#include <QPair>

namespace {

struct Text
{
    const char *context;
    const char *source;
    const char *russian;
};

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
};

using Key = QPair<QByteArray, QByteArray>;

const QHash<Key, QString> &table()
{
    static const QHash<Key, QString> texts = [] {
        QHash<Key, QString> t;
        for (const Text &text : Texts)
            t.insert({ QByteArray(text.context), QByteArray(text.source) }, QString::fromUtf8(text.russian));
        return t;
    }();
    return texts;
}

} // namespace

TRussianTexts::TRussianTexts(QObject *parent)
    : QTranslator(parent)
{
}

QString TRussianTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText)
        return {};
    const QByteArray group(context);
    const QByteArray source(sourceText);
    const QString text = table().value({ group, source });
    // A field asks under its own class's name for texts the dataset shares with it, and the other way round.
    if (!text.isEmpty() || (group != "TDataSet" && group != "TField"))
        return text;
    return table().value({ group == "TField" ? QByteArray("TDataSet") : QByteArray("TField"), source });
}
