// The reports module's design path: in debug mode a report opens in the real designer, on its template; a
// template the operator edits and saves there is the operator's own, printed from then on, and copying the
// shipped templates into the build again leaves it alone.
#include "ReportsFixture.h"

#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Desgn.h"
#include "FR_Dock.h"
#include "FR_Globals.h"
#include "FR_TemplateFiles.h"
#include "ModalAnswer.h"
#include "Registry.h"
#include "ServiceFakes.h"
#include "UserDataFolderScope.h"
#include "uLog.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

class DesignerPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frResetEngine();
        TRegistry::useTemporaryStorage();
        SetDebugMode(true);
    }
    void TearDown() override
    {
        SetDebugMode(false);
        frResetEngine();
    }

    FakeMessageService messages;
};

TEST_F(DesignerPath, DebugModeOpensTheRealDesignerModallyOnTheReportsTemplate)
{
    // The module alone, without a database: designing a template needs none.
    TdmReports reports(nullptr, nullptr, nullptr);
    ASSERT_NE(DesignerComponent, nullptr) << "the module links the designer in";
    reports.SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    TfrReport *report = reports.frRepNewActivCustomers();
    const QString file = reports.TemplatePath(QStringLiteral("NextTimeConnected.frf"));
    QString title;
    int objects = 0;
    bool modal = false;
    ModalAnswer close([] { return activeModal<TfrDesignerForm>() != nullptr; },
        [&] {
            auto *d = activeModal<TfrDesignerForm>();
            title = d->windowTitle();
            objects = d->Page ? d->Page->ObjectCount() : -1;
            modal = d->TemplateMode && d->windowModality() == Qt::ApplicationModal;
            QTest::mouseClick(d->ExitB, Qt::LeftButton, {}, QPoint(11, 11));
        });
    EXPECT_EQ(TdmReports::PreviewOrDesigner(), TReportShow::Designer);
    EXPECT_TRUE(reports.ShowReport(report, QStringLiteral("NextTimeConnected.frf"), TdmReports::PreviewOrDesigner()));
    ASSERT_TRUE(close.ran());
    EXPECT_TRUE(modal);
    EXPECT_EQ(title, QStringLiteral("Дизайнер - NextTimeConnected.frf"));
    EXPECT_EQ(objects, report->Pages().GetPage(0)->ObjectCount());
    EXPECT_GT(objects, 0);
    EXPECT_EQ(report->FileName, file);
    EXPECT_EQ(frEngine().CurrentDesigner, nullptr);
    EXPECT_TRUE(messages.requests.isEmpty()) << "an unchanged template closes without a question";
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of the first prepared page.
QStringList preparedTexts(TfrReport &report)
{
    QStringList texts;
    TfrEMFPages &pages = report.EMFPages();
    if (pages.GetCount() == 0)
        return texts;
    pages.ObjectsToPage(0);
    for (const auto &v : pages[0]->Page->Objects)
        if (const auto *memo = dynamic_cast<TfrMemoView *>(v.get()))
            texts << memo->Memo.join(u' ');
    return texts;
}

// The reports module on a database, with a user data folder of the test's own and a build folder holding the
// shipped templates as the build copies them.
class DesignerPathEdits : public ReportsFixture
{
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        if (HasFatalFailure())
            return;
        addCustomer(QStringLiteral("Петров"));
        // The list stores a customer without a starting debt unqueued: the fixture's are queued as a seed's are.
        QueueSeededCustomers(*m_dmr->dbConnection());
        m_customer = seen(QStringLiteral("select max(CUSTOMER_ID) from ZOLT.CUSTOMER"));
        copyShippedTemplates();
        m_reports->SetTemplateFolder(m_build.filePath(QStringLiteral("fr_forms")));
    }
    void TearDown() override
    {
        ReportsFixture::TearDown();
        SetShippedTemplateFolder(QString());
    }

    // The build's own step that copies the shipped templates, run alone into the test's build folder.
    void copyShippedTemplates()
    {
        QProcess cmake;
        cmake.start(QStringLiteral(TARVIK_CMAKE_COMMAND),
            { QStringLiteral("-DTEMPLATES_SOURCE=" TARVIK_SOURCE_DIR "/resources/fr_forms"),
                QStringLiteral("-DTEMPLATES_BUILD=") + m_build.path(), QStringLiteral("-P"),
                QStringLiteral(TARVIK_SOURCE_DIR "/cmake/TarvikTemplates.cmake") });
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    }
    QString shippedFile(const char *name) const { return m_build.filePath(QStringLiteral("fr_forms/")) + name; }
    QStringList printedContract()
    {
        shown.clear();
        m_reports->printContract(m_customer);
        EXPECT_EQ(shown.size(), 1u) << messages.lastText().toStdString();
        return preparedTexts(*m_reports->frReportContract());
    }

    tarvik::test::UserDataFolderScope m_userData;
    QTemporaryDir m_build;
    QVariant m_customer;
};

TEST_P(DesignerPathEdits, AnEditedTemplateIsTheOperatorsAndOutlivesTheNextCopyOfTheShippedOnes)
{
    const QByteArray shipped = fileBytes(shippedFile("Contract.frf"));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_FALSE(printedContract().contains(QStringLiteral("Договор на кабельное ТВ")));

    // The real designer, for this test only.
    const auto designers = frEngine().DesignerFormClass;
    frInstallDesigner();
    const auto restore = qScopeGuard([designers] { frEngine().DesignerFormClass = designers; });
    bool saveOffered = false, savedUnmodified = false;
    QString openedAs, savedAs;
    ModalAnswer edit([] { return activeModal<TfrDesignerForm>() != nullptr; },
        [&] {
            auto *d = activeModal<TfrDesignerForm>();
            auto *title = dynamic_cast<TfrMemoView *>(d->Report()->FindViewByName(QStringLiteral("frmemoTitle")));
            if (title) {
                d->BeginObjectChange();
                title->Memo = QStringList { QStringLiteral("Договор на кабельное ТВ") };
                d->EndObjectChange();
            }
            saveOffered = d->FileBtn3->isEnabled();
            openedAs = d->FileName;
            QTest::mouseClick(d->FileBtn3, Qt::LeftButton, {}, QPoint(11, 11));
            savedUnmodified = !d->GetModified();
            savedAs = d->FileName;
            QTest::mouseClick(d->ExitB, Qt::LeftButton, {}, QPoint(11, 11));
        });
    m_reports->designContract(m_customer);
    ASSERT_TRUE(edit.ran());
    EXPECT_TRUE(saveOffered);
    EXPECT_TRUE(savedUnmodified);
    EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();

    const QString own = UserTemplateFolder() + QStringLiteral("Contract.frf");
    EXPECT_EQ(openedAs, shippedFile("Contract.frf"));
    EXPECT_EQ(savedAs, own) << "the window goes on with the operator's template";
    ASSERT_TRUE(QFile::exists(own)) << "saved into the user's data folder";
    EXPECT_EQ(fileBytes(shippedFile("Contract.frf")), shipped) << "the shipped template is as the build copied it";
    EXPECT_EQ(m_reports->getContractPath(), own);
    EXPECT_TRUE(printedContract().contains(QStringLiteral("Договор на кабельное ТВ")));
    EXPECT_EQ(shown[0].fileName, own);

    // Configuring the build copies the shipped templates again, into the build folder only.
    const QByteArray edited = fileBytes(own);
    ASSERT_TRUE(QFile::remove(shippedFile("Contract.frf")));
    copyShippedTemplates();
    EXPECT_EQ(fileBytes(shippedFile("Contract.frf")), shipped);
    EXPECT_EQ(fileBytes(own), edited);
    EXPECT_TRUE(printedContract().contains(QStringLiteral("Договор на кабельное ТВ")));

    // The localised variant is looked up the same way: the operator's first, the shipped one otherwise.
    const QString ownLocalised = UserTemplateFolder() + QStringLiteral("uh/Contract.frf");
    ASSERT_TRUE(QDir().mkpath(UserTemplateFolder() + QStringLiteral("uh")));
    ASSERT_TRUE(QFile::copy(own, ownLocalised));
    exec(QStringLiteral("update ZOLT.MAIN_CFG set REPORT_LOCALE = 1"));
    m_dm->OpenMainCFG(true);
    EXPECT_EQ(m_reports->getContractPath(), ownLocalised);
    EXPECT_EQ(m_reports->getReceiptPath(), shippedFile("Receipt.frf"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    DesignerPath, DesignerPathEdits, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
