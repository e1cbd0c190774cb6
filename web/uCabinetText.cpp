/*
 * Turns the raw bytes of a query string or form body into name/value text, choosing UTF-8 or
 * CP1251 separately for each name and each value. It also prepares reply text for JSON and derives
 * the stored form of a web password. Characters that Windows-1251 cannot write are found through a
 * table built once from CP1251ToQString.
 */
#include "uCabinetText.h"

#include "CodePage.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <bitset>

namespace {

// Gives the digit's value, 0 to 15, or -1 when the character is not a hexadecimal digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on bytes, before any charset is chosen. For example, "a%41+b" becomes "aA b", while "%4g"
// and a "%" too near the end are copied unchanged.
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether Windows-1251 writes the character: ASCII and the characters of the page's upper half.
bool inCp1251(char16_t c)
{
    if (c < 0x80)
        return true;
    // Built on the first call by decoding each byte 0x80 to 0xff and marking every character it
    // yields except the replacement character. Static initialisation runs once, even with calls
    // from several threads.
    static const std::bitset<0x10000> upperHalf = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0xff; ++b)
            bytes += char(b);
        std::bitset<0x10000> written;
        for (const QChar decoded : CP1251ToQString(bytes))
            if (decoded.unicode() >= 0x80 && decoded != QChar::ReplacementCharacter)
                written.set(decoded.unicode());
        return written;
    }();
    return upperHalf.test(c);
}

} // namespace

QString DecodeParamBytes(const QByteArray &bytes)
{
    // When the bytes are not valid UTF-8, the whole of them is re-read as CP1251, so a lone byte
    // 0xC0 comes back as its CP1251 letter.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? CP1251ToQString(bytes) : text;
}

TRequestParams DecodeRequestParams(const QByteArray &text)
{
    TRequestParams params;
    // "a=1&&b" gives two pairs, and "b" has an empty value. Duplicate names are kept in arrival
    // order.
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        params.append({ DecodeParamBytes(percentDecoded(name)), DecodeParamBytes(percentDecoded(value)) });
    }
    return params;
}

QString ParamValue(const TRequestParams &params, const QString &name)
{
    // Names must match exactly, including case.
    for (const auto &[n, v] : params)
        if (n == name)
            return v;
    return {};
}

QString ParamLogText(const QString &name, const QString &value)
{
    const bool secret = name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    return name + QLatin1Char('=') + (secret ? QStringLiteral("***") : value);
}

QString JsonEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // A character the page cannot write would reach the reader as "?".
            if (c.unicode() < 0x20 || !inCp1251(c.unicode()))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString WebPasswordDigest(const QString &plainPassword)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QStringToCP1251(plainPassword), QCryptographicHash::Md5).toHex());
}
