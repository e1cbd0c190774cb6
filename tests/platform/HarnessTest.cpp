// The harness every later test relies on: the offscreen application, the SQLite file fixture and the
// PostgreSQL peer that ./test starts.
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

using namespace tarvik::test;

// A label that fills its background is grabbed while offscreen, and one pixel away from its text
// must carry the chosen color.
TEST(HarnessWidgets, OffscreenWidgetPaintsItsBackground)
{
    QLabel label;
    label.setAutoFillBackground(true);
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    label.setPalette(pal);
    label.resize(40, 20);
    const QImage img = label.grab().toImage();
    // The grab is scaled by the device pixel ratio, so at a ratio of 2 the expected size is 80 by
    // 40.
    ASSERT_EQ(img.size(), QSize(40, 20) * img.devicePixelRatio());
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10, 200, 30));
}

// A ModalAnswer waits until its condition holds and then runs its action; the test checks that it
// does so only once and only while its scope lasts.
TEST(HarnessModalAnswer, AnswersTheDialogOnceAndNeverOneOpenedAfterItStopped)
{
    const auto dialogUp = [] { return activeModal<QDialog>() != nullptr; };
    int answered = 0;
    {
        ModalAnswer answer(dialogUp, [&answered] {
            ++answered;
            activeModal<QDialog>()->accept();
        });
        EXPECT_FALSE(answer.ran());
        QDialog first;
        // exec blocks in the dialog's own event loop, so the accept can only come from the answer
        // running inside it.
        EXPECT_EQ(first.exec(), QDialog::Accepted);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(answered, 1);

        // It answered once: a second dialog is not its business.
        QDialog second;
        // The second dialog is closed by a zero-delay timer instead; if the answer fired again,
        // the dialog would end Accepted and answered would reach 2.
        QTimer::singleShot(0, &second, [&second] { second.reject(); });
        EXPECT_EQ(second.exec(), QDialog::Rejected);
        EXPECT_EQ(answered, 1);
    }

    // An answer whose dialog never came stops with its scope and answers no later dialog.
    {
        ModalAnswer unused(dialogUp, [&answered] {
            ++answered;
            activeModal<QDialog>()->accept();
        });
        EXPECT_FALSE(unused.ran());
    }
    QDialog later;
    // The 50 ms delay gives any answer still running the first chance at the dialog; had one been
    // left, exec would return Accepted.
    QTimer::singleShot(50, &later, [&later] { later.reject(); });
    EXPECT_EQ(later.exec(), QDialog::Rejected);
    EXPECT_EQ(answered, 1);
}

TEST(HarnessScreenshot, SavesOnlyUnderTheFolderItIsGivenAtTheSizeAsked)
{
    QLabel label(QStringLiteral("Июнь 2020 г."));
    // The previous value is kept so it can be put back; with the variable unset, SaveScreenshot
    // must return an empty path.
    const QByteArray previous = qgetenv("TARVIK_SCREENSHOT_DIR");
    qunsetenv("TARVIK_SCREENSHOT_DIR");
    EXPECT_TRUE(SaveScreenshot(&label, QStringLiteral("platform-label")).isEmpty());

    QTemporaryDir dir;
    // The shots folder does not exist yet, so loading the picture from the returned path also
    // shows that the folder was made.
    qputenv("TARVIK_SCREENSHOT_DIR", dir.filePath(QStringLiteral("shots")).toLocal8Bit());
    const QFont font = QApplication::font();
    const QString file = SaveScreenshot(&label, QStringLiteral("platform-label"), QSize(120, 30));
    // Putting back an empty value and then unsetting it leaves the variable absent, as it was
    // before.
    qputenv("TARVIK_SCREENSHOT_DIR", previous);
    if (previous.isEmpty())
        qunsetenv("TARVIK_SCREENSHOT_DIR");
    EXPECT_EQ(file, dir.filePath(QStringLiteral("shots/platform-label.png")));
    const QImage picture(file);
    EXPECT_EQ(picture.size(), QSize(120, 30) * picture.devicePixelRatio());
    // The fixed fonts are the picture's only: the application's own come back.
    EXPECT_EQ(QApplication::font(), font);
}

TEST(HarnessSqlite, TemporaryFileHoldsATableAndDisappears)
{
    QString path;
    {
        TempSqliteFile file;
        path = file.path();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("harness_sqlite"));
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("create table T (ID integer primary key, NAME varchar(20))")));
            ASSERT_TRUE(q.exec(QStringLiteral("insert into T values (1, 'Иванов')")));
            ASSERT_TRUE(q.exec(QStringLiteral("select NAME from T")));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("Иванов"));
            db.close();
        }
        // The connection is removed only after its QSqlDatabase handle has left scope, since Qt
        // warns when a connection still in use is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("harness_sqlite"));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // The file lasts exactly as long as its TempSqliteFile.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(HarnessPostgres, EachFixtureGetsAFreshDatabase)
{
    PgDatabase first;
    TARVIK_REQUIRE_PG(first);
    PgDatabase second;
    TARVIK_REQUIRE_PG(second);
    EXPECT_NE(first.name(), second.name());
    {
        QSqlDatabase db = first.connect(QStringLiteral("harness_pg"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table t (id integer primary key, name varchar(20))")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into t values (1, 'Петров')")));
        ASSERT_TRUE(q.exec(QStringLiteral("select name from t")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("Петров"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("harness_pg"));
    {
        QSqlDatabase db = second.connect(QStringLiteral("harness_pg2"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The table made in the first database must not be found in the second.
        EXPECT_FALSE(q.exec(QStringLiteral("select name from t"))) << "the second database must start empty";
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("harness_pg2"));
}

// A paused peer keeps its port only while no outgoing connection takes it: the port the peer listens on, and any
// the script would choose, lie outside the range the machine lends to outgoing connections.
TEST(Hardening6Harness, ThePeerListensOutsideThePortsLentToOutgoingConnections)
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    ASSERT_TRUE(range.open(QIODevice::ReadOnly));
    // The file holds the low and high ends separated by whitespace, e.g. "32768\t60999", which
    // simplified and split becomes ["32768", "60999"].
    const QStringList ends = QString::fromLatin1(range.readAll()).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(ends.size(), 2);
    const int lo = ends[0].toInt(), hi = ends[1].toInt();
    // Privileged ports up to 1023 and values above 65535 are excluded too; with 32768-60999, port
    // 5432 is outside and 40000 is not.
    const auto outside = [lo, hi](int port) { return port > 1023 && port < 65536 && (port < lo || port > hi); };

    PgDatabase db;
    TARVIK_REQUIRE_PG(db);
    EXPECT_TRUE(outside(db.server().port)) << db.server().port << " lies in " << lo << "-" << hi;

    // The script is asked 50 times, so that several of the ports it would choose are checked and
    // not just one.
    for (int i = 0; i < 50; ++i) {
        QProcess script;
        script.start(QStringLiteral(TARVIK_SOURCE_DIR "/scripts/pg-peer"), { QStringLiteral("port") });
        ASSERT_TRUE(script.waitForFinished(-1));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        const int port = QString::fromLatin1(script.readAllStandardOutput()).trimmed().toInt();
        ASSERT_TRUE(outside(port)) << port << " lies in " << lo << "-" << hi;
    }
}
