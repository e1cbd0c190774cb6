// The shipped templates printed through the windows' own commands: on a fresh database every list the menus and
// windows print comes out as a page with its title and nothing in a box, and a customer's documents leave the
// dates he has not given blank. On both engines.
#include "CodePage.h"
#include "CustomerProgramFixture.h"
#include "DBLookupEh.h"
#include "ExportReaders.h"
#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_E_TXT.h"
#include "FR_Globals.h"
#include "PageTexts.h"
#include "WindowMessages.h"
#include "dmuReports.h"
#include "frmuCustPayments.h"
#include "frmuCustomer.h"
#include "frmuPayDoc.h"
#include "frmuPeriod.h"
#include "frmuSelectLetterType.h"
#include "frmuSelectMonth.h"
#include "frmuTickets.h"
#include "uAccounts.h"
#include "uCommon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ReadCsv;

// One page the preview got: its template's file name and its records as a spreadsheet reads the CSV export.
struct Printed
{
    // Only the template's file name, without its folder.
    QString file;
    // The hook drops empty cells and then empty records, so a blank field leaves no cell at all.
    QList<QStringList> records;
    QString page; // every text of the first page, joined by blanks
    QStringList overruns; // texts of the first page that run into the next column of their row
    // Split on "\r\n" only, so empty lines stay, unlike the fixture's exported().
    QStringList text; // the lines of the text export
};

// The first prepared page's texts, and those that run past the left edge of the next text in their row (where a
// text ends: its widest line after the left gap; the engine's measure counts the gap on both sides, the frame and
// one pixel of slack).
void readFirstPage(TfrReport &report, Printed &printed)
{
    // With no prepared page, `page` and `overruns` stay empty.
    TfrEMFPages &pages = report.EMFPages();
    if (pages.GetCount() < 1)
        return;
    // Builds the objects of page 0 so that Page->Objects can be read.
    pages.ObjectsToPage(0);
    QList<TfrMemoView *> texts;
    for (const auto &v : pages[0]->Page->Objects)
        if (auto *memo = dynamic_cast<TfrMemoView *>(v.get()))
            texts << memo;
    const auto joined = [](const TfrMemoView *m) { return MemoText(*m); };
    QStringList all;
    for (TfrMemoView *m : texts) {
        all << joined(m);
        // The last pixel a text's widest line reaches. For example, with Left 100, a measured
        // width of 80 and GapX 2, the right edge is 100+80−2−1 = 177.
        const int right = m->Left + m->MeasureWidth(m->Memo) - m->GapX - 1;
        for (const TfrMemoView *other : texts) {
            // Two texts share a row when their vertical spans overlap; spans that merely touch do
            // not count.
            const bool sameRow = other->Top < m->Top + m->Height && m->Top < other->Top + other->Height;
            // Only texts starting at or past this text's own box are checked. Continuing the
            // example with Width 70, a text at Left 170 qualifies (170 ≥ 170), and 177 > 170 makes
            // it an overrun.
            if (other != m && sameRow && other->Left >= m->Left + m->Width && right > other->Left)
                printed.overruns << joined(m) + QStringLiteral(" | ") + joined(other);
        }
    }
    // Every text of the first page in object order, so a test can find a value wherever the page
    // put it.
    printed.page = all.join(u' ');
}

// The preview hook turns every shown report into a Printed entry instead of a window. Tests drive
// the real window commands and read `m_printed`.
class ReportsShipped : public CustomerWindowsFixture
{
protected:
    // The clock is fixed at a moment inside the month that SetUp selects as the period, so that
    // "today" and the period agree.
    ReportsShipped()
        : CustomerWindowsFixture(QDateTime(QDate(2024, 6, 20), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The module and the windows read these globals, which point into the base fixture's
        // objects.
        DM = m_dm.get();
        custDM = m_cust.get();
        m_savedFrom = SelectionPeriodFrom;
        m_savedTo = SelectionPeriodTo;
        // The shared period covers the clock's whole month, so the windows' lists read that month.
        SelectionPeriodFrom = QDate(2024, 6, 1);
        SelectionPeriodTo = QDate(2024, 6, 30);
        // Reloads the main configuration before the windows and the report module are created.
        m_dm->OpenMainCFG(true);
        RegisterAccountsForms();
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        dmReports = m_reports.get();
        m_reports->SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
        // The previous hook is kept so that TearDown can restore it.
        m_savedPreview = frEngine().ShowPreparedHook;
        frEngine().ShowPreparedHook = [this](TfrReport &report) {
            TfrCSVExport csv;
            csv.ShowDialog = false;
            const QString path = m_dir.filePath(QStringLiteral("printed.csv"));
            // An ASSERT here leaves only the lambda: the page is not recorded, and printedBy then
            // reports a count that did not grow.
            ASSERT_TRUE(report.ExportTo(&csv, path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QList<QStringList> records = ReadCsv(CP1251ToQString(f.readAll()));
            // Empty cells are removed first, so records left with no cell become empty and are
            // removed next.
            for (QStringList &r : records)
                r.removeAll(QString());
            records.removeAll(QStringList());
            // `page`, `overruns` and `text` start empty and are filled below.
            Printed printed { QFileInfo(report.FileName).fileName(), records, {}, {}, {} };
            readFirstPage(report, printed);
            TfrTextExport txt;
            txt.ShowDialog = false;
            const QString txtPath = m_dir.filePath(QStringLiteral("printed.txt"));
            ASSERT_TRUE(report.ExportTo(&txt, txtPath));
            QFile t(txtPath);
            ASSERT_TRUE(t.open(QIODevice::ReadOnly));
            // The text export is decoded from CP1251 like the CSV export.
            printed.text = CP1251ToQString(t.readAll()).split(QStringLiteral("\r\n"));
            m_printed.push_back(printed);
        };
    }

    void TearDown() override
    {
        // The hook is restored first, so nothing closing below can land in `m_printed`.
        frEngine().ShowPreparedHook = m_savedPreview;
        // Child forms are deleted while the module and the globals they may use still exist.
        deleteChildForms();
        dmReports = nullptr;
        m_reports.reset();
        SelectionPeriodFrom = m_savedFrom;
        SelectionPeriodTo = m_savedTo;
        // The globals are cleared before the base TearDown releases the objects they point to.
        custDM = nullptr;
        DM = nullptr;
        CustomerWindowsFixture::TearDown();
    }

    // Stops the dialog answers queued for the command just run and drops them.
    void answered()
    {
        stopAnswers();
        m_answers.clear();
    }

    // The page the last command printed: one page of the template named, or a failure.
    const Printed *printedBy(const std::function<void()> &command, const char *file)
    {
        // The page count before the command; exactly one more page must follow it.
        const size_t before = m_printed.size();
        command();
        answered();
        EXPECT_EQ(m_printed.size(), before + 1) << file << ": " << m_messages.lastText().toStdString();
        // A null result means the failure is already recorded; callers either ASSERT_NE on it or
        // skip their checks.
        if (m_printed.size() != before + 1)
            return nullptr;
        EXPECT_EQ(m_printed.back().file, QString::fromUtf8(file));
        return &m_printed.back();
    }

    // A new customer: his passport and its date not given, the contract without a date, nothing paid or charged.
    void addNewCustomer()
    {
        // No passport, passport date or contract date columns are given, so they stay null. The
        // customer is id 1, account '101', in house 7.
        ExecuteSeed(*m_dmr->dbConnection(), 
            QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, "
                           "MIDLENAME, INITIALS, FLAT_NO, CUST_STATE, START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, "
                           "CONTRACT_NO, VALID_TO, COMPANY_ID, IS_COMPANY) values (1, 7, '101', 'Иванов', 'Пётр', "
                           "'Сергеевич', 'П.С.', '5', 1, 0, 0, 0, 'Д-17', '4712-12-31 00:00:00', 1, 0)"));
    }

    // A list window the test keeps, its rows read as the menu opens it.
    template <class Window> std::unique_ptr<Window> openList()
    {
        // WA_DeleteOnClose is off so that the unique_ptr alone owns the window.
        auto window = std::make_unique<Window>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The rows are read now, with the period in force at this moment; later moves of the
        // period do not requery them.
        SendMessage(window.get(), AMRunQuery);
        return window;
    }

    // Created in SetUp and reset in TearDown; `dmReports` points at it in between.
    std::unique_ptr<TdmReports> m_reports;
    std::function<void(TfrReport &)> m_savedPreview;
    QTemporaryDir m_dir;
    QDate m_savedFrom, m_savedTo;
    // Every page the hook received, in print order.
    std::vector<Printed> m_printed;
};

// Another window's period buttons move the shared period after these lists were read for June: each prints the
// period it lists, as its own caption says.
TEST_P(ReportsShipped, ThePaymentListsPrintThePeriodTheyListWhereverAnotherWindowMovedItSince)
{
    // Both lists read their rows with the period SetUp selected.
    auto payDocs = openList<TfrmPayDoc>();
    auto payments = openList<TfrmCustPayments>();
    const QString june = QStringLiteral("(за Июнь 2024 г.)");
    ASSERT_EQ(payDocs->lblPeriod->text(), june);
    // Moves the shared period globals, as another window's period button would.
    PeriodPreset(1, SelectionPeriodFrom, SelectionPeriodTo);
    const struct
    {
        const char *file;
        std::function<void()> command;
    } lists[] = {
        { "PayDocuments.frf", [&] { payDocs->actPrint->trigger(); } },
        { "ВыборкаПоПлатежамЗаПериод.frf", [&] { payments->actPrint->trigger(); } },
    };
    // Each list must print its own period caption, not the moved period.
    for (const auto &list : lists) {
        SCOPED_TRACE(list.file);
        const Printed *p = printedBy(list.command, list.file);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(p->records.size(), 2);
        // The second record is the period caption alone; the first is the title.
        EXPECT_EQ(p->records[1], QStringList { june });
    }
    // The captions the windows show are unchanged as well.
    EXPECT_EQ(payDocs->lblPeriod->text(), june);
    EXPECT_EQ(payments->windowTitle(), QStringLiteral("Платежи ") + june);
}

// Each menu report first asks for a period or a month. The answer is queued before the command,
// because the dialog is modal and opens inside RunCommand.
TEST_P(ReportsShipped, AFreshDatabasePrintsEveryListAsAPageWithNothingInABox)
{
    const struct
    {
        const char *action, *file, *title;
        bool perMonth;
    } reports[] = {
        { "actReportNewConnectCustALL", "NewConnectUsers.frf", "Вновь подключенные абоненты", false },
        { "actReportNextTimeConnectedCust", "NextTimeConnected.frf", "Повторно подключенные абоненты", false },
        { "actReportDisactCustByPeriod", "DisactByPeriodCustomers.frf", "Отключавшиеся абоненты", false },
        { "actReportMainState", "СтатОтчетЗаПериод.frf", "Текущее состояние", false },
        { "actReportNewConnectCustALLPerMonth", "NewConnectUsersPerMonth.frf", "Вновь подключенные абоненты за месяц",
            true },
        { "actReportDisactCustByMonth", "DisactByMonthCustomers.frf", "Отключавшиеся абоненты за месяц", true },
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.action);
        // Month reports get the month dialog, set to the period's month and year; the others
        // accept the period dialog as it opens.
        if (r.perMonth)
            whenReady([] { return activeModal<TfrmSelectMonth>() != nullptr; },
                [] {
                    TfrmSelectMonth *d = activeModal<TfrmSelectMonth>();
                    d->cbMonth->setCurrentIndex(5);
                    d->seYear->setValue(2024);
                    d->btnOk->click();
                });
        else
            whenReady(
                [] { return activeModal<TfrmPeriod>() != nullptr; }, [] { activeModal<TfrmPeriod>()->btnOk->click(); });
        // On a null result, printedBy has already failed the case, so its title check is skipped.
        if (const Printed *p = printedBy([&] { RunCommand(QString::fromLatin1(r.action)); }, r.file)) {
            ASSERT_FALSE(p->records.isEmpty());
            // The first record is the title and nothing else.
            EXPECT_EQ(p->records[0], QStringList { QString::fromUtf8(r.title) });
        }
    }

    // The windows' lists: no row, a total of nothing.
    auto payDocs = std::make_unique<TfrmPayDoc>();
    payDocs->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(payDocs.get(), AMRunQuery);
    if (const Printed *p = printedBy([&] { payDocs->actPrint->trigger(); }, "PayDocuments.frf")) {
        EXPECT_EQ(p->records.last(), QStringList { QStringLiteral("Итого: 0") });
    }
    payDocs.reset();
    auto payments = std::make_unique<TfrmCustPayments>();
    payments->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(payments.get(), AMRunQuery);
    if (const Printed *p = printedBy([&] { payments->actPrint->trigger(); }, "ВыборкаПоПлатежамЗаПериод.frf")) {
        EXPECT_EQ(p->records.last(), QStringList { QStringLiteral("Итого: 0") });
    }
    payments.reset();

    // The tickets: the list, every work order, and the work order of the current ticket, of which there is none.
    QPointer<TfrmTickets> tickets = new TfrmTickets;
    tickets->show();
    SendMessage(tickets, AMRunQuery);
    if (const Printed *p = printedBy([&] { tickets->actReportTickets->trigger(); }, "Tickets.frf")) {
        EXPECT_EQ(p->records.last(), QStringList { QStringLiteral("Итого: 0") });
    }
    // Both actions print Ticket.frf.
    for (QAction *a : { tickets->actPrintTickets, tickets->actPrintTicket }) {
        SCOPED_TRACE(a->objectName().toStdString());
        if (const Printed *p = printedBy([a] { a->trigger(); }, "Ticket.frf")) {
            // With no ticket, the page holds only the title and the period caption, so any other
            // record fails.
            const QList<QStringList> want
                = { { QStringLiteral("Наряд-заявка") }, { QStringLiteral("(за Июнь 2024 г.)") } };
            EXPECT_EQ(p->records, want);
        }
    }
    delete tickets;
    // No box came up for any of the prints above.
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
}

TEST_P(ReportsShipped, ACustomersContractLeavesTheDatesHeHasNotGivenBlank)
{
    addNewCustomer();
    auto form = std::make_unique<TfrmCustomer>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(form.get(), AMRunQuery, 1, 0);
    // The customers dataset holds just the seeded customer, so the print commands act on him.
    ASSERT_EQ(customers()->RecordCount(), 1);
    for (QAction *a : { form->actPrintContract, form->actPrintRequest }) {
        SCOPED_TRACE(a->objectName().toStdString());
        // Both actions print the same fields, from different templates.
        const Printed *p
            = printedBy([a] { a->trigger(); }, a == form->actPrintContract ? "Contract.frf" : "Request.frf");
        ASSERT_NE(p, nullptr);
        const QStringList row = { QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Сергеевич"),
            QStringLiteral("Лесная  д.14 кв.5"), QStringLiteral("Д-17") };
        EXPECT_EQ(p->records.last().join(u'|').toStdString(), row.join(u'|').toStdString());
    }
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
}

// Once another workplace deletes the customer, this form still lists him, because it does not
// requery. Each paper must then refuse with one error box instead of printing a page without a
// name or address.
TEST_P(ReportsShipped, ACustomerDeletedOnAnotherWorkplaceIsToldInsteadOfABlankPaper)
{
    addNewCustomer();
    auto form = std::make_unique<TfrmCustomer>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(form.get(), AMRunQuery, 1, 0);
    ASSERT_EQ(customers()->RecordCount(), 1);
    const struct
    {
        const char *file;
        std::function<void()> command;
        const char *refusal;
    } papers[] = {
        { "Contract.frf", [&] { form->actPrintContract->trigger(); }, "Договор не показан" },
        { "Request.frf", [&] { form->actPrintRequest->trigger(); }, "Заказ не показан" },
        { "Receipt.frf", [this] { m_reports->printReceipt(1); }, "Квитанция не показана" },
    };
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.file);
        // Before the deletion, every paper prints and carries the surname.
        const Printed *p = printedBy(paper.command, paper.file);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->page.contains(QStringLiteral("Иванов"))) << p->page.toStdString();
    }
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();

    // Another workplace deletes him while this one still lists him.
    ASSERT_TRUE(m_other->DeleteCustomer(1));
    // The listed record count is still 1 after the deletion.
    ASSERT_EQ(customers()->RecordCount(), 1);
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.file);
        const size_t before = m_printed.size();
        // Cleared per paper, so the single request is this paper's own.
        m_messages.requests.clear();
        paper.command();
        answered();
        EXPECT_EQ(m_printed.size(), before) << "no paper without name or address";
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        // Each refusal is its paper's own prefix, followed by the shared reason.
        EXPECT_EQ(m_messages.lastText(),
            QString::fromUtf8(paper.refusal)
                + QStringLiteral(": клиент удален на другом рабочем месте или у клиента не указан дом"));
    }
}

// A customer with no balance lines still gets a statement whose second record names him with his
// account.
TEST_P(ReportsShipped, ANewCustomersBalanceNamesHimThoughItHasNoLine)
{
    addNewCustomer();
    auto form = std::make_unique<TfrmCustomer>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(form.get(), AMRunQuery, 1, 0);
    ASSERT_EQ(customers()->RecordCount(), 1);
    const Printed *p = printedBy([&] { form->actShowCustomerBalance->trigger(); }, "CustomerBalance.frf");
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->records.size(), 2);
    // Three blanks separate the full name from "Л/С:".
    EXPECT_EQ(p->records[1].join(u'|').toStdString(), "Абонент: Иванов Пётр Сергеевич   Л/С: 101");
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
}

TEST_P(ReportsShipped, ALongNameGoesOnInItsRowOnTheLettersAndTheCustomersPapers)
{
    // A company's name runs to the column's 30 characters; the person's names are long as well.
    ExecuteSeed(*m_dmr->dbConnection(), QStringLiteral(
        "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, INITIALS, "
        "FLAT_NO, CUST_STATE, START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, CONTRACT_NO, CONTRACT_DATE, VALID_TO, "
        "COMPANY_ID, IS_COMPANY) values (1, 7, '101', 'ООО Кабельные сети Гродно-Юг', 'Александра-Виктория', "
        "'Константиновна', 'А.К.', '5', 1, 0, 125.5, 125.5, 'Д-17', '2024-05-01 00:00:00', '4712-12-31 00:00:00', "
        "1, 0)"));
    auto form = std::make_unique<TfrmCustomer>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(form.get(), AMRunQuery, 1, 0);
    ASSERT_EQ(customers()->RecordCount(), 1);
    // Builds a command that prints letter type `type` through the customer form. The type is
    // captured by value and the form by reference.
    const auto letter = [&](int type) { return [this, type, &form] { printLetter(*form, type); }; };
    const struct
    {
        const char *file;
        std::function<void()> command;
        // When false, only the surname column is checked.
        bool wholeName; // the first name and the patronymic printed as well
    } papers[] = {
        { "CustLetters0.frf", letter(0), true },
        { "CustLetters1.frf", letter(1), true },
        { "CustLetters2.frf", letter(2), true },
        { "CustLetters3.frf", letter(3), true },
        { "ВыборкаПоКлиентам.frf", [&] { form->actPrintCustomersReport->trigger(); }, false },
        { "PayKvit.frf", [&] { form->actPrintKvit->trigger(); }, false },
        { "Contract.frf", [&] { form->actPrintContract->trigger(); }, true },
        { "Request.frf", [&] { form->actPrintRequest->trigger(); }, true },
    };
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.file);
        const Printed *p = printedBy(paper.command, paper.file);
        ASSERT_NE(p, nullptr);
        // No text may run past the left edge of the next text in its row.
        EXPECT_TRUE(p->overruns.isEmpty()) << p->overruns.join(u'\n').toStdString();
        // Every letter of it, however the lines broke.
        const auto letters = [](QString text) { return text.remove(u' '); };
        EXPECT_TRUE(letters(p->page).contains(QStringLiteral("ОООКабельныесетиГродно-Юг"))) << p->page.toStdString();
        if (paper.wholeName) {
            EXPECT_TRUE(letters(p->page).contains(QStringLiteral("Александра-ВикторияКонстантиновна")))
                << p->page.toStdString();
        }
    }
}

// A customer disconnected on request has his state stated with the service and its day; his account, code, street,
// flat, contract and passport numbers, and his payment's document number, are as long as the database keeps them.
// Each is printed whole on his papers and in the lists, in its own column.
TEST_P(ReportsShipped, ACustomersStateAndLongestFieldsArePrintedWholeInTheirColumns)
{
    // Each value is as long as its column keeps it, so that a printed value cut short or run into
    // the next column shows up.
    const char *setup[] = {
        "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) values (6, '6', "
        "'Космонавтов-Интернационалистов проспект', 0, 3)",
        "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (8, 3, 6, '114а', 1)",
        "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, INITIALS, "
        "FLAT_NO, CUST_STATE, CUST_STATE_DESCR, START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, CUST_CODE, CONTRACT_NO, "
        "PASP_NO, VALID_TO, COMPANY_ID, IS_COMPANY) values (1, 8, '123456789012345', 'Иванов', 'Пётр', 'Сергеевич', "
        "'П.С.', '1024к3', 14, 'Отключение по заявлению 19.03.2024', 0, 125.5, 125.5, 'КТВ-2024-000123', "
        "'Д-2024/000123-КТВ-01', 'КН1234567-ИД1234567890123456', '4712-12-31 00:00:00', 1, 0)",
        // His payment, of a register whose number is as long as a document keeps it.
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (4, 'Касса')",
        "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) values (1, 4, "
        "'2024-06/0001123', '2024-06-10 00:00:00', 25)",
        "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) values (1, 1, 1, "
        "-1, '2024-06-10 00:00:00', 25)",
    };
    for (const char *sql : setup)
        ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql));
    // The lists are opened after seeding, so their rows include the payment.
    const auto payDocs = openList<TfrmPayDoc>();
    const auto payments = openList<TfrmCustPayments>();
    auto form = std::make_unique<TfrmCustomer>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    SendMessage(form.get(), AMRunQuery, 1, 0);
    ASSERT_EQ(customers()->RecordCount(), 1);
    // Only letter type 1 is printed here.
    const auto letter = [this, &form] { printLetter(*form, 1); };
    const struct
    {
        const char *file;
        std::function<void()> command;
        QStringList texts;
    } papers[] = {
        { "ВыборкаПоКлиентам.frf", [&] { form->actPrintCustomersReport->trigger(); },
            { "123456789012345", "КТВ-2024-000123", "Космонавтов-Интернационалистов проспект", "114а", "1024к3",
                "Отключение по заявлению 19.03.2024" } },
        { "PayKvit.frf", [&] { form->actPrintKvit->trigger(); },
            { "SKT123456789012345", "Космонавтов-Интернационалистов проспект", "114а", "1024к3" } },
        { "CustLetters1.frf", letter,
            { "123456789012345", "Космонавтов-Интернационалистов проспект", "114а", "1024к3" } },
        { "Contract.frf", [&] { form->actPrintContract->trigger(); },
            { "Д-2024/000123-КТВ-01", "КН1234567-ИД1234567890123456" } },
        { "PayDocuments.frf", [&] { payDocs->actPrint->trigger(); }, { "2024-06/0001123" } },
        { "ВыборкаПоПлатежамЗаПериод.frf", [&] { payments->actPrint->trigger(); },
            { "123456789012345", "2024-06/0001123" } },
    };
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.file);
        const Printed *p = printedBy(paper.command, paper.file);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->overruns.isEmpty()) << p->overruns.join(u'\n').toStdString();
        // Each value must appear on the page and also stand alone as one whole cell of the CSV.
        for (const QString &text : paper.texts) {
            EXPECT_TRUE(p->page.contains(text)) << text.toStdString() << " in: " << p->page.toStdString();
            // The list's house number stands right-aligned in its blanks.
            bool cell = false;
            for (const QStringList &record : p->records)
                for (const QString &c : record)
                    cell = cell || c.trimmed() == text;
            EXPECT_TRUE(cell) << text.toStdString() << " as a spreadsheet's cell";
        }
    }
}

// For each long text, the CSV must hold it in one cell as typed, with the next column's text
// starting the following cell, and the first page must have no overruns.
TEST_P(ReportsShipped, ALongNameGoesOnInItsRowOnTheStatisticalReportsAndThePaymentLists)
{
    // The longest surname and street the guides keep, a long service, payment channel and notes.
    const char *setup[] = {
        "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) values (6, '6', "
        "'Космонавтов-Интернационалистов проспект', 0, 3)",
        "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (8, 3, 6, '114а', 1)",
        "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, INITIALS, "
        "FLAT_NO, CUST_STATE, START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, CUST_CODE, VALID_TO, COMPANY_ID, IS_COMPANY) "
        "values (1, 8, '101', 'Константинопольская-Верещагина', 'Анна', 'Викторовна', 'А.В.', '215', 1, 0, 0, 0, "
        "'101', '4712-12-31 00:00:00', 1, 0)",
        "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) values (10, "
        "'Кабельное телевидение, расширенный пакет', 0, -1, -1)",
        "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) values (12, "
        "'Подключение к сети кабельного телевидения', 2, 10, -1)",
        "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) values (14, "
        "'Отключение', 4, 10, -1)",
        "insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (10, 10, "
        "'2015-01-01 00:00:00', '4712-12-31 00:00:00', 300)",
        "insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (12, 12, "
        "'2015-01-01 00:00:00', '4712-12-31 00:00:00', 50)",
        "insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values (14, 14, "
        "'2015-01-01 00:00:00', '4712-12-31 00:00:00', 0)",
        "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, 1, 10, 0)",
        "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, DATE_TO, "
        "ACT_SERV_ID, DISACT_SERV_ID) values (1, 1, 1, 10, '2024-06-03 00:00:00', '2024-06-17 00:00:00', 12, 14)",
        "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (4, "
        "'Беларусбанк РКЦ №612')",
        "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE) values "
        "(1, 4, '11', '2024-06-10 00:00:00', 25, 'реестр банка за первую декаду июня, второй файл')",
        "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM, NOTICE) values "
        "(1, 1, 1, 10, '2024-06-10 00:00:00', 25, 'оплата по квитанции за май и июнь')",
    };
    for (const char *sql : setup)
        ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql));
    // Queues acceptance of the period dialog for the next command; the period set in SetUp covers
    // the seeded dates.
    const auto period = [this] {
        whenReady(
            [] { return activeModal<TfrmPeriod>() != nullptr; }, [] { activeModal<TfrmPeriod>()->btnOk->click(); });
    };
    const auto payDocs = openList<TfrmPayDoc>();
    const auto payments = openList<TfrmCustPayments>();
    const struct
    {
        const char *file;
        std::function<void()> command;
        // `nextText` only needs to be a prefix of the next cell.
        const char *longText, *nextText; // the long text, and the text of the next column in its row
    } papers[] = {
        { "NewConnectUsers.frf",
            [&] {
                period();
                RunCommand(QStringLiteral("actReportNewConnectCustALL"));
            },
            "Константинопольская-Верещагина", "Космонавтов" },
        { "NewConnectUsers.frf",
            [&] {
                period();
                RunCommand(QStringLiteral("actReportNewConnectCustALL"));
            },
            "Космонавтов-Интернационалистов", "03.06.2024" },
        { "NewConnectUsers.frf",
            [&] {
                period();
                RunCommand(QStringLiteral("actReportNewConnectCustALL"));
            },
            "Подключение к сети кабельного телевидения", "50" },
        { "DisactByPeriodCustomers.frf",
            [&] {
                period();
                RunCommand(QStringLiteral("actReportDisactCustByPeriod"));
            },
            "Константинопольская-Верещагина", "Космонавтов" },
        { "DisactByPeriodCustomers.frf",
            [&] {
                period();
                RunCommand(QStringLiteral("actReportDisactCustByPeriod"));
            },
            "Космонавтов-Интернационалистов", "17.06.2024" },
        { "PayDocuments.frf", [&] { payDocs->actPrint->trigger(); }, "Беларусбанк РКЦ №612", "25" },
        { "PaymentsByServ.frf",
            [&] {
                // The service dialog is found by its object name, its lookup is set to service 10,
                // and it is accepted.
                whenReady(
                    [] {
                        return QApplication::activeModalWidget()
                            && QApplication::activeModalWidget()->objectName() == QStringLiteral("frmGetServId");
                    },
                    [] {
                        QWidget *dialog = QApplication::activeModalWidget();
                        dialog->findChild<TDBLookupComboboxEh *>(QStringLiteral("lcbServ"))->SetKeyValue(10);
                        static_cast<QDialog *>(dialog)->accept();
                    });
                payDocs->actPaymentsByServ->trigger();
            },
            "Константинопольская-Верещагина А.В.", "10.06.2024" },
        { "PayDocPayment.frf",
            [&] {
                // Opens the document's payments before printing them. The next case prints again
                // without opening, so it relies on this case having run first.
                payDocs->actOpenDoc->trigger();
                payDocs->actPrintPayments->trigger();
            },
            "Космонавтов-Интернационалистов", "10.06.2024" },
        { "PayDocPayment.frf", [&] { payDocs->actPrintPayments->trigger(); },
            "Кабельное телевидение, расширенный пакет", "1" },
        { "ВыборкаПоПлатежамЗаПериод.frf", [&] { payments->actPrint->trigger(); }, "Константинопольская-Верещагина",
            "25" },
        { "ВыборкаПоПлатежамЗаПериод.frf", [&] { payments->actPrint->trigger(); }, "Беларусбанк РКЦ №612",
            "Кабельное" },
    };
    for (const auto &paper : papers) {
        SCOPED_TRACE(std::string(paper.file) + ": " + paper.longText);
        const Printed *p = printedBy(paper.command, paper.file);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->overruns.isEmpty()) << p->overruns.join(u'\n').toStdString();
        // Every letter of it, however the lines broke.
        const auto letters = [](QString text) { return text.remove(u' '); };
        // Blanks are removed from both sides, so a value wrapped over lines in the page text still
        // matches.
        EXPECT_TRUE(letters(p->page).contains(letters(QString::fromUtf8(paper.longText)))) << p->page.toStdString();
        // A spreadsheet reads it in one cell of its record, the next column's text in the next cell.
        const QString next = QString::fromUtf8(paper.nextText);
        bool found = false;
        // The first record whose cell holds the long text, blanks aside, is the one checked.
        for (const QStringList &record : p->records) {
            const auto cell = std::find_if(record.begin(), record.end(),
                [&](const QString &c) { return letters(c).contains(letters(QString::fromUtf8(paper.longText))); });
            if (cell == record.end())
                continue;
            found = true;
            // The cell must hold the value with its blanks exactly as typed, not split across
            // cells or rewrapped.
            EXPECT_TRUE(cell->contains(QString::fromUtf8(paper.longText)))
                << "as it was typed: " << cell->toStdString();
            // The next cell must exist and begin with the next column's text.
            EXPECT_TRUE(cell + 1 != record.end() && (cell + 1)->startsWith(next)) << record.join(u'|').toStdString();
            break;
        }
        // On failure the whole text export is printed to show where the value went.
        EXPECT_TRUE(found) << p->text.join(u'\n').toStdString();
    }
    // None of the eleven prints raised a box.
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
}

// Each test runs once per engine; engineName names the instances.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportsShipped, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
