// The card's printouts: the customer's balance built from a small accounting and exported to text by the
// report engine, and the debt letters with their two questions, their preview and their record. On both
// engines, with templates written by the tests and the engine's preview and designer replaced by recorders.
#include "SecondSession.h"
#include "SubscrFixture.h"
#include "TestSupport.h"
#include "dmuReports.h"
#include "frmuPeriod.h"
#include "frmuSelectLetterType.h"
#include "uCardActions.h"
#include "uCardPrints.h"
#include "WindowMessages.h"
#include "frmuCustomer.h"

#include "CodePage.h"
#include "DbSchema.h"
#include "FR_Class.h"
#include "FR_E_TXT.h"
#include "FR_Globals.h"
#include "FakeReportDesigner.h"
#include "MemTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture for the card's printouts. It builds the reports module over the base fixture's data
// modules and points it at a temporary template folder. It swaps the engine's preview for a
// recorder that exports to text, and the designer for one that cancels and records the report
// name.
class CardPrints : public SubscrFixture
{
protected:
    void SetUp() override
    {
        SubscrFixture::SetUp();
        // A fatal failure in the base SetUp ends here, so no reports module or hooks are set up
        // over a fixture that did not finish.
        if (HasFatalFailure())
            return;
        // The module is handed the base fixture's three data modules; TearDown resets it before
        // SubscrFixture::TearDown, so it never outlives them.
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        // The slash is appended so that folder plus a template name gives the same path as
        // m_templates.filePath, which the missing-template test compares against.
        m_reports->SetTemplateFolder(m_templates.path() + QLatin1Char('/'));
        // frEngine() is shared by every test, so the previous hook is kept here and put back in
        // TearDown.
        m_savedPreview = frEngine().ShowPreparedHook;
        // The preview's pages go to a text file through the engine's exporter, and its lines are kept.
        frEngine().ShowPreparedHook = [this](TfrReport &report) {
            // The exporter is driven without its dialog so the preview runs unattended.
            TfrTextExport txt;
            txt.ShowDialog = false;
            // Without page breaks the exported file holds only the bands' text, not page
            // separators.
            txt.PageBreaks = false;
            const QString file = m_templates.filePath(QStringLiteral("preview.txt"));
            // An ASSERT inside the lambda only returns from the lambda and records the failure;
            // control still goes back to the code under test.
            ASSERT_TRUE(report.ExportTo(&txt, file));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QStringList lines;
            // The export is CP1251 with CRLF line ends; each line is trimmed and blank lines
            // dropped, so a letter preview yields just e.g. "Абонент1", "Абонент2", "Абонент3".
            for (const QString &line : CP1251ToQString(f.readAll()).split(QStringLiteral("\r\n")))
                if (!line.trimmed().isEmpty())
                    lines << line.trimmed();
            // m_previews grows with every preview until a test clears it, while m_previewLines is
            // replaced and so holds only the last preview's lines.
            m_previews << report.objectName();
            m_previewLines = lines;
        };
        // The factory stays installed until TearDown resets the optional; every designer it makes
        // answers Cancel and, while shown, records the name of the engine's current report.
        m_designers.emplace([this](tarvik::test::FakeReportDesigner &designer) {
            designer.Result = mrCancel;
            designer.WhileShown
                = [this](tarvik::test::FakeReportDesigner &) { m_designed << frEngine().CurrentReport->objectName(); };
        });
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of SetUp: hook back, designer factory gone, reports
        // module released, then the base fixture.
        frEngine().ShowPreparedHook = m_savedPreview;
        m_designers.reset();
        m_reports.reset();
        SubscrFixture::TearDown();
    }

    // A template of one data band over the report dataset `source`, printing `line` once a row.
    void writeTemplate(const QString &name, const QString &source, const QString &line)
    {
        // writeTemplate builds a one-page report from scratch instead of shipping template files,
        // so each test states exactly which dataset and fields are printed.
        TfrReport r;
        TfrPage *page = r.Pages().GetPage(r.Pages().Add());
        page->Name = QStringLiteral("Page1");
        auto *band = new TfrBandView;
        band->SetBandType(btMasterData);
        band->Name = QStringLiteral("MasterData1");
        band->Left = 0;
        band->Top = 100;
        band->Width = 700;
        band->Height = 20;
        // FormatText names the report dataset the band iterates, e.g. "frDBDataSetcdsCustomer", so
        // the band repeats once per row of that dataset.
        band->FormatText = source;
        page->AddObject(band);
        auto *memo = new TfrMemoView;
        memo->Name = QStringLiteral("Line");
        memo->Left = 0;
        // The memo shares the band's Top and Height, so it lies inside the band and is printed
        // once for every row.
        memo->Top = 100;
        memo->Width = 700;
        memo->Height = 20;
        memo->Flags = 0;
        // The line's bracketed expressions are evaluated per row; "[SURNAME] [DEBT_SUM]" gives
        // e.g. "Абонент1 25".
        memo->Memo = QStringList { line };
        page->AddObject(memo);
        // Saved under `name` in the temporary folder, where the reports module looks for its
        // templates.
        r.SaveReportFile(m_templates.filePath(name));
    }

    // Stores one payment document and one payment sharing the key `id`, for service 10, dated at
    // midnight; the document number is the id as text, so id 1 prints as "1".
    void payment(int id, int cust, const QString &date, double sum)
    {
        // The cash desk the documents come from, stored with the first of them.
        exec(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) select 1, 'Касса' where not "
                            "exists (select 1 from ZOLT.PAYSOURCE where PAYSOURCE_ID = 1)"));
        // QString::arg on a double gives its shortest form, so 12.5 is written as 12.5 and 40 as
        // 40.
        exec(
            QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                           "values (%1, 1, '%1', '%2 00:00:00', %3)")
                .arg(id)
                .arg(date)
                .arg(sum));
        exec(
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (%1, %1, %2, 10, '%3 00:00:00', %4)")
                .arg(id)
                .arg(cust)
                .arg(date)
                .arg(sum));
    }

    // Holds the templates and preview.txt; the directory is removed when the fixture is destroyed.
    QTemporaryDir m_templates;
    std::unique_ptr<TdmReports> m_reports;
    std::function<void(TfrReport &)> m_savedPreview;
    // Kept in an optional so TearDown can remove the designer factory before the reports module
    // goes.
    std::optional<tarvik::test::FakeDesignerFactory> m_designers;
    QStringList m_previews, m_designed, m_previewLines;
};

// BalanceStartDate takes the contract date if present, else the first connection date, else the
// open month: (10 Jan, 5 Jan) gives 10 Jan, (none, 5 Jan) gives 5 Jan, (none, none) gives 1 Mar.
TEST_P(CardPrints, TheBalanceStartsAtTheContractElseTheFirstConnectionElseTheOpenMonth)
{
    const QDate acc(2024, 3, 1);
    const QVariant none;
    EXPECT_EQ(BalanceStartDate(QDate(2024, 1, 10), QDate(2024, 1, 5), acc), QDate(2024, 1, 10));
    EXPECT_EQ(BalanceStartDate(none, QDate(2024, 1, 5), acc), QDate(2024, 1, 5));
    EXPECT_EQ(BalanceStartDate(none, none, acc), acc);
}

TEST_P(CardPrints, TheBalanceReportShowsTheStatementGroupByGroupIncomeBesideCharges)
{
    // Five fields separated by "|" mirror the statement's columns: group, income text and sum,
    // charge text and sum.
    writeTemplate(QStringLiteral("CustomerBalance.frf"), QStringLiteral("frDBDataSetmdsBalanceReport"),
        QStringLiteral("[Group_Descr]|[IN_DESCR]|[IN_SUM]|[OUT_DESCR]|[OUT_SUM]"));
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    payment(1, 1, QStringLiteral("2024-02-29"), 40);
    payment(2, 1, QStringLiteral("2024-03-05"), 7);
    // The payment of March waits in the queue: the balance works the queue off first.
    fullRecalc(1);
    exec(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) values (1, '2024-03-01 00:00:00')"));
    openOn(1);
    ShowCustomerBalance(false);
    EXPECT_EQ(m_previews, QStringList { QStringLiteral("frCustomerBalance") });
    // January: nothing owed coming in, 22 days of 31 at 31 and the connection at 5. February: 27 owed coming in,
    // 31 charged, 40 paid. March, the open month, is not charged before its close: 18 owed coming in, 7 paid.
    // A side that has run out shows an empty text and 0.
    EXPECT_EQ(s(m_previewLines.join(QLatin1Char('\n'))),
        s(QStringList {
            QStringLiteral("Январь 2024 г.  Вх. долг = 0||0|ТВ (с: 10.01.2024 по: 31.01.2024)|22"),
            QStringLiteral("||0|За услуги подключения|5"),
            QStringLiteral("Февраль 2024 г.  Вх. долг = 27|ТВ 29.02.2024|40|ТВ (за Февраль 2024 г.)|31"),
            QStringLiteral("Март 2024 г.  Вх. долг = 18|ТВ 05.03.2024|7||0"),
        }
                .join(QLatin1Char('\n'))));
    // The queue row inserted above is gone, showing the balance worked the queue off before
    // building the statement.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
    // The streamed string after << is printed only when the check fails.
    EXPECT_FALSE(m_dmr->mdsBalanceReport()->Active()) << "the statement's datasets are closed afterwards";

    // With true the same report opens in the designer instead of the preview; the fake designer
    // records its name and cancels.
    ShowCustomerBalance(true);
    EXPECT_EQ(m_designed, QStringList { QStringLiteral("frCustomerBalance") });
}

// The same user on two workplaces shows two customers' balances at the same moment: the other builds customer 2's
// statement while this one is half-way through customer 1's. Each shows its own customer's statement whole, instead
// of the other's lines mixed into it (the other's build deleted the user's lines under this one).
TEST_P(CardPrints, TwoWorkplacesOfOneUserShowingBalancesAtOnceEachShowItsOwnCustomer)
{
    // Customer 1 gets the same accounting as in the previous test; customer 2 gets only a payment
    // of 15 on 10 Feb.
    writeTemplate(QStringLiteral("CustomerBalance.frf"), QStringLiteral("frDBDataSetmdsBalanceReport"),
        QStringLiteral("[Group_Descr]|[IN_DESCR]|[IN_SUM]|[OUT_DESCR]|[OUT_SUM]"));
    customer(1);
    customer(2);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    payment(1, 1, QStringLiteral("2024-02-29"), 40);
    payment(2, 2, QStringLiteral("2024-02-10"), 15);
    fullRecalc(1);
    fullRecalc(2);
    openOn(1);
    // A second logon with the same data, standing for the same user's other workplace.
    SecondSession other(m_data);
    ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
    QStringList otherLines;
    // While this connection is held after its insert into TMP_CUST_BALANCE, the other session
    // builds customer 2's statement and collects the description of every income and charge line,
    // group by group.
    holdAfter(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE"), [&] {
        other.start([&](TDMR &session) {
            ASSERT_TRUE(session.FillCustBalance(2, 0, QDate(2024, 3, 1), QDate(2024, 1, 10), [&] {
                TKyv_ADODataSet *groups = session.odsBalanceGroup();
                groups->Open();
                for (groups->First(); !groups->Eof(); groups->Next())
                    for (TKyv_ADODataSet *lines : { session.odsBalanceIncome(), session.odsBalanceOutgo() })
                        for (lines->First(); !lines->Eof(); lines->Next())
                            otherLines << lines->FieldByName(QStringLiteral("DESCR"))->AsString();
                groups->Close();
            }));
        });
        // The other session must have finished or be waiting before this one is let go, so the two
        // builds really overlap.
        EXPECT_TRUE(other.doneOrWaiting());
    });
    ShowCustomerBalance(false);
    // The other session has finished by the time this one's preview is done, and without an error.
    ASSERT_TRUE(other.finished());
    EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();
    EXPECT_EQ(s(m_previewLines.join(QLatin1Char('\n'))),
        s(QStringList {
            QStringLiteral("Январь 2024 г.  Вх. долг = 0||0|ТВ (с: 10.01.2024 по: 31.01.2024)|22"),
            QStringLiteral("||0|За услуги подключения|5"),
            QStringLiteral("Февраль 2024 г.  Вх. долг = 27|ТВ 29.02.2024|40|ТВ (за Февраль 2024 г.)|31"),
        }
                .join(QLatin1Char('\n'))));
    // Customer 2's statement holds only its own payment line; none of customer 1's lines appear in
    // it.
    EXPECT_EQ(s(otherLines.join(QLatin1Char('\n'))), "ТВ 10.02.2024");
}

// One pass of the letters test: whether the period and type dialogs are accepted, the letter type
// chosen, the answer to the record question, whether a preview is expected and how many rows
// CUSTLETTER should then hold.
struct LetterCase
{
    const char *label;
    bool periodChosen, typeChosen;
    int type;
    TModalResult record;
    bool printed;
    int recorded;
};

// Templates exist for types 0 to 2 and print each customer's surname. Type 0 answered Yes records
// nothing, type 2 answered No records nothing, and either cancellation prints nothing. Type 1
// answered Yes records all three customers.
TEST_P(CardPrints, LettersArePrintedWhenBothQuestionsAreAnsweredAndRecordedOnlyOnYesForARealLetter)
{
    for (int type = 0; type <= 2; ++type)
        writeTemplate(LetterTemplateName(type), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[SURNAME]"));
    for (int id = 1; id <= 3; ++id)
        customer(id);
    // The card is on customer 2, yet every previewed case lists all three customers, so the
    // letters cover the whole list rather than the open customer.
    openOn(2);
    const LetterCase cases[] = {
        { "debt statement", true, true, 0, mrYes, true, 0 },
        { "not to be recorded", true, true, 2, mrNo, true, 0 },
        { "period cancelled", false, true, 2, mrYes, false, 0 },
        { "type cancelled", true, false, 2, mrYes, false, 0 },
        { "recorded", true, true, 1, mrYes, true, 3 },
    };
    for (const LetterCase &c : cases) {
        // Each case starts with no letters, no previews and no messages, and queues its own answer
        // to the record question.
        exec(QStringLiteral("delete from ZOLT.CUSTLETTER"));
        m_previews.clear();
        m_previewLines.clear();
        m_messages.requests.clear();
        m_messages.answer(c.record);
        bool typeAsked = false;
        auto period = answer<TfrmPeriod>([&](TfrmPeriod *d) {
            d->SetPeriod(QDate(2024, 3, 1), QDate(2024, 3, 31));
            (c.periodChosen ? d->btnOk : d->btnCancel)->click();
        });
        // The type question is answered through this callback: it writes the chosen type into
        // LetterTypeId3 of mdTempCFG and returns whether it was accepted.
        PrintCustomerLetters(false, [&] {
            typeAsked = true;
            m_dm->mdTempCFG()->Edit();
            m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"))->SetValue(c.type);
            return c.typeChosen;
        });
        // Both questions are put in every case, even when the period was cancelled.
        EXPECT_TRUE(period.ran() && typeAsked) << c.label << ": both questions are put";
        EXPECT_EQ(!m_previews.isEmpty(), c.printed) << c.label;
        if (c.printed) {
            EXPECT_EQ(m_previewLines,
                QStringList({ QStringLiteral("Абонент1"), QStringLiteral("Абонент2"), QStringLiteral("Абонент3") }))
                << c.label;
            EXPECT_EQ(s(m_messages.requests.value(0).text), "Занести информацию по письмам в базу данных ?");
        } else {
            // Without a preview the record question is never asked, so the queued answer stays
            // unused.
            EXPECT_TRUE(m_messages.requests.isEmpty()) << c.label;
        }
        // Counted through the other session's connection, so the letters must be visible outside
        // this one.
        EXPECT_EQ(m_other->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTLETTER")).toInt(),
            c.recorded)
            << c.label;
    }
    // The period chosen in the dialog is kept in mdTempCFG after the letters are done.
    EXPECT_EQ(m_dm->mdTempCFG()->FieldByName(QStringLiteral("PeriodFrom"))->Value().toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(m_dm->mdTempCFG()->FieldByName(QStringLiteral("PeriodTo"))->Value().toDate(), QDate(2024, 3, 31));

    // The recorded letters: one a customer, the type, the period's start, keys handed out by the sequence.
    QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
        "select CUSTOMER_ID, CUSTLETTERID, LETTERTYPEID, CUSTLETTERDATE from ZOLT.CUSTLETTER order by CUSTOMER_ID"));
    QList<qint64> ids;
    for (int cust = 1; cust <= 3; ++cust) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), cust);
        ids << q.value(1).toLongLong();
        EXPECT_EQ(q.value(2).toInt(), 1);
        EXPECT_EQ(q.value(3).toDateTime().date(), QDate(2024, 3, 1));
    }
    QVariant next;
    // The sequence's next value lies just past the three recorded keys: if it returns 104, the
    // letters took 101, 102 and 103, in customer order.
    ASSERT_TRUE(m_dmr->GetNextSeqValue(DbSchema::LetterSequence, next));
    EXPECT_EQ(ids, QList<qint64>({ next.toLongLong() - 3, next.toLongLong() - 2, next.toLongLong() - 1 }));
}

// With the designer the period and type are still asked, but the letter report is only opened for
// design: no preview, no record question, no rows.
TEST_P(CardPrints, TheLettersDesignerAsksTheSameQuestionsAndRecordsNothing)
{
    writeTemplate(LetterTemplateName(2), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[SURNAME]"));
    customer(1);
    openOn(1);
    auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
    PrintCustomerLetters(true, [this] {
        m_dm->mdTempCFG()->Edit();
        m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"))->SetValue(2);
        return true;
    });
    EXPECT_EQ(m_designed, QStringList { QStringLiteral("frRepCusLetters") });
    EXPECT_TRUE(m_previews.isEmpty());
    EXPECT_TRUE(m_messages.requests.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.CUSTLETTER")).toInt(), 0);
}

// Type 3 has no template written, so the operator is told the full path of CustLetters3.frf and
// nothing is previewed or stored.
TEST_P(CardPrints, ALetterWithoutItsTemplateIsReportedAndNeitherShownNorRecorded)
{
    customer(1);
    openOn(1);
    m_messages.answer(mrYes);
    auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
    PrintCustomerLetters(false, [this] {
        m_dm->mdTempCFG()->Edit();
        m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"))->SetValue(3);
        return true;
    });
    EXPECT_TRUE(m_previews.isEmpty());
    EXPECT_EQ(s(m_messages.lastText()),
        s(QStringLiteral("Не найден шаблон отчета ") + m_templates.filePath(QStringLiteral("CustLetters3.frf"))));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.CUSTLETTER")).toInt(), 0);
}

// The first queued answer closes the engine's error box; the second is there for a record question
// that must not come, which the check that exactly one message was shown confirms.
TEST_P(CardPrints, ALetterTemplateThatCannotBeBuiltIsToldAndNoLetterIsRecorded)
{
    // A template the operator edited into an expression that lacks its second operand.
    writeTemplate(LetterTemplateName(1), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[[SURNAME] +]"));
    customer(1);
    customer(2);
    openOn(1);
    m_messages.answer(mrOk);
    m_messages.answer(mrYes);
    auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
    PrintCustomerLetters(false, [this] {
        m_dm->mdTempCFG()->Edit();
        m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"))->SetValue(1);
        return true;
    });
    // The engine's box names the expression; no letter is offered for recording, as none was printed.
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("[[SURNAME] +]")))
        << s(m_messages.requests[0].text);
    EXPECT_EQ(m_messages.requests.size(), 1) << s(m_messages.lastText());
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.CUSTLETTER")).toInt(), 0);
}

// From the card the type is asked through TfrmSelectLetterType instead of a callback; index 2 is
// picked, and No to recording keeps CUSTLETTER empty across both passes.
TEST_P(CardPrints, TheCardAsksTheLetterTypeInItsDialogAndPrintsNothingWhenItIsCancelled)
{
    writeTemplate(LetterTemplateName(2), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[SURNAME]"));
    customer(1);
    openOn(1);
    for (const bool chosen : { false, true }) {
        m_previews.clear();
        m_messages.answer(mrNo);
        auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
        auto type = answer<TfrmSelectLetterType>([chosen](TfrmSelectLetterType *d) {
            d->cbLetterType->setCurrentIndex(2);
            (chosen ? d->btnOk : d->btnCancel)->click();
        });
        CardPrintLetter(nullptr, false);
        EXPECT_TRUE(type.ran());
        EXPECT_EQ(m_previews.isEmpty(), !chosen);
    }
}

// One of the customer's documents: how to print or design it, its template file, dataset and line,
// the report name the engine shows, and the lines expected in its preview.
struct DocumentCase
{
    const char *label;
    std::function<void(bool)> print;
    const char *file, *source, *line;
    const char *report;
    QStringList lines;
};

// The card is on customer 2 with one payment of 12.5. The contract and order print only that
// customer, the receipt and the selection print both, and the cash order prints the current
// payment of odsCustPayment, which must be open first.
TEST_P(CardPrints, TheCustomersDocumentsArePreviewedOrDesignedWithTheirTemplateAndData)
{
    customer(1);
    customer(2);
    payment(1, 2, QStringLiteral("2024-03-05"), 12.5);
    openOn(2);
    TKyv_ADODataSet *payments = m_cust->ServerDataSet(QStringLiteral("odsCustPayment"));
    payments->Open();
    const DocumentCase cases[] = {
        { "contract", PrintCustomerContract, "Contract.frf", "frDBDataSetodsContract", "[SURNAME]", "frReportContract",
            { QStringLiteral("Абонент2") } },
        { "order", PrintCustomerRequest, "Request.frf", "frDBDataSetodsContract", "[SURNAME]", "frReportContract",
            { QStringLiteral("Абонент2") } },
        { "receipt", [](bool design) { PrintCustomerKvit(design); }, "PayKvit.frf", "frDBDataSetcdsCustomer",
            "[SURNAME]", "frReportCustPayKvit", { QStringLiteral("Абонент1"), QStringLiteral("Абонент2") } },
        { "cash order", PrintCustomerPaymentKO1, "PayDocKO1.frf", "frDBDataSetodsPayDocPaymentKO1",
            "[PAY_DOC_NO] [PAY_SUM]", "frReportPayDocKO1", { QStringLiteral("1 12.5") } },
        { "selection", [](bool design) { PrintCustomersReport(design); }, "ВыборкаПоКлиентам.frf",
            "frDBDataSetcdsCustomer", "[SURNAME]", "frRepCustomers",
            { QStringLiteral("Абонент1"), QStringLiteral("Абонент2") } },
    };
    for (const DocumentCase &c : cases) {
        // The selection's file name is not Latin-1, so file names are read as UTF-8 while sources
        // and lines are Latin-1.
        writeTemplate(QString::fromUtf8(c.file), QString::fromLatin1(c.source), QString::fromLatin1(c.line));
        m_previews.clear();
        m_designed.clear();
        c.print(false);
        EXPECT_EQ(m_previews, QStringList { QString::fromLatin1(c.report) }) << c.label;
        EXPECT_EQ(m_previewLines, c.lines) << c.label;
        c.print(true);
        EXPECT_EQ(m_designed, QStringList { QString::fromLatin1(c.report) }) << c.label;
    }

    // Without a payment there is no cash order.
    exec(QStringLiteral("delete from ZOLT.PAYMENT"));
    // Reopening the payments dataset after the delete leaves it without a current payment, so the
    // cash order then shows no preview at all.
    payments->Close();
    payments->Open();
    m_previews.clear();
    PrintCustomerPaymentKO1(false);
    EXPECT_TRUE(m_previews.isEmpty());
}

// Every CardPrints test runs once on SQLite and once on PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(
    CardPrints, CardPrints, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// Letters printed from the customer window while other workplaces store payments.
class ConcurrencyCardPrints : public CardPrints
{
};

// The list was read when the window opened; a cashier on another workplace has stored 15.00 of the first customer's
// 40.00 since, and its queue row waits for the next queue run. The letters printed from the window state 25.00.
TEST_P(ConcurrencyCardPrints, LettersStateTheDebtsOfPaymentsStoredOnAnotherWorkplaceSinceTheListWasRead)
{
    writeTemplate(
        LetterTemplateName(0), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[SURNAME] [DEBT_SUM]"));
    for (int id = 1; id <= 2; ++id)
        customer(id);
    // Customer 1 starts owing 40, and recalculating all customers for March sets the debts the
    // list will read.
    exec(QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = 40 where CUSTOMER_ID = 1"));
    const QDate march(2024, 3, 1);
    m_dmr->RecalcAllCustomers(march, 0);
    auto form = std::make_unique<TfrmCustomer>();
    // The unique_ptr owns the window, so deleting on close is turned off to avoid a second delete.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // AMRunQuery with 1 makes the window load its customer list, which must be active before the
    // other workplace acts.
    SendMessage(form.get(), AMRunQuery, 1, 0);
    ASSERT_TRUE(customers()->Active());

    int paymentId = 0;
    // The other session stores 15 for customer 1 against the register pay source, dated 14 Mar in
    // the March period; 40 less 15 leaves the 25 the letters must state.
    ASSERT_TRUE(m_other->newSingleCustomerPayment(1, DbSchema::RegisterPaySourceId, paymentId, QString(), 15.0,
        QDate(2024, 3, 14), QStringLiteral("7"), -1, march))
        << m_other->LastCommandError().toStdString();

    m_messages.answer(mrNo);
    auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
    auto type = answer<TfrmSelectLetterType>([](TfrmSelectLetterType *d) {
        d->cbLetterType->setCurrentIndex(0);
        d->btnOk->click();
    });
    // The window's own print action puts both dialogs; the period and type are accepted and No to
    // recording stores no letters.
    form->actPrintLetter->trigger();
    EXPECT_TRUE(period.ran() && type.ran());
    EXPECT_EQ(m_previewLines, QStringList({ QStringLiteral("Абонент1 25"), QStringLiteral("Абонент2 0") }));
    // The stored debt of customer 1 is now 25 as well, not just the figure printed.
    EXPECT_EQ(value(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toDouble(), 25.0);
    form.reset();
    // Destroying the window can post deferred deletes; flushing them here keeps them from running
    // into the next test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Another workplace deletes the second of three customers while the letters' preview is looked over: the letters
// are recorded for the two still in the card index, none for no one, and the operator is told of the one left out.
TEST_P(ConcurrencyCardPrints, ALetterForACustomerDeletedWhileThePreviewWasShownIsNotRecorded)
{
    writeTemplate(LetterTemplateName(1), QStringLiteral("frDBDataSetcdsCustomer"), QStringLiteral("[SURNAME]"));
    for (int id = 1; id <= 3; ++id)
        customer(id);
    openOn(1);
    // The recording hook is wrapped: the preview is recorded first, then the other workplace
    // deletes customer 2 while the preview counts as shown.
    const auto preview = frEngine().ShowPreparedHook;
    frEngine().ShowPreparedHook = [&](TfrReport &report) {
        preview(report);
        EXPECT_TRUE(m_other->DeleteCustomer(2)) << m_other->LastCommandError().toStdString();
    };
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    auto period = answer<TfrmPeriod>([](TfrmPeriod *d) { d->btnOk->click(); });
    PrintCustomerLetters(false, [this] {
        m_dm->mdTempCFG()->Edit();
        m_dm->mdTempCFG()->FieldByName(QStringLiteral("LetterTypeId3"))->SetValue(1);
        return true;
    });
    // The preview was built before the delete, so it still lists all three customers.
    EXPECT_EQ(m_previewLines,
        QStringList({ QStringLiteral("Абонент1"), QStringLiteral("Абонент2"), QStringLiteral("Абонент3") }));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.CUSTLETTER where CUSTOMER_ID in (1, 3)")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.CUSTLETTER")).toInt(), 2) << "no letter for no one";
    // Two messages: the record question answered Yes, then a warning counting the one customer
    // left out.
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_EQ(m_messages.requests[1].type, mtWarning);
    EXPECT_EQ(
        s(m_messages.lastText()), "Письма не занесены для 1 клиент(ов): их записи удалены на другом рабочем месте");
}

// The concurrency tests run on both engines too, under the Concurrency prefix.
INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyCardPrints, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
