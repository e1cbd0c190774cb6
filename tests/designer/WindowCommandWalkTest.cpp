// Every command of the designer's menus, popups and toolbars, walked on the real window over a shipped template as
// the program sets it up: no hook replaced, dialogs answered as a user answers them, files written where the program
// writes them. Each command shows its dialog, changes the template, writes a file or opens the manual; none does
// nothing.
#include "WindowFixture.h"

#include "FR_About.h"
#include "FR_BTyp.h"
#include "FR_BarC.h"
#include "FR_Class.h"
#include "FR_Color.h"
#include "FR_Combo.h"
#include "FR_Dict.h"
#include "FR_Dock.h"
#include "FR_Dopt.h"
#include "FR_DsOpt.h"
#include "FR_Edit.h"
#include "FR_Fields.h"
#include "FR_GEdit.h"
#include "FR_Insp.h"
#include "FR_Locale.h"
#include "FR_InsertFields.h"
#include "FR_Newrp.h"
#include "FR_View.h"
#include "FR_pgopt.h"

#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "Streams.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

class WindowCommandWalk : public WindowFixture
{
protected:
    void SetUp() override
    {
        m_xdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        WindowFixture::SetUp();
        // The program's preview, as its main window installs it.
        frInstallPreview();
        main.main()->SetFolders(TProgramFolders::from(programFolder.path()));
        QFile manual(main.main()->ManualFileName());
        ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
        manual.write("manual");
        const QString shipped = QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/Contract.frf");
        templateFile = work.filePath(QStringLiteral("Contract.frf"));
        ASSERT_TRUE(QFile::copy(shipped, templateFile));
        ASSERT_TRUE(report.LoadReportFile(templateFile));
        page = report.Pages().GetPage(0);
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        if (m_xdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_xdg);
    }

    // Runs a command through its menu item or button, answering the dialog of class T it must show.
    template <class T> void expectDialog(const std::function<void()> &command, const std::function<void(T &)> &answer)
    {
        ModalAnswer shown([] { return activeModal<T>() != nullptr; }, [&answer] { answer(*activeModal<T>()); });
        command();
        EXPECT_TRUE(shown.ran()) << T::staticMetaObject.className() << " was not shown";
    }
    void run(QAction *action)
    {
        walked.insert(action->objectName());
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    void press(TfrTBButton *button)
    {
        walked.insert(button->objectName());
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    }
    TfrView *text(int index) const
    {
        int seen = 0;
        for (int i = 0; i < designer->Page->ObjectCount(); ++i)
            if (dynamic_cast<TfrMemoView *>(designer->Page->Object(i)) && seen++ == index)
                return designer->Page->Object(i);
        return nullptr;
    }
    // Every command the window offers: the items of its menus and popups, the buttons of the Standard and Objects
    // toolbars.
    QStringList commands() const
    {
        QStringList names;
        std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
            for (const QAction *a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                if (a->menu())
                    walk(a->menu());
                else
                    names << a->objectName();
            }
        };
        for (const QAction *a : designer->MainMenu1->actions())
            walk(a->menu());
        walk(designer->Popup1);
        walk(designer->Popup2);
        for (TfrToolBar *bar : { designer->Panel2, designer->Panel4 })
            for (const TfrTBButton *b : bar->findChildren<TfrTBButton *>())
                names << b->objectName();
        return names;
    }
    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dataHome, programFolder, work;
    tarvik::test::MainWindowScope main;
    FakeShellService shell;
    QString templateFile;
    std::set<QString> walked;

private:
    QByteArray m_xdg;
};

TEST_F(WindowCommandWalk, EveryCommandOfTheMenusPopupsAndToolbarsDoesWhatItSays)
{
    TfrDesignerForm &d = open();
    ASSERT_EQ(d.FileName, templateFile);
    const int pages = report.Pages().GetCount();
    const int objects = d.Page->ObjectCount();
    ASSERT_GE(objects, 3);

    // ---- Edit: the selection, the clipboard, undo and the object's editor ----
    run(d.N28);
    EXPECT_EQ(d.PageView->SelectedCount, objects);
    select({ text(0) });
    run(d.N12);
    EXPECT_EQ(DesignerClipboard.size(), 1);
    run(d.N13);
    EXPECT_EQ(d.Page->ObjectCount(), objects + 1);
    run(d.N46);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    run(d.N48);
    EXPECT_EQ(d.Page->ObjectCount(), objects + 1);
    select({ d.Page->Object(d.Page->ObjectCount() - 1) });
    run(d.N27);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    select({ text(0) });
    run(d.N11);
    EXPECT_EQ(d.Page->ObjectCount(), objects - 1);
    run(d.N46);
    ASSERT_EQ(d.Page->ObjectCount(), objects);
    select({ text(0) });
    const int at = d.TopSelectedIndex();
    run(d.N32);
    EXPECT_EQ(d.TopSelectedIndex(), d.Page->ObjectCount() - 1);
    run(d.N33);
    EXPECT_LT(d.TopSelectedIndex(), at + 1);
    select({ text(0) });
    expectDialog<TfrEditorForm>([&] { run(d.N36); }, [](TfrEditorForm &f) { f.reject(); });

    // The object popup's items are the Edit menu's commands.
    select({ text(1) });
    emit d.Popup1->aboutToShow();
    run(d.N1);
    run(d.N3);
    EXPECT_EQ(d.Page->ObjectCount(), objects + 1);
    run(d.N5);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    select({ text(1) });
    run(d.N2);
    EXPECT_EQ(d.Page->ObjectCount(), objects - 1);
    run(d.N46);
    run(d.N16);
    EXPECT_EQ(d.PageView->SelectedCount, d.Page->ObjectCount());
    select({ text(1) });
    expectDialog<TfrEditorForm>([&] { run(d.N6); }, [](TfrEditorForm &f) { f.reject(); });

    // ---- Pages: the Edit menu's, the page-tab popup's and the Standard toolbar's ----
    auto confirmOptions = [](TfrPgoptForm &f) { f.Button1->click(); };
    // The page deleted is always the last one added, never the template's own.
    auto deleteLast = [&](const std::function<void()> &command) {
        d.SetCurPage(report.Pages().GetCount() - 1);
        messages.answer(mrYes);
        command();
    };
    expectDialog<TfrPgoptForm>([&] { run(d.N29); }, confirmOptions);
    EXPECT_EQ(report.Pages().GetCount(), pages + 1);
    run(d.N15);
    EXPECT_EQ(report.Pages().GetCount(), pages + 2);
    EXPECT_EQ(d.Page->Type, 1) << "a dialog form";
    deleteLast([&] { run(d.N30); });
    EXPECT_EQ(report.Pages().GetCount(), pages + 1);
    expectDialog<TfrPgoptForm>([&] { run(d.N41); }, confirmOptions);
    run(d.N45);
    ASSERT_EQ(report.Pages().GetCount(), pages + 3);
    deleteLast([&] { run(d.N43); });
    expectDialog<TfrPgoptForm>([&] { press(d.PgB1); }, confirmOptions);
    press(d.PgB4);
    ASSERT_EQ(report.Pages().GetCount(), pages + 4);
    deleteLast([&] { press(d.PgB2); });
    for (int i = 0; i < 3; ++i)
        deleteLast([&] { run(d.N30); });
    EXPECT_EQ(report.Pages().GetCount(), pages);
    d.SetCurPage(0);
    expectDialog<TfrPgoptForm>([&] { run(d.N25); }, confirmOptions);
    expectDialog<TfrPgoptForm>([&] { run(d.N44); }, confirmOptions);
    expectDialog<TfrPgoptForm>([&] { press(d.PgB3); }, confirmOptions);

    // ---- File: options, the dictionary, the preview ----
    expectDialog<TfrDocOptForm>([&] { run(d.N8); }, [](TfrDocOptForm &f) { f.Button1->click(); });
    expectDialog<TfrDictForm>([&] { run(d.N42); }, [](TfrDictForm &f) { f.Button1->click(); });
    auto closePreview = [](TfrPreviewForm &f) {
        EXPECT_GE(f.PageCount(), 1);
        f.close();
    };
    expectDialog<TfrPreviewForm>([&] { run(d.N39); }, closePreview);
    expectDialog<TfrPreviewForm>([&] { press(d.FileBtn4); }, closePreview);

    // ---- Tools: the toolbars, the extra tools and the designer options ----
    emit d.ToolbarsMenu->aboutToShow();
    for (QAction *item : d.ToolbarsMenu->actions()) {
        const bool shown = item->isChecked();
        run(item);
        emit d.ToolbarsMenu->aboutToShow();
        EXPECT_NE(item->isChecked(), shown) << item->objectName().toStdString();
        run(item);
        emit d.ToolbarsMenu->aboutToShow();
        EXPECT_EQ(item->isChecked(), shown) << item->objectName().toStdString();
    }
    for (QAction *tool : d.MastMenu->actions())
        expectDialog<TfrInsertFieldsForm>([&] { run(tool); }, [](TfrInsertFieldsForm &f) { f.Button2->click(); });
    expectDialog<TfrDesOptionsForm>([&] { run(d.N14); }, [](TfrDesOptionsForm &f) { f.Button1->click(); });

    // ---- Help: the manual, as the main window's F1 opens it ----
    run(d.N22);
    EXPECT_EQ(shell.opened, QStringList { main.main()->ManualFileName() });
    run(d.N35);
    ASSERT_TRUE(d.HelpToolActive());
    QTest::mouseClick(d.CutB, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shell.opened.size(), 2);
    press(d.HelpBtn);
    ASSERT_TRUE(d.HelpToolActive());
    QTest::mouseClick(d.GB1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shell.opened.size(), 3);
    expectDialog<TfrAboutForm>([&] { run(d.N34); }, [](TfrAboutForm &f) { f.Button1->click(); });

    // ---- The Standard toolbar's own buttons ----
    select({ text(0) });
    press(d.CopyB);
    press(d.PstB);
    EXPECT_EQ(d.Page->ObjectCount(), objects + 1);
    press(d.UndoB);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    press(d.RedoB);
    select({ d.Page->Object(d.Page->ObjectCount() - 1) });
    press(d.CutB);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    press(d.SelAllB);
    EXPECT_EQ(d.PageView->SelectedCount, objects);
    select({ text(0) });
    press(d.ZB1);
    EXPECT_EQ(d.TopSelectedIndex(), d.Page->ObjectCount() - 1);
    press(d.ZB2);
    const bool grid = d.ShowGrid, align = d.GridAlign;
    press(d.GB1);
    EXPECT_NE(d.ShowGrid, grid);
    press(d.GB2);
    EXPECT_NE(d.GridAlign, align);
    d.SetGridAlign(true);
    select({ text(0) });
    d.TopSelected()->Left = 41;
    press(d.GB3);
    EXPECT_EQ(d.TopSelected()->Left % d.GridSizeX, 0) << "fitted to the grid";

    // ---- The Objects toolbar: each tool inserts its object ----
    d.EditAfterInsert = true;
    auto insertWith = [&](TfrTBButton *tool, QPoint at) {
        press(tool);
        hover(at);
        click(at);
    };
    int count = d.Page->ObjectCount();
    expectDialog<TfrEditorForm>([&] { insertWith(d.OB2, { 300, 700 }); }, [](TfrEditorForm &f) { f.reject(); });
    EXPECT_EQ(d.Page->ObjectCount(), ++count);
    EXPECT_NE(dynamic_cast<TfrMemoView *>(d.TopSelected()), nullptr);
    expectDialog<TfrGEditorForm>([&] { insertWith(d.OB4, { 300, 740 }); }, [](TfrGEditorForm &f) { f.reject(); });
    EXPECT_EQ(d.Page->ObjectCount(), ++count);
    expectDialog<TfrBandTypesForm>(
        [&] {
            insertWith(d.OB3, { 20, 780 });
        },
        [](TfrBandTypesForm &f) {
            f.findChild<QRadioButton *>(QStringLiteral("BandType%1").arg(btChild))->click();
            f.Button1->click();
        });
    EXPECT_EQ(d.Page->ObjectCount(), ++count);
    const int before = report.Pages().GetCount();
    insertWith(d.OB5, { 300, 820 });
    EXPECT_EQ(report.Pages().GetPage(0)->ObjectCount(), ++count);
    EXPECT_EQ(report.Pages().GetCount(), before + 1) << "the subreport's page";
    EXPECT_EQ(d.CurPage, before) << "editing a new subreport shows its page";
    d.SetCurPage(0);
    press(d.OB6);
    hover({ 300, 860 });
    WindowFixture::press({ 300, 860 });
    drag({ 380, 860 });
    release({ 380, 860 });
    EXPECT_EQ(d.Page->ObjectCount(), ++count) << "a line";
    for (TfrTBButton *addIn : d.Panel4->findChildren<TfrTBButton *>())
        if (addIn->objectName().startsWith(QLatin1String("AddIn")) && addIn->isVisible()) {
            expectDialog<TfrBarCodeForm>(
                [&] {
                    insertWith(addIn, { 500, 700 });
                },
                [](TfrBarCodeForm &f) { f.reject(); });
            EXPECT_EQ(d.Page->ObjectCount(), ++count) << addIn->objectName().toStdString();
        }
    press(d.OB1);
    EXPECT_EQ(d.ToolTag(), -1);

    // ---- File: saving where the program saves, then opening, a new template, the gallery and closing ----
    const QString saveAs = QDir(dataHome.path()).filePath(QStringLiteral("tarvik/fr_forms/Walk.frf"));
    QDir().mkpath(QFileInfo(saveAs).path());
    dialogs.answerSave(saveAs);
    run(d.N17);
    const QString saved = d.FileName;
    EXPECT_FALSE(report.Modified);
    ASSERT_FALSE(bytes(saved).isEmpty()) << saved.toStdString();
    d.SetModified(true);
    QFile::remove(saved);
    run(d.N20);
    EXPECT_FALSE(report.Modified);
    EXPECT_FALSE(bytes(d.FileName).isEmpty()) << "Save wrote the file the window names";
    d.SetModified(true);
    press(d.FileBtn3);
    EXPECT_FALSE(report.Modified);

    dialogs.answerOpen(templateFile);
    run(d.N19);
    EXPECT_EQ(d.FileName, templateFile);
    EXPECT_EQ(d.Page->ObjectCount(), objects);
    dialogs.answerOpen(saved);
    press(d.FileBtn2);
    EXPECT_EQ(d.FileName, saved);

    expectDialog<TfrTemplForm>([&] { run(d.N23); }, [](TfrTemplForm &f) { f.Button2->click(); });
    EXPECT_EQ(d.FileName, saved) << "a cancelled gallery leaves the template";
    press(d.FileBtn1);
    EXPECT_EQ(report.Pages().GetCount(), 1);
    EXPECT_EQ(report.Pages().GetPage(0)->ObjectCount(), 0);
    EXPECT_EQ(d.FileName, GetLocaleString(55209));

    EXPECT_TRUE(messages.requests.size() >= 3) << "the page deletions were asked";
    for (const MessageRequest &m : messages.requests)
        EXPECT_NE(m.caption, QStringLiteral("Ошибка")) << m.text.toStdString();

    // Every command was walked, and the last one closes the window. The object popup holds the window's own.
    d.Unselect();
    emit d.Popup1->aboutToShow();
    walked.insert(d.N10->objectName());
    walked.insert(d.ExitB->objectName());
    for (const QString &name : commands())
        EXPECT_TRUE(walked.count(name)) << name.toStdString() << " was not walked";
    run(d.N10);
    EXPECT_FALSE(d.isVisible());
}

// The Text and Frame toolbars, the alignment palette and the extra tools, button by button and box by box, on
// three text objects of the template placed apart: each changes the objects or opens its picker or dialog.
TEST_F(WindowCommandWalk, EveryFormattingAlignmentAndExtraToolCommandChangesTheSelectionOrOpensItsPicker)
{
    TfrDesignerForm &d = open();
    std::vector<TfrView *> texts { text(0), text(1), text(2) };
    const QRect places[] = { { 40, 40, 100, 20 }, { 200, 90, 60, 30 }, { 290, 300, 80, 18 } };
    // Two starting points, so that a command that sets what one of them holds already changes the other: plain
    // texts, and texts in another font, bold, italic and underlined, justified at the bottom and turned, in every
    // frame line of the last style.
    auto startFrom = [&](bool marked) {
        for (size_t i = 0; i < texts.size(); ++i) {
            auto *m = static_cast<TfrMemoView *>(texts[i]);
            m->PlaceAt(places[i].x(), places[i].y(), places[i].width(), places[i].height());
            m->Font.Name = marked ? QStringLiteral("Courier New") : QStringLiteral("Arial");
            m->Font.Size = marked ? 14 : 10;
            m->Font.Style = marked ? 7 : 0;
            m->Alignment = marked ? 3 | 4 | 16 : 0;
            m->FrameTyp = marked ? 15 : 0;
            m->FrameStyle = marked ? 5 : 0;
            m->FrameWidth = marked ? 3 : 1;
        }
    };
    auto state = [&] {
        TMemoryStream stream;
        report.SaveReportStream(stream);
        return stream.Bytes();
    };
    // What a command did from either starting point: the template changed, a picker opened or a dialog was shown
    // (and cancelled).
    auto didSomething = [&](const std::function<void()> &command) {
        for (bool marked : { false, true }) {
            startFrom(marked);
            select(texts);
            d.ColorSelector->hide();
            d.LinePanel->hide();
            const QByteArray before = state();
            ModalAnswer dialog([] { return QApplication::activeModalWidget() != nullptr; },
                [] { qobject_cast<QDialog *>(QApplication::activeModalWidget())->reject(); });
            command();
            if (dialog.ran() || d.ColorSelector->isVisible() || d.LinePanel->isVisible() || state() != before)
                return true;
        }
        return false;
    };
    int buttons = 0;
    for (TfrToolBar *bar : { d.Panel3, d.Panel1, d.Panel5, d.Panel6 }) {
        bar->SetVisible(true);
        for (TfrTBButton *b : bar->findChildren<TfrTBButton *>()) {
            ++buttons;
            EXPECT_TRUE(didSomething([&] { press(b); })) << b->objectName().toStdString() << " did nothing";
        }
    }
    EXPECT_GE(buttons, 30);
    // The frame styles of the line panel, each applied from the panel.
    for (TfrSpeedButton *style : d.LinePanel->findChildren<TfrSpeedButton *>())
        EXPECT_TRUE(didSomething([&] {
            d.StB1->OnClick(d.StB1);
            QTest::mouseClick(style, Qt::LeftButton, {}, QPoint(5, 5));
        })) << style->objectName().toStdString();
    // The boxes: a font, a size and a frame width picked from their lists.
    for (QComboBox *box : std::initializer_list<QComboBox *> { d.C2, d.C3, d.C4 })
        EXPECT_TRUE(didSomething([&] {
            box->setCurrentIndex((box->currentIndex() + 1) % box->count());
            emit box->activated(box->currentIndex());
        })) << box->objectName().toStdString();
}

TEST_F(WindowCommandWalk, TheExitButtonClosesTheWindow)
{
    TfrDesignerForm &d = open();
    press(d.ExitB);
    EXPECT_FALSE(d.isVisible());
}

} // namespace
