/*
 * Builds the designer options dialog with two tabs. The first holds designer settings that travel
 * in a TfrDesignerOptions value; the second holds the text and script editor fonts, which live in
 * the registry. Execute copies a value into the controls with SetValues, runs the dialog, and
 * copies the controls back with GetValues only on OK. The font controls are filled from the
 * registry section in the constructor and written back from done when the dialog is accepted, so
 * the two tabs are stored by different paths. A change to a font name or size redraws that
 * editor's sample panel.
 */
#include "FR_DsOpt.h"

#include "FR_Combo.h"
#include "FR_Edit.h"
#include "FR_Fields.h"
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_Utils.h"

#include "Color.h"
#include "Registry.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString SampleText = QStringLiteral("AaBbАаЯя");
// Kept as text because the size boxes hold a size as typed text; it is also the fallback size when
// the registry has none.
const QString DefaultFontSize = QStringLiteral("10");

// Creates a T with a localized caption and an object name. Callers passing nullptr rely on Group
// or a layout to give the widget a parent later.
template <class T> T *Captioned(QWidget *parent, const char *name, int captionId)
{
    auto *widget = new T(GetLocaleString(captionId), parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Moves each child into a new captioned group box, stacked top to bottom. The closing stretch
// keeps the items at the top when the group is taller than they need.
QGroupBox *Group(QWidget *parent, const char *name, int captionId, const QList<QWidget *> &children)
{
    auto *group = Captioned<QGroupBox>(parent, name, captionId);
    auto *layout = new QVBoxLayout(group);
    for (QWidget *child : children) {
        child->setParent(group);
        layout->addWidget(child);
    }
    layout->addStretch();
    return group;
}

TfrFontComboBox *FontNameBox(const char *name)
{
    auto *box = new TfrFontComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->ShowMRU = false;
    box->SetDropDownCount(12);
    return box;
}

// Offers common point sizes and starts at DefaultFontSize; ShowSample accepts any whole number
// typed in place of these.
TfrComboBox *FontSizeBox(const char *name)
{
    auto *box = new TfrComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItems({ "8", "9", "10", "11", "12", "14" });
    // A size is typed whole: completing "1" to "10" from the list would store a size nobody typed.
    box->setCompleter(nullptr);
    box->setEditText(DefaultFontSize);
    box->setFixedWidth(60);
    return box;
}

// The panel fills its own background in the window colours, so the sample is drawn on the editor's
// colours whatever the dialog's palette is.
QLabel *SamplePanel(const char *name)
{
    auto *panel = new QLabel(SampleText);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, toQColor(clWindow));
    palette.setColor(QPalette::WindowText, toQColor(clWindowText));
    panel->setPalette(palette);
    panel->setMinimumHeight(40);
    return panel;
}

// Shows the name and size in the sample; a size that is no whole number leaves the sample as it was.
void ShowSample(QLabel *sample, const QString &name, const QString &sizeText)
{
    bool ok = false;
    const int size = sizeText.trimmed().toInt(&ok);
    if (!ok || size <= 0)
        return;
    QFont font(name);
    font.setPointSize(size);
    sample->setFont(font);
}

// The box shows the name even when no installed font has it, so that OK writes back what was read.
void ShowFontName(TfrFontComboBox *box, const QString &name)
{
    // The list is refilled on each call, so it holds the fonts installed now. MatchFixedString
    // ignores case, so a stored "arial" selects the "Arial" entry.
    box->FillFonts();
    const int at = box->findText(name, Qt::MatchFixedString);
    // With no match, at is -1, which clears the selection before the raw name is put into the edit
    // text.
    box->setCurrentIndex(at);
    if (at < 0)
        box->setEditText(name);
}

} // namespace

// Lays out both tabs, loads the fonts before any signal is connected, and then pushes the initial
// state once through the same handlers the signals use.
TfrDesOptionsForm::TfrDesOptionsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frDesOptionsForm"));
    setWindowTitle(GetLocaleString(53280));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    Tab1 = new QWidget;
    Tab1->setObjectName(QStringLiteral("Tab1"));
    // Created without a parent; Group reparents them into GroupBox1.
    CB1 = Captioned<QCheckBox>(nullptr, "CB1", 53286);
    CB2 = Captioned<QCheckBox>(nullptr, "CB2", 53287);
    QGroupBox *grid = Group(Tab1, "GroupBox1", 53282, { CB1, CB2 });
    CB6 = new QCheckBox;
    CB6->setObjectName(QStringLiteral("CB6"));
    Label1 = Captioned<QLabel>(nullptr, "Label1", 53293);
    Label1->setWordWrap(true);
    // The filter lets clicks on the long caption toggle CB6; see eventFilter.
    Label1->installEventFilter(this);
    auto *drawing = Captioned<QGroupBox>(Tab1, "GroupBox2", 53283);
    auto *drawingLayout = new QHBoxLayout(drawing);
    // CB6 has no caption of its own. Label1 beside it carries the text and wraps it, and it takes
    // all the spare width.
    drawingLayout->addWidget(CB6, 0, Qt::AlignTop);
    drawingLayout->addWidget(Label1, 1);
    RB6 = Captioned<QRadioButton>(nullptr, "RB6", 53294);
    RB7 = Captioned<QRadioButton>(nullptr, "RB7", 53295);
    RB8 = Captioned<QRadioButton>(nullptr, "RB8", 53296);
    QGroupBox *units = Group(Tab1, "GroupBox3", 53284, { RB6, RB7, RB8 });
    RB1 = Captioned<QRadioButton>(nullptr, "RB1", 53289);
    RB2 = Captioned<QRadioButton>(nullptr, "RB2", 53290);
    RB3 = Captioned<QRadioButton>(nullptr, "RB3", 53291);
    QGroupBox *step = Group(Tab1, "GroupBox4", 53285, { RB1, RB2, RB3 });
    CB3 = Captioned<QCheckBox>(nullptr, "CB3", 53288);
    CB4 = Captioned<QCheckBox>(nullptr, "CB4", 53298);
    CB5 = Captioned<QCheckBox>(nullptr, "CB5", 53299);
    CB7 = Captioned<QCheckBox>(nullptr, "CB7", 53311);
    QGroupBox *other = Group(Tab1, "GroupBox5", 53297, { CB3, CB4, CB5, CB7 });
    RB9 = Captioned<QRadioButton>(nullptr, "RB9", 53301);
    RB10 = Captioned<QRadioButton>(nullptr, "RB10", 53302);
    RB11 = Captioned<QRadioButton>(nullptr, "RB11", 53303);
    QGroupBox *position = Group(Tab1, "GroupBox6", 53300, { RB9, RB10, RB11 });
    auto *designerLayout = new QGridLayout(Tab1);
    designerLayout->addWidget(grid, 0, 0);
    designerLayout->addWidget(step, 0, 1);
    designerLayout->addWidget(drawing, 1, 0);
    designerLayout->addWidget(units, 1, 1);
    designerLayout->addWidget(other, 2, 0);
    designerLayout->addWidget(position, 2, 1);

    Tab2 = new QWidget;
    Tab2->setObjectName(QStringLiteral("Tab2"));
    auto *textEditor = Captioned<QGroupBox>(Tab2, "GroupBox7", 53305);
    ERB1 = Captioned<QRadioButton>(textEditor, "ERB1", 53306);
    ERB2 = Captioned<QRadioButton>(textEditor, "ERB2", 53307);
    Label2 = Captioned<QLabel>(textEditor, "Label2", 53308);
    // FontNameBox returns an unparented box; adding it to textLayout below reparents it into
    // textEditor.
    TextFontNameCB = FontNameBox("TextFontNameCB");
    Label3 = Captioned<QLabel>(textEditor, "Label3", 53309);
    TextFontSizeCB = FontSizeBox("TextFontSizeCB");
    SampleTextPanel = SamplePanel("SampleTextPanel");
    auto *textLayout = new QGridLayout(textEditor);
    textLayout->addWidget(ERB1, 0, 0, 1, 3);
    textLayout->addWidget(ERB2, 1, 0, 1, 3);
    textLayout->addWidget(Label2, 2, 0);
    textLayout->addWidget(TextFontNameCB, 2, 1);
    textLayout->addWidget(Label3, 3, 0);
    textLayout->addWidget(TextFontSizeCB, 3, 1, Qt::AlignLeft);
    // The sample spans rows 2 and 3 of column 2, and only that column stretches, so the sample
    // takes the width left beside the name and size boxes.
    textLayout->addWidget(SampleTextPanel, 2, 2, 2, 1);
    textLayout->setColumnStretch(2, 1);
    auto *scriptEditor = Captioned<QGroupBox>(Tab2, "GroupBox8", 53310);
    Label4 = Captioned<QLabel>(scriptEditor, "Label4", 53308);
    ScriptFontNameCB = FontNameBox("ScriptFontNameCB");
    Label5 = Captioned<QLabel>(scriptEditor, "Label5", 53309);
    ScriptFontSizeCB = FontSizeBox("ScriptFontSizeCB");
    SampleScriptPanel = SamplePanel("SampleScriptPanel");
    auto *scriptLayout = new QGridLayout(scriptEditor);
    scriptLayout->addWidget(Label4, 0, 0);
    scriptLayout->addWidget(ScriptFontNameCB, 0, 1);
    scriptLayout->addWidget(Label5, 1, 0);
    scriptLayout->addWidget(ScriptFontSizeCB, 1, 1, Qt::AlignLeft);
    scriptLayout->addWidget(SampleScriptPanel, 0, 2, 2, 1);
    scriptLayout->setColumnStretch(2, 1);
    // The buddies let a mnemonic in each label's caption move the focus to its box.
    Label2->setBuddy(TextFontNameCB);
    Label3->setBuddy(TextFontSizeCB);
    Label4->setBuddy(ScriptFontNameCB);
    Label5->setBuddy(ScriptFontSizeCB);
    auto *editorLayout = new QVBoxLayout(Tab2);
    editorLayout->addWidget(textEditor);
    editorLayout->addWidget(scriptEditor);
    editorLayout->addStretch();

    PageControl1->addTab(Tab1, GetLocaleString(53281));
    PageControl1->addTab(Tab2, GetLocaleString(53304));
    QHBoxLayout *buttons = OkCancelButtons(this, Button1, Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // The fonts are read before the connections below, so filling the boxes here does not run the
    // handlers on half-set controls. The three calls at the end then run those handlers once.
    ReadEditorFonts();
    // Only ERB2's signal is needed. ERB1 and ERB2 share textEditor as parent and so are
    // auto-exclusive, which means every change of choice toggles ERB2 as well.
    connect(ERB2, &QRadioButton::toggled, this, &TfrDesOptionsForm::EditorFontChoiceChanged);
    auto showText
        = [this] { ShowSample(SampleTextPanel, TextFontNameCB->currentText(), TextFontSizeCB->currentText()); };
    auto showScript
        = [this] { ShowSample(SampleScriptPanel, ScriptFontNameCB->currentText(), ScriptFontSizeCB->currentText()); };
    connect(TextFontNameCB, &QComboBox::currentTextChanged, this, showText);
    connect(TextFontSizeCB, &QComboBox::currentTextChanged, this, showText);
    connect(ScriptFontNameCB, &QComboBox::currentTextChanged, this, showScript);
    connect(ScriptFontSizeCB, &QComboBox::currentTextChanged, this, showScript);
    EditorFontChoiceChanged();
    showText();
    showScript();
}

// The form lives on the stack for one run, and `values` is left untouched on Cancel. The editor
// fonts are not part of `values`; done stores them on OK.
bool TfrDesOptionsForm::Execute(TfrDesignerOptions &values)
{
    TfrDesOptionsForm form;
    form.SetValues(values);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.GetValues(values);
    return true;
}

// Each radio button is checked only for its own value. A GridSize, Units or PagePosition outside
// the listed values therefore leaves its group with no button checked.
void TfrDesOptionsForm::SetValues(const TfrDesignerOptions &values)
{
    CB1->setChecked(values.ShowGrid);
    CB2->setChecked(values.GridAlign);
    RB1->setChecked(values.GridSize == 4);
    RB2->setChecked(values.GridSize == 8);
    RB3->setChecked(values.GridSize == 18);
    CB6->setChecked(values.ShowContents);
    RB6->setChecked(values.Units == 0);
    RB7->setChecked(values.Units == 1);
    RB8->setChecked(values.Units == 2);
    // CB3 shows the opposite of GrayButtons; GetValues inverts it back.
    CB3->setChecked(!values.GrayButtons);
    CB4->setChecked(values.EditAfterInsert);
    CB5->setChecked(values.BandTitles);
    RB9->setChecked(values.PagePosition == 5);
    RB10->setChecked(values.PagePosition == 3);
    RB11->setChecked(values.PagePosition == 4);
    CB7->setChecked(values.LocalizedPropNames);
}

void TfrDesOptionsForm::GetValues(TfrDesignerOptions &values) const
{
    values.ShowGrid = CB1->isChecked();
    values.GridAlign = CB2->isChecked();
    // The last value is the fallback when neither earlier button is checked. For example, with RB1
    // and RB2 both off, GridSize becomes 18; Units and PagePosition work the same way.
    values.GridSize = RB1->isChecked() ? 4 : RB2->isChecked() ? 8 : 18;
    values.ShowContents = CB6->isChecked();
    values.Units = RB6->isChecked() ? 0 : RB7->isChecked() ? 1 : 2;
    values.GrayButtons = !CB3->isChecked();
    values.EditAfterInsert = CB4->isChecked();
    values.BandTitles = CB5->isChecked();
    // RB9, RB10 and RB11 map to 5, 3 and 4, the same pairing SetValues reads.
    values.PagePosition = RB9->isChecked() ? 5 : RB10->isChecked() ? 3 : 4;
    values.LocalizedPropNames = CB7->isChecked();
}

// With an empty DesignerSection no key is read. The boxes show the defaults and ERB1, the default
// font, is chosen.
void TfrDesOptionsForm::ReadEditorFonts()
{
    const QString section = DesignerSection();
    const TRegIniFile ini(EngineRegistryKey());
    auto read = [&](const char *ident, const QString &defaultValue) {
        return section.isEmpty() ? defaultValue : ini.ReadString(section, QString::fromLatin1(ident), defaultValue);
    };
    ShowFontName(TextFontNameCB, read("TextFontName", QStringLiteral("Arial")));
    TextFontSizeCB->setEditText(read("TextFontSize", DefaultFontSize));
    ShowFontName(ScriptFontNameCB, read("ScriptFontName", QStringLiteral("Courier New")));
    ScriptFontSizeCB->setEditText(read("ScriptFontSize", DefaultFontSize));
    // UseDefaultFont defaults to true, so a section without that key selects ERB1.
    const bool useDefaultFont = section.isEmpty() || ini.ReadBool(section, QStringLiteral("UseDefaultFont"), true);
    ERB1->setChecked(useDefaultFont);
    ERB2->setChecked(!useDefaultFont);
}

// Nothing is written without a section, which matches ReadEditorFonts showing only defaults in
// that case. Sizes are stored as the typed text and are not checked as numbers.
void TfrDesOptionsForm::WriteEditorFonts()
{
    const QString section = DesignerSection();
    if (section.isEmpty())
        return;
    TRegIniFile ini(EngineRegistryKey());
    ini.WriteString(section, QStringLiteral("TextFontName"), TextFontNameCB->currentText());
    ini.WriteString(section, QStringLiteral("TextFontSize"), TextFontSizeCB->currentText());
    ini.WriteString(section, QStringLiteral("ScriptFontName"), ScriptFontNameCB->currentText());
    ini.WriteString(section, QStringLiteral("ScriptFontSize"), ScriptFontSizeCB->currentText());
    // ERB1 checked means the default font. The text font's name and size are stored even then, so
    // they come back when ERB2 is chosen later.
    ini.WriteBool(section, QStringLiteral("UseDefaultFont"), ERB1->isChecked());
}

// Only the text editor's font controls follow this choice; the script editor's controls are never
// disabled here.
void TfrDesOptionsForm::EditorFontChoiceChanged()
{
    SetControlsEnabled({ Label2, TextFontNameCB, Label3, TextFontSizeCB }, ERB2->isChecked());
}

bool TfrDesOptionsForm::eventFilter(QObject *watched, QEvent *event)
{
    // The long caption stands beside its box as a label of its own: a click on it works the box, and so does a
    // double-click, which arrives in place of the second click's press.
    if (watched == Label1
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        CB6->toggle();
    // The event is still passed on, so the label goes on handling its own clicks and the filter
    // never swallows them.
    return QDialog::eventFilter(watched, event);
}

// Writing here instead of in Execute means that every accept, from any caller of exec, stores the
// fonts. A rejected dialog leaves the registry unchanged.
void TfrDesOptionsForm::done(int result)
{
    if (result == QDialog::Accepted)
        WriteEditorFonts();
    QDialog::done(result);
}
