// The window's commands wired to their menu items and buttons, and the option, page, toolbar, help and popup
// commands.
#include "FR_Desgn.h"

#include "FR_About.h"
#include "FR_Dict.h"
#include "FR_Dock.h"
#include "FR_Dopt.h"
#include "FR_DsOpt.h"
#include "FR_Insp.h"
#include "FR_Locale.h"
#include "FR_Prntr.h"
#include "FR_pgopt.h"

#include "Services.h"
#include "frmuMain.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>

namespace {

// Hands a watched object's events to a function.
class TEventHook : public QObject
{
public:
    // The hook is parented to owner, so Qt deletes it together with owner; the handler is moved in
    // and called for every event the hook watches.
    TEventHook(QObject *owner, std::function<bool(QObject *, QEvent *)> handler)
        : QObject(owner)
        , m_handler(std::move(handler))
    {
    }
    // Whatever the handler returns is passed straight back to Qt: true swallows the event, and
    // false lets it go on to the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override { return m_handler(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_handler;
};

// Every subreport object of the report.
std::vector<TfrSubReportView *> SubReports(TfrReport &report)
{
    // The list is filled in page order, then in object order within each page, and it points at
    // the pages' own objects; a report without subreports gives an empty list.
    std::vector<TfrSubReportView *> list;
    for (int p = 0; p < report.Pages().GetCount(); ++p) {
        const TfrPage *page = report.Pages().GetPage(p);
        for (int i = 0; i < page->ObjectCount(); ++i)
            if (auto *sub = dynamic_cast<TfrSubReportView *>(page->Object(i)))
                list.push_back(sub);
    }
    return list;
}

} // namespace

// Gives an empty string when there is no main window or when the file it names does not exist on
// disk. Callers treat an empty result as "no manual".
QString TfrDesignerForm::ProgramManual()
{
    if (!frmMain)
        return {};
    const QString file = frmMain->ManualFileName();
    return QFileInfo::exists(file) ? file : QString();
}

// ProgramManual is checked first, so frmMain is known to be non-null and the file present before
// the main window's help action is triggered.
void TfrDesignerForm::OpenProgramManual()
{
    // The manual opens as the main window's F1 opens it.
    if (!ProgramManual().isEmpty())
        frmMain->actHelp->trigger();
}

void TfrDesignerForm::ConnectCommands()
{
    // Each row pairs an action with a member function that takes no arguments. A new plain command
    // needs only a new row here.
    const std::pair<QAction *, void (TfrDesignerForm::*)()> commands[] = {
        { NewAction, &TfrDesignerForm::NewReport },
        { N23, &TfrDesignerForm::NewFromTemplate },
        { N19, &TfrDesignerForm::OpenReport },
        { N20, &TfrDesignerForm::SaveReport },
        { N17, &TfrDesignerForm::SaveReportAs },
        { N42, &TfrDesignerForm::EditDictionary },
        { N8, &TfrDesignerForm::EditReportOptions },
        { N39, &TfrDesignerForm::PreviewReport },
        { N46, &TfrDesignerForm::Undo },
        { N48, &TfrDesignerForm::Redo },
        { N11, &TfrDesignerForm::CutToClipboard },
        { N12, &TfrDesignerForm::CopyToClipboard },
        { N13, &TfrDesignerForm::PasteFromClipboard },
        { N27, &TfrDesignerForm::DeleteSelected },
        { N28, &TfrDesignerForm::SelectAllObjects },
        { N36, &TfrDesignerForm::EditSelected },
        { N29, &TfrDesignerForm::AddPage },
        { N15, &TfrDesignerForm::AddDialogPage },
        { N30, &TfrDesignerForm::DeletePage },
        { N14, &TfrDesignerForm::EditDesignerOptions },
        { N35, &TfrDesignerForm::StartHelpTool },
    };
    // The init-capture copies the member pointer out of the loop's binding into the lambda. Every
    // call of ConnectCommands adds another connection per action, so it must run only once.
    for (const auto &[action, command] : commands)
        connect(action, &QAction::triggered, this, [this, command = command] { (this->*command)(); });
    // EditPageOptions returns bool, so it cannot sit in the table of void members; the lambda
    // drops the result.
    connect(N25, &QAction::triggered, this, [this] { EditPageOptions(); });
    connect(N34, &QAction::triggered, this, [] { TfrAboutForm::Execute(); });
    // No help viewer exists here: the program's manual stands in for the contents.
    connect(N22, &QAction::triggered, this, &TfrDesignerForm::OpenProgramManual);

    // The check marks are refreshed just before the menu opens, so they also follow toolbars that
    // were shown or hidden in other ways.
    connect(ToolbarsMenu, &QMenu::aboutToShow, this, &TfrDesignerForm::UpdateToolbarsMenu);
    // Each item's data holds the tag that ToolbarOfTag maps to a window. The item itself is
    // captured so that ToggleToolbar can read its new check state.
    for (QAction *item : { Pan1, Pan2, Pan3, Pan4, Pan5, Pan6, Pan7 })
        connect(item, &QAction::triggered, this, [this, item] { ToggleToolbar(item); });
    // The object popup is rebuilt each time it is about to show, from the selection as it is at
    // that moment.
    connect(Popup1, &QMenu::aboutToShow, this, &TfrDesignerForm::BuildObjectPopup);

    // The filter on Tab1 lets TabBarEvent see the tab bar's mouse events first, for the page popup
    // and for dragging tabs.
    m_tabHook = new TEventHook(this, [this](QObject *, QEvent *event) { return TabBarEvent(event); });
    Tab1->installEventFilter(m_tabHook);
    // The help tool's button stays down until the next click, which the hook takes.
    m_helpHook
        = new TEventHook(this, [this](QObject *watched, QEvent *event) { return HelpToolEvent(watched, event); });
    HelpBtn->SetGroupIndex(2000);
    HelpBtn->SetAllowAllUp(true);
}

// ---- Options ---------------------------------------------------------------------------------------------------

void TfrDesignerForm::EditReportOptions()
{
    TfrReport *r = Report();
    // Nothing happens without a report, outside template mode, or when report options are
    // restricted.
    if (!r || !TemplateMode || (DesignerRestrictions & drNoReportOptions))
        return;
    TfrReportOptions values;
    values.KeepDefaultPrinter = r->KeepDefaultPrinter;
    values.TwoPass = r->TwoPass;
    // The old printer index is kept so that SelectPrinter receives both the old and the new index.
    const int oldPrinter = EnginePrinter().PrinterIndex;
    values.PrinterIndex = oldPrinter;
    // The dialog works on a copy. The report is changed and marked modified only when the dialog
    // is accepted.
    if (TfrDocOptForm::Execute(values)) {
        r->KeepDefaultPrinter = values.KeepDefaultPrinter;
        r->TwoPass = values.TwoPass;
        r->SelectPrinter(oldPrinter, values.PrinterIndex);
        SetModified(true);
    }
    // The current page is redrawn whether the dialog was accepted or cancelled.
    SetCurPage(CurPage);
}

void TfrDesignerForm::EditDictionary()
{
    if (!Report() || !TemplateMode || (DesignerRestrictions & drNoDictionary))
        return;
    // The report counts as modified only when the dictionary dialog returns true.
    if (TfrDictForm::Execute(*Report()))
        SetModified(true);
}

void TfrDesignerForm::EditDesignerOptions()
{
    TfrDesignerOptions values;
    values.ShowGrid = ShowGrid;
    values.GridAlign = GridAlign;
    // Only the horizontal grid size goes to the dialog, and SetGridSize takes the single value
    // back.
    values.GridSize = GridSizeX;
    // Only a value of 1 counts as shown. On accept, the value is stored back as 1 or 0.
    values.ShowContents = ShowContents == 1;
    values.Units = Units;
    values.GrayButtons = GrayButtons;
    values.EditAfterInsert = EditAfterInsert;
    values.BandTitles = frEngine().BandTitles;
    values.PagePosition = PagePosition;
    values.LocalizedPropNames = CurrentLocale().LocalizedPropNames;
    if (!TfrDesOptionsForm::Execute(values))
        return;
    // Values are applied through the setters, not by plain assignment, wherever a setter exists.
    SetShowGrid(values.ShowGrid);
    SetGridAlign(values.GridAlign);
    SetGridSize(values.GridSize);
    ShowContents = values.ShowContents ? 1 : 0;
    SetUnits(values.Units);
    SetGrayButtons(values.GrayButtons);
    EditAfterInsert = values.EditAfterInsert;
    frEngine().BandTitles = values.BandTitles;
    PagePosition = values.PagePosition;
    CurrentLocale().LocalizedPropNames = values.LocalizedPropNames;
    SetCurPage(CurPage);
}

bool TfrDesignerForm::EditPageOptions()
{
    // The flag is cleared first, so it stays false on every early return and on cancel, and
    // becomes true only once the new values have been written.
    PageOptionsDone = false;
    TfrPage *page = Page;
    // Page is the page currently shown. Without one, or when page options are restricted, the
    // method returns false without showing a dialog.
    if (!page || (DesignerRestrictions & drNoPageOptions))
        return false;
    TfrPageOptions values;
    values.PrintToPrevPage = page->PrintToPrevPage;
    values.MarginsUsed = page->MarginsUsed;
    values.UnlimitedHeight = UnlimitedHeight;
    values.Orientation = page->Orientation;
    values.PaperSize = page->PaperSize;
    values.PaperWidth = page->PaperWidth;
    values.PaperHeight = page->PaperHeight;
    values.Bin = page->Bin;
    values.LeftMargin = page->LeftMargin;
    values.TopMargin = page->TopMargin;
    values.RightMargin = page->RightMargin;
    values.BottomMargin = page->BottomMargin;
    values.ColumnGap = page->ColumnGap;
    values.Columns = page->Columns;
    if (!TfrPgoptForm::Execute(values))
        return false;
    page->PrintToPrevPage = values.PrintToPrevPage;
    page->MarginsUsed = values.MarginsUsed;
    UnlimitedHeight = values.UnlimitedHeight;
    page->LeftMargin = values.LeftMargin;
    page->TopMargin = values.TopMargin;
    page->RightMargin = values.RightMargin;
    page->BottomMargin = values.BottomMargin;
    page->ColumnGap = values.ColumnGap;
    page->Columns = values.Columns;
    SetModified(true);
    PageOptionsDone = true;
    // Paper size, width, height, bin and orientation are not assigned one by one; they go to
    // ApplyPaper together, after the margins and columns are set.
    page->ApplyPaper(values.PaperSize, values.PaperWidth, values.PaperHeight, values.Bin, values.Orientation);
    SetCurPage(CurPage);
    // The result tells AddPage whether to keep a newly added page.
    return true;
}

// ---- Pages -------------------------------------------------------------------------------------------------------

void TfrDesignerForm::AddPage()
{
    ResetSelection();
    TfrReport *r = Report();
    if (!r || !TemplateMode || (DesignerRestrictions & drNoAddPage))
        return;
    // The new page is appended and made current, because EditPageOptions edits Page.
    const int index = r->Pages().Add();
    Page = r->Pages().GetPage(index);
    Page->MakeUniqueName();
    // EditPageOptions also returns false when drNoPageOptions is set, so with that restriction
    // every page added here is removed again.
    if (EditPageOptions()) {
        SetCurPage(index);
    } else {
        // Cancelled: the page was never there.
        Page = nullptr;
        // Page is cleared before the delete so that nothing is left pointing at the removed page.
        // SetCurPage(CurPage) then goes back to the page shown before.
        r->Pages().Delete(index);
        SetCurPage(CurPage);
    }
}

// Unlike AddPage, no options dialog is shown: the page gets its type directly, and the report is
// marked modified at once.
void TfrDesignerForm::AddDialogPage()
{
    TfrReport *r = Report();
    if (!r || !TemplateMode || (DesignerRestrictions & drNoAddPage))
        return;
    ResetSelection();
    const int index = r->Pages().Add();
    TfrPage *page = r->Pages().GetPage(index);
    page->MakeUniqueName();
    page->Type = 1;
    SetModified(true);
    SetCurPage(index);
}

void TfrDesignerForm::DeletePage()
{
    TfrReport *r = Report();
    // The last remaining page is never offered for deletion, and nothing is deleted without the
    // confirmation answered with Yes.
    if (!r || !TemplateMode || r->Pages().GetCount() <= 1 || (DesignerRestrictions & drNoDeletePage))
        return;
    if (Services::messages()->show({ GetLocaleString(55005), mtConfirmation, mbYesNo, mbYes, GetLocaleString(55006) })
        == mrYes)
        RemovePage(CurPage);
}

void TfrDesignerForm::RemovePage(int index)
{
    TfrReport *r = Report();
    if (!r || (DesignerRestrictions & drNoDeletePage))
        return;
    SetModified(true);
    const int count = r->Pages().GetCount();
    if (index >= 0 && index < count) {
        ResetSelection();
        // With a single page, its objects are cleared instead of deleting it, so the report keeps
        // at least one page. DeletePage never gets here, but other callers of RemovePage can.
        if (count == 1) {
            r->Pages().GetPage(0)->ClearObjects();
            SetCurPage(0);
        } else {
            Page = nullptr;
            r->Pages().Delete(index);
            // Subreports showing the deleted page go with it; those showing a later page follow it down.
            for (int p = 0; p < r->Pages().GetCount(); ++p) {
                TfrPage *page = r->Pages().GetPage(p);
                // Objects are walked backwards so that DeleteObject(i) does not shift objects not
                // yet visited. Example: deleting page 1 removes subreports showing page 1, turns 3
                // into 2, and leaves 0 as it is.
                for (int i = page->ObjectCount() - 1; i >= 0; --i)
                    if (auto *sub = dynamic_cast<TfrSubReportView *>(page->Object(i))) {
                        if (sub->SubPageIndex == index)
                            page->DeleteObject(i);
                        else if (sub->SubPageIndex > index)
                            --sub->SubPageIndex;
                    }
            }
            // The tab at the same index is removed so the tabs stay in step with the pages.
            Tab1->removeTab(index);
            SetCurPage(0);
        }
    }
    // After any removal both undo and redo history are dropped, so no step can be undone across
    // it.
    ClearUndo();
    ClearRedo();
}

void TfrDesignerForm::MovePage(int to)
{
    TfrReport *r = Report();
    const int from = CurPage;
    // The move is refused without a report, onto the same index, or onto an index outside the page
    // list.
    if (!r || to == from || to < 0 || to >= r->Pages().GetCount())
        return;
    // Subreport targets are renumbered the same way the page list shifts. From 1 to 3: target 1
    // becomes 3, 2 becomes 1, 3 becomes 2, and 0 and 4 stay. From 3 to 1: 3 becomes 1, 1 becomes
    // 2, 2 becomes 3.
    for (TfrSubReportView *sub : SubReports(*r)) {
        int &t = sub->SubPageIndex;
        if (t == from)
            t = to;
        else if (from < to && t > from && t <= to)
            --t;
        else if (from > to && t >= to && t < from)
            ++t;
    }
    ResetSelection();
    r->Pages().Move(from, to);
    ClearUndo();
    ClearRedo();
    SetModified(true);
    // The moved page stays current, at its new index, so that the page commands act on the page shown.
    SetCurPage(to);
}

bool TfrDesignerForm::TabBarEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A right click opens the page popup at the cursor and is swallowed. Any other press arms
        // a drag only for the left button, and passes on to the tab bar.
        if (mouse->button() == Qt::RightButton) {
            Popup2->popup(mouse->globalPosition().toPoint());
            return true;
        }
        m_tabDragArmed = mouse->button() == Qt::LeftButton;
        m_tabDragging = false;
        return false;
    }
    case QEvent::MouseMove:
        // The first move with the left button held starts the drag and changes the cursor. While
        // dragging, moves are swallowed so the tab bar does not act on them.
        if (m_tabDragArmed && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) && !m_tabDragging) {
            m_tabDragging = true;
            Tab1->setCursor(Qt::DragMoveCursor);
        }
        return m_tabDragging;
    case QEvent::MouseButtonRelease: {
        // A release always ends the drag. Only a release that ends a real drag is swallowed, so a
        // plain click still reaches the tab bar.
        const bool dropped = m_tabDragging;
        m_tabDragArmed = m_tabDragging = false;
        if (!dropped)
            return false;
        Tab1->unsetCursor();
        // tabAt gives -1 when the release is not over any tab; then no page moves, but the release
        // is still swallowed.
        const int target = Tab1->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (target >= 0)
            MovePage(target);
        return true;
    }
    default:
        return false;
    }
}

// ---- Selection, toolbars, help and the object popup ------------------------------------------------------------

void TfrDesignerForm::SelectAllObjects()
{
    if (!Page)
        return;
    SelectAll();
    // LastSelected is set only when exactly one object ends up selected, and it is then taken to
    // be the page's first object.
    PageView->LastSelected = PageView->SelectedCount == 1 ? Page->Object(0) : nullptr;
    // The selection bounds are computed before the marks are drawn, and listeners are told last.
    PageView->CalcSelectionBounds();
    PageView->DrawMarks();
    SelectionChanged();
}

// Tags 0 to 4 give Panel1 to Panel5, tag 5 gives the inspector window, and tag 6 gives Panel6; any
// other tag gives null. The null entry is never read, because tag 5 returns first.
QWidget *TfrDesignerForm::ToolbarOfTag(int tag) const
{
    static const char *const names[] = { "Panel1", "Panel2", "Panel3", "Panel4", "Panel5", nullptr, "Panel6" };
    if (tag == 5)
        return InspForm;
    if (tag < 0 || tag > 6)
        return nullptr;
    // The toolbar is found by its object name, so each panel must carry the name listed here;
    // CreateExtraTools gives Panel6 its name.
    return findChild<QWidget *>(QLatin1String(names[tag]));
}

void TfrDesignerForm::UpdateToolbarsMenu()
{
    for (QAction *item : ToolbarsMenu->actions()) {
        QWidget *w = ToolbarOfTag(item->data().toInt());
        // A TfrToolBar reports its own IsVisible; other windows use QWidget visibility. An item
        // whose tag maps to nothing keeps its check.
        if (auto *bar = qobject_cast<TfrToolBar *>(w))
            item->setChecked(bar->IsVisible());
        else if (w)
            item->setChecked(w->isVisible());
    }
}

void TfrDesignerForm::ToggleToolbar(QAction *item)
{
    // The item's check is already the new state.
    const bool show = item->isChecked();
    QWidget *w = ToolbarOfTag(item->data().toInt());
    if (auto *bar = qobject_cast<TfrToolBar *>(w)) {
        bar->SetVisible(show);
        // A docked bar makes its dock recompute its bounds, while a floating bar does not.
        // PlaceClient then lays out the client area again.
        if (!bar->IsFloat() && bar->Dock())
            bar->Dock()->AdjustBounds();
        PlaceClient();
    } else if (w == InspForm && InspForm) {
        if (show)
            InspForm->ShowInspector();
        else
            InspForm->hide();
    }
}

void TfrDesignerForm::StartHelpTool()
{
    // A second start while the tool is active does nothing, so the application filter is installed
    // once and only one override cursor is pushed.
    if (m_helpTool)
        return;
    m_helpTool = true;
    LastHelpContext = 0;
    HelpBtn->SetDown(true);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    // The filter is installed on the whole application, so the next press anywhere in it reaches
    // HelpToolEvent.
    qApp->installEventFilter(m_helpHook);
}

bool TfrDesignerForm::HelpToolEvent(QObject *watched, QEvent *event)
{
    // Only a mouse press on a widget ends help mode; every other event passes through untouched.
    if (!m_helpTool || event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    m_helpTool = false;
    qApp->removeEventFilter(m_helpHook);
    HelpBtn->SetDown(false);
    QApplication::restoreOverrideCursor();
    // The control's help context: its tag + 400, an object tool's + 430 (the add-ins' together).
    LastHelpContext = 0;
    auto *w = static_cast<QWidget *>(watched);
    // The search climbs from the pressed widget to the first ancestor carrying a "Tag" property,
    // and stops at the form.
    while (w && w != this && !w->property("Tag").isValid())
        w = w->parentWidget();
    // A click on the form itself, on an untagged control or on HelpBtn leaves the context at 0 and
    // opens nothing.
    if (w && w != this && w != HelpBtn) {
        const int tag = w->property("Tag").toInt();
        const bool objectTool = std::find(m_objectButtons.begin(), m_objectButtons.end(), w) != m_objectButtons.end();
        // Example: an object tool with tag 7 gives min(7, 5) + 430 = 435, and one with tag 2 gives
        // 432; another control with tag 3 gives 403.
        LastHelpContext = objectTool ? std::min(tag, 5) + 430 : tag + 400;
        // No viewer shows a context's popup here: the manual stands in for it.
        OpenProgramManual();
    }
    // The press is always swallowed, so the clicked control does not act on it.
    return true;
}

void TfrDesignerForm::BuildObjectPopup()
{
    EnableControls();
    const QList<QAction *> items = Popup1->actions();
    // The first seven items stay. Items past them are removed each time, but deleted only when
    // Popup1 owns them. The loop reads a copy of the list, so removing items does not shift it.
    for (qsizetype i = 7; i < items.size(); ++i) {
        Popup1->removeAction(items[i]);
        if (items[i]->parent() == Popup1)
            delete items[i];
    }
    const std::vector<TfrView *> selected = SelectedObjects();
    // With nothing selected, only the fixed items remain.
    if (selected.empty())
        return;
    TfrView *top = TopSelected();
    if (selected.size() == 1) {
        top->BuildPopupMenu(Popup1);
        return;
    }
    // Several objects share the items only when they are all of the top one's kind, bands never.
    if (top->TypeCode == 2)
        return;
    const bool topIsText = dynamic_cast<TfrMemoView *>(top) != nullptr;
    // A text top object matches any text object. Type code 10 also needs the same class name.
    // Anything else matches on type code alone.
    const bool match = std::all_of(selected.begin(), selected.end(), [&](const TfrView *v) {
        if (topIsText && dynamic_cast<const TfrMemoView *>(v))
            return true;
        if (top->TypeCode == 10)
            return v->TypeCode == 10 && v->ClassName() == top->ClassName();
        return v->TypeCode == top->TypeCode;
    });
    if (match)
        top->BuildPopupMenu(Popup1);
}
