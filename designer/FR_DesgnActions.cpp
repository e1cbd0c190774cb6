// The window's commands as actions shared by menu items and toolbar buttons, the Standard and Objects toolbars,
// and which commands the mode and the host's restrictions leave on.
#include "FR_Desgn.h"

#include "FR_Dock.h"
#include "FR_Locale.h"

#include "Services.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

// The resource registrations must be called outside any namespace.
static void initWindowResources()
{
    Q_INIT_RESOURCE(WindowGlyphs);
    Q_INIT_RESOURCE(EditorGlyphs);
    Q_INIT_RESOURCE(PreviewGlyphs);
}

namespace {

// Edge of a square toolbar button in pixels; separators share it as their height, and ExitB keeps
// it as its height when widened to 60.
constexpr int ButtonSize = 22;

// Builds an action parented to owner, with its caption looked up by locale id and an object name
// to find it by; the shortcut and icon are set only when given, so the defaults leave the action
// with neither.
QAction *MakeAction(
    QObject *owner, const char *name, int captionId, const QKeySequence &shortcut = {}, const char *glyph = nullptr)
{
    auto *action = new QAction(GetLocaleString(captionId), owner);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (glyph)
        action->setIcon(QIcon(QPixmap(QLatin1String(glyph))));
    return action;
}

} // namespace

// Every menu and toolbar builder dereferences the action pointers filled here, so this must run
// before CreateMenus and both toolbar builders.
void TfrDesignerForm::CreateActions()
{
    // Registers the glyph bundles before the first MakeAction call that names a glyph, so the
    // ":/window", ":/editor" and ":/preview" paths below can load.
    initWindowResources();
    N23 = MakeAction(this, "N23", 53155, QKeySequence(Qt::CTRL | Qt::Key_N), ":/window/NEW");
    N19 = MakeAction(this, "N19", 53156, QKeySequence(Qt::CTRL | Qt::Key_O), ":/preview/OPEN");
    N20 = MakeAction(this, "N20", 53157, QKeySequence(Qt::CTRL | Qt::Key_S), ":/preview/SAVE");
    N17 = MakeAction(this, "N17", 53188);
    N42 = MakeAction(this, "N42", 53158);
    N8 = MakeAction(this, "N8", 53159);
    N25 = MakeAction(this, "N25", 53160, {}, ":/window/PAGEOPT");
    N39 = MakeAction(this, "N39", 53161, QKeySequence(Qt::CTRL | Qt::Key_P), ":/window/PREVIEW");
    N10 = MakeAction(this, "N10", 53162, {}, ":/preview/CLOSE");

    // The undo, redo and clipboard commands carry the usual Ctrl keys; N27 gets no shortcut here,
    // and only its popup twin N5 displays Delete.
    N46 = MakeAction(this, "N46", 53164, QKeySequence(Qt::CTRL | Qt::Key_Z), ":/window/UNDO");
    N48 = MakeAction(this, "N48", 53165, QKeySequence(Qt::CTRL | Qt::Key_Y), ":/window/REDO");
    N11 = MakeAction(this, "N11", 53166, QKeySequence(Qt::CTRL | Qt::Key_X), ":/editor/CUT");
    N12 = MakeAction(this, "N12", 53167, QKeySequence(Qt::CTRL | Qt::Key_C), ":/editor/COPY");
    N13 = MakeAction(this, "N13", 53168, QKeySequence(Qt::CTRL | Qt::Key_V), ":/editor/PASTE");
    N27 = MakeAction(this, "N27", 53169);
    N28 = MakeAction(this, "N28", 53170, QKeySequence(Qt::CTRL | Qt::Key_A), ":/window/SELALL");
    N36 = MakeAction(this, "N36", 53171);
    N29 = MakeAction(this, "N29", 53172, {}, ":/window/ADDPAGE");
    N15 = MakeAction(this, "N15", 53192, {}, ":/window/ADDDIALOG");
    N30 = MakeAction(this, "N30", 53173, {}, ":/window/DELPAGE");
    N32 = MakeAction(this, "N32", 53174, {}, ":/window/FRONT");
    N33 = MakeAction(this, "N33", 53175, {}, ":/window/BACK");

    N37 = MakeAction(this, "N37", 53177);
    N14 = MakeAction(this, "N14", 53179);
    // N22 and N35 are the two commands ApplyAvailability enables from the manual path; only N35
    // has a glyph, so only it can give a toolbar button an image.
    N22 = MakeAction(this, "N22", 53189, QKeySequence(Qt::Key_F1));
    N35 = MakeAction(this, "N35", 53190, QKeySequence(Qt::SHIFT | Qt::Key_F1), ":/preview/HELP");
    N34 = MakeAction(this, "N34", 53187);

    // The toolbar submenu; the tag says which toolbar or window an item shows.
    struct PanItem
    {
        // The slot in the form to fill with the created action.
        QAction **action;
        const char *name;
        // The tag goes into the action's data, so a handler can read it back with data().toInt()
        // without knowing which action fired.
        int caption, tag;
    };
    // The list order is the submenu's order, and the tags do not follow the names: Pan7 carries 6
    // while Pan5 carries 5, and Pan8 carries 7.
    for (const PanItem &p : { PanItem { &Pan2, "Pan2", 53181, 1 }, PanItem { &Pan3, "Pan3", 53182, 2 },
             PanItem { &Pan1, "Pan1", 53180, 0 }, PanItem { &Pan4, "Pan4", 53183, 3 },
             PanItem { &Pan6, "Pan6", 53185, 4 }, PanItem { &Pan7, "Pan7", 53186, 6 },
             PanItem { &Pan5, "Pan5", 53184, 5 }, PanItem { &Pan8, "Pan8", 53450, 7 } }) {
        *p.action = MakeAction(this, p.name, p.caption);
        (*p.action)->setCheckable(true);
        (*p.action)->setData(p.tag);
    }

    // The popups' items: their own captions, the main menu's commands.
    N2 = MakeAction(this, "N2", 53148, QKeySequence(Qt::CTRL | Qt::Key_X), ":/editor/CUT");
    N1 = MakeAction(this, "N1", 53149, QKeySequence(Qt::CTRL | Qt::Key_C), ":/editor/COPY");
    N3 = MakeAction(this, "N3", 53150, QKeySequence(Qt::CTRL | Qt::Key_V), ":/editor/PASTE");
    N5 = MakeAction(this, "N5", 53151, QKeySequence(Qt::Key_Delete));
    N16 = MakeAction(this, "N16", 53152, QKeySequence(Qt::CTRL | Qt::Key_A), ":/window/SELALL");
    N6 = MakeAction(this, "N6", 53153);
    // N41 to N44 reuse the caption ids of the commands they mirror (53172 is also N29's), while N2
    // to N6 have captions of their own.
    N41 = MakeAction(this, "N41", 53172, {}, ":/window/ADDPAGE");
    N45 = MakeAction(this, "N45", 53192, {}, ":/window/ADDDIALOG");
    N43 = MakeAction(this, "N43", 53173, {}, ":/window/DELPAGE");
    N44 = MakeAction(this, "N44", 53160, {}, ":/window/PAGEOPT");
    // Each popup item forwards its triggers to its main-menu command; both start enabled, as any
    // new action does, so mirroring later changes keeps their enabled states equal.
    LinkPopupItem(N2, N11);
    LinkPopupItem(N1, N12);
    LinkPopupItem(N3, N13);
    LinkPopupItem(N5, N27);
    LinkPopupItem(N16, N28);
    LinkPopupItem(N6, N36);
    LinkPopupItem(N41, N29);
    LinkPopupItem(N45, N15);
    LinkPopupItem(N43, N30);
    LinkPopupItem(N44, N25);

    // NewAction shares N23's glyph and is enabled together with it, but only NewAction drives the
    // toolbar's first button.
    NewAction = MakeAction(this, "NewAction", 53087, {}, ":/window/NEW");
    GridAction = MakeAction(this, "GridAction", 53102, {}, ":/window/GRID");
    GridAction->setCheckable(true);
    GridAlignAction = MakeAction(this, "GridAlignAction", 53103, {}, ":/window/GRIDALIGN");
    GridAlignAction->setCheckable(true);
    // Not checkable, so its toolbar button gets the plain trigger-on-click handler.
    FitGridAction = MakeAction(this, "FitGridAction", 53104, {}, ":/window/FITGRID");
    // toggled also fires when the check state is set from code, so any setChecked on these actions
    // reaches SetShowGrid or SetGridAlign.
    connect(GridAction, &QAction::toggled, this, &TfrDesignerForm::SetShowGrid);
    connect(GridAlignAction, &QAction::toggled, this, &TfrDesignerForm::SetGridAlign);
    // Only application modality ends the form through a modal result; a window-modal or non-modal
    // form is closed instead.
    connect(N10, &QAction::triggered, this, [this] {
        if (windowModality() == Qt::ApplicationModal)
            SetModalResult(mrOk);
        else
            close();
    });
}

void TfrDesignerForm::LinkPopupItem(QAction *item, QAction *command)
{
    // A popup's shortcut is shown only; the main menu's item has the key.
    item->setShortcutContext(Qt::WidgetShortcut);
    // A trigger of the popup item fires the command's triggered signal, so the popup item needs no
    // handler of its own.
    connect(item, &QAction::triggered, command, &QAction::trigger);
    // changed fires on any property change, such as a new caption or icon, but only the enabled
    // state is copied; the connection is dropped when the item is destroyed, since the item is its
    // context.
    connect(command, &QAction::changed, item, [item, command] { item->setEnabled(command->isEnabled()); });
}

void TfrDesignerForm::CreateMenus()
{
    // Built from the actions made in CreateActions; separators split each menu into the blocks
    // named below.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    FileMenu = MainMenu1->addMenu(GetLocaleString(53154));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addActions({ N23, N19, N20, N17 });
    FileMenu->addSeparator();
    FileMenu->addAction(N42);
    FileMenu->addSeparator();
    FileMenu->addActions({ N8, N25, N39 });
    FileMenu->addSeparator();
    FileMenu->addAction(N10);

    EditMenu = MainMenu1->addMenu(GetLocaleString(53163));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditMenu->addActions({ N46, N48 });
    EditMenu->addSeparator();
    EditMenu->addActions({ N11, N12, N13, N27, N28, N36 });
    EditMenu->addSeparator();
    EditMenu->addActions({ N29, N15, N30 });
    EditMenu->addSeparator();
    EditMenu->addActions({ N32, N33 });

    ToolMenu = MainMenu1->addMenu(GetLocaleString(53176));
    ToolMenu->setObjectName(QStringLiteral("ToolMenu"));
    ToolbarsMenu = new QMenu(GetLocaleString(53177), this);
    ToolbarsMenu->setObjectName(QStringLiteral("ToolbarsMenu"));
    ToolbarsMenu->addActions({ Pan2, Pan3, Pan1, Pan4, Pan6, Pan7, Pan5, Pan8 });
    // Setting a menu on N37 makes that action open ToolbarsMenu as a submenu; N37 and the menu
    // share caption id 53177.
    N37->setMenu(ToolbarsMenu);
    ToolMenu->addAction(N37);
    MastMenu = ToolMenu->addMenu(GetLocaleString(53178));
    MastMenu->setObjectName(QStringLiteral("MastMenu"));
    // Enabled once an extra tool is added.
    MastMenu->setEnabled(false);
    ToolMenu->addAction(N14);

    // The help menu's title is the literal "?" and is not looked up by locale id.
    HelpMenu = MainMenu1->addMenu(QStringLiteral("?"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addActions({ N22, N35, N34 });

    // Popup1 and Popup2 are not added to the menu bar; they hold only the linked popup twins.
    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    Popup1->addActions({ N2, N1, N3, N5, N16 });
    Popup1->addSeparator();
    Popup1->addAction(N6);
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    Popup2->addActions({ N41, N45, N43, N44 });
}

// The tag is kept in the dynamic "Tag" property that ToolTag and PressTool read; with a null
// action the bare button is returned for the caller to give a glyph and handlers.
TfrTBButton *TfrDesignerForm::AddButton(TfrToolBar *bar, const char *name, int tag, QAction *action)
{
    auto *button = new TfrTBButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setProperty("Tag", tag);
    button->resize(ButtonSize, ButtonSize);
    button->SetFlat(true);
    if (!action)
        return button;
    // The glyph is copied once at 16×16, so changing the action's icon later does not reach the
    // button.
    button->SetGlyph(action->icon().pixmap(16, 16));
    if (action->isCheckable()) {
        // A toggle latches in a group of its own.
        button->SetGroupIndex(1000 + tag);
        button->SetAllowAllUp(true);
        button->OnClick = [action, button](QObject *) {
            // Triggers only when the button's down state and the action's check disagree; trigger
            // flips the check, and the toggled connection below then sets the button to match, so
            // no second trigger follows.
            if (action->isChecked() != button->Down())
                action->trigger();
        };
        // Keeps the button in step when the action is toggled from its menu item or from code.
        connect(action, &QAction::toggled, button, [button](bool on) { button->SetDown(on); });
    } else {
        button->OnClick = [action](QObject *) { action->trigger(); };
    }
    // Enabled state is mirrored the same way as for popup items; ApplyAvailability also sets the
    // button directly.
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

void TfrDesignerForm::CreateStandardToolbar()
{
    // Needs CreateActions to have run and frDock1 to exist; tags run 40 to 58 in order, except
    // PgB4 with 70 and HelpBtn with 0.
    Panel2 = new TfrToolBar(frDock1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setWindowTitle(GetLocaleString(53082));
    // Separators are plain 8-pixel-wide widgets on the bar, named so they can be found by object
    // name.
    auto separator = [this](const char *name) {
        auto *s = new TfrTBSeparator(Panel2);
        s->setObjectName(QLatin1String(name));
        s->resize(8, ButtonSize);
    };
    FileBtn1 = AddButton(Panel2, "FileBtn1", 40, NewAction);
    FileBtn2 = AddButton(Panel2, "FileBtn2", 41, N19);
    FileBtn3 = AddButton(Panel2, "FileBtn3", 42, N20);
    FileBtn4 = AddButton(Panel2, "FileBtn4", 43, N39);
    separator("frTBSeparator1");
    CutB = AddButton(Panel2, "CutB", 44, N11);
    CopyB = AddButton(Panel2, "CopyB", 45, N12);
    PstB = AddButton(Panel2, "PstB", 46, N13);
    separator("frTBSeparator2");
    UndoB = AddButton(Panel2, "UndoB", 47, N46);
    RedoB = AddButton(Panel2, "RedoB", 48, N48);
    separator("frTBSeparator3");
    ZB1 = AddButton(Panel2, "ZB1", 49, N32);
    ZB2 = AddButton(Panel2, "ZB2", 50, N33);
    SelAllB = AddButton(Panel2, "SelAllB", 51, N28);
    separator("frTBSeparator4");
    PgB1 = AddButton(Panel2, "PgB1", 52, N29);
    PgB4 = AddButton(Panel2, "PgB4", 70, N15);
    PgB2 = AddButton(Panel2, "PgB2", 53, N30);
    PgB3 = AddButton(Panel2, "PgB3", 54, N25);
    separator("frTBSeparator5");
    GB1 = AddButton(Panel2, "GB1", 55, GridAction);
    GB2 = AddButton(Panel2, "GB2", 56, GridAlignAction);
    GB3 = AddButton(Panel2, "GB3", 57, FitGridAction);
    separator("frTBSeparator6");
    HelpBtn = AddButton(Panel2, "HelpBtn", 0, N35);
    // Clicking ExitB runs N10's handler, so it ends or closes the form the same way the menu item
    // does.
    ExitB = AddButton(Panel2, "ExitB", 58, N10);
    ExitB->SetCaption(GetLocaleString(53105));
    ExitB->resize(60, ButtonSize);
    // Tooltips come from their own locale ids; FileBtn1 and GB1 to GB3 reuse the caption ids of
    // their actions, and the rest differ.
    const std::pair<TfrTBButton *, int> hints[] = {
        { FileBtn1, 53087 },
        { FileBtn2, 53088 },
        { FileBtn3, 53089 },
        { FileBtn4, 53090 },
        { CutB, 53091 },
        { CopyB, 53092 },
        { PstB, 53093 },
        { UndoB, 53094 },
        { RedoB, 53095 },
        { ZB1, 53096 },
        { ZB2, 53097 },
        { SelAllB, 53098 },
        { PgB1, 53099 },
        { PgB4, 53193 },
        { PgB2, 53100 },
        { PgB3, 53101 },
        { GB1, 53102 },
        { GB2, 53103 },
        { GB3, 53104 },
        { HelpBtn, 53032 },
        { ExitB, 53106 },
    };
    for (const auto &[button, id] : hints)
        button->setToolTip(GetLocaleString(id));
    // Docked only after every button and separator has been added to the bar.
    Panel2->AddToDock(frDock1);
}

void TfrDesignerForm::CreateObjectsToolbar()
{
    Panel4 = new TfrToolBar(frDock2);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setWindowTitle(GetLocaleString(53084));
    struct Tool
    {
        TfrTBButton **button;
        const char *name, *glyph;
        int tag;
    };
    // All object buttons share group 1; OB1 has tag -1, the value ToolTag also returns when none
    // is down, and the others carry 0 to 4 in a different order from their names (OB3 has 2, OB4
    // has 1).
    for (const Tool &t : { Tool { &OB1, "OB1", ":/window/SELECT", -1 }, Tool { &OB2, "OB2", ":/window/TEXT", 0 },
             Tool { &OB3, "OB3", ":/window/BAND", 2 }, Tool { &OB4, "OB4", ":/window/PICTURE", 1 },
             Tool { &OB5, "OB5", ":/window/SUBREPORT", 3 }, Tool { &OB6, "OB6", ":/window/LINE", 4 } }) {
        *t.button = AddButton(Panel4, t.name, t.tag, nullptr);
        (*t.button)->SetGlyph(QPixmap(QLatin1String(t.glyph)));
        (*t.button)->SetGroupIndex(1);
        (*t.button)->SetGrayedInactive(false);
        // Built-in buttons come first in m_objectButtons, add-ins after, and ToolTag scans in that
        // order.
        m_objectButtons.push_back(*t.button);
    }
    const auto &addIns = frEngine().AddIns;
    // An add-in at index i gets tag 10 + i, above the built-in range of -1 to 4, so the two never
    // collide; index 2 gets tag 12 and the name "AddIn2".
    for (int i = 0; i < int(addIns.size()); ++i) {
        const TfrAddInObjectInfo &a = addIns[size_t(i)];
        bool isId = false;
        // A hint that parses as a number is taken as a locale id, for example "53000" becomes that
        // string; any other text is shown as it is.
        const int id = a.ButtonHint.toInt(&isId);
        // A nonzero Reserved hides the button, but it is still listed, so PressTool can still
        // press its tag.
        AddObjectButton(a.ButtonBmp, isId ? GetLocaleString(id) : a.ButtonHint, a.Reserved != 0, 10 + i);
    }
    // The handler is set after the add-ins are added, so it covers them too; it replaces any
    // earlier OnMouseDown on each button.
    for (TfrTBButton *b : m_objectButtons) {
        b->OnMouseDown = [this, b](QObject *, Qt::MouseButton, Qt::KeyboardModifiers shift, int, int) {
            if (b == OB1) {
                PageView->RepeatTool = false;
            } else {
                // RepeatTool follows whether Shift is held at the press, and the cursor is reset
                // to the default kind.
                PageView->RepeatTool = shift.testFlag(Qt::ShiftModifier);
                PageView->SetCursorKind(TfrDesignerPage::ckDefault);
            }
        };
    }
    // OB1 starts pressed, so ToolTag returns -1 until another tool is chosen.
    OB1->SetDown(true);
    Panel4->AddToDock(frDock2);
}

void TfrDesignerForm::AddObjectButton(const QImage &glyph, const QString &hint, bool hidden, int tag)
{
    TfrTBButton *b = AddButton(Panel4, "", tag, nullptr);
    // The name from tag minus 10 gives back the add-in's index, so tag 12 yields "AddIn2".
    b->setObjectName(QStringLiteral("AddIn%1").arg(tag - 10));
    b->SetGlyph(QPixmap::fromImage(glyph));
    b->setToolTip(hint);
    b->SetGroupIndex(1);
    b->SetGrayedInactive(false);
    // Hidden buttons stay in m_objectButtons and keep their tag.
    b->setVisible(!hidden);
    m_objectButtons.push_back(b);
}

int TfrDesignerForm::ToolTag() const
{
    // Returns the tag of the first pressed button in list order; -1 comes back both when OB1 is
    // down and when no button is.
    for (const TfrTBButton *b : m_objectButtons)
        if (b->Down())
            return b->property("Tag").toInt();
    return -1;
}

void TfrDesignerForm::PressTool(int tag)
{
    // Tags are unique across the list, so at most one button is pressed; an unknown tag changes
    // nothing.
    for (TfrTBButton *b : m_objectButtons)
        if (b->property("Tag").toInt() == tag)
            b->SetDown(true);
}

void TfrDesignerForm::ApplyAvailability()
{
    // With HideDisabledButtons, each disabled button is also hidden; actions are only disabled.
    const bool hide = DesignerComponent && DesignerComponent->HideDisabledButtons;
    const quint16 r = DesignerRestrictions;
    auto set = [hide](bool on, std::initializer_list<QAction *> actions, std::initializer_list<QWidget *> buttons) {
        for (QAction *a : actions)
            a->setEnabled(on);
        for (QWidget *b : buttons) {
            b->setEnabled(on);
            if (hide)
                b->setVisible(on);
        }
    };
    // Most commands need TemplateMode and a clear restriction bit; saving needs only its bit. With
    // TemplateMode false and no bits set, N20, N17 and FileBtn3 stay enabled while the rest listed
    // below are disabled.
    const bool t = TemplateMode;
    // A null Report() gives a null cast, so it counts as not composite; a composite report turns
    // off preview alone.
    const bool composite = qobject_cast<TfrCompositeReport *>(Report()) != nullptr;
    set(t && !(r & drNoNew), { NewAction, N23 }, { FileBtn1 });
    set(t && !(r & drNoOpen), { N19 }, { FileBtn2 });
    set(!(r & drNoSave), { N20, N17 }, { FileBtn3 });
    set(t && !(r & drNoPreview) && !composite, { N39 }, { FileBtn4 });
    set(t, {}, { OB3, OB5 });
    set(t && !(r & drNoAddPage), { N29, N15 }, { PgB1, PgB4 });
    set(t && !(r & drNoDeletePage), { N30 }, { PgB2 });
    set(t && !(r & drNoPageOptions), { N25 }, { PgB3 });
    set(t && !(r & drNoDictionary), { N42 }, {});
    set(t && !(r & drNoReportOptions), { N8 }, {});
    // The help commands open the program's manual, and have nothing to open without it.
    const bool manual = !ProgramManual().isEmpty();
    // The help commands are set directly rather than through set, so HelpBtn follows N35 only
    // through its changed connection and is never hidden.
    for (QAction *help : { N22, N35 })
        help->setEnabled(manual);
}
