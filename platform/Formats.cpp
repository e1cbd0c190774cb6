/*
 * Converts between day counts (a number whose whole part counts days from 30 December 1899 and
 * whose fraction is the time of day) and Qt dates, and turns numbers and day counts into text and
 * back. Numbers are first rounded into a Decimal of at most 15 significant digits, which the
 * general, exponent, fixed, number and currency forms and the sectioned picture formats of
 * FormatFloat then lay out; dates are split into DateParts and written token by token. The parsers
 * walk the text with a Scanner, or by hand for numbers, and write their result only on success.
 * Every formatter and parser reads separators, names and orders from FormatSettings() at call
 * time, so a change there shows in the next call. The text part gives case mapping, a Russian sort
 * order and collation weights that share one primary key per character.
 */
#include "Formats.h"

#include "Exceptions.h"
#include "Services.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Day zero of the day count: 1899-12-30 counts as 0.0, so 1900-01-01 is 2.0. Built once, on the
// first call.
const QDate &dayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

// Milliseconds in a day; a time of day is its milliseconds divided by this.
constexpr qint64 MSecsPerDay = 86400000;

// The split of a date-time number into a day and the milliseconds of that day, rounded to the millisecond.
struct DayAndTime
{
    qint64 day;
    qint64 msecs;
};

// The calendar's range: 1 January of year 1 to 31 December 9999, the last day whole.
constexpr double FirstDayCount = -693593.0;
// Both bounds are day counts from dayZero: FirstDayCount is the first day allowed and
// PastLastDayCount the first day past the end, compared as integers with the rounded day.
constexpr double PastLastDayCount = 2958466.0;

// Carries the refused value in the message; splitDayCount calls it for every value it cannot
// place.
[[noreturn]] void refuseDayCount(TDateTime value)
{
    throw EConvertError(QStringLiteral("Invalid date and time value %1").arg(value));
}

DayAndTime splitDayCount(TDateTime value)
{
    // Not a number, infinite or far outside the calendar: no date to show or store.
    if (!(value > FirstDayCount - 2.0 && value < PastLastDayCount + 1.0))
        refuseDayCount(value);
    // The loose bounds above, two days before and one after, only keep NaN, infinities and huge
    // values away from the integer conversion; the exact check comes after rounding.
    const double whole = std::trunc(value);
    qint64 day = qint64(whole);
    qint64 msecs = qint64(std::llround(std::fabs(value - whole) * MSecsPerDay));
    // A fraction within half a millisecond of a whole day rounds to a full day and carries:
    // 2.9999999999 becomes day 3 at 00:00:00.000, and -2.9999999999 day -3.
    if (msecs >= MSecsPerDay) {
        msecs -= MSecsPerDay;
        day += value < 0 ? -1 : 1;
    }
    // The calendar is checked on the value rounded to the millisecond, the one that is shown: a value a hair
    // inside its first or last day may round to the day beyond.
    if (day < qint64(FirstDayCount) || day >= qint64(PastLastDayCount))
        refuseDayCount(value);
    return { day, msecs };
}

// Inverse of splitDayCount: for a negative day the fraction is subtracted, so day -1 with 21600000
// ms gives -1.25 again.
TDateTime joinDayCount(qint64 day, qint64 msecs)
{
    const double fraction = double(msecs) / MSecsPerDay;
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

} // namespace

// An invalid date gives 0.0, that is dayZero itself; 1900-01-01 gives 2.0.
TDateTime DateToDayCount(const QDate &date)
{
    return date.isValid() ? double(dayZero().daysTo(date)) : 0.0;
}

TDateTime TimeToDayFraction(const QTime &time)
{
    return time.isValid() ? double(time.msecsSinceStartOfDay()) / MSecsPerDay : 0.0;
}

// Joins the whole days from dayZero and the milliseconds of the day as joinDayCount does; an
// invalid value gives 0.0.
TDateTime DateTimeToDayCount(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    return joinDayCount(dayZero().daysTo(dateTime.date()), dateTime.time().msecsSinceStartOfDay());
}

// The time part is dropped; values outside the calendar throw EConvertError from splitDayCount.
QDate DayCountToDate(TDateTime value)
{
    return dayZero().addDays(splitDayCount(value).day);
}

// Inverse of DateTimeToDayCount to the millisecond; throws EConvertError from splitDayCount for
// values outside the calendar.
QDateTime DayCountToDateTime(TDateTime value)
{
    const DayAndTime split = splitDayCount(value);
    return QDateTime(dayZero().addDays(split.day), QTime::fromMSecsSinceStartOfDay(int(split.msecs)));
}

// Refuses years outside 1..9999 and impossible dates such as 31 February with EConvertError.
// EncodeDate(1900, 1, 1) is 2.0.
TDateTime EncodeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (year < 1 || year > 9999 || !date.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return DateToDayCount(date);
}

// Gives only the fraction of a day: EncodeTime(12, 30, 0, 0) is 45000000 / 86400000, about
// 0.520833. Any part out of range throws EConvertError.
TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
}

// ---- Decimal digits ------------------------------------------------------------------------------------------

namespace {

// A number as decimal digits: value = 0.d1d2d3... x 10^exponent. Zero has no digits. Rounding is half away from
// zero on at most 15 significant digits, so that binary noise (2.675 held as 2.67499999...) does not show.
struct Decimal
{
    // Set from the sign bit even for zero and minus zero, so callers test isZero before writing a
    // minus sign.
    bool negative = false;
    QByteArray digits;
    // Where the decimal point stands relative to the digits: digits 25 with exponent 1 is 2.5,
    // with exponent -1 it is 0.025.
    int exponent = 0;

    bool isZero() const { return digits.isEmpty(); }
};

// printf's %e is asked for this many significant digits, so no Decimal ever holds more.
constexpr int MaxDigits = 15;

// Rounds to at most `precision` significant digits and at most `decimals` digits after the point.
Decimal toDecimal(double value, int precision, int decimals = 9999)
{
    // Example: 2.675 with 2 decimals prints as 2.67500000000000e+00, giving digits 267500000000000
    // and exponent 1; keep is min(15, 1 + 2) = 3, the fourth digit 5 rounds up, and the result is
    // digits 268 with exponent 1, that is 2.68.
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0.0)
        return d;
    char buf[64];
    // %e has already rounded to 15 significant digits, which is where the binary noise of the held
    // value is dropped.
    std::snprintf(buf, sizeof buf, "%.*e", MaxDigits - 1, std::fabs(value));
    // "d.dddddddddddddde+XX"
    QByteArray digits;
    digits.append(buf[0]);
    digits.append(buf + 2, MaxDigits - 1);
    // One more than printf's exponent, since the digits are read as 0.d1d2... rather than
    // d1.d2...: 2.675 prints e+00 and gets exponent 1.
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;

    // keep is how many leading digits survive: the precision, capped by the count of digits up to
    // the wanted decimal place, exponent + decimals. A decimals of 9999 or more means no decimal
    // limit.
    int keep = std::min(std::clamp(precision, 1, MaxDigits), decimals >= 9999 ? MaxDigits : exponent + decimals);
    // A negative keep means the value lies wholly below the digit before the last wanted place, so
    // it rounds to zero: 0.0004 with 2 decimals has exponent -3 and keep -1.
    if (keep < 0)
        return d;
    d.exponent = exponent;
    // keep may be 0, as for 0.006 with 2 decimals (exponent -2); then the first digit alone
    // decides the rounding.
    bool roundUp = keep < digits.size() && digits[keep] >= '5';
    digits.truncate(keep);
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        // Every kept digit was 9 and has turned to 0: a 1 goes in front, the length stays keep,
        // and the exponent grows. 9.995 with 2 decimals keeps 999 and becomes 100 with exponent 2,
        // that is 10; 0.006 with keep 0 becomes digits 1 with exponent -1, that is 0.01.
        if (i < 0) {
            digits.prepend('1');
            digits.chop(1);
            if (digits.isEmpty())
                digits = "1";
            ++d.exponent;
        } else {
            digits[i] = char(digits[i] + 1);
        }
    }
    // Trailing zeros carry no value here; the layout functions pad again where a format asks for
    // fixed decimals.
    while (!digits.isEmpty() && digits.endsWith('0'))
        digits.chop(1);
    d.digits = digits;
    // A value rounded away to nothing is reset to exponent 0, the same form as a true zero.
    if (d.digits.isEmpty())
        d.exponent = 0;
    return d;
}

// Only reached for non-finite values; these texts do not depend on the format settings.
QString specialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Example: exponentText(5, true, 2) gives +05, and exponentText(-12, false, 0) gives -12.
QString exponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString text;
    if (exponent < 0)
        text += QLatin1Char('-');
    else if (alwaysSign)
        text += QLatin1Char('+');
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
    return text + digits;
}

// Digits before the point: "0" for a number below one.
QString integerDigits(const Decimal &d)
{
    // Digits short of the point are filled with zeros: digits 12 with exponent 4 give 1200.
    if (d.exponent <= 0)
        return QStringLiteral("0");
    QString text = QString::fromLatin1(d.digits.left(d.exponent));
    if (text.size() < d.exponent)
        text += QString(d.exponent - text.size(), QLatin1Char('0'));
    return text;
}

// Digits past the point, with the zeros a negative exponent puts in front: digits 5 with exponent
// -2 give 005, read as 0.005; empty for a whole number.
QString fractionDigits(const Decimal &d)
{
    if (d.exponent >= d.digits.size())
        return {};
    if (d.exponent >= 0)
        return QString::fromLatin1(d.digits.mid(d.exponent));
    return QString(-d.exponent, QLatin1Char('0')) + QString::fromLatin1(d.digits);
}

// Puts the separator before every group of three counted from the right: 1234567 becomes 1,234,567
// with a comma. A null separator leaves the digits as they are.
QString groupThousands(const QString &digits)
{
    const QChar sep = FormatSettings().ThousandSeparator;
    if (sep.isNull())
        return digits;
    QString text;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += sep;
        text += digits[i];
    }
    return text;
}

QString generalText(const Decimal &d, int precision, int expDigits, QChar point)
{
    // Zero is written as a bare 0, without sign or point, whatever the value's sign bit.
    if (d.isZero())
        return QStringLiteral("0");
    QString text = d.negative ? QStringLiteral("-") : QString();
    // Scientific when the integer part needs more digits than the precision or the value is below
    // 0.0001: with precision 15, 1e20 (exponent 21) gives 1E20 and 0.00001 (exponent -4) gives
    // 1E-5, while 0.0001 (exponent -3) stays 0.0001.
    if (d.exponent > precision || d.exponent < -3) {
        text += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            text += point + QString::fromLatin1(d.digits.mid(1));
        return text + QLatin1Char('E') + exponentText(d.exponent - 1, false, expDigits);
    }
    text += integerDigits(d);
    const QString fraction = fractionDigits(d);
    if (!fraction.isEmpty())
        text += point + fraction;
    return text;
}

// Always scientific, with exactly the precision's count of mantissa digits padded with zeros and a
// signed exponent: 1234.5 with precision 4 and 2 exponent digits gives 1.235E+03, and zero gives
// 0.000E+00.
QString exponentFormText(const Decimal &d, int precision, int expDigits, QChar point)
{
    const int p = std::clamp(precision, 1, MaxDigits);
    QByteArray mantissa = d.digits.leftJustified(p, '0');
    QString text = d.negative && !d.isZero() ? QStringLiteral("-") : QString();
    text += QLatin1Char(mantissa[0]);
    if (p > 1)
        text += point + QString::fromLatin1(mantissa.mid(1));
    return text + QLatin1Char('E') + exponentText(d.isZero() ? 0 : d.exponent - 1, true, expDigits);
}

// Fixed digits with exactly `digits` decimals, optionally grouped; no sign.
QString fixedBody(const Decimal &d, int digits, bool grouped, QChar point)
{
    // d was rounded to at most `digits` decimals, so the padding below only adds zeros and never
    // cuts.
    QString whole = integerDigits(d);
    if (grouped)
        whole = groupThousands(whole);
    if (digits <= 0)
        return whole;
    QString fraction = fractionDigits(d);
    fraction = fraction.leftJustified(digits, QLatin1Char('0'));
    return whole + point + fraction;
}

// Places the currency string by CurrencyFormat for non-negative values: 0 before, 1 after, 2
// before with a blank, any other value after with a blank.
QString currencyText(const QString &body, bool negative)
{
    const TFormatSettings &fs = FormatSettings();
    const QString c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0:
            return c + body;
        case 1:
            return body + c;
        case 2:
            return c + QLatin1Char(' ') + body;
        default:
            return body + QLatin1Char(' ') + c;
        }
    }
    // NegCurrFormat 8 and any value outside 0..15 take the default: minus, amount, blank, currency
    // string.
    switch (fs.NegCurrFormat) {
    case 0:
        return QLatin1Char('(') + c + body + QLatin1Char(')');
    case 1:
        return QLatin1Char('-') + c + body;
    case 2:
        return c + QLatin1Char('-') + body;
    case 3:
        return c + body + QLatin1Char('-');
    case 4:
        return QLatin1Char('(') + body + c + QLatin1Char(')');
    case 5:
        return QLatin1Char('-') + body + c;
    case 6:
        return body + QLatin1Char('-') + c;
    case 7:
        return body + c + QLatin1Char('-');
    case 9:
        return QLatin1Char('-') + c + QLatin1Char(' ') + body;
    case 10:
        return body + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11:
        return c + QLatin1Char(' ') + body + QLatin1Char('-');
    case 12:
        return c + QLatin1Char(' ') + QLatin1Char('-') + body;
    case 13:
        return body + QLatin1Char('-') + QLatin1Char(' ') + c;
    case 14:
        return QLatin1Char('(') + c + QLatin1Char(' ') + body + QLatin1Char(')');
    case 15:
        return QLatin1Char('(') + body + QLatin1Char(' ') + c + QLatin1Char(')');
    default:
        return QLatin1Char('-') + body + QLatin1Char(' ') + c;
    }
}

// ---- FormatFloat ---------------------------------------------------------------------------------------------

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Splits a picture into at most three sections at semicolons outside quotes; the quotes stay in
// the section texts for the later passes. "0;(0)" gives two sections, a format without a semicolon
// one.
QStringList splitSections(const QString &format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';') && sections.size() < 2) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// What one section asks for, found by a first pass over it.
struct SectionSpec
{
    int intPlaceholders = 0;
    int minIntDigits = 0;
    int decimals = 0;
    int minDecimals = 0;
    bool thousands = false;
    bool scientific = false;
};

// Example: "#,##0.00" gives 4 integer placeholders, a minimum of 1 integer digit (from the 0 to
// the point), 2 decimals with a minimum of 2, and grouping on. Quoted text is skipped.
SectionSpec analyseSection(const QString &s)
{
    SectionSpec spec;
    int firstIntZero = -1;
    bool afterPoint = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            const int end = s.indexOf(c, i + 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // After the point, minDecimals becomes the position of the last 0, so "0.0#" shows at
            // least one decimal and at most two.
            if (afterPoint) {
                ++spec.decimals;
                if (c == QLatin1Char('0'))
                    spec.minDecimals = spec.decimals;
            } else {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = spec.intPlaceholders;
                ++spec.intPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            spec.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
            && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            // Whatever follows E+ or E- is exponent digits or literals, so the scan stops here and
            // those zeros are not counted as placeholders.
            spec.scientific = true;
            break;
        }
    }
    // Only integer placeholders from the first 0 on are forced: "##0" forces one digit and "#"
    // none, so 0.5 under "#.##" has no integer digits at all.
    if (firstIntZero >= 0)
        spec.minIntDigits = spec.intPlaceholders - firstIntZero;
    return spec;
}

// Writes one section in two steps: it splits d into the integer and fraction digits to show,
// padded to the section's minimums, then walks the section's characters and puts digits,
// separators, exponent and literals in their places. showSign asks for a minus before the first
// digit or point, or in front when the section shows neither.
QString renderSection(const QString &s, const SectionSpec &spec, const Decimal &d, bool showSign, QChar point)
{
    const TFormatSettings &fs = FormatSettings();
    QString intText;
    QString fracText;
    int shownExponent = 0;
    // Scientific sections take as many leading digits as there are integer placeholders and shift
    // the exponent by as many: 1234.5 under "0.00E+00" is rounded to 123 with exponent 4, giving
    // 1, 23 and a shown exponent of 3, that is 1.23E+03.
    if (spec.scientific) {
        const int n = spec.intPlaceholders;
        intText = QString::fromLatin1(d.digits.left(n));
        if (!d.isZero())
            intText = intText.leftJustified(n, QLatin1Char('0'));
        fracText = QString::fromLatin1(d.digits.mid(n));
        shownExponent = d.isZero() ? 0 : d.exponent - n;
    } else {
        intText = d.exponent > 0 ? integerDigits(d) : QString();
        fracText = fractionDigits(d);
    }
    if (intText.size() < spec.minIntDigits)
        intText.prepend(QString(spec.minIntDigits - intText.size(), QLatin1Char('0')));
    if (fracText.size() < spec.minDecimals)
        fracText = fracText.leftJustified(spec.minDecimals, QLatin1Char('0'));

    QString out;
    bool signDone = !showSign;
    bool digitWritten = false;
    int placeholder = 0;
    int decimalIndex = 0;
    bool afterPoint = false;
    bool pointSeen = false;
    // extra counts integer digits beyond the placeholders when positive, or placeholders without a
    // digit when negative; all surplus digits go out at the first placeholder, and missing ones
    // leave the first placeholders empty.
    const int extra = int(intText.size()) - spec.intPlaceholders;

    // Writes the pending minus before the first digit, then the digit, then a thousands separator
    // when a multiple of three digits remains after it.
    auto writeIntDigit = [&](int index) {
        if (!signDone) {
            out += QLatin1Char('-');
            signDone = true;
        }
        out += intText[index];
        digitWritten = true;
        const int remaining = int(intText.size()) - 1 - index;
        if (spec.thousands && remaining > 0 && remaining % 3 == 0)
            out += fs.ThousandSeparator;
    };
    auto writeLiteral = [&](const QString &text) {
        // Blanks and other literals inside the integer digits wait for the first digit.
        const bool inIntegerDigits = placeholder > 0 && placeholder < spec.intPlaceholders && !afterPoint;
        if (!inIntegerDigits || digitWritten)
            out += text;
    };

    bool exponentDone = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (exponentDone && !isQuote(c)) {
            out += c;
            continue;
        }
        if (isQuote(c)) {
            const int end = s.indexOf(c, i + 1);
            writeLiteral(s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1));
            i = end < 0 ? s.size() : end;
            continue;
        }
        if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterPoint) {
            // Example: 12345 under "#,##0" has extra 1: the first placeholder writes 1 and 2, then
            // a separator since three digits remain, and the rest write 3, 4 and 5, giving 12,345.
            // For 5, extra is -3 and only the last placeholder writes.
            const int last = placeholder + extra;
            const int first = placeholder == 0 ? 0 : last;
            for (int k = std::max(first, 0); k <= last; ++k)
                writeIntDigit(k);
            ++placeholder;
            continue;
        }
        if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && afterPoint) {
            // Decimal placeholders past the fraction digits write nothing; those up to minDecimals
            // were padded with zeros above.
            if (decimalIndex < fracText.size())
                out += fracText[decimalIndex];
            ++decimalIndex;
            continue;
        }
        // The point is written only when fraction digits follow it, so 5 under "0.##" gives 5 with
        // no point. A second point is treated as a literal.
        if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            afterPoint = true;
            if (!fracText.isEmpty()) {
                if (!signDone) {
                    out += QLatin1Char('-');
                    signDone = true;
                }
                out += point;
            }
            continue;
        }
        // Commas only switch grouping on; the separators themselves are written by writeIntDigit.
        if (c == QLatin1Char(','))
            continue;
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && spec.scientific && i + 1 < s.size()
            && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            // E+ always signs the exponent and E- only when it is negative; the zeros after it, at
            // most 4 counted, give its minimum digits, so "E+00" writes 3 as +03. Everything after
            // the exponent except quoted text is copied as it stands.
            const bool alwaysSign = s[i + 1] == QLatin1Char('+');
            int zeros = 0;
            int j = i + 2;
            while (j < s.size() && s[j] == QLatin1Char('0')) {
                ++zeros;
                ++j;
            }
            out += c + exponentText(shownExponent, alwaysSign, std::min(zeros, 4));
            i = j - 1;
            exponentDone = true;
            continue;
        }
        writeLiteral(QString(c));
    }
    // A section with no digit placeholders still shows the minus of a nonzero negative value, in
    // front of its literal text.
    if (!signDone && !d.isZero())
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings().DecimalSeparator);
}

// precision is clamped to 1..18; toDecimal and exponentFormText still use at most 15 digits, while
// generalText compares the integer digits with the full precision.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, QChar decimalSeparator)
{
    if (!std::isfinite(value))
        return specialText(value);
    precision = std::clamp(precision, 1, 18);
    switch (format) {
    case ffGeneral:
        // For the general and exponent forms, digits is the minimum count of exponent digits, 0 to
        // 4.
        return generalText(toDecimal(value, precision), precision, std::clamp(digits, 0, 4), decimalSeparator);
    case ffExponent:
        return exponentFormText(toDecimal(value, precision), precision, std::clamp(digits, 0, 4), decimalSeparator);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        digits = std::clamp(digits, 0, 18);
        // A value whose integer part has more digits than the precision cannot be shown in fixed
        // form, so it falls back to the general form with no padded exponent: 1e20 with precision
        // 15 gives 1E20.
        if (toDecimal(value, precision).exponent > precision)
            return generalText(toDecimal(value, precision), precision, 0, decimalSeparator);
        // Rounds to `digits` decimals with at most 15 significant digits: 1234567.891 with 2
        // digits keeps 123456789 and, under ffNumber with a comma separator, shows 1,234,567.89.
        const Decimal d = toDecimal(value, MaxDigits, digits);
        // Minus zero and values that round to zero show no sign: -0.001 with 2 digits gives 0.00.
        const bool negative = d.negative && !d.isZero();
        const QString body = fixedBody(d, digits, format != ffFixed, decimalSeparator);
        if (format == ffCurrency)
            return currencyText(body, negative);
        return negative ? QLatin1Char('-') + body : body;
    }
    }
    return {};
}

QString FloatToStr(double value)
{
    // Most values a report shows are whole (keys, counts, sums without kopecks): below 10^15 their general form
    // is their digits, which need no decimal expansion.
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    // Zero, fractions and values from 10^15 up take the general form with 15 digits: 0.1 gives 0.1
    // and 1e20 gives 1E20.
    return FloatToStrF(value, ffGeneral, 15, 0);
}

QString FormatFloat(const QString &format, double value)
{
    return FormatFloat(format, value, FormatSettings().DecimalSeparator);
}

// Chooses a section by the value's sign, rounds as that section asks, then moves to the zero
// section if the rounded value is zero. An empty format or a non-finite value gets the general
// form instead.
QString FormatFloat(const QString &format, double value, QChar decimalSeparator)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStrF(value, ffGeneral, 15, 0, decimalSeparator);
    const QStringList sections = splitSections(format);
    // A negative value uses the second section when it is present and not empty; that section gets
    // no minus of its own, so "0;(0)" shows -5 as (5).
    int index = value < 0 && sections.size() >= 2 && !sections[1].isEmpty() ? 1 : 0;
    SectionSpec spec = analyseSection(sections[index]);
    // Fixed sections do not lay out 10^18 and above; those values fall back to the general form.
    if (!spec.scientific && std::fabs(value) >= 1e18)
        return FloatToStrF(value, ffGeneral, 15, 0, decimalSeparator);
    // A scientific section rounds to as many significant digits as it has placeholders, at least
    // one; a fixed one to its decimal places, with at most 15 significant digits.
    Decimal d = spec.scientific ? toDecimal(value, std::max(1, spec.intPlaceholders + spec.decimals))
                                : toDecimal(value, MaxDigits, spec.decimals);
    if (d.isZero()) {
        // A value that rounds to zero is shown by the zero section, or by the first one without a sign.
        index = sections.size() >= 3 && !sections[2].isEmpty() ? 2 : 0;
        // Example: -0.004 under "0.00;(0.00);nil" rounds to zero and shows nil; without a third
        // section it shows 0.00 through the first section, unsigned.
        spec = analyseSection(sections[index]);
    }
    return renderSection(sections[index], spec, d, index == 0 && d.negative && !d.isZero(), decimalSeparator);
}

namespace {

// Rounds to four decimals, half to even: 0.03125 becomes 312.5, which rounds to 312, that is
// 0.0312.
double toCurrency(double value)
{
    return roundHalfEven(value * 10000.0) / 10000.0;
}

} // namespace

QString FormatCurr(const QString &format, double value)
{
    return FormatFloat(format, toCurrency(value));
}

// precision 19 is clamped to 18 by FloatToStrF, so only the 15-digit cap of toDecimal limits the
// digits.
QString CurrToStrF(double value, TFloatFormat format, int digits)
{
    return FloatToStrF(toCurrency(value), format, 19, digits);
}

// ---- Dates and times -----------------------------------------------------------------------------------------

namespace {

struct DateParts
{
    int year, month, day, dayOfWeek; // dayOfWeek: 0 Sunday .. 6 Saturday
    int hour, minute, second, msec;
    bool hasTime;
};

// Qt numbers Monday 1 to Sunday 7; the % 7 below turns that into Sunday 0 to Saturday 6, the index
// order in which ShortDayNames and LongDayNames are read.
DateParts decode(TDateTime value)
{
    const DayAndTime split = splitDayCount(value);
    const QDate date = dayZero().addDays(split.day);
    DateParts p;
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.dayOfWeek = date.dayOfWeek() % 7;
    qint64 ms = split.msecs;
    // True for any nonzero time, even one millisecond; the c token adds the time only then.
    p.hasTime = ms != 0;
    p.msec = int(ms % 1000);
    ms /= 1000;
    p.second = int(ms % 60);
    ms /= 60;
    p.minute = int(ms % 60);
    p.hour = int(ms / 60);
    return p;
}

// Every value of a date printed in a report goes through here: its digits are written in place.
void appendPadded(QString &out, int value, int width)
{
    // Values outside 0..9999 take the general path, so a negative number is padded as
    // QString::number writes it.
    if (value < 0 || value > 9999) {
        out += QString::number(value).rightJustified(width, QLatin1Char('0'));
        return;
    }
    // Up to four digits fit, since the path above took every value over 9999. Example: 7 with
    // width 2 gives 07, and 2024 with width 2 stays 2024.
    char digits[4];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int k = n; k < width; ++k)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

// Asked at every character of a date format: a view, not a copy.
bool startsWithIgnoreCase(const QString &text, int pos, QLatin1StringView token)
{
    return QStringView(text).mid(pos, token.size()).compare(token, Qt::CaseInsensitive) == 0;
}

// Looks at the whole format outside quotes, so an am/pm token anywhere puts every h in it on the
// 12-hour clock, even one written before the token.
bool usesTwelveHourClock(const QString &format)
{
    QChar quote;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (startsWithIgnoreCase(format, i, QLatin1StringView("am/pm"))
            || startsWithIgnoreCase(format, i, QLatin1StringView("a/p"))
            || startsWithIgnoreCase(format, i, QLatin1StringView("ampm"))) {
            return true;
        }
    }
    return false;
}

// Reads the format in runs of one letter, case ignored, and writes each run's part of p; quoted
// text is copied without its quotes, / and : become the date and time separators, and letters with
// no meaning are copied. The d, t and c tokens expand the formats held in FormatSettings by
// calling this function again.
void appendDateTime(QString &out, const QString &format, const DateParts &p, int depth)
{
    const TFormatSettings &fs = FormatSettings();
    // Stops expansions nested more than two deep, so a settings format that names d, t or c ends
    // instead of recursing without end.
    if (depth > 2)
        return;
    const bool twelve = usesTwelveHourClock(format);
    QChar lastToken;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar u = c.toUpper();
        int count = 1;
        // count is the length of the run of the same letter in either case: "yyyy" gives 4, "Dd"
        // gives 2.
        while (i + count < format.size() && format[i + count].toUpper() == u)
            ++count;
        if (isQuote(c)) {
            const int end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        const char token = u.toLatin1();
        switch (token) {
        case 'Y':
            // Up to two y write the year's last two digits, padded, so 2005 under yy gives 05;
            // three or more write four digits.
            count <= 2 ? appendPadded(out, p.year % 100, 2) : appendPadded(out, p.year, 4);
            break;
        case 'M':
            // An m right after an h token means minutes; "hh:mm" works because the : is handled
            // above and leaves lastToken as it was. Otherwise m is the month: m, mm, mmm for the
            // short name, four or more for the long name.
            if (lastToken == QLatin1Char('H')) {
                count = std::min(count, 2);
                appendPadded(out, p.minute, count == 1 ? 1 : 2);
            } else if (count == 1) {
                appendPadded(out, p.month, 1);
            } else if (count == 2) {
                appendPadded(out, p.month, 2);
            } else if (count == 3) {
                out += fs.ShortMonthNames.value(p.month - 1);
            } else {
                out += fs.LongMonthNames.value(p.month - 1);
            }
            break;
        case 'D':
            // d and dd write the day, ddd and dddd the weekday names, ddddd the short date format,
            // and six or more the long date format.
            switch (count) {
            case 1:
                appendPadded(out, p.day, 1);
                break;
            case 2:
                appendPadded(out, p.day, 2);
                break;
            case 3:
                out += fs.ShortDayNames.value(p.dayOfWeek);
                break;
            case 4:
                out += fs.LongDayNames.value(p.dayOfWeek);
                break;
            case 5:
                appendDateTime(out, fs.ShortDateFormat, p, depth + 1);
                break;
            default:
                appendDateTime(out, fs.LongDateFormat, p, depth + 1);
                break;
            }
            break;
        case 'H': {
            int hour = p.hour;
            // On the 12-hour clock hour 0 shows as 12 and hour 13 as 1.
            if (twelve) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            // Runs longer than two are cut to two and the rest of the run is read again as the
            // next token, so "hhh" writes the hour twice.
            count = std::min(count, 2);
            appendPadded(out, hour, count == 1 ? 1 : 2);
            break;
        }
        case 'N':
            count = std::min(count, 2);
            appendPadded(out, p.minute, count == 1 ? 1 : 2);
            break;
        case 'S':
            count = std::min(count, 2);
            appendPadded(out, p.second, count == 1 ? 1 : 2);
            break;
        case 'Z':
            count = std::min(count, 3);
            appendPadded(out, p.msec, count == 1 ? 1 : 3);
            break;
        // t writes the short time format, tt the long one; longer runs are cut to two as for h.
        case 'T':
            count = std::min(count, 2);
            appendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, depth + 1);
            break;
        case 'C':
            // Each c is taken alone: the short date, then the long time only when the time is not
            // midnight.
            count = 1;
            appendDateTime(out, fs.ShortDateFormat, p, depth + 1);
            if (p.hasTime) {
                out += QLatin1Char(' ');
                appendDateTime(out, fs.LongTimeFormat, p, depth + 1);
            }
            break;
        case 'A':
            // am/pm and a/p copy the chosen half from the format itself, keeping its case, so
            // "AM/PM" writes AM or PM and "a/p" writes a or p; ampm writes TimeAMString or
            // TimePMString. Any other a is literal.
            if (startsWithIgnoreCase(format, i, QLatin1StringView("am/pm"))) {
                out += p.hour < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                count = 5;
            } else if (startsWithIgnoreCase(format, i, QLatin1StringView("a/p"))) {
                out += p.hour < 12 ? format.mid(i, 1) : format.mid(i + 2, 1);
                count = 3;
            } else if (startsWithIgnoreCase(format, i, QLatin1StringView("ampm"))) {
                out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                count = 4;
            } else {
                out += c;
                count = 1;
            }
            break;
        default:
            // Other characters are literal and leave lastToken as it was.
            out += c;
            count = 1;
            ++i;
            continue;
        }
        lastToken = QChar::fromLatin1(token);
        i += count;
    }
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime value)
{
    QString out;
    // An empty format means c: the short date and, when there is a time, the long time.
    appendDateTime(out, format.isEmpty() ? QStringLiteral("c") : format, decode(value), 0);
    return out;
}

QString FormatDateTime(const QString &format, const QDateTime &value)
{
    return FormatDateTime(format, DateTimeToDayCount(value));
}

QString DateTimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("c"), value);
}

QString DateToStr(TDateTime value)
{
    // ddddd expands the short date format.
    return FormatDateTime(QStringLiteral("ddddd"), value);
}

QString TimeToStr(TDateTime value)
{
    // tt expands the long time format.
    return FormatDateTime(QStringLiteral("tt"), value);
}

namespace {

// A cursor over the text being parsed; blanks between elements are skipped.
struct Scanner
{
    // A reference: the text must outlive the Scanner, as it does in the Try functions that make
    // one on their argument.
    const QString &text;
    int pos = 0;

    void skipBlanks()
    {
        while (pos < text.size() && text[pos].isSpace())
            ++pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos >= text.size();
    }
    // Answers the number of digits read (0: none).
    int number(int &value, int maxDigits = 9)
    {
        skipBlanks();
        // At most maxDigits digits are read, 9 by default, which keeps value within an int; a
        // further digit is left in place for the caller.
        int n = 0;
        value = 0;
        while (pos < text.size() && n < maxDigits && text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9')) {
            value = value * 10 + (text[pos].unicode() - '0');
            ++pos;
            ++n;
        }
        return n;
    }
    bool separator(const QString &accepted)
    {
        // Takes one character found in accepted; two separators in a row are not read as one.
        skipBlanks();
        if (pos < text.size() && accepted.contains(text[pos])) {
            ++pos;
            return true;
        }
        return false;
    }
    bool word(const QString &w)
    {
        // An empty word never matches.
        skipBlanks();
        if (!w.isEmpty() && text.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
            pos += w.size();
            return true;
        }
        return false;
    }
};

// The characters that may separate date numbers: the date separator and whatever the short date format itself
// puts between its numbers, so that "31.12.2020" reads when the format is "dd.MM.yyyy" and the separator "/".
QString dateSeparators()
{
    const TFormatSettings &fs = FormatSettings();
    QString accepted(fs.DateSeparator);
    for (QChar c : fs.ShortDateFormat) {
        // A / in the format stands for the date separator itself; letters, digits, blanks and
        // quotes are never separators.
        if (!c.isLetterOrNumber() && !c.isSpace() && !isQuote(c) && !accepted.contains(c))
            accepted += c == QLatin1Char('/') ? fs.DateSeparator : c;
    }
    return accepted;
}

enum class DateOrder { DMY, MDY, YMD };

// The first of d, m or y in the short date format, either case, fixes the order: "yyyy-MM-dd"
// gives YMD and "MM/dd/yy" MDY; a format with none of them gives DMY.
DateOrder dateOrder()
{
    for (QChar c : FormatSettings().ShortDateFormat) {
        const QChar u = c.toUpper();
        if (u == QLatin1Char('D'))
            return DateOrder::DMY;
        if (u == QLatin1Char('M'))
            return DateOrder::MDY;
        if (u == QLatin1Char('Y'))
            return DateOrder::YMD;
    }
    return DateOrder::DMY;
}

// Reads two or three numbers joined by single separators; on failure the scanner may have moved,
// so a caller that retries starts a new Scanner.
bool scanDate(Scanner &s, TDateTime &value)
{
    const QString seps = dateSeparators();
    int n1 = 0, n2 = 0, n3 = 0;
    const int l1 = s.number(n1);
    // The first two numbers and the separator between them are required: "31" alone is not a date.
    if (l1 == 0 || !s.separator(seps))
        return false;
    if (s.number(n2) == 0)
        return false;
    int l3 = 0;
    // Restoring the position gives back the blanks skipped while looking for a separator, so a
    // following time reads from where the date ended.
    const int save = s.pos;
    if (s.separator(seps)) {
        l3 = s.number(n3);
        if (l3 == 0) {
            // A trailing separator ("31.12.") is allowed; anything else is not a date.
            if (s.pos < s.text.size() && !s.text[s.pos].isSpace())
                return false;
        }
    } else {
        s.pos = save;
    }
    const DateOrder order = dateOrder();
    const int currentYear = Services::clock()->today().year();
    int year, month, day, yearDigits;
    // Two numbers are day and month, or month and day for the MDY and YMD orders, in the current
    // year: "31.12" under DMY is 31 December of this year.
    if (l3 == 0) {
        year = currentYear;
        yearDigits = 4;
        if (order == DateOrder::MDY || order == DateOrder::YMD) {
            month = n1;
            day = n2;
        } else {
            day = n1;
            month = n2;
        }
    } else {
        switch (order) {
        case DateOrder::DMY:
            day = n1;
            month = n2;
            year = n3;
            yearDigits = l3;
            break;
        case DateOrder::MDY:
            month = n1;
            day = n2;
            year = n3;
            yearDigits = l3;
            break;
        default:
            year = n1;
            month = n2;
            day = n3;
            yearDigits = l1;
            break;
        }
    }
    // One- and two-digit years are placed by TwoDigitYearCenturyWindow. With a window of 50 in
    // 2024 the base is 1974: 20 becomes 1920, below the base, so 2020; 80 becomes 1980.
    if (yearDigits <= 2) {
        const int window = FormatSettings().TwoDigitYearCenturyWindow;
        if (window > 0) {
            const int base = currentYear - window;
            year += base / 100 * 100;
            if (year < base)
                year += 100;
        } else {
            // Without a window the year joins the current century: 80 typed in 2024 is 2080.
            year += currentYear / 100 * 100;
        }
    }
    const QDate date(year, month, day);
    // QDate checks the month and day, so 31.02.2020 fails, as do years past 9999.
    if (year < 1 || year > 9999 || !date.isValid())
        return false;
    value = DateToDayCount(date);
    return true;
}

// Reads an hour with optional minutes, seconds and milliseconds, and an AM or PM word before or
// after them; the result is only the fraction of a day.
bool scanTime(Scanner &s, TDateTime &value)
{
    const TFormatSettings &fs = FormatSettings();
    // Empty AM and PM settings fall back to AM and PM, so 12-hour input stays readable.
    const QString am = fs.TimeAMString.isEmpty() ? QStringLiteral("AM") : fs.TimeAMString;
    const QString pm = fs.TimePMString.isEmpty() ? QStringLiteral("PM") : fs.TimePMString;
    int baseHour = -1;
    if (s.word(am))
        baseHour = 0;
    else if (s.word(pm))
        baseHour = 12;
    // The time separator is accepted, and : as well when the separator is another character.
    const QString seps
        = QString(fs.TimeSeparator) + (fs.TimeSeparator == QLatin1Char(':') ? QString() : QStringLiteral(":"));
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (s.number(hour) == 0)
        return false;
    bool hasMinutes = false;
    if (s.separator(seps)) {
        if (s.number(minute) == 0)
            return false;
        hasMinutes = true;
        if (s.separator(seps)) {
            if (s.number(second) == 0)
                return false;
            if (s.separator(QStringLiteral(".")) || s.separator(QString(fs.DecimalSeparator))) {
                const int start = s.pos;
                // Up to three digits after a point or the decimal separator are milliseconds;
                // fewer are scaled up below, so .5 gives 500 ms and .05 gives 50.
                const int digits = s.number(msec, 3);
                if (digits == 0)
                    return false;
                for (int k = s.pos - start; k < 3; ++k)
                    msec *= 10;
            }
        }
    }
    if (baseHour < 0) {
        if (s.word(am))
            baseHour = 0;
        else if (s.word(pm))
            baseHour = 12;
    }
    // With AM or PM the hour must be 1..12: 12 AM becomes hour 0, 12 PM hour 12, and 1 PM hour 13.
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    } else if (!hasMinutes) {
        // Without AM or PM a lone hour is not a time: "10" fails, while "10:00" and "10 PM" read.
        return false;
    }
    // Hours past 23 and minutes or seconds past 59 are refused rather than carried.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    value = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

// The texts go through the application's translators, so that the Russian interface reads them in Russian.
[[noreturn]] void conversionError(const QString &text, const char *what)
{
    // The text is quoted in the message: StrToInt("x") raises EConvertError saying 'x' is not a
    // valid integer value, translated.
    throw EConvertError(QCoreApplication::translate("Formats", "'%1' is not a valid %2")
                            .arg(text, QCoreApplication::translate("Formats", what)));
}

} // namespace

bool TryStrToDate(const QString &text, TDateTime &value)
{
    // The whole text must be a date, blanks at either end allowed; value is written only on
    // success.
    Scanner s { text };
    TDateTime date = 0;
    if (!scanDate(s, date) || !s.atEnd())
        return false;
    value = date;
    return true;
}

bool TryStrToTime(const QString &text, TDateTime &value)
{
    Scanner s { text };
    TDateTime time = 0;
    if (!scanTime(s, time) || !s.atEnd())
        return false;
    value = time;
    return true;
}

bool TryStrToDateTime(const QString &text, TDateTime &value)
{
    // A date may be followed by a time; a text that does not begin with a date is read as a time
    // alone.
    Scanner s { text };
    TDateTime date = 0;
    if (scanDate(s, date)) {
        TDateTime time = 0;
        if (s.atEnd() || (scanTime(s, time) && s.atEnd())) {
            // A negative day count subtracts the time, the same convention as joinDayCount.
            value = date < 0 ? date - time : date + time;
            return true;
        }
        // A date followed by anything that is not a whole time fails here; it is not retried as a
        // time.
        return false;
    }
    // A fresh Scanner, since the failed date scan may have moved the first one.
    return TryStrToTime(text, value);
}

TDateTime StrToDate(const QString &text)
{
    TDateTime value = 0;
    // Throws EConvertError with the translated message wherever TryStrToDate answers false;
    // StrToTime and StrToDateTime below do the same.
    if (!TryStrToDate(text, value))
        conversionError(text, "date");
    return value;
}

TDateTime StrToTime(const QString &text)
{
    TDateTime value = 0;
    if (!TryStrToTime(text, value))
        conversionError(text, "time");
    return value;
}

TDateTime StrToDateTime(const QString &text)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        conversionError(text, "date and time");
    return value;
}

// ---- Numbers -------------------------------------------------------------------------------------------------

bool TryStrToFloat(const QString &text, double &value)
{
    // Accepts an optional sign, digits with at most one decimal separator of the settings, and an
    // optional exponent with digits; no thousands separators and no blanks inside. "1,5e3" reads
    // as 1500 when the separator is a comma.
    const QString t = text.trimmed();
    const QChar point = FormatSettings().DecimalSeparator;
    QByteArray plain;
    int i = 0;
    auto digitsAt = [&]() {
        int n = 0;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            plain += char(t[i].unicode());
            ++i;
            ++n;
        }
        return n;
    };
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        plain += char(t[i++].unicode());
    int mantissaDigits = digitsAt();
    if (i < t.size() && t[i] == point) {
        // The settings' separator is rewritten to a point for strtod; a point in the text is
        // refused when it is not the separator.
        plain += '.';
        ++i;
        mantissaDigits += digitsAt();
    }
    // At least one digit on either side of the point: "5." and ".5" read, while "." and "e5" do
    // not.
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            plain += char(t[i++].unicode());
        if (digitsAt() == 0)
            return false;
    }
    if (i != t.size())
        return false;
    const double parsed = std::strtod(plain.constData(), nullptr);
    // Values too large for a double come back infinite and are refused.
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

double StrToFloat(const QString &text)
{
    double value = 0;
    if (!TryStrToFloat(text, value))
        conversionError(text, "floating point value");
    return value;
}

bool TryStrToInt(const QString &text, int &value)
{
    bool ok = false;
    // Base 10 only, blanks at the ends allowed; values outside int fail as QString::toInt reports,
    // and value then stays as it was.
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        conversionError(text, "integer value");
    return value;
}

int MulDiv(int a, int b, int c)
{
    // Computes a * b / c in 64 bits, rounding half away from zero: MulDiv(5, 3, 2) is 8 and
    // MulDiv(-5, 3, 2) is -8. Answers -1 for a zero divisor and for a result outside int.
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * qint64(b);
    qint64 quotient = product / c;
    const qint64 remainder = product % c;
    // Half away from zero: compare twice the remainder with the divisor.
    if (2 * std::abs(remainder) >= std::abs(qint64(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
        return -1;
    return int(quotient);
}

double roundHalfEven(double value)
{
    // Worked out from floor, whose result and the difference to it are exact in any rounding mode: reading the
    // mode for every rounding cost more than the rounding itself, and the engine rounds every place it draws.
    const double below = std::floor(value);
    const double fraction = value - below;
    // fmod of an odd floor is 1 or -1, nonzero for either sign: floor(-2.5) is -3, odd, so -2.5
    // goes up to -2.
    const double rounded = fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0) ? below + 1 : below;
    // -0.4 rounds to minus zero, as the default mode has it.
    return rounded == 0 ? std::copysign(0.0, value) : rounded;
}

qint64 Round(double value)
{
    // Most of what is rounded (a size times a zoom of 1, a whole amount) is whole already.
    if (value > -9.2e18 && value < 9.2e18) {
        const auto whole = qint64(value);
        if (double(whole) == value)
            return whole;
    }
    const double rounded = roundHalfEven(value);
    // 9223372036854775808.0 is 2^63, exactly representable, so the bounds are exact: -2^63
    // converts, while 2^63 is refused.
    if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    return qint64(rounded);
}

// ---- Text ----------------------------------------------------------------------------------------------------

namespace {

const QLocale &russianLocale()
{
    // Built once, on the first call; used for the case mapping of text with non-ASCII characters.
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Where a lower-case character stands in the sort order; case and accents are resolved by the caller. Sorting
// calls this for every differing character, so the Russian alphabet is placed by arithmetic: а..е, then ё, then
// ж..я (U+0430..U+0435, U+0451, U+0436..U+044F).
uint primaryKey(QChar c)
{
    // Keys come in bands: other characters below 0x10000 by their code, digits from 0x10000, Latin
    // letters from 0x20000, Russian letters from 0x30000 with other Cyrillic from 0x30100, other
    // letters from 0x40000; so punctuation sorts before digits, digits before Latin, Latin before
    // Cyrillic.
    const char16_t u = c.unicode();
    if (u >= 0x0430 && u <= 0x0435)
        return 0x30000 + (u - 0x0430);
    if (u == 0x0451)
        return 0x30006;
    // ж..я move up one to make room for ё after е: ж is 0x30007 and я 0x30020.
    if (u >= 0x0436 && u <= 0x044F)
        return 0x30000 + (u - 0x0430) + 1;
    if (u < 0x80) {
        if (u >= '0' && u <= '9')
            return 0x10000 + (u - '0');
        if (u >= 'a' && u <= 'z')
            return 0x20000 + u;
        return u;
    }
    if (c.isDigit())
        return 0x10000 + uint(c.digitValue());
    if (c.isLetter()) {
        // Accented Latin letters sort with their base letter.
        const QString decomposed = c.decomposition();
        // The first character of a decomposition is the base letter: é gives e, so é and e share a
        // key and differ only at the caller's code tie.
        const QChar base = decomposed.isEmpty() ? c : decomposed[0].toLower();
        if (base.unicode() < 0x80)
            return 0x20000 + base.unicode();
        if (base.script() == QChar::Script_Cyrillic)
            return 0x30100 + base.unicode();
        return 0x40000 + base.unicode();
    }
    return u;
}

} // namespace

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// Names of fields and variables are mostly ASCII, and the locale's case mapping is slow for them.
QString TextToUpper(const QString &text)
{
    return isAscii(text) ? text.toUpper() : russianLocale().toUpper(text);
}

QString TextToLower(const QString &text)
{
    return isAscii(text) ? text.toLower() : russianLocale().toLower(text);
}

int RussianCollator::compare(const QString &a, const QString &b) const
{
    // Compares the common prefix by primary key and returns at the first difference; otherwise the
    // shorter text comes first; then the first accent-like difference (same key, different
    // lower-case character) decides; last, and only when m_cs is Qt::CaseSensitive, the first case
    // difference, lower case before upper.
    const int n = int(std::min(a.size(), b.size()));
    int caseTie = 0;
    int codeTie = 0;
    for (int i = 0; i < n; ++i) {
        const QChar ca = a[i];
        const QChar cb = b[i];
        if (ca == cb)
            continue;
        const QChar la = ca.toLower();
        const QChar lb = cb.toLower();
        const uint ka = primaryKey(la);
        const uint kb = primaryKey(lb);
        if (ka != kb)
            return ka < kb ? -1 : 1;
        // Example: "ab" against "Ab" has equal keys and a case tie of -1, so it sorts first when
        // case counts and compares equal otherwise.
        if (caseTie == 0 && la == lb)
            caseTie = ca.isLower() ? -1 : 1;
        // Example: "e" against "é" share a key; e has the lower code, so "e" sorts first even when
        // case is ignored.
        if (codeTie == 0 && la != lb)
            codeTie = la < lb ? -1 : 1;
    }
    // Length decides before any tie is looked at: "Ab" precedes "abc".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (codeTie != 0)
        return codeTie;
    return m_cs == Qt::CaseSensitive ? caseTie : 0;
}

namespace {

// One case of a plain character: the lower.
char16_t foldPlain(char16_t u)
{
    // Adds 0x20 to A..Z and А..Я and maps Ё to ё; any other character is returned as it is.
    if (u >= 'A' && u <= 'Z')
        return char16_t(u + 0x20);
    if (u >= 0x0410 && u <= 0x042F)
        return char16_t(u + 0x20);
    return u == 0x0401 ? char16_t(0x0451) : u;
}

bool isPlain(char16_t u)
{
    // Plain characters are ASCII and the Russian alphabet in both cases; their case folds by
    // arithmetic and keeps a text's length.
    return u < 0x80 || (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

// A title click asks for the weight of every character of a column: those of the plain characters are worked
// out once, U+0000..U+007F and then U+0400..U+045F, by folding their case as the general case mapping does.
struct PlainWeights
{
    PlainWeights()
    {
        // The table is indexed 0..0x7F for ASCII and from 0x80 on for U+0400..U+045F, 224 entries,
        // each the primary key of the folded character.
        for (char16_t u = 0; u < 0x80; ++u)
            weights[u] = primaryKey(QChar(foldPlain(u)));
        for (char16_t u = 0x0400; u < 0x0460; ++u)
            weights[0x80 + (u - 0x0400)] = isPlain(u) ? primaryKey(QChar(foldPlain(u))) : 0;
    }
    // Expects a character isPlain accepts, as both of its callers check first.
    quint32 of(char16_t u) const { return weights[u < 0x80 ? u : 0x80 + (u - 0x0400)]; }
    quint32 weights[0x80 + 0x60];
};

const PlainWeights &plainWeights()
{
    // Filled on first use; a function-local static is initialised once, even when several threads
    // reach it.
    static const PlainWeights table;
    return table;
}

} // namespace

bool IsPlainText(QChar c)
{
    return isPlain(c.unicode());
}

quint32 CollationWeight(QChar c)
{
    const char16_t u = c.unicode();
    // The table holds what primaryKey gives for the lower-case character, so both branches give
    // the same weight; the table only saves the work for plain characters.
    return isPlain(u) ? plainWeights().of(u) : primaryKey(c.toLower());
}

bool AppendCollationWeights(const QString &text, std::vector<quint32> &out)
{
    // Appends one weight per UTF-16 unit and answers whether every one was plain; an empty text
    // appends nothing and answers true.
    const PlainWeights &table = plainWeights();
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isPlain(u)) {
            out.push_back(table.of(u));
        } else {
            plain = false;
            out.push_back(primaryKey(c.toLower()));
        }
    }
    return plain;
}

bool TextMatchesIgnoreCase(const QString &text, const QString &what, bool prefix)
{
    // Compares with case ignored, either whole texts or what as a prefix of text. Plain characters
    // are folded in place; the first non-plain character in the compared stretch sends the check
    // to upper-casing both texts in full.
    if (prefix ? what.size() <= text.size() : what.size() == text.size()) {
        bool plain = true;
        for (qsizetype i = 0; i < what.size() && plain; ++i) {
            const QChar a = text[i], b = what[i];
            if (!IsPlainText(a) || !IsPlainText(b))
                plain = false;
            else if (foldPlain(a.unicode()) != foldPlain(b.unicode()))
                return false;
        }
        // Every compared pair was plain and equal after folding.
        if (plain)
            return true;
    } else if (std::all_of(text.begin(), text.end(), IsPlainText) && std::all_of(what.begin(), what.end(), IsPlainText)) {
        return false; // plain texts keep their lengths in upper case
    }
    // Reached when a non-plain character appears; upper-casing such a character may change the
    // text's length, so only the upper-cased texts are compared.
    const QString upper = TextToUpper(text), upperWhat = TextToUpper(what);
    return prefix ? upper.startsWith(upperWhat) : upper == upperWhat;
}

int CompareTextCaseSensitive(const QString &a, const QString &b)
{
    return RussianCollator(Qt::CaseSensitive).compare(a, b);
}

int CompareTextIgnoreCase(const QString &a, const QString &b)
{
    return RussianCollator(Qt::CaseInsensitive).compare(a, b);
}

int CompareText(const QString &a, const QString &b)
{
    // Case is ignored, as in CompareTextIgnoreCase.
    return CompareTextIgnoreCase(a, b);
}
