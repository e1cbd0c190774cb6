// The window's file commands: the question whether to save, New, a template from the gallery, Open, Save and
// Save as with their failures.
#include "WindowFixture.h"

#include "FR_Class.h"
#include "FR_DataDict.h"
#include "FR_Dock.h"
#include "FR_Newrp.h"
#include "FR_Templ.h"

#include "ModalAnswer.h"
#include "Streams.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Tests the designer window's file commands against the engine's own reader and writer. Each test
// opens a window, usually through openChanged so the template starts with one undoable change. It
// queues answers in the fake dialog and message services before triggering a command, or uses
// ModalAnswer to act on a form once it is active. It then checks the report's Modified flag, the
// window's FileName, the undo counts and the files on disk. SetUp gives the fixture's page the one
// named text object that names() and openChanged depend on. All files live in a temporary folder
// owned by the fixture.
class WindowFiles : public WindowFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it resets the engine and adds the page that memo() places
        // the object on.
        WindowFixture::SetUp();
        // Every test here counts on this being the page's first and only object: openChanged
        // selects Object(0), and names() is compared with a list of just this name.
        memo(40, 40, 100, 20, "Greeting")->Memo = QStringList { QStringLiteral("Здравствуйте") };
    }
    // Every file a test writes goes into this per-test temporary folder, so tests never see each
    // other's files.
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // A template of one text object saved by the engine.
    QString templateFile(const char *name, const char *objectName)
    {
        // A separate report, so the template under test is untouched; memo() is given that
        // report's first page instead of the fixture's.
        TfrReport other;
        other.Pages().Add();
        memo(8, 8, 50, 20, objectName, other.Pages().GetPage(0));
        const QString file = path(name);
        other.SaveReportFile(file);
        // Whatever building `other` did to the engine's current report, it is pointed back at the
        // fixture's report before `other` goes out of scope, so later window commands act on the
        // report under test.
        frEngine().CurrentReport = &report;
        return file;
    }
    QStringList names()
    {
        QStringList list;
        // Page 0 is read afresh on each call rather than through the fixture's `page`, since Open
        // and New can replace the report's pages.
        for (int i = 0; i < report.Pages().GetPage(0)->ObjectCount(); ++i)
            list << report.Pages().GetPage(0)->Object(i)->Name;
        return list;
    }
    // The window with a change that has an undo step.
    TfrDesignerForm &openChanged(const QString &fileName)
    {
        TfrDesignerForm &d = open();
        // Both "Untitled" and an empty name are treated by Save as a template with no file yet, as
        // the tests below show.
        d.SetFileName(fileName);
        select({ page->Object(0) });
        // A nudge of 4 to the right gives exactly one undo step and sets Modified; the object's
        // Left goes from 40 to 44, which later checks and Undo rely on.
        d.NudgeSelection(4, 0, false);
        return d;
    }

    // Removed with the fixture, together with everything written into it.
    QTemporaryDir dir;
};

TEST_F(WindowFiles, SaveAsWritesATemplateAGalleryTemplateOrTheDictionary)
{
    // The Save as dialog is expected to start in SaveDir.
    options->SaveDir = dir.path();
    // The gallery template is written under TemplateDir whatever folder the dialog answer names,
    // so the folder is created first.
    options->TemplateDir = dir.filePath(QStringLiteral("gallery"));
    ASSERT_TRUE(QDir().mkpath(options->TemplateDir));
    // A variable in the dictionary, so that the .frd written below holds more than an empty
    // dictionary and its size check has something to measure.
    report.Dictionary().Variables.SetValue(QStringLiteral("Company"), Variant(QStringLiteral("'Кабель'")));

    TfrDesignerForm &d = openChanged(QStringLiteral("Untitled"));
    // A form: the extension is the form's, the window takes the name.
    dialogs.answerSave(path("letter.txt"), 1);
    // Filter 1 is the first entry of the filter string, the form; the answered .txt extension is
    // replaced, so letter.txt becomes letter.frf.
    d.N17->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    const FileDialogRequest &asked = dialogs.fileRequests[0];
    // Pairs of description and pattern joined by "|"; the filter index in a dialog answer counts
    // these pairs from 1: form, template, dictionary.
    EXPECT_EQ(asked.filter,
        QStringLiteral("Форма отчёта (*.frf)|*.frf|Шаблон отчёта (*.frt)|*.frt|"
                       "Словарь данных отчёта (*.frd)|*.frd"));
    EXPECT_EQ(asked.initialDir, dir.path());
    // The dialog is offered the window's name as it stands, even the placeholder.
    EXPECT_EQ(asked.fileName, QStringLiteral("Untitled"));
    EXPECT_EQ(d.FileName, path("letter.frf"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Дизайнер - letter.frf"));
    EXPECT_FALSE(report.Modified);
    TMemoryStream engine;
    report.SaveReportStream(engine);
    // The file must equal, byte for byte, what the engine writes for the same report, so the
    // window adds nothing of its own.
    EXPECT_EQ(FileBytes(path("letter.frf")), engine.Bytes());

    // A dictionary: only it is written, the template is as unsaved as before.
    d.NudgeSelection(4, 0, false);
    // Filter 3 is the dictionary; the answer has no extension, so .frd is appended.
    dialogs.answerSave(path("names"), 3);
    d.N17->trigger();
    EXPECT_GT(QFileInfo(path("names.frd")).size(), 1);
    EXPECT_TRUE(report.Modified);
    EXPECT_EQ(d.FileName, path("letter.frf"));

    // A gallery template goes to the gallery's folder with its description; the window keeps its file, and its
    // changes, which its own file does not hold.
    ModalAnswer describe([] { return activeModal<TfrTemplNewForm>() != nullptr; },
        [] {
            auto *form = activeModal<TfrTemplNewForm>();
            form->Memo1->setPlainText(QStringLiteral("Письмо абоненту"));
            // The click on Button2 lets the save go on; without it nothing reaches the gallery
            // folder.
            form->Button2->click();
        });
    // Filter 2, the template: only the base name of the answer is kept, so elsewhere/Letter.frf
    // becomes Letter.frt in TemplateDir.
    dialogs.answerSave(path("elsewhere/Letter.frf"), 2);
    d.N17->trigger();
    ASSERT_TRUE(describe.ran());
    const QString galleryFile = options->TemplateDir + QStringLiteral("/Letter.frt");
    ASSERT_TRUE(QFile::exists(galleryFile));
    EXPECT_TRUE(report.Modified);
    EXPECT_EQ(d.FileName, path("letter.frf"));

    // The gallery lists it, and New from it loads it back as an untitled template.
    d.NudgeSelection(4, 0, false);
    // Filled from inside the modal callback, which runs while the gallery form is shown.
    QString listed;
    ModalAnswer choose([] { return activeModal<TfrTemplForm>() != nullptr; },
        [&listed] {
            auto *form = activeModal<TfrTemplForm>();
            // The gallery folder was created empty, so the template saved above is its only entry.
            ASSERT_EQ(form->LB1->count(), 1);
            listed = form->LB1->item(0)->text();
            form->LB1->setCurrentRow(0);
            EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Письмо абоненту"));
            form->Button1->click();
        });
    // The Left traced so far is 40, plus 4 from openChanged, plus 4 before the dictionary save,
    // plus 4 just above, which is 52; the gallery copy was saved at 48, hence left - 4 below.
    const int left = page->Object(0)->Left;
    d.N23->trigger();
    ASSERT_TRUE(choose.ran());
    EXPECT_EQ(listed, QStringLiteral("Letter"));
    // A template from the gallery has no file of its own.
    EXPECT_EQ(d.FileName, QStringLiteral("Untitled"));
    ASSERT_EQ(names(), QStringList({ "Greeting" }));
    EXPECT_EQ(report.Pages().GetPage(0)->Object(0)->Left, left - 4) << "the template as it was saved";
    EXPECT_EQ(d.Page, report.Pages().GetPage(0));
    // The steps made on the previous template are dropped, so none can act on the loaded one.
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_TRUE(report.Modified) << "a template from the gallery keeps the window's flag";
}

TEST_F(WindowFiles, SaveOnAnUntitledTemplateRunsSaveAsAndACancelLeavesItModified)
{
    // Both names count as untitled.
    for (const QString &name : { QStringLiteral("Untitled"), QString() }) {
        TfrDesignerForm &d = openChanged(name);
        // openChanged may have left requests from before; only the one raised by the key press is
        // counted.
        dialogs.fileRequests.clear();
        d.activateWindow();
        // Ctrl+S reaches the window's shortcut only while the window is active, hence the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
        // No answer is queued for the dialog; the test expects this to save nothing, leaving the
        // template modified and N20 enabled.
        EXPECT_EQ(dialogs.fileRequests.size(), 1) << "Save as asks for a name";
        EXPECT_TRUE(report.Modified);
        EXPECT_TRUE(d.N20->isEnabled());
        // The window is destroyed before the next round's openChanged builds a new one.
        designer.reset();
    }
}

TEST_F(WindowFiles, AFailedSaveLeavesTheFileAsItWasAndTheTemplateModified)
{
    // The folder does not exist, so any attempt to create a file under it fails.
    const QString unwritable = QStringLiteral("/proc/no-such-folder/Letter.frf");
    // A template the writer refuses, over a file that is there.
    const QString existing = templateFile("existing.frf", "Old");
    // Compared at the end, after every case, to prove the failed save did not touch the file.
    const QByteArray before = FileBytes(existing);
    struct Case
    {
        // The window's file name when the case starts.
        QString fileName;
        // Object name of the action to trigger, found with findChild.
        const char *command;
        // Answer queued for the Save as dialog; empty when no dialog is expected.
        QString answer;
        // The dialog's filter index: 1 for the form, 3 for the dictionary.
        int filter;
        // The path the error message must name, with the extension the filter adds.
        QString named;
    } cases[] = {
        { unwritable, "N20", {}, 1, unwritable },
        { QStringLiteral("Untitled"), "N17", unwritable, 1, unwritable },
        { QStringLiteral("Untitled"), "N17", QStringLiteral("/proc/no-such-folder/names"), 3,
            QStringLiteral("/proc/no-such-folder/names.frd") },
        { existing, "N20", {}, 1, existing },
    };
    for (const Case &c : cases) {
        TfrDesignerForm &d = openChanged(c.fileName);
        // Only for the existing file: a 70000-character text is what the writer refuses here, so
        // the save fails over a file that is already there.
        if (c.fileName == existing)
            page->Object(0)->Memo = QStringList { QString(70000, u'ж') };
        if (!c.answer.isEmpty())
            dialogs.answerSave(c.answer, c.filter);
        messages.requests.clear();
        // Each case triggers the action by its object name, so one loop serves both Save and Save
        // as.
        d.findChild<QAction *>(QLatin1String(c.command))->trigger();
        ASSERT_EQ(messages.requests.size(), 1) << c.named.toStdString();
        EXPECT_EQ(messages.requests[0].caption, QStringLiteral("Ошибка"));
        // Named once, in the program's language, with what the system answered or why the template does not fit.
        EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("Не удалось записать файл ") + c.named + ": "))
            << messages.lastText().toStdString();
        // Named exactly once, so a message that wraps another message naming the same path fails
        // this check.
        EXPECT_EQ(messages.lastText().count(c.named), 1) << messages.lastText().toStdString();
        // English system text must not leak into the message.
        EXPECT_FALSE(messages.lastText().contains(QStringLiteral("Cannot"))) << messages.lastText().toStdString();
        EXPECT_TRUE(report.Modified);
        EXPECT_EQ(d.FileName, c.fileName);
        // No file, not even a partial one, may be left behind; the existing file is excluded, as
        // it must still be there.
        EXPECT_FALSE(QFile::exists(c.named) && c.named != existing);
        designer.reset();
        // Cleared so that the next case starts with a short text; `page` is still the report's
        // page, since no file was loaded.
        page->Object(0)->Memo.clear();
    }
    EXPECT_EQ(FileBytes(existing), before);

    // The close question's save fails the same way: the window stays open.
    TfrDesignerForm &d = openChanged(unwritable);
    messages.requests.clear();
    // Yes to the close question makes the window save to the unwritable name; the failure must
    // then keep it open.
    messages.answer(mrYes);
    d.close();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.requests.size(), 2) << "the question, then the error";
    EXPECT_EQ(messages.requests[1].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(report.Modified);
}

// The close question's answers; Yes saves, and a Save as cancelled there keeps the window open.
TEST_F(WindowFiles, TheCloseQuestionSavesOrNotOrStaysOpen)
{
    struct Case
    {
        // The answer queued for the close question.
        TModalResult answer;
        // Whether the window has a file name, or the placeholder "Untitled".
        bool named;
        // What should follow: the window closes, and the file exists afterwards.
        bool closes, written;
    } cases[] = {
        { mrNo, true, true, false },
        { mrCancel, true, false, false },
        { mrYes, true, true, true },
        { mrYes, false, false, false },
    };
    for (const Case &c : cases) {
        const QString file = path("letter.frf");
        // Removed each round, so the existence check reflects only this case.
        QFile::remove(file);
        TfrDesignerForm &d = openChanged(c.named ? file : QStringLiteral("Untitled"));
        messages.requests.clear();
        dialogs.fileRequests.clear();
        messages.answer(c.answer);
        // ExitB starts the close, which asks the question before anything else.
        QTest::mouseClick(d.ExitB, Qt::LeftButton, {}, QPoint(11, 11));
        ASSERT_EQ(messages.requests.size(), 1) << c.answer;
        EXPECT_EQ(messages.lastText(),
            c.named ? QStringLiteral("Сохранить изменения в letter.frf?")
                    : QStringLiteral("Сохранить изменения в Untitled?"));
        EXPECT_EQ(messages.requests[0].caption, QStringLiteral("Подтверждение"));
        EXPECT_EQ(messages.requests[0].buttons, mbYesNoCancel);
        // Only Yes on an untitled template needs a name, so only that case asks the dialog; with
        // no answer queued, nothing is written and the window stays open.
        EXPECT_EQ(dialogs.fileRequests.size(), c.answer == mrYes && !c.named ? 1 : 0);
        EXPECT_EQ(d.isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(QFile::exists(file), c.written) << c.answer;
        // Modified is cleared only when the file was actually written.
        EXPECT_EQ(report.Modified, !c.written) << c.answer;
        designer.reset();
    }
    // Nothing is asked without changes, or when the options component says so.
    for (const bool modified : { false, true }) {
        // Two ways to skip the question: unmodified with CloseQuery on, and modified with
        // CloseQuery off.
        options->CloseQuery = !modified;
        TfrDesignerForm &d = open();
        d.SetModified(modified);
        messages.requests.clear();
        d.close();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(messages.requests.isEmpty());
        designer.reset();
    }
}

TEST_F(WindowFiles, OpenReplacesTheTemplateOnlyWhenTheFileWasReadWhole)
{
    const QString good = templateFile("good.frf", "Fresh");
    const QString damaged = path("damaged.frf");
    {
        QByteArray bytes = FileBytes(good);
        // Half the bytes: the reader gets partway, which is the case that must leave the window's
        // template alone.
        bytes.truncate(bytes.size() / 2);
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TfrDesignerForm &d = openChanged(path("mine.frf"));
    // A damaged file: the engine says why, and the window goes on with its own template.
    messages.answer(mrNo);
    dialogs.answerOpen(damaged);
    d.N19->trigger();
    ASSERT_EQ(messages.requests.size(), 2) << "the question, then the engine's message";
    EXPECT_EQ(messages.lastText(), QStringLiteral("Неверный FRF формат"));
    EXPECT_EQ(names(), QStringList({ "Greeting" }));
    EXPECT_EQ(d.Page, report.Pages().GetPage(0));
    EXPECT_EQ(d.FileName, path("mine.frf"));
    EXPECT_TRUE(report.Modified);
    // The undo step from openChanged survives the failed open.
    EXPECT_EQ(d.UndoCount(), 1);
    d.Undo();
    // 44 back to 40, on the very object the step was recorded for.
    EXPECT_EQ(page->Object(0)->Left, 40) << "the undo step still acts on its object";

    // Cancel to the question opens nothing.
    d.NudgeSelection(4, 0, false);
    // The nudge above made the template modified again, so the question is asked, and Cancel stops
    // before the file dialog.
    messages.answer(mrCancel);
    dialogs.fileRequests.clear();
    d.N19->trigger();
    EXPECT_TRUE(dialogs.fileRequests.isEmpty());

    // A whole file replaces the template, and the steps of the old one go.
    messages.answer(mrNo);
    dialogs.answerOpen(good);
    d.N19->trigger();
    EXPECT_EQ(names(), QStringList({ "Fresh" }));
    EXPECT_EQ(d.Page, report.Pages().GetPage(0));
    EXPECT_EQ(d.FileName, good);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Дизайнер - good.frf"));
    EXPECT_FALSE(report.Modified);
    // Cleared Modified and a set ChangedInDesigner are both expected after a successful open.
    EXPECT_TRUE(report.ChangedInDesigner);
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_EQ(d.RedoCount(), 0);

    // A dictionary file replaces the report's dictionary only when read whole; the template stays.
    TfrDataDictionary saved;
    saved.Variables.SetValue(QStringLiteral("Company"), Variant(QStringLiteral("'Кабель'")));
    saved.SaveDictionaryFile(path("names.frd"));
    QFile::copy(path("names.frd"), path("cut.frd"));
    // Six bytes: a dictionary file cut short.
    QFile::resize(path("cut.frd"), 6);
    messages.requests.clear();
    // Filter 2 in the Open dialog picks the dictionary reader here.
    dialogs.answerOpen(path("cut.frd"), 2);
    d.N19->trigger();
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(path("cut.frd")));
    // The fresh report had no such variable, so -1 shows that nothing of the cut file was taken
    // in.
    EXPECT_EQ(report.Dictionary().Variables.IndexOf(QStringLiteral("Company")), -1);
    dialogs.answerOpen(path("names.frd"), 2);
    d.N19->trigger();
    // Still the single message from the cut file.
    EXPECT_EQ(messages.requests.size(), 1) << "a whole dictionary file is read without a word";
    EXPECT_EQ(d.FileName, good) << "a dictionary is no template";
    EXPECT_EQ(names(), QStringList({ "Fresh" }));
}

TEST_F(WindowFiles, NewStartsAnUntitledTemplateOfOneEmptyPage)
{
    // A second page beside the fixture's, so the test can see New drop it, going from 2 pages to
    // 1.
    report.Pages().Add();
    TfrDesignerForm &d = openChanged(path("mine.frf"));
    // Undo leaves a redo step, which New must clear as well.
    d.Undo();
    ASSERT_EQ(d.RedoCount(), 1);
    // Set again after the undo, so that New asks its question.
    d.SetModified(true);
    messages.answer(mrCancel);
    d.NewAction->trigger();
    // Cancel leaves both pages.
    EXPECT_EQ(report.Pages().GetCount(), 2) << "cancelled";

    messages.answer(mrNo);
    // The toolbar button runs the same New as the action, this time answered No.
    QTest::mouseClick(d.FileBtn1, Qt::LeftButton, {}, QPoint(11, 11));
    ASSERT_EQ(report.Pages().GetCount(), 1);
    EXPECT_EQ(report.Pages().GetPage(0)->ObjectCount(), 0);
    EXPECT_FALSE(report.Pages().GetPage(0)->Name.isEmpty());
    EXPECT_EQ(d.Page, report.Pages().GetPage(0));
    // One tab for the single page.
    EXPECT_EQ(d.Tab1->count(), 1);
    EXPECT_EQ(d.FileName, QStringLiteral("Untitled"));
    EXPECT_FALSE(report.Modified);
    EXPECT_TRUE(report.ChangedInDesigner);
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_EQ(d.RedoCount(), 0) << "no step of the old template may act on the new one";
}

// A host that saves the template itself: only a save it reports done leaves the template unmodified and lets the
// close question's Yes close the window; one it refuses keeps the changes and the window.
TEST_F(WindowFiles, AHostsSaveCountsOnlyWhenTheHostSaysItSaved)
{
    for (const bool hostSaves : { true, false }) {
        SCOPED_TRACE(hostSaves);
        QStringList calls;
        // The host receives the report, a name it may change, whether this is Save as, and a flag
        // it sets when it has saved.
        options->OnSaveReport = [&](TfrReport *r, QString &name, bool saveAs, bool &saved) {
            EXPECT_EQ(r, &report);
            // Logs each call as its name, with " as" appended when saveAs is set.
            calls << name + (saveAs ? QStringLiteral(" as") : QString());
            // Returns a different name, which the window must ignore for a plain Save.
            name = QStringLiteral("elsewhere.frf");
            saved = hostSaves;
        };
        TfrDesignerForm &d = openChanged(path("letter.frf"));
        d.N20->trigger();
        EXPECT_EQ(report.Modified, !hostSaves);
        EXPECT_EQ(d.FileName, path("letter.frf")) << "a name the host returns from Save is not used";

        // Set again so that the close asks its question even after the host saved.
        d.SetModified(true);
        messages.requests.clear();
        messages.answer(mrYes);
        d.close();
        // Even a refused save brings no error message from the window.
        EXPECT_EQ(messages.requests.size(), 1) << "the question alone";
        EXPECT_EQ(d.isVisible(), !hostSaves);
        EXPECT_EQ(report.Modified, !hostSaves);
        // Two calls, from Save and from the close question's Yes, both with the window's file name
        // and neither as Save as.
        EXPECT_EQ(calls, QStringList({ path("letter.frf"), path("letter.frf") }));
        EXPECT_FALSE(QFile::exists(path("letter.frf"))) << "the host writes, not the window";
        designer.reset();
    }
}

} // namespace
