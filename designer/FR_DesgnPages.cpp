// Page switching and tabs, the window's settings and their registry values, and the designer's side of the engine.
#include "FR_Desgn.h"

#include "FR_BTyp.h"
#include "FR_Dock.h"
#include "FR_Expr.h"
#include "FR_Fields.h"
#include "FR_Insp.h"
#include "FR_Locale.h"
#include "FR_PageF.h"

#include "Registry.h"
#include "Services.h"
#include "frmuMain.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

// Builds the registry section for a form class: class TfrInspForm gives "Form\TfrInspForm".
// LoadOptions, SaveOptions and PlacementStored all read and write under sections built this way.
QString FormSection(const char *className)
{
    return QStringLiteral("Form\\") + QLatin1String(className);
}

// Something is stored of where the window was last closed.
bool PlacementStored(const QWidget *window)
{
    // Only the XPosition value is tested. Its presence is taken to mean that a placement was
    // written for this class.
    return TRegIniFile(EngineRegistryKey())
        .ValueExists(FormSection(window->metaObject()->className()), QStringLiteral("XPosition"));
}

// Moves a window, its frame included, into the free area of the screen it lies on (or of the primary screen).
void FitIntoScreen(QWidget *window)
{
    const QRect frame = window->frameGeometry();
    // The screen is chosen by the frame's centre, so a window lying across two screens is fitted
    // to the one holding its centre.
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen found at all, the window is left where it is.
    if (!screen)
        return;
    const QRect fitted = DesignGeometry::FitInside(frame, screen->availableGeometry());
    // SetFrameGeometry runs only when FitInside actually moved or shrank the frame.
    if (fitted != frame)
        SetFrameGeometry(window, fitted);
}

} // namespace

// setGeometry takes the client area, so the frame's margins are subtracted. They are measured as
// the difference between frameGeometry and geometry. Example: with margins of left 8, top 31,
// bottom 8 and a width difference of 16, the target frame (100,50,800,600) gives the client
// rectangle (108,81,784,561). The height is clamped at 0 when the target is shorter than the
// decorations.
void SetFrameGeometry(QWidget *window, const QRect &frame)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    const int top = inner.top() - outer.top(), bottom = outer.bottom() - inner.bottom();
    window->setGeometry(frame.x() + inner.left() - outer.left(), frame.y() + top,
        frame.width() - (outer.width() - inner.width()), std::max(0, frame.height() - top - bottom));
}

bool TfrDesignerForm::GetModified()
{
    // With no report, the form counts as unmodified.
    return Report() && Report()->Modified;
}

void TfrDesignerForm::SetModified(bool value)
{
    if (TfrReport *r = Report()) {
        r->Modified = value;
        // In TemplateMode, any change also sets ChangedInDesigner. Clearing Modified leaves
        // ChangedInDesigner as it was.
        if (value && TemplateMode)
            r->ChangedInDesigner = true;
    }
    // N20 is enabled only while the report is modified and drNoSave is not in
    // DesignerRestrictions.
    N20->setEnabled(value && !(DesignerRestrictions & drNoSave));
}

void TfrDesignerForm::BeginObjectChange()
{
    // Records an acEdit undo step of the selected objects before they change. EndObjectChange must
    // follow the change so that the surface and inspector show the new state.
    RecordUndo(acEdit);
}

void TfrDesignerForm::EndObjectChange()
{
    PageView->Draw();
    FillInspector();
    if (InspForm)
        InspForm->ItemsChanged();
}

void TfrDesignerForm::RepaintPage()
{
    PageView->Draw();
}

// Object names are tried first. Only when no object has the name is "PageN" read as a 1-based page
// number: "Page3" switches to index 2. "Page0", "Page" and "Pagex" do nothing.
void TfrDesignerForm::SelectObjectByName(const QString &name)
{
    if (!Page || !Report())
        return;
    if (TfrView *v = Page->FindViewByName(name)) {
        // Everything is unselected first, so the named object ends up the only selection.
        // SelectedCount and LastSelected are then set by hand to match.
        Unselect();
        v->IsSelected = true;
        PageView->SelectedCount = 1;
        PageView->LastSelected = v;
        PageView->CalcSelectionBounds();
        SelectionChanged();
        PageView->Draw();
        return;
    }
    if (!name.startsWith(QLatin1String("Page")))
        return;
    bool ok = false;
    const int index = name.mid(4).toInt(&ok) - 1;
    if (ok && index >= 0 && index < Report()->Pages().GetCount())
        SetCurPage(index);
}

QString TfrDesignerForm::PickDBField()
{
    TfrFieldsForm form(this);
    // A cancelled dialog or empty field text gives an empty string. Otherwise the text is
    // bracketed, so Total becomes [Total].
    if (form.exec() != QDialog::Accepted || form.FieldText.isEmpty())
        return {};
    return u'[' + form.FieldText + u']';
}

QString WrapExpression(const QString &expression)
{
    if (expression.isEmpty())
        return {};
    // Brackets only when the text is not one bracketed expression already.
    const bool bracketed = expression.startsWith(u'[') && expression.endsWith(u']') && expression.indexOf(u'[', 1) < 0;
    // "[Total]" is kept as is. "[A] + [B]" has a second '[', so it becomes "[[A] + [B]]".
    // "Price*2" becomes "[Price*2]".
    return bracketed ? expression : u'[' + expression + u']';
}

QString TfrDesignerForm::PickExpression()
{
    TfrExprForm form(this);
    if (form.exec() != QDialog::Accepted)
        return {};
    // Unlike PickDBField, text that is already a single bracketed expression comes back unchanged.
    return WrapExpression(form.ExprMemo->toPlainText());
}

void TfrDesignerForm::SetCurPage(int index)
{
    TfrReport *r = Report();
    // No report, or an index out of range, leaves the current page and every setting untouched.
    if (!r || index < 0 || index >= r->Pages().GetCount())
        return;
    TfrGlobals &e = frEngine();
    CurPage = index;
    Page = r->Pages().GetPage(index);
    PageType = Page->Type;
    // The engine's ActivePage is set to the same page the designer now shows.
    e.ActivePage = Page;
    e.DocumentMode = 0;
    // Only a switch between type 0 and type 1 pages moves the surface. Going from one type 1 page
    // to another keeps the existing PageForm.
    if (PageType == 1 && !PageForm)
        EnterDialogPage();
    else if (PageType == 0 && PageForm)
        LeaveDialogPage();
    if (PageForm) {
        // Each time a dialog page becomes current, PageForm takes that page's stored bounds,
        // caption and colour.
        PageForm->setGeometry(Page->Left, Page->Top, Page->Width, Page->Height);
        PageForm->setWindowTitle(Page->Caption);
        QPalette pal = PageForm->palette();
        pal.setColor(QPalette::Window, toQColor(Page->Color));
        PageForm->setPalette(pal);
    }
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PageView->PlacePage();
    UpdatePageTabs();
    {
        // Signals are blocked so that setting the index emits no currentChanged from the tab bar.
        const QSignalBlocker quiet(Tab1);
        Tab1->setCurrentIndex(index);
    }
    Unselect();
    EnableControls();
    UpdateStatus();
    // The objects keep the order they were stored in until the page is edited: showing a template must not
    // change what it saves. The surface lays bands beneath the other objects whatever their place in the list.
    PageView->SelectionHidden = false;
    // Bands take their place across the page when they are drawn: done once off screen, hit tests and the first
    // paint see them where they are.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QPainterCanvas canvas(&painter);
    for (int i = 0; i < Page->ObjectCount(); ++i)
        Page->Object(i)->Draw(canvas);
    PageView->Draw();
}

void TfrDesignerForm::ToggleObjectButtons()
{
    // OB1 is never toggled. Every other button is shown if hidden and hidden if shown, so two
    // calls restore the toolbar.
    for (TfrTBButton *b : m_objectButtons) {
        if (b == OB1)
            continue;
        b->setVisible(b->isHidden());
        b->setGeometry(1000, 1000, 22, 22);
    }
    Panel4->AdjustSize();
    // A floating toolbar's own window is resized to fit the new set of buttons as well.
    if (Panel4->IsFloat() && Panel4->FloatWindow())
        Panel4->FloatWindow()->adjustSize();
}

void TfrDesignerForm::EnterDialogPage()
{
    // Dialog controls replace the report page's tools.
    if (!OB2->isHidden())
        ToggleObjectButtons();
    // PageForm is a child of the designer and is deleted in LeaveDialogPage.
    PageForm = new TfrPageForm(this);
    PageForm->setGeometry(Page->Left, Page->Top, Page->Width, Page->Height);
    ConnectPageForm();
    QPalette face = PageView->palette();
    face.setColor(QPalette::Window, toQColor(clBtnFace));
    PageView->setPalette(face);
    PageView->setParent(PageForm);
    PageView->show();
    PageForm->setWindowIcon(windowIcon());
    // The dialog window is shown now only if the designer is already visible.
    if (isVisible())
        PageForm->show();
}

void TfrDesignerForm::LeaveDialogPage()
{
    // A hidden OB2 marks the toolbar as toggled by EnterDialogPage, so toggling again restores the
    // report tools.
    if (OB2->isHidden())
        ToggleObjectButtons();
    // PageView is moved back before PageForm is deleted. Qt deletes children with their parent, so
    // the other order would destroy the surface.
    PageView->setParent(ScrollBox1->widget());
    QPalette white = PageView->palette();
    white.setColor(QPalette::Window, Qt::white);
    PageView->setPalette(white);
    PageView->show();
    delete PageForm;
    PageForm = nullptr;
}

void TfrDesignerForm::UpdatePageTabs()
{
    TfrReport *r = Report();
    if (!r)
        return;
    const int count = r->Pages().GetCount();
    QStringList captions;
    for (int i = 0; i < count; ++i)
        captions << GetLocaleString(55004) + QString::number(i + 1);
    // A subreport's page is named after the subreport.
    for (int p = 0; p < count; ++p) {
        const TfrPage *page = r->Pages().GetPage(p);
        // A subreport whose SubPageIndex is out of range is ignored. When two subreports name the
        // same page, the last one found wins.
        for (int i = 0; i < page->ObjectCount(); ++i)
            if (auto *sub = dynamic_cast<const TfrSubReportView *>(page->Object(i));
                sub && sub->SubPageIndex >= 0 && sub->SubPageIndex < count)
                captions[sub->SubPageIndex] = sub->Name;
    }
    const QSignalBlocker quiet(Tab1);
    // Tabs are rebuilt only when the page count differs. Otherwise only texts that differ are
    // changed.
    if (Tab1->count() != count) {
        while (Tab1->count() > 0)
            Tab1->removeTab(0);
        for (const QString &c : captions)
            Tab1->addTab(c);
    } else {
        for (int i = 0; i < count; ++i)
            if (Tab1->tabText(i) != captions[i])
                Tab1->setTabText(i, captions[i]);
    }
}

void TfrDesignerForm::SetFileName(const QString &name)
{
    FileName = name;
    // Backslashes become slashes so that QFileInfo finds the name on any platform:
    // "C:\rep\sales.frf" shows as "sales.frf".
    setWindowTitle(CaptionBase + QStringLiteral(" - ") + QFileInfo(QString(name).replace(u'\\', u'/')).fileName());
}

void TfrDesignerForm::SetGridSize(int n)
{
    // Both axes share one size, so only GridSizeX is compared.
    if (n == GridSizeX)
        return;
    GridSizeX = GridSizeY = n;
    PageView->Draw();
}

void TfrDesignerForm::SetShowGrid(bool value)
{
    // The action is brought in line even when the value is unchanged. The redraw happens only when
    // ShowGrid really changes.
    if (GridAction->isChecked() != value)
        GridAction->setChecked(value);
    if (value == ShowGrid)
        return;
    ShowGrid = value;
    PageView->Draw();
}

void TfrDesignerForm::SetGridAlign(bool value)
{
    if (GridAlignAction->isChecked() != value)
        GridAlignAction->setChecked(value);
    GridAlign = value;
}

void TfrDesignerForm::SetUnits(int units)
{
    Units = units;
    // Panel 0 of the status bar shows the locale string chosen by the units value, with its '&'
    // marks removed.
    StatusBar1->SetPanelText(0, GetLocaleString(53294 + units).remove(u'&'));
    UpdateStatus();
}

void TfrDesignerForm::SetGrayButtons(bool value)
{
    GrayButtons = value;
    for (TfrToolBar *bar : { Panel1, Panel2, Panel3, Panel4, Panel5, Panel6 })
        for (TfrSpeedButton *b : bar->findChildren<TfrSpeedButton *>())
            b->SetGrayedInactive(value);
}

// In units 1, 36 pixels give 36/18*5 = 10. In units 2, 36 pixels give 10/25.4 ≈ 0.394. Any other
// value returns pixels unchanged.
double TfrDesignerForm::PixelsToUnits(double x) const
{
    switch (Units) {
    case 1:
        return x / 18 * 5;
    case 2:
        return x / 18 * 5 / 25.4;
    default:
        return x;
    }
}

// This is the inverse of PixelsToUnits: 10 in units 1 gives 36 pixels, and 1 in units 2 gives
// 25.4/5*18 = 91.44.
double TfrDesignerForm::UnitsToPixels(double x) const
{
    switch (Units) {
    case 1:
        return x / 5 * 18;
    case 2:
        return x * 25.4 / 5 * 18;
    default:
        return x;
    }
}

void TfrDesignerForm::LoadOptions()
{
    const TRegIniFile ini(EngineRegistryKey());
    const QString s = FormSection(metaObject()->className());
    // Values out of their range read as the defaults.
    const int grid = ini.ReadInteger(s, QStringLiteral("GridSize"), 4);
    // A stored grid size of 0 or below falls back to 4.
    SetGridSize(grid < 1 ? 4 : grid);
    SetGridAlign(ini.ReadBool(s, QStringLiteral("GridAlign"), true));
    SetShowGrid(ini.ReadBool(s, QStringLiteral("GridShow"), true));
    const int units = ini.ReadInteger(s, QStringLiteral("Units"), 0);
    SetUnits(units >= 0 && units <= 2 ? units : 0);
    SetGrayButtons(ini.ReadBool(s, QStringLiteral("GrayButtons"), false));
    EditAfterInsert = ini.ReadBool(s, QStringLiteral("EditAfterInsert"), true);
    const int selection = ini.ReadInteger(s, QStringLiteral("Selection"), 1);
    ShowContents = selection == 0 || selection == 1 ? selection : 1;
    const int position = ini.ReadInteger(s, QStringLiteral("PagePosition"), 5);
    PagePosition = position >= 3 && position <= 5 ? position : 5;
    frEngine().BandTitles = ini.ReadBool(s, QStringLiteral("BandTitles"), true);
    CurrentLocale().LocalizedPropNames = ini.ReadBool(s, QStringLiteral("LocalizedPropNames"), false);
    UnlimitedHeight = ini.ReadBool(s, QStringLiteral("UnlimitedHeight"), false);

    const QString insp = FormSection("TfrInspForm");
    // The splitter position is never read as less than 20.
    InspForm->SplitPos = std::max(20, ini.ReadInteger(insp, QStringLiteral("SplitPos"), 75));
    ReadFormPlacement(InspForm);
    InspForm->setVisible(ini.ReadBool(insp, QStringLiteral("isVisible"), true));
    // Whether a placement was stored is read before it is applied. PlaceWindow runs last, after
    // the toolbars and tool options are loaded.
    const bool stored = PlacementStored(this);
    ReadFormPlacement(this);
    ReadToolbarPlacement(Panel2);
    ReadToolbarPlacement(Panel4);
    LoadToolOptions();
    PlaceWindow(stored);
}

void TfrDesignerForm::PlaceWindow(bool stored)
{
    // With no stored placement and a main form present, the designer takes the main form's
    // geometry.
    const bool overMain = !stored && frmMain;
    if (overMain)
        setGeometry(frmMain->geometry());
    // A window its caller sized and placed itself keeps that.
    if (stored || overMain)
        FitIntoScreen(this);
    // The tool windows go beside the surface where the window now lays it out.
    layout()->activate();
    PlaceClient();
    bool placedAnew = PlaceToolWindow(InspForm);
    if (TfrInsFieldsForm *fields = FieldsWindow())
        placedAnew = PlaceToolWindow(fields) || placedAnew;
    if (placedAnew)
        AlignFieldsWindow();
}

bool TfrDesignerForm::PlaceToolWindow(QWidget *tool)
{
    // A tool window with a stored placement keeps it and is only fitted into its screen.
    const bool stored = PlacementStored(tool);
    if (!stored) {
        // At the right edge of the page's box, below the window's menu and toolbars.
        const QPoint corner = ScrollBox1->mapToGlobal(QPoint(ScrollBox1->width(), 0));
        // The right edges line up: with the box's right edge at x 1200 and a tool frame 250 wide,
        // the tool goes to x 950.
        tool->move(corner.x() - tool->frameGeometry().width(), corner.y());
    }
    FitIntoScreen(tool);
    return !stored;
}

void TfrDesignerForm::SaveOptions()
{
    TRegIniFile ini(EngineRegistryKey());
    const QString s = FormSection(metaObject()->className());
    ini.WriteInteger(s, QStringLiteral("GridSize"), GridSizeX);
    ini.WriteBool(s, QStringLiteral("GridAlign"), GridAlign);
    ini.WriteBool(s, QStringLiteral("GridShow"), ShowGrid);
    ini.WriteInteger(s, QStringLiteral("Units"), Units);
    ini.WriteBool(s, QStringLiteral("GrayButtons"), GrayButtons);
    ini.WriteBool(s, QStringLiteral("EditAfterInsert"), EditAfterInsert);
    ini.WriteInteger(s, QStringLiteral("Selection"), ShowContents);
    ini.WriteInteger(s, QStringLiteral("PagePosition"), PagePosition);
    ini.WriteBool(s, QStringLiteral("BandTitles"), frEngine().BandTitles);
    ini.WriteBool(s, QStringLiteral("LocalizedPropNames"), CurrentLocale().LocalizedPropNames);
    ini.WriteBool(s, QStringLiteral("UnlimitedHeight"), UnlimitedHeight);
    // Inspector settings are written only when InspForm exists. Its visibility comes from
    // m_inspectorShown, not from the widget.
    if (InspForm) {
        const QString insp = FormSection("TfrInspForm");
        ini.WriteInteger(insp, QStringLiteral("SplitPos"), InspForm->SplitPos);
        ini.WriteBool(insp, QStringLiteral("isVisible"), m_inspectorShown);
    }
    for (TfrToolBar *bar : { Panel2, Panel4 }) {
        WriteToolbarPlacement(bar);
        // Each toolbar's placement is written while it is still shown, and only then is it hidden.
        bar->SetVisible(false);
    }
    SaveToolOptions();
    if (InspForm)
        WriteFormPlacement(InspForm);
    // The designer's own placement is written last, after the inspector's.
    WriteFormPlacement(this);
}

// BandTypesDialog is a static, replaceable function. By default it runs TfrBandTypesForm and
// returns the chosen band type, or -1 when the dialog is cancelled.
std::function<int(TfrDesignerForm &, bool)> TfrDesignerForm::BandTypesDialog
    = [](TfrDesignerForm &, bool subreportPage) {
          int bandType = -1;
          return TfrBandTypesForm::Execute(subreportPage, bandType) ? bandType : -1;
      };
