// A register is stored as it states or refused, through the register window's own commands on both engines: how a
// text file ends, sums within reason, a register recognised by what it holds under any file name, a register's
// document corrected in the documents window, and the lists the window shows a register in.
#include "RegistersWindowFixture.h"

using namespace registerswindow;

namespace {

// Each text layout as written, and as the files met in the field ended it: a blank line or the DOS end mark
// after the last line, cut at a line end, cut inside the last sum.
TEST_P(RegistersWindow, EveryTextLayoutEndsAtItsLastLineOfTextAndACutFileIsAskedOrRefused)
{
    struct Layout
    {
        int mode;
        const char *file;
        QStringList lines;
        QString cutLastLine; // the last line cut inside its sum, without its line break
        QString stored;
        Outcome cutAtLineEnd;
        QString cutAtLineEndText;
        Outcome cutInside;
        QString cutInsideText;
    };
    const QString notPayment = QStringLiteral("Строка %1: \"%2\" - не платеж (нет лицевого счета или даты).");
    const Layout layouts[] = {
        { 0, "bank0.txt", { "*;1;10/01/2026;1;25.50;0", "101;01.26;10;0;1001", "103;01.26;15.50;0;1101" },
            QStringLiteral("103;01.26;1"), QStringLiteral("25.5: 101 10, 103 15.5"), Outcome::Asked,
            QStringLiteral("Документ № 1 от 10.01.2026: сумма документа 25.50, сумма его платежей 10.00"),
            Outcome::Refused, notPayment.arg(3).arg(QStringLiteral("103;01.26;1")) },
        { 57, "r57.txt",
            { "# 7;Номер реестра", "# 25,50;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;201;10;a;b;15.01.2026", "x;y;202;15,50;a;b;16.01.2026" },
            QStringLiteral("x;y;202;1"), QStringLiteral("25.5: 201 10, 202 15.5"), Outcome::Asked,
            QStringLiteral("Документ № 7 от 15.01.2026: сумма документа 25.50, сумма его платежей 10.00"),
            Outcome::Refused, notPayment.arg(5).arg(QStringLiteral("x;y;202;1")) },
        // The bank's total line has no account and no date.
        { 58, "r58.txt", { "301;Иванов;10,00;x;15.01.26", "302;Петров;15,50;x;16.01.26", ";ИТОГО;25,50;;" },
            QStringLiteral(";ИТОГО;2"), QStringLiteral("25.5: 301 10, 302 15.5"), Outcome::Asked,
            QStringLiteral("Документ № 0 от 20.01.2026: сумма документа 15.50, сумма его платежей 10.00"),
            Outcome::Asked,
            QStringLiteral("Документ № 0 от 20.01.2026: сумма документа 2.00, сумма его платежей 25.50") },
        { 59, "r59.txt", { "401|10,00|15.01.26", "402|15,50|16.01.26", "итого|25,50|" }, QStringLiteral("итого|2"),
            QStringLiteral("25.5: 401 10, 402 15.5"), Outcome::Asked,
            QStringLiteral("Документ № 0 от 20.01.2026: сумма документа 15.50, сумма его платежей 10.00"),
            Outcome::Asked,
            QStringLiteral("Документ № 0 от 20.01.2026: сумма документа 2.00, сумма его платежей 25.50") },
        { 62, "r62.txt",
            QStringList { " R-9", " 25,50" } + QStringList(10, QStringLiteral("--"))
                + QStringList { "a;b;501;10;15.01.2026", "a;b;601;15,50;16.01.2026" },
            QStringLiteral("a;b;601;1"), QStringLiteral("25.5: 501 10, 601 15.5"), Outcome::Asked,
            QStringLiteral("Документ № R-9 от 20.01.2026: сумма документа 25.50, сумма его платежей 10.00"),
            Outcome::Refused, notPayment.arg(14).arg(QStringLiteral("a;b;601;1")) },
        // The post's layout states no total: a file cut between two lines reads as the shorter register it
        // then is; one cut inside its last line is told by that line's missing end.
        { 63, "PAYMENT260115.txt", { "15.01.2026;x;601;10,00", "16.01.2026;x;602;15,50" },
            QStringLiteral("16.01.2026;x;602;1"), QStringLiteral("25.5: 601 10, 602 15.5"), Outcome::Stored, {},
            Outcome::Asked, QStringLiteral("Строка 2 не завершена: файл, возможно, обрезан") },
    };
    for (const Layout &l : layouts) {
        const QString file = QString::fromLatin1(l.file);
        const QByteArray whole = textBytes(l.lines);
        const QByteArray shorter = textBytes(l.lines.mid(0, l.lines.size() - 1));
        const std::string mode = std::to_string(l.mode);
        const Case cases[] = {
            { "as written", l.mode, file, whole, Outcome::Stored, l.stored },
            { "a blank line after the last", l.mode, file, whole + "\r\n", Outcome::Stored, l.stored },
            { "blank lines of spaces and the end mark", l.mode, file, whole + "  \r\n\r\n\x1A", Outcome::Stored,
                l.stored },
            { "the end mark right after the last line", l.mode, file, whole.chopped(2) + "\x1A", Outcome::Stored,
                l.stored },
            { "cut inside the last sum", l.mode, file, shorter + cp1251(l.cutLastLine), l.cutInside, l.cutInsideText },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE("mode " + mode);
            expectOutcome(c);
        }
        if (l.mode != 63) {
            SCOPED_TRACE("mode " + mode);
            expectOutcome({ "cut at a line end", l.mode, file, shorter, l.cutAtLineEnd, l.cutAtLineEndText });
        }
    }
}

// The short layouts take their last line for the bank's total. A file cut at a line end ends with a payment
// instead, and when that payment comes to the others' sum (subscribers pay alike) the sums agree: the line names an
// account and a day, which no total does, and storing asks.
TEST_P(RegistersWindow, ALastLineNamingAnAccountAndADayIsNotTakenForTheTotalUnasked)
{
    const QString asked = QStringLiteral("Строка %1, последняя, прочитана как итог реестра, но в ней есть лицевой "
                                         "счет и дата, как в платеже: файл, возможно, обрезан");
    const Case cases[] = {
        { "two payments of one sum", 58, QStringLiteral("r58.txt"),
            textBytes({ "301;Иванов;10,00;x;15.01.26", "302;Петров;10,00;x;16.01.26" }), Outcome::Asked, asked.arg(2) },
        { "two payments of one sum", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|10,00|15.01.26", "402|10,00|16.01.26" }), Outcome::Asked, asked.arg(2) },
        { "the last payment the sum of the others", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|5|15.01.26", "402|5|16.01.26", "101|10|16.01.26" }), Outcome::Asked, asked.arg(3) },
        { "the bank's total after them", 58, QStringLiteral("r58.txt"),
            textBytes({ "301;Иванов;10,00;x;15.01.26", "302;Петров;10,00;x;16.01.26", ";ИТОГО;20,00;;" }),
            Outcome::Stored, QStringLiteral("20: 301 10, 302 10") },
        { "the bank's total after them", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|10,00|15.01.26", "402|10,00|16.01.26", "итого|20,00|" }), Outcome::Stored,
            QStringLiteral("20: 401 10, 402 10") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// A document of mode 0 written twice into one file agrees with its own sum each time: the copy is told by repeating
// an earlier document's number, date, sum and payments, and storing asks; documents that differ in any of them are
// stored unasked.
TEST_P(RegistersWindow, ADocumentWrittenTwiceIntoOneFileIsAsked)
{
    const QString repeated = QStringLiteral(
        "Документ № 1 от 10.01.2026 повторяет документ выше в том же файле: те же номер, дата, сумма и платежи");
    const Case cases[] = {
        { "one document twice", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;2;25.50;0", "101;01.26;10;0;1001", "103;01.26;15.50;0;1101",
                "*;1;10/01/2026;2;25.50;0", "101;01.26;10;0;1001", "103;01.26;15.50;0;1101" }),
            Outcome::Asked, repeated },
        { "one document twice with another between", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;10/01/2026;1;10;0", "101;01.26;10;0;1001",
                "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001" }),
            Outcome::Asked, repeated },
        { "another number", 0, QStringLiteral("bank0.txt"),
            textBytes(
                { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;10/01/2026;1;10;0", "101;01.26;10;0;1001" }),
            Outcome::Stored, QStringLiteral("10: 101 10 | 10: 101 10") },
        { "another payment", 0, QStringLiteral("bank0.txt"),
            textBytes(
                { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;1;10/01/2026;1;10;0", "103;01.26;10;0;1001" }),
            Outcome::Stored, QStringLiteral("10: 101 10 | 10: 103 10") },
        { "another day of a payment", 0, QStringLiteral("bank0.txt"),
            textBytes(
                { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1101" }),
            Outcome::Stored, QStringLiteral("10: 101 10 | 10: 101 10") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

TEST_P(RegistersWindow, ADocumentOfMode0MustHoldPaymentsAndAPaymentMustFollowADocument)
{
    const Case cases[] = {
        { "the file cut right after a document's heading", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;11/01/2026;1;5;0" }), Outcome::Refused,
            QStringLiteral("Строка 3: \"*;2;11/01/2026;1;5;0\" - документ без платежей.") },
        { "a heading followed by another", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;1;10;0", "*;2;11/01/2026;1;10;0", "101;01.26;10;0;1001" }), Outcome::Refused,
            QStringLiteral("Строка 1: \"*;1;10/01/2026;1;10;0\" - документ без платежей.") },
        { "the first heading lost", 0, QStringLiteral("bank0.txt"),
            textBytes({ "101;01.26;10;0;1001", "*;2;11/01/2026;1;5;0", "103;01.26;5;0;1101" }), Outcome::Refused,
            QStringLiteral("Строка 1: \"101;01.26;10;0;1001\" - платеж до первого документа (строки, которая "
                           "начинается с \"*\").") },
        { "a heading lost between two documents", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "103;01.26;5;0;1101" }), Outcome::Asked,
            QStringLiteral("Документ № 1 от 10.01.2026: сумма документа 10.00, сумма его платежей 15.00") },
        { "a total line among the payments", 58, QStringLiteral("r58.txt"),
            textBytes({ "301;Иванов;10,00;x;15.01.26", ";ИТОГО;10,00;;", ";ИТОГО;10,00;;" }), Outcome::Refused,
            QStringLiteral("Строка 2: \";ИТОГО;10,00;;\" - не платеж (нет лицевого счета или даты).") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// Sums are whole kopecks the database keeps as the file states them; payments of nothing or less and far dates
// are shown and asked about.
TEST_P(RegistersWindow, SumsMustBeWholeKopecksWithinReasonAndDoubtfulPaymentsAreAsked)
{
    const QString tooLarge = QStringLiteral("Строка %1: \"%2\" - сумма больше, чем помещается в базе.");
    // A register of mode 57 of that day with a payment of 10 on the other, and what is said of a payment and of a
    // register dated a year away.
    const auto dated = [](const char *registered, const char *paid) {
        return textBytes({ "# 7;Номер реестра", "# 10;Сумма реестра",
            QStringLiteral("# %1 10:00;Дата формирования реестра").arg(QLatin1String(registered)),
            QStringLiteral("x;y;201;10;a;b;%1").arg(QLatin1String(paid)) });
    };
    const auto farPayment = [](const char *paid) {
        return QStringLiteral("Строка 4, Л/C 201: дата платежа %1 отстоит от даты реестра 15.01.2026 больше чем на год")
            .arg(QLatin1String(paid));
    };
    const auto farRegister = [](const char *no, const char *registered) {
        return QStringLiteral(
            "Документ № %1 от %2: дата документа отстоит от сегодняшней (20.01.2026) больше чем на год")
            .arg(QLatin1String(no), QLatin1String(registered));
    };
    const Case cases[] = {
        { "a sum of 1e308", 59, QStringLiteral("r59.txt"), textBytes({ "401|1e308|15.01.26", "итого|1e308|" }),
            Outcome::Refused, tooLarge.arg(1).arg(QStringLiteral("1e308")) },
        { "a pair of +1e20 and -1e20 under a total of 5", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|+1e20|15.01.26", "402|-1e20|15.01.26", "101|5|15.01.26", "итого|5|" }), Outcome::Refused,
            tooLarge.arg(1).arg(QStringLiteral("+1e20")) },
        { "the largest sum there is room for", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|90 000 000 000 000,00|15.01.26", "итого|90000000000000|" }), Outcome::Stored,
            QStringLiteral("90000000000000: 401 90000000000000") },
        { "a sum past it", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|100000000000000|15.01.26", "итого|100000000000000|" }), Outcome::Refused,
            tooLarge.arg(1).arg(QStringLiteral("100000000000000")) },
        { "a tenth of a kopeck", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;1;10/01/2026;3;30.01;0", "101;01.26;10.004;0;1001", "103;01.26;10.004;0;1001",
                "201;01.26;10.004;0;1001" }),
            Outcome::Refused,
            QStringLiteral("Строка 2: \"10.004\" - не сумма в рублях и копейках (больше двух знаков после запятой).") },
        { "a document's sum past the kopecks", 57, QStringLiteral("r57.txt"),
            textBytes({ "# 7;Номер реестра", "# 10,001;Сумма реестра", "x;y;201;10;a;b;15.01.2026" }), Outcome::Refused,
            QStringLiteral("Строка 2: \"10,001\" - не сумма в рублях и копейках (больше двух знаков после запятой).") },
        { "zeros after the kopecks", 59, QStringLiteral("r59.txt"), textBytes({ "401|10,500|15.01.26", "итого|10,5|" }),
            Outcome::Stored, QStringLiteral("10.5: 401 10.5") },
        // Each of these sums is stored as its nearest binary value; their total is not, unless it is rounded.
        { "sums whose total is no binary fraction", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|1,10|15.01.26", "402|2,20|15.01.26", "итого|3,30|" }), Outcome::Stored,
            QStringLiteral("3.3: 401 1.1, 402 2.2") },
        { "a document summed from such sums", 63, QStringLiteral("PAYMENT260115.txt"),
            textBytes({ "15.01.2026;x;601;1,10", "16.01.2026;x;602;2,20" }), Outcome::Stored,
            QStringLiteral("3.3: 601 1.1, 602 2.2") },
        { "a payment of nothing", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|10|15.01.26", "402|0|15.01.26", "итого|10|" }), Outcome::Asked,
            QStringLiteral("Строка 2, Л/C 402: сумма платежа 0.00 не больше нуля") },
        { "a payment taken back", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|10|15.01.26", "402|-4|15.01.26", "итого|6|" }), Outcome::Asked,
            QStringLiteral("Строка 2, Л/C 402: сумма платежа -4.00 не больше нуля") },
        { "a payment dated in the first year", 57, QStringLiteral("r57.txt"), dated("15.01.2026", "01.01.0001"),
            Outcome::Asked, farPayment("01.01.0001") },
        { "a payment dated in the last year", 57, QStringLiteral("r57.txt"), dated("15.01.2026", "31.12.9999"),
            Outcome::Asked, farPayment("31.12.9999") },
        { "a payment a year to the day before its register", 57, QStringLiteral("r57.txt"),
            dated("15.01.2026", "15.01.2025"), Outcome::Stored, QStringLiteral("10: 201 10") },
        // A register whose payments are all dated alike with it is told by its own date, read on the 20th of
        // January 2026.
        { "a register and its payments in the last year", 57, QStringLiteral("r57.txt"),
            dated("31.12.9999", "31.12.9999"), Outcome::Asked, farRegister("7", "31.12.9999") },
        { "an ERIP register and its payments in the first year", -1, QStringLiteral("r.210"),
            textBytes({ "1^SENDER1^H2^01.01.0001^1^^^^^777^00010101103000^^20^^^^^",
                "1^^101^^^^20^^^00010101120000^^^^^^^^^^" }),
            Outcome::Asked, farRegister("777", "01.01.0001") },
        { "a register a year to the day before it is read", 57, QStringLiteral("r57.txt"),
            dated("20.01.2025", "20.01.2025"), Outcome::Stored, QStringLiteral("10: 201 10") },
        { "a register a day more before it", 57, QStringLiteral("r57.txt"), dated("19.01.2025", "19.01.2025"),
            Outcome::Asked, farRegister("7", "19.01.2025") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// A payment line whose sum is left empty or blank states no payment: it refuses the file naming its line, in every
// layout, rather than being read as a payment of 0.00 that storing only asks about.
TEST_P(RegistersWindow, APaymentLineWithoutItsSumRefusesTheFileNamingItsLine)
{
    const auto noSum
        = [](int line) { return QStringLiteral("Строка %1: \"\" - не сумма (ожидается число).").arg(line); };
    const Case cases[] = {
        { "mode 59, an empty sum", 59, QStringLiteral("r59.txt"),
            textBytes({ "401|10|15.01.26", "402||15.01.26", "итого|10|" }), Outcome::Refused, noSum(2) },
        { "mode 58, a sum of blanks", 58, QStringLiteral("r58.txt"), textBytes({ "401;x;   ;y;15.01.26", "итого;;0" }),
            Outcome::Refused, noSum(1) },
        { "mode 57", 57, QStringLiteral("r57.txt"),
            textBytes({ "# 7;Номер реестра", "# 10;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;201;10;a;b;15.01.2026", "x;y;101;;a;b;15.01.2026" }),
            Outcome::Refused, noSum(5) },
        { "mode 63, a no-break blank", 63, QStringLiteral("PAYMENT260115.txt"),
            cp1251(QStringLiteral("15.01.2026;x;601;\u00A0\r\n")), Outcome::Refused, noSum(1) },
        { "ERIP", -1, QStringLiteral("r.210"),
            textBytes({ "1^SENDER1^H2^15.01.2026^2^^^^^777^20260115103000^^20^^^^^",
                "1^^101^^^^20^^^20260115120000^^^^^^^^^^", "2^^103^^^^^^^20260115120000^^^^^^^^^^" }),
            Outcome::Refused, noSum(3) },
        // The last line of modes 58 and 59 is the bank's total, not a payment: one without a sum is still asked.
        { "a total without its sum", 59, QStringLiteral("r59.txt"), textBytes({ "401|10|15.01.26", "итого||" }),
            Outcome::Asked, QStringLiteral("сумма документа 0.00, сумма его платежей 10.00") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// A day of the banks' short layouts is read by the places of its figures between its points: written any other way
// it would be read as another day, so it refuses the file naming its line.
TEST_P(RegistersWindow, ADayOfTheShortLayoutsWrittenOtherwiseRefusesTheFileNamingItsLine)
{
    const QString notDate = QStringLiteral("Строка 1: \"%1\" - не дата (ожидается ДД.ММ.ГГ).");
    const auto r58 = [](const char *day) {
        return textBytes({ QStringLiteral("301;Иванов;10,00;x;%1").arg(QLatin1String(day)), ";ИТОГО;10,00;;" });
    };
    const auto r59 = [](const char *day) {
        return textBytes({ QStringLiteral("401|10,00|%1").arg(QLatin1String(day)), "итого|10|" });
    };
    const Case cases[] = {
        { "a year of four figures", 58, QStringLiteral("r58.txt"), r58("15.01.2026"), Outcome::Refused,
            notDate.arg(QStringLiteral("15.01.2026")) },
        { "a year of four figures", 59, QStringLiteral("r59.txt"), r59("15/01/2026"), Outcome::Refused,
            notDate.arg(QStringLiteral("15/01/2026")) },
        { "a day and a month of one figure", 59, QStringLiteral("r59.txt"), r59("1.5.26"), Outcome::Refused,
            notDate.arg(QStringLiteral("1.5.26")) },
        { "the year first", 58, QStringLiteral("r58.txt"), r58("2026-01-15"), Outcome::Refused,
            notDate.arg(QStringLiteral("2026-01-15")) },
        { "the 29th of February of a common year", 59, QStringLiteral("r59.txt"), r59("29.02.25"), Outcome::Refused,
            notDate.arg(QStringLiteral("29.02.25")) },
        { "the 31st of April", 58, QStringLiteral("r58.txt"), r58("31.04.26"), Outcome::Refused,
            notDate.arg(QStringLiteral("31.04.26")) },
        // A spreadsheet writes its days with other separators, month first; blanks after the day or a separator
        // ending the line are no figures.
        { "other separators", 59, QStringLiteral("r59.txt"), r59("15/01/26"), Outcome::Refused,
            notDate.arg(QStringLiteral("15/01/26")) },
        { "blanks and a separator after the day", 59, QStringLiteral("r59.txt"), r59("15.01.26  |"), Outcome::Stored,
            QStringLiteral("10: 401 10") },
        { "the 29th of February of a leap year", 58, QStringLiteral("r58.txt"), r58("29.02.24"), Outcome::Asked,
            QStringLiteral("Строка 1, Л/C 301: дата платежа 29.02.2024 отстоит от даты реестра 20.01.2026 больше чем "
                           "на год") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// Mode 0 dates a payment by its day and month ("DDMM") and the year of the month it pays for ("MM.YY"), each read
// by the places of its figures: written any other way they would make another day, so they refuse the file naming
// the line. A document's own day ("DD/MM/YYYY") that reads as none refuses the file as well, where it was shown as
// read and refused only when stored, naming neither the file nor the line.
TEST_P(RegistersWindow, ADayOfMode0WrittenOtherwiseRefusesTheFileNamingItsLine)
{
    const auto r0 = [](const char *period, const char *day) {
        return textBytes({ "*;1;10/01/2026;1;10;0",
            QStringLiteral("101;%1;10;0;%2").arg(QLatin1String(period), QLatin1String(day)) });
    };
    const auto refused = [](const char *value, const char *kind) {
        return QStringLiteral("Строка 2: \"%1\" - %2.").arg(QLatin1String(value), QString::fromUtf8(kind));
    };
    const auto doc0 = [](const char *header) { return textBytes({ QLatin1String(header), "101;01.26;10;0;1001" }); };
    const auto notDocDate = [](const char *value) {
        return QStringLiteral("Строка 1: \"%1\" - не дата (ожидается ДД.ММ.ГГГГ).").arg(QLatin1String(value));
    };
    const char *const notPeriod = "не месяц и год (ожидается ММ.ГГ)";
    const char *const notDay = "не день месяца (ожидается ДДММ)";
    const Case cases[] = {
        { "a year of four figures", 0, QStringLiteral("bank0.txt"), r0("01.2026", "1001"), Outcome::Refused,
            refused("01.2026", notPeriod) },
        { "a month of one figure", 0, QStringLiteral("bank0.txt"), r0("1.26", "1001"), Outcome::Refused,
            refused("1.26", notPeriod) },
        { "the year first", 0, QStringLiteral("bank0.txt"), r0("2026.01", "1001"), Outcome::Refused,
            refused("2026.01", notPeriod) },
        { "a thirteenth month", 0, QStringLiteral("bank0.txt"), r0("13.26", "1001"), Outcome::Refused,
            refused("13.26", notPeriod) },
        { "a day of three figures", 0, QStringLiteral("bank0.txt"), r0("01.26", "101"), Outcome::Refused,
            refused("101", notDay) },
        { "a day and a month with a point", 0, QStringLiteral("bank0.txt"), r0("01.26", "10.01"), Outcome::Refused,
            refused("10.01", notDay) },
        { "the year after the day", 0, QStringLiteral("bank0.txt"), r0("01.26", "100126"), Outcome::Refused,
            refused("100126", notDay) },
        { "the 32nd of January", 0, QStringLiteral("bank0.txt"), r0("01.26", "3201"), Outcome::Refused,
            refused("3201", notDay) },
        { "the 29th of February of a common year", 0, QStringLiteral("bank0.txt"), r0("02.25", "2902"),
            Outcome::Refused, refused("2902", notDay) },
        // The separator of the month paid for was never read, and blanks after either field are no figures.
        { "another separator", 0, QStringLiteral("bank0.txt"), r0("01/26", "1001"), Outcome::Stored,
            QStringLiteral("10: 101 10") },
        { "blanks after the fields", 0, QStringLiteral("bank0.txt"), r0("01.26 ", "1001 "), Outcome::Stored,
            QStringLiteral("10: 101 10") },
        { "the 29th of February of a leap year", 0, QStringLiteral("bank0.txt"), r0("02.24", "2902"), Outcome::Asked,
            QStringLiteral("Строка 2, Л/C 101: дата платежа 29.02.2024 отстоит от даты реестра 10.01.2026 больше чем "
                           "на год") },
        { "a document's year of two figures", 0, QStringLiteral("bank0.txt"), doc0("*;1;10.01.26;1;10;0"),
            Outcome::Refused, notDocDate("10.01.26") },
        { "a document's 31st of February", 0, QStringLiteral("bank0.txt"), doc0("*;1;31/02/2026;1;10;0"),
            Outcome::Refused, notDocDate("31/02/2026") },
        { "a document without a day", 0, QStringLiteral("bank0.txt"), doc0("*;1;;1;10;0"), Outcome::Refused,
            notDocDate("") },
        { "a document's day with a time after it", 0, QStringLiteral("bank0.txt"), doc0("*;1;10/01/2026 12:00;1;10;0"),
            Outcome::Stored, QStringLiteral("10: 101 10") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// The layouts writing a day as "DD.MM.YYYY" (57, 62, 63) read its first ten characters by position, as the store
// does: a day that reads as none refuses the file at loading naming its file and line, on a line of a known account
// or of nobody's, instead of being shown as read and refused only when stored, without the file's name. So does a
// register of mode 57 whose heading states no day, which dates its document.
TEST_P(RegistersWindow, ADayOfTheLongLayoutsThatIsNoDateRefusesTheFileNamingItsLine)
{
    const auto r57 = [](const char *registered, const char *account, const char *day) {
        return textBytes({ "# 7;Номер реестра", "# 10;Сумма реестра",
            QStringLiteral("# %1;Дата формирования реестра").arg(QLatin1String(registered)),
            QStringLiteral("x;y;%1;10;a;b;%2").arg(QLatin1String(account), QLatin1String(day)) });
    };
    const auto r62 = [](const char *day) {
        return textBytes(QStringList { " 62", " 10" } + QStringList(10, QStringLiteral("--"))
            + QStringList { QStringLiteral("a;b;101;10;%1").arg(QLatin1String(day)) });
    };
    const auto r63
        = [](const char *day) { return textBytes({ QStringLiteral("%1;x;101;10").arg(QLatin1String(day)) }); };
    const auto refused = [](int line, const char *value) {
        return QStringLiteral("Строка %1: \"%2\" - не дата (ожидается ДД.ММ.ГГГГ).")
            .arg(line)
            .arg(QLatin1String(value));
    };
    const Case cases[] = {
        { "the 31st of February", 57, QStringLiteral("r57.txt"), r57("15.01.2026 10:00", "101", "31.02.2026"),
            Outcome::Refused, refused(4, "31.02.2026") },
        { "a year of two figures, nobody's account", 57, QStringLiteral("r57.txt"),
            r57("15.01.2026 10:00", "999", "15.01.26"), Outcome::Refused, refused(4, "15.01.26") },
        { "the register's own day", 57, QStringLiteral("r57.txt"), r57("32.01.2026 10:00", "101", "15.01.2026"),
            Outcome::Refused, refused(3, "32.01.2026 10:00") },
        { "a day and a month of one figure", 62, QStringLiteral("r62.txt"), r62("1.5.2026"), Outcome::Refused,
            refused(13, "1.5.2026") },
        { "the year first", 63, QStringLiteral("PAYMENT260115.txt"), r63("2026-01-15"), Outcome::Refused,
            refused(1, "2026-01-15") },
        { "no register's day", 57, QStringLiteral("r57.txt"),
            textBytes({ "# 7;Номер реестра", "# 10;Сумма реестра", "x;y;101;10;a;b;15.01.2026" }), Outcome::Refused,
            QStringLiteral("В файле нет даты реестра: строки \"# ДД.ММ.ГГГГ;Дата формирования реестра\" перед "
                           "платежами.") },
        { "no heading at all", 57, QStringLiteral("r57.txt"), textBytes({ "x;y;101;10;a;b;15.01.2026" }),
            Outcome::Refused,
            QStringLiteral("В файле нет даты реестра: строки \"# ДД.ММ.ГГГГ;Дата формирования реестра\" перед "
                           "платежами.") },
        // The separators were never read, and a time after the day is no part of it.
        { "other separators and a time", 57, QStringLiteral("r57.txt"),
            r57("15/01/2026 10:00", "101", "14-01-2026 12:30"), Outcome::Stored, QStringLiteral("10: 101 10") },
        { "other separators", 63, QStringLiteral("PAYMENT260115.txt"), r63("15/01/2026"), Outcome::Stored,
            QStringLiteral("10: 101 10") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

TEST_P(RegistersWindow, ADocumentWithoutAPaymentToAKnownCustomerIsNotStoredAndTheMessageCountsIt)
{
    AppSettings().importPaymentsMode = 0;
    load(writeFile(QStringLiteral("bank0.txt"),
        textBytes({ "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;11/01/2026;1;9;0", "999;01.26;9;0;1101" })));
    store();
    EXPECT_EQ(stored(), QStringLiteral("10: 101 10")) << "the second document pays nobody the database knows";
    EXPECT_EQ(m_messages.requests.last().type, mtInformation);
    EXPECT_TRUE(m_messages.lastText().endsWith(QStringLiteral(
        "Сохранено документов: 1, платежей: 1 на сумму 10.00. Пропущено платежей: 1. Не сохранено документов без "
        "платежей известным абонентам: 1.")))
        << m_messages.lastText().toStdString();

    // A register of nobody's accounts stores nothing and says so.
    AppSettings().importPaymentsMode = 59;
    forget();
    load(writeFile(QStringLiteral("r59.txt"), textBytes({ "998|12|15.01.26", "999|12|15.01.26", "итого|24|" })));
    store();
    EXPECT_EQ(count("PAY_DOC"), 0);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Сохранено документов: 0, платежей: 0 на сумму 0.00. Пропущено платежей: 2. Не сохранено "
                       "документов без платежей известным абонентам: 1."));
}

// A file of no line of text (a download that failed) is refused at loading in every layout, rather than shown as a
// register that pays nothing.
TEST_P(RegistersWindow, AFileWithoutALineIsRefusedAtLoading)
{
    const QString refusal = QStringLiteral("Файл пуст: в нем нет ни одной строки.");
    for (const int mode : { 0, 57, 58, 59, 62, 63, -1 })
        for (const QByteArray &bytes : { QByteArray(), QByteArray(" \r\n\r\n\x1A") }) {
            SCOPED_TRACE(QStringLiteral("mode %1, %2 bytes").arg(mode).arg(bytes.size()).toStdString());
            expectOutcome({ "empty", mode, mode < 0 ? QStringLiteral("r.210") : QStringLiteral("PAYMENT260115.txt"),
                bytes, Outcome::Refused, refusal });
        }
}

// The post's text register is numbered and dated by characters 8-13 of its file's name: a name of another form (a
// copy, a file renamed) refuses the file at loading, saying what the name lacks, where the store refused a document
// "№  от ..20" without a word on why.
TEST_P(RegistersWindow, APostRegisterWhoseNameHoldsNoDateIsRefusedAtLoading)
{
    for (const char *name : { "post.txt", "PAYMENT2601xx.txt", "PAYMENT261315.txt" })
        expectOutcome({ name, 63, QString::fromLatin1(name), textBytes({ "15.01.2026;x;101;10" }), Outcome::Refused,
            QStringLiteral("Имя файла \"%1\" не датирует реестр: в знаках 8-13 имени должна быть дата ГГММДД "
                           "(например, PAYMENT260115.txt).")
                .arg(QLatin1String(name)) });
}

// A bank pads accounts with zeros, which are dropped to find the customer; but a customer whose own account starts
// with zeros is the one a line writing it so pays, not the customer holding what is left of it. Blanks after an
// account are no part of it. Each file pays 00101 (another customer holds 101) 10 and 103 5.
TEST_P(RegistersWindow, AnAccountAsTheFileWritesItPaysTheCustomerHoldingItSo)
{
    addCustomer(20, QStringLiteral("00101"));
    const QString expected = QStringLiteral("15: 00101 10, 103 5");
    QStringList long59;
    for (int i = 0; i < 600; ++i)
        long59 << QStringLiteral("9%1|1|15.01.26").arg(i, 4, 10, QLatin1Char('0'));
    long59 << QStringLiteral("00101|10|15.01.26") << QStringLiteral("0000103|5|15.01.26")
           << QStringLiteral("итого|615|");
    const Case cases[] = {
        { "mode 0", 0, QStringLiteral("bank0.txt"),
            textBytes({ "*;7;15/01/2026;2;15;0", "00101;01.26;10;0;1501", "0000103 ;01.26;5;0;1501" }), Outcome::Stored,
            expected },
        { "mode 57", 57, QStringLiteral("r57.txt"),
            textBytes({ "# 7;Номер реестра", "# 15;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;00101;10;a;b;15.01.2026", "x;y;0000103;5;a;b;15.01.2026" }),
            Outcome::Stored, expected },
        { "mode 58", 58, QStringLiteral("r58.txt"),
            textBytes({ "00101;Иванов;10;x;15.01.26", "0000103 ;Петров;5;x;15.01.26", ";Итого;15;;" }), Outcome::Stored,
            expected },
        { "mode 59", 59, QStringLiteral("r59.txt"),
            textBytes({ "00101|10|15.01.26", "0000103|5|15.01.26", "итого|15|" }), Outcome::Stored, expected },
        { "mode 59, matched against every customer", 59, QStringLiteral("long59.txt"), textBytes(long59),
            Outcome::Stored, QStringLiteral("615: 00101 10, 103 5") },
        { "mode 62: an account as it stands, but for the blanks after it", 62, QStringLiteral("r62.txt"),
            textBytes(QStringList { " R-7", " 15" } + QStringList(10, QStringLiteral("--"))
                + QStringList { "a;b;00101 ;10;15.01.2026", "a;b;103 ;5;15.01.2026" }),
            Outcome::Stored, expected },
        { "mode 63", 63, QStringLiteral("PAYMENT260115.txt"),
            textBytes({ "15.01.2026;x;00101;10", "15.01.2026;x;103  ;5" }), Outcome::Stored, expected },
        { "ERIP", -1, QStringLiteral("r.210"),
            textBytes({ "1^S^H^15.01.2026^2^^^^^9^20260115103000^^15^^^^^", "1^^00101^^^^10^^^20260115120000^",
                "2^^0000103 ^^^^5^^^20260115120000^" }),
            Outcome::Stored, expected },
        // Some programs pad their fields with the page's no-break blank: it is a blank around an account as well.
        { "ERIP, no-break blanks around the accounts", -1, QStringLiteral("r.210"),
            textBytes({ "1^S^H^15.01.2026^2^^^^^9^20260115103000^^15^^^^^",
                QStringLiteral("1^^\u00A000101\u00A0^^^^10^^^20260115120000^"),
                QStringLiteral("2^^\u00A00000103\u00A0\u00A0^^^^5^^^20260115120000^") }),
            Outcome::Stored, expected },
    };
    for (const Case &c : cases)
        expectOutcome(c);

    forget();
    AppSettings().exportMode = 0;
    AppSettings().importPaymentsMode = 64;
    const QString path = m_dir.filePath(QStringLiteral("bank.dbf"));
    writeDbf(path, CodePage::CP1251, dbfCases()[2].fields,
        { { "00101", "Смирнов", "", "10", "20260115" }, { "0000103", "Ёлкин", "", "5", "20260115" } });
    m_dialogs.answerOpen(path);
    form()->actLoadFromDBF->trigger();
    store();
    EXPECT_EQ(stored(), expected) << "a table";
}

// A copy of a stored file under another name, or read again on another day, is the register stored before.
TEST_P(RegistersWindow, ARegisterStoredBeforeIsRecognisedByWhatItHoldsUnderAnyName)
{
    const auto secondStoreAsks = [&](const QString &first, const QString &copy, const QByteArray &bytes) {
        SCOPED_TRACE(copy.toStdString());
        forget();
        load(writeFile(first, bytes));
        store();
        const QString once = stored();
        ASSERT_FALSE(once.isEmpty());
        m_clock.setNow(QDateTime(Today.addDays(1), QTime(9, 0)));
        load(writeFile(copy, bytes));
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        store();
        m_clock.setNow(QDateTime(Today, QTime(10, 0)));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Платежи из файла \"%1\" уже добавлены в базу. Добавить их еще раз?").arg(copy));
        EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
        EXPECT_EQ(stored(), once) << "refused by default";
    };
    AppSettings().importPaymentsMode = 59;
    const QByteArray r59 = textBytes({ "101|15,00|12.12.25", "103|5|12.12.25", "итого|20|" });
    secondStoreAsks(QStringLiteral("pay1212.txt"), QStringLiteral("pay1212 (1).txt"), r59);

    AppSettings().importPaymentsMode = 0;
    secondStoreAsks(QStringLiteral("bank0.txt"), QStringLiteral("bank0 copy.txt"),
        textBytes({ "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;11/01/2026;1;5;0", "103;01.26;5;0;1101" }));

    // A register of many documents, each named in the look-up for the stored ones.
    QStringList documents;
    for (int no = 1; no <= 1001; ++no)
        documents << QStringLiteral("*;%1;10/01/2026;1;10;0").arg(no) << QStringLiteral("101;01.26;10;0;1001");
    secondStoreAsks(QStringLiteral("bank0.txt"), QStringLiteral("bank0 (2).txt"), textBytes(documents));

    // A document stated without a number is stored without one.
    secondStoreAsks(QStringLiteral("bank0.txt"), QStringLiteral("bank0 (1).txt"),
        textBytes({ "*;;10/01/2026;1;10;0", "101;01.26;10;0;1001" }));

    AppSettings().exportMode = 2;
    const RegisterCase erip = textCases().back();
    secondStoreAsks(QStringLiteral("r.210"), QStringLiteral("r (1).210"), textBytes(erip.lines));
    // The notice's end names the sender whatever the length of the file's name, which the notice's column cuts.
    secondStoreAsks(QString(230, QLatin1Char('a')) + QStringLiteral(".210"),
        QString(240, QLatin1Char('b')) + QStringLiteral(".210"), textBytes(erip.lines));
    secondStoreAsks(QStringLiteral("r.210"), QStringLiteral("r (1).210"),
        textBytes({ "1^SENDER1^H2^15.01.2026^1^^^^^^20260115103000^^20^^^^^", "1^^101^^^^20^^^20260114120000^" }));
    AppSettings().exportMode = 0;

    // A table is named after its file and dated the day it is read: its rows alone tell it.
    AppSettings().importPaymentsMode = 64;
    forget();
    const DbfCase table = dbfCases()[2];
    writeDbf(m_dir.filePath(table.file), CodePage::CP1251, table.fields, table.rows);
    QFile::copy(m_dir.filePath(table.file), m_dir.filePath(QStringLiteral("bank (1).dbf")));
    for (const char *name : { "bank.dbf", "bank (1).dbf" }) {
        m_dialogs.answerOpen(m_dir.filePath(QLatin1String(name)));
        form()->actLoadFromDBF->trigger();
        m_messages.requests.clear();
        m_messages.answer(mrYes); // its payment of nothing is asked about first
        m_messages.answer(mrNo);
        store();
    }
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_TRUE(m_messages.requests[1].text.contains(QStringLiteral("уже добавлены в базу")))
        << m_messages.requests[1].text.toStdString();
    EXPECT_EQ(count("PAY_DOC"), 1);

    // Another register under a stored one's name is not taken for it.
    AppSettings().importPaymentsMode = 59;
    forget();
    load(writeFile(QStringLiteral("pay1212.txt"), r59));
    store();
    // Its first payment differs from the stored one in day and sum: one agreeing in two of customer, day and sum would
    // be that one corrected.
    load(writeFile(QStringLiteral("pay1212.txt"), textBytes({ "101|17,00|13.12.25", "103|5|12.12.25", "итого|22|" })));
    m_messages.requests.clear();
    store();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
    EXPECT_EQ(count("PAYMENT"), 4);
}

// The operator stores a register one of whose accounts is nobody's, adds that customer and stores the file again:
// the document stored then holds part of it, and storing it whole would pay the other payments twice.
TEST_P(RegistersWindow, ADocumentStoredWhileAnAccountWasNobodysIsAskedAboutOnceItsCustomerIsAdded)
{
    struct Layout
    {
        int mode;
        QStringList lines;
        QString document;
    };
    const Layout layouts[] = {
        { 0, { "*;7;10/01/2026;2;10;0", "201;01.26;4;0;1001", "999;01.26;6;0;1001" },
            QStringLiteral("документ № 7 от 10.01.2026") },
        { 59, { "201|4|10.01.26", "999|6|10.01.26", "итого|10|" }, QStringLiteral("документ № 0 от 20.01.2026") },
    };
    int customer = 50;
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.mode);
        // The customer the last layout added, deleted with its balances as the card deletes one.
        for (const char *table : { "PAY_ACCOUNT", "INVALIDCUSTDEBT", "CUSTOMER" })
            m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.%1 where CUSTOMER_ID in (select "
                                                          "CUSTOMER_ID from ZOLT.CUSTOMER where ACCOUNT_NO = '999')")
                                               .arg(QLatin1String(table)));
        forget();
        AppSettings().importPaymentsMode = l.mode;
        const QString path = writeFile(QStringLiteral("day.txt"), l.lines);
        load(path);
        store();
        ASSERT_EQ(stored(), QStringLiteral("10: 201 4"));
        addCustomer(customer++, QStringLiteral("999"));
        load(path);
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        store();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("В базе уже есть те же документы с частью их платежей (остальные тогда не нашли "
                           "абонента):\r%1\rДобавить документы целиком? Сохраненные платежи будут добавлены еще раз.")
                .arg(l.document));
        EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
        EXPECT_EQ(stored(), QStringLiteral("10: 201 4")) << "the payment of 4 is not paid twice";
    }
}

TEST_P(RegistersWindow, TwoEripFilesOfOneSenderAndNumberWithOtherPaymentsAreShownAndAsked)
{
    AppSettings().exportMode = 2;
    const QString header = QStringLiteral("1^SENDER1^H2^15.01.2026^2^^^^^777^20260115103000^^%1^^^^^");
    load(writeFile(QStringLiteral("a.210"),
        textBytes(
            { header.arg(QStringLiteral("30")), "1^^101^^^^20^^^20260114120000^", "2^^103^^^^10^^^20260114120000^" })));
    store();
    ASSERT_EQ(count("PAYMENT"), 2);
    struct Second
    {
        const char *name;
        QStringList lines;
        bool asked;
    };
    const Second seconds[] = {
        { "the same number with other payments",
            { header.arg(QStringLiteral("30")), "1^^101^^^^25^^^20260114120000^", "2^^103^^^^5^^^20260114120000^" },
            true },
        { "the same number of another sender",
            { QStringLiteral("1^SENDER2^H2^15.01.2026^2^^^^^777^20260115103000^^30^^^^^"),
                "1^^101^^^^25^^^20260114120000^", "2^^103^^^^5^^^20260114120000^" },
            false },
    };
    for (const Second &s : seconds) {
        SCOPED_TRACE(s.name);
        load(writeFile(QStringLiteral("b.210"), textBytes(s.lines)));
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        store();
        ASSERT_EQ(m_messages.requests.size(), 1);
        if (s.asked) {
            EXPECT_EQ(m_messages.requests[0].text,
                QStringLiteral("В базе уже есть документ того же отправителя с тем же номером, но с другими "
                               "платежами:\rдокумент № 777 от 15.01.2026\rДобавить платежи в базу? Сохраненные "
                               "платежи будут добавлены еще раз."));
            EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
            EXPECT_EQ(count("PAYMENT"), 2) << "refused by default";
        } else {
            EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
            EXPECT_EQ(count("PAYMENT"), 4);
        }
    }
}

// An operator who sends the settlement system its files ("exportMode" 2) also loads the post's tables: a table is
// stored as a table, not as the settlement system's register, whose notice names a sender and whose number is asked
// about.
TEST_P(RegistersWindow, ATextRegisterInAnotherCodePageIsRefusedNamingIt)
{
    const QString refusal = QStringLiteral("Файл \"r59.txt\" записан не в кодировке Windows-1251, а, по-видимому, в "
                                           "%1: отправитель и тексты реестра были бы искажены.\rПерекодируйте файл в "
                                           "Windows-1251 и загрузите его снова.");
    const QString text = QStringLiteral("401|10|15.01.26\r\nА-12|5|15.01.26\r\nитого|15|\r\n");
    const auto utf16 = [](const QString &t, bool bigEndian) {
        QByteArray bytes;
        for (const QChar c : t) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    };
    const Case cases[] = {
        { "UTF-8 with its mark", 59, QStringLiteral("r59.txt"),
            QByteArray("\xEF\xBB\xBF") + "401|10|15.01.26\r\n402|5|15.01.26\r\n|15|\r\n", Outcome::Refused,
            refusal.arg(QStringLiteral("UTF-8")) },
        { "UTF-8", 59, QStringLiteral("r59.txt"), text.toUtf8(), Outcome::Refused,
            refusal.arg(QStringLiteral("UTF-8")) },
        { "CP866", 59, QStringLiteral("r59.txt"), QStringToCP866(text + QStringLiteral("Сумма|прописью|\r\n")),
            Outcome::Refused, refusal.arg(QStringLiteral("CP866")) },
        // A spreadsheet's "Unicode text": read byte by byte, every field held NULs and the file was refused as a day
        // that is no date, quoting a value the box showed cut at its first NUL.
        { "UTF-16 with its mark", 59, QStringLiteral("r59.txt"), QByteArray("\xFF\xFE") + utf16(text, false),
            Outcome::Refused, refusal.arg(QStringLiteral("UTF-16")) },
        { "UTF-16 without it", 59, QStringLiteral("r59.txt"), utf16(text, false), Outcome::Refused,
            refusal.arg(QStringLiteral("UTF-16")) },
        { "UTF-16, the high byte first", 59, QStringLiteral("r59.txt"), utf16(text, true), Outcome::Refused,
            refusal.arg(QStringLiteral("UTF-16")) },
        { "CP1251", 59, QStringLiteral("r59.txt"), cp1251(text), Outcome::Stored,
            QStringLiteral("15: 401 10, А-12 5") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// A register's document is corrected in the documents window as any other: it keeps its source.
TEST_P(RegistersWindow, ARegistersDocumentIsCorrectedAndKeepsItsSource)
{
    load(writeFile(QStringLiteral("r59.txt"), textBytes({ "101|10|15.01.26", "итого|10|" })));
    store();
    ASSERT_EQ(count("PAY_DOC"), 1);
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (5, "
                       "'Касса', 0, 0)"));
    const QDate savedFrom = SelectionPeriodFrom, savedTo = SelectionPeriodTo;
    SelectionPeriodFrom = QDate(2026, 1, 1);
    SelectionPeriodTo = QDate(2026, 1, 31);
    std::unique_ptr<TfrmPayDoc> window
        = correctTheStoredDocument(QStringLiteral("PAY_DOC_DATE"), QDateTime(QDate(2026, 1, 16), QTime(0, 0)));
    ASSERT_FALSE(HasFailure());
    TDataSet *docs = window->Data()->cdsPayDoc();
    EXPECT_EQ(seen(QStringLiteral("select PAY_DOC_DATE from ZOLT.PAY_DOC")).toDateTime().date(), QDate(2026, 1, 16));
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 0);

    // A typed document does not take the registers' source when corrected.
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.PAY_DOC set PAYSOURCE_ID = 5"));
    window->actRefresh->trigger();
    window->actEditDoc->trigger();
    ASSERT_EQ(docs->State(), dsEdit);
    docs->FieldByName(QStringLiteral("PAYSOURCE_ID"))->SetValue(0);
    window->actSaveHeader->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбран источник платежа"));
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 5);
    docs->Cancel();
    window.reset();
    SelectionPeriodFrom = savedFrom;
    SelectionPeriodTo = savedTo;
}

// The operator corrects a stored register's document in the documents window (a wrong date, a sum the file stated
// wrongly) and later loads the same file again, under its name or a copy's: the corrected document is still that
// register's, and storing it again would pay each of its payments twice.
TEST_P(RegistersWindow, ARegistersDocumentCorrectedInTheDocumentsWindowIsStillRecognised)
{
    struct Correction
    {
        const char *name;
        int mode; // -1: ERIP
        QStringList lines;
        const char *field;
        QVariant value;
        bool sumDiffers; // the file's sum differs from its payments: storing asks that first
    };
    const QDateTime day(QDate(2026, 1, 12), QTime(0, 0));
    const Correction corrections[] = {
        { "mode 0, its date", 0, { "*;7;10/01/2026;1;10;0", "101;01.26;10;0;1001" }, "PAY_DOC_DATE", day, false },
        { "mode 0, its sum", 0, { "*;7;10/01/2026;2;10;0", "101;01.26;10;0;1001", "103;01.26;2;0;1001" }, "PAY_DOC_SUM",
            12.0, true },
        { "mode 57, its date", 57,
            { "# 57;Номер реестра", "# 20;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;101;20;a;b;14.01.2026" },
            "PAY_DOC_DATE", day, false },
        { "mode 59, its sum", 59, { "101|15,00|12.12.25", "103|5|12.12.25", "итого|25|" }, "PAY_DOC_SUM", 20.0, true },
        { "ERIP, its date", -1,
            { "1^SENDER1^H2^15.01.2026^1^^^^^555^20260115103000^^20^^^^^", "1^^101^^^^20^^^20260114120000^" },
            "PAY_DOC_DATE", day, false },
    };
    const QDate savedFrom = SelectionPeriodFrom, savedTo = SelectionPeriodTo;
    SelectionPeriodFrom = QDate(2025, 1, 1);
    SelectionPeriodTo = QDate(2026, 12, 31);
    for (const Correction &c : corrections) {
        SCOPED_TRACE(c.name);
        forget();
        AppSettings().exportMode = c.mode < 0 ? 2 : 0;
        AppSettings().importPaymentsMode = std::max(c.mode, 0);
        const QByteArray bytes = textBytes(c.lines);
        load(writeFile(QStringLiteral("pay.txt"), bytes));
        m_messages.requests.clear();
        if (c.sumDiffers)
            m_messages.answer(mrYes);
        store();
        ASSERT_EQ(count("PAY_DOC"), 1) << m_messages.lastText().toStdString();

        correctTheStoredDocument(QLatin1String(c.field), c.value);
        ASSERT_FALSE(HasFailure());
        const QString corrected = stored();

        for (const QString &name : { QStringLiteral("pay.txt"), QStringLiteral("pay (1).txt") }) {
            SCOPED_TRACE(name.toStdString());
            load(writeFile(name, bytes));
            m_messages.requests.clear();
            if (c.sumDiffers)
                m_messages.answer(mrYes);
            m_messages.answer(mrNo);
            store();
            ASSERT_EQ(m_messages.requests.size(), c.sumDiffers ? 2 : 1);
            const MessageRequest &asked = m_messages.requests.last();
            EXPECT_EQ(asked.text,
                QStringLiteral("Платежи из файла \"%1\" уже добавлены в базу. Добавить их еще раз?").arg(name));
            EXPECT_EQ(asked.defaultButton, mbNo);
            EXPECT_EQ(stored(), corrected) << "not stored a second time";
        }
    }
    SelectionPeriodFrom = savedFrom;
    SelectionPeriodTo = savedTo;
}

// The operator corrects the number of a stored register's document in the documents window and later loads the file
// again: a document of the same date, sum, sender and payments under another number is most likely that one, and
// storing it would pay each payment twice. The store asks, "Нет" the default; a document of other payments is no
// such document, and neither is another document of the same file.
TEST_P(RegistersWindow, ARegistersDocumentRenumberedInTheDocumentsWindowIsAskedAbout)
{
    struct Layout
    {
        const char *name;
        int mode; // -1: ERIP
        QStringList lines;
        const char *document;
    };
    const Layout layouts[] = {
        { "mode 0", 0, { "*;7;10/01/2026;1;10;0", "101;01.26;10;0;1001" },
            "документ № 7 от 10.01.2026 (в базе — № 70)" },
        { "mode 57", 57,
            { "# 57;Номер реестра", "# 20;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;101;20;a;b;14.01.2026" },
            "документ № 57 от 15.01.2026 (в базе — № 70)" },
        { "ERIP", -1, { "1^SENDER1^H2^15.01.2026^1^^^^^555^20260115103000^^20^^^^^", "1^^101^^^^20^^^20260114120000^" },
            "документ № 555 от 15.01.2026 (в базе — № 70)" },
    };
    const QString question = QStringLiteral("В базе уже есть документы с теми же датой, суммой и платежами под другим "
                                            "номером (номер могли исправить):\r%1\rДобавить платежи в базу? "
                                            "Сохраненные платежи будут добавлены еще раз.");
    const QDate savedFrom = SelectionPeriodFrom, savedTo = SelectionPeriodTo;
    const auto periodBack = qScopeGuard([&] {
        SelectionPeriodFrom = savedFrom;
        SelectionPeriodTo = savedTo;
    });
    SelectionPeriodFrom = QDate(2026, 1, 1);
    SelectionPeriodTo = QDate(2026, 1, 31);
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        forget();
        AppSettings().exportMode = l.mode < 0 ? 2 : 0;
        AppSettings().importPaymentsMode = std::max(l.mode, 0);
        load(writeFile(QStringLiteral("pay.txt"), l.lines));
        store();
        const QString once = stored();
        ASSERT_FALSE(once.isEmpty());
        correctTheStoredDocument(QStringLiteral("PAY_DOC_NO"), QStringLiteral("70"));
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString(), QStringLiteral("70"));

        load(writeFile(QStringLiteral("pay (1).txt"), l.lines));
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        store();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].text, question.arg(QString::fromUtf8(l.document)));
        EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
        EXPECT_EQ(stored(), once) << "not stored a second time";

        m_messages.requests.clear();
        m_messages.answer(mrYes);
        store();
        EXPECT_EQ(m_messages.requests.last().type, mtInformation) << m_messages.lastText().toStdString();
        EXPECT_EQ(count("PAY_DOC"), 2) << "stored again when the user says so";
    }

    // Another register of the day under another number, and a file of two documents alike but for their numbers,
    // store without a question.
    AppSettings().exportMode = 0;
    AppSettings().importPaymentsMode = 0;
    forget();
    load(writeFile(QStringLiteral("a.txt"), QStringList { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001" }));
    store();
    load(writeFile(QStringLiteral("b.txt"), QStringList { "*;2;10/01/2026;1;10;0", "103;01.26;10;0;1001" }));
    m_messages.requests.clear();
    store();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.lastText().toStdString();
    forget();
    const QStringList twice { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;10/01/2026;1;10;0",
        "101;01.26;10;0;1001" };
    load(writeFile(QStringLiteral("c.txt"), twice));
    m_messages.requests.clear();
    store();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.lastText().toStdString();
    EXPECT_EQ(stored(), QStringLiteral("10: 101 10 | 10: 101 10"));
    load(writeFile(QStringLiteral("c (1).txt"), twice));
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    store();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].text,
        QStringLiteral("Платежи из файла \"c (1).txt\" уже добавлены в базу. Добавить их еще раз?"));
}

// The operator corrects a payment of a stored register's document in the documents window (gives it to the customer
// who paid, mends its sum) and later loads the file again: the document no longer holds what the file states, but
// storing it would pay its other payments twice. Where the layout states the document's number, a stored document of
// the same number, date and sum is named and storing asks, "Нет" the default; a document of the same number and sum
// of another day is another one.
TEST_P(RegistersWindow, ARegistersPaymentCorrectedInTheDocumentsWindowIsAskedAbout)
{
    const auto januaryBack = documentsOfJanuary();
    const struct
    {
        const char *name;
        int mode;
        QStringList lines;
        const char *document;
    } layouts[] = {
        { "mode 0", 0, { "*;7;10/01/2026;2;25;0", "101;01.26;10;0;1001", "103;01.26;15;0;1101" },
            "документ № 7 от 10.01.2026" },
        { "mode 62", 62,
            QStringList { " 62", " 25" } + QStringList(10, QStringLiteral("--"))
                + QStringList { "a;b;101;10;10.01.2026", "a;b;103;15;11.01.2026" },
            "документ № 62 от 20.01.2026" },
    };
    // Customer 4 holds account 202.
    const struct
    {
        const char *name;
        const char *field;
        QVariant value;
    } corrections[] = { { "its sum", "PAY_SUM", 12.0 }, { "its customer", "CUSTOMER_ID", 4 } };
    const QString question = QStringLiteral("В базе уже есть те же документы с другими платежами (платежи могли "
                                            "исправить):\r%1\rДобавить платежи в базу? Сохраненные платежи будут "
                                            "добавлены еще раз.");
    for (const auto &l : layouts)
        for (const auto &c : corrections) {
            SCOPED_TRACE(l.name);
            SCOPED_TRACE(c.name);
            forget();
            AppSettings().importPaymentsMode = l.mode;
            load(writeFile(QStringLiteral("pay.txt"), l.lines));
            store();
            ASSERT_EQ(count("PAYMENT"), 2) << m_messages.lastText().toStdString();

            // The first payment of the document, corrected as the operator corrects it.
            TfrmPayDoc window;
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            SendMessage(&window, AMRunQuery);
            window.actOpenDoc->trigger();
            TDataSet *payments = window.Data()->cdsPayDocPayment();
            ASSERT_EQ(payments->RecordCount(), 2);
            m_messages.requests.clear();
            window.actEditPayment->trigger();
            payments->FieldByName(QLatin1String(c.field))->SetValue(c.value);
            window.actPaymentOk->trigger();
            window.actDocOk->trigger();
            ASSERT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            const QString corrected = stored();

            load(writeFile(QStringLiteral("pay (1).txt"), l.lines));
            m_messages.answer(mrNo);
            store();
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_messages.requests[0].text, question.arg(QString::fromUtf8(l.document)));
            EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
            EXPECT_EQ(stored(), corrected) << "not stored a second time";

            m_messages.requests.clear();
            m_messages.answer(mrYes);
            store();
            EXPECT_EQ(count("PAYMENT"), 4) << "stored when the operator says so";
        }

    forget();
    AppSettings().importPaymentsMode = 0;
    load(writeFile(QStringLiteral("a.txt"), QStringList { "*;7;10/01/2026;1;25;0", "101;01.26;25;0;1001" }));
    store();
    load(writeFile(QStringLiteral("b.txt"), QStringList { "*;7;11/01/2026;1;25;0", "103;01.26;25;0;1101" }));
    m_messages.requests.clear();
    store();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.lastText().toStdString();
    EXPECT_EQ(count("PAYMENT"), 2);
}

// The lists are filled at once, however long the register: each document shows its own payments with their count
// and sum in the footer (the first document's too, which counted every document's payments), and their dates in the
// settings' format, also when another register takes the place of the first in the same window.
TEST_P(RegistersWindow, EachDocumentShowsItsPaymentsCountedAndSummedAlsoWhenAnotherRegisterFollows)
{
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    const std::vector<RegisterCase> cases = textCases();
    const RegisterCase &twoDocuments = cases.front(), &erip = cases.back();
    AppSettings().exportMode = 0;
    AppSettings().importPaymentsMode = twoDocuments.mode;
    load(writeFile(twoDocuments.fileName, twoDocuments.lines));
    TfrmExternalPayments *window = form();
    ASSERT_EQ(window->cdsPayDoc->RecordCount(), 2);
    EXPECT_EQ(ShownGridRows(window->dbgPayment),
        QStringList({ "1|Абонент1 А.Б.|15.02.2015|60.00", "2||16.02.2015|40.00" }));
    EXPECT_EQ(ShownGridFooter(window->dbgPayment), QStringLiteral("2|||100.00"));
    window->cdsPayDoc->Next();
    EXPECT_EQ(ShownGridRows(window->dbgPayment), QStringList({ "3|Абонент2 А.Б.|03.02.2015|10.00" }));
    EXPECT_EQ(ShownGridFooter(window->dbgPayment), QStringLiteral("1|||10.00"));

    AppSettings().exportMode = 2;
    load(writeFile(erip.fileName, erip.lines));
    ASSERT_EQ(window->cdsPayDoc->RecordCount(), 1);
    EXPECT_EQ(ShownGridRows(window->dbgPayment),
        QStringList({ "1|Абонент13 А.Б.|14.01.2026|20.50", "2|Абонент14 А.Б.|13.01.2026|30.00", "3||12.01.2026|10.00" }));
    EXPECT_EQ(ShownGridFooter(window->dbgPayment), QStringLiteral("3|||60.50"));
}

INSTANTIATE_TEST_SUITE_P(
    Registers, RegistersWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
