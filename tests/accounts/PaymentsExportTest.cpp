// The bank, ERIP and post exports, byte for byte, on both engines.
#include "PaymentsExportFixture.h"
#include "DbSchema.h"
#include "ServiceFakes.h"
#include "uCommon.h"
#include "uPaymentsExport.h"
#include "frmuMain.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <csignal>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>
#include <shapefil.h>

namespace {

TEST_P(PaymentsExport, TextLinesHoldLiveCustomersByAccountWithCreditsAsZero)
{
    // Each mode writes the same three customers as CRLF-ended Windows-1251 lines, ordered 1001,
    // 1002, 123456789012. Mode 0 puts the name first and the account third. Mode 1 moves the
    // account to the front and shifts the name and address one place right. A customer with
    // nothing in the last field ends the line with an empty field after the amount.
    struct Case
    {
        int mode;
        const char *expected;
    };
    const Case cases[] = {
        { 0,
            "Сидорова Анна ;Гродно,Лесная,14,12;1001;0.00;A\r\n"
            "Петров Иван Ильич;Гродно,Лесная,14,3;1002;15.50;П\r\n"
            "Орлов Юрий Юрьевич;Гродно,Лесная,14,7;123456789012;7.13;\r\n" },
        { 1,
            "1001;Сидорова Анна ;Гродно,Лесная,14,12;0.00;A\r\n"
            "1002;Петров Иван Ильич;Гродно,Лесная,14,3;15.50;П\r\n"
            "123456789012;Орлов Юрий Юрьевич;Гродно,Лесная,14,7;7.13;\r\n" },
    };
    for (const Case &c : cases) {
        // AppSettings() is shared by every run, so each case sets its mode just before exporting.
        AppSettings().exportMode = c.mode;
        const QString file = path("tv2.txt");
        // answerSave queues the path the next save dialog returns. Each export consumes one answer
        // per dialog it opens, in order.
        m_dialogs.answerSave(file);
        // Cleared per case so the size check sees only this run's message, not the previous
        // mode's.
        m_messages.requests.clear();
        actExportPaymentsExecute();
        EXPECT_EQ(bytes(file), cp1251(c.expected)) << "mode " << c.mode;
        // The dialog proposes the bare name tv2.txt with no folder in front of it.
        EXPECT_EQ(m_dialogs.fileRequests.last().fileName, QStringLiteral("tv2.txt"));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtInformation);
        // %1 is the full path the dialog returned, and 3 is the number of records written.
        EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Файл %1 записан, записей: 3").arg(file));
    }
}

TEST_P(PaymentsExport, EripFilesAreNumberedByEachOrganisationsSeries)
{
    // Mode 2 writes one .202 file per organisation and opens a save dialog for each in turn,
    // company 1 before company 3.
    AppSettings().exportMode = 2;
    // Set without a trailing slash, so the last check can show the run stores the folder with one
    // added.
    AppSettings().Erip202DocPath = m_dir.path();
    // Company 1 and company 3 are written where the dialog proposes.
    m_dialogs.answerSave(path("8001.202"));
    // The second queued answer goes to the second organisation's dialog.
    m_dialogs.answerSave(path("8003.202"));
    actExportPaymentsExecute();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 2);
    // The second dialog's proposal joins the Erip202DocPath folder with that organisation's file
    // name.
    EXPECT_EQ(m_dialogs.fileRequests[1].fileName, m_dir.path() + QStringLiteral("/8003.202"));
    EXPECT_EQ(m_dialogs.fileRequests[1].defaultExt, QStringLiteral("202"));
    // Each file starts with a header whose fifth field counts the records (2 here, 1 for company
    // 3), followed by the organisation's ERIP, UNN, BANK_CODE and TAX_CODE values. Each record
    // carries its number from 1, the account, the name, the address as street, house and flat
    // joined by " ,", and the amount sixth, 13 fields in all.
    EXPECT_EQ(bytes(path("8001.202")),
        cp1251("2^4441^8001^20200115090507^2^190000001^153^101^^974\r\n"
               "1^1001^Сидорова Анна ^Лесная ,14 ,12^^0.00^^^^^^^\r\n"
               "2^1002^Петров Иван Ильич^Лесная ,14 ,3^^15.50^^^^^^^\r\n"));
    EXPECT_EQ(bytes(path("8003.202")),
        cp1251("2^4443^8003^20200115090507^1^190000003^^^^974\r\n"
               "1^123456789012^Орлов Юрий Юрьевич^Лесная ,14 ,7^^7.13^^^^^^^\r\n"));
    // After the run the folder is kept with a trailing slash.
    EXPECT_EQ(AppSettings().Erip202DocPath, m_dir.path() + QLatin1Char('/'));
}

TEST_P(PaymentsExport, EripFileOfACompanyWithoutCustomersHoldsOnlyItsHeader)
{
    // A third organisation with no customers, so the run opens three dialogs. The third answer is
    // taken for it, as the header's code 4445 in the file shows.
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID, ERIP) values (5, 'Север', 3, '4445')");
    AppSettings().exportMode = 2;
    // An empty answer cancels that dialog, so companies 1 and 3 write nothing in this run.
    m_dialogs.answerSave(QString());
    m_dialogs.answerSave(QString());
    m_dialogs.answerSave(path("1005.202"));
    actExportPaymentsExecute();
    // With no records, the header's count is 0 and the codes company 5 lacks stay empty between
    // the separators.
    EXPECT_EQ(bytes(path("1005.202")), cp1251("2^4445^1005^20200115090507^0^^^^^974\r\n"))
        << "an organisation new to the series starts it at 1";
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Файл %1 записан, записей: 0").arg(path("1005.202")));
    EXPECT_EQ(lastEripNo(1), 7) << "a cancelled dialog hands its number back";
    // Company 3's number is checked too, though only company 1's value is named in the message
    // above.
    EXPECT_EQ(lastEripNo(3), 7);
}

TEST_P(PaymentsExport, BankTableIsRefilledOnEveryRun)
{
    // Customer 4's account is cut to ten characters so it fits the LS field of 10; the fixture's
    // twelve-digit account would be refused by that width.
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '1234567890' where CUSTOMER_ID = 4");
    AppSettings().exportMode = 3;
    const QString file = path("b7003.dbf");
    // The table starts empty with three fields; the export fills it.
    makeDbf(file, "LDID/38", { { "LS", FTString, 10 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    for (int run = 0; run < 2; ++run) {
        // Only the second run raises customer 1's debt to 20. The 20.00 below therefore shows the
        // rows came from that run, and the count of 3 shows the first run's rows were dropped, not
        // appended to.
        if (run == 1)
            setDebt(1, 20);
        m_dialogs.answerSave(file);
        actExportPaymentsExecute();
    }
    const DbfRead table = readDbf(file, CodePage::CP866);
    // 0x26 is 38, the value the table was made with, so refilling kept the header byte.
    EXPECT_EQ(table.language, 0x26) << "the table keeps its code page";
    ASSERT_EQ(table.rows.size(), 3) << "only the second run's records are left";
    EXPECT_EQ(table.rows[0],
        (QStringList { QStringLiteral("1001"), QStringLiteral("Лесная ,14 ,12"), QStringLiteral("0.00") }));
    EXPECT_EQ(table.rows[1],
        (QStringList { QStringLiteral("1002"), QStringLiteral("Лесная ,14 ,3"), QStringLiteral("20.00") }));
    // Only customer 4's account is checked, confirming the ten-character value went through whole.
    EXPECT_EQ(table.rows[2][0], QStringLiteral("1234567890"));
    // A successful run remembers the table's path in the settings.
    EXPECT_EQ(AppSettings().BankDbfFilePath, file);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Файл ") + file + QStringLiteral(" для выгрузки в банк подготовлен, записей: 3"));
    // The copy the refill writes beside the table is named "~", then the table's base name, then
    // ".refill.dbf", and it is gone after success.
    EXPECT_FALSE(QFileInfo::exists(path("~b7003.refill.dbf")));
}

// The table refilled is the one chosen, whatever its name ends in: one chosen as "bank.001" was made a copy of the
// "bank.dbf" beside it, and one named "BANK2.Dbf" was refused as a table that would not open.
TEST_P(PaymentsExport, TheBankTableChosenIsRefilledWhateverItsExtension)
{
    // As in the refill test, customer 4's account is shortened to fit LS of 10.
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '1234567890' where CUSTOMER_ID = 4");
    AppSettings().exportMode = 3;
    // Builds a genuine table under made.dbf and renames it, so any extension or letter case still
    // names a valid table.
    const auto table = [&](const char *name, const QList<std::tuple<const char *, DBFFieldType, int>> &fields) {
        makeDbf(path("made.dbf"), "LDID/38", fields);
        EXPECT_TRUE(QFile::rename(path("made.dbf"), path(name)));
        return path(name);
    };
    // Read back through a name the library opens as it stands.
    const auto readBack = [&](const QString &file) {
        QFile::remove(path("read.dbf"));
        EXPECT_TRUE(QFile::copy(file, path("read.dbf")));
        return readDbf(path("read.dbf"), CodePage::CP866);
    };
    // The decoy bank.dbf has only two fields. Its bytes are compared after each run to show the
    // export never wrote to it instead of the chosen file.
    const QByteArray decoy = bytes(table("bank.dbf", { { "LS", FTString, 10 }, { "NACH", FTDouble, 12 } }));
    // An extension other than dbf, and dbf in mixed case.
    for (const char *name : { "bank.001", "BANK2.Dbf" }) {
        SCOPED_TRACE(name);
        const QString file
            = table(name, { { "LS", FTString, 10 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
        m_dialogs.answerSave(file);
        actExportPaymentsExecute();
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("Файл ") + file + QStringLiteral(" для выгрузки в банк подготовлен, записей: 3"));
        // Read through a copy because the chosen name may not end in .dbf.
        const DbfRead written = readBack(file);
        ASSERT_EQ(written.rows.size(), 3);
        EXPECT_EQ(written.rows[1],
            (QStringList { QStringLiteral("1002"), QStringLiteral("Лесная ,14 ,3"), QStringLiteral("15.50") }));
        EXPECT_EQ(bytes(path("bank.dbf")), decoy) << "the table beside it is left as it was";
    }
}

TEST_P(PaymentsExport, BankTableOfImportLayout65AndAMissingTable)
{
    // A nine-digit account, so customer 4 fits the NAB field of 9.
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '123456789' where CUSTOMER_ID = 4");
    AppSettings().exportMode = 3;
    // Import layout 65 switches the bank table to NAB, PIB, ADR and NARAH, with the full name in
    // PIB.
    AppSettings().importPaymentsMode = 65;
    const QString file = path("nab.dbf");
    // This table is made with LDID/201 and read back as Windows-1251, unlike the CP866 tables of
    // the default layout.
    makeDbf(file, "LDID/201",
        { { "NAB", FTString, 9 }, { "PIB", FTString, 25 }, { "ADR", FTString, 45 }, { "NARAH", FTDouble, 12 } });
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    const DbfRead table = readDbf(file, CodePage::CP1251);
    ASSERT_EQ(table.rows.size(), 3);
    // The address keeps the street-house-flat form without the town, as in the default layout's
    // ADRES.
    EXPECT_EQ(table.rows[2],
        (QStringList { QStringLiteral("123456789"), QStringLiteral("Орлов Юрий Юрьевич"),
            QStringLiteral("Лесная ,14 ,7"), QStringLiteral("7.13") }));

    // A path with no table behind it is refused with an error rather than created.
    m_dialogs.answerSave(path("none.dbf"));
    actExportPaymentsExecute();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Ошибка! DBF файл для выгрузки ") + path("none.dbf") + QStringLiteral(" Не найден"));
    // The refusal does not leave an empty file at that path either.
    EXPECT_FALSE(QFileInfo::exists(path("none.dbf")));
}

TEST_P(PaymentsExport, PostTablesHoldEachCompanysCustomersWithWholeAccounts)
{
    const QString file = path("post3.dbf");
    makeDbf(file, "LDID/38",
        { { "LICH", FTString, 13 }, { "SUMMA", FTDouble, 12 }, { "MES", FTInteger, 2 }, { "YEAR", FTInteger, 4 },
            { "FIO", FTString, 35 }, { "STREET", FTString, 35 }, { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 },
            { "NOM_KORP", FTString, 2 } });
    // The post export proposes an organisation's POST_PATH_OUT as the name in that organisation's
    // dialog.
    exec("update ZOLT.COMPANY set POST_PATH_OUT = 'post3.dbf' where COMPANY_ID = 3");
    // Company 1's dialog gets a path with no table and company 3's gets the table made above; the
    // first failure does not stop the second.
    m_dialogs.answerSave(path("missing.dbf"));
    m_dialogs.answerSave(file);
    actExportPaymentsPostExecute();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 2);
    // The second request shows the POST_PATH_OUT name set above for company 3.
    EXPECT_EQ(m_dialogs.fileRequests[1].fileName, QStringLiteral("post3.dbf"));
    ASSERT_EQ(m_messages.requests.size(), 2);
    // The post's error text reads "Ошибка" with no "!" after it, unlike the bank's message for the
    // same case.
    EXPECT_EQ(m_messages.requests[0].text,
        QStringLiteral("Ошибка DBF файл для выгрузки ") + path("missing.dbf") + QStringLiteral(" Не найден"));
    EXPECT_EQ(m_messages.requests[1].text,
        QStringLiteral("Файл ") + file + QStringLiteral(" для выгрузки на почту подготовлен, записей: 1"));
    const DbfRead table = readDbf(file, CodePage::CP866);
    ASSERT_EQ(table.rows.size(), 1);
    // Only company 3's single customer is written. The twelve-digit account fits LICH of 13 whole.
    // Month and year are 1 and 2020. FIO is shortened to surname and initials. The address is
    // split into street, house and flat, and NOM_KORP is left empty.
    EXPECT_EQ(table.rows[0],
        (QStringList { QStringLiteral("123456789012"), QStringLiteral("7.13"), QStringLiteral("1"),
            QStringLiteral("2020"), QStringLiteral("Орлов Ю.Ю."), QStringLiteral("Лесная"), QStringLiteral("14"),
            QStringLiteral("7"), QString() }));
}

// A file device whose writes fail once some bytes went through: a full disk in the middle of an export.
class FailingSaveFile : public QSaveFile
{
public:
    using QSaveFile::QSaveFile;

protected:
    // The check runs before counting, so the write that carries the total past 20 still succeeds
    // and only later ones fail. For example, writes of 17 and 30 bytes both pass (17 is not over
    // 20), and a third fails (47 is). Returning -1 reports the write error to QIODevice.
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_written > 20)
            return -1;
        m_written += len;
        return QSaveFile::writeData(data, len);
    }

private:
    // Bytes already passed to QSaveFile by this device.
    qint64 m_written = 0;
};

TEST_P(PaymentsExport, AFailedWriteLeavesThePreviousFileAndNamesIt)
{
    const QString file = path("tv2.txt");
    {
        // The old file exists before the run so the check can show it survives the failed export
        // byte for byte.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export\r\n");
    }
    const TExportFileFactory previous
        = SetExportFileFactory([](const QString &name) { return std::make_unique<FailingSaveFile>(name); });
    AppSettings().exportMode = 0;
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    SetExportFileFactory(previous);
    // QSaveFile only replaces its target when committed, so a write error leaves the previous
    // export in place.
    EXPECT_EQ(bytes(file), QByteArray("previous export\r\n"));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Ошибка создания файла ") + file);
    // Only tv2.txt is listed, so the save file's temporary is gone too.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("tv2.txt") })
        << "no temporary file is left behind";
}

#ifdef Q_OS_LINUX
// The disk fills as the last record goes out: the writes the library makes as it closes the copy (the last record,
// the end mark, the header) fail, and the table handed to the bank would count a record it does not hold.
TEST_P(PaymentsExport, ATableWhoseLastRecordCannotBeWrittenIsLeftAsItWas)
{
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '1234567890' where CUSTOMER_ID = 4");
    AppSettings().exportMode = 3;
    const QString file = path("bank.dbf");
    makeDbf(file, "LDID/38", { { "LS", FTString, 10 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    const QByteArray before = bytes(file);
    // Reads a little-endian 16-bit value from the empty table's bytes. In the dBase header, offset
    // 8 holds the header length and offset 10 the record length.
    const auto u16 = [&before](int at) { return int(uchar(before[at])) | int(uchar(before[at + 1])) << 8; };
    // Files may grow past the first two of the three records only.
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    // Room for the header, two records and 10 spare bytes, but not the third record with its end
    // mark. Here the header is 32 + 3 × 32 + 1 = 129 bytes and a record 1 + 10 + 60 + 12 = 83, so
    // the limit is 129 + 166 + 10 = 305.
    limit.rlim_cur = rlim_t(u16(8) + 2 * u16(10) + 10);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process. The old handler is kept to restore.
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    // Limit and handler are restored before any check so later tests can write files of any size.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, signal);
    EXPECT_EQ(bytes(file), before) << "the table keeps its records";
    // Here the copy's write fails, not its creation, so the message says "записи" rather than the
    // "создания" of the failing-device test.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Ошибка записи файла ") + file);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("bank.dbf") })
        << "no copy is left beside it";
}
#endif

// Two workplaces refill one table at the same moment: each writes its copy beside it. The copy another workplace is
// still writing (here under the name every refill gave its copy) is neither removed nor taken for this one's.
TEST_P(PaymentsExport, ACopyAnotherWorkplaceIsWritingBesideTheTableIsLeftToIt)
{
    // Customer 4's account is shortened again to fit LS of 10.
    exec("update ZOLT.CUSTOMER set ACCOUNT_NO = '1234567890' where CUSTOMER_ID = 4");
    AppSettings().exportMode = 3;
    const QString file = path("bank.dbf");
    makeDbf(file, "LDID/38", { { "LS", FTString, 10 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    // A file under the refill copy's name, written and flushed, stands for another workplace's
    // copy in progress.
    QFile other(path("~bank.refill.dbf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // 30 is the length of the text written.
    ASSERT_EQ(other.write("records of the other workplace"), 30);
    ASSERT_TRUE(other.flush());
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Файл ") + file + QStringLiteral(" для выгрузки в банк подготовлен, записей: 3"));
    EXPECT_EQ(readDbf(file, CodePage::CP866).rows.size(), 3);
    // The other workplace's copy keeps its bytes, so the run neither removed it nor wrote into it.
    EXPECT_EQ(bytes(other.fileName()), QByteArray("records of the other workplace"));
    // Hidden is included so a name starting with "~" is listed wherever such names count as
    // hidden; exactly the table and the other copy remain.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("bank.dbf"), QStringLiteral("~bank.refill.dbf") }));
}

TEST_P(PaymentsExport, ATableWithoutAFieldToFillIsLeftAsItWas)
{
    AppSettings().exportMode = 3;
    const QString file = path("bank.dbf");
    // The table lacks NACH, the field the amounts go to.
    makeDbf(file, "LDID/38", { { "LS", FTString, 10 }, { "ADRES", FTString, 60 } });
    const QByteArray before = bytes(file);
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    // The message names the missing field, and the table is left untouched with no copy beside it.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("В файле ") + file + QStringLiteral(" нет поля NACH"));
    EXPECT_EQ(bytes(file), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("bank.dbf") });
}

TEST_P(PaymentsExport, TheMainMenuRunsBothCommandsByTheirActionNames)
{
    // Registers both commands under their action names before RunCommand looks them up.
    RegisterPaymentsExportCommands();
    AppSettings().exportMode = 9;
    // RunCommand returns true for a known name even though mode 9 opens no dialog.
    EXPECT_TRUE(RunCommand(QStringLiteral("actExportPayments"), false));
    EXPECT_TRUE(m_dialogs.fileRequests.isEmpty()) << "an unknown mode does nothing";
    EXPECT_TRUE(RunCommand(QStringLiteral("actExportPaymentsPost"), false));
    // Two dialogs, one for each of companies 1 and 3.
    EXPECT_EQ(m_dialogs.fileRequests.size(), 2) << "one dialog per organisation but 0";
}

// An operator's desktop in Russian gives the C library a decimal comma. The test runs again in a test program started
// under such a desktop's language (made with localedef, as this machine has none installed): the bank's table holds
// its amounts with a point, as the bank's reader takes them, and a sum with kopecks reads as the sum it is.
TEST_P(PaymentsExport, AmountsKeepTheirPointAndKopecksOnADesktopWritingADecimalComma)
{
    // The outer run lacks this variable. It builds the locale, starts this same test in a child
    // process, and judges only the child's result. The child has the variable set and runs the
    // body below instead.
    if (qEnvironmentVariableIsEmpty("TARVIK_COMMA_DESKTOP")) {
        QTemporaryDir locales;
        ASSERT_TRUE(locales.isValid());
        QProcess localedef;
        // localedef compiles ru_RU with UTF-8 into the temporary folder, which LOCPATH points the
        // child's C library at.
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                locales.filePath(QStringLiteral("ru_RU.UTF-8")) });
        ASSERT_TRUE(localedef.waitForFinished(120000)) << "localedef could not be run";
        // LC_NUMERIC is the part the test relies on, so its file shows the locale was made.
        ASSERT_TRUE(QFileInfo::exists(locales.filePath(QStringLiteral("ru_RU.UTF-8/LC_NUMERIC"))))
            << "localedef made no ru_RU.UTF-8 locale: " << localedef.readAllStandardError().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_NUMERIC would override LANG, so both are removed to let LANG decide the
        // numbers.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_NUMERIC"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        env.insert(QStringLiteral("LOCPATH"), locales.path());
        env.insert(QStringLiteral("TARVIK_COMMA_DESKTOP"), QStringLiteral("1"));
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter names this test's suite and test name, which carry the instantiation prefix
        // and engine suffix, so the child runs only the engine the parent is running.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name())) });
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // A child whose filter matched nothing would also exit with 0, so the output must report
        // one passed test.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // Makes sure the child really runs under a decimal comma before judging the amounts.
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(",")) << "the desktop writes a decimal comma";
    AppSettings().exportMode = 3;
    const QString file = path("bank.dbf");
    // LS of 12 holds every account, including the twelve-digit one.
    makeDbf(file, "LDID/38", { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    m_dialogs.answerSave(file);
    actExportPaymentsExecute();
    const DbfRead table = readDbf(file, CodePage::CP866);
    ASSERT_EQ(table.rows.size(), 3) << m_messages.lastText().toStdString();
    EXPECT_EQ(table.rows[1],
        (QStringList { QStringLiteral("1002"), QStringLiteral("Лесная ,14 ,3"), QStringLiteral("15.50") }));
    // 7.13 still has its point under the comma locale.
    EXPECT_EQ(table.rows[2][2], QStringLiteral("7.13"));
    // TextToFloat must read a point, a comma and a comma with a space between thousands alike. For
    // example, "1 250,50" becomes 1250.50, times 100 is 125050, and modulo 100 leaves 50. llround
    // absorbs the binary error in values such as 12.50 × 100.
    for (const char *sum : { "12.50", "12,50", "1 250,50" })
        EXPECT_EQ(std::llround(TextToFloat(QString::fromLatin1(sum)) * 100) % 100, 50) << sum;
}

// Every test of the suite runs once on SQLite and once on PostgreSQL, each instance named by
// engineName.
INSTANTIATE_TEST_SUITE_P(
    PaymentsExport, PaymentsExport, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// Another workplace's cashier stores a payment: it is committed with its customer's queue row, and that program
// moves the debt only afterwards (in the documents window, once the document's payments are confirmed).
class ConcurrencyPaymentsExport : public PaymentsExport
{
};

// Every file made here meanwhile carries the debt the payment leaves: the first customer's starting debt of 15.50
// less the 5.00 paid, never the 15.50 the table held before the queue was worked.
TEST_P(ConcurrencyPaymentsExport, EveryExportCarriesTheDebtOfAPaymentAnotherWorkplaceStoredJustBefore)
{
    // The folder the ERIP dialog proposes.
    AppSettings().Erip202DocPath = m_dir.path();
    const QString bank = path("bank.dbf"), post = path("post.dbf");
    makeDbf(bank, "LDID/38", { { "LS", FTString, 13 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    makeDbf(post, "LDID/38",
        { { "LICH", FTString, 13 }, { "SUMMA", FTDouble, 12 }, { "MES", FTInteger, 2 }, { "YEAR", FTInteger, 4 },
            { "FIO", FTString, 35 }, { "STREET", FTString, 35 }, { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 },
            { "NOM_KORP", FTString, 2 } });
    // The account's amount in a separated file, or in a table.
    const auto separated = [](const QString &file, QChar separator, int account, int amount) {
        for (const QByteArray &line : bytes(file).split('\n')) {
            const QStringList fields = CP1251ToQString(line.trimmed()).split(separator);
            if (fields.value(account) == QStringLiteral("1002"))
                return fields.value(amount);
        }
        return QStringLiteral("<none>");
    };
    // Account in column 0 of both the bank's and the post's table, amount at the index given.
    const auto table = [](const QString &file, int amount) {
        for (const QStringList &row : readDbf(file, CodePage::CP866).rows)
            if (row.value(0) == QStringLiteral("1002"))
                return row.value(amount);
        return QStringLiteral("<none>");
    };
    const struct
    {
        const char *label;
        std::function<QString()> exported;
    } cases[] = {
        { "bank text",
            [&] {
                // Mode 0 puts the account third and the amount fourth, hence indices 2 and 3.
                AppSettings().exportMode = 0;
                m_dialogs.answerSave(path("tv2.txt"));
                actExportPaymentsExecute();
                return separated(path("tv2.txt"), QLatin1Char(';'), 2, 3);
            } },
        { "ERIP",
            [&] {
                AppSettings().exportMode = 2;
                // Company 1's file is written and company 3's dialog cancelled.
                for (const QString &file : { path("8001.202"), QString() })
                    m_dialogs.answerSave(file);
                actExportPaymentsExecute();
                // In an ERIP record the account is the second field and the amount the sixth.
                return separated(path("8001.202"), QLatin1Char('^'), 1, 5);
            } },
        { "bank table",
            [&] {
                AppSettings().exportMode = 3;
                m_dialogs.answerSave(bank);
                actExportPaymentsExecute();
                return table(bank, 2);
            } },
        { "post table",
            [&] {
                // The post table for company 1; company 3's dialog is cancelled.
                for (const QString &file : { post, QString() })
                    m_dialogs.answerSave(file);
                actExportPaymentsPostExecute();
                return table(post, 1);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no payments and customer 1 owing 15.50. The state is committed so
        // the other workplace's connection sees it.
        exec("delete from ZOLT.PAYMENT");
        exec("update ZOLT.CUSTOMER set START_DEBT_SUM = 15.5, DEBT_SUM = 15.5 where CUSTOMER_ID = 1");
        m_dmr->CommitWork();
        int paymentId = 0;
        // The other workplace stores a payment of 5.00 for customer 1 through its own connection.
        ASSERT_TRUE(m_other->newSingleCustomerPayment(1, DbSchema::RegisterPaySourceId, paymentId, QString(), 5.0,
            QDate(2020, 1, 14), QStringLiteral("7"), -1, m_dm->AccDate()))
            << m_other->LastCommandError().toStdString();
        // 15.50 less the 5.00 paid.
        EXPECT_EQ(c.exported().toStdString(), "10.50");
        // Seen from the other connection, the queue is empty after the export, so the queue row
        // the payment left was worked and committed.
        EXPECT_EQ(
            m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(),
            0);
    }
}

// The concurrency case runs on both engines as well.
INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyPaymentsExport, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// What the partners read of the exports: a separated file's records stay one line of their fields whatever a name
// or address holds, and a table holds each account whole and says when it was written.
class RegistersExport : public PaymentsExport
{
protected:
    void SetUp() override
    {
        PaymentsExport::SetUp();
        // A failed base setup leaves nothing to update, so the debts are not set.
        if (HasFatalFailure())
            return;
        // The debts the fixture's customers owe, as their starting debts.
        const std::pair<int, const char *> debts[] = { { 1, "15.5" }, { 2, "-40" }, { 3, "99" }, { 4, "7.125" } };
        for (const auto &[customer, debt] : debts)
            m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = %1 where "
                                                          "CUSTOMER_ID = %2")
                                               .arg(QLatin1String(debt))
                                               .arg(customer));
        // Without working the queue, the exports would read the debts the fixture left rather than
        // these.
        oweFromTheStart();
    }
    // The customers owe their starting debts, as the card takes a debt brought from before the program, worked by
    // the recalculation: the exports read the debts as the program would hold them.
    void oweFromTheStart()
    {
        TADOConnection &c = *m_dmr->dbConnection();
        // Emptied first so only the rows inserted next are worked.
        c.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
        // One queue row per customer for each ZOLT.MAIN_CFG row, dated from the configuration's
        // INIT_DATE.
        c.Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) select "
                                 "C.CUSTOMER_ID, M.INIT_DATE, M.INIT_DATE from ZOLT.CUSTOMER C cross join ZOLT.MAIN_CFG M"));
        // Works the queue with the configured DEBTMODE at the accounting date, then commits the
        // new debts.
        m_dmr->CheckInvalidCustDebt(
            c.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(), m_dmr->AccDate());
        m_dmr->CommitWork();
    }
};

TEST_P(RegistersExport, NoNameOrAddressCarriesTheSeparatorOrALineBreakIntoARecord)
{
    // Customer 1 gets ";" in a first name and flat, customer 2 "^" in the surname and CRLF in the
    // middle name, and customer 4 ";" in CUST_PROP.
    setNames(1, "FIRSTNAME", QStringLiteral("Пётр; Иван"));
    setNames(1, "FLAT_NO", QStringLiteral("2;3"));
    setNames(2, "SURNAME", QStringLiteral("Сидорова^Петрова"));
    setNames(2, "MIDLENAME", QStringLiteral("Иван\r\nовна"));
    setNames(4, "CUST_PROP", QStringLiteral("Л;О"));
    // %3 is the file's separator, %4 an extra clause and %5 the number of records changed.
    const QString changed = QStringLiteral("Файл %1 записан, записей: %2. Записей, в именах, адресе или признаках "
                                           "состояния которых разделитель \"%3\" или перевод строки заменен пробелом%4: %5");
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        AppSettings().exportMode = mode;
        const QString file = path("tv2.txt");
        m_dialogs.answerSave(file);
        m_messages.requests.clear();
        actExportPaymentsExecute();
        const QList<QStringList> read = records(file, QLatin1Char(';'));
        ASSERT_EQ(read.size(), 3) << "one record a customer";
        // The account is the first field in mode 1 and the third in mode 0.
        const int account = mode == 1 ? 0 : 2;
        const QStringList amounts { "0.00", "15.50", "7.13" }, accounts { "1001", "1002", "123456789012" };
        for (int i = 0; i < 3; ++i) {
            // Five fields per record shows no ";" survived inside a field.
            ASSERT_EQ(read[i].size(), 5) << read[i].join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(read[i][3], amounts[i]);
            EXPECT_EQ(read[i][account], accounts[i]);
        }
        // The "^" in customer 2's surname stays in a ";" file, and CRLF in the middle name becomes
        // two spaces.
        EXPECT_EQ(read[0][mode == 1 ? 1 : 0], QStringLiteral("Сидорова^Петрова Анна Иван  овна"));
        // "Пётр; Иван" becomes "Пётр  Иван", one space for the separator beside the one already
        // there.
        EXPECT_EQ(read[1][mode == 1 ? 1 : 0], QStringLiteral("Петров Пётр  Иван Ильич"));
        EXPECT_EQ(read[1][mode == 1 ? 2 : 1], QStringLiteral("Гродно,Лесная,14,2 3"));
        EXPECT_EQ(read[2][4], QStringLiteral("Л О"));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtInformation);
        // The first arg fills %1 to %4 in one call, then .arg(3) fills %5. Three records changed:
        // customers 1, 2 and 4. Text files add the clause about a quote removed at the start of a
        // field.
        EXPECT_EQ(m_messages.requests[0].text,
            changed.arg(file, QStringLiteral("3"), QStringLiteral(";"), QStringLiteral(" или убрана кавычка в начале поля"))
                .arg(3));
    }

    // The ERIP export of the same names, where "^" is the separator and ";" is plain text.
    AppSettings().exportMode = 2;
    // Company 1's file; company 3 is skipped.
    m_dialogs.answerSave(path("8001.202"));
    // Company 3's dialog is cancelled.
    m_dialogs.answerSave(QString());
    m_messages.requests.clear();
    actExportPaymentsExecute();
    const QList<QStringList> read = records(path("8001.202"), QLatin1Char('^'));
    ASSERT_EQ(read.size(), 3);
    // Header line first; records follow.
    EXPECT_EQ(read[0][4], QStringLiteral("2")) << "the header counts the records";
    for (int i = 1; i < 3; ++i)
        ASSERT_EQ(read[i].size(), 13) << read[i].join(QLatin1Char('|')).toStdString();
    // Here the surname's "^" became a space, and customer 1's ";" stays. Only customer 2's record
    // changed, so the message counts 1 and adds no clause.
    EXPECT_EQ(read[1][2], QStringLiteral("Сидорова Петрова Анна Иван  овна"));
    EXPECT_EQ(read[1][5], QStringLiteral("0.00"));
    EXPECT_EQ(read[2][2], QStringLiteral("Петров Пётр; Иван Ильич")) << "the separator of the other file stays";
    EXPECT_EQ(read[2][3], QStringLiteral("Лесная ,14 ,2;3"));
    EXPECT_EQ(read[2][5], QStringLiteral("15.50"));
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].text, changed.arg(path("8001.202"), QStringLiteral("2"), QStringLiteral("^"), QString()).arg(1));
}

TEST_P(RegistersExport, AnAccountHoldingTheSeparatorOrALineBreakRefusesTheFile)
{
    // The partner finds the customer by the account: a blank in its place would credit another account or none.
    struct Case
    {
        int exportMode;
        const char *account, *file;
        QChar separator;
    };
    // An account with ";" or a line break in either text mode, and with "^" in ERIP.
    for (const Case &c : { Case { 0, "10;02", "tv2.txt", u';' }, Case { 1, "10\n02", "tv2.txt", u';' },
             Case { 2, "10^02", "8001.202", u'^' } }) {
        SCOPED_TRACE(c.account);
        setNames(1, "ACCOUNT_NO", QString::fromUtf8(c.account));
        AppSettings().exportMode = c.exportMode;
        const QString file = path(c.file);
        m_dialogs.answerSave(file);
        // Company 3's dialog is cancelled, so only company 1's refused file is at stake.
        if (c.exportMode == 2)
            m_dialogs.answerSave(QString());
        m_messages.requests.clear();
        actExportPaymentsExecute();
        // The whole file is refused, not just the one record.
        EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        QString shown = QString::fromUtf8(c.account);
        // The message shows a line break as a space.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Ошибка! Лицевой счет \"%1\" содержит разделитель \"%2\" или перевод строки. Файл %3 не "
                           "записан")
                .arg(shown, QString(c.separator), file));
    }
    // The other file's separator is an account's own character there.
    AppSettings().exportMode = 0;
    m_dialogs.answerSave(path("tv2.txt"));
    actExportPaymentsExecute();
    EXPECT_TRUE(records(path("tv2.txt"), QLatin1Char(';')).at(1).contains(QStringLiteral("10^02")));
}

TEST_P(RegistersExport, AnAccountOrACodeTheFilesPageCannotWriteRefusesTheFile)
{
    // The page would write "?" in place of such a character: the partner would credit another account or none.
    struct Case
    {
        // -1 stands for the post's table, written in CP866.
        int exportMode; // -1: the post's table (CP866)
        const char *column, *value, *file;
        QString refusal;
    };
    const QString inText = QStringLiteral("Ошибка! %1 \"%2\" содержит знаки, которых нет в кодировке Windows-1251 (в "
                                          "файле они стали бы \"?\"). Файл %3 не записан");
    // The first %1 of inText is the kind of value: a customer's account or an organisation's code.
    const QString account = QStringLiteral("Лицевой счет"), code = QStringLiteral("Реквизит организации");
    const Case cases[] = {
        { 0, "ACCOUNT_NO", "10é02", "tv2.txt", inText.arg(account, QStringLiteral("10é02"), path("tv2.txt")) },
        { 1, "ACCOUNT_NO", "1002\U0001F600", "tv2.txt",
            inText.arg(account, QStringLiteral("1002\U0001F600"), path("tv2.txt")) },
        { 2, "ACCOUNT_NO", "10ā02", "8001.202", inText.arg(account, QStringLiteral("10ā02"), path("8001.202")) },
        { 2, "UNN", "19000000ı", "8001.202", inText.arg(code, QStringLiteral("19000000ı"), path("8001.202")) },
        // "Ґ" is a letter of Windows-1251 but not of the DOS page.
        { -1, "ACCOUNT_NO", "Ґ1002", "post.dbf",
            QStringLiteral("Ошибка записи поля LICH в файл %1: в значении Ґ1002 есть знаки, которых нет в кодировке "
                           "CP866")
                .arg(path("post.dbf")) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value);
        const QString column = QLatin1String(c.column);
        // UNN belongs to the organisation; the other column belongs to customer 1.
        const bool ofCompany = column == QStringLiteral("UNN");
        // Saves the value to restore it once the case has run.
        const QString was
            = m_dmr->dbConnection()
                  ->SelectValue(ofCompany ? QStringLiteral("select UNN from ZOLT.COMPANY where COMPANY_ID = 1")
                                          : QStringLiteral("select ACCOUNT_NO from ZOLT.CUSTOMER "
                                                           "where CUSTOMER_ID = 1"))
                  .toString();
        // Builds for example "update ZOLT.COMPANY set UNN = :P_V where COMPANY_ID = 1", with %1
        // used twice and the value passed as a parameter.
        const auto set = [&](const QString &value) {
            m_dmr->dbConnection()->Execute(
                QStringLiteral("update ZOLT.%1 set %2 = :P_V where %1_ID = 1")
                    .arg(ofCompany ? QStringLiteral("COMPANY") : QStringLiteral("CUSTOMER"), column),
                ParamsOf({ { QStringLiteral("P_V"), value } }));
        };
        set(QString::fromUtf8(c.value));
        const QString file = path(c.file);
        // Removed so a missing text file afterwards proves the refusal.
        QFile::remove(file);
        QByteArray before;
        m_messages.requests.clear();
        if (c.exportMode < 0) {
            makeDbf(file, "LDID/38",
                { { "LICH", FTString, 13 }, { "SUMMA", FTDouble, 12 }, { "MES", FTInteger, 2 },
                    { "YEAR", FTInteger, 4 }, { "FIO", FTString, 35 }, { "STREET", FTString, 35 },
                    { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 }, { "NOM_KORP", FTString, 2 } });
            // The empty table's bytes, to show the refusal left it untouched.
            before = bytes(file);
            // Company 3 is skipped.
            m_dialogs.answerSave(file);
            // Company 3's dialog is cancelled.
            m_dialogs.answerSave(QString());
            actExportPaymentsPostExecute();
        } else {
            AppSettings().exportMode = c.exportMode;
            m_dialogs.answerSave(file);
            if (c.exportMode == 2)
                m_dialogs.answerSave(QString());
            actExportPaymentsExecute();
        }
        set(was);
        // A refused table keeps its bytes, while a refused text file is never created.
        if (c.exportMode < 0)
            EXPECT_EQ(bytes(file), before) << "the table is left as it was";
        else
            EXPECT_FALSE(QFile::exists(file));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.requests[0].text, c.refusal);
    }
}

TEST_P(RegistersExport, ANameThePageCannotWriteIsWrittenAsAQuestionMarkAndTheMessageSaysSo)
{
    // "é" is in neither page, "Ґ" in Windows-1251 only.
    setNames(1, "FIRSTNAME", QStringLiteral("Renée"));
    setNames(2, "SURNAME", QStringLiteral("Ґудзь"));
    const QString told
        = QStringLiteral("Записей, в именах, адресе или признаках состояния которых знаки, которых нет в "
                         "кодировке %1, записаны как \"?\": %2");
    AppSettings().exportMode = 0;
    m_dialogs.answerSave(path("tv2.txt"));
    m_messages.requests.clear();
    actExportPaymentsExecute();
    const QList<QStringList> read = records(path("tv2.txt"), QLatin1Char(';'));
    ASSERT_EQ(read.size(), 3);
    // "é" becomes "?" in Windows-1251. "Ґудзь" is written as is, so one record is counted.
    EXPECT_EQ(read[1][0], QStringLiteral("Петров Ren?e Ильич"));
    // The account stays whole; only the name lost a character.
    EXPECT_EQ(read[1][2], QStringLiteral("1002"));
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation);
    EXPECT_EQ(m_messages.requests[0].text,
        QStringLiteral("Файл %1 записан, записей: 3. ").arg(path("tv2.txt"))
            + told.arg(QStringLiteral("Windows-1251")).arg(1));

    // The post's table of the DOS page writes no "Ґ" (its names are the surname and initials).
    const QString file = path("post.dbf");
    makeDbf(file, "LDID/38",
        { { "LICH", FTString, 13 }, { "SUMMA", FTDouble, 12 }, { "MES", FTInteger, 2 }, { "YEAR", FTInteger, 4 },
            { "FIO", FTString, 35 }, { "STREET", FTString, 35 }, { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 },
            { "NOM_KORP", FTString, 2 } });
    m_dialogs.answerSave(file);
    m_dialogs.answerSave(QString());
    m_messages.requests.clear();
    actExportPaymentsPostExecute();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation);
    // In the post table, "Renée" shrinks to the initial "Р.", so only "Ґ" is lost and one record
    // is counted.
    EXPECT_EQ(m_messages.requests[0].text,
        QStringLiteral("Файл %1 для выгрузки на почту подготовлен, записей: 2. ").arg(file)
            + told.arg(QStringLiteral("CP866")).arg(1));
    const QList<QStringList> rows = readDbf(file, CodePage::CP866).rows;
    ASSERT_EQ(rows.size(), 2);
    // The first row is customer 2's, account 1001, whose surname starts with "?".
    EXPECT_EQ(rows[0][0], QStringLiteral("1001"));
    EXPECT_EQ(rows[0][4], QStringLiteral("?удзь А."));
}

TEST_P(RegistersExport, AnOrganisationsCodeHoldingTheSeparatorOrALineBreakRefusesItsEripFile)
{
    // The header's codes name the payee and its bank: a blank in a code's place would send the file to another.
    struct Case
    {
        const char *column, *value, *was;
    };
    AppSettings().exportMode = 2;
    // Each organisation code of company 1 gets a "^", CR or LF, and each case restores the
    // original value afterwards.
    for (const Case &c : { Case { "ERIP", "44^41", "4441" }, Case { "UNN", "1900\r\n01", "190000001" },
             Case { "BANK_CODE", "1^53", "153" }, Case { "TAX_CODE", "10\n1", "101" } }) {
        SCOPED_TRACE(c.column);
        // Writes the case's column of company 1, passing the value as a parameter.
        const auto setCode = [&](const char *value) {
            m_dmr->dbConnection()->Execute(
                QStringLiteral("update ZOLT.COMPANY set %1 = :P_V where COMPANY_ID = 1").arg(QLatin1String(c.column)),
                ParamsOf({ { QStringLiteral("P_V"), QString::fromUtf8(value) } }));
        };
        setCode(c.value);
        const QString refused = path("8001.202"), other = path("8003.202");
        // Removed so its record count shows this run wrote it.
        QFile::remove(other);
        m_dialogs.answerSave(refused);
        m_dialogs.answerSave(other);
        m_messages.requests.clear();
        actExportPaymentsExecute();
        // Restored before the checks so the next case starts with a clean company 1.
        setCode(c.was);
        EXPECT_FALSE(QFile::exists(refused));
        // Header plus company 3's one customer.
        EXPECT_EQ(records(other, QLatin1Char('^')).size(), 2) << "another organisation's file is still written";
        ASSERT_EQ(m_messages.requests.size(), 2);
        EXPECT_EQ(m_messages.requests[1].text, QStringLiteral("Файл %1 записан, записей: 1").arg(other));
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        QString shown = QString::fromUtf8(c.value);
        // CR and LF both show as spaces, so "1900\r\n01" appears as "1900  01".
        shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Ошибка! Реквизит организации \"%1\" содержит разделитель \"^\" или перевод строки. Файл "
                           "%2 не записан")
                .arg(shown, refused));
    }
}

TEST_P(RegistersExport, ATableRefusesAnAccountOrASumItsFieldCannotHoldAndIsDatedTheDayItIsWritten)
{
    struct Case
    {
        const char *name;
        int exportMode, importMode;
        QList<std::tuple<const char *, DBFFieldType, int>> fields;
        // An empty refusal means the table is expected to be written.
        QString refusal; // empty: written
    };
    // LICH of 10 is too narrow for the twelve-digit account.
    const QList<std::tuple<const char *, DBFFieldType, int>> post { { "LICH", FTString, 10 }, { "SUMMA", FTDouble, 12 },
        { "MES", FTInteger, 2 }, { "YEAR", FTInteger, 4 }, { "FIO", FTString, 35 }, { "STREET", FTString, 35 },
        { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 }, { "NOM_KORP", FTString, 2 } };
    // LS of 2 cannot hold 1001, NAB of 9 cannot hold 123456789012, and LS of 12 holds every
    // account. An integer NACH cannot hold 15.50's kopecks. A text NACH of 3 cannot hold "15.5",
    // the amount in text form without a trailing zero.
    const Case cases[] = {
        { "the bank's table, LS of 2", 3, 0,
            { { "LS", FTString, 2 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } },
            QStringLiteral("Ошибка записи поля LS в файл %1: значение 1001 длиннее поля (2 знаков)") },
        { "the bank's table of layout 65, NAB of 9", 3, 65,
            { { "NAB", FTString, 9 }, { "PIB", FTString, 25 }, { "ADR", FTString, 45 }, { "NARAH", FTDouble, 12 } },
            QStringLiteral("Ошибка записи поля NAB в файл %1: значение 123456789012 длиннее поля (9 знаков)") },
        { "the post's table, LICH of 10", -1, 0, post,
            QStringLiteral("Ошибка записи поля LICH в файл %1: значение 123456789012 длиннее поля (10 знаков)") },
        { "the bank's table, LS of 12", 3, 0,
            { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } }, {} },
        // A sum is refused as an account is, where its field would round or cut it to another amount.
        { "the bank's table, NACH without kopecks", 3, 0,
            { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", FTInteger, 12 } },
            QStringLiteral(
                "Ошибка записи поля NACH в файл %1: значение 15.50 не помещается в поле (0 знаков после запятой)") },
        { "the bank's table, NACH a text of 3", 3, 0,
            { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", FTString, 3 } },
            QStringLiteral("Ошибка записи поля NACH в файл %1: значение 15.5 длиннее поля (3 знаков)") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("partner.dbf");
        QFile::remove(file);
        makeDbf(file, "LDID/38", c.fields);
        const QByteArray before = bytes(file);
        AppSettings().importPaymentsMode = c.importMode;
        m_messages.requests.clear();
        if (c.exportMode < 0) {
            // Only company 3's customer has an account of 12; company 1 is skipped.
            m_dialogs.answerSave(QString());
            m_dialogs.answerSave(file);
            actExportPaymentsPostExecute();
        } else {
            AppSettings().exportMode = c.exportMode;
            m_dialogs.answerSave(file);
            actExportPaymentsExecute();
        }
        ASSERT_EQ(m_messages.requests.size(), 1);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.requests[0].text, c.refusal.arg(file));
            EXPECT_EQ(bytes(file), before) << "the table is left as it was";
        } else {
            EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
            // The third row holds the twelve-digit account whole; value() yields an empty string
            // if the row is missing.
            EXPECT_EQ(readDbf(file, CodePage::CP866).rows.value(2).value(0), QStringLiteral("123456789012"));
            // The header's date: years since 1900, month, day.
            EXPECT_EQ(bytes(file).mid(1, 3), QByteArray("\x78\x01\x0f", 3)) << "15.01.2020";
        }
        // Neither a refused nor a written table leaves a copy beside it.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("partner.dbf") });
    }
}

// A partner keeping accounts as numbers gets each account as the number it is, or the table is refused naming the
// account: 01002 would reach it as 1002 (another customer's account) and А-12 as 0.
TEST_P(RegistersExport, AnAccountAFieldOfNumbersWouldChangeRefusesTheTable)
{
    AppSettings().exportMode = 3;
    // A leading zero would be dropped, a letter would read as 0, and 1002 stays itself.
    for (const char *account : { "01002", "А-12", "1002" }) {
        SCOPED_TRACE(account);
        setNames(1, "ACCOUNT_NO", QString::fromUtf8(account));
        const QString file = path("bank.dbf");
        QFile::remove(file);
        // LS is a numeric field of 15.
        makeDbf(file, "LDID/38", { { "LS", FTDouble, 15 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
        const QByteArray before = bytes(file);
        m_messages.requests.clear();
        m_dialogs.answerSave(file);
        actExportPaymentsExecute();
        ASSERT_EQ(m_messages.requests.size(), 1);
        // An account that survives as a number is written with two decimals, as "1002.00".
        if (qstrcmp(account, "1002") == 0) {
            EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
            QStringList accounts;
            for (const QStringList &row : readDbf(file, CodePage::CP866).rows)
                accounts << row.value(0);
            EXPECT_EQ(accounts, QStringList({ "1001.00", "1002.00", "123456789012.00" }));
            continue;
        }
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Ошибка записи поля LS в файл %1: значение %2 в числовом поле стало бы %3")
                .arg(file, QString::fromUtf8(account), qstrcmp(account, "01002") == 0 ? "1002.00" : "0.00"));
        EXPECT_EQ(bytes(file), before) << "the table is left as it was";
    }
}

// A debt of millions reaches the partner as the figures it is in every file, or refuses a table whose field cannot
// hold them; a partner whose table keeps the amount as text reads it as a number, never in an exponent.
TEST_P(RegistersExport, ADebtOfMillionsIsWrittenInFiguresOrRefusesTheTable)
{
    // Customer 2 (account 1001) owes 12345678.90 and customer 1 (account 1002) owes 1000000.00.
    exec("update ZOLT.CUSTOMER set START_DEBT_SUM = 12345678.9 where CUSTOMER_ID = 2");
    exec("update ZOLT.CUSTOMER set START_DEBT_SUM = 1000000 where CUSTOMER_ID = 1");
    // Works the queue again so the exports read the new starting debts.
    oweFromTheStart();
    AppSettings().exportMode = 1;
    m_dialogs.answerSave(path("tv2.txt"));
    actExportPaymentsExecute();
    const QList<QStringList> lines = records(path("tv2.txt"), QLatin1Char(';'));
    ASSERT_EQ(lines.size(), 3);
    // Mode 1 keeps the amount as the fourth field, written with two decimals and no exponent.
    EXPECT_EQ(lines[0].value(3), QStringLiteral("12345678.90"));
    EXPECT_EQ(lines[1].value(3), QStringLiteral("1000000.00"));

    struct Case
    {
        const char *name;
        DBFFieldType type;
        int width;
        QStringList amounts; // as the table holds them; empty: refused
    };
    // A numeric field of 12 holds "12345678.90", 11 characters. A text field drops trailing zeros.
    // A numeric field of 10 is too narrow for that amount.
    const Case cases[] = {
        { "a number with kopecks", FTDouble, 12, { "12345678.90", "1000000.00", "7.13" } },
        { "a text", FTString, 12, { "12345678.9", "1000000", "7.13" } },
        { "a number too narrow", FTDouble, 10, {} },
    };
    AppSettings().exportMode = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("bank.dbf");
        QFile::remove(file);
        // Only NACH's type and width vary between cases.
        makeDbf(file, "LDID/38", { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", c.type, c.width } });
        const QByteArray before = bytes(file);
        m_messages.requests.clear();
        m_dialogs.answerSave(file);
        actExportPaymentsExecute();
        ASSERT_EQ(m_messages.requests.size(), 1);
        if (c.amounts.isEmpty()) {
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.requests[0].text,
                QStringLiteral(
                    "Ошибка записи поля NACH в файл %1: значение 12345678.90 не помещается в поле (10 знаков)")
                    .arg(file))
                << "the amount the field cannot hold is named";
            EXPECT_EQ(bytes(file), before) << "the table is left as it was";
            continue;
        }
        EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
        QStringList amounts;
        for (const QStringList &row : readDbf(file, CodePage::CP866).rows)
            amounts << row.value(2);
        EXPECT_EQ(amounts, c.amounts);
    }
}

// The partner-facing cases run on both engines.
INSTANTIATE_TEST_SUITE_P(
    Registers, RegistersExport, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
