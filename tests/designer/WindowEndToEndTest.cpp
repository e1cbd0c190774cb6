// The designer as a whole: what it saves is what the engine saves and builds.
#include "WindowFixture.h"

#include "FR_BndEd.h"
#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Insp.h"

#include "ModalAnswer.h"
#include "Streams.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// The object streams of the prepared pages.
QList<QByteArray> PreparedPages(TfrReport &r)
{
    // Gathers the raw object stream of each prepared page, so two builds can be compared byte for
    // byte.
    QList<QByteArray> pages;
    for (int i = 0; i < r.EMFPages().GetCount(); ++i)
        pages << r.EMFPages().GetPage(i)->Stream.Bytes();
    return pages;
}

class WindowEndToEnd : public WindowFixture
{
protected:
    // Sends one mouse event synchronously to the page surface, with the global position mapped
    // from p.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *surface = designer->PageView;
        QMouseEvent e(type, p, surface->mapToGlobal(p), button, buttons, {});
        QApplication::sendEvent(surface, &e);
    }
    // Moves to the point, then presses and releases there without moving.
    void click(QPoint p)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }

    // Holds the templates saved by each test; the directory and its files go with the fixture.
    QTemporaryDir dir;
};

TEST_F(WindowEndToEnd, ATemplateEditedAndSavedBuildsInAFreshReportAsItBuildsInPlace)
{
    {
        TfrBandView *title = band(btReportTitle, 20, 40, "Title");
        (void)title;
        memo(40, 30, 200, 20, "Head")->Memo = QStringList { QStringLiteral("Список") };
        band(btMasterData, 100, 20, "Data");
        memo(40, 100, 120, 20, "Cell")->Memo = QStringList { QStringLiteral("Строка [Line#]") };
        const QString source = dir.filePath(QStringLiteral("list.frf"));
        // The template is saved and loaded back first, so the designer opens a report read from a
        // file.
        report.SaveReportFile(source);
        ASSERT_TRUE(report.LoadReportFile(source));
    }
    TfrDesignerForm &d = open();
    // With EditAfterInsert off, the insert below waits on no dialog.
    d.EditAfterInsert = false;
    const int before = d.Page->ObjectCount();

    // A text object inserted in the data band.
    d.PressTool(0);
    click(QPoint(300, 104));
    ASSERT_EQ(d.Page->ObjectCount(), before + 1);

    // The cell moved by the mouse.
    TfrView *cell = d.Page->FindViewByName(QStringLiteral("Cell"));
    // Pressed at x 100 and dragged 16 pixels in two steps, the cell moves from Left 40 to 56.
    mouse(QEvent::MouseMove, QPoint(100, 110), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, QPoint(100, 110), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(108, 110), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(116, 110), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(116, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(cell->Left, 56);

    // The heading renamed in the inspector.
    click(QPoint(60, 35));
    ASSERT_EQ(d.TopSelected()->Name, QStringLiteral("Head"));
    // The inspector's Name row is found by its label, and the new name is then committed as if
    // typed.
    int nameRow = -1;
    for (int i = 0; i < d.InspForm->RowCount(); ++i)
        if (d.InspForm->RowName(i) == QLatin1String("Name"))
            nameRow = i;
    ASSERT_GE(nameRow, 0);
    d.InspForm->SelectRow(nameRow);
    d.InspForm->CommitText(QStringLiteral("Caption"));
    EXPECT_NE(report.FindViewByName(QStringLiteral("Caption")), nullptr);

    // The data band bound to three records through its dialog.
    click(QPoint(600, 110));
    ASSERT_EQ(d.TopSelected()->Name, QStringLiteral("Data"));
    {
        // In the band editor, row 1 of the list and a count of 3 bind the band; the count is
        // expected in FormatText.
        ModalAnswer bind([] { return activeModal<TfrBandEditorForm>() != nullptr; },
            [] {
                auto *form = activeModal<TfrBandEditorForm>();
                form->LB1->setCurrentRow(1);
                form->Edit1->setText(QStringLiteral("3"));
                form->Button1->click();
            });
        d.EditSelected();
        ASSERT_TRUE(bind.ran());
    }

    // The window must be active for the Ctrl+S shortcut to reach it.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(report.Modified);
    const QString saved = d.FileName;
    // Closing the designer must ask nothing, since the save cleared Modified.
    designer.reset();
    EXPECT_TRUE(messages.requests.isEmpty());

    report.ShowProgress = false;
    ASSERT_TRUE(report.BuildReport());
    // The report built in place is the reference for the saved copy loaded into a fresh report.
    const QList<QByteArray> inPlace = PreparedPages(report);

    TfrReport fresh;
    fresh.ShowProgress = false;
    ASSERT_TRUE(fresh.LoadReportFile(saved));
    EXPECT_EQ(fresh.FindViewByName(QStringLiteral("Head")), nullptr);
    EXPECT_NE(fresh.FindViewByName(QStringLiteral("Caption")), nullptr);
    EXPECT_EQ(fresh.FindViewByName(QStringLiteral("Cell"))->Left, 56);
    EXPECT_EQ(fresh.FindViewByName(QStringLiteral("Data"))->FormatText, QStringLiteral("3"));
    EXPECT_EQ(fresh.Pages().GetPage(0)->ObjectCount(), before + 1);
    ASSERT_TRUE(fresh.BuildReport());
    ASSERT_EQ(PreparedPages(fresh).size(), 1);
    EXPECT_EQ(PreparedPages(fresh), inPlace);

    // Three records: the cell printed three times.
    fresh.EMFPages().ObjectsToPage(0);
    const TfrPage *prepared = fresh.EMFPages().GetPage(0)->Page.get();
    QStringList cells;
    for (int i = 0; prepared && i < prepared->ObjectCount(); ++i)
        if (prepared->Object(i)->Memo.value(0).startsWith(QStringLiteral("Строка")))
            cells << prepared->Object(i)->Memo.value(0);
    EXPECT_EQ(cells, QStringList({ "Строка 1", "Строка 2", "Строка 3" }));
}

// Showing a page stretches its bands across it and lays them beneath the objects; what the designer saves of a
// template it has only shown is what the engine saves of it. The shipped templates, and one whose bands are
// stored narrow, with thick frames, after their objects, and a cross band among them.
TEST_F(WindowEndToEnd, ATemplateShownAndSavedIsByteIdenticalToTheEnginesSave)
{
    const QDir shipped(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms"));
    QStringList files;
    for (const QString &name : shipped.entryList({ QStringLiteral("*.frf") }, QDir::Files, QDir::Name))
        files << shipped.filePath(name);
    // At least 20 shipped templates are checked, and a narrow one made here is appended last.
    ASSERT_GE(files.size(), 20);
    {
        // Head is added before the title band. The band is placed 300 wide from x 30 with a frame
        // 3 wide, so it is stored narrow and listed after its object.
        memo(40, 30, 200, 20, "Head");
        TfrBandView *title = band(btReportTitle, 20, 40, "Title");
        title->PlaceAt(30, 20, 300, 40);
        title->FrameWidth = 3;
        report.Pages().Add();
        TfrPage *second = report.Pages().GetPage(1);
        memo(60, 100, 40, 20, "Cell", second);
        // A type 2 object is made a cross data band and placed among the second page's objects.
        auto *cross = static_cast<TfrBandView *>(CreateViewOfType(2, {}));
        cross->SetBandType(btCrossData);
        cross->PlaceAt(50, 90, 60, 40);
        cross->Name = QStringLiteral("Across");
        second->AddObject(cross);
        files << dir.filePath(QStringLiteral("narrow.frf"));
        report.SaveReportFile(files.last());
    }
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(report.LoadReportFile(file));
        const QString engineSave = dir.filePath(QStringLiteral("engine.frf"));
        // The engine's save of the loaded template is the reference.
        report.SaveReportFile(engineSave);

        TfrDesignerForm &d = open();
        // Each page is made current and its surface rendered before the designer saves.
        for (int i = 0; i < report.Pages().GetCount(); ++i) {
            d.SetCurPage(i);
            (void)d.PageView->grab();
        }
        const QString designerSave = dir.filePath(QStringLiteral("designer.frf"));
        // The old file is removed, so a save that writes nothing cannot match through the previous
        // template's file.
        QFile::remove(designerSave);
        d.SetFileName(designerSave);
        // The window is marked modified before the save command runs, and the save must clear the
        // mark.
        d.SetModified(true);
        d.N20->trigger();
        EXPECT_FALSE(report.Modified);
        designer.reset();
        EXPECT_TRUE(messages.requests.isEmpty());

        const QByteArray saved = FileBytes(designerSave);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(saved == FileBytes(engineSave));
    }

    // Shown, the narrow band spans the page and lies beneath the text object listed before it.
    TfrDesignerForm &d = open();
    TfrView *title = report.FindViewByName(QStringLiteral("Title"));
    // Shown, the title runs from x 0 across the paper width, keeping its top of 20 and height of
    // 40.
    EXPECT_EQ(bounds(title), QRect(0, 20, report.Pages().GetPage(0)->PrnInfo.PaperWidthUnits, 40));
    // (50, 35) lies in both Head and the title, and Head is picked. x 400 is past Head's right
    // edge at 240 and past the band's stored right edge at 330, so only the stretched band is
    // there.
    click(QPoint(50, 35));
    ASSERT_NE(d.TopSelected(), nullptr);
    EXPECT_EQ(d.TopSelected()->Name, QStringLiteral("Head"));
    click(QPoint(400, 35));
    EXPECT_EQ(d.TopSelected()->Name, QStringLiteral("Title"));
}

// A child band deleted by its key or renamed, and brought back by undo, is the band it was: it prints after its data
// band again, in the template saved and built afresh; a redo takes it away from its data band or renames the link
// once more.
TEST_F(WindowEndToEnd, AChildBandDeletedOrRenamedAndUndoneIsSavedLinkedAndPrintsAgain)
{
    {
        // The data band prints two records and names Child1 as its child; each band carries one
        // text.
        TfrBandView *data = band(btMasterData, 100, 20, "Data");
        data->FormatText = QStringLiteral("2");
        data->ChildBand = QStringLiteral("Child1");
        memo(40, 100, 120, 20, "Cell")->Memo = QStringList { QStringLiteral("Строка [Line#]") };
        band(btChild, 140, 20, "Child1");
        memo(40, 140, 120, 20, "Note")->Memo = QStringList { QStringLiteral("Пояснение") };
        const QString source = dir.filePath(QStringLiteral("child.frf"));
        report.SaveReportFile(source);
        ASSERT_TRUE(report.LoadReportFile(source));
    }
    TfrDesignerForm &d = open();
    const auto childOf
        = [this] { return static_cast<TfrBandView *>(report.FindViewByName(QStringLiteral("Data")))->ChildBand; };
    // (600, 150) is in Child1, which spans y 140 to 160, and to the right of Note.
    click(QPoint(600, 150));
    ASSERT_NE(d.TopSelected(), nullptr);
    ASSERT_EQ(d.TopSelected()->Name, QStringLiteral("Child1"));
    // The window is activated so the Delete key and Ctrl+Z reach it.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Deleting the child also clears the data band's link. Undo brings both back, and redo clears
    // the link again.
    key(Qt::Key_Delete);
    ASSERT_EQ(report.FindViewByName(QStringLiteral("Child1")), nullptr);
    EXPECT_EQ(childOf(), QString());
    QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(report.FindViewByName(QStringLiteral("Child1")), nullptr);
    EXPECT_EQ(childOf(), QStringLiteral("Child1")) << "undone, the delete leaves the data band as it was";
    d.Redo();
    EXPECT_EQ(report.FindViewByName(QStringLiteral("Child1")), nullptr);
    EXPECT_EQ(childOf(), QString()) << "a redo names no band that is gone";
    d.Undo();
    EXPECT_EQ(childOf(), QStringLiteral("Child1"));

    // Renamed in the inspector, the child keeps its data band, and so does the undo of the name.
    click(QPoint(600, 150));
    ASSERT_EQ(d.TopSelected()->Name, QStringLiteral("Child1"));
    int nameRow = -1;
    for (int i = 0; i < d.InspForm->RowCount(); ++i)
        if (d.InspForm->RowName(i) == QLatin1String("Name"))
            nameRow = i;
    ASSERT_GE(nameRow, 0);
    d.InspForm->SelectRow(nameRow);
    // The rename carries over to the data band's link, and undo and redo move the link along with
    // the name.
    d.InspForm->CommitText(QStringLiteral("Notes"));
    EXPECT_EQ(childOf(), QStringLiteral("Notes"));
    d.Undo();
    ASSERT_NE(report.FindViewByName(QStringLiteral("Child1")), nullptr);
    EXPECT_EQ(childOf(), QStringLiteral("Child1")) << "undone, the rename leaves the data band as it was";
    d.Redo();
    EXPECT_EQ(childOf(), QStringLiteral("Notes"));
    d.Undo();
    EXPECT_EQ(childOf(), QStringLiteral("Child1"));

    // The last step undid the rename, so the saved template links Child1.
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(report.Modified);
    const QString saved = d.FileName;
    designer.reset();
    EXPECT_TRUE(messages.requests.isEmpty());
    TfrReport fresh;
    fresh.ShowProgress = false;
    ASSERT_TRUE(fresh.LoadReportFile(saved));
    ASSERT_TRUE(fresh.BuildReport());
    fresh.EMFPages().ObjectsToPage(0);
    const TfrPage *prepared = fresh.EMFPages().GetPage(0)->Page.get();
    // These are the texts of all objects on the first prepared page, in order; the child prints
    // after each of the two data records.
    QStringList texts;
    for (int i = 0; prepared && i < prepared->ObjectCount(); ++i)
        texts << prepared->Object(i)->Memo.value(0);
    EXPECT_EQ(texts, QStringList({ "Строка 1", "Пояснение", "Строка 2", "Пояснение" }));
}

} // namespace
