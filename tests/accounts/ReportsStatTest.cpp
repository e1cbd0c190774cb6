/*
 * Runs the accounts module's statistics reports end to end against both database engines and
 * checks what they show. SetUp seeds five customers' service history for each test, which then
 * queues answers for the period, month and package dialogs before running a report command.
 * Reports caught in `shown` are compared through csvRows, which unquotes the CSV export and drops
 * empty layout cells, and through expectTextMatchesCsv, which holds the text export to the same
 * rows. The selection-period globals, the filter record behind setPackage and package(), and the
 * report module `m_reports` are shared by dialogs and datasets. Several tests check what those
 * hold after a run or a cancel.
 */
#include "ReportsFixture.h"

#include "DBLookupEh.h"
#include "MemTable.h"
#include "Periods.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "FR_View.h"
#include "frmuPeriod.h"
#include "frmuSelectMonth.h"
#include "frmuSelectRootServ.h"
#include "uAccounts.h"
#include "uStatReports.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Five customers of house 14 on Лесная with a history of connections, reconnections and disconnections around
// February and March 2016. Packages: 10 (310 a month) and 20 (290 a month). Connection services of package 10:
// 11 free, 12 at 50; of package 20: 21 at 30; reconnection 13 at 20; disconnections 14 (on request) and 15 (for
// non-payment) of package 10, 24 (on request) of package 20.
//   101 Абрамов   package 10  10.03.2016-19.03.2016  connected free (11), disconnected on request (14)
//   102 Борисов   package 10  01.03.2016-31.03.2016  connected at 50 (12), disconnected on request (14)
//   103 Васильев  package 20  15.02.2016-25.03.2016  connected at 30 (21), disconnected on request (24)
//   104 Григорьев package 10  01.06.2015-31.01.2016  connected at 50 (12), disconnected for non-payment (15)
//                             20.03.2016-open       reconnected at 20 (13)
//   105 Дмитриев  package 10  29.02.2016-05.03.2016  connected free (11), disconnected for non-payment (15)
class ReportsStat : public ReportsFixture
{
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // A fatal failure in the fixture's own setup ends SetUp here, so nothing is registered or
        // inserted into a database that never came up.
        if (HasFatalFailure())
            return;
        // Registers the accounts forms before any test runs a command, because the commands open
        // the period, month and package dialogs that the queued answers wait for.
        RegisterAccountsForms();
        seed();
    }

    // Every insert here uses fixed ids, so the expected rows, charges and counts in the tests
    // below depend on exactly these values.
    void seed()
    {
        // `type` goes into SERVTYPE_ID and `child` into CHILDSERV_ID. A zero child becomes SQL
        // null, which leaves the row at the top level as a package.
        const struct
        {
            int id;
            const char *descr;
            int type;
            int child; // 0: none
            int tarif;
        } services[] = {
            { 10, "Кабельное ТВ", 0, 0, 310 },
            { 20, "Цифровое ТВ", 0, 0, 290 },
            { 11, "Подключение льготное", 2, 10, 0 },
            { 12, "Подключение", 2, 10, 50 },
            { 21, "Подключение ЦТВ", 2, 20, 30 },
            { 13, "Повторное подключение", 3, 10, 20 },
            { 14, "Отключение", 4, 10, 0 },
            { 15, "Отключение за долг", 5, 10, 0 },
            { 24, "Отключение ЦТВ", 4, 20, 0 },
        };
        // TARIF_ID runs from 1 in the order of the table above; each service gets one tariff row
        // covering every date the reports ask about.
        int tarifId = 1;
        for (const auto &s : services) {
            // SERV_PACKAGE_ID is -1 for every service; only CHILDSERV_ID ties a connection or
            // disconnection service to its package.
            exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, "
                                "SERV_PACKAGE_ID) values (%1, '%2', %3, %4, -1)")
                     .arg(s.id)
                     .arg(QString::fromUtf8(s.descr))
                     .arg(s.type)
                     .arg(s.child ? QString::number(s.child) : QStringLiteral("null")));
            exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                                "(%1, %2, '2015-01-01 00:00:00', '4712-12-31 00:00:00', %3)")
                     .arg(tarifId++)
                     .arg(s.id)
                     .arg(s.tarif));
        }
        const char *names[] = { "Абрамов", "Борисов", "Васильев", "Григорьев", "Дмитриев" };
        const char *initials[] = { "А.А.", "Б.Б.", "В.В.", "Г.Г.", "Д.Д." };
        // Customer i+1 gets account 101+i and flat i+1, so customer 2 reads back as "102" with
        // "кв.2" in the report rows.
        for (int i = 0; i < 5; ++i)
            exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, "
                                "INITIALS, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (%1, '%2', 7, '%3', '%4', "
                                "'%5', '4712-12-31 00:00:00', 0, 0, 1)")
                     .arg(i + 1)
                     .arg(101 + i)
                     .arg(i + 1)
                     .arg(QString::fromUtf8(names[i]), QString::fromUtf8(initials[i])));
        const struct
        {
            int id, customer, serv;
            const char *from, *to;
            // `disact` of -1 marks the open reconnection period of customer 4, which runs to
            // 4712-12-31.
            int act, disact;
        } history[] = {
            { 1, 1, 10, "2016-03-10", "2016-03-19", 11, 14 },
            { 2, 2, 10, "2016-03-01", "2016-03-31", 12, 14 },
            { 3, 3, 20, "2016-02-15", "2016-03-25", 21, 24 },
            { 4, 4, 10, "2015-06-01", "2016-01-31", 12, 15 },
            { 5, 4, 10, "2016-03-20", "4712-12-31", 13, -1 },
            { 6, 5, 10, "2016-02-29", "2016-03-05", 11, 15 },
        };
        for (const auto &h : history) {
            // SUBSCR_SERV_ID is the customer id, so customer 4's two history rows share
            // subscription 4; row 5 skips the insert to avoid a duplicate key.
            if (h.id != 5)
                exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                                    "values (%1, %2, %3, 0)")
                         .arg(h.customer)
                         .arg(h.customer)
                         .arg(h.serv));
            // `%2` fills both CUSTOMER_ID and SUBSCR_SERV_ID, which ties each history row to the
            // subscription inserted just above.
            exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                                "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (%1, %2, %2, %3, "
                                "'%4 00:00:00', '%5 00:00:00', %6, %7)")
                     .arg(h.id)
                     .arg(h.customer)
                     .arg(h.serv)
                     .arg(QLatin1String(h.from), QLatin1String(h.to))
                     .arg(h.act)
                     .arg(h.disact));
        }
    }

    // Answers the period dialog with the dates, or cancels it.
    void answerPeriod(const QDate &from, const QDate &to, bool ok = true)
    {
        // Queues the answer and returns at once; it acts only when a TfrmPeriod is the active
        // modal. It must therefore be queued before the command that opens the dialog.
        m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmPeriod>() != nullptr; },
            [from, to, ok] {
                TfrmPeriod *d = activeModal<TfrmPeriod>();
                d->dtpFrom->setDate(from);
                d->dtpTo->setDate(to);
                (ok ? d->btnOk : d->btnCancel)->click();
            }));
    }

    // Answers the month dialog. `month` is 1-based and becomes combo index month-1, so March (3)
    // picks index 2; `ok` chooses Ok or Cancel.
    void answerMonth(int month, int year, bool ok = true)
    {
        m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmSelectMonth>() != nullptr; },
            [month, year, ok] {
                TfrmSelectMonth *d = activeModal<TfrmSelectMonth>();
                d->cbMonth->setCurrentIndex(month - 1);
                d->seYear->setValue(year);
                (ok ? d->btnOk : d->btnCancel)->click();
            }));
    }

    // Answers the package picker with a package (-1 for "Все").
    void answerPackage(int package)
    {
        // Captures `this` so the answer can record what the picker offered and set the filter
        // record before pressing Ok.
        m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmSelectRootServ>() != nullptr; },
            [this, package] {
                TfrmSelectRootServ *d = activeModal<TfrmSelectRootServ>();
                // Records how many choices the lookup lists. With the seeded data that is 3: "Все"
                // and packages 10 and 20. It stays -1 when the picker never opens.
                m_packageOffered = d->lcbServ->ListSource()->DataSet()->RecordCount();
                // Title and Ok caption joined by '|' so one comparison checks both.
                m_packageDialog = d->windowTitle() + u'|' + d->btnOk->text();
                setPackage(package);
                d->btnOk->click();
            }));
    }

    // Writes the package into the SERV_ID field of the filter record `mdTempCFG`, the value the
    // reports read back afterwards.
    void setPackage(int package)
    {
        TMemTable *temp = m_dm->mdTempCFG();
        // Calls Edit only when the record is not already being edited, then posts, so repeated
        // calls leave the record in the same state.
        if (temp->State() != dsEdit)
            temp->Edit();
        temp->FieldByName(QStringLiteral("SERV_ID"))->SetValue(package);
        temp->Post();
    }

    // Reads back the package the filter record holds after a run or a cancel.
    int package() const { return m_dm->mdTempCFG()->FieldByName(QStringLiteral("SERV_ID"))->AsInteger(); }

    // -1 means the package picker has not run since the last reset.
    int m_packageOffered = -1;
    QString m_packageDialog; // the picker's title and button
};

// The export's lines with the empty cells of the layout left out; a quoted cell is read back unquoted.
QStringList csvRows(const ShownReport &r)
{
    QStringList rows;
    for (const QString &line : r.csv) {
        QStringList cells;
        // `quoted` flips on each lone quote; a doubled quote inside a quoted cell adds one quote
        // and skips the second character.
        QString cell;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // For example, `"x""y";;5` splits into `x"y`, an empty cell and `5`, and the empty
            // cell is then dropped, giving `x"y;5`.
            if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                cell += c, ++i;
            else if (c == u'"')
                quoted = !quoted;
            else if (c == u';' && !quoted)
                cells << cell, cell.clear();
            else
                cell += c;
        }
        // The last cell has no trailing separator, so it is appended after the loop.
        cells << cell;
        // Removes every empty cell, including quoted empty ones, so layout gaps between columns do
        // not count.
        cells.removeAll(QString());
        rows << cells.join(u';');
    }
    return rows;
}

// The text export shows the same cells in the same lines, only laid out by blanks.
void expectTextMatchesCsv(const ShownReport &r)
{
    const QStringList rows = csvRows(r);
    // ASSERT stops here on a line-count mismatch, so the loop below never indexes past either
    // list.
    ASSERT_EQ(r.text.size(), rows.size()) << r.text.join(u'\n').toStdString();
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(r.text[i].simplified().toStdString(),
            // The CSV writes its figures with the decimal comma a Russian spreadsheet reads, the text with a point.
            QString(rows[i])
                .replace(QRegularExpression(QStringLiteral("(\\d),(\\d)")), QStringLiteral("\\1.\\2"))
                .replace(u';', u' ')
                .simplified()
                .toStdString());
}

// Column headers of the connection lists: the CSV line expected after the title and caption.
const char *const ConnectionHeader = "Л/С;Ф.И.О.;Адрес;Подключен;Услуга;Тариф;Начислено";
const char *const DisconnectionHeader = "Л/С;Ф.И.О.;Адрес;Отключен;Вид отключения;Начислено";

// One report run: the command to trigger, whether it asks a month or a period, the package
// answered and the expected template and CSV lines.
struct StatCase
{
    const char *action;
    bool perMonth;
    QDate from, to; // the period typed, or the month chosen (its first day)
    int package;
    const char *templateName;
    std::vector<const char *> lines; // the export's lines, cells joined by ";"
};

TEST_P(ReportsStat, EachReportShowsTheHandComputedRowsInBothExports)
{
    const QDate mar1(2016, 3, 1), mar31(2016, 3, 31), feb1(2016, 2, 1);
    // For example, 101 has 10 days (10th to 19th) of 310 over March's 31, so 310*10/31 = 100. The
    // "50;410" line sums the tariffs 50+0 and the charges 310+100. 103 in February has 15 days of
    // 290 over 29, which is 150.
    const std::vector<StatCase> cases = {
        { "actReportNewConnectCustALL", false, mar1, mar31, -1, "NewConnectUsers.frf",
            { "Вновь подключенные абоненты", "(за Март 2016 г.)", ConnectionHeader,
                "102;Борисов Б.Б.;Лесная  д.14 кв.2;01.03.2016;Подключение;50;310",
                "101;Абрамов А.А.;Лесная  д.14 кв.1;10.03.2016;Подключение льготное;0;100", "50;410", "Итого: 2" } },
        { "actReportNewConnectCustNotPayed", false, mar1, mar31, -1, "NewConnectUsers.frf",
            { "Вновь подключенные абоненты", "(за Март 2016 г.)", ConnectionHeader,
                "101;Абрамов А.А.;Лесная  д.14 кв.1;10.03.2016;Подключение льготное;0;100", "0;100", "Итого: 1" } },
        { "actReportNewConnectCustPayed", false, mar1, mar31, -1, "NewConnectUsers.frf",
            { "Вновь подключенные абоненты", "(за Март 2016 г.)", ConnectionHeader,
                "102;Борисов Б.Б.;Лесная  д.14 кв.2;01.03.2016;Подключение;50;310", "50;310", "Итого: 1" } },
        // A leap February: the connection on the 29th belongs to it; 1 day of 310 over 29 rounds to 11.
        { "actReportNewConnectCustALLPerMonth", true, feb1, {}, -1, "NewConnectUsersPerMonth.frf",
            { "Вновь подключенные абоненты за месяц", "(за Февраль 2016 г.)", ConnectionHeader,
                "103;Васильев В.В.;Лесная  д.14 кв.3;15.02.2016;Подключение ЦТВ;30;150",
                "105;Дмитриев Д.Д.;Лесная  д.14 кв.5;29.02.2016;Подключение льготное;0;11", "30;161", "Итого: 2" } },
        { "actReportNewConnectCustPayedPerMonth", true, feb1, {}, -1, "NewConnectUsersPerMonth.frf",
            { "Вновь подключенные абоненты за месяц", "(за Февраль 2016 г.)", ConnectionHeader,
                "103;Васильев В.В.;Лесная  д.14 кв.3;15.02.2016;Подключение ЦТВ;30;150", "30;150", "Итого: 1" } },
        { "actReportNewConnectCustNotPayedPerMonth", true, feb1, {}, -1, "NewConnectUsersPerMonth.frf",
            { "Вновь подключенные абоненты за месяц", "(за Февраль 2016 г.)", ConnectionHeader,
                "105;Дмитриев Д.Д.;Лесная  д.14 кв.5;29.02.2016;Подключение льготное;0;11", "0;11", "Итого: 1" } },
        { "actReportNewConnectCustALLPerMonth", true, feb1, {}, 10, "NewConnectUsersPerMonth.frf",
            { "Вновь подключенные абоненты за месяц", "(за Февраль 2016 г.)  \"Кабельное ТВ\" пакет услуг",
                ConnectionHeader, "105;Дмитриев Д.Д.;Лесная  д.14 кв.5;29.02.2016;Подключение льготное;0;11", "0;11",
                "Итого: 1" } },
        { "actReportNextTimeConnectedCust", false, mar1, mar31, -1, "NextTimeConnected.frf",
            { "Повторно подключенные абоненты", "(за Март 2016 г.)", ConnectionHeader,
                "104;Григорьев Г.Г.;Лесная  д.14 кв.4;20.03.2016;Повторное подключение;20;120", "20;120",
                "Итого: 1" } },
        { "actReportNextTimeConnectedCustPerMonth", true, mar1, {}, -1, "NextTimeConnectedPerMonth.frf",
            { "Повторно подключенные абоненты за месяц", "(за Март 2016 г.)", ConnectionHeader,
                "104;Григорьев Г.Г.;Лесная  д.14 кв.4;20.03.2016;Повторное подключение;20;120", "20;120",
                "Итого: 1" } },
        // From the 5th to the 25th: both ends included, the caption in whole months, and the charge divided by
        // the period's last day number (25).
        { "actReportDisactCustByPeriod", false, QDate(2016, 3, 5), QDate(2016, 3, 25), -1,
            "DisactByPeriodCustomers.frf",
            { "Отключавшиеся абоненты", "(за Март 2016 г.)", DisconnectionHeader,
                "101;Абрамов А.А.;Лесная  д.14 кв.1;19.03.2016;Отключение по заявлению;124",
                "103;Васильев В.В.;Лесная  д.14 кв.3;25.03.2016;Отключение по заявлению;244",
                "105;Дмитриев Д.Д.;Лесная  д.14 кв.5;05.03.2016;Отключение за неуплату;12", "380", "Итого: 3" } },
        { "actReportDisactCustByMonth", true, mar1, {}, -1, "DisactByMonthCustomers.frf",
            { "Отключавшиеся абоненты за месяц", "(за Март 2016 г.)", DisconnectionHeader,
                "101;Абрамов А.А.;Лесная  д.14 кв.1;19.03.2016;Отключение по заявлению;100",
                "102;Борисов Б.Б.;Лесная  д.14 кв.2;31.03.2016;Отключение по заявлению;310",
                "103;Васильев В.В.;Лесная  д.14 кв.3;25.03.2016;Отключение по заявлению;234",
                "105;Дмитриев Д.Д.;Лесная  д.14 кв.5;05.03.2016;Отключение за неуплату;50", "694", "Итого: 4" } },
        { "actReportDisactCustByMonth", true, mar1, {}, 20, "DisactByMonthCustomers.frf",
            { "Отключавшиеся абоненты за месяц", "(за Март 2016 г.)  \"Цифровое ТВ\" пакет услуг", DisconnectionHeader,
                "103;Васильев В.В.;Лесная  д.14 кв.3;25.03.2016;Отключение по заявлению;234", "234", "Итого: 1" } },
    };
    for (const StatCase &c : cases) {
        // The trace names the command, start date and package, since the same command runs more
        // than once with different packages.
        SCOPED_TRACE(std::string(c.action) + " " + c.from.toString(Qt::ISODate).toStdString() + " package "
            + std::to_string(c.package));
        // Clears what the previous case showed, so the size check below sees only this run.
        shown.clear();
        if (c.perMonth)
            answerMonth(c.from.month(), c.from.year());
        else
            answerPeriod(c.from, c.to);
        // Every case answers the picker, because each of these commands asks for a package.
        answerPackage(c.package);
        EXPECT_TRUE(RunCommand(QString::fromLatin1(c.action)));
        // Exactly one report must be shown; on failure the last message box text explains why.
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        const ShownReport &r = shown[0];
        EXPECT_EQ(r.fileName, m_reports->TemplatePath(QString::fromUtf8(c.templateName)));
        EXPECT_FALSE(r.designer);
        EXPECT_TRUE(r.mdi);
        QStringList want;
        for (const char *line : c.lines)
            want << QString::fromUtf8(line);
        EXPECT_EQ(csvRows(r).join(u'\n').toStdString(), want.join(u'\n').toStdString());
        expectTextMatchesCsv(r);
        // For a month, `from` is its first day and `to` is empty. The command itself must widen
        // the period to the last day of the month.
        if (c.perMonth) {
            EXPECT_EQ(SelectionPeriodFrom, c.from);
            EXPECT_EQ(SelectionPeriodTo, EndOfMonth(c.from)) << "a month runs to its last day";
        }
    }
}

// For example, from the 10th to the 20th, 102's 11 days of 310 give 310*11/20 = 170.5, which
// becomes 171. 104's one day gives 15.5, which becomes 16.
TEST_P(ReportsStat, PeriodChargeCountsTheDaysInsideTheReportPeriod)
{
    const struct
    {
        QDate from, to;
        std::map<int, double> sums; // customer: charge
    } cases[] = {
        // 101 inside (10 days of 310 over 31), 102 the same as the period, 103 and 105 across its start, 104's
        // reconnection across its end; 104's earlier period ended in January.
        { QDate(2016, 3, 1), QDate(2016, 3, 31), { { 1, 100 }, { 2, 310 }, { 3, 234 }, { 4, 120 }, { 5, 50 } } },
        // A period inside the history periods: divided by its last day's number (20), halves rounded up.
        { QDate(2016, 3, 10), QDate(2016, 3, 20), { { 1, 155 }, { 2, 171 }, { 3, 160 }, { 4, 16 } } },
    };
    // The charge lookup reads the selection-period globals when it opens, so it is closed and
    // reopened after each change.
    TKyv_ClientDataSet *sum = m_reports->cdsRepCustSumLookup();
    for (const auto &c : cases) {
        SelectionPeriodFrom = c.from;
        SelectionPeriodTo = c.to;
        sum->Close();
        sum->Open();
        std::map<int, double> got;
        for (sum->First(); !sum->Eof(); sum->Next())
            got[sum->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsInteger()]
                = sum->FieldByName(QStringLiteral("C_SUM"))->AsFloat();
        // 105's period ended on the 5th, so the second case expects no entry for customer 5 at
        // all.
        EXPECT_EQ(got, c.sums) << c.from.toString(Qt::ISODate).toStdString();
    }
    // The lists that look it up close it with themselves.
    m_reports->cdsDisactByPeriodCustomers()->SetCommandText(
        DisactCustomersStatement(SelectionPeriodFrom, SelectionPeriodTo, -1));
    m_reports->cdsDisactByPeriodCustomers()->Open();
    // Opening the disconnection list leaves the lookup open.
    EXPECT_TRUE(sum->Active());
    m_reports->cdsDisactByPeriodCustomers()->Close();
    // Closing the list closes the lookup too, even though the loop above opened it directly.
    EXPECT_FALSE(sum->Active());
}

// Goes through the real main window's actions instead of RunCommand, so each action must exist by
// its object name and be enabled.
TEST_P(ReportsStat, EveryReportsMenuActionAsksItsPeriodAndPackage)
{
    tarvik::test::MainWindowScope scope;
    // The main window installs the real preview; the recorder comes back.
    frEngine().ShowPreparedHook = [this](TfrReport &report) { shown.push_back(record(report, false)); };
    const struct
    {
        const char *action;
        bool perMonth;
        bool package;
        const char *templateName;
    } actions[] = {
        { "actReportNewConnectCustALL", false, true, "NewConnectUsers.frf" },
        { "actReportNewConnectCustNotPayed", false, true, "NewConnectUsers.frf" },
        { "actReportNewConnectCustPayed", false, true, "NewConnectUsers.frf" },
        { "actReportNextTimeConnectedCust", false, true, "NextTimeConnected.frf" },
        { "actReportDisactCustByPeriod", false, true, "DisactByPeriodCustomers.frf" },
        { "actReportNewConnectCustALLPerMonth", true, true, "NewConnectUsersPerMonth.frf" },
        { "actReportNewConnectCustPayedPerMonth", true, true, "NewConnectUsersPerMonth.frf" },
        { "actReportNewConnectCustNotPayedPerMonth", true, true, "NewConnectUsersPerMonth.frf" },
        { "actReportNextTimeConnectedCustPerMonth", true, true, "NextTimeConnectedPerMonth.frf" },
        { "actReportDisactCustByMonth", true, true, "DisactByMonthCustomers.frf" },
        { "actReportMainState", false, false, "СтатОтчетЗаПериод.frf" },
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        // ASSERT ends the whole test on a missing action, since triggering a null pointer would
        // crash.
        auto *action = scope.main()->findChild<QAction *>(QString::fromLatin1(a.action));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        shown.clear();
        // Reset before each action, so a picker count left over from the previous action cannot
        // pass the check below.
        m_packageOffered = -1;
        if (a.perMonth)
            answerMonth(3, 2016);
        else
            answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
        if (a.package)
            answerPackage(-1);
        action->trigger();
        // Package reports must offer 3 choices; the current state report must never open the
        // picker.
        EXPECT_EQ(m_packageOffered, a.package ? 3 : -1);
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        EXPECT_EQ(shown[0].fileName, m_reports->TemplatePath(QString::fromUtf8(a.templateName)));
        // Every queued answer must have run, which proves each dialog opened. Clearing the queue
        // keeps unused answers from reaching the next action.
        for (auto &answer : m_answers)
            EXPECT_TRUE(answer->ran());
        m_answers.clear();
    }
}

// Builds its own report module with a DMR that has not yet logged on. Its charges must match those
// of the fixture's module for the same period.
TEST_P(ReportsStat, ChargeOfAModuleMadeBeforeTheLogonCountsDaysTheEnginesWay)
{
    // At start the module is made before anyone logs on, so before the engine is known.
    std::unique_ptr<TDMR> dmr = m_data.makeDmr();
    TdmReports early(nullptr, dmr.get(), nullptr);
    // Logs on only after the module exists; the lookup opened below must still count days
    // correctly on this connection.
    ASSERT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    SelectionPeriodFrom = QDate(2016, 3, 10);
    SelectionPeriodTo = QDate(2016, 3, 20);
    TKyv_ClientDataSet *sum = early.cdsRepCustSumLookup();
    sum->Open();
    std::map<int, double> got;
    for (sum->First(); !sum->Eof(); sum->Next())
        got[sum->FieldByName(QStringLiteral("CUSTOMER_ID"))->AsInteger()]
            = sum->FieldByName(QStringLiteral("C_SUM"))->AsFloat();
    // Same sums as the 10th-to-20th case of PeriodChargeCountsTheDaysInsideTheReportPeriod.
    EXPECT_EQ(got, (std::map<int, double> { { 1, 155 }, { 2, 171 }, { 3, 160 }, { 4, 16 } }));
}

// Choosing February 2016 must end the period on the 29th, the leap day, not the 28th.
TEST_P(ReportsStat, LeapFebruaryMonthRunsToThe29th)
{
    answerMonth(2, 2016);
    answerPackage(-1);
    RunCommand(QStringLiteral("actReportDisactCustByMonth"));
    EXPECT_EQ(SelectionPeriodFrom, QDate(2016, 2, 1));
    EXPECT_EQ(SelectionPeriodTo, QDate(2016, 2, 29));
}

TEST_P(ReportsStat, CurrentStateCountsThePeriodsOpenAtTheStartAndTheEnd)
{
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    RunCommand(QStringLiteral("actReportMainState"));
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
    EXPECT_EQ(shown[0].fileName, m_reports->TemplatePath(QStringLiteral("СтатОтчетЗаПериод.frf")));
    // Open on the 1st: 102, 103 and 105; on the 31st: 102 and the reconnected 104; their mean.
    EXPECT_EQ(csvRows(shown[0]),
        QStringList({ "Текущее состояние", "Подключено на 01.03.2016", "Подключено на 31.03.2016",
            "На начало;На конец;В среднем", "3;2;2,5" }));
    expectTextMatchesCsv(shown[0]);
    // The mean is (3+2)/2 = 2.5, written with a comma in the CSV.
    EXPECT_EQ(m_packageOffered, -1) << "the current state asks for no package";
}

TEST_P(ReportsStat, CancelledPeriodProcessesTheQueueAndShowsNothing)
{
    // A pending debt row is queued; the test then checks that running the command empties it even
    // when the period is cancelled.
    exec(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) values (2, '2016-03-01 00:00:00')"));
    // Known values set before the run, so the checks below can prove that a cancel leaves the
    // period untouched.
    SelectionPeriodFrom = QDate(2016, 1, 1);
    SelectionPeriodTo = QDate(2016, 1, 31);
    // The list's SQL text is saved to prove that a cancelled run does not rebuild it.
    const QString before = m_reports->cdsRepNewActivCustomers()->CommandText();
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31), false);
    answerPackage(20); // the package is still asked for
    RunCommand(QStringLiteral("actReportNewConnectCustPayed"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(
        m_dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0)
        << "the debts were brought up to date first";
    EXPECT_EQ(SelectionPeriodFrom, QDate(2016, 1, 1));
    EXPECT_EQ(SelectionPeriodTo, QDate(2016, 1, 31));
    // Unchanged command text means the cancel came before the statement for the new period was
    // set.
    EXPECT_EQ(m_reports->cdsRepNewActivCustomers()->CommandText(), before);
    EXPECT_EQ(package(), 20) << "the package chosen stays for the next report";

    // Cancelling the month dialog also leaves the period start as it was.
    answerMonth(3, 2016, false);
    answerPackage(20);
    RunCommand(QStringLiteral("actReportDisactCustByMonth"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(SelectionPeriodFrom, QDate(2016, 1, 1));

    // The current state report asks for no package, so only the period answer is queued.
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31), false);
    RunCommand(QStringLiteral("actReportMainState"));
    EXPECT_TRUE(shown.empty());
}

// With two top-level packages the picker must open; once only one is left at the top, it must not.
TEST_P(ReportsStat, PackagePickerAppearsOnlyWithMoreThanOnePackage)
{
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerPackage(20);
    RunCommand(QStringLiteral("actReportDisactCustByPeriod"));
    EXPECT_EQ(m_packageOffered, 3) << "\"Все\" and the two packages";
    EXPECT_EQ(m_packageDialog, QStringLiteral("В разрезе пакета услуг|Готово"));
    ASSERT_EQ(shown.size(), 1u);
    // Package 20 holds only 103, so exactly one row names Васильев and the count line reads 1.
    EXPECT_EQ(csvRows(shown[0]).filter(QStringLiteral("Васильев")).size(), 1);
    EXPECT_EQ(csvRows(shown[0]).last(), QStringLiteral("Итого: 1"));

    // One package left at the top: no dialog, and the report keeps the package the filter record holds.
    exec(QStringLiteral("update ZOLT.SERV set CHILDSERV_ID = 10 where SERV_ID = 20"));
    // Sets package 10 directly, because no picker will open to choose it.
    setPackage(10);
    shown.clear();
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    // Delivers posted events so a picker that was only queued would be active by the check below.
    QApplication::sendPostedEvents();
    EXPECT_EQ(activeModal<TfrmSelectRootServ>(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // Row 1 is the caption, which names the package that the filter record kept.
    EXPECT_TRUE(csvRows(shown[0])[1].contains(QStringLiteral("\"Кабельное ТВ\" пакет услуг")));
    EXPECT_EQ(package(), 10);
}

// In debug mode the report opens in the designer, modal and outside the MDI area.
TEST_P(ReportsStat, DebugModeOpensTheDesignerModallyInsteadOfThePreview)
{
    SetDebugMode(true);
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerPackage(-1);
    RunCommand(QStringLiteral("actReportNextTimeConnectedCust"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].designer);
    EXPECT_FALSE(shown[0].mdi);
    EXPECT_TRUE(shown[0].modal);
    // The next-time-connected command fills the report object frRepNewActivCustomers, loaded from
    // the NextTimeConnected.frf template.
    EXPECT_EQ(shown[0].report, QStringLiteral("frRepNewActivCustomers"));
    EXPECT_EQ(shown[0].fileName, m_reports->TemplatePath(QStringLiteral("NextTimeConnected.frf")));
}

TEST_P(ReportsStat, DatasetErrorIsToldInABoxAndNothingIsShown)
{
    // The connection is lost after the period was asked for.
    m_answers.push_back(std::make_unique<ModalAnswer>([] { return activeModal<TfrmPeriod>() != nullptr; },
        [this] {
            // Logs out inside the period answer, so the dataset fails only after the dialog is
            // accepted.
            m_dmr->DbLogOut();
            activeModal<TfrmPeriod>()->btnOk->click();
        }));
    // The failure must not escape RunCommand; nothing is shown and exactly one message request is
    // recorded.
    EXPECT_NO_THROW(RunCommand(QStringLiteral("actReportMainState")));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(messages.requests.size(), 1);
}

TEST_P(ReportsStat, ConnectionsListInThePreviewForTheWindowsPicture)
{
    std::unique_ptr<TfrPreviewForm> form;
    // Replaces the recorder with a real preview form. The form is kept in `form` so it outlives
    // the hook and can be grabbed below.
    frEngine().ShowPreparedHook = [&form](TfrReport &report) {
        form = std::make_unique<TfrPreviewForm>();
        form->AttachReport(&report);
        form->ApplyReportOptions();
        form->resize(900, 650);
        form->show();
    };
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    answerPackage(-1);
    RunCommand(QStringLiteral("actReportNewConnectCustALL"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Fixed zoom and view reset, so the grab shows the page at a set scale.
    form->SetZoom(100);
    form->ResetView(true);
    const QImage image = form->PageBox->grab().toImage();
    // Counts pixels darker than gray level 100; more than 500 show that text was drawn on the
    // page.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500) << "the page shows its title and rows";
    // The picture is saved only on the SQLite run, so the two engine runs do not both write it.
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form.get(), QStringLiteral("accounts-reports"), QSize(900, 650));
}

TEST_P(ReportsStat, MissingTemplateIsReportedAndNothingShown)
{
    // An empty temporary folder holds no templates, so looking up the template fails. The folder
    // is removed when `empty` goes out of scope.
    QTemporaryDir empty;
    m_reports->SetTemplateFolder(empty.path());
    answerPeriod(QDate(2016, 3, 1), QDate(2016, 3, 31));
    RunCommand(QStringLiteral("actReportMainState"));
    EXPECT_TRUE(shown.empty());
    // The message carries the full path built from the folder and the template's file name.
    EXPECT_EQ(messages.lastText(),
        QStringLiteral("Не найден шаблон отчета ") + empty.path() + QStringLiteral("/СтатОтчетЗаПериод.frf"));
}

} // namespace

// Each test runs once per engine; engineName gives the parameter its name in test output.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportsStat, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
