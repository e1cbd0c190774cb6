// What an operator meets when the program has no session: the login dialog comes back whenever the program itself
// ended the session (an older structure updated or not, a user without rights), and on the next start after a
// cancelled login; and the event monitor of debug mode opens where it hides none of the main window's menu.
#include "StartupFixture.h"

#include <QMenuBar>
#include <QScreen>

namespace {

class OperatorSession : public StartupFixture
{
protected:
    // A statement run on the embedded database on a connection of its own, while the program has no session.
    void executeInFile(const QString &sql)
    {
        TADOConnection c;
        c.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(databaseFile()));
        c.Open();
        c.Execute(sql);
    }
};

TEST_F(OperatorSession, TheLoginDialogComesBackWheneverTheProgramEndedTheSession)
{
    struct Case
    {
        const char *name;
        const char *sql; // run on the database before the login, when any
        TModalResult answer; // to the question the login brings, if any
        const char *user;
    };
    const Case cases[] = {
        { "a user without rights", nullptr, mrNone, "ivanov" },
        { "an older structure, not updated", "update ZOLT.DB_VERSION set DB_VERSION = 1", mrNo, "vmdemo" },
        { "an older structure, updated", nullptr, mrYes, "vmdemo" },
    };
    TfrmMain *m = makeMain();
    makeDatabase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(isConnected());
        if (c.sql)
            executeInFile(QString::fromLatin1(c.sql));
        m_messages.requests.clear();
        if (c.answer != mrNone)
            m_messages.answer(c.answer);
        QString shownAgain;
        tarvik::test::ModalAnswer &typed = answerLogin(QString::fromLatin1(c.user), QStringLiteral("wisp"));
        // The dialog that comes back is the user's way on: this one gives up.
        whenReady([&typed] { return typed.ran() && frmPasswordDlg && frmPasswordDlg->isVisible(); },
            [&shownAgain] {
                shownAgain = frmPasswordDlg->edUserName->text();
                QTest::mouseClick(frmPasswordDlg->btnCancel, Qt::LeftButton);
            });
        m->actFileDatabaseConnect->trigger();
        EXPECT_EQ(shownAgain, QString::fromLatin1(c.user)) << "the dialog came back with what was typed";
        EXPECT_FALSE(isConnected());
        EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    }
    // The updated structure takes the user on.
    login();
    EXPECT_TRUE(isConnected());
    EXPECT_TRUE(DMR->IsDbVersionCurrent());
}

TEST_F(OperatorSession, TheNextStartAfterACancelledLoginOffersTheLoginAgain)
{
    makeMain();
    showMain();
    ASSERT_FALSE(isConnected());
    // The program ends without a session and starts again: its first showing asks for the login again.
    m_main.reset();
    makeMain();
    showMain();
    EXPECT_FALSE(isConnected());
}

TEST_F(OperatorSession, TheEventMonitorOpensBesideTheMainWindowNotOverItsMenu)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TfrmMain *m = makeMain({ QStringLiteral("/monitore") });
    m->setGeometry(QRect(screen.topLeft() + QPoint(10, 40), QSize(screen.width() / 2, screen.height() / 2)));
    showMain();
    TfrmBugDebug *monitor = frmBugDebug();
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->isVisible());
    const QRect at = monitor->frameGeometry();
    const QRect menu(m->menuBar()->mapToGlobal(QPoint(0, 0)), m->menuBar()->size());
    EXPECT_FALSE(at.intersects(menu)) << "over the menu";
    EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    // Where the user leaves it, it opens the next time.
    monitor->move(monitor->x() - 20, monitor->y() - 30);
    const QRect left = monitor->geometry();
    monitor->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frmBugDebug());
    monitor = ShowEventMonitor();
    EXPECT_EQ(monitor->geometry(), left);
    monitor->close();
}

} // namespace
