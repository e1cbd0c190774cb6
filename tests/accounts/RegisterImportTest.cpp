// Reading payment registers without a database: tokens, accounts, each layout, code pages and bad lines.
#include "RegisterFiles.h"

#include "FormatSettings.h"
#include "Kyv_Dbf.h"
#include "uCommon.h"
#include "uRegisterImport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace registers;

namespace {

// Checks a read register against the expected documents and payments, field by field. The sizes
// are compared with ASSERT first, so the loops below never index past the end of the register's
// lists. Every payment must still carry CustomerId -1, and the register must be marked complete.
void expectRegister(
    const TPaymentRegister &reg, const std::vector<ExpectedDoc> &docs, const std::vector<ExpectedPayment> &payments)
{
    ASSERT_EQ(reg.docs.size(), qsizetype(docs.size()));
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg.docs[i].PayDocNo, docs[i].no);
        EXPECT_EQ(reg.docs[i].PayDocDateStr, docs[i].date);
        EXPECT_DOUBLE_EQ(reg.docs[i].PayDocSum, docs[i].sum);
        EXPECT_EQ(reg.docs[i].PaySourceId, docs[i].source);
    }
    ASSERT_EQ(reg.payments.size(), qsizetype(payments.size()));
    for (size_t i = 0; i < payments.size(); ++i) {
        SCOPED_TRACE(i);
        const TRegisterPayment &p = reg.payments[i];
        // The expected payment names its document by position in the expected list. Its id is then
        // taken from the document the reader built, so the expectations hold whatever first
        // document id the read was given.
        EXPECT_EQ(p.PayDocId, reg.docs[payments[i].doc].PayDocId) << "the payment belongs to its document";
        EXPECT_EQ(p.AccountNo, payments[i].account);
        EXPECT_EQ(p.PayDateStr, payments[i].date);
        EXPECT_DOUBLE_EQ(p.PaySum, payments[i].sum);
        EXPECT_EQ(p.CustomerId, -1) << "nothing is matched before the accounts are resolved";
    }
    EXPECT_TRUE(reg.complete);
}

} // namespace

// A delimiter always ends a token, so two adjacent delimiters give an empty token and a trailing
// delimiter gives a final empty one. Quotes are not special: in the last case the quoted text
// keeps its quotes, and its ';' is not a delimiter because the delimiter is '^'.
TEST(RegisterImportTokens, SplitsAtEveryDelimiterWithEmptyTokensAndThenOnlyEmptyOnes)
{
    struct Case
    {
        QString text;
        QChar delimiter;
        // An empty text still yields one empty token before the list runs out.
        QStringList tokens; // followed by empty tokens for ever
    };
    const Case cases[] = {
        { QStringLiteral("a;;b;"), QLatin1Char(';'), { "a", "", "b", "" } },
        { QStringLiteral("abc"), QLatin1Char(';'), { "abc" } },
        { QString(), QLatin1Char(';'), { "" } },
        { QStringLiteral(";"), QLatin1Char(';'), { "", "" } },
        { QStringLiteral(" x | y "), QLatin1Char('|'), { " x ", " y " } },
        { QStringLiteral("1^2^^\"3;4\""), QLatin1Char('^'), { "1", "2", "", "\"3;4\"" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TKyv_StringTokenizer t(c.text, c.delimiter);
        for (const QString &expected : c.tokens)
            EXPECT_EQ(t.NextToken(), expected);
        // Three calls past the end check that an exhausted tokenizer keeps returning empty text
        // instead of failing or starting again.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.NextToken(), QString());
    }
}

// Leading zeros, blanks, signs and the marks '/', '.' and ',' are dropped up to the first other
// character, which ends the stripping. So "+0 7" gives "7" and "0A12" gives "A12". Zeros and
// blanks inside the account stay, as in "12 0". An account made only of such characters, like
// "000", becomes empty.
TEST(RegisterImportTokens, AccountsLoseZerosBlanksAndSignsInFront)
{
    const QPair<QString, QString> cases[] = {
        { "000123", "123" },
        { " -45", "45" },
        { "+0 7", "7" },
        { "1203", "1203" },
        { "000", "" },
        { "", "" },
        { "0A12", "A12" },
        { "12 0", "12 0" },
        { "/.,1", "1" },
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(stripAccountPrefix(given), expected) << given.toStdString();
}

TEST(RegisterImportLayouts, EachTextLayoutGivesItsDocumentsAndPayments)
{
    FormatSettingsScope scope;
    // Some layouts read sums only by the decimal separator, as the mode 0 case in the bad-lines
    // test shows, so the separator is fixed to '.' before the cases are read.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    for (const RegisterCase &c : textCases()) {
        SCOPED_TRACE(c.name);
        TPaymentRegister reg;
        // 40 is passed as the next free document id. The next test relies on that.
        readCase(c, reg, 40);
        expectRegister(reg, c.docs, c.payments);
        EXPECT_EQ(reg.fileName, c.fileName);
    }
}

// The same register is read into three times. Each read gives its first document the id it was
// passed, not one that carries on from the earlier read. A layout that numbers no documents leaves
// the id at 0, as the third case shows.
TEST(RegisterImportLayouts, DocumentIdsFollowTheNextFreeNumberOrAreZero)
{
    FormatSettingsScope scope;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    const auto cases = textCases();
    TPaymentRegister reg;
    readCase(cases[0], reg, 40);
    EXPECT_EQ(reg.docs[0].PayDocId, 40);
    // With 40 passed in, the first document gets 40 and the second gets 41.
    EXPECT_EQ(reg.docs[1].PayDocId, 41) << "each later document the previous id + 1";
    readCase(cases[1], reg, 40);
    EXPECT_EQ(reg.docs[0].PayDocId, 40);
    readCase(cases[2], reg, 40);
    EXPECT_EQ(reg.docs[0].PayDocId, 0);
}

TEST(RegisterImportLayouts, EripKeepsTheHeaderForTheNoticeAndNumbersPaymentsByTheFile)
{
    // The test expects the last text case to be the ERIP one, and checks this first, before
    // relying on it.
    const RegisterCase c = textCases().back();
    ASSERT_EQ(c.kind, TRegisterKind::Erip);
    TPaymentRegister reg;
    readCase(c, reg);
    EXPECT_EQ(reg.eripSender, QStringLiteral("SENDER1"));
    EXPECT_EQ(reg.eripHeader2, QStringLiteral("H2"));
    EXPECT_EQ(reg.eripDate, QStringLiteral("15.01.2026"));
    ASSERT_EQ(reg.payments.size(), 3);
    // RecNo follows the payment's place in the file, so the third payment carries 3.
    EXPECT_EQ(reg.payments[2].RecNo, 3);
    // The notice with true names the header's date and sender. The notice with false names only
    // the file and marks it as an import.
    EXPECT_EQ(RegisterDocNotice(reg, true, Today),
        QStringLiteral("Обработан 20/01/2026 Файл r.210 от 15.01.2026 отпр. SENDER1"));
    EXPECT_EQ(RegisterDocNotice(reg, false, Today), QStringLiteral("Обработан 20/01/2026 Файл r.210 (импорт)"));
}

TEST(RegisterImportLayouts, SumsReadAsTheGeneralNumberReadingReadsThemWhateverTheSeparator)
{
    const QChar saved = FormatSettings().DecimalSeparator;
    // The header states the one payment's sum, as the file's sender writes it.
    auto eripWithSum = [](const QString &sum) {
        // The same text fills the header's total and the one payment's sum, so the two always
        // agree. Only the reading of the text decides the outcome.
        return QStringList { QStringLiteral("1^S^H^D^1^^^^^7^20260115103000^^%1^^^^^").arg(sum),
            QStringLiteral("1^^101^^^^%1^^^20260114120000^").arg(sum) };
    };
    // Each text is read under both separators. For good texts the reader must give exactly what
    // TextToFloat gives under that separator. For bad texts both must throw EConvertError.
    for (QChar separator : { QLatin1Char('.'), QLatin1Char(',') }) {
        FormatSettings().DecimalSeparator = separator;
        for (const char *text :
            { "12,50", "-3.5", "7", "+2.25", "0.1", "007", "123456789012.34", "1 234,50", ",5", "5,", "1e3", "0,07",
                "-0,01", "-0", "9999999999999,99", "1234567890123,45", "12345678901234,5", "0000000000000001,1" }) {
            SCOPED_TRACE(std::string(text) + " with " + char(separator.unicode()));
            TPaymentRegister reg;
            ReadEripRegister(eripWithSum(QString::fromLatin1(text)), QStringLiteral("s.210"), 1, reg);
            ASSERT_EQ(reg.payments.size(), 1);
            // Exact equality is used instead of DOUBLE_EQ, so the reader must round as TextToFloat
            // does. The signbit check is needed because -0 equals 0 in a comparison: "-0" must
            // keep its sign.
            EXPECT_EQ(reg.payments[0].PaySum, TextToFloat(QString::fromLatin1(text)));
            EXPECT_EQ(std::signbit(reg.payments[0].PaySum), std::signbit(TextToFloat(QString::fromLatin1(text))));
        }
        for (const char *text : { "1x", "1,2,3", "--1", "1.2.", "-" }) {
            SCOPED_TRACE(text);
            TPaymentRegister reg;
            EXPECT_THROW(ReadEripRegister(eripWithSum(QString::fromLatin1(text)), QStringLiteral("s.210"), 1, reg),
                EConvertError);
            EXPECT_THROW(TextToFloat(QString::fromLatin1(text)), EConvertError);
        }
        // A payment stating no sum is no payment of 0.00.
        TPaymentRegister reg;
        // An empty sum field must be refused rather than read as zero.
        EXPECT_THROW(ReadEripRegister(eripWithSum(QString()), QStringLiteral("s.210"), 1, reg), EConvertError);
    }
    FormatSettings().DecimalSeparator = saved;
}

// The window reads an ERIP file from its bytes without making each line into text first: what it reads, and what it
// refuses and with which message, is what the file's lines made into text give.
TEST(RegisterImportLayouts, AnEripFileReadFromItsBytesReadsAsItsLinesOfText)
{
    // Turns a whole register into text: header fields, completion flag, unendedLine, every
    // document and payment, and the errors. Two registers then compare as one string, and a
    // failure shows where they differ.
    const auto dump = [](const TPaymentRegister &reg) {
        // 17 significant digits print distinct doubles differently, so a sum that differs only in
        // its last bit still shows in the dump.
        const auto number = [](double v) { return QString::number(v, 'g', 17); };
        QStringList out { reg.fileName, reg.eripSender, reg.eripHeader2, reg.eripDate, QString::number(reg.complete),
            QString::number(reg.unendedLine) };
        for (const TRegisterDoc &d : reg.docs)
            out << QStringLiteral("doc %1 %2 %3 %4 %5")
                       .arg(d.PayDocId)
                       .arg(d.PaySourceId)
                       .arg(d.PayDocNo, d.PayDocDateStr, number(d.PayDocSum));
        for (const TRegisterPayment &p : reg.payments)
            out << QStringLiteral("pay %1 %2 %3 [%4] %5 %6")
                       .arg(p.RecNo)
                       .arg(p.Line)
                       .arg(p.PayDocId)
                       .arg(p.AccountNo, p.PayDateStr, number(p.PaySum));
        return (out + reg.errors).join(QLatin1Char('\n'));
    };
    // %1 is the header's payment count and %2 its total. The Cyrillic sender text makes the code
    // page matter when the bytes are decoded.
    const QString header = QStringLiteral("1^Банк «Север»^H2^15.01.2026^%1^^^^^№7^20260115103000^^%2^^^^^\r\n");
    // The three lines test an account with leading zeros, one with a blank and a letter, and sums
    // with a comma, no fraction and a plus sign. The last line has no trailing '^' and no line
    // break.
    const QString lines = QStringLiteral("1^^000701^^^^20,50^^^20260114120000^^\r\n2^^ А-702^^^^30^^^20260113120000^"
                                         "\r\n3^^703^^^^+10.00^^^20260112235959");
    const auto file = [&](const QString &count, const char *sum, const QString &body) {
        // The built text is encoded to CP1251 bytes, as a register file would arrive.
        return QStringToCP1251(header.arg(count, QLatin1String(sum)) + body);
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        // refused means the byte reading must throw, leaving a message.
        bool refused;
        int payments; // read whole, or before the line refused
    } cases[] = {
        { "CR LF; accounts with zeros, blanks and letters", file(QStringLiteral("3"), "60,50", lines), false, 3 },
        { "LF and lone CR; blank lines and the end mark after the last",
            file(QStringLiteral("3"), "60,50", lines).replace("\r\n2", "\n2").replace("\r\n3", "\r3") + "\r\n \r\n\x1A",
            false, 3 },
        { "a sum in letters", file(QStringLiteral("1"), "12,5", QStringLiteral("1^^701^^^^12,5х^^^20260114120000")),
            true, 0 },
        { "a sum past the kopecks",
            file(QStringLiteral("1"), "12,5", QStringLiteral("1^^701^^^^12,504^^^20260114120000")), true, 0 },
        { "a sum past the columns", file(QStringLiteral("1"), "1", QStringLiteral("1^^701^^^^1e300^^^20260114120000")),
            true, 0 },
        { "a line number in letters", file(QStringLiteral("1"), "1", QStringLiteral("1я^^701^^^^1^^^20260114120000")),
            true, 0 },
        { "a stamp in letters", file(QStringLiteral("1"), "1", QStringLiteral("1^^701^^^^1^^^2026011412000ф")), true,
            0 },
        { "a line of no fields",
            file(QStringLiteral("2"), "1", QStringLiteral("1^^701^^^^1^^^20260114120000\r\n\r\n2")), true, 1 },
        { "a header count in letters", file(QStringLiteral("три"), "60,50", lines), true, 0 },
        { "a header that disagrees", file(QStringLiteral("4"), "60,50", lines), true, 3 },
        { "the header alone", file(QStringLiteral("0"), "0", QString()), false, 0 },
        { "no lines", QByteArray("\r\n\x1A"), true, 0 },
        { "another page", QStringLiteral("1^Банк^H2^15.01.2026^0^^^^^7^20260115103000^^0^^^^^").toUtf8(), true, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TPaymentRegister fromLines, fromBytes;
        QString linesError, bytesError;
        try {
            // The first path decodes the bytes into lines with RegisterFileLines and then reads
            // them. The byte path below must match it in both the error message and the partly
            // filled register.
            ReadEripRegister(
                RegisterFileLines(c.bytes, QStringLiteral("r.210")), QStringLiteral("r.210"), 5, fromLines);
        } catch (const EConvertError &e) {
            linesError = e.message();
        }
        try {
            ReadEripRegister(c.bytes, QStringLiteral("r.210"), 5, fromBytes);
        } catch (const EConvertError &e) {
            bytesError = e.message();
        }
        // A refused case leaves a message, and only a refused case does.
        EXPECT_EQ(bytesError.isEmpty(), !c.refused) << bytesError.toStdString();
        EXPECT_EQ(fromBytes.payments.size(), c.payments);
        EXPECT_EQ(bytesError, linesError);
        EXPECT_EQ(dump(fromBytes), dump(fromLines));
    }
}

TEST(RegisterImportLayouts, AnUnknownModeReadsNothing)
{
    TPaymentRegister reg;
    // Mode 61 is not a text layout. The call throws nothing and fills nothing.
    ReadTextRegister(61, { QStringLiteral("1;2;3") }, QStringLiteral("x.txt"), 1, Today, reg);
    EXPECT_TRUE(reg.docs.isEmpty());
    EXPECT_TRUE(reg.payments.isEmpty());
    EXPECT_FALSE(IsTextRegisterMode(61));
}

TEST(RegisterImportLayouts, TheLastLineBreakOpensNoLineAndNothingAfterTheLastLineOfTextIsALine)
{
    // CR, LF and CR LF each end a line. The final line break opens no further line.
    EXPECT_EQ(RegisterLines("a\r\nb\r\n"), QStringList({ "a", "b" }));
    EXPECT_EQ(RegisterLines("a\nb"), QStringList({ "a", "b" }));
    // Blank or whitespace-only lines at the end are dropped, and so is the 0x1A end mark. Blank
    // lines between lines of text stay.
    EXPECT_EQ(RegisterLines("a\r\n\r\n"), QStringList({ "a" })) << "a blank line after the last";
    EXPECT_EQ(RegisterLines("a\r\n \t\r\n\x1A"), QStringList({ "a" })) << "blanks and the DOS end mark";
    EXPECT_EQ(RegisterLines("a\x1A"), QStringList({ "a" }));
    EXPECT_EQ(RegisterLines("a\r\n\r\nb"), QStringList({ "a", "", "b" })) << "a blank line among lines stays";
    EXPECT_EQ(RegisterLines("\r\n\x1A"), QStringList());
    EXPECT_EQ(RegisterLines("a\rb\r"), QStringList({ "a", "b" })) << "a lone CR ends a line too";
    EXPECT_EQ(RegisterLines("a\rb\nc\r\nd"), QStringList({ "a", "b", "c", "d" })) << "every ending in one file";
    // A CR followed by CR LF ends two lines, the second empty. LF followed by CR is likewise two
    // endings.
    EXPECT_EQ(RegisterLines("a\r\r\nb\n\rc"), QStringList({ "a", "", "b", "", "c" }))
        << "a CR before a CR LF, an LF CR";
    // The bytes are decoded as CP1251 before being split.
    EXPECT_EQ(RegisterLines(QStringToCP1251(QStringLiteral("Итого"))), QStringList({ "Итого" }));
}

// A bad line throws EConvertError with a message starting "Строка N: ", where N counts lines from
// 1. Payments read before that line stay in the register, nothing after it is read, and the
// register is left incomplete.
TEST(RegisterImportBadLines, ALineThatCannotBeReadStopsTheReadingNamingItAndKeepsWhatCameBefore)
{
    FormatSettingsScope scope;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    struct Case
    {
        const char *name;
        TRegisterKind kind;
        int mode;
        QStringList lines;
        int goodPayments;
        int badLine;
    };
    const Case cases[] = {
        { "a sum that is no number", TRegisterKind::Text, 59, { "1|10|15.01.26", "2|1x|15.01.26", "3|5|15.01.26", "-" },
            1, 2 },
        { "a header without its whole number", TRegisterKind::Text, 0, { "*;1;01/02/2015;two;1;0", "1;01.15;1;0;0101" },
            0, 1 },
        { "mode 0 reads sums by the decimal separator only", TRegisterKind::Text, 0,
            { "*;1;01/02/2015;2;1;0", "1;01.15;1,5;0;0101" }, 0, 2 },
        { "an ERIP time stamp that is no time", TRegisterKind::Erip, 0,
            { "1^S^H^D^3^^^^^7^20260115103000^^1^^^^^", "1^^5^^^^1^^^20260199000000^^^^^^^^^^" }, 0, 2 },
        { "an ERIP time stamp one digit short", TRegisterKind::Erip, 0,
            { "1^S^H^D^3^^^^^7^20260115103000^^1^^^^^", "1^^5^^^^1^^^2026011412000^^^^^^^^^^" }, 0, 2 },
        { "an ERIP time stamp at hour 24", TRegisterKind::Erip, 0, { "1^S^H^D^3^^^^^7^20260115240000^^1^^^^^" }, 0, 1 },
        { "an ERIP line without its number", TRegisterKind::Erip, 0,
            { "1^S^H^D^3^^^^^7^20260115103000^^1^^^^^", "1^^5^^^^1^^^20260114000000^^^^^^^^^^", "" }, 1, 3 },
        { "the register sum of mode 62", TRegisterKind::Text, 62, { " N", " много" }, 0, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPaymentRegister reg;
        try {
            if (c.kind == TRegisterKind::Erip)
                ReadEripRegister(c.lines, QStringLiteral("f"), 1, reg);
            else
                ReadTextRegister(c.mode, c.lines, QStringLiteral("f"), 1, Today, reg);
            // Reaching this line means no exception was thrown, which is itself the failure.
            ADD_FAILURE() << "the reading went through";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Строка %1: ").arg(c.badLine))) << e.what();
        }
        // Checked after the catch, so the partly filled register is examined as the reader left
        // it.
        EXPECT_FALSE(reg.complete);
        EXPECT_EQ(reg.payments.size(), c.goodPayments);
    }
}

// Each table case is written in CP866 with its deleted rows marked, then read by its mode. The
// payments must match, and the register's file name must be the table's full path.
TEST(RegisterImportTables, EachTableLayoutSkipsUndatedAndDeletedRowsAndCountsEveryRow)
{
    QTemporaryDir dir;
    for (const DbfCase &c : dbfCases()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        writeDbf(path, CodePage::CP866, c.fields, c.rows, c.deleted);
        TKyv_Dbf table(path);
        TPaymentRegister reg;
        ReadDbfRegister(c.mode, table, Today, reg);
        expectRegister(reg, c.docs, c.payments);
        EXPECT_EQ(reg.fileName, path) << "a table is named by its full path";
    }
    // Mode 63 skips its second row (no date) and its fourth (deleted): the rows keep the table's numbers.
    TKyv_Dbf table(dir.filePath(QStringLiteral("post63.dbf")));
    TPaymentRegister reg;
    ReadDbfRegister(63, table, Today, reg);
    ASSERT_EQ(reg.payments.size(), 2);
    EXPECT_EQ(reg.payments[0].RecNo, 1);
    EXPECT_EQ(reg.payments[1].RecNo, 3);
}

TEST(RegisterImportTables, TextsAreDecodedByTheTablesCodePageByte)
{
    QTemporaryDir dir;
    // The third table case is used. Its fields include FIO, and mode 64 reads it below.
    const DbfCase c = dbfCases()[2];
    for (CodePage page : { CodePage::CP866, CodePage::CP1251 }) {
        SCOPED_TRACE(page == CodePage::CP866 ? "866" : "1251");
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        // The same rows are written once in each code page, with the page recorded in the header
        // byte. Decoding must give the same Cyrillic text either way.
        writeDbf(path, page, c.fields,
            { { "А-12", "Ёлкин Щ.Ю.", "ул. Лесная", "1", "20260101" }, { "0Б7", "Смирнов", "", "2", "20260102" } });
        TKyv_Dbf table(path);
        EXPECT_EQ(table.TextCodePage(), page);
        EXPECT_EQ(table.AsString(0, table.FieldIndex(QStringLiteral("FIO"))), QStringLiteral("Ёлкин Щ.Ю."));
        TPaymentRegister reg;
        ReadDbfRegister(64, table, Today, reg);
        ASSERT_EQ(reg.payments.size(), 2);
        // Account letters survive decoding. Below, "0Б7" loses only its leading zero.
        EXPECT_EQ(reg.payments[0].AccountNo, QStringLiteral("А-12"));
        EXPECT_EQ(reg.payments[1].AccountNo, QStringLiteral("Б7"));
    }
    // Reading and refilling agree on the pages a byte names and part on a byte naming none.
    struct PageCase
    {
        int languageDriver;
        CodePage reading, writing;
    };
    // Bytes mapped to a known page read and write as that page. A byte naming none reads as CP866
    // but is written as CP1251.
    for (const PageCase &p :
        { PageCase { 0x26, CodePage::CP866, CodePage::CP866 }, PageCase { 0x65, CodePage::CP866, CodePage::CP866 },
            PageCase { 0x57, CodePage::CP1251, CodePage::CP1251 },
            PageCase { 0xC9, CodePage::CP1251, CodePage::CP1251 }, PageCase { 0x00, CodePage::CP866, CodePage::CP1251 },
            PageCase { 0x03, CodePage::CP866, CodePage::CP1251 } }) {
        SCOPED_TRACE(p.languageDriver);
        EXPECT_EQ(TKyv_Dbf::ReadingCodePage(p.languageDriver), p.reading) << "a register naming no page comes from DOS";
        EXPECT_EQ(TKyv_Dbf::WritingCodePage(p.languageDriver), p.writing) << "a partner's table is refilled in CP1251";
    }
}

TEST(RegisterImportTables, AWrongOrDamagedTableIsRefusedNamingTheFileOrField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.dbf"));
    writeDbf(path, CodePage::CP866, { { "X", 'C', 5, 0 } }, { { "1" } });
    TKyv_Dbf table(path);
    TPaymentRegister reg;
    // The table lacks the fields of layout 63, and the refusal must name the missing LS field.
    try {
        ReadDbfRegister(63, table, Today, reg);
        ADD_FAILURE() << "a table without the layout's fields was read";
    } catch (const EDbfError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("LS"))) << e.what();
    }

    // A header promising a million rows in a file that holds one.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Bytes 4 to 7 of a dBASE header hold the record count in little-endian order. The constructor
    // must check that count against the file's real size.
    f.seek(4);
    f.write(QByteArray("\x40\x42\x0f\x00", 4));
    f.close();
    EXPECT_THROW(TKyv_Dbf { path }, EDbfError);
    // A missing file is refused in the same way, with EDbfError.
    EXPECT_THROW(TKyv_Dbf { dir.filePath(QStringLiteral("none.dbf")) }, EDbfError);

    // Two records read as one: refused once the table is open, which then keeps no file of its own open. A
    // workplace loading such a table again and again would run out of files otherwise.
    writeDbf(path, CodePage::CP866, { { "X", 'C', 5, 0 } }, { { "1" }, { "2" } });
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4);
    // The count becomes 1, and bytes 10 and 11, the record length, become 12, twice the real
    // length. The two real records then look like one.
    f.write(QByteArray("\x01\x00\x00\x00", 4));
    f.seek(10);
    f.write(QByteArray("\x0c\x00", 2));
    f.close();
    // Counts this process's open descriptors through the Linux /proc file system. Only the
    // difference before and after matters.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const uint before = openFiles();
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(TKyv_Dbf { path }, EDbfError);
    // Three failed opens must leave the count unchanged, so each failed constructor releases the
    // file it opened.
    EXPECT_EQ(openFiles(), before);
}

TEST(RegisterImportTables, TheWholeFileReadsAsTheWindowWouldThroughReadRegisterBytes)
{
    QTemporaryDir dir;
    const DbfCase c = dbfCases()[0];
    const QString path = dir.filePath(c.file);
    writeDbf(path, CodePage::CP1251, c.fields, c.rows, c.deleted);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TPaymentRegister reg;
    // The whole file is passed as bytes together with its name, as the window does, instead of
    // opening the table by path. The payment count must match the case.
    ReadRegisterBytes(TRegisterKind::Dbf, 63, f.readAll(), c.file, reg);
    EXPECT_EQ(reg.payments.size(), qsizetype(c.payments.size()));
}

// Day, month and year are taken from fixed positions, two, two and four digits, and whatever
// separates them is ignored. So are any trailing text and a time after the date.
TEST(RegisterImportDates, StoredDatesAreReadByPosition)
{
    EXPECT_EQ(RegisterDate(QStringLiteral("15/01/2026")), QDate(2026, 1, 15));
    EXPECT_EQ(RegisterDate(QStringLiteral("15.01.2026")), QDate(2026, 1, 15)) << "whatever the separators";
    EXPECT_EQ(RegisterDate(QStringLiteral("15.01.2026 10:00")), QDate(2026, 1, 15));
    // Short texts, single-digit or two-digit parts, letters, day 32, month 13 and a February 29 in
    // a year that is not a leap year all give an invalid date.
    for (const char *bad : { "", "/", "32/01/2026", "15/13/2026", "1/1/2026", "15/01/26", "aa/bb/cccc", "29/02/2025" })
        EXPECT_FALSE(RegisterDate(QString::fromLatin1(bad)).isValid()) << bad;
}
