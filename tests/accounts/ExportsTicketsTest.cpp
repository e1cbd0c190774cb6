// The shipped ticket list ("Заявки") saved from its preview as CSV and text: a spreadsheet finds each ticket in one
// row with each column in its own cell, and the text file keeps a notice of two lines on its ticket's line.
#include "CodePage.h"
#include "CustomerProgramFixture.h"
#include "ExportReaders.h"
#include "FR_Class.h"
#include "FR_E_TXT.h"
#include "FR_Globals.h"
#include "WindowMessages.h"
#include "dmuReports.h"
#include "frmuTickets.h"
#include "uTickets.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvik::test::ReadCsv;

// Fixture with two teams and two customers, the selection period narrowed to March 2021, and a
// preview hook that saves the prepared report as CSV and text files in a temporary folder instead
// of showing it.
class ExportsTickets : public CustomerWindowsFixture
{
protected:
    // The clock is fixed on 20 March 2021, inside the March period set in SetUp and after the
    // tickets' dates.
    ExportsTickets()
        : CustomerWindowsFixture(QDateTime(QDate(2021, 3, 20), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        // If the base setup failed, the steps below would run against an incomplete database, so
        // they are skipped.
        if (HasFatalFailure())
            return;
        // Teams 2 and 3 must exist because addTicket is called with these team ids.
        for (const char *sql : { "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Бригада Север')",
                 "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (3, 'Бригада Юг')" })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        addCustomer(QStringLiteral("Петров"), QStringLiteral("12"));
        addCustomer(QStringLiteral("Сидорова"), QStringLiteral("3"));
        // The list stores a customer without a starting debt unqueued: the fixture's are queued as a seed's are.
        QueueSeededCustomers(*m_dmr->dbConnection());
        customers()->Close();
        // The selection period is global, so its old values are kept here and put back in TearDown
        // for later tests.
        m_savedFrom = SelectionPeriodFrom;
        m_savedTo = SelectionPeriodTo;
        SelectionPeriodFrom = QDate(2021, 3, 1);
        SelectionPeriodTo = QDate(2021, 3, 31);
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        m_reports->SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
        // The hook lambda captures this, so the previous hook is kept and TearDown restores it
        // before the fixture goes away.
        m_savedPreview = frEngine().ShowPreparedHook;
        frEngine().ShowPreparedHook = [this](TfrReport &report) {
            TfrCSVExport csv;
            // Both exports run inside one preview call, so m_csv and m_txt come from the same
            // prepared report.
            m_csv = exported(report, csv, QStringLiteral("tickets.csv"));
            TfrTextExport txt;
            m_txt = exported(report, txt, QStringLiteral("tickets.txt"));
        };
    }

    void TearDown() override
    {
        frEngine().ShowPreparedHook = m_savedPreview;
        // m_form is a QPointer, so this deletes nothing when the form was never created or is
        // already destroyed.
        delete m_form;
        m_reports.reset();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        CustomerWindowsFixture::TearDown();
    }

    QString exported(TfrReport &report, TfrExportFilter &filter, const QString &name)
    {
        // Without this, the export would open its settings dialog and block the test.
        filter.ShowDialog = false;
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(report.ExportTo(&filter, path));
        QFile f(path);
        // Export files are read back as CP1251; a file that cannot be opened yields an empty
        // string, which the test's isEmpty check reports.
        return f.open(QIODevice::ReadOnly) ? CP1251ToQString(f.readAll()) : QString();
    }

    QString customerValue(const char *surname, const char *column) const
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select %1 from ZOLT.CUSTOMER where SURNAME = '%2'")
                              .arg(QLatin1String(column), QString::fromUtf8(surname)))
            .toString();
    }

    void addTicket(const char *surname, int team, const QString &start, const QString &end, const QString &notice)
    {
        int id = 0;
        // An ASSERT inside a void helper only returns from the helper, so the test itself keeps
        // going after a failed ticket insert.
        ASSERT_TRUE(m_dmr->newCustomerTicket(customerValue(surname, "CUSTOMER_ID").toInt(), team, id, end, start,
            notice, QDate(2021, 3, 3), QDate(2021, 3, 2), tsPlan));
    }

    std::unique_ptr<TdmReports> m_reports;
    std::function<void(TfrReport &)> m_savedPreview;
    QDate m_savedFrom, m_savedTo;
    QPointer<TfrmTickets> m_form;
    QTemporaryDir m_dir;
    QString m_csv, m_txt;
};

TEST_P(ExportsTickets, EachTicketIsOneRowAndEachColumnItsOwnCell)
{
    addTicket("Петров", 2, QStringLiteral("10:00"), QStringLiteral("11:30"),
        QStringLiteral("Нет сигнала\nпосле грозы, кабель оборван"));
    addTicket("Сидорова", 3, QStringLiteral("14:00"), QStringLiteral("15:00"), QStringLiteral("Замена разветвителя"));
    m_form = new TfrmTickets;
    m_form->resize(1000, 480);
    m_form->show();
    // Running the query fills the ticket list, which the report action needs before it becomes
    // enabled.
    SendMessage(m_form, AMRunQuery);
    ASSERT_TRUE(m_form->actReportTickets->isEnabled());
    m_form->actReportTickets->trigger();
    // When nothing was exported, the last message shown to the user is printed to explain why.
    ASSERT_FALSE(m_csv.isEmpty()) << m_messages.lastText().toStdString();

    const QList<QStringList> records = ReadCsv(m_csv);
    // The header is found by its account column because title rows may come before it in the CSV.
    const auto header = std::find_if(
        records.begin(), records.end(), [](const QStringList &r) { return r.contains(QStringLiteral("Л/С")); });
    ASSERT_NE(header, records.end()) << m_csv.toStdString();
    const qsizetype to = header->indexOf(QStringLiteral("по")), account = header->indexOf(QStringLiteral("Л/С")),
                    name = header->indexOf(QStringLiteral("Ф.И.О.")),
                    notice = header->indexOf(QStringLiteral("Описание"));
    // The columns must appear in this order: end time, account, name, notice.
    ASSERT_TRUE(to >= 0 && account > to && name > account && notice > name) << header->join(u'|').toStdString();
    const struct
    {
        const char *surname, *end, *notice;
    } tickets[] = { { "Петров", "11:30", "Нет сигнала после грозы, кабель оборван" },
        { "Сидорова", "15:00", "Замена разветвителя" } };
    for (const auto &t : tickets) {
        SCOPED_TRACE(t.surname);
        QList<QStringList> rows;
        // Names are matched by prefix because the name cell holds the full name starting with the
        // surname.
        for (const QStringList &r : records)
            if (r.value(name).startsWith(QString::fromUtf8(t.surname)))
                rows << r;
        ASSERT_EQ(rows.size(), 1) << m_csv.toStdString();
        EXPECT_EQ(rows[0].value(to), QLatin1String(t.end));
        EXPECT_EQ(rows[0].value(account), customerValue(t.surname, "ACCOUNT_NO"));
        // The stored notice "Нет сигнала\nпосле грозы, кабель оборван" is expected in one cell
        // with the line break turned into a space.
        EXPECT_EQ(rows[0].value(notice), QString::fromUtf8(t.notice));
    }
    // The phrase from the notice's second line appears once in the whole CSV, so it did not spill
    // into an extra row.
    EXPECT_EQ(m_csv.count(QStringLiteral("после грозы")), 1);

    // The text export uses CRLF line ends, and exactly one line may hold the second half of the
    // notice, together with the customer's name and the notice's first line.
    const QStringList withNotice = m_txt.split(QStringLiteral("\r\n")).filter(QStringLiteral("после грозы"));
    ASSERT_EQ(withNotice.size(), 1) << m_txt.toStdString();
    EXPECT_TRUE(withNotice[0].contains(QStringLiteral("Петров"))) << withNotice[0].toStdString();
    EXPECT_TRUE(withNotice[0].contains(QStringLiteral("Нет сигнала после грозы"))) << withNotice[0].toStdString();
}

// Every test runs once on SQLite and once on PostgreSQL, with engineName naming each run.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportsTickets, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
