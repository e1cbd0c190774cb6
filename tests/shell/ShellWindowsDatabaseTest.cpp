// The SQL console and the configuration window on both engines.
#include "DataFixture.h"
#include "ClientDataSet.h"
#include "Exceptions.h"
#include "DBLookupEh.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "MoneyRule.h"
#include "Screenshot.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "frmuBugDebug.h"
#include "FormClasses.h"
#include "frmuCFG.h"
#include "frmuSettingsDialogs.h"
#include "frmuTestSql.h"
#include "uLog.h"
#include "uSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QStatusBar>
#include <QTest>

namespace {

// Fixture run once per engine given as the test parameter. Each test gets a database prepared by
// DataFixture, its own TDMR and TDM, a scoped main window, fake message boxes and a fake clock.
// The dialog answers a test registers are checked when it ends.
class ShellWindowsDatabase : public ::testing::TestWithParam<TestEngine>
{
protected:
    // The order is needed: DataFixture must be valid before a ready TDMR is made from it, and the
    // global DMR must point at that object before TDM is built on it. The connection is asserted
    // before the default configuration row is created.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid()) << m_data.error().toStdString();
        m_dmr = m_data.makeReadyDmr();
        DMR = m_dmr.get();
        m_dm = std::make_unique<TDM>(DMR);
        ASSERT_TRUE(DM->IsDatabaseConnected());
        DM->CreateDefaultMainCFG();
    }
    // Each registered answer is stopped and must have run, so a test fails when a dialog it
    // expected never came. The modules are released in reverse of creation, TDM before the TDMR it
    // was built on, and DMR is cleared so later code cannot reach the freed object.
    void TearDown() override
    {
        for (auto &answer : m_answers) {
            answer->stop();
            EXPECT_TRUE(answer->ran()) << "a dialog the test answers never opened";
        }
        m_dm.reset();
        m_dmr.reset();
        DMR = nullptr;
        // Flushes objects queued with deleteLater, so windows closed in this test are gone before
        // the next one starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The fixture keeps ownership of the answer until TearDown, where it is stopped and checked.
    void whenReady(std::function<bool()> ready, std::function<void()> act)
    {
        m_answers.push_back(std::make_unique<tarvik::test::ModalAnswer>(std::move(ready), std::move(act)));
    }

    int count(const QString &table)
    {
        // The table name is pasted into the statement as it is, so callers pass a qualified name
        // such as ZOLT.STREET.
        return DMR->dbConnection()->SelectValue("select count(*) from " + table).toInt();
    }

    // The form is a child of the scoped main window but flagged as a window of its own. AMRunQuery
    // with 1 is sent before the form is returned, so the tests see it after its load step. For
    // example, the configuration row exists once open<TfrmCFG>() returns.
    template <class T> std::unique_ptr<T> open()
    {
        auto form = std::make_unique<T>(m_scope.main());
        form->setWindowFlag(Qt::Window);
        SendMessage(form.get(), AMRunQuery, 1, 0);
        return form;
    }

    // Built from GetParam() in its initializer, so the engine is chosen before SetUp runs. Members
    // are destroyed in reverse order after TearDown, which has already released the modules.
    DataFixture m_data { GetParam() };
    FakeMessageService m_messages;
    FakeClock m_clock { QDateTime(QDate(2020, 6, 20), QTime(10, 0)) };
    tarvik::test::MainWindowScope m_scope;
    std::unique_ptr<TDMR> m_dmr;
    std::unique_ptr<TDM> m_dm;
    std::vector<std::unique_ptr<tarvik::test::ModalAnswer>> m_answers;
};

// Anchored at both ends. Group 1 captures the record count, and the time accepts any digits and
// dots: "Selected 2rec. Time: 0.013 sec" yields 2.
const QRegularExpression SelectedStatus(QStringLiteral("^Selected (\\d+)rec\\. Time: [0-9.]+ sec$"));

} // namespace

TEST_P(ShellWindowsDatabase, theConsoleOpensASelectWithItsStatusAndOpenAgainClosesIt)
{
    auto form = open<TfrmTestSql>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Запрос SQL"));
    EXPECT_EQ(form->actOpenQry->shortcut(), QKeySequence(Qt::Key_F8));
    DMR->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (1, 'Ленина')"));
    DMR->dbConnection()->Execute(QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (2, 'Мира')"));
    // Counted after the inserts rather than assumed to be 2, so rows the fixture already holds are
    // included in the expected number.
    const int streets = count(QStringLiteral("ZOLT.STREET"));
    form->memoSql->setPlainText(QStringLiteral("select STREET_ID, STREET_NAME from ZOLT.STREET order by STREET_ID"));
    m_clock.advance(0);
    form->actOpenQry->trigger();
    const QString status = form->StatusBar1->currentMessage();
    const auto match = SelectedStatus.match(status);
    ASSERT_TRUE(match.hasMatch()) << status.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), streets);
    // actOpenQry toggles: after a successful open it reads Close and its image changes, and the
    // next trigger closes the dataset.
    EXPECT_EQ(form->actOpenQry->text(), QStringLiteral("Close"));
    EXPECT_EQ(form->actOpenQry->property("ImageIndex").toInt(), 28);
    EXPECT_TRUE(form->odsQuery->Active());
    // Saved only on SQLite, so the picture is made once rather than once per engine.
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form.get(), QStringLiteral("shell-testsql"), QSize(600, 400));

    form->actOpenQry->trigger();
    EXPECT_FALSE(form->odsQuery->Active());
    EXPECT_EQ(form->actOpenQry->text(), QStringLiteral("Open"));
    EXPECT_EQ(form->actOpenQry->property("ImageIndex").toInt(), 122);
    // Closing the query also clears the status bar.
    EXPECT_EQ(form->StatusBar1->currentMessage(), QString());
}

TEST_P(ShellWindowsDatabase, theConsoleShowsEveryColumnsTitleAndValuesWhole)
{
    // Texts of no declared length: an expression's, and on the embedded database the answer of the page check.
    auto form = open<TfrmTestSql>();
    DMR->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (1, 'Первомайская')"));
    // The value compared is the current row's display text after opening. Its width is checked
    // against the column just as the title's is.
    QStringList statements { QStringLiteral("select STREET_NAME || ', ' || STREET_NAME as TWICE, 'ok' as CHECK_RESULT, "
                                            "STREET_ID from ZOLT.STREET order by STREET_ID desc") };
    if (GetParam() == TestEngine::SQLite)
        statements << QStringLiteral("PRAGMA integrity_check");
    for (const QString &statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        form->memoSql->setPlainText(statement);
        form->actOpenQry->trigger();
        ASSERT_TRUE(form->odsQuery->Active()) << form->StatusBar1->currentMessage().toStdString();
        TKyv_DBGridEh *grid = form->grdResult;
        ASSERT_GT(grid->Columns().Count(), 0);
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            TColumnEh *column = grid->Columns()[i];
            const QString value = column->GetColumnDisplayText();
            EXPECT_GE(column->Width(), grid->TitleTextWidth(*column)) << column->Title().Caption().toStdString();
            EXPECT_GE(column->Width(), grid->DataTextWidth(*column, value)) << value.toStdString();
        }
        // The query is closed before the next statement, because actOpenQry toggles: left open,
        // the next trigger would close it instead of running the new statement.
        form->actOpenQry->trigger();
    }
}

TEST_P(ShellWindowsDatabase, theConsoleRunsAScriptAndTellsItsTime)
{
    auto form = open<TfrmTestSql>();
    const int streets = count(QStringLiteral("ZOLT.STREET"));
    // Two statements separated by semicolons run as one script through actExecuteQry. The count
    // taken beforehand must grow by exactly two.
    form->memoSql->setPlainText(
        QStringLiteral("insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (5, 'Садовая');\n"
                       "insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (6, 'Речная');"));
    form->actExecuteQry->trigger();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Execute time: [0-9.]+ sec$"))
                    .match(form->StatusBar1->currentMessage())
                    .hasMatch())
        << form->StatusBar1->currentMessage().toStdString();
    EXPECT_EQ(count(QStringLiteral("ZOLT.STREET")), streets + 2);
}

TEST_P(ShellWindowsDatabase, aBadStatementLeavesTheConsoleUsableWithTheErrorInItsStatusBar)
{
    // The log lies one folder above the connections folder, in the fixture's temporary area.
    const QString logFile = m_data.connectionsFolder() + QStringLiteral("/../console.log");
    SetLogFile(logFile);
    auto form = open<TfrmTestSql>();
    form->memoSql->setPlainText(QStringLiteral("select * from ZOLT.NO_SUCH_TABLE"));
    form->actOpenQry->trigger();
    // The status after a failed select must be an error text, neither empty nor the "Selecting..."
    // progress text. The dataset stays closed and the action reads Open, so the next trigger opens
    // again.
    const QString selectError = form->StatusBar1->currentMessage();
    EXPECT_FALSE(selectError.isEmpty());
    EXPECT_NE(selectError, QStringLiteral("Selecting..."));
    EXPECT_FALSE(form->odsQuery->Active());
    EXPECT_EQ(form->actOpenQry->text(), QStringLiteral("Open"));

    form->memoSql->setPlainText(QStringLiteral("insert into ZOLT.NO_SUCH_TABLE values (1)"));
    form->actExecuteQry->trigger();
    const QString scriptError = form->StatusBar1->currentMessage();
    EXPECT_FALSE(scriptError.isEmpty());
    EXPECT_FALSE(scriptError.startsWith(QLatin1String("Execute time"))) << scriptError.toStdString();
    EXPECT_NE(scriptError, QStringLiteral("Executing..."));
    // Logging is switched off before the file is read back.
    SetLogFile(QString());
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log holds the same text the status bar showed, prefixed with "ERROR: ".
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("ERROR: ") + selectError));
    EXPECT_TRUE(m_messages.requests.isEmpty()) << "the console shows no box";

    // After both failures the same form still runs a select and reports its count.
    form->memoSql->setPlainText(QStringLiteral("select count(*) as N from ZOLT.STREET"));
    form->actOpenQry->trigger();
    EXPECT_TRUE(SelectedStatus.match(form->StatusBar1->currentMessage()).hasMatch());
}

TEST_P(ShellWindowsDatabase, anEmptyConfigurationTableGetsItsRowWhenTheWindowLoads)
{
    // The cached dataset is closed first so it holds no old row. The delete is committed so the
    // form sees an empty table when it loads.
    DM->cdsMainCFG()->Close();
    DMR->dbConnection()->Execute(QStringLiteral("delete from ZOLT.MAIN_CFG"));
    ASSERT_TRUE(DMR->CommitWork());
    ASSERT_EQ(count(QStringLiteral("ZOLT.MAIN_CFG")), 0);
    auto form = open<TfrmCFG>();
    EXPECT_EQ(count(QStringLiteral("ZOLT.MAIN_CFG")), 1);
    EXPECT_EQ(DM->cdsMainCFG()->RecordCount(), 1);
    // While the row is only browsed the company button is disabled.
    EXPECT_FALSE(form->btnCompany->isEnabled()) << "the company is chosen only while the row is edited";
    const QVariant company = DM->cdsMainCFG()->FieldByName(QStringLiteral("COMPANY_ID"))->Value();
    // The lookup shows the row's COMPANY_ID as its key, and the text is that company's name read
    // by parameter from ZOLT.COMPANY.
    EXPECT_EQ(form->cbCompany->KeyValue().toInt(), company.toInt());
    EXPECT_EQ(form->cbCompany->text(),
        DMR->dbConnection()
            ->SelectValue(QStringLiteral("select COMPANY_NAME from ZOLT.COMPANY where COMPANY_ID = :P_ID"),
                { { QStringLiteral("P_ID"), company } })
            .toString());
    form->show();
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form.get(), QStringLiteral("shell-cfg"), QSize(560, 640));
}

TEST_P(ShellWindowsDatabase, textsThatAreNoIntegersTakeTheirFallbacksWhenTheWindowCloses)
{
    struct Case
    {
        const char *typed;
        std::array<int, 4> stored; // AccountNo, RoundPrecision, CASResponseTimeOut, HTTPPort
    };
    // The same text goes into all four fields. Letters, empty text, a fraction, and a number
    // beyond the int range ("99999999999") all give each field its fallback. Surrounding spaces
    // are trimmed (" 7 " stores 7), and negatives are kept as typed.
    const Case cases[] = {
        { "abc", { 1, 2, 1000, 8089 } },
        { "", { 1, 2, 1000, 8089 } },
        { "12.5", { 1, 2, 1000, 8089 } },
        { "99999999999", { 1, 2, 1000, 8089 } },
        { " 7 ", { 7, 7, 7, 7 } },
        { "-3", { -3, -3, -3, -3 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new form per case, because the texts are stored only when the window closes.
        auto form = open<TfrmCFG>();
        for (QLineEdit *edit : { form->edAccountNo, form->edRoundPrecision, form->edCASResponseTimeOut, form->edHTTPPort })
            edit->setText(QString::fromUtf8(c.typed));
        form->close();
        const TAppSettings &s = AppSettings();
        EXPECT_EQ((std::array<int, 4> { s.AccountNo, s.RoundPrecision, s.CASResponseTimeOut, s.HTTPPort }), c.stored);
    }
}

TEST_P(ShellWindowsDatabase, checkBoxesActAtOnceAndTheTextsAtTheClose)
{
    auto form = open<TfrmCFG>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The page holding the control is made current before the click.
    form->pcMain->setCurrentIndex(3);
    ASSERT_FALSE(AppSettings().useHTTP);
    // A check box writes its setting on the click, with the window still open.
    form->cbUseHTTP->click();
    EXPECT_TRUE(AppSettings().useHTTP);
    form->pcMain->setCurrentIndex(0);
    form->rbToolBarTop->click();
    EXPECT_FALSE(AppSettings().useLeftToolBar);
    form->edVoyagerUser->setText(QStringLiteral("operator"));
    // A typed text is not stored yet: the setting keeps its value until close.
    EXPECT_EQ(AppSettings().VoyagerUser, QStringLiteral("root"));
    form->close();
    EXPECT_EQ(AppSettings().VoyagerUser, QStringLiteral("operator"));
}

TEST_P(ShellWindowsDatabase, theCabinetsListenAddressIsEditedBesideItsPort)
{
    auto form = open<TfrmCFG>();
    EXPECT_EQ(form->edHTTPAddress->text(), QStringLiteral("0.0.0.0"));
    // Spaces around the address are trimmed on close.
    form->edHTTPAddress->setText(QStringLiteral(" 127.0.0.2 "));
    form->close();
    EXPECT_EQ(AppSettings().HTTPAddress, QStringLiteral("127.0.0.2"));

    form = open<TfrmCFG>();
    EXPECT_EQ(form->edHTTPAddress->text(), QStringLiteral("127.0.0.2"));
    form->edHTTPAddress->clear();
    form->close();
    EXPECT_EQ(AppSettings().HTTPAddress, QStringLiteral("0.0.0.0"));
}

// "Дата инициализации" cleared and stored is refused in Russian, the row kept in edit: taken as a new date, it threw
// every calculation away, asked to reopen the open month and left the database without the date every
// recalculation starts from.
TEST_P(ShellWindowsDatabase, aClearedInitialisationDateIsRefusedAndNothingIsReset)
{
    int closeRequests = 0;
    // The hook counts requests to close the application, which the refusal must never make. The
    // previous hook is returned so it can be put back at the end.
    const auto previous = setCloseApplicationHook([&] { ++closeRequests; });
    const auto initDate = [] {
        // Read straight from the table, so the check does not depend on the dataset's cached row.
        return ColumnDate(DMR->dbConnection()->SelectValue(QStringLiteral("select INIT_DATE from ZOLT.MAIN_CFG")));
    };
    const QDate init = initDate();
    ASSERT_TRUE(init.isValid());
    // A customer who started owing 5, worked out.
    DMR->dbConnection()->Execute(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, START_DEBT_SUM, "
                                                "DEBT_IN_SUM, DEBT_SUM) values (1, '1', 'Абонент', 5, 5, 5)"));
    // A payment-account row at the initialisation date is committed before the form opens. A reset
    // of the calculations would remove it, and the count below would show that.
    DMR->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE, DEBT_SUM) values (1, :P_D, 5)"),
        { { QStringLiteral("P_D"), QDateTime(init, QTime(0, 0)) } });
    ASSERT_TRUE(DMR->CommitWork());
    auto form = open<TfrmCFG>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window is made active so the mouse clicks on the navigator reach its buttons.
    QApplication::setActiveWindow(form.get());
    QTest::mouseClick(form->navMainCFG->Button(nbEdit), Qt::LeftButton);
    TKyv_ClientDataSet *cfg = DM->cdsMainCFG();
    ASSERT_EQ(cfg->State(), dsEdit);
    form->edInitDate->setFocus();
    form->edInitDate->selectAll();
    // Selecting all and pressing Delete leaves the date field empty, as a user would.
    QTest::keyClick(form->edInitDate, Qt::Key_Delete);
    // Earlier messages are dropped, so only what the Post click causes is counted.
    m_messages.requests.clear();
    QTest::mouseClick(form->navMainCFG->Button(nbPost), Qt::LeftButton);
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введена дата инициализации"));
    // After the refusal the row stays in edit, and the stored date, the payment row, DM's date and
    // the close hook are all untouched.
    EXPECT_EQ(cfg->State(), dsEdit);
    EXPECT_EQ(initDate(), init);
    EXPECT_EQ(count(QStringLiteral("ZOLT.PAY_ACCOUNT")), 1);
    EXPECT_EQ(DM->InitDate(), init);
    EXPECT_EQ(closeRequests, 0);
    // The edit is cancelled before closing, so the close has no pending change to post.
    cfg->Cancel();
    form->close();
    setCloseApplicationHook(previous);
}

TEST_P(ShellWindowsDatabase, aRefusedPostOfTheConfigurationRowIsLoggedAndNotShown)
{
    const QString logFile = m_data.connectionsFolder() + QStringLiteral("/../cfg.log");
    SetLogFile(logFile);
    auto form = open<TfrmCFG>();
    TKyv_ClientDataSet *cds = DM->cdsMainCFG();
    // Every post of the configuration dataset throws while the handler is registered. The returned
    // id removes it afterwards.
    const int id = cds->BeforePost.add([](TDataSet *) { throw Exception(QStringLiteral("Запись отклонена")); });
    cds->Edit();
    cds->FieldByName(QStringLiteral("ACC_DAY"))->SetAsInteger(15);
    // The company button is enabled once the row is in edit.
    EXPECT_TRUE(form->btnCompany->isEnabled());
    // Closing with the row in edit tries to post it. The thrown exception must reach the log only,
    // with no message box.
    form->close();
    cds->BeforePost.remove(id);
    SetLogFile(QString());
    EXPECT_TRUE(m_messages.requests.isEmpty());
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("ERROR: Запись отклонена"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Ошибка записи изменений cdsMainCFG"))) << logged.toStdString();
    cds->Cancel();
}

TEST_P(ShellWindowsDatabase, theCasDialogsAnswerSurvivesTheClose)
{
    auto form = open<TfrmCFG>();
    // Registered before the click, because the click opens the dialog modally and waits until it
    // is closed. The answer fills in the address and port and accepts.
    whenReady([] { return tarvik::test::activeModal<TfrmCasServerParams>() != nullptr; },
        [] {
            TfrmCasServerParams *dialog = tarvik::test::activeModal<TfrmCasServerParams>();
            dialog->edServerIP->setText(QStringLiteral("10.1.2.3"));
            dialog->edPort->setText(QStringLiteral("7100"));
            dialog->accept();
        });
    form->btnCASServer->click();
    // The form field takes the dialog's address at once, and both values reach the settings when
    // the window closes.
    EXPECT_EQ(form->edCASserverIP->text(), QStringLiteral("10.1.2.3"));
    form->close();
    EXPECT_EQ(AppSettings().CASserverIP, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(AppSettings().CASserverPort, QStringLiteral("7100"));
}

TEST_P(ShellWindowsDatabase, theCompanyPickerWritesAnotherKeyIntoTheEditedRow)
{
    auto form = open<TfrmCFG>();
    TKyv_ClientDataSet *cds = DM->cdsMainCFG();
    cds->Edit();
    form->btnCompany->click(); // nobody registered a picker: one log line, nothing changes
    // The picker writes 42 into the key and returns true. The edited row's COMPANY_ID then takes
    // that key.
    RegisterPicker(QStringLiteral("pickCompany"), [](QVariant &key) {
        key = 42;
        return true;
    });
    form->btnCompany->click();
    // Unregistered right after use, so no later test finds this picker.
    UnRegisterPicker(QStringLiteral("pickCompany"));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("COMPANY_ID"))->AsInteger(), 42);
    // Cancelled so the changed key is never posted.
    cds->Cancel();
    form->close();
}

namespace {

// The window messages a window receives, by number.
class MessageRecorder : public QObject
{
public:
    // Installs itself as an event filter on the target and stays installed for the recorder's
    // lifetime.
    explicit MessageRecorder(QObject *target) { target->installEventFilter(this); }
    QList<int> messages;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only TMessageEvent events are recorded, in the order they arrive.
        if (TMessageEvent *m = TMessageEvent::from(event))
            messages << m->Msg;
        // Returning false lets every event go on to the window as usual.
        return false;
    }
};

} // namespace

TEST_P(ShellWindowsDatabase, theConsoleTheConfigurationAndTheMonitorTellTheMainWindowOfLoadingAndClosing)
{
    // Lives on the stack for the whole test. The inner blocks destroy each form before the list is
    // cleared for the next window.
    MessageRecorder recorder(m_scope.main());
    {
        auto console = open<TfrmTestSql>();
        // The exact sequences are compared, so both the numbers and their order matter. The
        // console and the configuration window send the same pair when loading but differ in order
        // on close.
        EXPECT_EQ(recorder.messages, (QList<int> { 1033, 1034 }));
        recorder.messages.clear();
        console->close();
        EXPECT_EQ(recorder.messages, (QList<int> { 1027, 1034 }));
    }
    recorder.messages.clear();
    {
        auto cfg = open<TfrmCFG>();
        EXPECT_EQ(recorder.messages, (QList<int> { 1033, 1034 }));
        recorder.messages.clear();
        cfg->close();
        EXPECT_EQ(recorder.messages, (QList<int> { 1034, 1027 }));
    }
    recorder.messages.clear();
    TfrmBugDebug *monitor = ShowEventMonitor();
    // The monitor is not made by open<>, so the load message is sent to it by hand.
    SendMessage(monitor, AMRunQuery, 1, 0);
    EXPECT_EQ(recorder.messages, (QList<int> { 1033, 1034 }));
    recorder.messages.clear();
    monitor->close();
    EXPECT_EQ(recorder.messages, QList<int> { 1034 });
    // Closing the monitor clears frmBugDebug(). Deferred deletes are flushed because no unique_ptr
    // owns the monitor.
    EXPECT_EQ(frmBugDebug(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every test above runs on both engines, named in the output through engineName.
INSTANTIATE_TEST_SUITE_P(
    ShellWindows, ShellWindowsDatabase, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

namespace {

// Adds helpers that read and edit the form's QTableWidget as a user would.
class Hardening6Configuration : public ShellWindowsDatabase
{
protected:
    // The grid's rows as shown: organisation, next number, next file.
    static QStringList shown(const QTableWidget *grid)
    {
        // One string per row, "name|next number|next file", so a whole row can be compared at
        // once.
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << QStringLiteral("%1|%2|%3").arg(
                grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text());
        return rows;
    }
    static QLineEdit *cellEditor(const QTableWidget *grid)
    {
        // The open cell editor is the visible QLineEdit on the viewport. Hidden ones are skipped,
        // and null means no cell is being edited.
        for (QLineEdit *edit : grid->viewport()->findChildren<QLineEdit *>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }
    // Types into the cell as a user does: F2, the text over what the cell held, Enter.
    static void typeInto(QTableWidget *grid, int row, int column, const QString &text)
    {
        // The grid gets focus and the cell is made current before F2, so the key opens that cell.
        grid->setFocus();
        grid->setCurrentCell(row, column);
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit *editor = cellEditor(grid);
        ASSERT_NE(editor, nullptr) << "the cell opens for editing";
        // Selecting all first makes the typed text replace the cell's content rather than add to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The grid takes the text once the editor closes, on its next turn of the event loop.
        ASSERT_TRUE(QTest::qWaitFor([grid] { return cellEditor(grid) == nullptr; }));
    }
    int lastNo(int company)
    {
        // The company id is formatted into the statement as an integer.
        return DMR->dbConnection()
            ->SelectValue(QStringLiteral("select LAST_NO from ZOLT.ERIP_DOC_SERIES where COMPANY_ID = %1").arg(company))
            .toInt();
    }
};

} // namespace

// The ".202" number was each user's setting, so that two workplaces wrote lists of one number. The window shows each
// organisation's next number as the database keeps it for every workplace (organisation 0, which no partner knows,
// has none) and sets a later one; an earlier one would be handed out twice and is refused.
TEST_P(Hardening6Configuration, TheWindowShowsEachOrganisationsNextEripNumberAndSetsOnlyALaterOne)
{
    DMR->dbConnection()->Execute(QStringLiteral("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME) values (3, 'Юг')"));
    // LAST_NO 7 for company 1 is shown as next number 8, one more than stored. Company 3 has
    // stored none and shows 1.
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.ERIP_DOC_SERIES set LAST_NO = 7 where COMPANY_ID = 1"));
    ASSERT_TRUE(DMR->CommitWork());
    auto form = open<TfrmCFG>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::setActiveWindow(form.get());
    QTableWidget *grid = form->findChild<QTableWidget *>(QStringLiteral("grdEripDocNo"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(shown(grid), QStringList({ "Оператор|8|8001.202", "Юг|1|1003.202" }));
    // No per-user edit for the number exists on the form.
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("edErip202DocNo")), nullptr) << "no number of one user";

    struct Case
    {
        const char *typed;
        QString refusal; // empty: stored
        int stored;
        const char *row;
    };
    const QString range = QStringLiteral("Номер документа ЕРИП должен быть целым числом от 1 до 999999999");
    // The stored value is the typed number minus one: "12" stores 11, and " 20 " is trimmed and
    // stores 19. Typing 12 again is accepted. "5" is refused because 11 is already issued, "0" is
    // outside the range, and "1e3" is not an integer. Each refusal leaves the row and the stored
    // number unchanged.
    const Case cases[] = {
        { "12", {}, 11, "Оператор|12|12001.202" },
        { "12", {}, 11, "Оператор|12|12001.202" },
        { "5", QStringLiteral("Номер документа ЕРИП 11 уже выдан: следующий номер не может быть меньше 12"), 11,
            "Оператор|12|12001.202" },
        { "0", range, 11, "Оператор|12|12001.202" },
        { "1e3", range, 11, "Оператор|12|12001.202" },
        { " 20 ", {}, 19, "Оператор|20|20001.202" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.requests.clear();
        typeInto(grid, 0, 1, QString::fromUtf8(c.typed));
        EXPECT_EQ(lastNo(1), c.stored);
        EXPECT_EQ(shown(grid).value(0), QString::fromUtf8(c.row));
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            continue;
        }
        // A refusal is exactly one error message with the expected text.
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.requests[0].text, c.refusal);
    }
    // The name and file columns must not open an editor on F2.
    for (int column : { 0, 2 }) {
        grid->setCurrentCell(0, column);
        QTest::keyClick(grid, Qt::Key_F2);
        EXPECT_EQ(cellEditor(grid), nullptr) << "only the number is edited";
    }
    // Editing company 1's row leaves company 3's stored number as it was.
    EXPECT_EQ(lastNo(3), 0) << "the other organisation is left as it was";
}

// The same cases run on both engines.
INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6Configuration, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
