/*
 * Reads a connection file and splits the one connection string it holds into name and value pairs.
 * readInitString decodes the file by its byte-order mark and keeps the single line that is not
 * blank, a ';' comment or a '[' header. It runs that line through parse only to raise syntax
 * errors as EDatabaseError, and returns the line itself. parse walks the string once, left to
 * right, and appends each pair in the order met.
 */
#include "UdlFile.h"

#include "DatabaseError.h"

#include <QFile>
#include <QStringDecoder>

namespace UdlFile {

namespace {

// Picks the encoding from a leading byte-order mark, FF FE for UTF-16LE and FE FF for UTF-16BE,
// and drops the mark. Anything else must be valid UTF-8, with or without its three-byte mark, or
// the file is refused.
QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (utf8.hasError())
        throw EDatabaseError(QStringLiteral("Файл подключения не является текстом в UTF-16 или UTF-8"));
    return text;
}

} // namespace

QString readInitString(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Не удается прочитать файл подключения %1: %2").arg(path, file.errorString()));
    const QString text = decode(file.readAll());
    QString init;
    // Splitting on LF alone also serves CRLF files, since trimmed removes the trailing CR.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        if (!init.isEmpty())
            throw EDatabaseError(
                QStringLiteral("В файле подключения %1 больше одной строки подключения").arg(path));
        init = line;
    }
    if (init.isEmpty())
        throw EDatabaseError(QStringLiteral("В файле подключения %1 нет строки подключения").arg(path));
    // Parsed here only so that its errors are raised now; the pairs are dropped and the caller
    // gets the raw line.
    parse(init);
    return init;
}

TConnectionProperties parse(const QString &initString)
{
    TConnectionProperties result;
    const qsizetype n = initString.size();
    qsizetype i = 0;
    // Each pass takes one segment up to the next ';'. i ends one past the separator, so empty
    // segments such as a trailing ';' or ';;' are skipped without error.
    while (i < n) {
        const qsizetype end = [&] {
            qsizetype j = i;
            while (j < n && initString.at(j) != QLatin1Char(';') && initString.at(j) != QLatin1Char('='))
                ++j;
            return j;
        }();
        const QString name = initString.mid(i, end - i).trimmed();
        if (end == n || initString.at(end) == QLatin1Char(';')) {
            // A segment with no '=' is allowed only as a bare ODBC at the very start, and it
            // stands for Provider=ODBC. "ODBC;DSN=x" gives (Provider, ODBC) and (DSN, x), while
            // the same word after another pair is raised as a name without a value.
            if (result.isEmpty() && name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
                result.append({QStringLiteral("Provider"), QStringLiteral("ODBC")});
            else if (!name.isEmpty())
                throw EDatabaseError(QStringLiteral("Ошибка в строке подключения: у \"%1\" нет значения").arg(name));
            i = end + 1;
            continue;
        }
        if (name.isEmpty())
            throw EDatabaseError(QStringLiteral("Ошибка в строке подключения: значение без имени"));
        qsizetype j = end + 1;
        while (j < n && initString.at(j) == QLatin1Char(' '))
            ++j;
        QString value;
        // A value opening with a double or single quote runs to the matching quote, and a doubled
        // quote stands for one: Password="a""b;c" gives a"b;c. Only whitespace may follow the
        // closing quote before the next ';'.
        if (j < n && (initString.at(j) == QLatin1Char('"') || initString.at(j) == QLatin1Char('\''))) {
            const QChar quote = initString.at(j++);
            bool closed = false;
            while (j < n) {
                if (initString.at(j) == quote) {
                    if (j + 1 < n && initString.at(j + 1) == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += initString.at(j++);
            }
            if (!closed)
                throw EDatabaseError(QStringLiteral("Ошибка в строке подключения: значение \"%1\" не закрыто кавычкой")
                                         .arg(name));
            while (j < n && initString.at(j) != QLatin1Char(';')) {
                if (!initString.at(j).isSpace())
                    throw EDatabaseError(
                        QStringLiteral("Ошибка в строке подключения: текст после значения \"%1\" в кавычках").arg(name));
                ++j;
            }
        } else {
            // An unquoted value runs to the next ';' or the end and is trimmed, so it may contain
            // '=': A=b=c gives name A and value b=c.
            const qsizetype stop = initString.indexOf(QLatin1Char(';'), j);
            value = initString.mid(j, (stop < 0 ? n : stop) - j).trimmed();
            j = stop < 0 ? n : stop;
        }
        result.append({name, value});
        i = j + 1;
    }
    return result;
}

} // namespace UdlFile
