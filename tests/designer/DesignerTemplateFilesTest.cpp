// The window's file steps on template files: a template cut where one of its records ends is refused and the
// window keeps what it had; a gallery template saved from a modified window leaves it modified; gallery templates
// and shipped templates are saved into the operator's template folder in the user's data folder.
#include "WindowFixture.h"

#include "TemplateCuts.h"

#include "FR_Newrp.h"
#include "FR_Templ.h"
#include "FR_TemplateFiles.h"

#include "ModalAnswer.h"
#include "UserDataFolderScope.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test has a user data folder of its own, so that the operator's template folder starts empty.
class DesignerTemplateFiles : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        memo(40, 40, 100, 20, "Greeting");
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        SetShippedTemplateFolder(QString());
    }
    QString path(const QString &name) const { return m_files.filePath(name); }
    TfrDesignerForm &openNamed(const QString &fileName, bool modified)
    {
        TfrDesignerForm &d = open();
        d.SetFileName(fileName);
        d.SetModified(modified);
        return d;
    }
    QStringList names()
    {
        QStringList list;
        for (int i = 0; i < report.Pages().GetCount(); ++i)
            for (int j = 0; j < report.Pages().GetPage(i)->ObjectCount(); ++j)
                list << report.Pages().GetPage(i)->Object(j)->Name;
        return list;
    }
    // Answers the gallery template's description dialog with OK.
    static ModalAnswer describe()
    {
        return ModalAnswer([] { return activeModal<TfrTemplNewForm>() != nullptr; },
            [] {
                auto *form = activeModal<TfrTemplNewForm>();
                form->Memo1->setPlainText(QStringLiteral("Письмо абоненту"));
                form->Button2->click();
            });
    }

    tarvik::test::UserDataFolderScope m_userData;
    QTemporaryDir m_files;
};

TEST_F(DesignerTemplateFiles, OpeningATemplateCutBehindAWholeRecordKeepsTheWindowsTemplate)
{
    TfrDesignerForm &d = openNamed(path("mine.frf"), false);
    for (const QString name : { "Receipt.frf", "Contract.frf" }) {
        const QByteArray bytes = fileBytes(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/") + name);
        const QList<qint64> cuts = templatecuts::ObjectBoundaries(bytes);
        ASSERT_GE(cuts.size(), 3) << name.toStdString();
        frEngine().CurrentReport = &report;
        for (const qint64 cut : cuts) {
            SCOPED_TRACE(name.toStdString() + " cut at " + std::to_string(cut));
            const QString file = path(QStringLiteral("cut-") + name);
            writeBytes(file, bytes.left(cut));
            messages.requests.clear();
            dialogs.answerOpen(file);
            d.N19->trigger();
            ASSERT_EQ(messages.requests.size(), 1);
            EXPECT_EQ(messages.lastText(), QStringLiteral("Неверный FRF формат"));
            EXPECT_EQ(names(), QStringList({ "Greeting" }));
            EXPECT_EQ(d.Page, report.Pages().GetPage(0));
            EXPECT_EQ(d.FileName, path("mine.frf"));
            EXPECT_FALSE(report.Modified);
        }
    }
    // The whole file opens.
    dialogs.answerOpen(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/Receipt.frf"));
    d.N19->trigger();
    EXPECT_EQ(d.FileName, QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/Receipt.frf"));
    EXPECT_TRUE(names().contains(QStringLiteral("frmemoTitle")));
}

// Saving a gallery template writes the gallery file only: a window that was modified stays so, and its close
// question is still asked; one that was not stays unmodified.
TEST_F(DesignerTemplateFiles, AGalleryTemplateSavedFromAModifiedWindowLeavesItModified)
{
    const QString gallery = UserTemplateFolder() + QStringLiteral("Letter.frt");
    for (const bool modified : { true, false }) {
        SCOPED_TRACE(modified);
        QFile::remove(gallery);
        TfrDesignerForm &d = openNamed(path("letter.frf"), modified);
        ModalAnswer answer = describe();
        dialogs.answerSave(path("elsewhere/Letter.frf"), 2);
        d.N17->trigger();
        ASSERT_TRUE(answer.ran());
        EXPECT_TRUE(QFile::exists(gallery)) << "without a gallery folder of the options: the operator's";
        EXPECT_EQ(report.Modified, modified);
        EXPECT_EQ(d.FileName, path("letter.frf"));
        EXPECT_FALSE(QFile::exists(path("letter.frf")));

        messages.requests.clear();
        if (modified)
            messages.answer(mrCancel);
        d.close();
        EXPECT_EQ(messages.requests.size(), modified ? 1 : 0) << "closing asks while the window is modified";
        EXPECT_EQ(d.isVisible(), modified);
        designer.reset();
    }

    // Yes to the close question of an untitled template, answered with a gallery template: the report itself is
    // still unsaved, so the window stays open and modified.
    QFile::remove(gallery);
    TfrDesignerForm &d = openNamed(QStringLiteral("Untitled"), true);
    ModalAnswer answer = describe();
    dialogs.answerSave(path("Letter"), 2);
    messages.answer(mrYes);
    d.close();
    ASSERT_TRUE(answer.ran());
    EXPECT_TRUE(QFile::exists(gallery));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(report.Modified);

    // The gallery offers it.
    QStringList listed;
    ModalAnswer choose([] { return activeModal<TfrTemplForm>() != nullptr; },
        [&listed] {
            auto *form = activeModal<TfrTemplForm>();
            for (int i = 0; i < form->LB1->count(); ++i)
                listed << form->LB1->item(i)->text();
            form->Button2->click();
        });
    d.N23->trigger();
    ASSERT_TRUE(choose.ran());
    EXPECT_TRUE(listed.contains(QStringLiteral("Letter"))) << listed.join(u',').toStdString();
}

// A template of the shipped folder is saved into the operator's template folder, which is made with it; the
// shipped file stays as the build copied it.
TEST_F(DesignerTemplateFiles, AShippedTemplateIsSavedIntoTheOperatorsTemplateFolder)
{
    const QString shippedFolder = path(QStringLiteral("fr_forms"));
    const QString shipped = shippedFolder + QStringLiteral("/uh/Contract.frf");
    ASSERT_TRUE(QDir().mkpath(shippedFolder + QStringLiteral("/uh")));
    writeBytes(shipped, "shipped");
    SetShippedTemplateFolder(shippedFolder);
    const QString own = UserTemplateFolder() + QStringLiteral("uh/Contract.frf");
    ASSERT_FALSE(QDir(UserTemplateFolder()).exists());

    struct Case
    {
        const char *command;
        QString answer; // the Save as dialog's
        QString saved;
    };
    for (const Case &c : {
             Case { "N20", {}, own },
             Case { "N17", shippedFolder + QStringLiteral("/uh/Contract"), own },
             // A file the operator chose elsewhere is written where it was chosen.
             Case { "N17", path(QStringLiteral("Договор")), path(QStringLiteral("Договор.frf")) },
         }) {
        SCOPED_TRACE(c.saved.toStdString());
        QFile::remove(own);
        TfrDesignerForm &d = openNamed(shipped, true);
        dialogs.fileRequests.clear();
        if (!c.answer.isEmpty())
            dialogs.answerSave(c.answer);
        d.findChild<QAction *>(QLatin1String(c.command))->trigger();
        EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
        EXPECT_FALSE(report.Modified);
        EXPECT_EQ(d.FileName, c.saved);
        {
            TfrReport back;
            ASSERT_TRUE(back.LoadReportFile(c.saved));
            EXPECT_NE(back.FindViewByName(QStringLiteral("Greeting")), nullptr);
        }
        frEngine().CurrentReport = &report;
        EXPECT_EQ(fileBytes(shipped), QByteArray("shipped"));
        if (!c.answer.isEmpty()) {
            ASSERT_EQ(dialogs.fileRequests.size(), 1);
            EXPECT_EQ(dialogs.fileRequests[0].fileName, own) << "Save as proposes the operator's file";
        }
        designer.reset();
    }

    // Save as of an untitled template starts in the operator's template folder when the options name no folder.
    TfrDesignerForm &d = openNamed(QStringLiteral("Untitled"), true);
    dialogs.fileRequests.clear();
    d.N17->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].initialDir, UserTemplateFolder());
}

} // namespace
