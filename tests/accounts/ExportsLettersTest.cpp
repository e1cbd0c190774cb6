// The debt letters printed from the customer list while another workplace stores a payment: each letter states
// the debt the database and the printed list state, read as a spreadsheet reads the letters' CSV, on both engines.
#include "CodePage.h"
#include "CustomerProgramFixture.h"
#include "ExportReaders.h"
#include "FR_Class.h"
#include "FR_E_TXT.h"
#include "FR_Globals.h"
#include "WindowMessages.h"
#include "dmuReports.h"
#include "frmuCustomer.h"
#include "frmuPeriod.h"
#include "frmuSelectLetterType.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using tarvik::test::ReadCsv;

// Starts the clock at 15.03.2024 10:00, a date inside the open month that SetUp sets to March
// 2024; the preview hook stores each printed report's CSV records in m_printed in place of showing
// it.
class ExportsLetters : public CustomerWindowsFixture
{
protected:
    ExportsLetters()
        : CustomerWindowsFixture(QDateTime(QDate(2024, 3, 15), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *sql : {
                 "update ZOLT.MAIN_CFG set INIT_DATE = '2024-01-01 00:00:00', ACC_DATE = '2024-03-01 00:00:00', "
                 "DEBTMODE = 0",
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')",
             })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        // Two customers owing 500 and 80.25 since they came; no service.
        const struct
        {
            int id;
            const char *surname;
            double debt;
        } customers[] = { { 1, "Иванов", 500 }, { 2, "Петров", 80.25 } };
        for (const auto &c : customers)
            ExecuteSeed(*m_dmr->dbConnection(), 
                QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, "
                               "MIDLENAME, INITIALS, FLAT_NO, CUST_STATE, START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, "
                               "CONTRACT_DATE, VALID_TO, COMPANY_ID, IS_COMPANY) values (:ID, 7, :ACC, :SURNAME, "
                               "'Иван', 'Иванович', 'И.И.', :ID, 0, :DEBT, :DEBT, :DEBT, '2024-01-10 00:00:00', "
                               "'4712-12-31 00:00:00', 1, 0)"),
                ParamsOf({ { QStringLiteral("ID"), c.id }, { QStringLiteral("ACC"), QStringLiteral("00%1").arg(c.id) },
                    { QStringLiteral("SURNAME"), QString::fromUtf8(c.surname) }, { QStringLiteral("DEBT"), c.debt } }));
        // Reopens the configuration after the row was updated above, so the module works with the
        // March 2024 open month and debt mode 0.
        m_dm->OpenMainCFG(true);
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        // The global module pointer is cleared again in TearDown before the module itself is
        // destroyed.
        dmReports = m_reports.get();
        m_reports->SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
        // The engine's hook is saved and restored in TearDown, so other suites get their own
        // preview again.
        m_savedPreview = frEngine().ShowPreparedHook;
        frEngine().ShowPreparedHook = [this](TfrReport &report) {
            TfrCSVExport csv;
            csv.ShowDialog = false;
            const QString path = m_dir.filePath(QStringLiteral("printed.csv"));
            ASSERT_TRUE(report.ExportTo(&csv, path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Each print overwrites m_printed, so a test clears it before printing and reads only
            // the last report.
            m_printed = ReadCsv(CP1251ToQString(f.readAll()));
        };
    }

    // The hook goes first, then the form and every deferred deletion it left, and only then the
    // report module and the base fixture's database, so no window outlives the modules it reads
    // from.
    void TearDown() override
    {
        frEngine().ShowPreparedHook = m_savedPreview;
        m_form.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dmReports = nullptr;
        m_reports.reset();
        CustomerWindowsFixture::TearDown();
    }

    // The debt each printed record states, by the account it begins with.
    std::map<std::string, std::string> printedDebts() const
    {
        std::map<std::string, std::string> debts;
        // Takes each record by value, so dropping the empty cells leaves m_printed as printed.
        for (QStringList record : m_printed) {
            record.removeAll(QString());
            // Only records of three or more cells whose first cell begins with "00" count: the
            // account numbers "001" and "002"; a printed "379,5" becomes "379.5".
            if (record.size() > 2 && record[0].startsWith(QStringLiteral("00")))
                // Read as the spreadsheet the CSV is written for reads a figure: its decimal comma.
                debts[record[0].toStdString()] = QString(record.last()).replace(u',', u'.').toStdString();
        }
        return debts;
    }

    // The customers' debts as the database holds them, written as a report prints a number.
    std::map<std::string, std::string> storedDebts() const
    {
        std::map<std::string, std::string> debts;
        // QString::number writes 379.5 as "379.5" and 80.25 as "80.25", so the figures compare as
        // text with the printed ones.
        for (int id : { 1, 2 })
            debts[QStringLiteral("00%1").arg(id).toStdString()]
                = QString::number(m_dmr->dbConnection()
                                      ->SelectValue(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where "
                                                                   "CUSTOMER_ID = %1")
                                                        .arg(id))
                                      .toDouble())
                      .toStdString();
        return debts;
    }

    std::unique_ptr<TdmReports> m_reports;
    std::function<void(TfrReport &)> m_savedPreview;
    std::unique_ptr<TfrmCustomer> m_form;
    QTemporaryDir m_dir;
    QList<QStringList> m_printed;
};

TEST_P(ExportsLetters, ALetterStatesTheDebtAPaymentOfAnotherWorkplaceLeft)
{
    m_form = std::make_unique<TfrmCustomer>();
    // Keeps the window alive on close, so the unique_ptr stays its only owner.
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    // Reads the customer list once; the payment below comes after it.
    SendMessage(m_form.get(), AMRunQuery, 1, 0);
    ASSERT_EQ(customers()->RecordCount(), 2);

    // Another workplace takes 120.50 from Иванов after the list was read.
    int paymentId = 0;
    // The other workplace's connection books 120.50 for customer 1, so his stored debt goes from
    // 500 to 379.5 while the open list still holds the old value.
    ASSERT_TRUE(m_other->newSingleCustomerPayment(
        1, 1, paymentId, QString(), 120.5, QDate(2024, 3, 12), QStringLiteral("7"), -1, QDate(2024, 3, 1)));

    // Letter types 0 and 3 are tried. After each print, stopAnswers checks that both dialogs
    // opened, and the answers are cleared so the next pass starts without them.
    for (int type : { 0, 3 }) {
        SCOPED_TRACE(type);
        m_printed.clear();
        printLetter(*m_form, type);
        stopAnswers();
        m_answers.clear();
        const std::map<std::string, std::string> want = { { "001", "379.5" }, { "002", "80.25" } };
        EXPECT_EQ(printedDebts(), want) << m_messages.lastText().toStdString();
        EXPECT_EQ(storedDebts(), want);
    }

    // The list printed after them states the same.
    m_printed.clear();
    // The list's own report asks no dialog, so no answer is queued; its debts must match the
    // stored ones as well.
    m_form->actPrintCustomersReport->trigger();
    EXPECT_EQ(printedDebts(), storedDebts());
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportsLetters, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
