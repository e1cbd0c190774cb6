#pragma once

// Written files read back as the programs they are for read them: a spreadsheet's CSV reader and a word
// processor's view of an RTF document (its page, its paragraphs and table rows with their stops and texts).

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tarvik::test {

// The records of a CSV text: fields split at the delimiter outside quotes, a quoted field's doubled quotes made
// one, a line break inside quotes kept; CR LF or LF ends a record. A last empty line is no record.
QList<QStringList> ReadCsv(const QString &text, QChar delimiter = u';');

// A cell of a CSV file as a spreadsheet shows it on opening the file.
struct SheetCell
{
    enum Kind { Empty, Text, Number, Formula };
    Kind kind = Empty;
    QString text; // a text as shown, with the apostrophe that made it one; a formula as written
    double number = 0;
};

// The cells of a CSV text as a spreadsheet of `locale` reads them: fields as ReadCsv splits them; a field that
// parses as a number of the locale (its decimal sign, no grouping or its blank grouping) is a number; a leading
// apostrophe makes it a text, shown with the apostrophe (a spreadsheet drops it only where it is typed); a field
// beginning with "=", "+", "-" or "@", after the tabs and line breaks that the spreadsheet drops, that is no number
// is a formula it would run; anything else is text.
QList<QList<SheetCell>> ReadCsvAsSpreadsheet(const QString &text, const QLocale &locale, QChar delimiter = u';');

// One paragraph (tabbed line) or table row of an RTF body.
struct RtfLine
{
    bool table = false;
    // The texts between the line's tabs, or its cells' texts; a tabbed line's first piece is what stands before
    // its first tab.
    QStringList texts;
    // The tab stops (\tx) or the cells' right edges (\cellx), in twips, in the order written.
    QList<int> stops;
    int rowLeft = 0; // \trleft of a row, given before its cells
    int rowGap = 0; // \trgaph of a row: the room a cell leaves its text at either side
};

struct RtfDocument
{
    // The control words outside any group but the document's own (the page's: \paperw, \landscape, \margl, ...),
    // with their numbers (0 for a word without one).
    QMap<QString, int> page;
    // The paragraphs and rows that hold a text or a stop.
    QList<RtfLine> lines;
    int pageBreaks = 0;
    // Every group opened was closed and nothing followed the document's end.
    bool balanced = false;
};

// Reads an RTF file written in code page 1251: \'hh bytes, escaped characters, the font, colour and picture
// groups skipped.
RtfDocument ReadRtf(const QByteArray &bytes);

} // namespace tarvik::test
