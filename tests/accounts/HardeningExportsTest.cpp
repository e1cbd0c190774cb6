// The ".202" numbers as the office's own, and what the post and ERIP exports offer and tell, on both engines.
#include "PaymentsExportFixture.h"
#include "ExportReaders.h"
#include "SecondSession.h"
#include "uPaymentsExport.h"

#include <QSaveFile>

#include <gtest/gtest.h>

namespace {

using tarvik::test::ReadCsv;

class Hardening6Exports : public PaymentsExport
{
protected:
    void SetUp() override
    {
        PaymentsExport::SetUp();
        if (HasFatalFailure())
            return;
        // Every workplace keeps 7 as its own last number, as the two workplaces did.
        AppSettings().Erip202DocNo = 7;
        AppSettings().exportMode = 2;
        AppSettings().Erip202DocPath = m_dir.path();
    }

    // Company 1's ".202" file through the menu command, company 3's dialog cancelled; its header's number.
    QString exportCompany1(const QString &file)
    {
        m_dialogs.answerSave(file);
        m_dialogs.answerSave(QString());
        actExportPaymentsExecute();
        const QList<QStringList> read = records(file, QLatin1Char('^'));
        return read.isEmpty() ? QString() : read[0].value(2);
    }
};

// Two workplaces whose own counters stood at 7, or one program ended after its export before it wrote its settings,
// each got 8001 and wrote the same list twice; the settlement system knows a list by its number alone.
TEST_P(Hardening6Exports, ASecondWorkplaceOrARestartedProgramGetsTheNextNumber)
{
    struct Case
    {
        const char *label, *file;
        bool restarted; // else the fixture's other workplace
    };
    const Case cases[] = {
        { "another workplace", "other.202", false },
        { "the program started again", "again.202", true },
    };
    QStringList numbers { exportCompany1(path("first.202")) };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TAppSettings settings = AppSettings();
        std::unique_ptr<TDMR> restarted;
        if (c.restarted) {
            restarted = m_data.makeDmr();
            ASSERT_TRUE(restarted->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        }
        DMR = restarted ? restarted.get() : m_other.get();
        // The settings file still says what it said before the first export.
        AppSettings().Erip202DocNo = 7;
        numbers << exportCompany1(path(c.file));
        DMR = m_dmr.get();
        AppSettings() = settings;
    }
    EXPECT_EQ(numbers, QStringList({ "8001", "9001", "10001" }));
    EXPECT_EQ(m_dialogs.fileRequests.value(2).fileName, m_dir.path() + QStringLiteral("/9001.202"))
        << "the dialog offers the number the header holds";
    EXPECT_EQ(lastEripNo(1), 10);
    EXPECT_EQ(lastEripNo(3), 7) << "the organisation whose dialog was cancelled keeps its numbers";
}

// Two workplaces take a number at the same moment: the second waits for the first's transaction and takes the
// number after the one the first kept.
TEST_P(Hardening6Exports, TwoWorkplacesTakingANumberAtOnceGetTwoNumbers)
{
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    qint64 taken = 0;
    holdAfter(*m_dmr->dbConnection(), QStringLiteral("update ZOLT.ERIP_DOC_SERIES set LAST_NO = LAST_NO + 1"), [&] {
        other.start([&](TDMR &session) { taken = session.TakeEripDocNo(1); });
        EXPECT_TRUE(other.doneOrWaiting());
    });
    EXPECT_EQ(exportCompany1(path("8001.202")), QStringLiteral("8001"));
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    EXPECT_TRUE(other.waited()) << "the other workplace waited for the number being taken";
    EXPECT_EQ(taken, 9);
    EXPECT_EQ(lastEripNo(1), 9);
}

// A file that is not written leaves no gap in the office's list: its number is offered again.
TEST_P(Hardening6Exports, ANumberWhoseFileWasNotWrittenIsOfferedAgain)
{
    class FailingSaveFile : public QSaveFile
    {
    public:
        using QSaveFile::QSaveFile;

    protected:
        qint64 writeData(const char *, qint64) override { return -1; }
    };
    struct Case
    {
        const char *label;
        std::function<void()> spoil, mend;
    };
    TExportFileFactory previous;
    const Case cases[] = {
        { "the dialog cancelled", [&] { m_dialogs.answerSave(QString()); }, [] {} },
        { "the disk full",
            [&] {
                previous = SetExportFileFactory(
                    [](const QString &name) { return std::make_unique<FailingSaveFile>(name); });
                m_dialogs.answerSave(path("full.202"));
            },
            [&] { SetExportFileFactory(previous); } },
        { "an account refused", [&] {
             setNames(1, "ACCOUNT_NO", QStringLiteral("10^02"));
             m_dialogs.answerSave(path("refused.202"));
         },
            [&] { setNames(1, "ACCOUNT_NO", QStringLiteral("1002")); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.spoil();
        m_dialogs.answerSave(QString());
        actExportPaymentsExecute();
        c.mend();
        EXPECT_EQ(lastEripNo(1), 7);
        m_dialogs.fileRequests.clear();
        m_dialogs.answerSave(QString());
        m_dialogs.answerSave(QString());
        actExportPaymentsExecute();
        EXPECT_EQ(m_dialogs.fileRequests.value(0).fileName, m_dir.path() + QStringLiteral("/8001.202"));
    }
    EXPECT_EQ(exportCompany1(path("8001.202")), QStringLiteral("8001"));
    EXPECT_EQ(lastEripNo(1), 8) << "a written file keeps its number";
}

// A fresh database has organisation 0 ("-"), which the guide hides: the post's command offered it first, refilled a
// table with none of its records and said the file was prepared; the ERIP file had no service code in its header.
TEST_P(Hardening6Exports, TheDialogsOfferEveryOrganisationButZeroEachByItsName)
{
    const QStringList captions { QStringLiteral("организация \"Оператор\" (код 1)"),
        QStringLiteral("организация \"Юг\" (код 3)") };
    struct Case
    {
        const char *label, *what;
        std::function<void()> run;
    };
    const Case cases[] = {
        { "ERIP", "Выгрузка в ЕРИП", [] { actExportPaymentsExecute(); } },
        { "post", "Подготовка данных для Почты", [] { actExportPaymentsPostExecute(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_dialogs.fileRequests.clear();
        c.run();
        QStringList asked;
        for (const FileDialogRequest &r : m_dialogs.fileRequests)
            asked << r.title;
        const QString what = QString::fromUtf8(c.what) + QStringLiteral(": ");
        EXPECT_EQ(asked, QStringList({ what + captions[0], what + captions[1] }));
    }
    m_dialogs.answerSave(path("8001.202"));
    m_dialogs.answerSave(path("8003.202"));
    actExportPaymentsExecute();
    for (const char *file : { "8001.202", "8003.202" })
        EXPECT_NE(records(path(file), QLatin1Char('^')).value(0).value(1), QString()) << file << ": the service code";
}

// Every export ends saying how many records its file holds, read back as its partner's program reads it; a refill
// that leaves the table empty says so too.
TEST_P(Hardening6Exports, EveryExportSaysHowManyRecordsItWrote)
{
    exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID) values (5, 'Север', 3)");
    const QList<std::tuple<const char *, DBFFieldType, int>> post { { "LICH", FTString, 13 },
        { "SUMMA", FTDouble, 12 }, { "MES", FTInteger, 2 }, { "YEAR", FTInteger, 4 }, { "FIO", FTString, 35 },
        { "STREET", FTString, 35 }, { "NOM_DOM", FTString, 6 }, { "NOM_KV", FTString, 4 }, { "NOM_KORP", FTString, 2 } };
    makeDbf(path("post.dbf"), "LDID/38", post);
    makeDbf(path("bank.dbf"), "LDID/38", { { "LS", FTString, 12 }, { "ADRES", FTString, 60 }, { "NACH", FTDouble, 12 } });
    struct Case
    {
        const char *label, *file;
        int exportMode; // -1: the post's tables, organisation 5's chosen
        QString told;
        std::function<qsizetype(const QString &)> read;
    };
    const auto csv = [](const QString &file) { return ReadCsv(CP1251ToQString(bytes(file))).size(); };
    const auto table = [](const QString &file) { return readDbf(file, CodePage::CP866).rows.size(); };
    const Case cases[] = {
        { "bank text", "tv2.txt", 0, QStringLiteral("Файл %1 записан, записей: 3"), csv },
        { "ERIP", "8001.202", 2, QStringLiteral("Файл %1 записан, записей: 2"),
            [](const QString &file) { return records(file, QLatin1Char('^')).size() - 1; } },
        { "bank table", "bank.dbf", 3, QStringLiteral("Файл %1 для выгрузки в банк подготовлен, записей: 3"), table },
        { "post table", "post.dbf", -1, QStringLiteral("Файл %1 для выгрузки на почту подготовлен, записей: 0"),
            table },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = path(c.file);
        m_messages.requests.clear();
        if (c.exportMode < 0) {
            for (const QString &answer : { QString(), QString(), file })
                m_dialogs.answerSave(answer);
            actExportPaymentsPostExecute();
        } else {
            AppSettings().exportMode = c.exportMode;
            m_dialogs.answerSave(file); // the ERIP export's other organisations are cancelled
            actExportPaymentsExecute();
        }
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtInformation);
        EXPECT_EQ(m_messages.requests[0].text, c.told.arg(file));
        EXPECT_EQ(c.read(file), c.told.section(QLatin1Char(' '), -1).toInt()) << "as many as the file holds";
    }
}

// A spreadsheet takes a field of the bank's text that begins with a quote for a quoted one and reads on past its
// separators and line end: the record lost its fields and the next record ran into it.
TEST_P(Hardening6Exports, ABankTextFieldBeginningWithAQuoteIsWrittenWithoutIt)
{
    setNames(1, "SURNAME", QStringLiteral("\"Петров"));
    setNames(2, "CUST_PROP", QStringLiteral("\"\"A"));
    exec("update ZOLT.LOCATION set LOCATION_NAME = '\"Гродно' where LOCATION_ID = 3");
    setNames(4, "FIRSTNAME", QStringLiteral("Юрий \"Юра\""));
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        AppSettings().exportMode = mode;
        m_dialogs.answerSave(path("tv2.txt"));
        m_messages.requests.clear();
        actExportPaymentsExecute();
        const QList<QStringList> read = ReadCsv(CP1251ToQString(bytes(path("tv2.txt"))));
        ASSERT_EQ(read.size(), 3) << "one record a customer";
        const int name = mode == 1 ? 1 : 0, address = name + 1, account = mode == 1 ? 0 : 2;
        const QStringList names { "Сидорова Анна ", "Петров Иван Ильич", "Орлов Юрий Юра Юрьевич" };
        const QStringList accounts { "1001", "1002", "123456789012" }, flats { "12", "3", "7" };
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(read[i].size(), 5) << read[i].join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(read[i][name], names[i]);
            EXPECT_EQ(read[i][address], QStringLiteral("Гродно,Лесная,14,") + flats[i]);
            EXPECT_EQ(read[i][account], accounts[i]);
        }
        EXPECT_EQ(read[0][4], QStringLiteral("A"));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Файл %1 записан, записей: 3. Записей, в именах, адресе или признаках состояния которых "
                           "разделитель \";\" или перевод строки заменен пробелом или убрана кавычка в начале поля: 3")
                .arg(path("tv2.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6Exports, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
