// Formatting and parsing by the platform's rules, with the process-wide settings of the settings table.
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Formats.h"
#include "ServiceFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>

namespace {

// One row of the FormatFloat table: a format text and a value, and the exact text expected back;
// both texts are read as UTF-8, so Cyrillic in formats and results compares as QString.
struct FloatCase
{
    const char *format;
    double value;
    const char *expected;
};

// Google Test finds this overload by argument-dependent lookup and prints a failing row as its
// quoted format and value instead of the struct's raw bytes.
void PrintTo(const FloatCase &c, std::ostream *os)
{
    *os << '"' << c.format << "\" " << c.value;
}

// Holds no state: each TEST_P body reads its row through GetParam.
class ValuesFormatFloat : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P(ValuesFormatFloat, MatchesThePlatform)
{
    const FloatCase &c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected));
}

// Each FloatCase runs as its own numbered test. Sections split by ";" choose by sign:
// "0.00;(0.00);'ноль'" gives -5 as "(5.00)" because the second section brings its own brackets and
// no minus. It gives 0.001 as "ноль" because 0.001 rounds to zero at two decimals and takes the
// third section. With the negative section empty, as in "0.00;;'ноль'", -5 falls back to the first
// section with a minus.
INSTANTIATE_TEST_SUITE_P(Values, ValuesFormatFloat,
    ::testing::Values(
        // The grid's display format: no blanks before the first digit.
        FloatCase { "### ### ### ##0.##", 1234567.5, "1 234 567.5" }, FloatCase { "### ### ### ##0.##", 0, "0" },
        FloatCase { "### ### ### ##0.##", -1500.25, "-1 500.25" }, FloatCase { "### ### ### ##0.##", 12.345, "12.35" },
        FloatCase { "# ##0", 1234567, "1234 567" }, FloatCase { "#,##0.00", 1234567.891, "1 234 567.89" },
        FloatCase { "#,##0.00", -0.5, "-0.50" }, FloatCase { "##0.", 12.6, "13" }, FloatCase { "##0.##", 2.5, "2.5" },
        // Halves round away from zero on the decimal digits, not on the binary value.
        FloatCase { "0.00", 2.675, "2.68" }, FloatCase { "0.00", 0.125, "0.13" }, FloatCase { "0", 2.5, "3" },
        FloatCase { "0", -2.5, "-3" }, FloatCase { "0", -0.4, "0" }, FloatCase { "00000", 42, "00042" },
        FloatCase { "#", 0, "" }, FloatCase { "#.##", 0.5, ".5" }, FloatCase { "#.##", -0.5, "-.5" },
        FloatCase { "0.00;(0.00);'ноль'", -5, "(5.00)" }, FloatCase { "0.00;(0.00);'ноль'", 0.001, "ноль" },
        FloatCase { "0.00;;'ноль'", -5, "-5.00" }, FloatCase { "\"Итого: \"0", -5, "Итого: -5" },
        FloatCase { "0 руб", 7, "7 руб" },
        // The first "." is the decimal point wherever it stands.
        FloatCase { "0 руб.", 7, "7 руб" }, FloatCase { "0.00E+00", 1234.5, "1.23E+03" },
        FloatCase { "0.###E-0", 0.00012, "1.2E-4" }, FloatCase { "0.0E+0", 0, "0.0E+0" },
        FloatCase { "0.00", 1e20, "1E20" }, FloatCase { "", 1.5, "1.5" }));

// The "," and "." inside a format stand for the process's thousand and decimal separators, not for
// those characters. Once the settings swap them, "#,##0.00" writes 1234.5 as "1.234,50", and
// FloatToStr follows the same decimal separator.
TEST(ValuesFormatFloatSeparators, FollowTheProcessSettings)
{
    FormatSettingsScope scope;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FloatToStr(0.25), QStringLiteral("0,25"));
}

// Values are rounded to fifteen significant digits. This turns 0.1 + 0.2, which is a little over
// 0.3 in binary, into "0.3". 1e15 has sixteen digits and goes to the exponent form. 0.0001 stays
// fixed while 0.00001 switches to "1E-5". Negative zero prints without a sign.
TEST(ValuesFloatToStr, FifteenSignificantDigitsInTheShorterForm)
{
    const std::pair<double, const char *> cases[] = {
        { 0.1, "0.1" },
        { 1.0 / 3, "0.333333333333333" },
        { 123456789012345.0, "123456789012345" },
        { -999999999999999.0, "-999999999999999" },
        { 1e15, "1E15" },
        { 350, "350" },
        { -7, "-7" },
        { 350.5, "350.5" },
        { 1e20, "1E20" },
        { 0.0001, "0.0001" },
        { 0.00001, "1E-5" },
        { -1.5e-7, "-1.5E-7" },
        { 0.1 + 0.2, "0.3" },
        { 0, "0" },
        { -0.0, "0" },
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(FloatToStr(value), QString::fromLatin1(expected)) << value;
}

// The precision counts significant digits and the last argument counts decimals. -0.001 at two
// decimals becomes "0.00" with no minus. The general kind writes a two-digit exponent ("E05"),
// while ffFixed falling back to the general form writes "E5".
TEST(ValuesFloatToStrF, EachFormatKind)
{
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), QStringLiteral("1234.57"));
    EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 2), QStringLiteral("1234.50"));
    EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2), QStringLiteral("0.00"));
    EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 2), QStringLiteral("1 234.57"));
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), QStringLiteral("1.235E+03"));
    EXPECT_EQ(FloatToStrF(12.345678, ffGeneral, 4, 2), QStringLiteral("12.35"));
    EXPECT_EQ(FloatToStrF(123456, ffGeneral, 4, 2), QStringLiteral("1.235E05"));
    // More integer digits than the precision: the general form.
    EXPECT_EQ(FloatToStrF(123456, ffFixed, 4, 2), QStringLiteral("1.235E5"));
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), QStringLiteral("1 234.50 р."));
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), QStringLiteral("-1 234.50 р."));
}

// Currency keeps four decimals and breaks ties to even: 0.00005 lies halfway between 0.0000 and
// 0.0001 and goes to the even 0.0000, while 1.23456 is no tie and rounds up to 1.2346. Setting
// CurrencyFormat and NegCurrFormat to 0 moves the symbol to the front and wraps negatives in
// brackets.
TEST(ValuesCurrency, HeldAtFourDecimalsHalvesToEven)
{
    EXPECT_EQ(CurrToStrF(1234.5, ffCurrency, 2), QStringLiteral("1 234.50 р."));
    EXPECT_EQ(CurrToStrF(0.00005, ffFixed, 4), QStringLiteral("0.0000"));
    EXPECT_EQ(CurrToStrF(1.23456, ffFixed, 4), QStringLiteral("1.2346"));
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00"), 98765.432), QStringLiteral("98 765.43"));
    FormatSettingsScope scope;
    FormatSettings().CurrencyFormat = 0;
    FormatSettings().NegCurrFormat = 0;
    FormatSettings().CurrencyString = QStringLiteral("$");
    EXPECT_EQ(CurrToStrF(5, ffCurrency, 2), QStringLiteral("$5.00"));
    EXPECT_EQ(CurrToStrF(-5, ffCurrency, 2), QStringLiteral("($5.00)"));
}

// Day zero is 30 December 1899, and the time is the fraction of a day: 18:00 is 0.75.
// DayCountToDate drops the fraction, so 43895.99 is still 5 March 2020. EncodeDate rejects a day
// the month does not have.
TEST(ValuesDayCount, CountsFromTheLastDaysOf1899)
{
    EXPECT_EQ(DateToDayCount(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToDayCount(QDate(2020, 3, 5)), 43895);
    EXPECT_EQ(DayCountToDate(43895.99), QDate(2020, 3, 5));
    EXPECT_EQ(DateTimeToDayCount(QDateTime(QDate(2020, 3, 5), QTime(18, 0))), 43895.75);
    // Before day zero the fraction still runs forward through the day.
    EXPECT_EQ(DayCountToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(DateTimeToDayCount(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(EncodeDate(2020, 2, 29), 43890);
    EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

// The same moment is formatted through every token. "mm" after "hh" means minutes, while "MM" is
// always the month. "ddddd" is the short date, "c" is the short date plus the long time, and an
// empty format behaves like "c".
TEST(ValuesFormatDateTime, Tokens)
{
    FormatSettingsScope scope;
    const TDateTime t = DateTimeToDayCount(QDateTime(QDate(2020, 3, 5), QTime(14, 7, 9, 45)));
    const std::pair<const char *, const char *> cases[] = {
        { "dd.mm.yyyy", "05.03.2020" },
        { "dd.MM.yyyy", "05.03.2020" },
        { "d/m/yy", "5/3/20" },
        { "hh:nn:ss.zzz", "14:07:09.045" },
        { "hh:mm", "14:07" },
        { "h:m", "14:7" },
        { "dddd, d mmmm yyyy 'г.'", "четверг, 5 Март 2020 г." },
        { "ddd mmm", "Чт мар" },
        { "ddddd", "05.03.2020" },
        { "c", "05.03.2020 14:07:09" },
        { "t", "14:07" },
        { "h:nn am/pm", "2:07 pm" },
        { "h:nn A/P", "2:07 P" },
        { "\"в\" hh \"ч.\"", "в 14 ч." },
        { "", "05.03.2020 14:07:09" },
    };
    for (const auto &[format, expected] : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(format), t), QString::fromUtf8(expected)) << format;

    // In the output, "/" in a format takes the date separator and ":" takes the time separator.
    FormatSettings().DateSeparator = QLatin1Char('-');
    FormatSettings().TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatDateTime(QStringLiteral("d/m/yyyy h:nn"), t), QStringLiteral("5-3-2020 14.07"));
}

// 43895.375 is three eighths of a day, so 09:00, which "AM/PM" leaves as "09 AM".
TEST(ValuesFormatDateTime, DateTimeToStrLeavesOutMidnight)
{
    EXPECT_EQ(DateTimeToStr(43895), QStringLiteral("05.03.2020"));
    EXPECT_EQ(DateTimeToStr(43895.5), QStringLiteral("05.03.2020 12:00:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh AM/PM"), 43895.375), QStringLiteral("09 AM"));
    EXPECT_EQ(DateToStr(0), QStringLiteral("30.12.1899"));
}

// The fake clock fixes the current year at 2020, so "31.12" without a year falls in 2020.
// Two-digit years split between centuries: 20 and 69 land in the 2000s, 75 in the 1900s.
TEST(ValuesStrToDate, ReadsTheShortDateOrder)
{
    FakeClock clock(QDateTime(QDate(2020, 6, 1), QTime(10, 0)));
    FormatSettingsScope scope;
    const std::pair<const char *, QDate> good[] = {
        // The format's own separator reads even though the date separator is "/".
        { "31.12.2019", QDate(2019, 12, 31) },
        { "31/12/2019", QDate(2019, 12, 31) },
        { " 1.2.2003 ", QDate(2003, 2, 1) },
        { "31.12", QDate(2020, 12, 31) },
        { "1.2.20", QDate(2020, 2, 1) },
        { "1.2.75", QDate(1975, 2, 1) },
        { "1.2.69", QDate(2069, 2, 1) },
    };
    for (const auto &[text, date] : good)
        EXPECT_EQ(DayCountToDate(StrToDate(QString::fromUtf8(text))), date) << text;

    for (const char *bad : { "31.02.2020", "abc", "", "12", "1.2.3.4", "1.13.2020", "5.5.2020x" }) {
        TDateTime v = 0;
        EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), v)) << bad;
    }
    // The exception's message quotes the input text, and the test checks that text exactly.
    try {
        StrToDate(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid date"));
    }

    // The short date format decides the order of day, month and year when a date is read.
    FormatSettings().ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    EXPECT_EQ(DayCountToDate(StrToDate(QStringLiteral("12/31/2019"))), QDate(2019, 12, 31));
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    EXPECT_EQ(DayCountToDate(StrToDate(QStringLiteral("2019-12-31"))), QDate(2019, 12, 31));
}

// "12:00 am" is midnight, or 0. A PM suffix after an hour above 12 is rejected. Half a second is
// 500 ms out of the 86,400,000 in a day.
TEST(ValuesStrToTime, HoursMinutesSecondsAndHalfDays)
{
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("12:00")), 0.5);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("18:00:00")), 0.75);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("6:00 PM")), 0.75);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("12:00 am")), 0.0);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("0:00:00.5")), 500.0 / 86400000);
    for (const char *bad : { "25:00", "12:60", "14", "13:00 PM", "x" }) {
        TDateTime v = 0;
        EXPECT_FALSE(TryStrToTime(QString::fromLatin1(bad), v)) << bad;
    }
    EXPECT_THROW(StrToTime(QStringLiteral("x")), EConvertError);
}

// A date, a time, or both are accepted. A text written by DateTimeToStr reads back to the same day
// count.
TEST(ValuesStrToDateTime, DateTimeOrTimeAlone)
{
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("05.03.2020 18:00")), 43895.75);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("05.03.2020")), 43895);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("18:00")), 0.75);
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(43895.5)), 43895.5);
    EXPECT_THROW(StrToDateTime(QStringLiteral("05.03.2020 noon")), EConvertError);
}

// Surrounding blanks, a bare leading or trailing point and an exponent are all accepted. Grouping,
// overflow, nan and inf are rejected. Once the decimal separator is ",", a "." no longer reads,
// and StrToInt refuses any fraction.
TEST(ValuesStrToFloat, ThePlatformSyntaxOnly)
{
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(" -1.5e3 ")), -1500);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(".5")), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("+7.")), 7);
    for (const char *bad : { "", "1,5", "1 250", "abc", "1e", "-", "1e999", "nan", "inf" }) {
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(bad), v)) << bad;
    }
    try {
        StrToFloat(QStringLiteral("12a"));
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'12a' is not a valid floating point value"));
    }
    FormatSettingsScope scope;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_THROW(StrToFloat(QStringLiteral("1.5")), EConvertError);
    EXPECT_EQ(StrToInt(QStringLiteral(" -42 ")), -42);
    EXPECT_THROW(StrToInt(QStringLiteral("4.2")), EConvertError);
}

// Round breaks ties to even: 1e15 + 0.5 is exactly representable and ends on the even 1e15. A
// value beyond the integer range throws instead of wrapping.
TEST(ValuesRounding, HalvesToEvenAndMulDiv)
{
    const std::pair<double, qint64> cases[] = { { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { -3.5, -4 }, { 0.5, 0 },
        { 1.5, 2 }, { 2.4999, 2 }, { -0.6, -1 }, { 1e15 + 0.5, 1000000000000000 } };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
    EXPECT_THROW(Round(1e300), EConvertError);
    EXPECT_EQ(roundHalfEven(12750.5), 12750);
    // Halves go to even whatever rounding mode another part of the program left, and that mode is left as it was.
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(roundHalfEven(2.5), 2) << mode;
        EXPECT_EQ(roundHalfEven(-3.5), -4) << mode;
        EXPECT_EQ(std::fegetround(), mode);
    }
    std::fesetround(FE_TONEAREST);

    // Halves round away from zero: 10·3/4 = 7.5 gives 8 and -7.5 gives -8, while 5/3 ≈ 1.67 gives
    // 2. A zero divisor and a result past int both give -1. INT_MAX·INT_MAX/INT_MAX still gives
    // INT_MAX, so the product is not cut to int before the division.
    EXPECT_EQ(MulDiv(10, 3, 4), 8);
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    EXPECT_EQ(MulDiv(10, 3, -4), -8);
    EXPECT_EQ(MulDiv(5, 1, 3), 2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
    EXPECT_EQ(MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
}

// Upper-casing maps "ß" to "SS", so lengths can change. In the case-sensitive comparison a
// lower-case letter sorts before its capital, and ё sorts after е.
TEST(ValuesText, RussianCaseAndCollation)
{
    EXPECT_EQ(TextToUpper(QStringLiteral("ёжик Straße")), QStringLiteral("ЁЖИК STRASSE"));
    EXPECT_EQ(TextToLower(QStringLiteral("ЁЖИК")), QStringLiteral("ёжик"));
    EXPECT_EQ(CompareText(QStringLiteral("Иванов"), QStringLiteral("иВАНОВ")), 0);
    EXPECT_LT(CompareTextCaseSensitive(QStringLiteral("иванов"), QStringLiteral("Иванов")), 0);
    EXPECT_NE(CompareTextCaseSensitive(QStringLiteral("é"), QStringLiteral("e")), 0);
    EXPECT_LT(CompareText(QStringLiteral("ель"), QStringLiteral("ёж")), 0);

    QStringList names { QStringLiteral("ёж"), QStringLiteral("ель"), QStringLiteral("Ежа"), QStringLiteral("жук"),
        QStringLiteral("Ёлка"), QStringLiteral("елка"), QStringLiteral("Zed"), QStringLiteral("apple"),
        QStringLiteral("9"), QStringLiteral("10") };
    // Texts compare as text, not as numbers, so "10" comes before "9". Latin sorts before
    // Cyrillic, and words with ё follow every word with е.
    std::stable_sort(names.begin(), names.end(), RussianCollator(Qt::CaseInsensitive));
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("apple"), QStringLiteral("Zed"),
            QStringLiteral("Ежа"), QStringLiteral("елка"), QStringLiteral("ель"), QStringLiteral("ёж"),
            QStringLiteral("Ёлка"), QStringLiteral("жук") }));
}

} // namespace
