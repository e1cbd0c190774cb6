// The main window: the child-window protocol, the command line, the folders, the hourglass messages, the
// timers, the first showing with its login, and the program body's start-up and shut-down order.
#include "StartupFixture.h"

#include "DataFolder.h"
#include "FR_Class.h"
#include "FR_Globals.h"
#include "FR_View.h"
#include "FormClasses.h"
#include "Screenshot.h"
#include "uProgram.h"

#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>

namespace {

// A child window that records the AMRunQuery messages it gets.
class TestChild : public QWidget
{
public:
    // WParam of each AMRunQuery in the order received, compared with the values passed to
    // CreateChildForm and QueryChildForm.
    QList<qintptr> runQueries;
    // Called before the base closeEvent, so a test can log when the child closes.
    std::function<void()> onClose;

    void closeEvent(QCloseEvent *e) override
    {
        if (onClose)
            onClose();
        QWidget::closeEvent(e);
    }

    bool event(QEvent *e) override
    {
        // AMRunQuery is recorded and counted as handled; every other event goes to QWidget.
        if (TMessageEvent *m = TMessageEvent::from(e); m && m->Msg == AMRunQuery) {
            runQueries << m->WParam;
            return true;
        }
        return QWidget::event(e);
    }
};

class StartupMainWindow : public StartupFixture
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        // Both classes make TestChild; two names let a test hold two different children.
        RegisterFormClass(QStringLiteral("TfrmTestChild"), [] { return new TestChild; });
        RegisterFormClass(QStringLiteral("TfrmOtherChild"), [] { return new TestChild; });
    }
    void TearDown() override
    {
        // Unregistered before the base TearDown, so the factories do not outlive the test.
        UnRegisterFormClass(QStringLiteral("TfrmTestChild"));
        UnRegisterFormClass(QStringLiteral("TfrmOtherChild"));
        StartupFixture::TearDown();
    }
};

} // namespace

TEST_F(StartupMainWindow, RegisteredChildOpensOnceAndComesToTheFront)
{
    TfrmMain *m = makeMain();
    showMain();
    // The second argument reaches the new child as the WParam of its AMRunQuery.
    auto *first = static_cast<TestChild *>(m->CreateChildForm(QStringLiteral("TfrmTestChild"), 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->runQueries, QList<qintptr> { 1 });
    // Close-all and the separator before the window list come on once a child exists.
    EXPECT_TRUE(m->WindowCloseAll->isEnabled());
    EXPECT_TRUE(m->mmiFileChildSeparator->isVisible());

    QWidget *other = m->CreateChildForm(QStringLiteral("TfrmOtherChild"), 1);
    EXPECT_EQ(m->mdiArea->activeSubWindow()->widget(), other);

    // The window message does what the call does: the open child comes to the front and loads again.
    const qintptr result = SendMessage(m, AMCreateChild, 0, 7, QStringLiteral("TfrmTestChild"));
    // The message returns the child already open, as an integer pointer, and the 7 reaches it as a
    // new query value; no second instance is made.
    EXPECT_EQ(result, reinterpret_cast<qintptr>(first));
    EXPECT_EQ(m->ChildForms().size(), 2);
    EXPECT_EQ(m->mdiArea->activeSubWindow()->widget(), first);
    EXPECT_EQ(first->runQueries, (QList<qintptr> { 1, 7 }));

    // A query loads the open child without bringing it to the front.
    m->CreateChildForm(QStringLiteral("TfrmOtherChild"), 1);
    // QueryChildForm returns the open child and gives it query 2, but the window activated just
    // before stays in front.
    EXPECT_EQ(m->QueryChildForm(QStringLiteral("TfrmTestChild"), 2), first);
    EXPECT_EQ(first->runQueries, (QList<qintptr> { 1, 7, 2 }));
    EXPECT_EQ(m->mdiArea->activeSubWindow()->widget(), other);

    // Closing the children refreshes the menus once they are gone.
    first->parentWidget()->close();
    // Closing the sub-window that holds the child takes it out of ChildForms at once.
    EXPECT_EQ(m->ChildForms().size(), 2 - 1);
    SendMessage(m, AMCloseAllChildForms);
    EXPECT_TRUE(m->ChildForms().isEmpty());
    // The sub-windows may leave the area only once events run, so the wait comes before the menus
    // are checked.
    ASSERT_TRUE(waitUntil([m] { return m->mdiArea->subWindowList().isEmpty(); }));
    EXPECT_FALSE(m->WindowCloseAll->isEnabled());
    EXPECT_FALSE(m->mmiFileChildSeparator->isVisible());
}

TEST_F(StartupMainWindow, UnregisteredChildOpensNothingAndLogsOneLine)
{
    // /monitore turns debug mode on, which the monitor needs.
    TfrmMain *m = makeMain({ QStringLiteral("/monitore") });
    SetSqlMonitor(true);
    ShowEventMonitor();
    const int before = monitorLines().size();
    // TfrmCustomer is not registered here, so nothing opens and exactly one monitor line names it.
    EXPECT_EQ(m->CreateChildForm(QStringLiteral("TfrmCustomer"), 1), nullptr);
    EXPECT_TRUE(m->ChildForms().isEmpty());
    const QStringList lines = monitorLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("TfrmCustomer"))) << lines.last().toStdString();

    // The menu action does the same.
    login();
    // The menu action asks for the same class; it opens nothing and leaves no override cursor.
    m->actShowCustList->trigger();
    EXPECT_TRUE(m->ChildForms().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StartupMainWindow, CommandLineSwitchesDebugMode)
{
    struct Case
    {
        QStringList arguments;
        bool debug;
    };
    // Either '/' or '-' is accepted, in any case. Any other switch, or none, leaves debug mode off
    // and the debug actions hidden.
    const Case cases[] = {
        { { QStringLiteral("/MONITORE") }, true },
        { { QStringLiteral("-monitore") }, true },
        { { QStringLiteral("/clean"), QStringLiteral("-clean") }, false },
        { { QStringLiteral("/unknown") }, false },
        { {}, false },
    };
    for (const Case &c : cases) {
        TfrmMain *m = makeMain(c.arguments);
        EXPECT_EQ(IsDebugMode(), c.debug) << c.arguments.join(' ').toStdString();
        for (QAction *a : { m->actDebugMode, m->actSqlMonitor, m->actTestSql, m->actTestCustomers })
            EXPECT_EQ(a->isVisible(), c.debug) << a->objectName().toStdString();
        // Each case builds its own main window from its own arguments.
        m_main.reset();
    }
}

TEST(StartupFolders, TemplatesLieBesideTheProgramFolderAndConnectionsInTheUserDataFolder)
{
    // Unset, so the folder comes from the program folder.
    qunsetenv("TARVIK_TEMPLATES");
    // Saved to be put back at the end.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/home/u/.data");
    struct Case
    {
        QString program, reports;
    };
    // A program folder ending in lower-case "bin" gives the sibling fr_forms folder with a slash
    // added. Any other folder, "BIN" included, is used as it is.
    const Case cases[] = {
        { "/opt/Tarvik/bin", "/opt/Tarvik/fr_forms/" },
        { "/home/u/Prog/", "/home/u/Prog/" },
        { "/srv/fr_forms/x/", "/srv/fr_forms/x/" },
        { "/opt/BIN/", "/opt/BIN/" },
    };
    for (const Case &c : cases) {
        const TProgramFolders f = TProgramFolders::from(c.program);
        EXPECT_EQ(f.reportsFolder, c.reports) << c.program.toStdString();
        EXPECT_EQ(f.connectionsFolder, QStringLiteral("/home/u/.data/tarvik/connections/")) << c.program.toStdString();
    }
    // The variable overrides the folder worked out from the program path.
    qputenv("TARVIK_TEMPLATES", "/data/templates/");
    const TProgramFolders f = TProgramFolders::from(QStringLiteral("/opt/t/bin/"));
    qunsetenv("TARVIK_TEMPLATES");
    EXPECT_EQ(f.reportsFolder, QStringLiteral("/data/templates/"));

    // Without a usable XDG_DATA_HOME the data folder is the one under the home folder.
    const QString fallback = QDir::home().filePath(QStringLiteral(".local/share/tarvik"));
    // An empty or relative value is not used.
    for (const char *value : { "", "relative/data" }) {
        qputenv("XDG_DATA_HOME", value);
        EXPECT_EQ(UserDataFolder(), fallback) << value;
    }
    qputenv("XDG_DATA_HOME", "/home/u/.data/");
    // A trailing slash in the variable does not end up in the folder.
    EXPECT_EQ(UserDataFolder(), QStringLiteral("/home/u/.data/tarvik"));
    // A relative path lands under the user data folder, while an absolute one is kept.
    EXPECT_EQ(ResolveUserDataPath(QStringLiteral("data/x.db")), QStringLiteral("/home/u/.data/tarvik/data/x.db"));
    EXPECT_EQ(ResolveUserDataPath(QStringLiteral("/srv/x.db")), QStringLiteral("/srv/x.db"));
    qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(StartupMainWindow, HourglassMessagesAndCloseApplication)
{
    TfrmMain *m = makeMain();
    m->SetStatusMsg(QStringLiteral("ready"));
    // With 1 the status text is kept; with 0 it is replaced by " .."; the hide message with 0
    // leaves it so.
    SendMessage(m, AMShowAnimate, 1);
    EXPECT_EQ(m->StatusText(0), QStringLiteral("ready"));
    SendMessage(m, AMShowAnimate, 0);
    EXPECT_EQ(m->StatusText(0), QStringLiteral(" .."));
    SendMessage(m, AMHideAnimate, 0);
    EXPECT_EQ(m->StatusText(0), QStringLiteral(" .."));

    // Shown first, so that hiding by the close can be seen.
    showMain();
    int closed = 0;
    QObject::connect(m, &TfrmMain::closed, [&closed] { ++closed; });
    SendMessage(m, AMCloseApplication);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(m->isVisible());
}

TEST_F(StartupMainWindow, TimersRunTheLinkActions)
{
    TfrmMain *m = makeMain();
    // Timer1 repeats every five minutes, and Timer2 has a 15-second interval.
    EXPECT_EQ(m->Timer1->interval(), 300000);
    EXPECT_FALSE(m->Timer1->isSingleShot());
    EXPECT_TRUE(m->Timer1->isActive());
    EXPECT_EQ(m->Timer2->interval(), 15000);

    QStringList ran;
    for (const char *name :
        { "actConnectToVoyager", "actStartWebServer", "actConnectToCASServer", "actTestCASConnection" }) {
        const QString command = QString::fromLatin1(name);
        // The command is captured by value, so each recorder logs its own name.
        RegisterCommand(command, [&ran, command] { ran << command; });
    }
    AppSettings().useCAS = true;
    login();
    // The login starts the cabinet on the database it opened.
    EXPECT_EQ(ran, QStringList { "actStartWebServer" });
    ran.clear();
    // Shortened so the test need not wait. It runs all four commands once, in this order, and then
    // stops.
    m->Timer2->setInterval(1);
    m->Timer2->start();
    ASSERT_TRUE(waitUntil([&ran] { return ran.size() >= 4; }));
    EXPECT_EQ(ran,
        (QStringList { "actConnectToVoyager", "actStartWebServer", "actConnectToCASServer", "actTestCASConnection" }));
    EXPECT_FALSE(m->Timer2->isActive());
    ran.clear();
    // Timer1 is already running, so the shorter interval alone makes it fire. Three records are
    // enough to check one round's order.
    m->Timer1->setInterval(1);
    ASSERT_TRUE(waitUntil([&ran] { return ran.size() >= 3; }));
    m->Timer1->stop();
    EXPECT_EQ(ran.mid(0, 3), (QStringList { "actConnectToCASServer", "actTestCASConnection", "actStartWebServer" }));
    // Unregistered so the recorders, which capture ran by reference, do not outlive the test.
    for (const char *name :
        { "actConnectToVoyager", "actStartWebServer", "actConnectToCASServer", "actTestCASConnection" })
        UnRegisterCommand(QString::fromLatin1(name));
}

TEST_F(StartupMainWindow, NewUserLogsInOnTheDemoConnectionWithOk)
{
    // The connection files as the start script installs them, with no settings file yet; the window looks for
    // them in the user's data folder by itself.
    QDir(dataFolder()).removeRecursively();
    // Puts the connection files where a first start finds them.
    ASSERT_TRUE(installConnections());
    EXPECT_EQ(QDir(connectionsFolder()).entryList(QDir::Files),
              (QStringList{QStringLiteral("DEMO.udl"), QStringLiteral("OFFICE.udl.sample")}));
    // Made directly rather than through makeMain, so the window finds its folders by itself.
    m_main = std::make_unique<TfrmMain>();
    TfrmMain *m = m_main.get();
    m->resize(1024, 700);
    QStringList offered;
    // Registered before show, because the first showing opens the login dialog. It keeps the
    // prefilled values and accepts with Return.
    whenReady([] { return frmPasswordDlg && frmPasswordDlg->isVisible(); }, [&offered] {
        TfrmPasswordDlg *d = frmPasswordDlg;
        offered << d->edUserName->text() << d->edUserPassword->text() << d->cbxDatabase->currentText();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    m->show();
    // The period label fills only once the login is done.
    ASSERT_TRUE(waitUntil([m] { return !m->mmiPeriod->text().isEmpty(); }));
    EXPECT_TRUE(isConnected());
    EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Tarvik"));
    // The dialog came with the demo user, its password and the DEMO connection filled in.
    EXPECT_EQ(offered, (QStringList{"VMDEMO", "wisp", "DEMO"}));
    EXPECT_TRUE(QFile::exists(databaseFile()));

    // The picture of the main window after login, for the README.
    EXPECT_FALSE(m->grab().toImage().isNull());
    tarvik::test::SaveScreenshot(m, QStringLiteral("shell-main-window"), QSize(1024, 700));
}

TEST_F(StartupMainWindow, ShutDownClosesLinksChildrenAndSessionThenModulesThenWritesSettings)
{
    QStringList events;
    RegisterCommand(QStringLiteral("actStopWebServer"), [&events] { events << "stop web server"; });
    // Builds a factory that logs when its object is made and, through destroyed, when it is freed.
    const auto module = [&events](const QString &name) {
        return TModuleFactory { name, [&events, name] {
                                   events << "make " + name;
                                   auto *o = new QObject;
                                   QObject::connect(
                                       o, &QObject::destroyed, [&events, name] { events << "free " + name; });
                                   return o;
                               } };
    };
    // DMR is made first and set as the global that DM is built on. The empty connections folder
    // keeps it from looking anywhere.
    const QList<TModuleFactory> modules = {
        { QStringLiteral("DMR"),
            [&events] {
                events << "make DMR";
                auto *dmr = new TDMR;
                DMR = dmr;
                dmr->SetConnectionsFolder(QString());
                QObject::connect(dmr, &QObject::destroyed, [&events] { events << "free DMR"; });
                return dmr;
            } },
        { QStringLiteral("DM"),
            [&events] {
                events << "make DM";
                auto *dm = new TDM(DMR);
                QObject::connect(dm, &QObject::destroyed, [&events] { events << "free DM"; });
                return dm;
            } },
        module(QStringLiteral("dmWeb")),
    };
    // The fixture's own modules go first, so RunProgram makes the only ones.
    m_debtCalc.reset();
    m_dm.reset();
    m_dmr.reset();

    // The first showing's login is cancelled; then the user logs in on the test's folder, opens a child and
    // closes the window.
    tarvik::test::ModalAnswer &cancel = answerLogin(QString(), QString(), false);
    // The cancelled login leaves no database open, which stops the cabinet: the test goes on only once it has, so
    // that the close below never runs inside that login's own unwinding.
    whenReady(
        [&cancel, &events] {
            // Waits for the main window, for the cancelled dialog to be gone and for the cabinet
            // stop that follows it.
            return frmMain && cancel.ran() && !frmPasswordDlg && events.contains(QStringLiteral("stop web server"));
        },
        [&] {
            // The reports folder is left empty, and the connections come from the test's folder,
            // so login finds the test connection.
            frmMain->SetFolders({ frmMain->Folders().programFolder, QString(), connectionsFolder() });
            login(frmMain);
            ASSERT_TRUE(isConnected());
            frmMain->OnCloseCASSocket = [&events] { events << "close CAS socket"; };
            auto *child = static_cast<TestChild *>(frmMain->CreateChildForm(QStringLiteral("TfrmTestChild"), 1));
            child->onClose = [&events] { events << "close child"; };
            // Records whether the settings file exists when the window is freed, proving it was
            // written before.
            QObject::connect(frmMain, &QObject::destroyed, [&events, this] {
                events << QStringLiteral("free main window, settings %1").arg(QFile::exists(settingsFile()));
            });
            QObject::connect(frmMain, &TfrmMain::closed,
                [&events] { events << QStringLiteral("closed, connected %1").arg(isConnected()); });
            // The close runs inside RunProgram's event loop.
            frmMain->close();
        });
    // RunProgram makes the modules, shows the window and returns the exit code once it closes.
    const int code = RunProgram(*qApp, {}, modules);
    UnRegisterCommand(QStringLiteral("actStopWebServer"));
    EXPECT_EQ(code, 0);
    // The close stops the cabinet again, before the CAS link and the session go.
    EXPECT_EQ(events,
        (QStringList { "make DMR", "make DM", "make dmWeb", "stop web server", "stop web server", "close CAS socket",
            "close child", "closed, connected 0", "free dmWeb", "free DM", "free DMR",
            "free main window, settings 1" }));
    // RunProgram sets the application name; the tests' own name is put back for later tests.
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("tarvik"));
    QApplication::setApplicationName(QStringLiteral("tarvik-tests"));

    // The settings file keeps the user name typed at login.
    TXmlSettingsStorage written(settingsFile());
    written.reload();
    EXPECT_EQ(written.readString(QStringLiteral("preferences\\logonUserName"), {}), QStringLiteral("vmdemo"));
}

TEST_F(StartupMainWindow, ResetOfAllCalculationAsksFirstAndThenEndsTheProgram)
{
    TfrmMain *m = makeMain();
    showMain();
    login();
    int closed = 0;
    QObject::connect(m, &TfrmMain::closed, [&closed] { ++closed; });

    // No refuses the reset.
    m_messages.answer(mrNo);
    m->actRemoveAllCalculation->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(
        m_messages.lastText(), QStringLiteral("Удалить все расчетные данные? Нужно будет перезапустить тарификацию"));
    // A stray Enter keeps the data.
    EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
    // A close would have been posted: let posted events run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The posted events have run, and no close came.
    EXPECT_EQ(closed, 0);

    m_messages.answer(mrYes);
    m->actRemoveAllCalculation->trigger();
    // With no closed period the program says it will restart, then closes once and disconnects.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Нет закрытых периодов, программа будет перезагружена"));
    ASSERT_TRUE(waitUntil([&closed] { return closed == 1; }));
    EXPECT_FALSE(isConnected());
}

TEST_F(StartupMainWindow, EditActionsReachTheFocusedControlOfTheActiveChild)
{
    // A child whose only control is a line edit, to receive the edit actions.
    RegisterFormClass(QStringLiteral("TfrmEditChild"), [] {
        auto *w = new QWidget;
        new QLineEdit(w);
        return w;
    });
    TfrmMain *m = makeMain();
    showMain();
    QWidget *child = m->CreateChildForm(QStringLiteral("TfrmEditChild"), 1);
    UnRegisterFormClass(QStringLiteral("TfrmEditChild"));
    auto *edit = child->findChild<QLineEdit *>();
    // The window must be active before focus can land in the edit.
    QApplication::setActiveWindow(m);
    edit->setFocus();
    ASSERT_TRUE(waitUntil([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("abc"));
    edit->selectAll();
    // The cut reaches the focused edit inside the active child and empties it; the undo brings the
    // text back.
    m->EditCut->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    m->EditUndo1->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST_F(StartupMainWindow, HintOfTheMonthCloseShowsInTheFirstStatusPanel)
{
    TfrmMain *m = makeMain();
    showMain();
    login();
    ASSERT_TRUE(DMR->Get_DatabaseConnectStatus());
    // The first direct QLabel of the status bar is panel 0.
    QLabel *panel0 = m->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_TRUE(panel0);
    QStringList shown;
    // Reads the panel whenever a non-empty hint arrives, proving the hint was on the panel at that
    // moment.
    dmDebtCalc->OnHint = [&](const QString &text) {
        if (!text.isEmpty())
            shown << panel0->text();
    };
    // Today's date stands in when the account date is not valid.
    const QDate month = DMR->AccDate().isValid() ? DMR->AccDate() : QDate::currentDate();
    // A month closes once the month after it has begun.
    m_clock.setNow(QDateTime(QDate(month.year(), month.month(), 1).addMonths(1), QTime(9, 0)));
    dmDebtCalc->closeAccountingMonth(0, month);
    // Cleared before the checks, so the hook no longer holds the local variables.
    dmDebtCalc->OnHint = nullptr;
    EXPECT_TRUE(shown.contains(QStringLiteral("Выборка по списку клиентов"))) << shown.join('|').toStdString();
    EXPECT_TRUE(panel0->text().isEmpty()) << "the close clears its hint";
}

// The main window takes the program's report previews as sub-windows, and lets go of them when it closes.
TEST_F(StartupMainWindow, ReportPreviewOpensAsASubWindow)
{
    TfrmMain *m = makeMain();
    // While the main window lives, the engine places previews inside it.
    ASSERT_TRUE(frEngine().MDIPreviewHost);
    {
        // The report is freed in this scope, before the main window goes.
        TfrReport report;
        previewInMainWindow(report);
        ASSERT_EQ(m->mdiArea->subWindowList().size(), 1);
        auto *form = qobject_cast<TfrPreviewForm *>(m->mdiArea->subWindowList().first()->widget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->PageCount(), 1);
        form->close();
    }
    // Freeing the main window takes it away as the preview host.
    m_main.reset();
    EXPECT_FALSE(frEngine().MDIPreviewHost);
}
