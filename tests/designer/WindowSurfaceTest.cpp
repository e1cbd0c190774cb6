// The design surface driven by the mouse: insertion with its ghost, the tools, moving in grid steps, a band with
// its objects, group scaling, the split line, the rubber band, placement and what the surface paints.
#include "WindowFixture.h"

#include "FR_Class.h"
#include "FR_Dock.h"
#include "FR_pgopt.h"

#include "ModalAnswer.h"
#include "Registry.h"
#include "ServiceFakes.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the design surface with the fixture's synthetic mouse events and checks the results.
// These include object bounds, selection, cursor kinds, undo steps and painted pixels.
// WindowSurface's open() turns off EditAfterInsert and grid alignment, so a click inserts at once
// and moves are exact unless a test turns the grid back on. Its memo and band give each object a
// generated unique name and add it to the fixture's page. The mouse points in the tests are given
// in the same coordinates as object bounds, so a click at 110,110 lands on an object placed at
// 100,100.
class WindowSurface : public WindowFixture
{
protected:
    TfrDesignerForm &open()
    {
        WindowFixture::open();
        // Off, so each insertion below is finished by the click alone.
        designer->EditAfterInsert = false;
        // Off by default, so a drag moves by exactly the pixels moved; tests that need steps turn
        // it back on.
        designer->SetGridAlign(false);
        return *designer;
    }
    TfrMemoView *memo(int x, int y, int w, int h)
    {
        auto *v = static_cast<TfrMemoView *>(CreateViewOfType(0, {}));
        v->PlaceAt(x, y, w, h);
        // A generated name instead of a given one, unlike the fixture's memo.
        v->MakeUniqueName();
        page->AddObject(v);
        return v;
    }
    TfrBandView *band(int type, int top, int height)
    {
        auto *b = static_cast<TfrBandView *>(CreateViewOfType(2, {}));
        b->SetBandType(type);
        b->PlaceAt(0, top, 700, height);
        b->MakeUniqueName();
        page->AddObject(b);
        return b;
    }
};

TEST_F(WindowSurface, AClickInsertsAtTheGhostWithTheLastUsedAttributes)
{
    TfrDesignerForm &d = open();
    d.SetGridAlign(true);
    d.SetGridSize(8);
    LastUsed.FontName = QStringLiteral("Times New Roman");
    LastUsed.FontSize = 12;
    LastUsed.FrameType = 15;
    LastUsed.FrameWidth = 2;
    LastUsed.FillColor = clYellow;
    // Button of the tool whose insertions are checked here.
    pressTool("OB2");
    hover({ 45, 61 });
    EXPECT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckCross);
    EXPECT_TRUE(d.PageView->GhostShown);
    // On an 8 grid the hovered point 45,61 snaps down to 40,56.
    EXPECT_EQ(d.PageView->ActionRect, QRect(40, 56, 96, 20)) << "snapped, of the default size for 12 points";
    click({ 45, 61 });
    ASSERT_EQ(page->ObjectCount(), 1);
    auto *text = dynamic_cast<TfrMemoView *>(page->Object(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(bounds(text), QRect(40, 56, 96, 20));
    EXPECT_EQ(text->Font.Name, QStringLiteral("Times New Roman"));
    EXPECT_EQ(text->Font.Size, 12);
    EXPECT_EQ(text->FrameTyp, 15);
    EXPECT_EQ(text->FrameWidth, 2.0);
    EXPECT_EQ(text->FillColor, clYellow);
    EXPECT_TRUE(text->IsSelected);
    // After one insertion the tool falls back to selection.
    EXPECT_EQ(d.ToolTag(), -1) << "the select tool is back";
    ASSERT_EQ(d.UndoCount(), 1);
    EXPECT_EQ(d.UndoBuffer.back().Action, acInsert);
    // Inserting counts as a change to the template.
    EXPECT_TRUE(report.Modified);

    // A rectangle drawn with the tool gives the object its size.
    pressTool("OB4");
    hover({ 200, 200 });
    press({ 200, 200 });
    drag({ 260, 250 });
    release({ 260, 250 });
    ASSERT_EQ(page->ObjectCount(), 2);
    // The grid is still 8: 200,200 stay, while 260 snaps to 256 and 250 to 248, giving 56 by 48.
    EXPECT_EQ(bounds(page->Object(1)), QRect(200, 200, 56, 48));
}

TEST_F(WindowSurface, ShiftOnAToolKeepsItForTheNextInsertion)
{
    TfrDesignerForm &d = open();
    // Shift on the button keeps the tool after the next insertion.
    pressTool("OB2", Qt::ShiftModifier);
    EXPECT_TRUE(d.PageView->RepeatTool);
    hover({ 100, 100 });
    click({ 100, 100 });
    // Still the kept tool, not -1, after an insertion.
    EXPECT_EQ(d.ToolTag(), 0);
    hover({ 100, 200 });
    click({ 100, 200 });
    EXPECT_EQ(page->ObjectCount(), 2);
    pressTool("OB1");
    // Picking another tool without Shift drops the repeat.
    EXPECT_FALSE(d.PageView->RepeatTool);
}

TEST_F(WindowSurface, DragsMoveInGridStepsAndAltLiftsTheGrid)
{
    TfrView *v = memo(96, 96, 40, 16);
    TfrDesignerForm &d = open();
    d.SetGridAlign(true);
    d.SetGridSize(8);
    // Inside the object at 96..136, so the press grabs it.
    press({ 100, 100 });
    drag({ 107, 100 });
    EXPECT_EQ(v->Left, 96) << "7 pixels are less than a step";
    EXPECT_EQ(d.UndoCount(), 0) << "no undo step before the first effective move";
    drag({ 109, 100 });
    // 9 pixels make one step of 8, so Left goes from 96 to 104, with 1 pixel left over.
    EXPECT_EQ(v->Left, 104);
    drag({ 118, 100 });
    // 9 more pixels plus the 1 left over make another step, so Left goes to 112.
    EXPECT_EQ(v->Left, 112) << "the pixel left over counts towards the next step";
    release({ 118, 100 });
    EXPECT_EQ(d.UndoCount(), 1) << "one undo step for the whole drag";
    press({ 120, 100 });
    drag({ 129, 100 }, Qt::AltModifier);
    release({ 129, 100 });
    // With Alt the 9 pixels from 120 to 129 apply exactly: 112 + 9 = 121.
    EXPECT_EQ(v->Left, 121);
}

TEST_F(WindowSurface, ABandDraggedAloneTakesTheObjectsLyingOnIt)
{
    // The band covers 40..100 vertically.
    TfrBandView *header = band(btPageHeader, 40, 60);
    TfrView *inside = memo(20, 50, 40, 16);
    TfrView *outside = memo(20, 200, 40, 16);
    TfrView *across = memo(20, 90, 40, 16);
    TfrDesignerForm &d = open();
    click({ 400, 45 });
    ASSERT_TRUE(header->IsSelected);
    press({ 400, 45 });
    drag({ 400, 61 });
    release({ 400, 61 });
    EXPECT_EQ(header->Top, 56);
    EXPECT_EQ(inside->Top, 66);
    EXPECT_EQ(outside->Top, 200);
    // 90..106 crosses the band's bottom at 100, so it stays; `inside`, at 50..66, moved 16 with
    // the band.
    EXPECT_EQ(across->Top, 90) << "only what lies wholly on the band";
    d.Undo();
    EXPECT_EQ(header->Top, 40);
    // The object is found again by ObjectID rather than through the old pointer after undo.
    EXPECT_EQ(page->Object(page->IndexOfObjectID(inside->ObjectID))->Top, 50) << "the objects go back with the band";

    d.Unselect();
    // Also looked up again after undo, since it is the band's restored instance that is dragged
    // next.
    TfrView *band2 = page->Object(0);
    click({ 400, 45 });
    press({ 400, 45 });
    drag({ 400, 61 }, Qt::AltModifier);
    release({ 400, 61 });
    EXPECT_EQ(band2->Top, 56);
    EXPECT_EQ(page->Object(page->IndexOfObjectID(inside->ObjectID))->Top, 50) << "with Alt the band moves alone";
}

TEST_F(WindowSurface, AGroupScalesFromItsBottomRightCornerRoundingToEven)
{
    TfrView *a = memo(100, 100, 50, 20);
    TfrView *b = memo(150, 100, 50, 20);
    TfrView *fixed = memo(100, 130, 25, 10);
    // This object is selected with the group but must keep its size.
    fixed->Restrictions = orNoResize;
    TfrDesignerForm &d = open();
    click({ 110, 110 });
    click({ 160, 110 }, Qt::ShiftModifier);
    click({ 110, 135 }, Qt::ShiftModifier);
    ASSERT_EQ(d.PageView->SelectedCount, 3);
    // Index 1 is `b`, whose bottom-right corner, 200,120, is the group's scaling corner.
    ASSERT_EQ(d.PageView->RightBottom, 1);
    hover({ 200, 120 });
    EXPECT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckSizeNWSE);
    // The group's bounds end at the corner of its right-bottom object: 100 x 20 becomes 150 x 30.
    press({ 200, 120 });
    drag({ 250, 130 });
    release({ 250, 130 });
    // Scale 150/100 = 1.5 in both directions: `a` is 50 wide at offset 0 and becomes 75 at 100;
    // `b` at offset 50 starts at 100 + 75 = 175.
    EXPECT_EQ(bounds(a), QRect(100, 100, 75, 30));
    EXPECT_EQ(bounds(b), QRect(175, 100, 75, 30));
    EXPECT_EQ(bounds(fixed), QRect(100, 130, 25, 10)) << "an object that may not be resized keeps its size";

    d.Undo();
    d.SelectAll();
    // Set by hand as the fixture's select() does, then the bounds are recalculated for the
    // handles.
    d.PageView->SelectedCount = 3;
    d.PageView->CalcSelectionBounds();
    hover({ 200, 120 });
    press({ 200, 120 });
    drag({ 205, 120 }); // 100 becomes 105: 52.5 rounds to the even 52
    release({ 205, 120 });
    EXPECT_EQ(bounds(page->Object(0)).width(), 52);
    // The offset of 50 times 105/100 gives 52.5, which also rounds to the even 152, and the right
    // edge lands on the cursor at 205.
    EXPECT_EQ(page->Object(1)->Left, 152);
    EXPECT_EQ(page->Object(1)->Left + page->Object(1)->Width, 205);
}

TEST_F(WindowSurface, TheSplitLineMovesTheSharedEdgeOfTwoObjects)
{
    TfrView *left = memo(100, 100, 50, 20);
    TfrView *right = memo(150, 100, 50, 20);
    TfrDesignerForm &d = open();
    d.SelectAll();
    d.PageView->SelectedCount = 2;
    d.PageView->CalcSelectionBounds();
    hover({ 149, 110 });
    // 149 is on the left object's side of the shared edge at 150.
    EXPECT_NE(d.PageView->CursorKind(), TfrDesignerPage::ckSplit) << "the zone lies inside the right object";
    hover({ 153, 110 });
    EXPECT_NE(d.PageView->CursorKind(), TfrDesignerPage::ckSplit) << "within 2 pixels of the edge only";
    hover({ 151, 110 });
    // 151 lies 1 pixel into the right object, which is within the zone.
    ASSERT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckSplit);
    press({ 151, 110 });
    drag({ 159, 110 });
    release({ 159, 110 });
    // The shared edge moved 8 to 158: the left object grows to 58 and the right one starts at 158
    // with width 200 - 158 = 42.
    EXPECT_EQ(bounds(left), QRect(100, 100, 58, 20));
    EXPECT_EQ(bounds(right), QRect(158, 100, 42, 20));
    // A split that would leave no width changes nothing.
    hover({ 159, 110 });
    ASSERT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckSplit);
    press({ 159, 110 });
    // 220 is past the right object's right edge at 200, so its width would be negative.
    drag({ 220, 110 });
    release({ 220, 110 });
    EXPECT_EQ(bounds(left), QRect(100, 100, 58, 20));
    EXPECT_EQ(bounds(right), QRect(158, 100, 42, 20));
}

TEST_F(WindowSurface, ResizingByTheTopLeftHandleFlipsAcrossTheRightEdge)
{
    TfrView *v = memo(100, 100, 50, 20);
    TfrDesignerForm &d = open();
    click({ 110, 110 });
    hover({ 100, 100 });
    ASSERT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckSizeNWSE);
    press({ 100, 100 });
    drag({ 170, 100 });
    // Dragging the left edge from 100 to 170 passes the right edge at 150, so the object flips to
    // 150..170.
    EXPECT_EQ(bounds(v), QRect(150, 100, 20, 20));
    drag({ 180, 100 });
    release({ 180, 100 });
    // The dragged edge is now the right one: 180 - 150 = 30.
    EXPECT_EQ(bounds(v), QRect(150, 100, 30, 20)) << "the drag goes on at the right edge";
}

TEST_F(WindowSurface, TheRubberBandSelectsObjectsBeforeBands)
{
    band(btMasterData, 300, 100);
    TfrView *a = memo(100, 320, 40, 20);
    TfrView *b = memo(200, 320, 40, 20);
    TfrDesignerForm &d = open();
    press({ 90, 500 });
    // The rectangle 90..140 by 340..500 covers `a` up to its right edge at 140 and overlaps the
    // band at 300..400, but misses `b` at 200.
    drag({ 140, 340 }); // the rectangle touches a's right edge
    release({ 140, 340 });
    EXPECT_TRUE(a->IsSelected);
    EXPECT_FALSE(b->IsSelected);
    EXPECT_FALSE(page->Object(0)->IsSelected) << "bands only when no object is met";
    EXPECT_EQ(d.PageView->SelectedCount, 1);
    // The rectangle 300..320 by 390..500 meets no object and overlaps only the band's bottom, so
    // the band is selected.
    press({ 300, 500 });
    drag({ 320, 390 });
    release({ 320, 390 });
    EXPECT_TRUE(page->Object(0)->IsSelected);
    EXPECT_EQ(d.PageView->SelectedCount, 1);
}

TEST_F(WindowSurface, TheLineToolInsertsNothingForAPointAndDrawsLinesEitherWay)
{
    TfrDesignerForm &d = open();
    // Read from LastUsed into the new line's FrameWidth.
    LastUsed.LineWidth = 3;
    pressTool("OB6");
    hover({ 100, 100 });
    EXPECT_EQ(d.PageView->CursorKind(), TfrDesignerPage::ckPencil);
    // A click without a drag has no length, so nothing is inserted.
    click({ 100, 100 });
    EXPECT_EQ(page->ObjectCount(), 0);
    press({ 200, 100 });
    drag({ 120, 104 });
    release({ 120, 104 });
    ASSERT_EQ(page->ObjectCount(), 1);
    // From 200,100 to 120,104: left 120, width 80, height 4.
    EXPECT_EQ(bounds(page->Object(0)), QRect(120, 100, 80, 4)) << "drawn leftwards, it starts at its left end";
    EXPECT_EQ(page->Object(0)->TypeCode, 4);
    EXPECT_EQ(page->Object(0)->FrameWidth, 3.0);
    EXPECT_EQ(d.UndoBuffer.back().Action, acInsert);
}

TEST_F(WindowSurface, ASecondOncePerPageAddInIsRefusedWithAMessage)
{
    FakeMessageService messages;
    struct OnceView : TfrMemoView
    {
        // Marks the view so that a page accepts only one of it.
        OnceView() { Flags |= ofOncePerPage; }
        QString ClassName() const override { return QStringLiteral("TOnceView"); }
    };
    RegisterAddInObject(
        QStringLiteral("TOnceView"), [] { return new OnceView; }, QImage(16, 16, QImage::Format_RGB32),
        QStringLiteral("Once"));
    // The add-in just registered is the last one, and its button is named AddIn with this index.
    const int index = int(frEngine().AddIns.size()) - 1;
    TfrView *first = CreateViewOfType(10, QStringLiteral("TOnceView"));
    // The first instance is placed before the window opens, so inserting another must be refused.
    page->AddObject(first);
    TfrDesignerForm &d = open();
    QTest::mouseClick(
        d.findChild<TfrTBButton *>(QStringLiteral("AddIn%1").arg(index)), Qt::LeftButton, {}, QPoint(11, 11));
    hover({ 300, 300 });
    click({ 300, 300 });
    // Still only the first instance.
    EXPECT_EQ(page->ObjectCount(), 1);
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(
        messages.lastText(), QStringLiteral("Нельзя помещать два или более объектов TOnceView на одну страницу."));
    EXPECT_EQ(messages.requests.first().caption, QStringLiteral("Ошибка"));
}

TEST_F(WindowSurface, ThePageIsPlacedLeftCentredOrRightAndUnlimitedHeightTriples)
{
    TfrDesignerForm &d = open();
    const int client = d.ScrollBox1->viewport()->width();
    const int pageWidth = page->PrnInfo.PaperWidthUnits;
    // The page must fit with room to spare, or the three positions could coincide.
    ASSERT_GT(client - 11, pageWidth);
    struct Case
    {
        int position, left;
    } cases[] = { { 3, 10 }, { 5, (client - pageWidth) / 2 }, { 4, client - pageWidth - 11 } };
    for (const Case &c : cases) {
        d.PagePosition = c.position;
        d.PageView->PlacePage();
        EXPECT_EQ(d.PageView->x(), c.left) << c.position;
        EXPECT_EQ(d.PageView->y(), 10);
    }
    EXPECT_EQ(d.PageView->height(), page->PrnInfo.PaperHeightUnits);
    d.UnlimitedHeight = true;
    d.PageView->PlacePage();
    EXPECT_EQ(d.PageView->height(), 3 * page->PrnInfo.PaperHeightUnits);
    // The scroll widget holds the page with a margin of 10 above and below.
    EXPECT_EQ(d.ScrollBox1->widget()->height(), 10 + 3 * page->PrnInfo.PaperHeightUnits + 10);
}

TEST_F(WindowSurface, GridDotsAndSelectionHandlesArePainted)
{
    // No margins are drawn, so the pixels checked below show only grid dots and handles.
    page->MarginsUsed = false;
    TfrView *a = memo(100, 100, 40, 20);
    TfrView *b = memo(300, 100, 40, 20);
    TfrDesignerForm &d = open();
    auto pixel = [&d](int x, int y) { return d.PageView->grab().toImage().pixelColor(x, y); };
    d.SetGridSize(8);
    // On an 8 grid a dot is drawn at 16, while 17 and 20 are not multiples of 8.
    EXPECT_EQ(pixel(16, 16), QColor(Qt::black));
    EXPECT_EQ(pixel(17, 16), QColor(Qt::white));
    EXPECT_EQ(pixel(20, 16), QColor(Qt::white));
    d.SetGridSize(4);
    // 20 is a multiple of 4.
    EXPECT_EQ(pixel(20, 16), QColor(Qt::black));
    d.SetGridSize(18);
    // On an 18 grid 36 and 18 get dots, and 16 no longer does.
    EXPECT_EQ(pixel(36, 18), QColor(Qt::black));
    EXPECT_EQ(pixel(16, 16), QColor(Qt::white));
    d.SetShowGrid(false);
    EXPECT_EQ(pixel(36, 18), QColor(Qt::white));

    click({ 110, 110 });
    ASSERT_TRUE(a->IsSelected);
    // Pixels just outside the corners of `a`, which spans 100..140 by 100..120.
    EXPECT_EQ(pixel(98, 98), QColor(Qt::black)) << "a handle is white drawn in XOR on the page";
    EXPECT_EQ(pixel(120, 98), QColor(Qt::black)) << "one object has middle handles";
    EXPECT_EQ(pixel(142, 122), QColor(Qt::black));
    click({ 310, 110 }, Qt::ShiftModifier);
    // Index 1 is `b`, so the group's corner is near 340,120.
    ASSERT_EQ(d.PageView->RightBottom, 1);
    EXPECT_EQ(pixel(342, 122), QColor(255, 127, 127)) << "the group's corner handle is teal in XOR";
    EXPECT_EQ(pixel(120, 98), QColor(Qt::white)) << "no middle handles for a group";
    EXPECT_EQ(pixel(142, 122), QColor(Qt::black));
    (void)b;
}

// Select all repaints only its marks, over the objects as last painted: what shows is what a whole new painting
// of the page shows, also where an object was moved since.
TEST_F(WindowSurface, SelectAllShowsItsMarksOverTheObjectsAsTheyStand)
{
    band(btMasterData, 40, 60);
    TfrView *a = memo(100, 50, 40, 20);
    memo(300, 50, 40, 20);
    TfrDesignerForm &d = open();
    (void)d.PageView->grab();
    select({ a });
    // Moves `a` after that painting, so stale pixels would show under the new marks.
    d.NudgeSelection(30, 8, false);
    d.SelectAllObjects();
    const QImage shown = d.PageView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage fresh(shown.size(), QImage::Format_RGB32);
    QPainter painter(&fresh);
    // A full new painting of the page into an image of the same size, as the reference for the
    // grab.
    d.PageView->PaintPage(painter, fresh.rect());
    painter.end();
    // The band and both text objects.
    EXPECT_EQ(d.PageView->SelectedCount, 3);
    EXPECT_TRUE(shown == fresh);
}

TEST_F(WindowSurface, ADoubleClickOnABandWithoutEditorDoesNotSwallowTheNextClick)
{
    band(btPageHeader, 40, 60);
    TfrView *v = memo(100, 200, 40, 20);
    TfrDesignerForm &d = open();
    // Counts how often this action is triggered.
    QSignalSpy pageOptions(d.N25, &QAction::triggered);
    click({ 400, 45 });
    send(QEvent::MouseButtonDblClick, { 400, 45 }, Qt::LeftButton, Qt::LeftButton);
    release({ 400, 45 });
    // The double click on a band with no editor must not leave the next press marked for skipping.
    EXPECT_FALSE(d.PageView->SkipNextDown);
    click({ 110, 210 });
    // So the next click selects normally.
    EXPECT_TRUE(v->IsSelected);
    // On the empty page a double click opens the page options.
    tarvik::test::ModalAnswer cancel([] { return tarvik::test::activeModal<TfrPgoptForm>() != nullptr; },
        [] { tarvik::test::activeModal<TfrPgoptForm>()->Button2->click(); });
    click({ 500, 600 });
    send(QEvent::MouseButtonDblClick, { 500, 600 }, Qt::LeftButton, Qt::LeftButton);
    release({ 500, 600 });
    // A double click on empty paper triggers this action once.
    EXPECT_EQ(pageOptions.count(), 1);
    // The form was shown and closed with Button2.
    EXPECT_TRUE(cancel.ran());
}

} // namespace
