/*
 * Reads exported text back the way the receiving programs would. ReadCsv splits CSV text into
 * records of fields with a small quote-state machine, and ReadCsvAsSpreadsheet sorts each field it
 * returns into empty, text, number or formula under a locale. ReadRtf walks the RTF bytes once,
 * tracking group depth; it collects decoded text pieces into paragraphs and table rows, and page
 * control words at the document's top level. The functions share no state.
 */
#include "ExportReaders.h"

#include "CodePage.h"

#include <algorithm>

namespace tarvik::test {

QList<QStringList> ReadCsv(const QString &text, QChar delimiter)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    // `any` marks that the current record has content, so "a;b\n" gives one record and "a;b"
    // without a final break still gives one.
    bool quoted = false, any = false;
    const auto endRecord = [&] {
        record << field;
        records << record;
        record.clear();
        field.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote yields one quote and skips the second; a lone quote
            // closes quoting. A quote outside opens quoting even mid-field, so a"b"c reads as abc.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            record << field;
            field.clear();
            any = true;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;
        } else if (c == u'\n') {
            endRecord();
        } else {
            field += c;
            any = true;
        }
    }
    // Emits the last record when the text has no final line break; an empty trailing line adds
    // nothing.
    if (any || !record.isEmpty())
        endRecord();
    return records;
}

QList<QList<SheetCell>> ReadCsvAsSpreadsheet(const QString &text, const QLocale &locale, QChar delimiter)
{
    QList<QList<SheetCell>> rows;
    for (const QStringList &record : ReadCsv(text, delimiter)) {
        QList<SheetCell> row;
        for (const QString &field : record) {
            SheetCell cell;
            cell.text = field;
            QString number = field;
            // Ordinary spaces become the locale's group separator, so with a no-break-space
            // separator "1 234,50" parses as 1234.5.
            number.replace(u' ', locale.groupSeparator());
            bool isNumber = false;
            const double value = locale.toDouble(number, &isNumber);
            qsizetype start = 0;
            // Leading tabs and line breaks are skipped only for the formula test, so "\t=A1" is a
            // formula.
            while (start < field.size() && (field[start] == u'\t' || field[start] == u'\r' || field[start] == u'\n'))
                ++start;
            // Order matters: the number test precedes the formula test, so "-5" is Number 5 while
            // "-x" is a Formula.
            if (field.isEmpty()) {
                cell.kind = SheetCell::Empty;
            } else if (field.startsWith(u'\'')) {
                // Only typed into a cell does the apostrophe vanish; read from a file it stays in the text shown.
                cell.kind = SheetCell::Text;
            } else if (isNumber) {
                cell.kind = SheetCell::Number;
                cell.number = value;
            } else if (start < field.size() && QStringLiteral("=+-@").contains(field[start])) {
                cell.kind = SheetCell::Formula;
            } else {
                cell.kind = SheetCell::Text;
            }
            row << cell;
        }
        rows << row;
    }
    return rows;
}

namespace {

// Only ASCII letters count, so a control word ends at the first digit, hyphen, space or symbol.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

RtfDocument ReadRtf(const QByteArray &bytes)
{
    RtfDocument doc;
    const QStringList pageWords = { "paperw", "paperh", "landscape", "margl", "margr", "margt", "margb" };
    RtfLine line;
    bool inLine = false, inRow = false;
    QByteArray piece;
    // Each tab or cell closes a piece, decoded from code page 1251 into the line's texts.
    const auto flushPiece = [&] {
        line.texts << CP1251ToQString(piece);
        piece.clear();
    };
    const auto endLine = [&] {
        // A line is kept only if a \pard or \trowd opened it and it has a stop or a non-empty
        // text.
        const bool empty = line.stops.isEmpty()
            && std::all_of(line.texts.cbegin(), line.texts.cend(), [](const QString &t) { return t.isEmpty(); });
        if (inLine && !empty)
            doc.lines << line;
        line = RtfLine();
        inLine = false;
    };
    int depth = 0;
    bool ended = false, trailing = false;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        // After the outermost group closes, any byte other than a space or line break makes the
        // document unbalanced.
        if (ended) {
            trailing = trailing || (c != '\r' && c != '\n' && c != ' ');
            continue;
        }
        if (c == '{') {
            // The font, colour and picture tables are no text of the page.
            const QByteArray next = bytes.mid(i + 1, 10);
            if (next.startsWith("\\fonttbl") || next.startsWith("\\colortbl") || next.startsWith("\\pict")
                || next.startsWith("\\*")) {
                int skip = 1;
                qsizetype j = i + 1;
                for (; j < n && skip > 0; ++j) {
                    if (bytes[j] == '\\')
                        ++j;
                    else if (bytes[j] == '{')
                        ++skip;
                    else if (bytes[j] == '}')
                        --skip;
                }
                i = j - 1;
                continue;
            }
            ++depth;
            continue;
        }
        if (c == '}') {
            if (--depth == 0)
                ended = true;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            piece += c;
            continue;
        }
        // A backslash as the last byte ends the scan.
        if (i + 1 >= n)
            break;
        const char s = bytes[i + 1];
        if (s == '\\' || s == '{' || s == '}') {
            piece += s;
            ++i;
            continue;
        }
        if (s == '\'') {
            // Two hex digits give one raw byte. i += 3 plus the loop's step passes the backslash,
            // the quote and both digits.
            piece += char(bytes.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
            continue;
        }
        // Other control symbols are dropped together with their character.
        if (!isLetter(s)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && isLetter(bytes[j]))
            ++j;
        const QString word = QString::fromLatin1(bytes.mid(i + 1, j - i - 1));
        qsizetype k = j;
        if (k < n && bytes[k] == '-')
            ++k;
        while (k < n && bytes[k] >= '0' && bytes[k] <= '9')
            ++k;
        const int value = bytes.mid(j, k - j).toInt();
        // One space after a word or its number is its delimiter and is consumed. "\cellx1200 A"
        // gives word cellx and value 1200, and the next byte read is A.
        i = k < n && bytes[k] == ' ' ? k : k - 1;
        if (depth == 1 && pageWords.contains(word))
            doc.page[word] = value;
        // inRow makes \pard and \par ignored until \row, so a row's cells stay on one line.
        if (word == QLatin1String("trowd")) {
            endLine();
            line.table = true;
            inLine = inRow = true;
        } else if (word == QLatin1String("pard") && !inRow) {
            endLine();
            inLine = true;
        } else if (word == QLatin1String("cellx") || word == QLatin1String("tx")) {
            line.stops << value;
        } else if (word == QLatin1String("trleft")) {
            // A word processor takes the row's left among the row's properties, before its cells: one after them
            // lays the cells out at other widths.
            if (line.stops.isEmpty())
                line.rowLeft = value;
        } else if (word == QLatin1String("trgaph")) {
            line.rowGap = value;
        } else if (word == QLatin1String("tab") || word == QLatin1String("cell")) {
            flushPiece();
        } else if (word == QLatin1String("line")) {
            piece += '\n';
        } else if (word == QLatin1String("par") && !inRow) {
            // The pending piece is kept only while a line is open; outside one, endLine discards
            // it.
            if (inLine)
                flushPiece();
            endLine();
        } else if (word == QLatin1String("row")) {
            endLine();
            inRow = false;
        } else if (word == QLatin1String("page")) {
            ++doc.pageBreaks;
        }
    }
    doc.balanced = ended && !trailing && depth == 0;
    return doc;
}

} // namespace tarvik::test
