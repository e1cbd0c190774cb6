// The log holds what the operator was told: a guide's refusal and a window's error each reach tarvik.log once, as
// one line that names the window; the register window offers its files under Russian names.
#include "GuideFixture.h"

#include "LogSink.h"
#include "frmuExternalPayments.h"
#include "frmuStreetGuide.h"
#include "uLog.h"
#include "uSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OperatorLog : public GuideFixture
{
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallLogService();
        SetLogFile(m_logDir.filePath(QStringLiteral("tarvik.log")));
    }
    void TearDown() override
    {
        for (QWidget *child : m_scope.main()->ChildForms())
            delete child;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetLogFile({});
        setPlatformLogSink({});
        GuideFixture::TearDown();
    }

    // The lines of the log that hold `text`.
    QStringList logged(const QString &text) const
    {
        QFile f(m_logDir.filePath(QStringLiteral("tarvik.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).filter(text);
    }

    QTemporaryDir m_logDir;
};

} // namespace

TEST_P(OperatorLog, AGuidesRefusalAndAWindowsErrorAreLoggedOnceWithTheWindowsName)
{
    exec("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (5, '12', 'Лесная')");
    exec("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, Q_PORCH) "
         "values (10, 0, 5, 0, 0, '7', 40, 1)");
    m_dmr->CommitWork();
    QVariant out;
    QString guideTitle;
    runGuide(executeStreetGuide, 5, 0, out, [&](TfrmGuide *g) {
        guideTitle = g->windowTitle();
        ASSERT_EQ(g->L->FieldByName(QStringLiteral("STREET_ID"))->AsInteger(), 5);
        trigger(g->actDeleteRecord);
    });
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtWarning);
    const QStringList refusal = logged(QStringLiteral("удалить нельзя"));
    ASSERT_EQ(refusal.size(), 1);
    EXPECT_TRUE(refusal[0].endsWith(QStringLiteral(" ERROR: ") + guideTitle
        + QStringLiteral(": Данную улицу удалить нельзя, т.к. на нее есть ссылка из справочника домов")))
        << refusal[0].toStdString();

    // The register window, a child of the main window, cannot read its file.
    ASSERT_TRUE(m_dm->CreateDefaultMainCFG());
    RegisterExternalPaymentsForms();
    AppSettings().importPaymentsMode = 59;
    // The main window is shown (its first showing's login finds no session to open or end) and then works on the
    // test's session.
    DM = nullptr;
    m_scope.main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_scope.main()));
    QCoreApplication::sendPostedEvents();
    DM = m_dm.get();
    m_scope.main()->UpdateMenu();
    auto *import = m_scope.main()->findChild<QAction *>(QStringLiteral("actImportPayments"));
    ASSERT_TRUE(import && import->isEnabled());
    import->trigger();
    auto *form = m_scope.main()->findChild<TfrmExternalPayments *>();
    ASSERT_NE(form, nullptr);
    FakeDialogService dialogs;
    dialogs.answerOpen(m_logDir.filePath(QStringLiteral("none.txt")));
    form->actLoadFromFile->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_FALSE(dialogs.fileRequests[0].filter.contains(QStringLiteral("All files")))
        << dialogs.fileRequests[0].filter.toStdString();
    EXPECT_EQ(m_messages.requests.constLast().type, mtError);
    const QStringList error = logged(QStringLiteral("none.txt"));
    ASSERT_EQ(error.size(), 1);
    EXPECT_TRUE(error[0].contains(QStringLiteral(" ERROR: ") + form->windowTitle() + QStringLiteral(": ")))
        << error[0].toStdString();
    EXPECT_TRUE(error[0].endsWith(QStringLiteral("Не удается открыть файл \"none.txt\". | Такого файла нет.")))
        << error[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorLog, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
