// The editor of an object's text and script: compile before OK, the object change, panes, insertion and the
// registry.
#include "FR_Edit.h"

#include "FR_Class.h"
#include "FR_ClassControls.h"
#include "FR_Ctrls.h"
#include "FR_Globals.h"
#include "FR_Intrp.h"
#include "FR_SynMemo.h"

#include "FakeReportDesigner.h"
#include "ModalAnswer.h"
#include "Registry.h"
#include "Screenshot.h"
#include "WidgetKit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tarvik::test::FakeReportDesigner;
using tarvik::test::ModalAnswer;

// Registry section under the engine key that the editor reads its fonts and splitter position
// from, and writes the splitter position back to; the font test erases it before each case.
const QString Section = QStringLiteral("Form\\TfrReportDesigner");

// An interpreter whose compiler answers a fixed error line, or fails outright.
class ScriptedCompiler : public TfrInterpretator
{
public:
    // With fails set, CompileScript throws an Exception carrying the text. Otherwise it reports
    // the text as the only error line.
    explicit ScriptedCompiler(QString error, bool fails = false)
        : m_error(std::move(error))
        , m_fails(fails)
    {
    }
    // The source lines are ignored, so every script gets the same answer. compiled is emptied
    // before either outcome, and on the throwing path errors is left as the caller passed it.
    void CompileScript(const QStringList &, QStringList &compiled, QStringList &errors) override
    {
        compiled.clear();
        if (m_fails)
            throw Exception(m_error);
        errors = QStringList { m_error };
    }

private:
    QString m_error;
    bool m_fails;
};

// Each test gets a reset engine, the registry in temporary storage and the fake designer as the
// engine's current designer. One form serves every edit call of a test, so state such as the
// word-wrap button or a hidden script pane carries from one call to the next.
class EditorsTextEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first, so it cannot clear the designer assigned two lines below.
        frResetEngine();
        TRegistry::useTemporaryStorage();
        frEngine().CurrentDesigner = &designer;
    }
    void TearDown() override { frResetEngine(); }

    // Looks the widget up by object name anywhere under the form. A missing one records a
    // non-fatal failure naming it, and null is returned.
    template <class T> T *child(const char *name) const
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPlainTextEdit *m1() const { return child<QPlainTextEdit>("M1"); }
    TSyntaxMemo *script() const { return child<TSyntaxMemo>("ScriptMemo"); }
    void click(const char *button) const
    {
        // The click lands 12 pixels into the button, on its face.
        QTest::mouseClick(child<TfrSpeedButton>(button), Qt::LeftButton, {}, QPoint(12, 12));
    }

    // Shows the editor on the view and runs whileShown once it is up; a dialog still open after it is cancelled.
    int edit(TfrView &view, const std::function<void()> &whileShown)
    {
        // The answer fires only once the form is both the active modal widget and the active
        // window, so simulated keys and clicks reach it. whileShown may close the form itself, and
        // only a form still visible afterwards is rejected, so ShowEditor's modal loop returns in
        // every case.
        ModalAnswer answer([this] { return QApplication::activeModalWidget() == &form && form.isActiveWindow(); },
            [this, whileShown] {
                whileShown();
                if (form.isVisible())
                    form.reject();
            });
        // ShowEditor returns only when the dialog closes, with mrOk or mrCancel.
        const int result = form.ShowEditor(&view);
        // Fails the test when the dialog never came up and whileShown never ran.
        EXPECT_TRUE(answer.ran());
        return result;
    }

    static void write(const QString &name, const QString &value)
    {
        TRegIniFile(EngineRegistryKey()).WriteString(Section, name, value);
    }

    // The fake records designer calls in Calls; the tests compare that list to see whether an
    // object change began.
    FakeReportDesigner designer { true };
    TfrEditorForm form;
};

TEST_F(EditorsTextEditor, ACompileErrorKeepsTheDialogOpenWithTheCursorOnIt)
{
    TfrMemoView view;
    view.Memo = QStringList { QStringLiteral("Итого") };
    view.Script = QStringList { QStringLiteral("begin"), QStringLiteral("  { за месяц }"),
        QStringLiteral("  if Sum > 0 y := 'итого'"), QStringLiteral("end") };
    const QStringList stored = view.Script;
    bool refusedOpen = false;
    const int result = edit(view, [&] {
        script()->SetCursor(1, 4);
        click("OkBtn");
        // Visibility is read right after OK, before anything else can close the dialog.
        refusedOpen = form.isVisible();
        EXPECT_EQ(script()->ErrorText(), QStringLiteral("Line 3/14: Need \"then\" here"));
        EXPECT_EQ(script()->Model().Cursor(), (TSynPos { 14, 3 }));
        EXPECT_TRUE(script()->hasFocus());
        tarvik::test::SaveScreenshot(&form, QStringLiteral("designer-editor"), QSize(520, 380));
        EXPECT_TRUE(designer.Calls.isEmpty()) << "nothing changes before the script compiles";

        QTest::keyClicks(script(), QStringLiteral("then "));
        EXPECT_TRUE(script()->ErrorText().isEmpty()) << "typing moves the cursor, which clears the bar";
        // Ctrl+Enter in the script is the second OK. The script now compiles, so the dialog closes
        // with mrOk.
        QTest::keyClick(script(), Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(refusedOpen);
    EXPECT_EQ(result, mrOk);
    EXPECT_NE(view.Script, stored);
    EXPECT_EQ(view.Script.at(2), QStringLiteral("  if Sum > 0 then y := 'итого'"));
    // Two OK attempts, one of them refused, still begin exactly one object change.
    EXPECT_EQ(designer.Calls, QStringList { QStringLiteral("BeginObjectChange") });
}

TEST_F(EditorsTextEditor, AnErrorWithoutAReadablePlacePointsAtTheFirstLine)
{
    // Each case gives an error with no usable line and column: a 33000-character line under the
    // engine's own interpreter, a "Line x/y" place that does not parse as numbers, and a compiler
    // that throws.
    struct
    {
        const char *name;
        std::unique_ptr<TfrInterpretator> compiler;
        QStringList script;
        QString shown;
    } cases[] = {
        { "too long for the compiler", nullptr,
            { QStringLiteral("begin"), QStringLiteral("  a := '%1';").arg(QString(33000, u'x')),
                QStringLiteral("end") },
            QStringLiteral("Script is too long") },
        { "a place that is no number", std::make_unique<ScriptedCompiler>(QStringLiteral("Line x/y: odd")),
            { QStringLiteral("begin"), QString(), QStringLiteral("end") }, QStringLiteral("Line x/y: odd") },
        { "a compiler that fails", std::make_unique<ScriptedCompiler>(QStringLiteral("broken"), true),
            { QStringLiteral("begin"), QString(), QStringLiteral("end") }, QStringLiteral("broken") },
    };
    for (auto &c : cases) {
        // The first case installs no compiler and so uses the engine's interpreter. Once a
        // ScriptedCompiler is moved into the engine, c.compiler is left empty, and that compiler
        // stays installed until the next case replaces it.
        if (c.compiler)
            frEngine().SetInterpreter(std::move(c.compiler));
        TfrMemoView view;
        view.Script = c.script;
        bool open = false;
        TSynPos cursor;
        QString shown;
        const int result = edit(view, [&] {
            script()->SetCursor(3, 3);
            click("OkBtn");
            open = form.isVisible();
            cursor = script()->Model().Cursor();
            shown = script()->ErrorText();
        });
        // The trace is opened after the dialog has closed, and labels only the checks below it
        // with the case name.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(open) << "refused";
        EXPECT_EQ(cursor, (TSynPos { 1, 1 }));
        EXPECT_EQ(shown, c.shown);
        // OK was refused, so the dialog was still open when edit cancelled it.
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(view.Script, c.script);
        // Calls is never cleared in this loop, so an empty list shows that no case began an object
        // change.
        EXPECT_TRUE(designer.Calls.isEmpty());
    }
}

// Two cases close by OK and three by cancel. Each closes after a 300-character line has been typed
// into the text with word wrap on.
TEST_F(EditorsTextEditor, OkBeginsOneObjectChangeAndCancelNone)
{
    const struct
    {
        const char *name;
        std::function<void()> close;
        int result;
    } cases[] = {
        { "OK button", [this] { click("OkBtn"); }, mrOk },
        { "Ctrl+Enter in the text", [this] { QTest::keyClick(m1(), Qt::Key_Return, Qt::ControlModifier); }, mrOk },
        { "Cancel button", [this] { click("CancelBtn"); }, mrCancel },
        { "Esc in the text", [this] { QTest::keyClick(m1(), Qt::Key_Escape); }, mrCancel },
        { "Esc in the script", [this] { QTest::keyClick(script(), Qt::Key_Escape); }, mrCancel },
    };
    for (const auto &c : cases) {
        // Cleared for each case, so each case's calls are checked on their own.
        designer.Calls.clear();
        TfrMemoView view;
        view.Memo = QStringList { QStringLiteral("a") };
        const QString longLine = QString(300, u'w');
        const int result = edit(view, [&] {
            // The wrap button keeps its state on the shared form between cases, so it is clicked
            // only when up; clicking it while down would turn wrapping off.
            if (!child<TfrSpeedButton>("WordWrapBtn")->Down())
                click("WordWrapBtn");
            EXPECT_EQ(m1()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            // Moved to the end so the typed line extends "a" instead of going in before it.
            m1()->moveCursor(QTextCursor::End);
            QTest::keyClicks(m1(), longLine);
            c.close();
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result, c.result);
        if (c.result == mrOk) {
            EXPECT_EQ(designer.Calls, QStringList { QStringLiteral("BeginObjectChange") });
            EXPECT_EQ(view.Memo, QStringList { QStringLiteral("a") + longLine }) << "wrapped on screen, stored whole";
        } else {
            EXPECT_TRUE(designer.Calls.isEmpty());
            EXPECT_EQ(view.Memo, QStringList { QStringLiteral("a") });
        }
    }
}

// An empty script, and one of only begin, a blank line and end in mixed case with spaces, are both
// stored empty. A script with a body is kept as typed.
TEST_F(EditorsTextEditor, AScriptOfOnlyBeginAndEndIsStoredEmpty)
{
    const struct
    {
        QStringList script;
        QStringList typed;
        QStringList stored;
    } cases[] = {
        { {}, {}, {} },
        { { "BEGIN", "", "   End " }, {}, {} },
        { { "begin", "end" }, { "begin", "  x := 1", "end" }, { "begin", "  x := 1", "end" } },
    };
    for (const auto &c : cases) {
        TfrMemoView view;
        view.Script = c.script;
        QStringList opened;
        edit(view, [&] {
            // Captured before any change, to check how an empty script is opened.
            opened = script()->Lines();
            if (!c.typed.isEmpty())
                script()->SetLines(c.typed);
            click("OkBtn");
        });
        if (c.script.isEmpty()) {
            EXPECT_EQ(opened, (QStringList { "begin", "", "end" })) << "an empty script opens as a block";
        }
        // The message joins the case's lines with '|' to tell the cases apart.
        EXPECT_EQ(view.Script, c.stored) << c.script.join(u'|').toStdString();
    }
}

TEST_F(EditorsTextEditor, PanesFollowTheObjectKindAndTheScriptButton)
{
    TfrMemoView text;
    // With this restriction on the text object, the text pane is read-only and the script stays
    // editable, as the checks below show.
    text.Restrictions = 0x01;
    edit(text, [&] {
        EXPECT_TRUE(child<QWidget>("MemoPanel")->isVisible());
        EXPECT_TRUE(child<QWidget>("ScriptPanel")->isVisible());
        EXPECT_TRUE(m1()->isReadOnly()) << "don't edit the text";
        EXPECT_FALSE(script()->ReadOnly());
        click("ScriptBtn");
        EXPECT_FALSE(child<QWidget>("ScriptPanel")->isVisible());
        EXPECT_FALSE(child<QWidget>("Splitter")->isVisible());
        // With the script pane hidden, the text pane reaches the last pixel row of the form;
        // geometry().bottom() is inclusive, hence height() - 1.
        EXPECT_EQ(child<QWidget>("MemoPanel")->geometry().bottom(), form.height() - 1);
    });
    // A new text object on the same form shows whether the hidden script pane is remembered.
    TfrMemoView next;
    edit(next, [&] {
        EXPECT_FALSE(child<QWidget>("ScriptPanel")->isVisible()) << "hidden for the next text object too";
        EXPECT_FALSE(child<TfrSpeedButton>("ScriptBtn")->Down());
    });

    TfrBandView band;
    TfrControl control;
    // A band and a control show only the script pane, at y 33. The restriction set on them makes
    // that script read-only.
    for (TfrView *view : { static_cast<TfrView *>(&band), static_cast<TfrView *>(&control) }) {
        view->Restrictions = 0x02;
        edit(*view, [&] {
            EXPECT_FALSE(child<QWidget>("MemoPanel")->isVisible());
            EXPECT_TRUE(child<QWidget>("ScriptPanel")->isVisible());
            EXPECT_EQ(child<QWidget>("ScriptPanel")->geometry().top(), 33);
            EXPECT_TRUE(script()->ReadOnly()) << "don't edit the script";
            EXPECT_TRUE(script()->hasFocus());
            click("ScriptBtn");
            // For these objects the button stays down when clicked, and the script pane stays
            // shown.
            EXPECT_TRUE(child<TfrSpeedButton>("ScriptBtn")->Down()) << "it cannot be released";
            EXPECT_TRUE(child<QWidget>("ScriptPanel")->isVisible());
        });
    }
    // After the band and control forced the script pane on, the next text object still opens with
    // it hidden.
    edit(next, [&] { EXPECT_FALSE(child<QWidget>("ScriptPanel")->isVisible()) << "a script alone changes nothing"; });
}

TEST_F(EditorsTextEditor, AnErrorInAHiddenScriptShowsTheScriptPane)
{
    TfrMemoView view;
    // A single line lacking then, so OK is refused with an error.
    view.Script = QStringList { QStringLiteral("begin if x y := 1 end") };
    bool shown = false;
    QString error;
    edit(view, [&] {
        // Hides the script pane before OK, so without the pane coming back the refusal would show
        // nothing.
        click("ScriptBtn");
        ASSERT_FALSE(child<QWidget>("ScriptPanel")->isVisible());
        click("OkBtn");
        shown = child<QWidget>("ScriptPanel")->isVisible() && child<TfrSpeedButton>("ScriptBtn")->Down();
        error = script()->ErrorText();
    });
    EXPECT_TRUE(shown) << "a refusal the user cannot see looks like an OK that does nothing";
    EXPECT_FALSE(error.isEmpty());
}

// The fake designer answers the expression pick with "[Sum]" and the field pick with "[Name]". An
// empty answer stands for a cancelled choice.
TEST_F(EditorsTextEditor, ExpressionsAndFieldsComeFromTheDesignerIntoTheEditorLastEntered)
{
    designer.Expression = QStringLiteral("[Sum]");
    designer.DBField = QStringLiteral("[Name]");
    TfrMemoView view;
    view.Memo = QStringList { QStringLiteral("=") };
    view.Script = QStringList { QStringLiteral("begin"), QStringLiteral("  a := "), QStringLiteral("end") };
    edit(view, [&] {
        m1()->moveCursor(QTextCursor::End);
        // The expression button inserts at the text cursor, after "=".
        click("InsExprBtn");
        // Insert in the text asks for a field, giving "=[Sum][Name]".
        QTest::keyClick(m1(), Qt::Key_Insert);
        const QPoint cell(2 + 7 * script()->CharWidth() + 1, 2 + script()->LineHeight() + 1);
        QTest::mouseClick(script(), Qt::LeftButton, {}, cell);
        ASSERT_EQ(script()->Model().Cursor(), (TSynPos { 8, 2 }));
        QTest::keyClick(script(), Qt::Key_Insert);
        designer.DBField.clear();
        // The field is empty now, so this third pick is recorded but inserts nothing.
        QTest::keyClick(script(), Qt::Key_Insert);
        click("OkBtn");
    });
    EXPECT_EQ(view.Memo, QStringList { QStringLiteral("=[Sum][Name]") });
    EXPECT_EQ(view.Script.at(1), QStringLiteral("  a := [Name]")) << "a cancelled choice inserts nothing";
    // Every pick is a designer call, cancelled or not, and OK adds the single object change last.
    EXPECT_EQ(designer.Calls,
        (QStringList { "PickExpression", "PickDBField", "PickDBField", "PickDBField", "BeginObjectChange" }));
}

// Each case sets the section's values and opens the editor on a text object whose own font is
// Liberation Serif at 20 points. It then reads both panes' fonts and the splitter's top.
TEST_F(EditorsTextEditor, FontsAndTheSplitterComeFromTheDesignersRegistrySection)
{
    const struct
    {
        const char *name;
        QList<QPair<QString, QString>> stored;
        QString textFont;
        int textSize;
        QString scriptFont;
        int scriptSize;
        int splitter;
    } cases[] = {
        { "nothing stored", {}, "Liberation Serif", 10, "Courier New", 10, 100 },
        { "stored values",
            { { "TextFontName", "Times New Roman" }, { "TextFontSize", "14" }, { "ScriptFontName", "Arial" },
                { "ScriptFontSize", "12" }, { "SplitterPos", "150" }, { "UseDefaultFont", "0" } },
            "Times New Roman", 14, "Arial", 12, 150 },
        { "ill-typed values",
            { { "TextFontSize", "big" }, { "ScriptFontSize", "-3" }, { "SplitterPos", "x" },
                { "UseDefaultFont", "yes" }, { "ScriptFontName", "" } },
            "Liberation Serif", 10, "Courier New", 10, 100 },
    };
    for (const auto &c : cases) {
        // Erased first because each edit writes SplitterPos back, and an earlier case's values
        // would otherwise leak into the next case.
        TRegIniFile(EngineRegistryKey()).EraseSection(Section);
        for (const auto &[name, value] : c.stored)
            write(name, value);
        TfrMemoView view;
        view.Font.Name = QStringLiteral("Liberation Serif");
        view.Font.Size = 20;
        QFont text, scriptFont;
        int splitterTop = 0;
        edit(view, [&] {
            text = m1()->font();
            scriptFont = script()->font();
            splitterTop = child<QWidget>("Splitter")->y();
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text.family(), c.textFont);
        EXPECT_EQ(text.pointSize(), c.textSize);
        EXPECT_EQ(scriptFont.family(), c.scriptFont);
        EXPECT_EQ(scriptFont.pointSize(), c.scriptSize);
        EXPECT_EQ(splitterTop, c.splitter);
        // Even the default of 100 is written back when nothing was stored.
        EXPECT_EQ(TRegIniFile(EngineRegistryKey()).ReadString(Section, "SplitterPos", {}), QString::number(c.splitter))
            << "written back after every use";
    }

    // After the loop SplitterPos holds 100 from the last case, so the splitter starts at 100.
    int before = 0, after = 0;
    TfrMemoView view;
    edit(view, [&] {
        QWidget *splitter = child<QWidget>("Splitter");
        before = child<QWidget>("ScriptPanel")->height();
        // Pressing at y 1 and releasing at y -29 drags the splitter 30 pixels up. The script pane
        // below grows by 30, and the stored position falls from 100 to 70.
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(10, 1));
        QTest::mouseMove(splitter, QPoint(10, -29));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(10, -29));
        after = child<QWidget>("ScriptPanel")->height();
    });
    EXPECT_EQ(after, before + 30);
    EXPECT_EQ(TRegIniFile(EngineRegistryKey()).ReadInteger(Section, "SplitterPos", 0), 70);
}

TEST_F(EditorsTextEditor, APageScriptIsEditedThroughItsInspectorEditor)
{
    // The memo-editor hook opens the shared form, so the inspector's property editor ends in
    // ShowEditor.
    frEngine().MemoEditorHook = [this](TfrView *view) { form.ShowEditor(view); };
    TfrPage page(9, 0, 0, DefaultBin, 0);
    page.RegisterProperties();
    // OnBeforePrint is the property whose editor edits the page's script.
    TfrPropRec *rec = page.FindPropRec(QStringLiteral("OnBeforePrint"));
    ASSERT_NE(rec, nullptr);
    bool scriptOnly = false;
    // Only modality is required here, since the dialog is reached through the property editor and
    // not through edit.
    ModalAnswer answer([this] { return QApplication::activeModalWidget() == &form; },
        [&] {
            scriptOnly = !child<QWidget>("MemoPanel")->isVisible();
            // The page's empty script opens as begin, an empty line and end. Column 3 lies past
            // the end of the empty middle line, and the typed text lands there with two spaces
            // before it, as the stored script shows.
            script()->SetCursor(3, 2);
            QTest::keyClicks(script(), QStringLiteral("PROGRESS := 1"));
            click("OkBtn");
        });
    // Calls the property editor directly, with no inspector widget shown.
    rec->PEditor(nullptr);
    EXPECT_TRUE(answer.ran());
    EXPECT_TRUE(scriptOnly);
    EXPECT_EQ(page.Script, (QStringList { "begin", "  PROGRESS := 1", "end" }));
}

} // namespace
