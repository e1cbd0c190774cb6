// The statistical reports and the cash order as the operator gets them on paper and in files: the whole period,
// the package picker over services as the guide stores them, each day of a subscription charged once, a report
// that fails naming itself, the landscape lists in a word processor's page, and sums in words that say the figure.
#include "ReportsFixture.h"

#include "DBLookupEh.h"
#include "ExportReaders.h"
#include "FR_ClassPrepared.h"
#include "FR_E_RTF.h"
#include "LogSink.h"
#include "MemTable.h"
#include "ModalAnswer.h"
#include "frmuPeriod.h"
#include "frmuSelectMonth.h"
#include "frmuSelectRootServ.h"
#include "uAccounts.h"
#include "uLog.h"
#include "uReportTemplates.h"
#include "uStatReports.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>

#include <map>
#include <optional>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;
using tarvik::test::ReadCsv;
using tarvik::test::ReadRtf;
using tarvik::test::RtfDocument;

// Two packages as the services guide stores them (no parent: -1): 10 at 310 a month, 20 at 290; connection 12 (50)
// and disconnection 14 of package 10, connection 21 (30) of package 20.
//   Абрамов (101)  package 10  10.03.2016-19.03.2016  connected (12), disconnected (14)
//   Борисов (102)  package 10  01.03.2016-20.03.2016  connected (12), disconnected (14)
//                  package 10  10.03.2016-open        connected (12) again: its first eleven days overlap
//   Васильев (103) package 20  15.02.2016-open        connected (21)
class ExportsStatReports : public ReportsFixture
{
protected:
    ExportsStatReports()
        : m_clock(QDateTime(QDate(2016, 4, 15), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        ReportsFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterAccountsForms();
        const struct
        {
            int id;
            const char *descr;
            int type, parent, tarif;
        } services[] = {
            { 10, "Кабельное ТВ", 0, -1, 310 },
            { 20, "Цифровое ТВ", 0, -1, 290 },
            { 12, "Подключение", 2, 10, 50 },
            { 21, "Подключение ЦТВ", 2, 20, 30 },
            { 14, "Отключение", 4, 10, 0 },
        };
        for (const auto &s : services) {
            exec(QStringLiteral(
                "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                "values (%1, '%2', %3, %4, -1)")
                     .arg(s.id)
                     .arg(QString::fromUtf8(s.descr))
                     .arg(s.type)
                     .arg(s.parent));
            exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                                "(%1, %1, '2015-01-01 00:00:00', '4712-12-31 00:00:00', %2)")
                     .arg(s.id)
                     .arg(s.tarif));
        }
        const char *names[] = { "Абрамов", "Борисов", "Васильев" };
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, "
                                "INITIALS, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (%1, '%2', 7, '%1', '%3', "
                                "'А.А.', '4712-12-31 00:00:00', 0, 0, 1)")
                     .arg(i + 1)
                     .arg(101 + i)
                     .arg(QString::fromUtf8(names[i])));
        const struct
        {
            int id, customer, subscr, serv;
            const char *from, *to;
            int act, disact;
        } history[] = {
            { 1, 1, 1, 10, "2016-03-10", "2016-03-19", 12, 14 },
            { 2, 2, 2, 10, "2016-03-01", "2016-03-20", 12, 14 },
            { 3, 2, 2, 10, "2016-03-10", "4712-12-31", 12, -1 },
            { 4, 3, 3, 20, "2016-02-15", "4712-12-31", 21, -1 },
        };
        for (const auto &h : history) {
            if (h.id != 3)
                exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                                    "values (%1, %2, %3, 1)")
                         .arg(h.subscr)
                         .arg(h.customer)
                         .arg(h.serv));
            exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                                "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (%1, %2, %3, %4, "
                                "'%5 00:00:00', '%6 00:00:00', %7, %8)")
                     .arg(h.id)
                     .arg(h.customer)
                     .arg(h.subscr)
                     .arg(h.serv)
                     .arg(QLatin1String(h.from), QLatin1String(h.to))
                     .arg(h.act)
                     .arg(h.disact));
        }
        // The preview's pages also as a word processor gets them.
        frEngine().ShowPreparedHook = [this](TfrReport &report) {
            shown.push_back(record(report, false));
            TfrRTFExport rtf;
            rtf.ShowDialog = false;
            const QString path = m_exports.filePath(QStringLiteral("report.rtf"));
            EXPECT_TRUE(report.ExportTo(&rtf, path));
            QFile f(path);
            m_rtf = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
    }

    // Answers the period dialog with the dates, or with its "За весь период" button when `from` is null.
    void answerPeriod(const QDate &from, const QDate &to)
    {
        m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmPeriod>() != nullptr; },
            [from, to] {
                TfrmPeriod *d = activeModal<TfrmPeriod>();
                if (from.isNull()) {
                    d->actAllPeriod->trigger();
                } else {
                    d->dtpFrom->setDate(from);
                    d->dtpTo->setDate(to);
                }
                d->btnOk->click();
            }));
    }

    // Answers the package picker with "Все".
    void answerAllPackages() { answerPackage(-1); }

    // Answers the package picker with that package; without one, with what it offers as it opens.
    void answerPackage(std::optional<int> package)
    {
        m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmSelectRootServ>() != nullptr; },
            [this, package] {
                TfrmSelectRootServ *d = activeModal<TfrmSelectRootServ>();
                m_offered = d->lcbServ->KeyValue();
                if (package)
                    setPackage(*package);
                d->btnOk->click();
            }));
    }

    void setPackage(int package)
    {
        TMemTable *temp = m_dm->mdTempCFG();
        if (temp->State() != dsEdit)
            temp->Edit();
        temp->FieldByName(QStringLiteral("SERV_ID"))->SetValue(package);
        temp->Post();
    }

    // The report's CSV records, without its empty cells.
    static QList<QStringList> csvRecords(const ShownReport &r)
    {
        QList<QStringList> records = ReadCsv(r.csv.join(QStringLiteral("\r\n")));
        for (QStringList &record : records)
            record.removeAll(QString());
        return records;
    }

    // Each customer's charge of the period, by the lookup the reports show it through.
    std::map<int, double> charges(const QDate &from, const QDate &to)
    {
        SelectionPeriodFrom = from;
        SelectionPeriodTo = to;
        TKyv_ClientDataSet *sum = m_reports->cdsRepCustSumLookup();
        sum->Close();
        sum->Open();
        std::map<int, double> got;
        for (sum->First(); !sum->Eof(); sum->Next())
            got[sum->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsInteger()]
                = sum->FieldByName(QStringLiteral("C_SUM"))->AsFloat();
        sum->Close();
        return got;
    }

    FakeClock m_clock;
    QByteArray m_rtf;
    QVariant m_offered; // the package the picker showed as it opened
};

TEST_P(ExportsStatReports, ThePackagePickerOffersThePackagesAsTheGuideStoresThem)
{
    EXPECT_TRUE(m_dmr->MoreThenOneServ());
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerAllPackages(); // its answer must run: the picker appears
    RunCommand(QStringLiteral("actReportDisactCustByPeriod"));
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
}

TEST_P(ExportsStatReports, APackageDeletedSinceItWasChosenNoLongerNarrowsTheReports)
{
    // A third package, chosen for a report and deleted since in the services guide (it never had a tariff).
    exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                        "values (30, 'Спутниковое ТВ', 0, -1, -1)"));
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerPackage(30);
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
    EXPECT_EQ(csvRecords(shown[0]).last(), QStringList { QStringLiteral("Итого: 0") });
    exec(QStringLiteral("delete from ZOLT.SERV where SERV_ID = 30"));

    // March's connections of every package: Борисов's two and Абрамов's.
    const auto listsEveryPackage = [this] {
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        const QList<QStringList> records = csvRecords(shown[0]);
        EXPECT_EQ(records.value(1), QStringList { QStringLiteral("(за Март 2016 г.)") });
        EXPECT_EQ(records.last(), QStringList { QStringLiteral("Итого: 3") });
    };
    // Two packages are left: the picker offers "Все" in place of the package that is gone.
    shown.clear();
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerPackage({});
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    EXPECT_EQ(m_offered.toInt(), -1) << m_offered.toString().toStdString();
    listsEveryPackage();

    // One package is left, so no picker: the report is not narrowed to a package that no longer exists.
    exec(QStringLiteral("update ZOLT.SERV set CHILDSERV_ID = 10 where SERV_ID = 20"));
    setPackage(30);
    shown.clear();
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    listsEveryPackage();
}

TEST_P(ExportsStatReports, TheWholePeriodListsEverythingWithTheChargesOfItsDays)
{
    // Up to the end of this month (April 2016, 30 days): Абрамов's 10 days and Борисов's 61, each day once,
    // over 30; Васильев's package from 15.02.
    const std::map<int, double> whole = { { 1, 103 }, { 2, 630 }, { 3, 735 } };
    EXPECT_EQ(charges(QDate(1899, 12, 30), QDate(2016, 4, 30)), whole);
    EXPECT_EQ(charges(QDate(1980, 1, 1), QDate(2016, 4, 30)), whole) << "the same as a period from any earlier day";

    const struct
    {
        const char *action;
        QStringList rows; // the records naming a customer, the totals' and the count's
    } reports[] = {
        { "actReportNewConnectCustALL",
            { "103;Васильев А.А.;Лесная  д.14 кв.3;15.02.2016;Подключение ЦТВ;30;735",
                "102;Борисов А.А.;Лесная  д.14 кв.2;01.03.2016;Подключение;50;630",
                "101;Абрамов А.А.;Лесная  д.14 кв.1;10.03.2016;Подключение;50;103",
                "102;Борисов А.А.;Лесная  д.14 кв.2;10.03.2016;Подключение;50", "180;1468", "Итого: 4" } },
        { "actReportDisactCustByPeriod",
            { "101;Абрамов А.А.;Лесная  д.14 кв.1;19.03.2016;Отключение по заявлению;103",
                "102;Борисов А.А.;Лесная  д.14 кв.2;20.03.2016;Отключение по заявлению;630", "733", "Итого: 2" } },
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.action);
        shown.clear();
        answerPeriod({}, {});
        answerAllPackages();
        RunCommand(QString::fromLatin1(r.action));
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        EXPECT_EQ(SelectionPeriodFrom, QDate(1899, 12, 30));
        EXPECT_EQ(SelectionPeriodTo, QDate(2016, 4, 30));
        EXPECT_EQ(csvRecords(shown[0]).value(1), QStringList { QStringLiteral("(по 30.04.2016)") });
        // After the title, the period and the columns' captions: the rows, the totals and the count.
        QStringList rows;
        for (const QStringList &record : csvRecords(shown[0]).mid(3))
            rows << record.join(u';');
        EXPECT_EQ(rows.join(u'\n').toStdString(), r.rows.join(u'\n').toStdString());
    }
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
}

TEST_P(ExportsStatReports, TheDaysOfTwoOverlappingPeriodsAreChargedOnce)
{
    // March: Борисов's periods from the 1st to the 20th and from the 10th on are the whole month, 310.
    EXPECT_EQ(
        charges(QDate(2016, 3, 1), QDate(2016, 3, 31)), (std::map<int, double> { { 1, 100 }, { 2, 310 }, { 3, 290 } }));
    // From the 5th to the 15th: eleven days of one period, over 15.
    EXPECT_EQ(
        charges(QDate(2016, 3, 5), QDate(2016, 3, 15)), (std::map<int, double> { { 1, 124 }, { 2, 227 }, { 3, 213 } }));
}

TEST_P(ExportsStatReports, ACustomersChargeIsPrintedAndTotalledOnceHoweverManyRowsAreHis)
{
    // Борисов's second period ends on 28.03 as well: he was connected twice and disconnected twice in March. His
    // charge, the 28 days of the union of his periods (280), stands on his first row only, and the total of the
    // column is the sum of the customers' charges, as of its rows.
    exec(QStringLiteral("update ZOLT.SUBSCR_HIST set DATE_TO = '2016-03-28 00:00:00', DISACT_SERV_ID = 14 "
                        "where SUBSCR_HIST_ID = 3"));
    const struct
    {
        const char *action;
        QStringList rows;
    } reports[] = {
        { "actReportNewConnectCustALL",
            { "102;Борисов А.А.;Лесная  д.14 кв.2;01.03.2016;Подключение;50;280",
                "101;Абрамов А.А.;Лесная  д.14 кв.1;10.03.2016;Подключение;50;100",
                "102;Борисов А.А.;Лесная  д.14 кв.2;10.03.2016;Подключение;50", "150;380", "Итого: 3" } },
        { "actReportDisactCustByPeriod",
            { "101;Абрамов А.А.;Лесная  д.14 кв.1;19.03.2016;Отключение по заявлению;100",
                "102;Борисов А.А.;Лесная  д.14 кв.2;20.03.2016;Отключение по заявлению;280",
                "102;Борисов А.А.;Лесная  д.14 кв.2;28.03.2016;Отключение по заявлению", "380", "Итого: 3" } },
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.action);
        shown.clear();
        answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
        answerAllPackages();
        RunCommand(QString::fromLatin1(r.action));
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        QStringList rows;
        for (const QStringList &record : csvRecords(shown[0]).mid(3))
            rows << record.join(u';');
        EXPECT_EQ(rows.join(u'\n').toStdString(), r.rows.join(u'\n').toStdString());
    }
}

TEST_P(ExportsStatReports, AMonthReportAfterTheWholePeriodOffersThisMonth)
{
    answerPeriod({}, {});
    answerAllPackages();
    RunCommand(QStringLiteral("actReportDisactCustByPeriod"));
    ASSERT_EQ(SelectionPeriodFrom, QDate(1899, 12, 30));
    QString offered;
    m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmSelectMonth>() != nullptr; },
        [&offered] {
            TfrmSelectMonth *d = activeModal<TfrmSelectMonth>();
            offered = d->cbMonth->currentText() + u' ' + QString::number(d->seYear->value());
            d->btnOk->click();
        }));
    answerAllPackages();
    RunCommand(QStringLiteral("actReportDisactCustByMonth"));
    EXPECT_EQ(offered, QStringLiteral("Апрель 2016")) << "today's month, not the zero date's";
    EXPECT_EQ(SelectionPeriodFrom, QDate(2016, 4, 1));
    EXPECT_EQ(SelectionPeriodTo, QDate(2016, 4, 30));
}

TEST_P(ExportsStatReports, AReportThatFailsNamesItselfInItsBoxAndTheLog)
{
    QTemporaryDir logDir;
    InstallLogService();
    SetLogFile(logDir.filePath(QStringLiteral("tarvik.log")));
    // The connection is lost after the period was asked for.
    m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmPeriod>() != nullptr; },
        [this] {
            m_dmr->DbLogOut();
            activeModal<TfrmPeriod>()->btnOk->click();
        }));
    RunCommand(QStringLiteral("actReportMainState"));
    SetLogFile({});
    setPlatformLogSink({});
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Отчет \"Общее состояние\" не построен: ")))
        << messages.lastText().toStdString();
    QFile log(logDir.filePath(QStringLiteral("tarvik.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("Отчет \"Общее состояние\" не построен: ")), 1);
}

TEST_P(ExportsStatReports, AWordProcessorLaysTheLandscapeListOnItsPaperWithItsTotals)
{
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerAllPackages();
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
    const RtfDocument doc = ReadRtf(m_rtf);
    ASSERT_TRUE(doc.balanced);
    // A4 turned, its 5 mm margins.
    EXPECT_EQ(doc.page.value(QStringLiteral("paperw")), 16838);
    EXPECT_EQ(doc.page.value(QStringLiteral("paperh")), 11906);
    EXPECT_TRUE(doc.page.contains(QStringLiteral("landscape")));
    const int usable = 16838 - doc.page.value(QStringLiteral("margl")) - doc.page.value(QStringLiteral("margr"));
    bool totals = false;
    for (const auto &line : doc.lines) {
        for (const int stop : line.stops)
            EXPECT_LE(stop, usable) << line.texts.join(u'|').toStdString();
        totals = totals || line.texts.mid(line.texts.size() - 2) == QStringList { "150", "410" };
    }
    EXPECT_TRUE(totals) << "the totals of the tariffs and the charges";
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportsStatReports, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// The cash order states its sum in words as the figure says it: no whole rouble, a sum below zero and one of
// nine to fifteen figures too, each printed whole.
class ExportsCashOrder : public ReportsFixture
{
};

TEST_P(ExportsCashOrder, TheSumInWordsStatesTheFiguresAmount)
{
    exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, INITIALS, "
                        "VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (31, '123', 7, '5', 'Петров', 'П.С.', "
                        "'4712-12-31 00:00:00', 0, 0, 1)"));
    exec(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"));
    exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                        "values (41, 1, '77', '2016-03-02 00:00:00', 0)"));
    // A sum beyond kopecks is rounded as the program rounds money, by its binary value (2.675 is stored a little
    // below it), and the figure states the same amount as the words.
    const struct
    {
        double sum;
        const char *figure, *words;
    } cases[] = {
        { 0.01, "0.01", "Ноль рублей 01 копейка" },
        { 0.5, "0.5", "Ноль рублей 50 копеек" },
        { 0, "0", "Ноль рублей 00 копеек" },
        { -5, "-5", "Минус пять рублей 00 копеек" },
        { -0.01, "-0.01", "Минус ноль рублей 01 копейка" },
        { -1234.05, "-1234.05", "Минус одна тысяча двести тридцать четыре рубля 05 копеек" },
        { -0.001, "0", "Ноль рублей 00 копеек" }, // below a kopeck: no minus for nothing
        { 2.675, "2.67", "Два рубля 67 копеек" },
        { 1.005, "1", "Один рубль 00 копеек" },
        { 0.005, "0.01", "Ноль рублей 01 копейка" },
        { 0.1, "0.1", "Ноль рублей 10 копеек" },
        { 21.21, "21.21", "Двадцать один рубль 21 копейка" },
        { 1000000, "1000000", "Один миллион рублей 00 копеек" },
        { 222333.33, "222333.33", "Двести двадцать две тысячи триста тридцать три рубля 33 копейки" },
        { 999999999.99, "999999999.99",
            "Девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять "
            "рублей 99 копеек" },
        { -999999999.99, "-999999999.99",
            "Минус девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто "
            "девять рублей 99 копеек" },
        // Past what a figure of fifteen digits or a count of kopecks in a double holds: every figure is printed,
        // whole, and the kopecks are the sum's own.
        { 1000000000.01, "1000000000.01", "Один миллиард рублей 01 копейка" },
        { -99999999999.99, "-99999999999.99",
            "Минус девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто девять "
            "тысяч девятьсот девяносто девять рублей 99 копеек" },
        { 12345678901234.56, "12345678901234.56",
            "Двенадцать триллионов триста сорок пять миллиардов шестьсот семьдесят восемь миллионов девятьсот "
            "одна тысяча двести тридцать четыре рубля 56 копеек" },
        { -999999999999999, "-999999999999999",
            "Минус девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот "
            "девяносто девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 00 "
            "копеек" },
    };
    int id = 51;
    for (const auto &c : cases) {
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (:P_ID, 41, 31, -1, '2016-03-02 00:00:00', :P_SUM)"),
            ParamsOf({ { QStringLiteral("P_ID"), id }, { QStringLiteral("P_SUM"), c.sum } }));
        shown.clear();
        m_reports->printPayDocKO1(id++);
        ASSERT_EQ(shown.size(), 1u) << c.sum << ": " << messages.lastText().toStdString();
        const QStringList texts = firstPageTexts(*m_reports->Report(QStringLiteral("frReportPayDocKO1")));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.words)))
            << c.sum << " printed: " << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(texts.value(texts.indexOf(QString::fromUtf8(c.words)) - 1), QString::fromLatin1(c.figure))
            << c.sum << ": the figure beside the words";
        // On paper a text is cut one pixel inside its object's right edge and at its bottom: each text, the
        // figure and the words among them, has the room its lines take. (The engine's measure counts the frame,
        // the gap on both sides and one pixel of slack.)
        TfrEMFPages &pages = m_reports->Report(QStringLiteral("frReportPayDocKO1"))->EMFPages();
        pages.ObjectsToPage(0);
        for (const auto &v : pages[0]->Page->Objects) {
            auto *m = dynamic_cast<TfrMemoView *>(v.get());
            if (!m)
                continue;
            const std::string text = QString(m->Memo.join(u' ')).remove(ParagraphEnd).toStdString();
            const int textEnd = m->GapX + m->MeasureWidth(m->Memo) - int(m->FrameWidth) - 2 * m->GapX - 1;
            EXPECT_LE(textEnd, m->Width - 2) << c.figure << ": cut at the right: " << text;
            EXPECT_LE(m->GapY + m->Memo.size() * (m->LineSpacing + m->DrawFontPixels()), m->Height - 1)
                << c.figure << ": cut at the bottom: " << text;
        }
    }
}

TEST_P(ExportsCashOrder, APaymentDeletedSinceItWasListedIsToldInsteadOfABlankOrder)
{
    exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, INITIALS, "
                        "VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (31, '123', 7, '5', 'Петров', 'П.С.', "
                        "'4712-12-31 00:00:00', 0, 0, 1)"));
    exec(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"));
    exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                        "values (41, 1, '77', '2016-03-02 00:00:00', 12.5)"));
    exec(QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                        "values (51, 41, 31, -1, '2016-03-02 00:00:00', 12.5)"));
    m_reports->printPayDocKO1(51);
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
    EXPECT_TRUE(firstPageTexts(*m_reports->Report(QStringLiteral("frReportPayDocKO1")))
                    .contains(QStringLiteral("Двенадцать рублей 50 копеек")));

    // Another workplace deletes the payment while this one still lists it.
    exec(QStringLiteral("delete from ZOLT.PAYMENT where PAYMENT_ID = 51"));
    shown.clear();
    messages.requests.clear();
    m_reports->printPayDocKO1(51);
    EXPECT_TRUE(shown.empty()) << "no order without payer or sum";
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].type, mtError);
    EXPECT_EQ(messages.lastText(),
        QStringLiteral("Приходный кассовый ордер не показан: платеж удален на другом "
                       "рабочем месте или у плательщика не указан дом"));
}

// On paper a text is cut at its object's edge: the debt of every letter, the sums of the balance print, the bill
// and the lists of money, and their totals, have the room of the widest sum the program keeps.
TEST(ExportsPrintedSums, TheLettersTheBalanceAndTheListsOfMoneyHoldTheirWidestSumWhole)
{
    const struct
    {
        const char *file;
        int orientation; // a letter stays upright
    } templates[] = { { "CustLetters0.frf", 0 }, { "CustLetters1.frf", 0 }, { "CustLetters2.frf", 0 },
        { "CustLetters3.frf", 0 }, { "CustomerBalance.frf", 1 }, { "PayKvit.frf", 0 }, { "ВыборкаПоКлиентам.frf", 1 },
        { "PaymentsByServ.frf", 0 }, { "PayDocuments.frf", 1 }, { "PayDocPayment.frf", 1 },
        { "ВыборкаПоПлатежамЗаПериод.frf", 1 } };
    for (const auto &t : templates) {
        SCOPED_TRACE(t.file);
        TfrReport report;
        const QString file = QString::fromUtf8(t.file);
        ASSERT_TRUE(report.LoadReportFile(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/") + file));
        EXPECT_EQ(report.Pages().GetPage(0)->Orientation, t.orientation);
        const TPlainTemplate *plain = FindPlainTemplate(file);
        ASSERT_NE(plain, nullptr);
        ASSERT_FALSE(plain->sums.isEmpty());
        for (const QString &sum : plain->sums)
            for (const QString &object : { QStringLiteral("Field_") + sum, QStringLiteral("Total_") + sum }) {
                auto *m = dynamic_cast<TfrMemoView *>(report.FindViewByName(object));
                ASSERT_NE(m, nullptr) << object.toStdString();
                EXPECT_LE(m->MeasureWidth({ QStringLiteral("-999999999.99") }), m->Width) << object.toStdString();
            }
    }
}

// A printer prints nothing past its page's printable area: every text of every shipped template lies inside it,
// on the paper the template names.
TEST(ExportsPrintedPages, EveryShippedTemplateLiesInsideItsPagesPrintableArea)
{
    const QDir folder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    const QStringList files = folder.entryList({ QStringLiteral("*.frf") }, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), PlainTemplates().size());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        TfrReport report;
        ASSERT_TRUE(report.LoadReportFile(folder.filePath(file)));
        const TfrPage *page = report.Pages().GetPage(0);
        for (int i = 0; i < page->ObjectCount(); ++i) {
            const TfrView *v = page->Object(i);
            if (v->TypeCode == 2)
                continue; // a band, which spans the page
            EXPECT_GE(v->Left, page->PrintAreaLeft()) << v->Name.toStdString();
            EXPECT_LE(v->Left + v->Width, page->PrintAreaRight()) << v->Name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportsCashOrder, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
