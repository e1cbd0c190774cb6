// The window's page, option, toolbar, help and preview commands, and the object popup with the objects' items.
#include "WindowFixture.h"

#include "FR_Class.h"
#include "FR_Dock.h"
#include "FR_Dopt.h"
#include "FR_DsOpt.h"
#include "FR_Insp.h"
#include "FR_PageF.h"
#include "FR_View.h"
#include "FR_pgopt.h"

#include "ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// An object of an add-in class, with nothing of its own to draw.
class TTestGauge : public TfrView
{
public:
    QString ClassName() const override { return QStringLiteral("TTestGauge"); }
    void Draw(ReportCanvas &) override { }
};

// TTestDial derives from TTestGauge but reports its own class name. The popup case that selects a
// gauge and a dial together expects no added items, although both are type 10 add-in objects.
class TTestDial : public TTestGauge
{
public:
    QString ClassName() const override { return QStringLiteral("TTestDial"); }
};

class WindowCommands : public WindowFixture
{
protected:
    // Makes a type 3 object, used as a subreport view, 100 by 20 at (20, 20) on the given page.
    // SubPageIndex holds the index of the page it refers to. The page tests expect that index to
    // be renumbered, or the object removed, as pages are deleted or moved.
    TfrSubReportView *subreport(TfrPage *on, const char *name, int target)
    {
        auto *sub = static_cast<TfrSubReportView *>(CreateViewOfType(3, {}));
        sub->PlaceAt(20, 20, 100, 20);
        sub->Name = QLatin1String(name);
        sub->SubPageIndex = target;
        on->AddObject(sub);
        return sub;
    }
    TfrPage *pageAt(int i) { return report.Pages().GetPage(i); }
    // Delivers one mouse event synchronously, with the global position mapped from p. button is
    // the one that changed and buttons the ones held afterwards, so a move during a drag passes
    // NoButton with LeftButton held.
    void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, {});
        QApplication::sendEvent(w, &e);
    }
    // The texts of the popup's items after its own seven, a separator as "-".
    QStringList popupItems()
    {
        // The popup is built from the current selection on demand, so it is rebuilt here before
        // its actions are read. Each rebuild drops the items added for the previous selection.
        designer->BuildObjectPopup();
        QStringList texts;
        const QList<QAction *> items = designer->Popup1->actions();
        for (qsizetype i = 7; i < items.size(); ++i)
            texts << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
        return texts;
    }
    QAction *popupItem(const QString &text)
    {
        for (QAction *a : designer->Popup1->actions())
            if (a->text() == text)
                return a;
        // ADD_FAILURE marks the test failed but lets it run on, printing the text that was not
        // found.
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
};

TEST_F(WindowCommands, DeletingAPageDeletesItsSubreportsAndRenumbersTheOthers)
{
    // Three pages: Sub3 on page 1 refers to page 2, and Sub1 on page 2 refers to page 0. Deleting
    // page 0 must shift Sub3's index from 2 to 1 and remove Sub1.
    report.Pages().Add();
    report.Pages().Add();
    subreport(pageAt(1), "Sub3", 2);
    subreport(pageAt(2), "Sub1", 0);
    TfrPage *second = pageAt(1);
    TfrMemoView *m = memo(40, 40, 60, 20, "M");
    TfrDesignerForm &d = open();
    // The nudge leaves one undo step, which deleting a page is expected to clear.
    select({ m });
    d.NudgeSelection(4, 0, false);
    ASSERT_EQ(d.UndoCount(), 1);
    // Answered No, the confirmation is asked once, with its text, caption and Yes/No buttons, and
    // all three pages remain.
    messages.answer(mrNo);
    d.N30->trigger();
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Удалить страницу?"));
    EXPECT_EQ(messages.requests[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.requests[0].buttons, mbYesNo);
    EXPECT_EQ(report.Pages().GetCount(), 3);

    // Answered Yes, page 0 goes and the old second page becomes current at index 0. The tab of the
    // page that Sub3 refers to takes Sub3's name.
    messages.answer(mrYes);
    d.N30->trigger();
    ASSERT_EQ(report.Pages().GetCount(), 2);
    EXPECT_EQ(pageAt(0), second);
    EXPECT_EQ(static_cast<TfrSubReportView *>(report.FindViewByName(QStringLiteral("Sub3")))->SubPageIndex, 1);
    EXPECT_EQ(report.FindViewByName(QStringLiteral("Sub1")), nullptr) << "it showed the deleted page";
    EXPECT_EQ(d.CurPage, 0);
    EXPECT_EQ(d.Page, second);
    EXPECT_EQ(d.Tab1->count(), 2);
    EXPECT_EQ(d.Tab1->tabText(1), QStringLiteral("Sub3"));
    EXPECT_EQ(d.UndoCount(), 0);

    // The last page cannot be deleted.
    messages.answer(mrYes);
    // This Yes deletes one more page, leaving one. The next trigger asks no question at all, and
    // the count stays 1.
    d.N30->trigger();
    messages.requests.clear();
    d.N30->trigger();
    EXPECT_TRUE(messages.requests.isEmpty());
    EXPECT_EQ(report.Pages().GetCount(), 1);
}

TEST_F(WindowCommands, AnAddedPageStaysOnlyWhenItsOptionsAreConfirmed)
{
    // Adding a page opens the page options dialog first. Cancel leaves one page and the report
    // unmodified; OK adds the page with the entered options and makes it current.
    TfrDesignerForm &d = open();
    {
        ModalAnswer cancel([] { return activeModal<TfrPgoptForm>() != nullptr; },
            [] { activeModal<TfrPgoptForm>()->Button2->click(); });
        d.N29->trigger();
        ASSERT_TRUE(cancel.ran());
    }
    EXPECT_EQ(report.Pages().GetCount(), 1);
    EXPECT_EQ(d.Page, page);
    EXPECT_EQ(d.Tab1->count(), 1);
    EXPECT_FALSE(report.Modified);

    ModalAnswer confirm([] { return activeModal<TfrPgoptForm>() != nullptr; },
        [] {
            auto *form = activeModal<TfrPgoptForm>();
            form->Edit1->setText(QStringLiteral("2"));
            form->Button1->click();
        });
    // The toolbar button at (11, 11) opens the same dialog as the menu command. The 2 typed there
    // becomes the new page's Columns, while the first page keeps 1.
    QTest::mouseClick(d.PgB1, Qt::LeftButton, {}, QPoint(11, 11));
    ASSERT_TRUE(confirm.ran());
    ASSERT_EQ(report.Pages().GetCount(), 2);
    EXPECT_EQ(d.CurPage, 1);
    EXPECT_EQ(d.Page, pageAt(1));
    EXPECT_EQ(pageAt(1)->Columns, 2);
    EXPECT_EQ(page->Columns, 1);
    EXPECT_FALSE(pageAt(1)->Name.isEmpty());
    EXPECT_NE(pageAt(1)->Name, page->Name);
    EXPECT_TRUE(report.Modified);

    // No answer is waiting here: this command adds a third page of Type 1, makes it current and
    // leaves PageForm set.
    d.N15->trigger();
    ASSERT_EQ(report.Pages().GetCount(), 3);
    EXPECT_EQ(pageAt(2)->Type, 1);
    EXPECT_EQ(d.CurPage, 2);
    EXPECT_NE(d.PageForm, nullptr);
}

TEST_F(WindowCommands, ATabDroppedOnAnotherMovesItsPageWhichStaysCurrent)
{
    // Three pages, with Sub3 and Sub2 on the first referring to pages 2 and 1. Dragging tab 2 onto
    // tab 0 orders the pages third, first, second, so Sub3 must become 0 and Sub2 must become 2.
    report.Pages().Add();
    report.Pages().Add();
    TfrPage *first = pageAt(0), *second = pageAt(1), *third = pageAt(2);
    subreport(first, "Sub3", 2);
    subreport(first, "Sub2", 1);
    TfrDesignerForm &d = open();
    select({ first->Object(0) });
    d.NudgeSelection(4, 0, false);
    ASSERT_EQ(d.UndoCount(), 1);
    // The drag is a press on tab 2, a move halfway, a move onto tab 0 and a release there, with
    // the left button held in between.
    const QPoint from = d.Tab1->tabRect(2).center(), to = d.Tab1->tabRect(0).center();
    mouse(d.Tab1, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(d.CurPage, 2) << "the pressed tab's page is current";
    mouse(d.Tab1, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(d.Tab1, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(d.Tab1, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(pageAt(0), third);
    EXPECT_EQ(pageAt(1), first);
    EXPECT_EQ(pageAt(2), second);
    // The moved page stays current at its new index, its undo step is cleared and the report
    // counts as modified.
    EXPECT_EQ(d.CurPage, 0);
    EXPECT_EQ(d.Page, third);
    EXPECT_EQ(d.Tab1->currentIndex(), 0);
    EXPECT_EQ(static_cast<TfrSubReportView *>(report.FindViewByName(QStringLiteral("Sub3")))->SubPageIndex, 0);
    EXPECT_EQ(static_cast<TfrSubReportView *>(report.FindViewByName(QStringLiteral("Sub2")))->SubPageIndex, 2);
    EXPECT_EQ(d.Tab1->tabText(0), QStringLiteral("Sub3"));
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_TRUE(report.Modified);

    // A click without a drag only switches pages.
    mouse(d.Tab1, QEvent::MouseButtonPress, d.Tab1->tabRect(1).center(), Qt::LeftButton, Qt::LeftButton);
    mouse(d.Tab1, QEvent::MouseButtonRelease, d.Tab1->tabRect(1).center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pageAt(1), first);
    EXPECT_EQ(d.Page, first);

    // The page commands act on the page shown.
    d.SetCurPage(0);
    // Index 0 now holds the third page, so Yes deletes it and the first page moves back to index
    // 0.
    messages.answer(mrYes);
    d.N30->trigger();
    EXPECT_EQ(report.Pages().GetCount(), 2);
    EXPECT_EQ(pageAt(0), first);
}

// Each case selects some objects and lists the items the popup should add. Objects of one class
// share that class's items; a mix of classes, a subreport, a band with an object, or an empty
// selection gets none.
TEST_F(WindowCommands, ThePopupAddsTheItemsOfTheSelectionWhenItsObjectsAreAlike)
{
    RegisterAddInObject(
        QStringLiteral("TTestGauge"), [] { return new TTestGauge; }, QImage(), QStringLiteral("G"));
    RegisterAddInObject(
        QStringLiteral("TTestDial"), [] { return new TTestDial; }, QImage(), QStringLiteral("D"));
    // Makes an object of the given type and add-in class name, 60 by 20 at x 20, on the current
    // page.
    auto add = [this](int type, const char *className, const char *name, int top) {
        TfrView *v = CreateViewOfType(type, QLatin1String(className));
        v->PlaceAt(20, top, 60, 20);
        v->Name = QLatin1String(name);
        page->AddObject(v);
        return v;
    };
    TfrView *m1 = add(0, "", "M1", 10), *m2 = add(0, "", "M2", 40), *l1 = add(4, "", "L1", 70),
            *l2 = add(4, "", "L2", 100), *p1 = add(1, "", "P1", 130), *g1 = add(10, "TTestGauge", "G1", 160),
            *g2 = add(10, "TTestGauge", "G2", 190), *dial = add(10, "TTestDial", "D1", 220),
            *s1 = add(3, "", "S1", 250);
    TfrBandView *data = band(btMasterData, 300, 20, "Data");
    TfrBandView *footer = band(btPageFooter, 400, 20, "Footer");
    const QStringList memoItems = { "Формат переменной...", "Шрифт...", "Очистить содержимое", "-", "Растягиваемый",
        "Перенос слов", "Перенос по слогам", "Авторазмер", "Только текст", "Скрывать повторяющиеся",
        "Скрывать нулевые значения", "Линии подчеркивания" };
    const QStringList stretched = { "-", "Растягиваемый" };
    struct Case
    {
        std::vector<TfrView *> selection;
        QStringList items;
    } cases[] = {
        { { m1 }, memoItems },
        { { m1, m2 }, memoItems },
        { { m1, l1 }, {} },
        { { l1, l2 }, stretched },
        { { p1 }, { "-", "Растягиваемый", "Центрировать", "Сохранять пропорции" } },
        { { g1, g2 }, stretched },
        { { g1, dial }, {} },
        { { s1 }, {} },
        { { data },
            { "-", "Растягиваемый", "Формировать новую страницу", "Печатать, если Detail пуст", "Разрываемый",
                "Выводить child если невидимый" } },
        { { footer }, { "-", "На первой странице", "На последней странице" } },
        { { m1, data }, {} },
        { {}, {} },
    };
    TfrDesignerForm &d = open();
    // The failure message names the case by its selection size and its first object's name.
    for (const Case &c : cases) {
        select(c.selection);
        EXPECT_EQ(popupItems(), c.items) << c.selection.size() << " selected, the first "
                                         << (c.selection.empty() ? "" : c.selection[0]->Name.toStdString());
    }
    // The last case selected nothing, so the rebuild left only the popup's own seven actions.
    EXPECT_EQ(d.Popup1->actions().size(), 7) << "the items of the last selection went";

    // An item changes every selected object that may be changed, as one undo step.
    m2->Restrictions = orNoModify;
    // m2 is restricted from modification, so toggling word wrap on both objects changes only m1.
    // Hyphenation is enabled while the objects wrap, and disabled for m1 once it no longer does.
    select({ m1, m2 });
    popupItems();
    EXPECT_TRUE(popupItem(QStringLiteral("Перенос слов"))->isChecked()) << "text objects wrap from the start";
    EXPECT_TRUE(popupItem(QStringLiteral("Перенос по слогам"))->isEnabled());
    popupItem(QStringLiteral("Перенос слов"))->trigger();
    EXPECT_FALSE(m1->GetPropertyValue(QStringLiteral("WordWrap")).toBool());
    EXPECT_TRUE(m2->GetPropertyValue(QStringLiteral("WordWrap")).toBool()) << "it may not be modified";
    EXPECT_EQ(d.UndoCount(), 1);
    EXPECT_TRUE(report.Modified);
    select({ m1 });
    popupItems();
    EXPECT_FALSE(popupItem(QStringLiteral("Перенос по слогам"))->isEnabled()) << "only with word wrap";
    // Undoing that single step turns m1's word wrap back on.
    d.Undo();
    EXPECT_TRUE(m1->GetPropertyValue(QStringLiteral("WordWrap")).toBool());

    m1->Memo = QStringList { QStringLiteral("[Total]") };
    select({ m1 });
    popupItems();
    // The clear item empties the selected object's text.
    popupItem(QStringLiteral("Очистить содержимое"))->trigger();
    EXPECT_TRUE(m1->Memo.isEmpty());

    // A band's own flags are its alone; the page footer's too.
    select({ footer });
    popupItems();
    // The footer's flag is read first, so the check holds whichever state it starts in.
    const bool onLast = footer->GetPropertyValue(QStringLiteral("OnLastPage")).toBool();
    popupItem(QStringLiteral("На последней странице"))->trigger();
    EXPECT_NE(footer->GetPropertyValue(QStringLiteral("OnLastPage")).toBool(), onLast);

    p1->Flags &= ~1;
    select({ p1 });
    popupItems();
    EXPECT_FALSE(popupItem(QStringLiteral("Сохранять пропорции"))->isEnabled()) << "only for a stretched picture";

    // A right click on the surface builds the popup as it opens.
    select({});
    // (50, 72) lies inside L1, which is 60 by 20 at (20, 70). The press selects it, and the popup
    // then holds its seven own actions plus a separator and the stretch item: nine in all.
    const QPoint at(l1->Left + 30, l1->Top + 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, d.PageView->mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(d.PageView, &press);
    EXPECT_TRUE(l1->IsSelected);
    EXPECT_EQ(d.Popup1->actions().size(), 9);
    // Hiding closes the popup that the press opened.
    d.Popup1->hide();
}

TEST_F(WindowCommands, TheToolbarsMenuShowsAndHidesTheToolbarsAndTheInspector)
{
    TfrDesignerForm &d = open();
    // aboutToShow is emitted by hand so the menu sets each check from whether its toolbar or the
    // inspector is visible; each trigger then toggles one of them.
    emit d.ToolbarsMenu->aboutToShow();
    EXPECT_TRUE(d.Pan2->isChecked());
    EXPECT_TRUE(d.Pan4->isChecked());
    EXPECT_TRUE(d.Pan5->isChecked());
    d.Pan2->trigger();
    EXPECT_FALSE(d.Panel2->IsVisible());
    d.Pan5->trigger();
    EXPECT_FALSE(d.InspForm->isVisible());
    emit d.ToolbarsMenu->aboutToShow();
    EXPECT_FALSE(d.Pan2->isChecked());
    EXPECT_FALSE(d.Pan5->isChecked());
    d.Pan2->trigger();
    EXPECT_TRUE(d.Panel2->IsVisible());
    d.Pan5->trigger();
    EXPECT_TRUE(d.InspForm->isVisible());
}

TEST_F(WindowCommands, TheOptionsDialogsChangeTheWindowAndTheReportOnOKOnly)
{
    // Each dialog changes the window or the report only on OK. The window's own options leave the
    // template unmodified; the document options mark it modified.
    TfrDesignerForm &d = open();
    // Builds an answer that changes four controls of the designer options dialog and then presses
    // OK or Cancel. The same changes are used both ways, so Cancel can be shown to discard them.
    auto designerOptions = [](bool ok) {
        return ModalAnswer([] { return activeModal<TfrDesOptionsForm>() != nullptr; },
            [ok] {
                auto *form = activeModal<TfrDesOptionsForm>();
                form->RB2->click();
                form->RB7->click();
                form->CB1->setChecked(false);
                form->RB10->click();
                (ok ? form->Button1 : form->Button2)->click();
            });
    };
    {
        ModalAnswer cancel = designerOptions(false);
        d.N14->trigger();
        ASSERT_TRUE(cancel.ran());
    }
    // After Cancel the starting values are unchanged: grid size 4, units 0, grid shown.
    EXPECT_EQ(d.GridSizeX, 4);
    EXPECT_EQ(d.Units, 0);
    EXPECT_TRUE(d.ShowGrid);
    {
        ModalAnswer confirm = designerOptions(true);
        d.N14->trigger();
        ASSERT_TRUE(confirm.ran());
    }
    // After OK the grid size is 8, the units are 1 with the status bar naming millimetres, the
    // grid and its button are off, and PagePosition is 3.
    EXPECT_EQ(d.GridSizeX, 8);
    EXPECT_EQ(d.Units, 1);
    EXPECT_EQ(d.StatusBar1->PanelText(0), QStringLiteral("Миллиметры"));
    EXPECT_FALSE(d.ShowGrid);
    EXPECT_FALSE(d.GB1->Down());
    EXPECT_EQ(d.PagePosition, 3);
    EXPECT_FALSE(report.Modified) << "the window's options are no change of the template";

    // On OK the document options dialog leaves TwoPass and KeepDefaultPrinter set and the report
    // modified.
    ModalAnswer twoPass([] { return activeModal<TfrDocOptForm>() != nullptr; },
        [] {
            auto *form = activeModal<TfrDocOptForm>();
            form->CB2->setChecked(true);
            form->CB1->setChecked(false);
            form->Button1->click();
        });
    d.N8->trigger();
    ASSERT_TRUE(twoPass.ran());
    EXPECT_TRUE(report.TwoPass);
    EXPECT_TRUE(report.KeepDefaultPrinter);
    EXPECT_TRUE(report.Modified);
}

// A preview rebuilds the template: afterwards the window shows the new objects and its undo steps still work.
TEST_F(WindowCommands, APreviewLeavesTheWindowSetUpWithItsUndoSteps)
{
    // The preview form is installed and progress is turned off. Even with ModalPreview off, the
    // preview appears as an active modal dialog, and the flag is expected to be unchanged
    // afterwards.
    frInstallPreview();
    report.ShowProgress = false;
    report.ModalPreview = false;
    band(btReportTitle, 20, 40, "Title");
    TfrMemoView *m = memo(40, 30, 120, 20, "Text");
    m->Memo = QStringList { QStringLiteral("Итого") };
    int shows = 0;
    // Counts calls to the options' show hook. The count is reset after open(), so only the reshow
    // after the preview counts, and it is expected once.
    options->OnShow = [&shows](QWidget *) { ++shows; };
    TfrDesignerForm &d = open();
    shows = 0;
    select({ m });
    // Nudging by 8 moves the text from Left 40 to 48. It leaves one undo step that must still
    // apply to the rebuilt object.
    d.NudgeSelection(8, 0, false);
    const int id = m->ObjectID;
    bool built = false, inspectorOff = false;
    // While the preview is up, the answer records whether one page was built and whether the
    // inspector is disabled with no page shown, then closes the preview.
    ModalAnswer close([] { return activeModal<TfrPreviewForm>() != nullptr; },
        [&] {
            auto *preview = activeModal<TfrPreviewForm>();
            built = preview->PageCount() == 1;
            inspectorOff = designer->InspForm->Disabled && designer->Page == nullptr;
            preview->close();
        });
    d.N39->trigger();
    ASSERT_TRUE(close.ran());
    EXPECT_TRUE(built);
    EXPECT_TRUE(inspectorOff);
    EXPECT_FALSE(report.ModalPreview);
    EXPECT_EQ(d.Page, report.Pages().GetPage(0));
    // The rebuilt object is found again by name. It keeps its ObjectID and the nudged Left of 48,
    // and undo takes it back to 40.
    auto *rebuilt = report.FindViewByName(QStringLiteral("Text"));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->ObjectID, id);
    EXPECT_EQ(rebuilt->Left, 48);
    EXPECT_FALSE(d.InspForm->Disabled);
    // Once the designer is back, the memo editor hook is set again and the engine's DocumentMode
    // is 0.
    EXPECT_TRUE(bool(frEngine().MemoEditorHook));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(frEngine().DocumentMode, 0);
    d.Undo();
    EXPECT_EQ(report.FindViewByName(QStringLiteral("Text"))->Left, 40);
}

} // namespace
