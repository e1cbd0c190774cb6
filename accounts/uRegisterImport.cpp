#include "uRegisterImport.h"

#include "CodePage.h"
#include "DbSchema.h"
#include "Formats.h"
#include "Kyv_Dbf.h"
#include "LargePages.h"
#include "Money.h"
#include "Parallel.h"
#include "Services.h"
#include "uCommon.h"
#include "uRegisterTexts.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

// ---- Tokens and accounts ----

TKyv_StringTokenizer::TKyv_StringTokenizer(const QString &text, QChar delimiter)
    : m_text(text)
    , m_delimiter(delimiter)
    , m_end(int(text.size()) + 1)
{
}

QString TKyv_StringTokenizer::NextToken()
{
    if (m_position > m_end)
        return {};
    const qsizetype at = m_text.indexOf(m_delimiter, m_position - 1);
    m_nextStart = at < 0 ? m_end : int(at) + 1;
    const QString token = m_text.mid(m_position - 1, m_nextStart - m_position);
    // After the last token the position passes the end, so that every further call gives an empty token; a
    // delimiter at the very end leaves one more (empty) token to give.
    m_position = at < 0 ? m_end + 1 : m_nextStart + 1;
    return token;
}

QString stripAccountPrefix(const QString &account)
{
    qsizetype i = 0;
    while (i < account.size() && account.at(i) < QLatin1Char('1'))
        ++i;
    return account.mid(i);
}

// ---- Reading ----

namespace {

// Room taken at once for a register's `count` payments, which are filled right after.
void reservePayments(QList<TRegisterPayment> &payments, qsizetype count)
{
    payments.reserve(count);
    AdviseLargePages(payments.constData(), size_t(count) * sizeof(TRegisterPayment));
}

// Tokens 1..count of a line (index 0 unused), as the tokenizer gives them.
std::vector<QString> tokens(const QString &line, QChar delimiter, int count)
{
    TKyv_StringTokenizer t(line, delimiter);
    std::vector<QString> result(count + 1);
    for (int i = 1; i <= count; ++i)
        result[i] = t.NextToken();
    return result;
}

// A field of a line: a part of the line's text, or a part of the file's bytes (CP1251) where the line was never
// made into text. A register of a million lines keeps few of its fields: each is made into text only when kept.
QString fieldText(QStringView field)
{
    return field.toString();
}

QString fieldText(QByteArrayView field)
{
    return CP1251ToQString(field);
}

qsizetype indexIn(QStringView line, char c, qsizetype from)
{
    return line.indexOf(QLatin1Char(c), from);
}

// The tokens of a line as views into it (index 0 unused), for the long runs of lines that keep few of their tokens;
// the same tokens as the tokenizer gives.
template <int Count, class View> std::array<View, Count + 1> tokenViews(View line, char delimiter)
{
    std::array<View, Count + 1> result;
    qsizetype from = 0;
    for (int i = 1; i <= Count; ++i) {
        const qsizetype at = indexIn(line, delimiter, from);
        if (at < 0) {
            result[i] = line.sliced(from);
            break; // every later token is empty
        }
        result[i] = line.sliced(from, at - from);
        from = at + 1;
    }
    return result;
}

// The same of the file's bytes, walked along the bytes themselves: a register of a million lines cuts ten million
// tokens, and each step through the views' own accessors cost more than the byte it looked at. The delimiters are
// looked for byte by byte: they lie a few bytes apart, and even a library search costs more to start than the bytes
// it looks through.
template <int Count> std::array<QByteArrayView, Count + 1> tokenViews(QByteArrayView line, char delimiter)
{
    std::array<QByteArrayView, Count + 1> result;
    const char *at = line.data();
    const char *const end = at + line.size();
    for (int i = 1; i <= Count; ++i) {
        const char *stop = at;
        while (stop != end && *stop != delimiter)
            ++stop;
        result[i] = QByteArrayView(at, stop - at);
        if (stop == end)
            break; // every later token is empty
        at = stop + 1;
    }
    return result;
}

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(QByteArrayView bytes, qsizetype i)
{
    return static_cast<unsigned char>(bytes[i]);
}

// A field without the blanks around it, as text trims them: the page's no-break blank (0xA0) among them, which
// some programs pad their fields with.
QStringView trimmedField(QStringView field)
{
    return field.trimmed();
}

QByteArrayView trimmedField(QByteArrayView field)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\xA0'; };
    while (!field.isEmpty() && blank(field.front()))
        field = field.sliced(1);
    while (!field.isEmpty() && blank(field.back()))
        field.chop(1);
    return field;
}

// An account without what stripAccountPrefix takes away. A byte of the page's upper half is never below "1", as
// no character it stands for is.
template <class View> View accountPart(View account)
{
    qsizetype i = 0;
    while (i < account.size() && unitAt(account, i) < u'1')
        ++i;
    return account.sliced(i);
}

// "DD/MM/YYYY", built by hand: registers run to many thousand lines, and a locale-aware formatter costs more
// than the rest of a line.
QString dayText(int year, int month, int day)
{
    if (year < 0 || year > 9999) {
        char text[24];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
        return QString::fromLatin1(text);
    }
    const char16_t text[10] = { char16_t(u'0' + day / 10), char16_t(u'0' + day % 10), u'/', char16_t(u'0' + month / 10),
        char16_t(u'0' + month % 10), u'/', char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
        char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10) };
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString dayText(const QDate &d)
{
    return dayText(d.year(), d.month(), d.day());
}

// A value of a line that is not what its place in the layout holds. The reading of the line names the line (or
// the table's record and field) in the error the user reads.
class EBadValue : public EConvertError
{
public:
    EBadValue(const QString &value, const char *kind)
        : EConvertError(QStringLiteral("\"%1\" - %2").arg(value, RegisterText(kind)))
        , m_value(value)
        , m_kind(kind)
    {
    }
    QString value() const { return m_value; }
    const char *kind() const { return m_kind; }

private:
    QString m_value;
    const char *m_kind;
};

[[noreturn]] void badValue(QStringView value, const char *kind)
{
    throw EBadValue(value.toString(), kind);
}

// Sums are money: whole kopecks, within what the sum columns keep (NUMBER(16,2)) and what the program's sums hold
// to the kopeck (MoneyLimit, below the columns' limit). A sum past either would be stored as another amount than
// the file states, or not at all.

// Whether no figure of the sum's text goes past the kopecks: the digits after the decimal separator beyond the
// second are zeros. A text with an exponent is judged by its value.
bool wholeKopecks(QStringView text, double value)
{
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            const double kopecks = value * 100;
            return std::fabs(kopecks - std::nearbyint(kopecks)) < 1e-6;
        }
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            separator = i;
    }
    int digits = 0;
    for (qsizetype i = separator + 1; separator >= 0 && i < text.size(); ++i)
        if (text[i].isDigit() && ++digits > 2 && text[i] != QLatin1Char('0'))
            return false;
    return true;
}

double limitedSum(QStringView text, double value)
{
    if (!KeepsEveryKopeck(value))
        badValue(text, "sumTooLarge");
    return value;
}

double checkedSum(QStringView text, double value)
{
    limitedSum(text, value);
    if (!wholeKopecks(text, value))
        badValue(text, "notKopecks");
    return value;
}

// The plain forms of a register's sums ("12,50", "-3.5", "7"), read as the general reading would, for it costs
// more than the rest of a line. Up to thirteen figures before the kopecks the sum is its whole kopecks divided by a
// hundred (kKopecks): both are exact, and a division rounds to the double nearest the quotient, as strtod rounds the
// digits. Longer ones are left in `plain` for strtod (kDigits); anything else, figures past the kopecks too, is for
// the general reading (kNotPlain), which refuses what is not a sum.
enum class PlainSum {
    kNotPlain,
    kKopecks,
    kDigits,
};

template <class View> PlainSum plainSum(View text, char (&plain)[40], double &sum)
{
    const qsizetype n = text.size();
    if (n == 0 || n >= qsizetype(sizeof plain))
        return PlainSum::kNotPlain;
    qsizetype i = 0;
    if (unitAt(text, 0) == u'-' || unitAt(text, 0) == u'+') {
        plain[0] = char(unitAt(text, 0));
        i = 1;
    }
    int before = 0, after = 0;
    bool point = false;
    // Read only where there are at most fifteen figures; a longer run wraps round harmlessly, unsigned.
    quint64 figures = 0;
    for (; i < n; ++i) {
        const char16_t c = unitAt(text, i);
        if (c >= u'0' && c <= u'9') {
            plain[i] = char(c);
            ++(point ? after : before);
            figures = figures * 10 + (c - u'0');
        } else if ((c == u',' || c == u'.') && !point) {
            plain[i] = '.';
            point = true;
        } else {
            return PlainSum::kNotPlain;
        }
    }
    if (before == 0 || (point && after == 0) || after > 2)
        return PlainSum::kNotPlain;
    if (before > 13) {
        plain[n] = '\0';
        return PlainSum::kDigits;
    }
    const double kopecks = double(after == 2 ? figures : after == 1 ? figures * 10 : figures * 100);
    sum = plain[0] == '-' ? -(kopecks / 100) : kopecks / 100;
    return PlainSum::kKopecks;
}

// A sum of a register as TextToFloat reads it, checked as money.
double registerSum(QStringView text)
{
    char plain[40];
    double sum = 0;
    switch (plainSum(text, plain, sum)) {
    case PlainSum::kKopecks:
        return sum; // thirteen figures are within every limit
    case PlainSum::kDigits:
        return limitedSum(text, std::strtod(plain, nullptr));
    case PlainSum::kNotPlain:
        break;
    }
    try {
        return checkedSum(text, TextToFloat(text.toString()));
    } catch (const EBadValue &) {
        throw;
    } catch (const EConvertError &) {
        badValue(text, "notSum");
    }
}

// A payment's sum. A line stating none (an empty field, blanks) pays nothing it states: it refuses the file as a sum
// that cannot be read does, rather than being read as a payment of 0.00.
double paymentSum(QStringView text)
{
    if (text.trimmed().isEmpty())
        badValue(text, "notSum");
    return registerSum(text);
}

// The readers of a field of the file's bytes read a plain value where it stands; anything else is read as the text
// the page makes of it, so that an error quotes the value as the file has it.
double paymentSum(QByteArrayView field)
{
    char plain[40];
    double sum = 0;
    if (plainSum(field, plain, sum) == PlainSum::kKopecks)
        return sum;
    return paymentSum(fieldText(field));
}

// A sum of mode 0, in the decimal separator of the settings.
double settingsSum(const QString &text)
{
    double value = 0;
    if (!TryStrToFloat(text, value))
        badValue(text, "notSum");
    return checkedSum(text, value);
}

// Mode 0 states its sums as the difference of two; the result is taken to the kopeck.
double settingsSumDifference(const QString &minuend, const QString &subtrahend)
{
    const double value = RoundCents(settingsSum(minuend) - settingsSum(subtrahend));
    return limitedSum(minuend + QStringLiteral(" - ") + subtrahend, value);
}

// Up to nine plain digits, the common form of a whole number, read directly.
template <class View> bool plainInt(View text, int &value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unitAt(text, i);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// A whole number of a register as StrToInt reads it.
int registerInt(QStringView text, const char *kind)
{
    int value = 0;
    if (!plainInt(text, value) && !TryStrToInt(text.toString(), value))
        badValue(text, kind);
    return value;
}

int registerInt(QByteArrayView field, const char *kind)
{
    int value = 0;
    return plainInt(field, value) ? value : registerInt(fieldText(field), kind);
}

// "dd.mm.yy" as "dd/mm/20yy". The figures are taken by their places, and only between the layout's points: a day
// written otherwise ("1.5.26", a year of four figures, "2026-01-15") would be read as another day, and so would one a
// spreadsheet wrote back month first ("01/05/26" for the 5th of January), and is no date of the layout.
QString shortDateText(const QString &d)
{
    const int day = DigitsAt(d, 0, 2), month = DigitsAt(d, 3, 2), year = DigitsAt(d, 6, 2);
    const auto digitAt = [&d](qsizetype i) { return i < d.size() && d.at(i).isDigit(); };
    const auto pointAt = [&d](qsizetype i) { return i < d.size() && d.at(i) == QLatin1Char('.'); };
    if (day < 0 || month < 0 || year < 0 || !pointAt(2) || !pointAt(5) || digitAt(8)
        || !QDate::isValid(2000 + year, month, day))
        badValue(d, "notShortDate");
    return dayText(2000 + year, month, day);
}

// "DD.MM.YYYY" of the layouts writing days so (57, 62, 63), its first ten characters as the store reads them: by
// position, whatever the separators, a time after them no part of the day. A day that is no date ("31.02.2026",
// "15.01.26", "1.5.2026") refuses the file naming its line, as the other layouts' days do, rather than only when
// stored, without the file's name, and never on a line whose account is nobody's.
QString fullDateText(const QString &d)
{
    const QString day = d.left(10);
    if (!RegisterDate(day).isValid())
        badValue(d, "notDate");
    return day;
}

// Mode 0 dates a payment by the day and month of one field ("DDMM") and the year of another, the month paid for
// ("MM.YY"), as "dd/mm/20yy". Both are taken by the places of their figures: a field written otherwise ("01.2026",
// "1.26", "101") would be read as another day, and is no date of the layout.
QString mode0DayText(const QString &dayMonth, const QString &period)
{
    const auto digitAt = [](const QString &text, qsizetype i) { return i < text.size() && text.at(i).isDigit(); };
    const int periodMonth = DigitsAt(period, 0, 2), year = DigitsAt(period, 3, 2);
    if (periodMonth < 1 || periodMonth > 12 || year < 0 || digitAt(period, 2) || digitAt(period, 5))
        badValue(period, "notPeriod");
    const int day = DigitsAt(dayMonth, 0, 2), month = DigitsAt(dayMonth, 2, 2);
    if (day < 0 || month < 0 || digitAt(dayMonth, 4) || !QDate::isValid(2000 + year, month, day))
        badValue(dayMonth, "notDayMonth");
    return dayText(2000 + year, month, day);
}

// The day of an ERIP stamp "YYYYMMDDhhmmss" as YYYYMMDD, the whole stamp checked; -1 when it is not a stamp.
template <class View> int plainStampDay(View stamp)
{
    if (stamp.size() != 14)
        return -1;
    const int year = DigitsAt(stamp, 0, 4), month = DigitsAt(stamp, 4, 2), day = DigitsAt(stamp, 6, 2);
    const int h = DigitsAt(stamp, 8, 2), m = DigitsAt(stamp, 10, 2), sec = DigitsAt(stamp, 12, 2);
    if (!QDate::isValid(year, month, day) || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return -1;
    return year * 10000 + month * 100 + day;
}

// The same of the file's bytes, each figure read where it stands.
int plainStampDay(QByteArrayView stamp)
{
    if (stamp.size() != 14)
        return -1;
    const auto *const s = reinterpret_cast<const unsigned char *>(stamp.data());
    int f[14];
    for (int i = 0; i < 14; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        f[i] = s[i] - '0';
    }
    const int year = f[0] * 1000 + f[1] * 100 + f[2] * 10 + f[3], month = f[4] * 10 + f[5], day = f[6] * 10 + f[7];
    const int h = f[8] * 10 + f[9], m = f[10] * 10 + f[11], sec = f[12] * 10 + f[13];
    if (!QDate::isValid(year, month, day) || h > 23 || m > 59 || sec > 59)
        return -1;
    return year * 10000 + month * 100 + day;
}

int stampDay(QStringView stamp)
{
    const int day = plainStampDay(stamp);
    if (day < 0)
        badValue(stamp, "notStamp");
    return day;
}

int stampDay(QByteArrayView stamp)
{
    const int day = plainStampDay(stamp);
    return day >= 0 ? day : stampDay(fieldText(stamp));
}

// A time stamp "YYYYMMDDhhmmss" as "DD/MM/YYYY".
QString stampDateText(QStringView stamp)
{
    const int day = stampDay(stamp);
    return dayText(day / 10000, day / 100 % 100, day % 100);
}

// A date field of a table, "YYYYMMDD", as "DD/MM/YYYY"; empty when the field is.
QString tableDateText(const QString &value)
{
    if (value.isEmpty())
        return {};
    const int year = DigitsAt(value, 0, 4), month = DigitsAt(value, 4, 2), day = DigitsAt(value, 6, 2);
    if (value.size() != 8 || !QDate::isValid(year, month, day))
        badValue(value, "notTableDate");
    return dayText(year, month, day);
}

// The error of a line (index from 0) holding a value that is not what its place holds.
EConvertError lineError(int index, const EBadValue &e)
{
    return EConvertError(RegisterText("badValue").arg(index + 1).arg(e.value(), RegisterText(e.kind())));
}

// Runs the reading of one line (index from 0), naming the line in the error it raises; a line that fails leaves
// no row of its own behind, so that the lists hold only what was read whole.
template <class Read> void readLine(TPaymentRegister &reg, int index, Read &&read)
{
    const qsizetype docs = reg.docs.size(), payments = reg.payments.size();
    try {
        read();
    } catch (const EBadValue &e) {
        reg.docs.resize(docs);
        reg.payments.resize(payments);
        throw lineError(index, e);
    } catch (const Exception &) {
        reg.docs.resize(docs);
        reg.payments.resize(payments);
        throw;
    }
}

void startRegister(TPaymentRegister &reg, const QString &fileName)
{
    reg = TPaymentRegister();
    reg.fileName = fileName;
}

TRegisterDoc &addDoc(TPaymentRegister &reg, int id, int source, const QString &no, const QString &date)
{
    TRegisterDoc doc;
    doc.PayDocId = id;
    doc.PaySourceId = source;
    doc.PayDocNo = no.left(15);
    doc.PayDocDateStr = date.left(10);
    reg.docs.append(doc);
    return reg.docs.last();
}

// A payment of the line (index from 0) or table record.
TRegisterPayment &addPayment(TPaymentRegister &reg, int index, QString account)
{
    // Made whole before it is moved in: a row made empty in the list and then filled is cleared twice over.
    TRegisterPayment p;
    p.RecNo = int(reg.payments.size()) + 1;
    p.Line = index + 1;
    p.PayDocId = reg.docs.isEmpty() ? 0 : reg.docs.constLast().PayDocId;
    p.AccountNo = std::move(account);
    return reg.payments.emplaceBack(std::move(p));
}

// A payment of the line (index from 0) or table record to the account of `token`, the blanks around it left out
// and, where the layout strips accounts, the zeros, blanks and signs before it dropped; the account as written is
// kept beside it where that made a difference.
TRegisterPayment &addAccountPayment(TPaymentRegister &reg, int index, const QString &token, bool strip = true)
{
    QString written = token.trimmed();
    QString account = strip ? stripAccountPrefix(written) : written;
    TRegisterPayment &p = addPayment(reg, index, account);
    if (account.size() != written.size())
        p.AccountWritten = std::move(written);
    return p;
}

double paymentsSum(const TPaymentRegister &reg)
{
    double sum = 0;
    for (const TRegisterPayment &p : reg.payments)
        sum += p.PaySum;
    return RoundCents(sum);
}

// Two sums of money are the same when they agree to the kopeck.
bool sameMoney(double a, double b)
{
    return std::llround(a * 100) == std::llround(b * 100);
}

QString moneyText(double value)
{
    return FormatFloat(QStringLiteral("0.00"), value);
}

constexpr int RegisterSource = DbSchema::RegisterPaySourceId;

// A payment line names the account paid for and the day: a line without either is something else (a total, a
// heading, a line cut short) and is not taken for a payment.
void requirePayment(const QString &line, const QString &account, std::initializer_list<QStringView> dateParts)
{
    bool dated = true;
    for (QStringView part : dateParts)
        dated = dated && !part.trimmed().isEmpty();
    if (account.trimmed().isEmpty() || !dated)
        badValue(line, "notPayment");
}

// Documents open at lines beginning with "*" and hold the payment lines up to the next one. A payment line before
// the first document, or a document without payment lines (the file cut after its heading, a heading lost), would
// put money in the wrong document or lose it, and refuses the file.
void readMode0(const QStringList &lines, int firstDocId, TPaymentRegister &reg)
{
    const int n = int(lines.size());
    int docId = firstDocId - 1;
    int header = -1, payments = 0;
    const auto requirePayments = [&] {
        if (header >= 0 && payments == 0)
            readLine(reg, header, [&] { badValue(lines.at(header), "emptyHeader"); });
    };
    for (int i = 0; i < n; ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1Char('*'))) {
            requirePayments();
            readLine(reg, i, [&] {
                const auto t = tokens(line, QLatin1Char(';'), 6);
                // The document's day is read by position as the store reads it: one that reads as no day refuses
                // the file here, naming its line, not only when stored, without the file's name.
                const QString date = fullDateText(t[3]);
                TRegisterDoc &doc = addDoc(reg, ++docId, RegisterSource, t[2], date);
                registerInt(t[4], "notWhole");
                doc.PayDocSum = settingsSumDifference(t[5], t[6]);
            });
            header = i;
            payments = 0;
            continue;
        }
        readLine(reg, i, [&] {
            if (header < 0)
                badValue(line, "beforeHeader");
            const auto t = tokens(line, QLatin1Char(';'), 5);
            requirePayment(line, stripAccountPrefix(t[1]), { t[2], t[5] });
            TRegisterPayment &p = addAccountPayment(reg, i, t[1]);
            p.PaySum = settingsSumDifference(t[3], t[4]);
            p.PayDateStr = mode0DayText(t[5], t[2]);
        });
        ++payments;
    }
    requirePayments();
}

void readMode57(const QStringList &lines, int firstDocId, TPaymentRegister &reg)
{
    const int n = int(lines.size());
    TRegisterDoc doc;
    doc.PayDocId = firstDocId;
    doc.PaySourceId = RegisterSource;
    int i = 0;
    for (; i <= n - 2 && lines.at(i).startsWith(QLatin1Char('#')); ++i)
        readLine(reg, i, [&] {
            const auto t = tokens(lines.at(i), QLatin1Char(';'), 2);
            const QString value = t[1].mid(2);
            if (t[2].contains(QStringLiteral("Номер реестра")))
                doc.PayDocNo = value.left(15);
            else if (t[2].contains(QStringLiteral("Сумма реестра")))
                doc.PayDocSum = registerSum(value);
            else if (t[2].contains(QStringLiteral("Дата формирования реестра")))
                doc.PayDocDateStr = fullDateText(t[1].mid(2));
        });
    // The register's day dates its document: a file without it (its heading lost, or a file of another layout read
    // as this one) refuses here, rather than showing its payments and refusing the store of a document of no date.
    if (doc.PayDocDateStr.isEmpty())
        throw EConvertError(RegisterText("noRegisterDate"));
    reg.docs.append(doc);
    for (; i < n; ++i)
        readLine(reg, i, [&] {
            const auto t = tokens(lines.at(i), QLatin1Char(';'), 7);
            requirePayment(lines.at(i), stripAccountPrefix(t[3]), { t[7] });
            TRegisterPayment &p = addAccountPayment(reg, i, t[3]);
            p.PaySum = paymentSum(t[4]);
            p.PayDateStr = fullDateText(t[7]);
        });
}

// Modes 58 and 59: one undated document of the payments of every line but the last, which is the bank's total:
// its sum is the document's, so that a file cut short or holding a line twice disagrees with it.
void readSummedLines(int mode, const QStringList &lines, const QDate &today, TPaymentRegister &reg)
{
    TRegisterDoc &doc = addDoc(reg, 0, RegisterSource, QStringLiteral("0"), dayText(today));
    // The number is the same for every such file and the date the day of reading: neither tells one file from
    // another.
    doc.NumberStated = false;
    doc.DateStated = false;
    const QChar delimiter = mode == 58 ? QLatin1Char(';') : QLatin1Char('|');
    const int n = int(lines.size());
    for (int i = 0; i <= n - 2; ++i)
        readLine(reg, i, [&] {
            const auto t = tokens(lines.at(i), delimiter, 5);
            requirePayment(lines.at(i), stripAccountPrefix(t[1]), { mode == 58 ? t[5] : t[3] });
            TRegisterPayment &p = addAccountPayment(reg, i, t[1]);
            p.PaySum = paymentSum(mode == 58 ? t[3].trimmed() : t[2].trimmed());
            p.PayDateStr = shortDateText(mode == 58 ? t[5] : t[3]);
        });
    if (n > 0)
        readLine(reg, n - 1, [&] {
            const auto t = tokens(lines.at(n - 1), delimiter, 5);
            reg.docs.last().PayDocSum = registerSum(mode == 58 ? t[3].trimmed() : t[2].trimmed());
            // The bank's total names no account or no day; a last line naming both is more likely a payment of a
            // file cut short.
            if (!stripAccountPrefix(t[1]).trimmed().isEmpty()) {
                try {
                    shortDateText(mode == 58 ? t[5] : t[3]);
                    reg.paymentAsTotalLine = n;
                } catch (const EBadValue &) {
                    // No day: the total it is taken for.
                }
            }
        });
}

void readMode62(const QStringList &lines, const QDate &today, TPaymentRegister &reg)
{
    const int n = int(lines.size());
    TRegisterDoc &doc
        = addDoc(reg, 0, RegisterSource, n > 0 ? lines.at(0).mid(1, 25).trimmed() : QString(), dayText(today));
    doc.DateStated = false;
    if (n > 1)
        readLine(reg, 1, [&] { doc.PayDocSum = registerSum(lines.at(1).mid(1, 25).trimmed()); });
    for (int i = 12; i < n; ++i)
        readLine(reg, i, [&] {
            const auto t = tokens(lines.at(i), QLatin1Char(';'), 5);
            requirePayment(lines.at(i), t[3], { t[5] });
            TRegisterPayment &p = addAccountPayment(reg, i, t[3], false);
            p.PaySum = paymentSum(t[4].trimmed());
            p.PayDateStr = fullDateText(t[5]);
        });
}

// This layout's documents name source 1, not the registers' source. The file states no total: a file cut inside
// its last line is told only by that line having no end.
void readMode63(const QStringList &lines, const QString &fileName, bool lastLineEnded, TPaymentRegister &reg)
{
    const QString no = fileName.mid(7, 6);
    const QString date = no.mid(4, 2) + QLatin1Char('.') + no.mid(2, 2) + QStringLiteral(".20") + no.mid(0, 2);
    // The name dates the document: a name of another form (a copy, a file renamed) gives no day, and the store
    // refused the register as dated "..20" without saying why.
    if (no.size() != 6 || !std::all_of(no.cbegin(), no.cend(), [](QChar c) { return c.isDigit(); })
        || !RegisterDate(date).isValid())
        throw EConvertError(RegisterText("nameNotDated").arg(fileName));
    TRegisterDoc &doc = addDoc(reg, 0, 1, no, date);
    doc.NumberStated = false;
    doc.DateStated = false;
    for (int i = 0; i < int(lines.size()); ++i)
        readLine(reg, i, [&] {
            const auto t = tokens(lines.at(i), QLatin1Char(';'), 4);
            requirePayment(lines.at(i), t[3], { t[1] });
            TRegisterPayment &p = addAccountPayment(reg, i, t[3], false);
            p.PayDateStr = fullDateText(t[1]);
            p.PaySum = paymentSum(t[4].trimmed());
        });
    reg.docs.last().PayDocSum = paymentsSum(reg);
    if (!lastLineEnded && !lines.isEmpty())
        reg.unendedLine = int(lines.size());
}

} // namespace

bool IsTextRegisterMode(int mode)
{
    return mode == 0 || mode == 57 || mode == 58 || mode == 59 || mode == 62 || mode == 63;
}

namespace {

// A line of nothing but blanks and end marks holds no text.
bool blankLine(QStringView line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace() || c == QChar(0x1A); });
}

} // namespace

namespace {

// The lines of the bytes from `start` to `end`, added to `lines`.
void cutLines(const char *start, const char *const end, std::vector<QByteArrayView> &lines)
{
    // CR LF, LF and a lone CR each end a line.
    size_t lfs = 0;
    for (const char *p = start; p != end && (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))));
         ++p)
        ++lfs;
    lines.reserve(lines.size() + lfs + 1);
    // The next LF, or the end when there is none: found once for all the lines lone CRs end before it.
    const auto nextLf = [end](const char *from) {
        const void *at = std::memchr(from, '\n', size_t(end - from));
        return at ? static_cast<const char *>(at) : end;
    };
    const char *lf = start == end ? end : nextLf(start);
    while (start != end) {
        if (lf < start)
            lf = nextLf(start);
        const char *const cr = static_cast<const char *>(std::memchr(start, '\r', size_t(lf - start)));
        if (!cr) {
            lines.emplace_back(start, lf);
            start = lf == end ? end : lf + 1;
        } else {
            lines.emplace_back(start, cr);
            start = cr + 1 == lf && lf != end ? lf + 1 : cr + 1;
        }
    }
}

// A register file is cut into lines, and its payment lines read, in parts of a thread each once it is this long:
// below it the threads would cost more than they save.
constexpr size_t kBytesAPart = 1 << 20;
constexpr size_t kLinesAPart = 20000;

// The lines of a register file as parts of its bytes, cut as RegisterLines cuts them. The page is one byte a
// character, so that a line reads the same made into text before as after it is cut out.
std::vector<QByteArrayView> registerLineViews(QByteArrayView bytes)
{
    std::vector<QByteArrayView> lines;
    const char *const begin = bytes.data(), *const end = begin + bytes.size();
    // A long file is cut in parts, each on a thread of its own. A part ends just after an LF, where a line always
    // ends, so that no part begins inside a line or between the CR and the LF of one.
    const size_t parts = ParallelParts(size_t(bytes.size()), kBytesAPart);
    std::vector<const char *> bounds { begin };
    for (size_t part = 1; part < parts; ++part) {
        const char *from = std::max(bounds.back(), begin + size_t(bytes.size()) * part / parts);
        const void *lf = from == end ? nullptr : std::memchr(from, '\n', size_t(end - from));
        bounds.push_back(lf ? static_cast<const char *>(lf) + 1 : end);
    }
    bounds.push_back(end);
    if (bounds.size() == 2) {
        cutLines(begin, end, lines);
    } else {
        std::vector<std::vector<QByteArrayView>> cut(bounds.size() - 1);
        // Each part cuts into a list of its own thread's and hands it over at the end: the parts' lists lie side by
        // side, and each thread growing its own there took the memory from under the other's at every line.
        RunParts(cut.size(), [&](size_t part) {
            std::vector<QByteArrayView> own;
            cutLines(bounds[part], bounds[part + 1], own);
            cut[part] = std::move(own);
        });
        size_t total = 0;
        for (const auto &part : cut)
            total += part.size();
        lines.reserve(total);
        for (const auto &part : cut)
            lines.insert(lines.end(), part.cbegin(), part.cend());
    }
    // The layouts count lines from the end (a total line, every line but the last): what an editor or a DOS
    // program leaves after the last line of text must not be taken for one.
    while (!lines.empty() && blankLine(fieldText(lines.back())))
        lines.pop_back();
    if (!lines.empty()) {
        QByteArrayView &last = lines.back();
        while (last.endsWith('\x1A'))
            last.chop(1);
    }
    return lines;
}

// A file in another page than CP1251 raises EConvertError naming the page it seems to be in.
void requireRegisterPage(const QByteArray &bytes, const QString &fileName)
{
    const QString page = ForeignCodePage(bytes);
    if (!page.isEmpty())
        throw EConvertError(RegisterText("codePage").arg(fileName, page));
}

} // namespace

QStringList RegisterLines(const QByteArray &bytes)
{
    // Each line is made into text on its own: the file made into one text first would be held twice over on its
    // way into lines, and registers run to millions of lines.
    const std::vector<QByteArrayView> views = registerLineViews(bytes);
    QStringList lines;
    lines.reserve(qsizetype(views.size()));
    for (QByteArrayView line : views)
        lines.append(fieldText(line));
    return lines;
}

bool RegisterLastLineEnded(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && (bytes.at(end - 1) == ' ' || bytes.at(end - 1) == '\t'))
        --end;
    if (end == 0)
        return true;
    const char last = bytes.at(end - 1);
    return last == '\n' || last == '\r' || last == '\x1A';
}

void ReadTextRegister(int mode, const QStringList &lines, const QString &fileName, int firstDocId, const QDate &today,
    TPaymentRegister &reg, bool lastLineEnded)
{
    startRegister(reg, fileName);
    // A file of no line of text (a download that failed, a copy cut at its start) is no register of nothing paid.
    if (lines.isEmpty() && IsTextRegisterMode(mode))
        throw EConvertError(RegisterText("emptyFile"));
    switch (mode) {
    case 0:
        readMode0(lines, firstDocId, reg);
        break;
    case 57:
        readMode57(lines, firstDocId, reg);
        break;
    case 58:
    case 59:
        readSummedLines(mode, lines, today, reg);
        break;
    case 62:
        readMode62(lines, today, reg);
        break;
    case 63:
        readMode63(lines, fileName, lastLineEnded, reg);
        break;
    default:
        break;
    }
    reg.complete = true;
}

namespace {

const QString &lineText(const QString &line)
{
    return line;
}

QString lineText(QByteArrayView line)
{
    return fieldText(line);
}

// The ERIP reader over lines of text or over the lines of the file's bytes (View). The header is read as text; a
// payment line keeps its account and day, and nothing else of it is made into text.
template <class View, class Lines>
void readErip(const Lines &lines, const QString &fileName, int firstDocId, TPaymentRegister &reg)
{
    startRegister(reg, fileName);
    const int n = int(lines.size());
    if (n == 0)
        throw EConvertError(RegisterText("emptyFile"));
    int statedCount = 0;
    readLine(reg, 0, [&] {
        const auto t = tokens(lineText(lines[0]), QLatin1Char('^'), 18);
        TRegisterDoc &doc = addDoc(reg, firstDocId, RegisterSource, QString(), QString());
        reg.eripSender = t[2];
        reg.eripHeader2 = t[3];
        reg.eripDate = t[4];
        statedCount = registerInt(t[5], "notCount");
        doc.PayDocNo = t[10].left(15);
        doc.PayDocDateStr = stampDateText(t[11]);
        doc.PayDocSum = registerSum(t[13]);
    });
    // A register's payments fall on a few days: a day's text is kept once and shared by its payments, not held
    // again by each of a million lines.
    struct Days
    {
        QString lastDate;
        int lastDay = -1;
    };
    const int docId = reg.docs.constLast().PayDocId;
    const auto readPayment = [&lines, docId](int i, TRegisterPayment &p, Days &days) {
        const auto t = tokenViews<10>(View(lines[i]), '^');
        p.RecNo = registerInt(t[1], "notWhole");
        p.Line = i + 1;
        p.PayDocId = docId;
        const View written = trimmedField(t[3]);
        const View account = accountPart(written);
        p.AccountNo = fieldText(account);
        if (account.size() != written.size())
            p.AccountWritten = fieldText(written);
        p.PaySum = paymentSum(t[7]);
        const int day = stampDay(t[10]);
        if (day != days.lastDay) {
            days.lastDay = day;
            days.lastDate = dayText(day / 10000, day / 100 % 100, day % 100);
        }
        p.PayDateStr = days.lastDate;
    };
    const size_t parts = ParallelParts(size_t(n - 1), kLinesAPart);
    if (parts == 1) {
        reg.payments.reserve(n - 1);
        Days days;
        for (int i = 1; i < n; ++i)
            readLine(reg, i, [&] {
                TRegisterPayment p;
                readPayment(i, p, days);
                reg.payments.append(std::move(p));
            });
    } else {
        // A long register's lines are read in parts, each on a thread of its own, into their places in the list.
        // Each part stops at its first line it cannot read; the earliest such line is the one the register fails
        // at, and what was read before it stays, as when the lines are read one after another.
        reservePayments(reg.payments, n - 1);
        reg.payments.resize(n - 1);
        TRegisterPayment *const read = reg.payments.data();
        std::vector<int> failedLine(parts, 0);
        std::vector<std::exception_ptr> failure(parts);
        // Payment lines follow the header line.
        RunRanges(size_t(n - 1), parts, [&](size_t part, size_t begin, size_t end) {
            const int to = 1 + int(end);
            Days days;
            int i = 1 + int(begin);
            try {
                for (; i < to; ++i)
                    readPayment(i, read[i - 1], days);
            } catch (const EBadValue &e) {
                failedLine[part] = i;
                failure[part] = std::make_exception_ptr(lineError(i, e));
            } catch (...) {
                failedLine[part] = i;
                failure[part] = std::current_exception();
            }
        });
        for (size_t part = 0; part < parts; ++part)
            if (failure[part]) {
                reg.payments.resize(failedLine[part] - 1);
                std::rethrow_exception(failure[part]);
            }
    }
    // The header states how many payments the register holds and what they come to: a file cut short or
    // holding its lines twice disagrees with it, and is not taken for what the sender paid.
    const double statedSum = reg.docs.constFirst().PayDocSum, linesSum = paymentsSum(reg);
    if (statedCount != reg.payments.size() || !sameMoney(statedSum, linesSum))
        throw EConvertError(RegisterText("headerDiffers")
                                .arg(statedCount)
                                .arg(moneyText(statedSum))
                                .arg(reg.payments.size())
                                .arg(moneyText(linesSum)));
    reg.complete = true;
}

} // namespace

void ReadEripRegister(const QStringList &lines, const QString &fileName, int firstDocId, TPaymentRegister &reg)
{
    readErip<QStringView>(lines, fileName, firstDocId, reg);
}

void ReadEripRegister(const QByteArray &bytes, const QString &fileName, int firstDocId, TPaymentRegister &reg)
{
    requireRegisterPage(bytes, fileName);
    readErip<QByteArrayView>(registerLineViews(bytes), fileName, firstDocId, reg);
}

void ReadDbfRegister(int mode, const TKyv_Dbf &table, const QDate &today, TPaymentRegister &reg)
{
    startRegister(reg, table.FileName());
    struct Layout
    {
        const char *account, *sum, *date;
        int source;
        bool datedRowsOnly, strip;
    };
    // The table layout of every other mode names source 1, not the registers' source.
    const Layout layout = mode == 63 ? Layout { "LS", "SUMMA", "DATA", RegisterSource, true, false }
        : mode == 65                 ? Layout { "N_NAB", "SUMA", "DATAO", RegisterSource, true, false }
                                     : Layout { "LICH", "SUMMA", "DATEOPL", 1, false, true };
    // A field of another type holds something else where the value would be: a memo field the number of its block,
    // a date field a day, which would be read as an account or a sum.
    const auto required = [&table](const char *name, const char *types) {
        const int index = table.RequiredField(QString::fromLatin1(name));
        const char type = table.FieldType(index);
        if (type != '\0' && std::strchr(types, type))
            return index;
        QStringList allowed;
        for (const char *t = types; *t; ++t)
            allowed << QString(QLatin1Char(*t));
        throw EDbfError(RegisterText("badFieldType")
                            .arg(table.FileName(), QString::fromLatin1(name), QString(QLatin1Char(type)),
                                allowed.join(QStringLiteral(", "))));
    };
    const int account = required(layout.account, "CN");
    const int sum = required(layout.sum, "NFC");
    const int date = required(layout.date, "DC");
    // A table of no record (a download that failed, a table the bank emptied) is no register of nothing paid, as
    // a text file of no line is not.
    if (table.RecordCount() == 0)
        throw EConvertError(RegisterText("emptyTable").arg(table.FileName()));
    // Nor is one whose every record is deleted (emptied by a program that marks its records and never packs them).
    {
        int r = 0;
        while (r < table.RecordCount() && table.IsDeleted(r))
            ++r;
        if (r == table.RecordCount())
            throw EConvertError(RegisterText("deletedTable").arg(table.FileName()));
    }
    TRegisterDoc &doc = addDoc(reg, 0, layout.source, QFileInfo(table.FileName()).fileName(), dayText(today));
    // Named after the file and dated by the day of reading: only the table's rows tell the register.
    doc.NumberStated = false;
    doc.DateStated = false;
    reg.byRecords = true;
    reservePayments(reg.payments, table.RecordCount());
    // A value that is not what its field holds names the record and the field.
    const auto field = [&table](int record, int index, const char *name, auto read) {
        try {
            return read(table.AsString(record, index));
        } catch (const EBadValue &e) {
            throw EConvertError(RegisterText("badField")
                                    .arg(record + 1)
                                    .arg(QString::fromLatin1(name), e.value(), RegisterText(e.kind())));
        }
    };
    for (int r = 0; r < table.RecordCount(); ++r) {
        if (table.IsDeleted(r))
            continue;
        // A layout reading every row takes a row without a date for no payment, as a text line without one. A date
        // field of zeros is the empty date some programs write: it dates the row no more than blanks do.
        const QString dateText = field(r, date, layout.date, [&layout](const QString &v) {
            const bool undated = v.isEmpty() || v == QLatin1String("00000000");
            if (undated && !layout.datedRowsOnly)
                badValue(v, "notTableDate");
            return undated ? QString() : tableDateText(v);
        });
        if (dateText.isEmpty())
            continue;
        const double paySum = field(r, sum, layout.sum, [](const QString &v) { return paymentSum(v); });
        const QString accountText = table.AsString(r, account);
        // A record naming no account is no payment (a total many bank programs end their tables with, a record cut
        // short): its sum would go nowhere or be counted twice, and the table is refused as a text line is.
        const QString written = accountText.trimmed();
        if ((layout.strip ? stripAccountPrefix(written) : written).isEmpty())
            throw EConvertError(RegisterText("badField")
                                    .arg(r + 1)
                                    .arg(QString::fromLatin1(layout.account), accountText, RegisterText("notPayment")));
        TRegisterPayment &p = addAccountPayment(reg, r, accountText, layout.strip);
        p.RecNo = r + 1;
        p.PaySum = paySum;
        p.PayDateStr = dateText;
    }
    reg.docs.last().PayDocSum = paymentsSum(reg);
    reg.complete = true;
}

void SettleTableTotal(TPaymentRegister &reg)
{
    if (!reg.byRecords || reg.totalRecord > 0 || reg.docs.size() != 1 || reg.payments.size() < 2)
        return;
    qint64 all = 0;
    for (const TRegisterPayment &p : std::as_const(reg.payments))
        all += std::llround(p.PaySum * 100);
    // A total may stand under any account, a number (999999, 0) or even a customer's: a record coming to the sum of
    // two or more others is more likely the total than a payment, and paid it would make the document twice its sum.
    // Of a single other record, only a word nobody holds is taken for the total. Totals end tables: the last such
    // record is the one.
    const bool several = reg.payments.size() > 2;
    for (qsizetype i = reg.payments.size() - 1; i >= 0; --i) {
        const TRegisterPayment &p = reg.payments.at(i);
        const qint64 own = std::llround(p.PaySum * 100);
        if (own <= 0 || own * 2 != all || p.AccountNo.isEmpty())
            continue;
        if (!several
            && (p.CustomerId != -1
                || std::any_of(p.AccountNo.cbegin(), p.AccountNo.cend(), [](QChar c) { return c.isDigit(); })))
            continue;
        reg.totalRecord = p.Line;
        reg.totalAccount = p.AccountNo;
        reg.totalSum = p.PaySum;
        // The total states what the others come to, as a text register's total line does.
        reg.docs.first().PayDocSum = p.PaySum;
        reg.errors.removeOne(RussianRegisterText("unknownAccount") + p.AccountNo);
        reg.payments.removeAt(i);
        return;
    }
}

std::vector<QStringList> RegisterDoubts(
    const TPaymentRegister &reg, std::initializer_list<QString (*)(const char *key)> languages)
{
    QHash<int, double> lines;
    // A document's date, and the days a year before and after it that its payments are expected between.
    struct DocDays
    {
        QString date;
        QDate earliest, latest;
    };
    QHash<int, DocDays> docDays;
    // A document's payments follow one another: its sum is found once for each run of them, not for each payment.
    double *sum = nullptr;
    for (qsizetype i = 0; i < reg.payments.size(); ++i) {
        const TRegisterPayment &p = reg.payments.at(i);
        if (!sum || p.PayDocId != reg.payments.at(i - 1).PayDocId)
            sum = &lines[p.PayDocId];
        *sum += p.PaySum;
    }
    std::vector<QStringList> doubts(languages.size());
    // Each doubt is told in every language as it is found.
    const auto tell = [&](const auto &told) {
        size_t i = 0;
        for (QString (*text)(const char *) : languages)
            doubts[i++] << told(text);
    };
    // A register dated a year away from the day it is read is as doubtful as a payment dated so from its register,
    // which would not tell it when all of them are.
    const QDate today = Services::clock()->today();
    for (const TRegisterDoc &doc : reg.docs) {
        const double linesSum = RoundCents(lines.value(doc.PayDocId));
        if (!sameMoney(doc.PayDocSum, linesSum))
            tell([&](auto text) {
                return text("sumDiffers")
                    .arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr), moneyText(doc.PayDocSum),
                        moneyText(linesSum));
            });
        const QDate registered = RegisterDate(doc.PayDocDateStr);
        if (registered.isValid() && (registered > today.addYears(1) || registered < today.addYears(-1)))
            tell([&](auto text) {
                return text("farDocDate")
                    .arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr), DateToStr(DateToDayCount(today)));
            });
        docDays.insert(doc.PayDocId,
            { doc.PayDocDateStr, registered.isValid() ? registered.addYears(-1) : QDate(),
                registered.isValid() ? registered.addYears(1) : QDate() });
    }
    // A document written twice into one file pays each of its payments twice, and its own sum agrees with them all
    // the same: a document repeating an earlier one's number, date, sum and payments is more likely a copy than a
    // second document. Only documents whose number, date and sum repeat have their payments compared.
    if (reg.docs.size() > 1) {
        QHash<QString, QList<int>> byHeading; // the documents (by position) of each number, date and sum
        for (qsizetype i = 0; i < reg.docs.size(); ++i) {
            const TRegisterDoc &doc = reg.docs.at(i);
            byHeading[doc.PayDocNo + QLatin1Char('|') + doc.PayDocDateStr + QLatin1Char('|')
                + QString::number(std::llround(doc.PayDocSum * 100))]
                .append(int(i));
        }
        QHash<int, QStringList> paymentsOf; // by PayDocId, of the documents whose heading repeats
        for (const QList<int> &same : std::as_const(byHeading))
            if (same.size() > 1)
                for (const int i : same)
                    paymentsOf.insert(reg.docs.at(i).PayDocId, {});
        if (!paymentsOf.isEmpty()) {
            for (const TRegisterPayment &p : reg.payments)
                if (const auto it = paymentsOf.find(p.PayDocId); it != paymentsOf.end())
                    it->append(p.AccountNo + QLatin1Char('|') + p.PayDateStr + QLatin1Char('|')
                        + QString::number(std::llround(p.PaySum * 100)));
            QSet<QString> seen;
            for (const TRegisterDoc &doc : reg.docs) {
                const auto it = paymentsOf.constFind(doc.PayDocId);
                if (it == paymentsOf.cend())
                    continue;
                const QString content = doc.PayDocNo + QLatin1Char('|') + doc.PayDocDateStr + QLatin1Char('|')
                    + QString::number(std::llround(doc.PayDocSum * 100)) + QLatin1Char('|')
                    + it->join(QLatin1Char(';'));
                if (seen.contains(content))
                    tell([&](auto text) {
                        return text("repeatedDoc").arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr));
                    });
                seen.insert(content);
            }
        }
    }
    // A payment of nothing or less takes money from the customer, and one dated a year away from its register
    // misplaces it by a year: either is more likely a misread file than a payment.
    const auto lineName = [&reg](auto text, int line) { return text(reg.byRecords ? "recordNo" : "lineNo").arg(line); };
    // The payments of a register fall on a few days, one after another: a day read is kept for the next payment.
    QString lastDateText;
    QDate lastDate;
    const DocDays noDays;
    const DocDays *daysOf = nullptr;
    int daysDoc = 0;
    for (const TRegisterPayment &p : reg.payments) {
        if (p.CustomerId == -1)
            continue;
        if (std::llround(p.PaySum * 100) <= 0)
            tell([&](auto text) {
                return text("notPositive").arg(lineName(text, p.Line), p.AccountNo, moneyText(p.PaySum));
            });
        if (!daysOf || p.PayDocId != daysDoc) {
            daysDoc = p.PayDocId;
            const auto doc = docDays.constFind(p.PayDocId);
            daysOf = doc == docDays.cend() ? &noDays : &*doc;
        }
        const DocDays &days = *daysOf;
        if (p.PayDateStr != lastDateText) {
            lastDateText = p.PayDateStr;
            lastDate = RegisterDate(p.PayDateStr);
        }
        if (lastDate.isValid() && days.earliest.isValid() && (lastDate > days.latest || lastDate < days.earliest))
            tell([&](auto text) {
                return text("farDate").arg(
                    lineName(text, p.Line), p.AccountNo, RegisterDateShown(p.PayDateStr), RegisterDateShown(days.date));
            });
        // Nobody pays on a day still to come: such a day is more likely misread (a month taken for the day) than
        // paid.
        else if (lastDate.isValid() && lastDate > today)
            tell([&](auto text) {
                return text("futureDate").arg(lineName(text, p.Line), p.AccountNo, RegisterDateShown(p.PayDateStr),
                    DateToStr(DateToDayCount(today)));
            });
    }
    if (reg.totalRecord > 0)
        tell([&](auto text) {
            return text("probableTotal").arg(reg.totalRecord).arg(reg.totalAccount, moneyText(reg.totalSum));
        });
    if (reg.unendedLine > 0)
        tell([&](auto text) { return text("unended").arg(reg.unendedLine); });
    if (reg.paymentAsTotalLine > 0)
        tell([&](auto text) { return text("paymentAsTotal").arg(reg.paymentAsTotalLine); });
    return doubts;
}

QStringList RegisterDoubts(const TPaymentRegister &reg, QString (*text)(const char *key))
{
    return RegisterDoubts(reg, { text }).front();
}

QString RegisterDateShown(const QString &text)
{
    const QDate date = RegisterDate(text);
    return date.isValid() ? DateToStr(DateToDayCount(date)) : text;
}

namespace {

// Whether the bytes are text in UTF-16 (what a spreadsheet saves as "Unicode text"): its mark, or, in the file's
// first few kilobytes, a NUL beside most characters and always on the same side of them, as every Latin letter,
// figure and separator of a register has one. No register in a one-byte page holds a NUL; a file of some other kind
// holds them on either side.
bool utf16Text(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1));
    qsizetype nuls[2] = { 0, 0 };
    for (qsizetype i = 0; i < head.size(); ++i)
        if (head[i] == '\0')
            ++nuls[i % 2];
    const qsizetype pairs = head.size() / 2;
    return pairs > 0 && ((nuls[0] == 0 && nuls[1] * 2 >= pairs) || (nuls[1] == 0 && nuls[0] * 2 >= pairs));
}

} // namespace

QString ForeignCodePage(const QByteArray &bytes)
{
    // Checked first: its Latin half is plain ASCII with NULs between.
    if (utf16Text(bytes))
        return QStringLiteral("UTF-16");
    if (IsAsciiText(bytes))
        return {};
    // Text in CP1251 with letters in it is never valid UTF-8: its capitals are lead bytes, and the letters that
    // follow them are no continuation bytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    // In valid UTF-8 the bytes D0-D3 only lead the two bytes of a Cyrillic letter (U+0400-U+04FF); the file is not
    // decoded to find them, which would hold it twice over as text.
    if (QByteArrayView(bytes).isValidUtf8() && std::any_of(bytes.cbegin(), bytes.cend(), [](char b) {
            return static_cast<unsigned char>(b) >= 0xD0 && static_cast<unsigned char>(b) <= 0xD3;
        }))
        return QStringLiteral("UTF-8");
    // The bytes that tell the pages apart: CP866 writes its capitals and its frequent small letters (о, н, д, м)
    // where CP1251 has punctuation no register writes; CP1251 writes its capitals, ш-я and і, ё, є, ї, ґ where
    // CP866 draws boxes or writes signs. The letters both pages share and the quotes and dashes CP1251 uses
    // tell nothing.
    qsizetype for866 = 0, for1251 = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Plain ASCII tells nothing, and a register is mostly digits: it is passed in one go.
        i += AsciiPrefixLength(QByteArrayView(bytes).sliced(i));
        if (i == bytes.size())
            break;
        const auto b = static_cast<unsigned char>(bytes.at(i));
        // A line of box drawing repeats one sign, which no word of capitals does.
        qsizetype run = 1;
        while (i + run < bytes.size() && bytes.at(i + run) == bytes.at(i))
            ++run;
        if (b >= 0xB0 && b <= 0xDF && run >= 4) {
            for866 += run;
            i += run - 1;
            continue;
        }
        const bool quote = b == 0x82 || b == 0x84 || b == 0x85 || (b >= 0x91 && b <= 0x94) || b == 0x96 || b == 0x97;
        const bool sign1251 = b == 0xA3 || b == 0xA4 || b == 0xA6 || b == 0xA7 || b == 0xA9 || (b >= 0xAC && b <= 0xAE);
        if ((b <= 0x9F && !quote) || sign1251)
            ++for866;
        else if ((b >= 0xC0 && b <= 0xDF) || b >= 0xF8 || b == 0xB2 || b == 0xB3 || b == 0xB4 || b == 0xB8 || b == 0xBA
            || b == 0xBF)
            ++for1251;
    }
    if (for866 >= 3 && for866 > 2 * for1251)
        return QStringLiteral("CP866");
    return {};
}

QStringList RegisterFileLines(const QByteArray &bytes, const QString &fileName)
{
    requireRegisterPage(bytes, fileName);
    return RegisterLines(bytes);
}

QDate RegisterDate(const QString &text)
{
    const int day = DigitsAt(text, 0, 2), month = DigitsAt(text, 3, 2), year = DigitsAt(text, 6, 4);
    if (day < 0 || month < 0 || year < 0)
        return {};
    return QDate(year, month, day);
}

namespace {

QString noticeIn(QString (*text)(const char *key), const QString &fileName, const TPaymentRegister &reg, bool erip,
    const QDate &today)
{
    return text("notice").arg(today.toString(QStringLiteral("dd/MM/yyyy")), fileName,
        erip ? text("noticeErip").arg(reg.eripDate, reg.eripSender) : text("noticeImport"));
}

// The width of a document's notice in the database.
constexpr qsizetype kNoticeWidth = 255;

} // namespace

QString RegisterDocNotice(const TPaymentRegister &reg, bool erip, const QDate &today)
{
    const QString whole = noticeIn(RussianRegisterText, reg.fileName, reg, erip, today);
    if (whole.size() <= kNoticeWidth)
        return whole;
    // An ERIP document is told from another sender's by the end of its notice: a long file name gives way to it.
    const QString name = reg.fileName.left(std::max<qsizetype>(0, reg.fileName.size() - (whole.size() - kNoticeWidth)));
    return noticeIn(RussianRegisterText, name, reg, erip, today).left(kNoticeWidth);
}

QString RegisterDocNoticeShown(const TPaymentRegister &reg, bool erip, const QDate &today)
{
    return noticeIn(RegisterText, reg.fileName, reg, erip, today);
}

void ReadRegisterBytes(
    TRegisterKind kind, int mode, const QByteArray &bytes, const QString &fileName, TPaymentRegister &reg)
{
    const QDate today = Services::clock()->today();
    if (kind == TRegisterKind::Text) {
        ReadTextRegister(
            mode, RegisterFileLines(bytes, fileName), fileName, 1, today, reg, RegisterLastLineEnded(bytes));
        return;
    }
    if (kind == TRegisterKind::Erip) {
        ReadEripRegister(bytes, fileName, 1, reg);
        return;
    }
    QTemporaryDir dir;
    const QString name = QFileInfo(fileName).fileName();
    const QString path = dir.filePath(name.isEmpty() ? QStringLiteral("register.dbf") : name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Не удается записать файл \"%1\"").arg(path));
    f.close();
    TKyv_Dbf table(path);
    ReadDbfRegister(mode, table, today, reg);
}

QString RegisterFoldersStatement()
{
    // By the organisations' numbers, those naming a post folder first: the row 0, which stands for no organisation,
    // comes first by its number, but the organisations' guide neither shows it nor gives it a folder.
    return QStringLiteral("select C.COMPANY_ID, C.ERIP, C.UNN, C.BANK_CODE, C.TAX_CODE, POST_PATH_IN, POST_PATH_OUT "
                          "from ZOLT.COMPANY C "
                          "order by case when trim(C.POST_PATH_IN) <> '' then 0 else 1 end, C.COMPANY_ID");
}
