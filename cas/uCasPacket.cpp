/*
 * Assembles CAS request strings by concatenating header fields and padded command fields, and
 * reads a reply's status code. Each builder except the test request starts with header (lead, the
 * layout's constant length, the sender padded to four zeros, the code), then adds cardFields and,
 * for package commands, packageField. packageField validates the code and throws ECasPacketError,
 * so no request is returned. describeReply takes the code through TResponsePacket and maps it to a
 * translated text.
 */
#include "uCasPacket.h"

#include "CodePage.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString header(const QString &lead, const QString &length, const QString &sender, const QString &code)
{
    // The sender is zero-padded to four; for example "1" becomes "0001", and a longer sender is
    // kept whole.
    return lead + length + padLeft(sender, 4, QLatin1Char('0')) + code;
}

// The text as the request carries it, one byte for each character: a character the code page cannot write (a pair
// of surrogates as well) is one "?", so that a field is padded to the width it takes on the wire.
QString asSent(const QString &text)
{
    return CP1251ToQString(QStringToCP1251(text));
}

QString cardFields(const QString &cardNo, const QString &casCode)
{
    // Padding comes after the code-page round trip, so width counts sent bytes. For example
    // "12345" becomes "0000012345", and an 11-digit number stays 11 long. The CAS code is not
    // padded.
    return padLeft(asSent(cardNo), 10, QLatin1Char('0')) + asSent(casCode);
}

QString packageField(const QString &packageCode)
{
    // The code is checked before it is padded: "42" becomes "000042", while "1234567" and "12a"
    // throw.
    if (!CasPackageCodeFits(packageCode))
        throw ECasPacketError(CasPackageCodeRefusal(packageCode));
    return padLeft(packageCode, CasPackageCodeWidth, QLatin1Char('0'));
}

} // namespace

bool CasPackageCodeFits(const QString &packageCode)
{
    // Only ASCII digits are accepted; an empty code is refused.
    return !packageCode.isEmpty() && packageCode.size() <= CasPackageCodeWidth
        && std::all_of(packageCode.begin(), packageCode.end(),
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString CasPackageCodeRefusal(const QString &packageCode)
{
    return QStringLiteral("CAS код пакета \"%1\" не может быть передан CAS серверу: код должен быть целым числом "
                          "не длиннее шести цифр (от 0 до 999999).")
        .arg(packageCode);
}

QString padLeft(const QString &text, int width, QChar fillChar)
{
    // A width at or below the text's length, including zero or negative, returns the text
    // unchanged.
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), fillChar) + text;
}

QString buildCasTestRequest(const QString &lead, const QString &sender, const QString &code)
{
    return lead + QStringLiteral("0010") + sender + code;
}

QString buildCardActivateRequest(const QString &lead, const QString &sender, const QString &code,
                                 const QString &cardNo, const QString &casCode, const QString &providerName)
{
    return header(lead, QStringLiteral("0039"), sender, code) + cardFields(cardNo, casCode)
        + padLeft(asSent(providerName.trimmed()), 30, QLatin1Char(' '));
}

QString buildCardBlockRequest(const QString &lead, const QString &sender, const QString &code, const QString &cardNo,
                              const QString &casCode)
{
    return header(lead, QStringLiteral("001B"), sender, code) + cardFields(cardNo, casCode);
}

QString buildPackageAuthorizeRequest(const QString &lead, const QString &sender, const QString &code,
                                     const QString &cardNo, const QString &casCode, const QString &packageCode,
                                     const QString &dateFrom, const QString &dateTo)
{
    return header(lead, QStringLiteral("0031"), sender, code) + cardFields(cardNo, casCode) + packageField(packageCode)
        + dateFrom + dateTo;
}

QString buildPackageBlockRequest(const QString &lead, const QString &sender, const QString &code,
                                 const QString &cardNo, const QString &casCode, const QString &packageCode)
{
    return header(lead, QStringLiteral("0021"), sender, code) + cardFields(cardNo, casCode) + packageField(packageCode);
}

QString getReplyCode(const QString &reply)
{
    TResponsePacket packet;
    packet.setText(reply);
    return packet.code();
}

QString describeReply(const QString &reply)
{
    static const struct
    {
        const char *code;
        const char *text;
    } known[] = {
        { "S000", "S000 - Success" },
        { "E100", "E100 - Invalid request" },
        { "E101", "E101 - Invalid SMS ID" },
        { "E102", "E102 - Error in request packet’s length" },
        { "E201", "E201 - Invalid smartcard number" },
        { "E999", "E999 - Other errors such as database error" },
    };
    // The answers read in the interface language, so that a box quoting one speaks one language.
    const QString code = getReplyCode(reply);
    // The code is matched against the table; the English text is the translation key, under the
    // "CAS" context.
    for (const auto &k : known)
        if (code == QLatin1String(k.code))
            return QCoreApplication::translate("CAS", k.text);
    // For an unknown code the whole reply is appended, not just the code.
    return QCoreApplication::translate("CAS", "unknown response code:") + reply;
}
