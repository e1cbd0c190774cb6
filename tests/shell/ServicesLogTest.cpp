// The log service and the event monitor: lines reach the monitor only while it is open and both the
// debug mode and the SQL monitor are on.
#include "LogSink.h"
#include "ServiceFakes.h"
#include "frmuAbout.h"
#include "frmuBugDebug.h"
#include "uLog.h"
#include "uSettings.h"
#include "XmlSettingsStorage.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Every test here changes process-wide state: the debug and SQL monitor switches, the stored
// settings, the open monitor and the platform log sink. SetUp and TearDown put each of these back,
// so one test's leftovers never decide another's result.
class ServicesLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both switches are global, so they are kept here and restored in TearDown rather than
        // left as the test set them.
        m_debug = IsDebugMode();
        m_sql = IsSqlMonitorOn();
        // An empty storage means OneMonitorWhosePlacementIsKept reads only the width and height
        // that its own close wrote.
        SettingsStorage().clear();
    }

    void TearDown() override
    {
        // Closing alone already makes frmBugDebug() return null, as
        // WithoutAnOpenMonitorEveryCallIsSilent checks. Sending the deferred deletes then destroys
        // the closed window before the next test opens its own.
        if (TfrmBugDebug *monitor = frmBugDebug())
            monitor->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetDebugMode(m_debug);
        SetSqlMonitor(m_sql);
        // This drops the sink that InstallLogService set, so platformLog in a later test cannot
        // reach this test's service.
        setPlatformLogSink({});
    }

    // Splitting an empty text would give one empty element, not an empty list. The early return
    // lets callers compare against an empty QStringList when nothing arrived.
    static QStringList lines()
    {
        const TfrmBugDebug *monitor = frmBugDebug();
        if (!monitor || monitor->memoEvents->toPlainText().isEmpty())
            return {};
        return monitor->memoEvents->toPlainText().split(QLatin1Char('\n'));
    }

private:
    // These defaults only matter until SetUp overwrites them.
    bool m_debug = false;
    bool m_sql = true;
};

} // namespace

TEST_F(ServicesLog, MonitorReceivesLinesOnlyWithBothSwitchesOn)
{
    ShowEventMonitor();
    const struct
    {
        bool debug;
        bool sql;
        bool shown;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    // The four rows cover every pairing of the two switches, and only the last shows anything.
    for (const auto &c : cases) {
        // Clearing first makes each row check only its own three calls.
        frmBugDebug()->memoEvents->clear();
        SetDebugMode(c.debug);
        SetSqlMonitor(c.sql);
        SendToEventMonitor(QStringLiteral("raw"));
        LogError(QStringLiteral("failed"));
        LogDebug(QStringLiteral("select 1"));
        // SendToEventMonitor passes text unchanged, while LogError and LogDebug add the "ERROR: "
        // and "DEBUG: " prefixes.
        const QStringList expected = c.shown ? QStringList{QStringLiteral("raw"), QStringLiteral("ERROR: failed"),
                                                          QStringLiteral("DEBUG: select 1")}
                                             : QStringList{};
        EXPECT_EQ(lines(), expected) << "debug " << c.debug << " sql " << c.sql;
    }

    // The loop ended with both switches on, so only the SQL switch decides here whether "hidden"
    // is dropped.
    SetSqlMonitor(false);
    LogDebug(QStringLiteral("hidden"));
    SetSqlMonitor(true);
    LogDebug(QStringLiteral("again"));
    EXPECT_EQ(lines().last(), QStringLiteral("DEBUG: again"));
    EXPECT_FALSE(lines().contains(QStringLiteral("DEBUG: hidden")));
}

TEST_F(ServicesLog, WithoutAnOpenMonitorEveryCallIsSilent)
{
    SetDebugMode(true);
    SetSqlMonitor(true);
    // No monitor is open yet, so this line must go nowhere.
    LogError(QStringLiteral("nobody listens"));
    // The pointer from ShowEventMonitor is closed at once. frmBugDebug() must already be null
    // before any deferred delete runs.
    ShowEventMonitor()->close();
    EXPECT_EQ(frmBugDebug(), nullptr);
    LogError(QStringLiteral("still nobody"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmBugDebug(), nullptr);

    // A fresh monitor starting empty shows that the calls made while none was open were dropped
    // rather than kept for later.
    ShowEventMonitor();
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(ServicesLog, LowerLayersLogThroughTheSameSwitches)
{
    InstallLogService();
    ShowEventMonitor();
    SetDebugMode(true);
    SetSqlMonitor(true);
    // Raw lines pass unprefixed, and the Error sent after SQL is turned off is dropped. The same
    // two switches therefore govern errors coming through the platform sink.
    platformLog(LogKind::Error, QStringLiteral("connection lost"));
    platformLog(LogKind::Debug, QStringLiteral("select * from ZOLT.CUSTOMER"));
    platformLog(LogKind::Raw, QStringLiteral("trace"));
    SetSqlMonitor(false);
    platformLog(LogKind::Error, QStringLiteral("hidden"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("ERROR: connection lost"),
                                    QStringLiteral("DEBUG: select * from ZOLT.CUSTOMER"), QStringLiteral("trace")}));
}

TEST_F(ServicesLog, LinesFromAnotherThreadArriveOnTheUserInterfaceThread)
{
    ShowEventMonitor();
    SetDebugMode(true);
    SetSqlMonitor(true);
    // The worker finishes and is deleted before any event is processed, so the line can only be
    // waiting in the user interface thread's queue.
    QThread *worker = QThread::create([] { LogDebug(QStringLiteral("from the server thread")); });
    worker->start();
    worker->wait();
    delete worker;
    // Nothing may appear until that queue is processed.
    EXPECT_TRUE(lines().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("DEBUG: from the server thread")});
}

TEST_F(ServicesLog, OneMonitorWhosePlacementIsKept)
{
    TfrmBugDebug *first = ShowEventMonitor();
    // A second call while the window is open must return the same window, not a new one.
    EXPECT_EQ(ShowEventMonitor(), first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Монитор событий"));
    EXPECT_FALSE(first->isModal());
    first->setGeometry(40, 50, 500, 300);
    // Closing writes the geometry under the frmBugDebug section, and the next monitor opens at
    // that size.
    first->close();
    EXPECT_EQ(SettingsStorage().readInteger(QStringLiteral("frmBugDebug\\Width"), 0), 500);
    EXPECT_EQ(SettingsStorage().readInteger(QStringLiteral("frmBugDebug\\Height"), 0), 300);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmBugDebug *second = ShowEventMonitor();
    EXPECT_EQ(second->size(), QSize(500, 300));
}

TEST(ServicesReconcile, MessageNamesDatasetKindAndServerError)
{
    // The message is "ERROR: ", a fixed text, the dataset name and the kind's word, then a
    // carriage return, then the server message and its context joined by one space.
    EXPECT_EQ(ReconcileErrorMessage(QStringLiteral("cdsPayment"), ReconcileKind::Insert,
                                    QStringLiteral("unique constraint violated"), QStringLiteral("ZOLT.PAYMENT")),
              QStringLiteral("ERROR: Ошибка обновления - cdsPayment Добавление\runique constraint violated ZOLT.PAYMENT"));
    EXPECT_EQ(ReconcileErrorMessage(QStringLiteral("cdsCustomer"), ReconcileKind::Modify, QStringLiteral("m"),
                                    QStringLiteral("c")),
              QStringLiteral("ERROR: Ошибка обновления - cdsCustomer Изменение\rm c"));
    // Texts that look like QString arg markers must come through literally, not be substituted.
    EXPECT_EQ(ReconcileErrorMessage(QStringLiteral("cdsHouse"), ReconcileKind::Delete, QStringLiteral("%1"),
                                    QStringLiteral("%2")),
              QStringLiteral("ERROR: Ошибка обновления - cdsHouse Удаление\r%1 %2"));
}

TEST_F(ServicesLog, ReconcileFailureIsLoggedTwiceMarkedAndShown)
{
    FakeMessageService messages;
    InstallLogService();
    // The monitor is made the active window so that its title is the front-window name the error
    // box puts in front of the logged line.
    ShowEventMonitor()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmBugDebug()));
    SetDebugMode(true);
    SetSqlMonitor(true);
    HandleReconcileError(QStringLiteral("cdsPayment"), ReconcileKind::Insert, QStringLiteral("duplicate key"),
                         QStringLiteral("PAYMENT_PK"));
    const QString message = QStringLiteral("ERROR: Ошибка обновления - cdsPayment Добавление\rduplicate key PAYMENT_PK");
    // The error box logs it once, on one line, after the name of the window in front.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("ERROR: Монитор событий: ERROR: Ошибка обновления - cdsPayment "
                                                  "Добавление | duplicate key PAYMENT_PK")});
    // Exactly one box appears, and it keeps the carriage return that the logged line turned into "
    // | ".
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].text, message);
    EXPECT_EQ(messages.requests[0].type, mtError);
    EXPECT_EQ(messages.requests[0].buttons, TMsgDlgButtons(mbOK));
}

TEST(ServicesProgramInfo, VersionAndHostName)
{
    // The version is four dot-separated numbers followed by ".0".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+\\.0$"))
                    .match(GetProgramVersion())
                    .hasMatch())
        << GetProgramVersion().toStdString();
    const QString host = GetLocalHostName();
    EXPECT_FALSE(host.isEmpty());
    EXPECT_LE(host.size(), 128);
    // The host name is non-empty, at most 128 characters, and has no surrounding white space.
    EXPECT_EQ(host, host.trimmed());
}

TEST(ServicesAbout, ShowsVersionAndOpensLinksThroughTheShell)
{
    // The fake records every address the box asks the shell to open, instead of opening it.
    FakeShellService shell;
    TfrmAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе.."));
    EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Версия: ") + GetProgramVersion());
    EXPECT_FALSE(box.lblOS->text().isEmpty());
    box.show();

    QLabel *link = nullptr;
    // The mail link is found by its "link" property, not by its text or object name.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->property("link").toString().startsWith(QLatin1String("mailto:")))
            link = label;
    }
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(shell.opened, QStringList{link->property("link").toString()});
    EXPECT_TRUE(box.isVisible());

    // A click on the text area accepts and hides the box, while the link click above leaves it
    // open.
    QTest::mouseClick(box.findChild<QPlainTextEdit *>()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(ServicesLogFile, ErrorsGoToTheFileWhateverTheSwitchesAndTheFileIsRotated)
{
    QTemporaryDir dir;
    // The "nested" folder does not exist yet, so writing the file must create it.
    const QString file = dir.filePath(QStringLiteral("nested/tarvik.log"));
    // A fixed clock gives every line the same time stamp and so a known length.
    const FakeClock clock(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    SetLogFile(file, 200);
    EXPECT_EQ(LogFileName(), file);
    const bool debug = IsDebugMode();
    SetDebugMode(false);
    // With debug mode off this goes nowhere, while every LogError below reaches the file whatever
    // the switches.
    LogDebug(QStringLiteral("not an error"));
    // Each line is 2021-03-04 05:06:07 ERROR: line NN (35 bytes with its line feed): five fit in 200 bytes.
    for (int i = 10; i < 22; ++i)
        LogError(QStringLiteral("line %1").arg(i));
    // The embedded carriage return is written as a line feed: "first\nsecond\n".
    LogError(QStringLiteral("first\rsecond"));
    // An empty name stops file logging, so the next error must not appear in either file.
    SetLogFile(QString());
    LogError(QStringLiteral("after the file was stopped"));
    SetDebugMode(debug);

    const auto read = [](const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString current = read(file);
    const QString older = read(file + QStringLiteral(".1"));
    EXPECT_LE(current.toUtf8().size(), 200);
    EXPECT_LE(older.toUtf8().size(), 200);
    EXPECT_TRUE(current.endsWith(QStringLiteral("2021-03-04 05:06:07 ERROR: first\nsecond\n"))) << current.toStdString();
    // Lines 10 to 14 filled the first file and went with the second rotation; 15 to 19 are the older file.
    EXPECT_TRUE(current.startsWith(QStringLiteral("2021-03-04 05:06:07 ERROR: line 20\n"))) << current.toStdString();
    EXPECT_TRUE(older.startsWith(QStringLiteral("2021-03-04 05:06:07 ERROR: line 15\n"))) << older.toStdString();
    EXPECT_TRUE(older.endsWith(QStringLiteral("ERROR: line 19\n"))) << older.toStdString();
    EXPECT_FALSE((current + older).contains(QStringLiteral("not an error")));
    EXPECT_FALSE((current + older).contains(QStringLiteral("stopped")));
    // Only one older generation, ".1", is kept; the first five lines were dropped at the second
    // rotation.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".2")));
}
