/*
 * Checks the CAS request builders and reply readers directly, with no window or server. Each
 * builder writes a fixed layout: a sixteen-character head carrying a hex length at characters 4 to
 * 7 and the sender at 8 to 11, then fields padded on the left to fixed widths. padLeft supplies
 * the padding and never shortens a text, so oversize card numbers and names go out whole. A
 * package code that does not fit six digits makes both package builders throw ECasPacketError
 * instead. getReplyCode and describeReply read the four characters that follow a reply's
 * eight-character head.
 */
#include "uCasPacket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(CasPacket, PadLeftFillsOnlyShortTexts)
{
    // The width is a minimum: a text at or past it comes back unchanged, and an empty text becomes
    // all fill characters.
    EXPECT_EQ(s(padLeft(QStringLiteral("12"), 6, QLatin1Char('0'))), "000012");
    EXPECT_EQ(s(padLeft(QStringLiteral("123456"), 6, QLatin1Char('0'))), "123456");
    EXPECT_EQ(s(padLeft(QStringLiteral("1234567"), 6, QLatin1Char('0'))), "1234567");
    EXPECT_EQ(s(padLeft(QString(), 3, QLatin1Char(' '))), "   ");
}

TEST(CasPacket, BuildersWriteTheLayoutsLiterally)
{
    const QString lead = CasPacketLead, sender = CasPacketSender;
    // Worked example for card activate: head 0015003900010201, card 123 padded to 0000000123,
    // provider A, then the name trimmed of spaces and padded on the left with spaces to thirty,
    // giving 28 spaces and TV; 16 + 10 + 1 + 30 = 57, the 0039 length field.
    struct Case
    {
        QString built;
        std::string expected;
    } cases[] = {
        { buildCasTestRequest(lead, sender, CasTestCode), "0015001000010100" },
        { buildCardActivateRequest(lead, sender, CasCardActivateCode, QStringLiteral("123"), QStringLiteral("A"),
              QStringLiteral("  TV  ")),
            "0015003900010201" "0000000123" "A" + std::string(28, ' ') + "TV" },
        { buildCardBlockRequest(lead, sender, CasCardBlockCode, QStringLiteral("123"), QStringLiteral("A")),
            "0015001B00010203" "0000000123" "A" },
        { buildPackageAuthorizeRequest(lead, sender, CasPackageAuthorizeCode, QStringLiteral("55"),
              QStringLiteral("B"), QStringLiteral("12"), QStringLiteral("20240101"), QStringLiteral("20240131")),
            "0015003100010301" "0000000055" "B" "000012" "20240101" "20240131" },
        { buildPackageBlockRequest(lead, sender, CasPackageBlockCode, QStringLiteral("55"), QStringLiteral("B"),
              QStringLiteral("12")),
            "0015002100010302" "0000000055" "B" "000012" },
        // The sender is padded by every builder but the test's.
        { buildCardBlockRequest(lead, QStringLiteral("7"), CasCardBlockCode, QStringLiteral("1"), QStringLiteral("C")),
            "0015001B00070203" "0000000001" "C" },
        { buildCasTestRequest(lead, QStringLiteral("7"), CasTestCode), "001500107" "0100" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(c.built), c.expected);
    // Each layout's total equals its length field at nominal widths.
    for (const Case &c : cases) {
        // Only cases with sender 0001 at characters 8 to 11 are measured. The two cases with
        // sender 7 shift the layout and are skipped.
        if (c.built.mid(8, 4) != QLatin1String("0001"))
            continue;
        // The length field is read as hex, so a card block's 001B gives 27.
        EXPECT_EQ(c.built.size(), c.built.mid(4, 4).toInt(nullptr, 16)) << c.expected;
    }
}

TEST(CasPacket, OversizeValuesAreSentWhole)
{
    // Thirty-five N overrun the name field and an eleven-digit card number overruns its ten
    // digits; both are written as given.
    const QString name = QString(35, QLatin1Char('N'));
    const QString activate = buildCardActivateRequest(CasPacketLead, CasPacketSender, CasCardActivateCode,
        QStringLiteral("12345678901"), QStringLiteral("A"), name);
    EXPECT_EQ(s(activate), "0015003900010201" "12345678901" "A" + std::string(35, 'N'));
}

// The server reads the two dates after the package code by their place, and the block's code up to the length the
// request states: a code that does not fit six digits would name another package. Both builders refuse it, naming
// the code and the limit, rather than write it.
TEST(Hardening6CasPacket, APackageCodeThatDoesNotFitSixDigitsIsRefusedByBothBuilders)
{
    // A null field marks a code that must be refused; otherwise the field is the six-digit text
    // both builders write.
    const struct
    {
        const char *code;
        const char *field; // null: refused
    } cases[] = {
        { "0", "000000" },
        { "999999", "999999" },
        { "1234567", nullptr },
        { "-5", nullptr },
        { "1.5", nullptr },
        { "", nullptr },
    };
    const auto authorize = [](const QString &code) {
        return buildPackageAuthorizeRequest(CasPacketLead, CasPacketSender, CasPackageAuthorizeCode,
            QStringLiteral("55"), QStringLiteral("B"), code, QStringLiteral("20240101"), QStringLiteral("20240131"));
    };
    const auto block = [](const QString &code) {
        return buildPackageBlockRequest(
            CasPacketLead, CasPacketSender, CasPackageBlockCode, QStringLiteral("55"), QStringLiteral("B"), code);
    };
    // Returns the exception's message, or an empty string when the build succeeds, which then
    // fails the checks below.
    const auto refusalOf = [](const std::function<QString()> &build) {
        try {
            build();
        } catch (const ECasPacketError &e) {
            return e.message();
        }
        return QString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        // CasPackageCodeFits agrees with the builders: in these cases only one to six plain digits
        // fit, so a sign, a decimal point or an empty code is refused.
        EXPECT_EQ(CasPackageCodeFits(code), c.field != nullptr);
        if (c.field) {
            EXPECT_EQ(s(authorize(code)),
                "0015003100010301" "0000000055" "B" + std::string(c.field) + "20240101" "20240131");
            EXPECT_EQ(s(block(code)), "0015002100010302" "0000000055" "B" + std::string(c.field));
            continue;
        }
        // Both builders must refuse, quoting the code and naming the limit.
        for (const QString &refusal :
            { refusalOf([&] { return authorize(code); }), refusalOf([&] { return block(code); }) }) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("\"%1\"").arg(code))) << s(refusal);
            EXPECT_TRUE(refusal.contains(QStringLiteral("шести цифр"))) << s(refusal);
        }
    }
}

TEST(CasPacket, RepliesAreReadByTheirStatusCode)
{
    // Each case pairs a reply with the code read from it and the text describeReply gives.
    struct Case
    {
        QString reply;
        std::string code;
        std::string text;
    } cases[] = {
        { QStringLiteral("00150010S0000000"), "S000", "S000 - Success" },
        { QStringLiteral("00150010E100"), "E100", "E100 - Invalid request" },
        { QStringLiteral("00150010E101"), "E101", "E101 - Invalid SMS ID" },
        { QStringLiteral("00150010E102"), "E102", "E102 - Error in request packet’s length" },
        { QStringLiteral("00150010E201xx"), "E201", "E201 - Invalid smartcard number" },
        { QStringLiteral("00150010E999"), "E999", "E999 - Other errors such as database error" },
        { QStringLiteral("00150010X123"), "X123", "unknown response code:00150010X123" },
        { QStringLiteral("00150010"), "", "unknown response code:00150010" },
        { QStringLiteral("00150010S0"), "S0", "unknown response code:00150010S0" },
        { QString(), "", "unknown response code:" },
    };
    // A status shorter than four characters, such as S0, comes back as read but is described as
    // unknown with the whole reply appended; an empty reply gives an empty code.
    for (const Case &c : cases) {
        EXPECT_EQ(s(getReplyCode(c.reply)), c.code) << c.text;
        EXPECT_EQ(s(describeReply(c.reply)), c.text);
    }
}

} // namespace
