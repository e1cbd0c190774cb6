// Payment registers: their documents keep a source the guide holds (an older database gets it from the structure
// update), an ERIP register whose header disagrees with its lines and a document whose stated sum differs from
// its lines are not stored unseen, and a load that fails anywhere leaves nothing to store.
#include "GuideFixture.h"
#include "RegisterFixture.h"

#include "FormatSettings.h"
#include "frmuPaySourceGuide.h"
#include "uPayDoc.h"
#include "uRegisterImport.h"

#include <QPlainTextEdit>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace registers;

namespace {

// Fixture for the payment-register tests: it drives the external-payments window through its
// actions and counts rows that reach the payment tables, on whichever engine the test is
// instantiated with.
class HardeningRegisters : public ExternalPaymentsWindow
{
protected:
    // Loads the file through the window's text command and stores it; the window stays open.
    TfrmExternalPayments *loadAndStore(const QString &path)
    {
        // The first call opens the window and later calls reuse it, so a test can load several
        // files into one window and inspect its datasets between loads; a null from open() is
        // passed on, and callers assert on it.
        TfrmExternalPayments *form = m_form ? m_form : open();
        m_form = form;
        if (!form)
            return nullptr;
        // The file dialog's answer has to be queued before the load action runs, because that
        // action asks for the file while it runs.
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        // Storing is triggered even when loading failed, so tests can check the refusal the store
        // action shows for a failed load.
        form->actAddPayments->trigger();
        return form;
    }
    // "source name: sum" of every payment "Инф. по платежам" lists, in order.
    QStringList listedPayments() const
    {
        // The period from 2025-01-01 to 2026-12-31 covers every payment date the cases write, and
        // ordering by PAY_SUM fixes the expected order, for example 5 before 10.
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            CustPaymentsStatement(QDate(2025, 1, 1), QDate(2026, 12, 31), false, QVariant())
            + QStringLiteral(" order by VP.PAY_SUM"));
        QStringList rows;
        // QString::number drops trailing zeros, so a sum of 30.00 reads "30" and 20.50 reads
        // "20.5" in the expectations.
        while (q.next())
            rows << q.value(QStringLiteral("PAYSOURCE_DESCR")).toString() + QStringLiteral(": ")
                    + QString::number(q.value(QStringLiteral("PAY_SUM")).toDouble());
        return rows;
    }
    // The combined count is zero only when no document, payment or INVALIDCUSTDEBT row was
    // written, so a single check covers every table a load can write to.
    int stored() const { return count("PAY_DOC") + count("PAYMENT") + count("INVALIDCUSTDEBT"); }

    // Null until the first loadAndStore; from then on it is the one window the test works in.
    TfrmExternalPayments *m_form = nullptr;
};

TEST_P(HardeningRegisters, RegisterDocumentsAreStoredUnderTheRegistersSourceAndListedWithIt)
{
    // Source 0 must already exist with this name and zero LEAK_PRC and TAX_PRC before any register
    // is loaded.
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_DESCR from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0")).toString(),
        QStringLiteral("Реестры"));
    EXPECT_EQ(
        seen(QStringLiteral("select LEAK_PRC + TAX_PRC from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0")).toDouble(), 0);
    AppSettings().exportMode = 2;
    // The last text case is loaded under export mode 2, the same mode the ERIP header test below
    // uses.
    const RegisterCase erip = textCases().back();
    ASSERT_NE(loadAndStore(writeFile(QStringLiteral("r.210"), erip.lines)), nullptr);
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 0);
    // Only two payments are listed because the payment for account 703 belongs to no customer.
    EXPECT_EQ(listedPayments(), QStringList({ "Реестры: 20.5", "Реестры: 30" })) << "account 703 is nobody's";
}

TEST_P(HardeningRegisters, AnOlderDatabaseRefusesRegistersUntilTheStructureUpdateGivesItTheRegistersSource)
{
    // Removing source 0 makes the database look like one that has not yet had the structure
    // update.
    m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0"));
    const QString path = writeFile(QStringLiteral("r59.txt"), { "101|10|15.01.26", "103|5|16.01.26", "итого|15|" });
    ASSERT_NE(loadAndStore(path), nullptr);
    EXPECT_EQ(m_messages.requests.last().type, mtWarning);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Платежи не добавлены:\rИсточник платежа 0 \"Реестры\" не найден: структура базы данных "
                       "устарела. Выполните \"Сервис → Обновление структуры БД\""))
        << "the guide cannot add source 0: the message names the command that does";
    EXPECT_EQ(stored(), 0) << "refused before anything is stored";

    // A second connection logs on and runs the structure update; a failure is reported through
    // LastUpgradeError.
    auto updater = m_data.makeDmr();
    updater->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
    ASSERT_TRUE(updater->UpdateDbStructure()) << updater->LastUpgradeError().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_DESCR from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0")).toString(),
        QStringLiteral("Реестры"));
    // The same file goes into the same window a second time, now that source 0 exists.
    loadAndStore(path);
    EXPECT_EQ(listedPayments(), QStringList({ "Реестры: 5", "Реестры: 10" }));

    // An operator who named source 0 otherwise keeps the name, and the update adds no second row.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.PAYSOURCE set PAYSOURCE_DESCR = 'Банк, реестры' where PAYSOURCE_ID = 0"));
    // A repeated update must be idempotent: it keeps a renamed description and does not insert a
    // duplicate row for source 0.
    ASSERT_TRUE(updater->UpdateDbStructure()) << updater->LastUpgradeError().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_DESCR from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0")).toString(),
        QStringLiteral("Банк, реестры"));
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0")).toInt(), 1);
}

TEST_P(HardeningRegisters, ALayoutNamingASourceTheGuideDoesNotHoldIsRefusedNamingIt)
{
    // Layout 63 stores under source 1, so deleting that source makes the store refuse the file and
    // name source 1.
    m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYSOURCE where PAYSOURCE_ID = 1"));
    AppSettings().importPaymentsMode = 63;
    TfrmExternalPayments *form
        = loadAndStore(writeFile(QStringLiteral("PAYMENT260115.txt"), { QStringLiteral("15.01.2026;x;101;12,00") }));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Платежи не добавлены:\rИсточник платежа 1 не найден в справочнике \"Источники платежей\""));

    // Layout 64 reads a DBF table into the same window; the assertion on two records shows that
    // the load succeeded, so the refusal comes from storing.
    AppSettings().importPaymentsMode = 64;
    const DbfCase table = dbfCases()[2];
    const QString path = m_dir.filePath(table.file);
    writeDbf(path, CodePage::CP1251, table.fields, table.rows);
    m_dialogs.answerOpen(path);
    form->actLoadFromDBF->trigger();
    ASSERT_EQ(form->cdsPayment->RecordCount(), 2);
    form->actAddPayments->trigger();
    // Only the end of the message is compared, because the text in front of the refusal is not
    // fixed here.
    EXPECT_TRUE(m_messages.lastText().endsWith(QStringLiteral("Источник платежа 1 не найден в справочнике "
                                                              "\"Источники платежей\"")))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(stored(), 0);
}

TEST_P(HardeningRegisters, AnEripRegisterWhoseHeaderDisagreesWithItsLinesIsShownAndNotStored)
{
    AppSettings().exportMode = 2;
    // The header declares 2 payments, and %1 is its stated sum; the lines carry 10 and 5, which
    // total 15.
    const QString header = QStringLiteral("1^S^H^15.01.2026^2^^^^^9^20260115103000^^%1^^^^^");
    const QStringList lines { "1^^101^^^^10^^^20260114120000^", "2^^103^^^^5^^^20260114120000^" };
    struct Case
    {
        const char *file;
        QStringList text;
        QString figures;
        int shown;
    };
    // Worked figures: one line gives 1 payment for 10.00; the lines written twice give 4 payments
    // for 30.00; a header sum of 25 against lines totalling 15 disagrees on the sum alone.
    const Case cases[] = {
        { "cut.210", QStringList { header.arg(15) } + lines.mid(0, 1),
            QStringLiteral("в заголовке платежей 2 на сумму 15.00, в строках платежей 1 на сумму 10.00"), 1 },
        // The payment lines written twice under the one header.
        { "twice.210", QStringList { header.arg(15) } + lines + lines,
            QStringLiteral("в заголовке платежей 2 на сумму 15.00, в строках платежей 4 на сумму 30.00"), 4 },
        { "sum.210", QStringList { header.arg(25) } + lines,
            QStringLiteral("в заголовке платежей 2 на сумму 25.00, в строках платежей 2 на сумму 15.00"), 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QLatin1String(c.file);
        // Each case clears the messages, so index 0 holds that file's load error and the last one
        // holds the store's refusal.
        m_messages.requests.clear();
        TfrmExternalPayments *form = loadAndStore(writeFile(name, c.text));
        ASSERT_NE(form, nullptr);
        // Exactly two boxes are expected: the load error and the refusal from "Добавить платежи в
        // базу".
        ASSERT_EQ(m_messages.requests.size(), 2);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.requests[0].text,
            QStringLiteral("Файл \"%1\" не загружен:\rЗаголовок реестра не сходится с его строками: %2.")
                .arg(name, c.figures));
        EXPECT_EQ(form->cdsPayment->RecordCount(), c.shown) << "what the file holds is shown";
        // "Добавить платежи в базу" finds nothing it may store.
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("загружен с ошибкой, платежи не добавлены")))
            << m_messages.lastText().toStdString();
        EXPECT_EQ(stored(), 0);
    }
}

TEST_P(HardeningRegisters, ADocumentWhoseStatedSumDiffersFromItsLinesIsShownAndStoredOnlyWhenAsked)
{
    struct Case
    {
        int mode;
        QStringList lines;
        QString difference;
    };
    // Each case pairs a layout mode with a document whose stated total is larger than the sum of
    // its lines: 10 against 7, 20 against 15, and 30 against 20.
    const Case cases[] = {
        { 0, { "*;1;10/01/2026;1;10;0", "101;01.26;7;0;1001" },
            QStringLiteral("Документ № 1 от 10.01.2026: сумма документа 10.00, сумма его платежей 7.00") },
        { 57,
            { "# 5;Номер реестра", "# 20,00;Сумма реестра", "# 15.01.2026 10:00;Дата формирования реестра",
                "x;y;201;15;a;b;15.01.2026" },
            QStringLiteral("Документ № 5 от 15.01.2026: сумма документа 20.00, сумма его платежей 15.00") },
        { 62,
            QStringList { " R-1", " 30,00" } + QStringList(10, QStringLiteral("--"))
                + QStringList { "a;b;501;20,00;15.01.2026" },
            QStringLiteral("Документ № R-1 от 20.01.2026: сумма документа 30.00, сумма его платежей 20.00") },
    };
    FakeClock clock(QDateTime(Today, QTime(10, 0)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        AppSettings().importPaymentsMode = c.mode;
        const QString path = writeFile(QStringLiteral("sums%1.txt").arg(c.mode), c.lines);
        m_messages.requests.clear();
        // Answering No in advance declines the question that loading raises when the sums differ,
        // so nothing is stored on the first pass.
        m_messages.answer(mrNo);
        TfrmExternalPayments *form = loadAndStore(path);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->memErrors->toPlainText().contains(c.difference))
            << form->memErrors->toPlainText().toStdString();
        // The yes/no question, with No as the default button, is the only box shown; the same
        // difference is also written to memErrors.
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].buttons, mbYesNo);
        EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
        EXPECT_TRUE(m_messages.requests[0].text.contains(c.difference)) << m_messages.requests[0].text.toStdString();
        EXPECT_EQ(stored(), 0) << "refused";

        // The second store in the same window is answered Yes, and exactly one payment is then
        // written.
        m_messages.answer(mrYes);
        form->actAddPayments->trigger();
        EXPECT_EQ(count("PAYMENT"), 1) << "stored when the user says so";
        // The payments and documents are removed and everything recalculated, so the next case
        // starts again from empty tables.
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYMENT"));
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAY_DOC"));
        recalculateAll();
    }
    // Sums that agree ask nothing.
    AppSettings().importPaymentsMode = 0;
    m_messages.requests.clear();
    // A stated 10 and a line of 10.00 agree, so no question is asked, and the single box shown is
    // informational.
    loadAndStore(writeFile(QStringLiteral("agree.txt"), { "*;1;10/01/2026;1;10;0", "101;01.26;10.00;0;1001" }));
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtInformation);
    EXPECT_EQ(count("PAYMENT"), 1);
}

TEST_P(HardeningRegisters, ARegisterWhoseListCannotBeShownStoresNothing)
{
    // A NUL in one line's account: no list holds such a text.
    const QString path = writeFile(QStringLiteral("nul.txt"),
        { "101|10|15.01.26", QStringLiteral("9") + QChar(0) + QStringLiteral("9|4|15.01.26"), "-" });
    TfrmExternalPayments *form = loadAndStore(path);
    ASSERT_NE(form, nullptr);
    // At least two boxes are expected: the load error, which names the file, and later the store's
    // refusal.
    ASSERT_GE(m_messages.requests.size(), 2);
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("\"nul.txt\"")))
        << m_messages.requests[0].text.toStdString();
    // Nothing from the file stays in the document list, not even the line that read correctly.
    EXPECT_EQ(form->cdsPayDoc->RecordCount(), 0) << "nothing half shown";
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("загружен с ошибкой, платежи не добавлены")))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(stored(), 0);
}

// Every test of the fixture runs once on SQLite and once on PostgreSQL, and engineName names each
// run.
INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningRegisters, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

TEST(HardeningRegisterHeader, AnEripRegisterWhoseHeaderDisagreesWithItsLinesIsRefusedNamingBothFigures)
{
    // The decimal separator is set to '.' so the figures in the message print as 55.00 even though
    // the file writes 55,00.
    FormatSettingsScope format;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    QStringList lines;
    // Line i holds account 100+i and sum i, so ten lines total 55, the first six total 21, and all
    // ten written twice give 20 lines totalling 110.
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("%1^^%2^^^^%3,00^^^20260114120000^^^^^^^^^^").arg(i).arg(100 + i).arg(i);
    const auto header = [](int count, const char *sum) {
        return QStringLiteral("1^S^H^15.01.2026^%1^^^^^9^20260115103000^^%2^^^^^").arg(count).arg(QLatin1String(sum));
    };
    struct Case
    {
        const char *name;
        QStringList file;
        QString figures; // empty: read whole
    };
    const Case cases[] = {
        { "whole", QStringList { header(10, "55,00") } + lines, {} },
        { "cut at a line end", QStringList { header(10, "55,00") } + lines.mid(0, 6),
            QStringLiteral("в заголовке платежей 10 на сумму 55.00, в строках платежей 6 на сумму 21.00") },
        { "lines written twice", QStringList { header(10, "55,00") } + lines + lines,
            QStringLiteral("в заголовке платежей 10 на сумму 55.00, в строках платежей 20 на сумму 110.00") },
        { "a wrong header sum", QStringList { header(10, "65,00") } + lines,
            QStringLiteral("в заголовке платежей 10 на сумму 65.00, в строках платежей 10 на сумму 55.00") },
        { "a sum a kopeck off", QStringList { header(10, "55,01") } + lines,
            QStringLiteral("в заголовке платежей 10 на сумму 55.01, в строках платежей 10 на сумму 55.00") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh register for each case ensures that complete cannot carry over from the previous
        // case.
        TPaymentRegister reg;
        try {
            ReadEripRegister(c.file, QStringLiteral("r.210"), 1, reg);
            // Reaching this line means nothing was thrown, which only the "whole" case, with empty
            // figures, expects.
            EXPECT_TRUE(c.figures.isEmpty()) << "read whole";
            EXPECT_TRUE(reg.complete);
        } catch (const EConvertError &e) {
            // The expected message is the fixed lead, then the case's figures, then a closing
            // period; after a throw the register is left incomplete.
            EXPECT_EQ(e.message(),
                QStringLiteral("Заголовок реестра не сходится с его строками: ") + c.figures + QLatin1Char('.'));
            EXPECT_FALSE(reg.complete);
        }
    }
}

// The class has no members of its own; it gives the source-guide test a parameterised fixture.
class HardeningRegisterSourceGuide : public GuideFixture
{
};

TEST_P(HardeningRegisterSourceGuide, TheRegistersSourceIsNotDeletedAsASourceInUseIsNot)
{
    QVariant out;
    runGuide(executePaySourceGuide, 0, 0, out, [&](TfrmGuide *g) {
        // The cursor is placed on the row of source 0 before the delete action runs.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("PAYSOURCE_ID"), 0));
        m_messages.requests.clear();
        // Yes is queued in advance, so a confirmation prompt would have been accepted; the single
        // warning box shows that the delete was refused without asking.
        m_messages.answer(mrYes);
        trigger(g->actDeleteRecord);
        ASSERT_EQ(m_messages.requests.size(), 1) << "refused without asking";
        EXPECT_EQ(m_messages.requests[0].type, mtWarning);
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("\"Реестры\" удалить нельзя, т.к. под ним сохраняются реестры платежей"));
    });
    // After the guide closes, the row for source 0 is still there.
    EXPECT_EQ(seen("select count(*) from ZOLT.PAYSOURCE where PAYSOURCE_ID = 0").toInt(), 1);
    // Source 0 still does not count as a chosen source for a payment entered by hand.
    EXPECT_EQ(PaySourceError(m_dm.get(), 0), QStringLiteral("Не выбран источник платежа"))
        << "a typed payment still chooses a source of its own";
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningRegisterSourceGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
