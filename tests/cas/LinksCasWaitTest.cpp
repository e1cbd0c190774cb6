// A CAS server that takes the connection and never answers: the program keeps running its events while it waits
// (its windows paint, its menus open windows), shows what it waits for as running, and names the time-out in
// the console, the status bar and the log.
#include "frmuCASConsole.h"

#include "CasWindowFixture.h"
#include "MainWindowScope.h"
#include "uLog.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class LinksCasWait : public CasWindowFixture
{
protected:
    void SetUp() override
    {
        CasWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        AppSettings().CASResponseTimeOut = 1000;
        RegisterCasForms();
        // The child the user works in is the current one of a main window on the screen.
        m_scope.main()->show();
        m_scope.main()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_scope.main()));
        m_oldLog = LogFileName();
        SetLogFile(m_logDir.filePath(QStringLiteral("tarvik.log")));
        RunCommand(QStringLiteral("actConnectToCASServer"));
        ASSERT_TRUE(m_sms->IsOpen()) << m_scope.status(1).toStdString();
        m_server.silence();
    }
    void TearDown() override
    {
        for (QWidget *child : m_scope.main()->ChildForms())
            delete child;
        SetLogFile(m_oldLog);
        CasWindowFixture::TearDown();
    }

    QString log() const
    {
        QFile file(m_logDir.filePath(QStringLiteral("tarvik.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs `whileWaiting` on every turn of the event loop during which the server holds a request unanswered.
    struct Watch
    {
        Watch(tarvik::test::FakeCasServer &server, int requests, std::function<void()> whileWaiting)
        {
            QObject::connect(&timer, &QTimer::timeout, [&server, requests, whileWaiting, this] {
                if (server.requests().size() < requests)
                    return;
                ++turns;
                whileWaiting();
            });
            timer.start(0);
        }
        QTimer timer;
        int turns = 0;
    };

    tarvik::test::MainWindowScope m_scope;
    QTemporaryDir m_logDir;
    QString m_oldLog;
};

TEST_P(LinksCasWait, TheConsoleWaitsWithTheProgramRunningAndNamesTheTimeOut)
{
    auto *console = qobject_cast<TfrmCASConsole *>(m_scope.main()->CreateChildForm(QStringLiteral("TfrmCASConsole"), 1));
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(m_scope.main()->mdiArea->currentSubWindow(), console->parentWidget());
    console->cbCommand->setCurrentIndex(0);
    bool held = false, offered = true, mainUsable = false;
    int watchedTurns = 0;
    QString running;
    Watch watch(m_server, 1, [&] {
        // What the first turns of the wait show; the watch goes on a little after it.
        if (watchedTurns++ > 0)
            return;
        held = !console->isEnabled();
        offered = console->actSendCommand->isEnabled();
        mainUsable = m_scope.main()->isEnabled();
        running = m_scope.status(0);
    });
    QTest::mouseClick(console->findChild<QToolButton *>(QStringLiteral("btnSendCommand")), Qt::LeftButton);
    watch.timer.stop();

    EXPECT_GT(watch.turns, 0) << "the program's events stopped while the server was waited for";
    EXPECT_TRUE(held) << "the console took input while it waited";
    EXPECT_FALSE(offered);
    EXPECT_TRUE(mainUsable);
    EXPECT_EQ(running.toStdString(), " ..");
    const QString timeOut = QStringLiteral("The CAS server did not answer within 1 s");
    const QStringList lines = console->memoLog->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Ответ: ") + timeOut)) << lines.constLast().toStdString();
    EXPECT_EQ(m_scope.status(1).toStdString(), timeOut.toStdString());
    EXPECT_TRUE(log().contains(QStringLiteral("ERROR: ") + timeOut)) << log().toStdString();
    // The console is the user's again.
    EXPECT_TRUE(console->isEnabled());
    EXPECT_TRUE(console->actSendCommand->isEnabled());
}

TEST_P(LinksCasWait, TheStartTimersTestLeavesTheMenusWorking)
{
    TfrmMain *main = m_scope.main();
    QWidget *opened = nullptr;
    Watch watch(m_server, 1, [&] {
        // What the menu command does, while the start-up timer's test still waits.
        if (!opened)
            opened = main->CreateChildForm(QStringLiteral("TfrmCASConsole"), 1);
    });
    main->Timer2->start(0);
    const QString timeOut = QStringLiteral("The CAS server did not answer within 1 s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_scope.status(1) == timeOut; }, 30000)) << m_scope.status(1).toStdString();
    watch.timer.stop();
    EXPECT_GT(watch.turns, 0);
    ASSERT_NE(opened, nullptr) << "a window asked for from the menu did not open while the test waited";
    EXPECT_TRUE(opened->isEnabled()) << "nothing the user asked for waits on the timer's test";
    EXPECT_TRUE(log().contains(QStringLiteral("ERROR: ") + timeOut)) << log().toStdString();
    EXPECT_TRUE(m_sms->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Links, LinksCasWait, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
