#pragma once

// How a CSV cell is written so that a spreadsheet opening the file takes it as what it is: a figure as a number of
// its convention, a text as text, never as a formula it would run. Shared by the grid's CSV and the report
// engine's, which hold their cells as Unicode text and as code-page bytes.

#include <QChar>
#include <QtGlobal>

// The decimal sign of figures in a CSV whose cells are separated so: the spreadsheets that separate by ";" (the
// Russian and Belarusian ones among them) read a comma before the fraction and take a point for text.
inline char CsvDecimalSign(QChar separator)
{
    return separator == u';' ? ',' : '.';
}

// Whether a text cell beginning with this character is to be written behind an apostrophe: a spreadsheet runs a
// cell beginning with "=", "+", "-" or "@" as a formula, and some drop a leading tab or carriage return first.
template <class C> constexpr bool CsvRunsAsFormula(C first)
{
    return first == C('=') || first == C('+') || first == C('-') || first == C('@') || first == C('\t')
        || first == C('\r');
}

// A figure as a program prints one: an optional minus, the whole part (no leading zero but a lone one) either
// plain or in groups of three after blanks, and a fraction after a point or a comma. Writes it into `out` (room for
// n characters) without its grouping and with `decimal` before the fraction, and answers its length; -1 when the
// text is no figure, which it then is not for the spreadsheet either: a date, a phone number, a period "03.2024".
template <class C> qsizetype CsvFigure(const C *text, qsizetype n, char decimal, C groupBlank, C *out)
{
    const auto digit = [](C c) { return c >= C('0') && c <= C('9'); };
    qsizetype i = 0, o = 0;
    if (i < n && text[i] == C('-'))
        out[o++] = text[i++];
    const qsizetype whole = i;
    while (i < n && digit(text[i]))
        out[o++] = text[i++];
    const qsizetype lead = i - whole;
    if (lead == 0 || (lead > 1 && text[whole] == C('0')))
        return -1;
    // Groups of three after the first one of at most three digits.
    if (i < n && (text[i] == C(' ') || text[i] == groupBlank)) {
        if (lead > 3)
            return -1;
        while (i < n && (text[i] == C(' ') || text[i] == groupBlank)) {
            ++i;
            for (int k = 0; k < 3; ++k, ++i) {
                if (i >= n || !digit(text[i]))
                    return -1;
                out[o++] = text[i];
            }
        }
    }
    if (i < n && (text[i] == C('.') || text[i] == C(','))) {
        ++i;
        out[o++] = C(decimal);
        while (i < n && digit(text[i]))
            out[o++] = text[i++];
        if (out[o - 1] == C(decimal)) // no digit after the sign
            return -1;
    }
    return i == n ? o : -1;
}
