/*
 * Runs the reports module over one seeded customer with one payment, on both engines, and checks
 * what the fixture's recorders caught. The fixture's preview and designer hooks push one
 * ShownReport into `shown` for each preview or designer the module opens, and every box the module
 * raises lands in `messages.requests`. Each test therefore calls a module method and then reads
 * those two lists. The tests cover how template paths follow the report locale, the cash order's
 * computed fields, and how each print or design command loads its template with its single
 * parameter. They also cover absent and unreadable templates, how the balance statement lays out
 * its rows, the period texts, and whether the shipped templates match the generator's output.
 */
#include "ReportsFixture.h"

#include "MemTable.h"
#include "uReportTemplates.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Adds the seed rows that every case refers to by id: customer 31, document 41 and payment 51.
class ReportsModule : public ReportsFixture
{
protected:
    // House 7 is not inserted here, so the address the tests expect ("Лесная  д.14 кв.5") comes
    // from the base fixture's data.
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // If the base fixture failed fatally, the connection may not be usable, so nothing is
        // seeded and the test body sees the failure.
        if (HasFatalFailure())
            return;
        // Customer 123 in flat 5 of Лесная 14, and a payment of 1234.50 to it.
        exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, INITIALS, "
                            "FIRSTNAME, MIDLENAME, CONTRACT_NO, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (31, "
                            "'123', 7, '5', 'Петров', 'П.С.', 'Петр', 'Сергеевич', 'Д-17', '4712-12-31 00:00:00', 0, "
                            "0, 1)"));
        // The document's PAYSOURCE_ID refers to this source, so it is inserted first.
        exec(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"));
        // The document sum equals its single payment's sum (1234.5), which is the sum the cash
        // order spells out in words.
        exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, "
                            "PAY_DOC_SUM) values (41, 1, '77', '2016-03-02 00:00:00', 1234.5)"));
        exec(QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, "
                            "PAY_SUM) values (51, 41, 31, -1, '2016-03-02 00:00:00', 1234.5)"));
    }

    // Writes REPORT_LOCALE and reloads the main configuration, so that the path getters called
    // afterwards see the new locale.
    void setLocale(int locale)
    {
        // Updates every row of MAIN_CFG; the statement has no WHERE clause.
        exec(QStringLiteral("update ZOLT.MAIN_CFG set REPORT_LOCALE = %1").arg(locale));
        m_dm->OpenMainCFG(true);
    }

    // Creates an empty file, along with any folders on its path, so that a localised template
    // counts as present.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // ASSERT only leaves this helper; the calling test goes on, with the failure already
        // recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

// Locale 1 picks the "uh/" file only when that file exists. Receipt, Request and PayDocKO1 have no
// such file here, so they fall back to the plain name. Locales 0 and 2 ignore the "uh/" files even
// though they are present.
TEST_P(ReportsModule, DocumentPathsTakeTheLocalisedVariantOnlyWithLocaleOneAndTheFilePresent)
{
    // A fresh empty folder, so that only the two files touched below exist in it.
    QTemporaryDir dir;
    m_reports->SetTemplateFolder(dir.path());
    // The expected paths are built on the folder with one trailing slash, which is how the module
    // joins folder and file name.
    const QString folder = dir.path() + QLatin1Char('/');
    touch(folder + QStringLiteral("uh/Contract.frf"));
    touch(folder + QStringLiteral("uh/PayKvit.frf"));
    struct Case
    {
        int locale;
        // A pointer to a const member getter, called through ->* on the module so that one table
        // can drive every getter.
        QString (TdmReports::*path)() const;
        const char *want;
    } cases[] = {
        { 1, &TdmReports::getContractPath, "uh/Contract.frf" },
        { 1, &TdmReports::getPayKvitPath, "uh/PayKvit.frf" },
        { 1, &TdmReports::getReceiptPath, "Receipt.frf" }, // no localised file
        { 1, &TdmReports::getRequestPath, "Request.frf" },
        { 1, &TdmReports::getPayDocKO1Path, "PayDocKO1.frf" },
        { 0, &TdmReports::getContractPath, "Contract.frf" },
        { 0, &TdmReports::getPayKvitPath, "PayKvit.frf" },
        { 2, &TdmReports::getContractPath, "Contract.frf" },
        { 2, &TdmReports::getPayKvitPath, "PayKvit.frf" },
    };
    // Each case sets its own locale before calling its getter, so the order of the cases does not
    // matter.
    for (const Case &c : cases) {
        setLocale(c.locale);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ((m_reports.get()->*c.path)().toStdString(), (folder + QString::fromLatin1(c.want)).toStdString())
            << "locale " << c.locale;
    }

    // Without a folder of its own the module takes the installation's: "bin" becomes "fr_forms".
    m_reports->SetTemplateFolder(QString());
    // The expected folder is derived the same way the module must derive it: from the
    // application's own directory.
    QString installed = TProgramFolders::from(QCoreApplication::applicationDirPath()).reportsFolder;
    // TemplateFolder() is expected with a trailing slash, so one is added when reportsFolder lacks
    // it.
    if (!installed.endsWith(QLatin1Char('/')))
        installed += QLatin1Char('/');
    EXPECT_EQ(m_reports->TemplateFolder(), installed);
    EXPECT_EQ(m_reports->TemplatePath(QStringLiteral("Tickets.frf")), installed + QStringLiteral("Tickets.frf"));
}

// The noun follows the last digits of the sum: 1 and 21 take "рубль", while 11 and 105 take
// "рублей". Kopecks always print as two digits ("00").
TEST_P(ReportsModule, CashOrderCarriesTheSumInWordsAndTheSktAccount)
{
    const struct
    {
        double sum;
        const char *words;
    } sums[] = {
        { 1234.50, "Одна тысяча двести тридцать четыре рубля 50 копеек" },
        { 1, "Один рубль 00 копеек" },
        { 21, "Двадцать один рубль 00 копеек" },
        { 11, "Одиннадцать рублей 00 копеек" },
        { 105, "Сто пять рублей 00 копеек" },
    };
    for (const auto &s : sums)
        EXPECT_EQ(PaymentSumInWords(s.sum).toStdString(), s.words) << s.sum;
    // The account number printed on the order is the customer's account with "SKT" in front: "123"
    // becomes "SKT123".
    EXPECT_EQ(SktAccountText(QStringLiteral("123")), QStringLiteral("SKT123"));

    // The KO1 dataset is opened directly on payment 51, so that the computed fields are checked
    // before any template is involved.
    TKyv_ADODataSet *ko1 = m_reports->odsPayDocPaymentKO1();
    ko1->Params().ParamByName(QStringLiteral("P_PAYMENT_ID")).SetValue(51);
    ko1->Open();
    ASSERT_EQ(ko1->RecordCount(), 1);
    EXPECT_EQ(ko1->FieldByName(QStringLiteral("C_SUM_LINE"))->AsString(),
        QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 копеек"));
    EXPECT_EQ(ko1->FieldByName(QStringLiteral("C_SKT_ACCOUNT_NO"))->AsString(), QStringLiteral("SKT123"));
    // Surname and initials are followed by exactly two blanks before "Л/С:".
    EXPECT_EQ(ko1->FieldByName(QStringLiteral("CUST_DESCR"))->AsString(), QStringLiteral("Петров П.С.  Л/С:123"));
    // The street and "д." are also separated by two blanks, and the same string is expected from
    // the contract prints below.
    EXPECT_EQ(ko1->FieldByName(QStringLiteral("HOUSE_INFO"))->AsString(), QStringLiteral("Лесная  д.14 кв.5"));
    ko1->Close();

    // The shipped template prints them.
    m_reports->printPayDocKO1(51);
    // The hook records exactly one preview. On failure, the last box text usually says why nothing
    // was shown.
    ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
    // The text export's lines are joined, so a value is found whichever line it landed on.
    const QString text = shown[0].text.join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("SKT123"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 копеек"))) << text.toStdString();
}

// Request uses the same report component as Contract but a different template file, so the
// component name alone does not tell them apart. A print is expected as a non-modal MDI preview
// and a design as a modal window that is not MDI.
TEST_P(ReportsModule, EachPrintAndDesignLoadsItsTemplateWithItsOneParameter)
{
    const struct
    {
        void (TdmReports::*operation)(const QVariant &);
        int id;
        const char *report;
        const char *templateName;
        const char *param;
        bool designer;
    } cases[] = {
        { &TdmReports::printPayDocKO1, 51, "frReportPayDocKO1", "PayDocKO1.frf", "P_PAYMENT_ID=51", false },
        { &TdmReports::designPayDocKO1, 51, "frReportPayDocKO1", "PayDocKO1.frf", "P_PAYMENT_ID=51", true },
        { &TdmReports::printContract, 31, "frReportContract", "Contract.frf", "P_CUSTOMER_ID=31", false },
        { &TdmReports::designContract, 31, "frReportContract", "Contract.frf", "P_CUSTOMER_ID=31", true },
        { &TdmReports::printReceipt, 31, "frReportReceipt", "Receipt.frf", "P_CUSTOMER_ID=31", false },
        { &TdmReports::designReceipt, 31, "frReportReceipt", "Receipt.frf", "P_CUSTOMER_ID=31", true },
        { &TdmReports::printRequest, 31, "frReportContract", "Request.frf", "P_CUSTOMER_ID=31", false },
        { &TdmReports::designRequest, 31, "frReportContract", "Request.frf", "P_CUSTOMER_ID=31", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.templateName + (c.designer ? " design" : " print"));
        // Cleared per case, so `shown[0]` is always this case's report.
        shown.clear();
        (m_reports.get()->*c.operation)(c.id);
        ASSERT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        const ShownReport &r = shown[0];
        EXPECT_EQ(r.report, QString::fromLatin1(c.report));
        EXPECT_EQ(r.fileName, m_reports->TemplatePath(QString::fromUtf8(c.templateName)));
        // Exactly one parameter, NAME=value; any other parameter left on the dataset would fail
        // this.
        EXPECT_EQ(r.params, QStringList { QString::fromLatin1(c.param) });
        EXPECT_EQ(r.designer, c.designer);
        EXPECT_EQ(r.mdi, !c.designer) << "print: MDI preview; design: not MDI";
        EXPECT_EQ(r.modal, c.designer) << "print: not modal; design: modal";
        // Only the customer-based prints (id 31) carry the address; the cash order's text is
        // checked in its own test.
        if (!c.designer && c.id == 31) {
            EXPECT_TRUE(r.text.join(u'\n').contains(QStringLiteral("Лесная  д.14 кв.5")))
                << r.text.join(u'\n').toStdString();
        }
    }
    // No box at all across the eight commands.
    EXPECT_TRUE(messages.requests.isEmpty());
}

// In an empty folder both commands fail before showing anything. One error box is raised per
// command, in call order, each naming the full path it looked for.
TEST_P(ReportsModule, MissingDocumentTemplateIsReportedAndNeitherPreviewNorDesignerOpens)
{
    QTemporaryDir dir;
    m_reports->SetTemplateFolder(dir.path());
    m_reports->printContract(31);
    m_reports->designReceipt(31);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(messages.requests.size(), 2);
    // The folder was given without a trailing slash, and the message shows "/" added before the
    // file name.
    EXPECT_EQ(messages.requests[0].text,
        QStringLiteral("Не найден шаблон отчета ") + dir.path() + QStringLiteral("/Contract.frf"));
    EXPECT_EQ(messages.requests[0].type, mtError);
    EXPECT_EQ(messages.requests[1].text,
        QStringLiteral("Не найден шаблон отчета ") + dir.path() + QStringLiteral("/Receipt.frf"));
}

// The first print loads the shipped contract into the component. Pointing the module at a folder
// whose Contract.frf is garbage must then show nothing, rather than previewing the template still
// held from before.
TEST_P(ReportsModule, UnreadableTemplateIsNotReplacedByTheOneHeldBefore)
{
    m_reports->printContract(31);
    ASSERT_EQ(shown.size(), 1u);
    QTemporaryDir dir;
    m_reports->SetTemplateFolder(dir.path());
    QFile broken(dir.filePath(QStringLiteral("Contract.frf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a template");
    broken.close();
    shown.clear();
    m_reports->printContract(31);
    EXPECT_TRUE(shown.empty()) << "the contract template loaded before is not previewed instead";
    // The single box is the engine's; the module adds none of its own here.
    EXPECT_EQ(messages.requests.size(), 1) << "the engine says the file could not be read";
}

// Incomes and charges of one group are paired row by row, and the group takes as many rows as its
// longer side. January has 3 incomes and 1 charge, so it gets 3 rows; February has 1 income and 2
// charges, so it gets 2 rows. The group caption appears only on a group's first row, and a side
// with no entry reads empty with sum 0.
TEST_P(ReportsModule, BalanceGroupTakesTheRowsOfItsLongerSide)
{
    // The current user's id. Only this user's rows of TMP_CUST_BALANCE are laid out.
    const double user = m_dmr->UserId();
    const struct
    {
        int group;
        const char *groupDescr;
        int sign; // 1 income, 0 charge
        const char *descr;
        double sum;
    } lines[] = {
        { 1, "Январь 2016 г.", 1, "Оплата 05.01", 100 },
        { 1, "Январь 2016 г.", 0, "Абонплата", -310 },
        { 1, "Январь 2016 г.", 1, "Оплата 10.01", 50 },
        { 1, "Январь 2016 г.", 1, "Оплата 20.01", 25.5 },
        { 2, "Февраль 2016 г.", 0, "Абонплата", -290 },
        { 2, "Февраль 2016 г.", 1, "Оплата 03.02", 200 },
        { 2, "Февраль 2016 г.", 0, "Подключение", -50 },
    };
    // The row ids are 1 to 7, so they cannot collide with id 99 used below.
    int id = 1;
    for (const auto &l : lines)
        exec(QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE (TMP_CUST_BALANCE_ID, CUSTOMER_ID, USER_ID, GROUP_ID, "
                            "GROUP_DESCR, SUM_VAL, SUM_SGN, DESCR) values (%1, 31, %2, %3, '%4', %5, %6, '%7')")
                 .arg(id++)
                 .arg(user)
                 .arg(l.group)
                 .arg(QString::fromUtf8(l.groupDescr))
                 .arg(l.sum)
                 .arg(l.sign)
                 .arg(QString::fromUtf8(l.descr)));
    // Another user's statement is not laid out.
    exec(QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE (TMP_CUST_BALANCE_ID, CUSTOMER_ID, USER_ID, GROUP_ID, "
                        "GROUP_DESCR, SUM_VAL, SUM_SGN, DESCR) values (99, 31, %1, 1, 'Чужое', 1, 1, 'Чужое')")
             .arg(user + 1));

    // Fills mdsBalanceReport from the TMP_CUST_BALANCE rows of the current user.
    m_reports->prepareCustomerBalanceReport();
    TMemTable *out = m_dmr->mdsBalanceReport();
    QStringList rows;
    // Each output row is flattened to "group|income text|income|charge text|charge", so one string
    // comparison checks both the layout and the order.
    for (out->First(); !out->Eof(); out->Next())
        rows << QStringList { out->FieldByName(QStringLiteral("Group_Descr"))->AsString(),
            out->FieldByName(QStringLiteral("IN_DESCR"))->AsString(),
            QString::number(out->FieldByName(QStringLiteral("IN_SUM"))->AsFloat()),
            out->FieldByName(QStringLiteral("OUT_DESCR"))->AsString(),
            QString::number(out->FieldByName(QStringLiteral("OUT_SUM"))->AsFloat()) }
                    .join(u'|');
    EXPECT_EQ(rows.join(u'\n').toStdString(),
        QStringList({
                        "Январь 2016 г.|Оплата 05.01|100|Абонплата|-310",
                        "|Оплата 10.01|50||0",
                        "|Оплата 20.01|25.5||0",
                        "Февраль 2016 г.|Оплата 03.02|200|Абонплата|-290",
                        "||0|Подключение|-50",
                    })
            .join(u'\n')
            .toStdString());

    // The shipped template prints the laid-out rows with their totals.
    ASSERT_TRUE(m_reports->ShowReport(
        m_reports->frCustomerBalance(), QStringLiteral("CustomerBalance.frf"), TReportShow::MDIPreview));
    // The template is previewed over the laid-out rows.
    ASSERT_EQ(shown.size(), 1u);
    const QStringList &text = shown[0].text;
    // Three header lines, five rows and a totals line make at least 9 lines.
    ASSERT_GE(text.size(), 9);
    // The title, whose statement it is, the captions, then the rows.
    EXPECT_EQ(text[3].simplified(), QStringLiteral("Январь 2016 г. Оплата 05.01 100 Абонплата -310"));
    // The totals: incomes 100+50+25.5+200 = 375.5 and charges −310−290−50 = −650. The other user's
    // row is not counted.
    EXPECT_EQ(text.last().simplified(), QStringLiteral("375.5 -650"));
}

// The disconnections report widens the period to whole months: day 5 of the first month becomes
// day 1, and day 20 of a 30-day month becomes day 30. The other reports print the period as set.
TEST_P(ReportsModule, PeriodTextsAreFilledOnlyInTheirNamedObjects)
{
    SelectionPeriodFrom = QDate(2016, 3, 5);
    SelectionPeriodTo = QDate(2016, 4, 20);
    const struct
    {
        const char *report;
        const char *object;
        const char *text; // null: left as it was
    } cases[] = {
        { "frRepMainState", "frmemoPeriodFrom", "Подключено на 05.03.2016" },
        { "frRepMainState", "frmemoPeriodTo", "Подключено на 20.04.2016" },
        { "frRepMainState", "frmemoPeriod", nullptr },
        { "frRepNewActivCustomers", "frmemoPeriod", "(с: 05.03.2016 по: 20.04.2016)" },
        { "frRepNewActivCustomers", "Memo1", nullptr },
        { "frDisactByPeriodCustomers", "frmemoPeriod", "(с: 01.03.2016 по: 30.04.2016)" },
        { "frReportPaymentsByServ", "frmemoPeriod", "(с: 05.03.2016 по: 20.04.2016)" },
    };
    for (const auto &c : cases) {
        // A stand-alone memo that only borrows the template object's name; what the handler does
        // is decided by the name alone.
        TfrMemoView memo;
        memo.Name = QString::fromLatin1(c.object);
        memo.Memo = QStringList { QStringLiteral("как было") };
        // The handler rewrites this copy of the lines, and the comparison below reads the copy.
        QStringList lines = memo.Memo;
        // The texts are made when a run of the report begins.
        TfrReport *report = m_reports->Report(QString::fromLatin1(c.report));
        report->OnBeginDoc();
        report->OnBeforePrint(lines, &memo);
        // A null text means the handler must leave the memo's lines untouched.
        const QString want = c.text ? QString::fromUtf8(c.text) : QStringLiteral("как было");
        EXPECT_EQ(lines, QStringList { want }) << c.report << " " << c.object;
    }
}

// The generator writes its templates into an empty folder. Each must be byte-for-byte equal to the
// shipped file, and the shipped folder may hold no .frf that the generator does not write.
TEST_P(ReportsModule, ShippedTemplatesAreWhatTheGeneratorWrites)
{
    QTemporaryDir dir;
    // WritePlainTemplates returns the number of files written, which must match the generator's
    // list.
    EXPECT_EQ(WritePlainTemplates(dir.path()), PlainTemplates().size());
    const QDir shipped(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms"));
    QStringList files = shipped.entryList({ QStringLiteral("*.frf") }, QDir::Files);
    QStringList names;
    for (const TPlainTemplate &t : PlainTemplates()) {
        names << t.fileName;
        QFile written(QDir(dir.path()).filePath(t.fileName)), kept(shipped.filePath(t.fileName));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The failure message names the command that regenerates the shipped files.
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << t.fileName.toStdString() << ": run tarvik-templates";
        EXPECT_EQ(written.readAll(), kept.readAll()) << t.fileName.toStdString() << ": run tarvik-templates";
        // Each names its data band's source and the period texts the program fills.
        TfrReport report;
        ASSERT_TRUE(report.LoadReportFile(kept.fileName()));
        // Each template's "MasterData1" view carries its data source in FormatText.
        EXPECT_EQ(report.FindViewByName(QStringLiteral("MasterData1"))->FormatText, t.source);
        for (const QString &period : t.periodTexts)
            EXPECT_NE(report.FindViewByName(period), nullptr) << t.fileName.toStdString();
    }
    // Both lists are sorted so that only the set of names is compared, not the order of the
    // directory listing.
    names.sort();
    files.sort();
    EXPECT_EQ(files, names) << "every shipped template comes from the generator";
}

} // namespace

// Each test runs once per engine; engineName names the instances.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportsModule, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
