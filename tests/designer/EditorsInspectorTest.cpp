// The object inspector: its rows' conversions, editing, value list, editor button and window behaviour.
#include "FR_Insp.h"

#include "FR_Locale.h"
#include "FR_PopupLB.h"

#include "Exceptions.h"
#include "Guard.h"
#include "Screenshot.h"
#include "ServiceFakes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// These are the enum names shared by the tests; with the codes {0, 1, 2}, code i goes with name i.
const QStringList StyleNames { "psSolid", "psDash", "psDot" };

// codes packs the given integers into a list Variant, the form a TProp takes for enum codes.
Variant codes(std::initializer_list<int> values)
{
    QList<Variant> list;
    for (int v : values)
        list << Variant(v);
    return Variant(list);
}

// A TProp built from flags, codes and names turns a value given to SetValue into Text. Colours
// keep red in the low byte: 0x0000FF reads "clRed", and an unnamed colour shows as "$" with six
// zero-padded hex digits. Boolean -1 and true read "True". A string that is not a boolean, such as
// "maybe", passes through. Floats show two decimals, so 3.14159 reads "3.14". An enum code maps to
// its name, and an unknown code such as 7 shows as a number. With the codes {0, 1, 1}, the value 1
// reads "psDot", so the last matching code wins.
TEST(EditorsInspectorRows, ShowValuesAsTextByTheRowType)
{
    const struct
    {
        int flags;
        Variant codes;
        QStringList names;
        Variant value;
        QString text;
    } cases[] = {
        { frdtColor, Variant::Null(), {}, Variant(0x0000FF), "clRed" },
        { frdtColor, Variant::Null(), {}, Variant(0x123456), "$123456" },
        { frdtColor, Variant::Null(), {}, Variant(0x0000AB), "$0000AB" },
        { frdtColor, Variant::Null(), {}, Variant(int(clBtnFace)), "clBtnFace" },
        { frdtColor, Variant::Null(), {}, Variant(int(clTransparent)), "clTransparent" },
        { frdtBoolean, Variant::Null(), {}, Variant(true), "True" },
        { frdtBoolean, Variant::Null(), {}, Variant(-1), "True" },
        { frdtBoolean, Variant::Null(), {}, Variant(0), "False" },
        { frdtBoolean, Variant::Null(), {}, Variant("false"), "False" },
        { frdtBoolean, Variant::Null(), {}, Variant("maybe"), "maybe" },
        { frdtFloat, Variant::Null(), {}, Variant(3.14159), "3.14" },
        { frdtFloat | frdtSize, Variant::Null(), {}, Variant(2), "2.00" },
        { frdtEnum, codes({ 0, 1, 2 }), StyleNames, Variant(1), "psDash" },
        { frdtEnum, codes({ 0, 1, 2 }), StyleNames, Variant(7), "7" },
        { frdtEnum, codes({ 0, 1, 1 }), StyleNames, Variant(1), "psDot" },
        { frdtEnum, Variant::Null(), StyleNames, Variant("psDot"), "psDot" },
        { frdtString, Variant::Null(), {}, Variant("[Sum]"), "[Sum]" },
        { frdtInteger, Variant::Null(), {}, Variant(12), "12" },
        { frdtInteger | frdtColor, Variant::Null(), {}, Variant(), "" },
    };
    for (const auto &c : cases) {
        // The second constructor argument, the row's editor, is empty because these rows need
        // none.
        TProp prop(c.flags, {}, c.codes, c.names);
        prop.SetValue(c.value);
        EXPECT_EQ(prop.Text, c.text) << c.flags << " " << c.value.toString().toStdString();
    }
}

// Text written into Text is read back by GetValue. Colour names are case-insensitive, and "$hex"
// and plain decimals are also accepted. "yes" and "TRUE" are true, while "", "0" and "false" are
// false. A float takes a comma or a point, and leading spaces before an integer are ignored. An
// enum name becomes its code, and with the codes {0, 1, 1} "psDash" gives 1. Without codes, an
// enum text comes back as a string. Combined string and integer flags give a string, and an editor
// row gives Null.
TEST(EditorsInspectorRows, ReadTextsBackAsValuesAndRaiseOnTextsThatAreNone)
{
    const struct
    {
        int flags;
        Variant codes;
        QStringList names;
        QString text;
        Variant value;
    } cases[] = {
        { frdtColor, Variant::Null(), {}, "clred", Variant(0x0000FF) },
        { frdtColor, Variant::Null(), {}, "$123456", Variant(0x123456) },
        { frdtColor, Variant::Null(), {}, "255", Variant(255) },
        { frdtColor, Variant::Null(), {}, "clInfoBk", Variant(int(clInfoBk)) },
        { frdtBoolean, Variant::Null(), {}, "TRUE", Variant(true) },
        { frdtBoolean, Variant::Null(), {}, "yes", Variant(true) },
        { frdtBoolean, Variant::Null(), {}, "false", Variant(false) },
        { frdtBoolean, Variant::Null(), {}, "0", Variant(false) },
        { frdtBoolean, Variant::Null(), {}, "", Variant(false) },
        { frdtFloat, Variant::Null(), {}, "1,5", Variant(1.5) },
        { frdtFloat, Variant::Null(), {}, "1.5", Variant(1.5) },
        { frdtInteger, Variant::Null(), {}, " 42", Variant(42) },
        { frdtEnum, codes({ 0, 1, 2 }), StyleNames, "psdash", Variant(1) },
        { frdtEnum, codes({ 0, 1, 2 }), StyleNames, "7", Variant(7) },
        { frdtEnum, codes({ 0, 1, 1 }), StyleNames, "psDash", Variant(1) },
        { frdtEnum, Variant::Null(), StyleNames, "anything", Variant("anything") },
        { frdtString | frdtInteger, Variant::Null(), {}, "abc", Variant("abc") },
        { frdtHasEditor, Variant::Null(), {}, "(Memo)", Variant::Null() },
    };
    for (const auto &c : cases) {
        TProp prop(c.flags, {}, c.codes, c.names);
        prop.Text = c.text;
        const Variant value = prop.GetValue();
        // The type is compared as well as the value, so each case pins down the kind of Variant
        // returned, not only its value.
        EXPECT_EQ(value.type(), c.value.type()) << c.text.toStdString();
        EXPECT_TRUE(SameVariantValues(value, c.value))
            << c.text.toStdString() << " gave " << value.toString().toStdString();
    }

    // None of these texts is a value of its row type, so GetValue must raise: "12a" and "x" are
    // not numbers, "clPink" and "$" are not colours, and "psWavy" is not among the names.
    const struct
    {
        int flags;
        Variant codes;
        QString text;
    } bad[] = {
        { frdtInteger, Variant::Null(), "12a" },
        { frdtFloat, Variant::Null(), "x" },
        { frdtColor, Variant::Null(), "clPink" },
        { frdtColor, Variant::Null(), "$" },
        { frdtEnum, codes({ 0, 1, 2 }), "psWavy" },
    };
    for (const auto &b : bad) {
        TProp prop(b.flags, {}, b.codes, StyleNames);
        prop.Text = b.text;
        EXPECT_THROW(prop.GetValue(), Exception) << b.text.toStdString();
    }
}

// The engine is reset before each test, and every index passed to OnModify is recorded in modified
// so the tests can count commits.
class EditorsInspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frResetEngine();
        // The window is placed and sized before it is shown; later tests compare against the
        // 240x300 picture size.
        form.move(100, 100);
        form.resize(240, 300);
        form.OnModify = [this](int index) { modified << index; };
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The rows of a text object, as the designer lists them.
    void fillRows()
    {
        // Clearing first lets fillRows be called again to refill the inspector. ItemsChanged comes
        // after the last AddProperty, so the rows are laid out once for the whole set.
        form.ClearProperties();
        form.AddProperty("FillColor", Variant(int(clTransparent)), {}, Variant::Null(), {}, frdtColor);
        form.AddProperty("FrameStyle", Variant(1), {}, codes({ 0, 1, 2 }), StyleNames, frdtEnum);
        form.AddProperty("Left", Variant(40), {}, Variant::Null(), {}, frdtInteger);
        form.AddProperty(
            "Memo", Variant("(Memo)"), [this](TfrView *v) { edited << v; }, Variant::Null(), {}, frdtHasEditor);
        form.AddProperty("Name", Variant("Memo1"), {}, Variant::Null(), {}, frdtString);
        form.AddProperty("Visible", Variant(true), {}, Variant::Null(), {}, frdtBoolean);
        form.ItemsChanged();
    }

    // Rows are looked up by name, and -1 means no such row, so the tests do not depend on the
    // order in which rows were added.
    int row(const char *name) const
    {
        for (int i = 0; i < form.RowCount(); ++i)
            if (form.RowName(i) == QLatin1String(name))
                return i;
        return -1;
    }

    // Keys go to Edit1, the in-place editor, which handles the inspector's key navigation.
    void key(int k) { QTest::keyClick(form.Edit1, Qt::Key(k)); }
    // Returns a point at the vertical middle of a row: with a row height of 18, row 2 gives y = 2
    // * 18 + 9 = 45.
    QPoint rowPoint(int index, int x) const { return QPoint(x, index * form.RowHeight() + form.RowHeight() / 2); }

    // The fakes are declared before the form, so they are built before it and destroyed after it.
    FakeClock clock;
    FakeDialogService dialogs;
    FakeMessageService messages;
    TfrInspForm form;
    QList<int> modified;
    QList<TfrView *> edited;
};

TEST_F(EditorsInspector, TypingIsCommittedOnLeavingTheRowOrOnEnterAndEscapeTakesItBack)
{
    fillRows();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Инспектор"));
    form.SelectRow(row("Left"));
    ASSERT_TRUE(form.Edit1->isVisible());
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("40"));
    // The edit box starts two pixels to the right of the splitter.
    EXPECT_EQ(form.Edit1->geometry().left(), form.SplitPos + 2);

    QTest::keyClicks(form.Edit1, "55");
    // Escape restores the row's own text, so the Down that follows has nothing to commit.
    key(Qt::Key_Escape);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("40"));
    key(Qt::Key_Down);
    EXPECT_TRUE(modified.isEmpty()) << "nothing typed, nothing committed";
    EXPECT_EQ(form.ItemIndex(), row("Memo"));

    key(Qt::Key_Up);
    form.Edit1->selectAll();
    QTest::keyClicks(form.Edit1, "64");
    // Typing 64 and leaving with Down commits the Left row once and moves to Memo, the next row.
    key(Qt::Key_Down);
    EXPECT_EQ(modified, QList<int> { row("Left") }) << "leaving the row commits it";
    EXPECT_EQ(form.RowText(row("Left")), QStringLiteral("64"));
    EXPECT_EQ(form.ItemIndex(), row("Memo"));

    key(Qt::Key_Down);
    form.Edit1->selectAll();
    QTest::keyClicks(form.Edit1, "Title");
    // Return commits in place, which is the second commit, and it clears the edit's modified flag.
    key(Qt::Key_Return);
    EXPECT_EQ(modified.size(), 2);
    EXPECT_EQ(form.RowValue(row("Name")).toString(), QStringLiteral("Title"));
    EXPECT_FALSE(form.Edit1->isModified());

    // Leaving the window keeps a typed value; a value picked from a list or an editor is committed there.
    QWidget elsewhere;
    // A second shown window lets the test move activation away from the inspector.
    elsewhere.show();
    QApplication::setActiveWindow(&form);
    form.SelectRow(row("Left"));
    form.Edit1->selectAll();
    QTest::keyClicks(form.Edit1, "70");
    // Losing activation commits the typed number, which makes three commits in all.
    QApplication::setActiveWindow(&elsewhere);
    EXPECT_EQ(modified.size(), 3);
    EXPECT_EQ(form.RowText(row("Left")), QStringLiteral("70"));
    QApplication::setActiveWindow(&form);
    form.SelectRow(row("Visible"));
    form.Edit1->selectAll();
    QTest::keyClicks(form.Edit1, "False");
    // The Boolean row's typed "False" is not committed on deactivation, so the count stays at 3;
    // Escape then drops it.
    QApplication::setActiveWindow(&elsewhere);
    EXPECT_EQ(modified.size(), 3);
    QApplication::setActiveWindow(&form);
    key(Qt::Key_Escape);

    // Ten steps each way run past both ends of the six rows: the selection stops at the last row
    // and at row 0.
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(form.ItemIndex(), form.RowCount() - 1) << "not past the last row";
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(form.ItemIndex(), 0);
}

TEST_F(EditorsInspector, ARowThatRaisesInItsCommitIsSelectedAgainAndTheFormStaysUsable)
{
    fillRows();
    form.SelectRow(row("Left"));
    // Reading the row's value inside OnModify raises, because "4x" is no integer, and the
    // exception leaves CommitText.
    form.OnModify = [this](int index) {
        (void)form.RowValue(index); // the designer reads the value, and "4x" is no number
    };
    EXPECT_THROW(form.CommitText("4x"), Exception);
    EXPECT_EQ(form.ItemIndex(), row("Left"));
    form.SelectRow(row("Name"));
    // Selecting a row works again, so the raise did not leave the form stuck inside its commit.
    EXPECT_EQ(form.ItemIndex(), row("Name")) << "the commit is over: rows can be selected again";

    // The designer refills with fewer rows during the commit: the first row is selected then.
    form.OnModify = [this](int) {
        form.ClearProperties();
        form.AddProperty("Left", Variant(1), {}, Variant::Null(), {}, frdtInteger);
        form.ItemsChanged();
        throw Exception("refused");
    };
    EXPECT_THROW(form.CommitText("Other"), Exception);
    EXPECT_EQ(form.ItemIndex(), 0);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("1"));

    // From a key the failure goes to the program's handler, not through the event loop.
    QStringList handled;
    // setExceptionHandler returns the previous handler, and that handler is restored before any
    // check so later tests get it back.
    const ExceptionHandler saved = setExceptionHandler([&handled](const QString &m) { handled << m; });
    form.Edit1->selectAll();
    QTest::keyClicks(form.Edit1, "9");
    // Return commits "9", OnModify raises "refused", and the message reaches the installed handler
    // while row 0 stays selected.
    key(Qt::Key_Return);
    setExceptionHandler(saved);
    EXPECT_EQ(handled, QStringList { "refused" });
    EXPECT_EQ(form.ItemIndex(), 0);
}

TEST_F(EditorsInspector, TheValueListOpensBelowTheRowAndCommitsTheChosenValue)
{
    fillRows();
    // Popup positions are global, so they are compared relative to the paint box's global left
    // edge.
    const int paintLeft = form.PaintBox1->mapToGlobal(QPoint(0, 0)).x();
    const int paintWidth = form.PaintBox1->width();
    QListWidget *list = form.PopupListBox->ListBox1;

    form.SelectRow(row("Visible"));
    ASSERT_TRUE(form.ComboPanel->isVisible());
    EXPECT_FALSE(form.EditPanel->isVisible());
    // Only a row with a value list shows ComboPanel, and the edit box stops 16 pixels short of the
    // right edge to leave room for the button.
    EXPECT_EQ(form.Edit1->geometry().right(), paintWidth - 16) << "the edit box leaves room for the button";
    QTest::mouseClick(form.ComboBtn, Qt::LeftButton);
    ASSERT_TRUE(form.PopupListBox->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("True"));
    // Narrower than the name column: the list spans the value column.
    EXPECT_EQ(form.PopupListBox->x() - paintLeft, form.SplitPos + 1);
    EXPECT_EQ(form.PopupListBox->geometry().right() - paintLeft, paintWidth - 1);
    EXPECT_EQ(form.PopupListBox->y(), form.Edit1->mapToGlobal(QPoint(0, form.Edit1->height())).y());
    // Each item takes ItemHeight plus one pixel, with two more for the frame: two Boolean items
    // give 2 * (ItemHeight + 1) + 2.
    EXPECT_EQ(form.PopupListBox->height(), 2 * (TfrPopupListBox::ItemHeight + 1) + 2);
    QTest::mouseClick(form.ComboBtn, Qt::LeftButton);
    EXPECT_FALSE(form.PopupListBox->isVisible()) << "a second click closes the list";

    form.SelectRow(row("FillColor"));
    QTest::mouseClick(form.ComboBtn, Qt::LeftButton);
    // The colour row lists 42 named colours, and the current value is marked.
    ASSERT_EQ(list->count(), 42);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("clTransparent"));
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const TfrNamedColor &c : ColorTable)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(c.Name)));
    // The list width is the widest colour name plus 8 plus 16. For example, a widest name of 80
    // gives 104. The assertion makes sure this is the wider-than-the-name-column case.
    const int width = widest + 8 + 16;
    ASSERT_GE(width, form.SplitPos);
    EXPECT_EQ(form.PopupListBox->width(), width) << "eight rows and a scroll bar";
    // The list is at most eight rows tall and scrolls for the rest.
    EXPECT_EQ(form.PopupListBox->height(), 8 * (TfrPopupListBox::ItemHeight + 1) + 2);
    // A wide list is shifted left so that its right edge stays on the rows' right edge rather than
    // past it.
    EXPECT_EQ(form.PopupListBox->x() - paintLeft, paintWidth - width + 2) << "kept to the rows' right edge";

    QListWidgetItem *blue = list->findItems("clBlue", Qt::MatchExactly).value(0);
    ASSERT_NE(blue, nullptr);
    list->scrollToItem(blue);
    // A click on an item closes the list and commits at once: FillColor is the only commit, and
    // the edit shows the new name.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(blue).center());
    EXPECT_FALSE(form.PopupListBox->isVisible());
    EXPECT_EQ(modified, QList<int> { row("FillColor") });
    EXPECT_EQ(form.RowValue(row("FillColor")).toInt(), int(clBlue));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("clBlue"));

    form.SelectRow(row("FrameStyle"));
    QTest::mouseClick(form.ComboBtn, Qt::LeftButton);
    EXPECT_EQ(list->count(), 3);
    // FrameStyle holds 1, so psDash is marked.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("psDash"));
    form.SelectRow(row("Left"));
    // Selecting another row closes the list and hides the combo panel.
    EXPECT_FALSE(form.PopupListBox->isVisible()) << "another row closes the list";
    EXPECT_FALSE(form.ComboPanel->isVisible());
}

TEST_F(EditorsInspector, DoubleClickCyclesTheValueAndCommitsIt)
{
    fillRows();
    form.SelectRow(row("Visible"));
    // A double-click on a Boolean row flips it and commits the change.
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    EXPECT_EQ(form.RowText(row("Visible")), QStringLiteral("False"));
    EXPECT_EQ(modified, QList<int> { row("Visible") });

    form.SelectRow(row("FrameStyle"));
    // The enum cycles through its codes in order and wraps: from psDash (1) it goes to psDot,
    // psSolid and then psDash again.
    for (const char *expected : { "psDot", "psSolid", "psDash" }) {
        QTest::mouseDClick(form.Edit1, Qt::LeftButton);
        EXPECT_EQ(form.RowText(row("FrameStyle")), QLatin1String(expected));
    }

    // This enum has no codes, so it cycles by name, and the last name wraps to the first.
    form.AddProperty("Align", Variant("alNone"), {}, Variant::Null(), { "alNone", "alTop", "alBottom" }, frdtEnum);
    form.ItemsChanged();
    form.SelectRow(row("Align"));
    form.Edit1->setText("alBottom");
    form.CommitText("alBottom");
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    EXPECT_EQ(form.RowText(row("Align")), QStringLiteral("alNone")) << "the first name follows the last";

    // The fake colour dialog answers in queue order: first a colour, then a cancel.
    dialogs.answerColor(QColor(0x12, 0x34, 0x56));
    dialogs.answerColor(std::nullopt);
    form.SelectRow(row("FillColor"));
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    // QColor(0x12, 0x34, 0x56) is stored with red in the low byte, so it shows as $563412.
    EXPECT_EQ(form.RowText(row("FillColor")), QStringLiteral("$563412"));
    const int commits = int(modified.size());
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    EXPECT_EQ(form.RowText(row("FillColor")), QStringLiteral("$563412")) << "a cancelled colour dialog";
    EXPECT_EQ(modified.size(), commits);

    form.SelectRow(row("Left"));
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    EXPECT_EQ(modified.size(), commits) << "a number is not cycled";

    // A click on the row followed at once by a press in the edit box counts as a double-click, once.
    form.SelectRow(row("Visible"));
    const QString before = form.RowText(row("Visible"));
    // The clock jumps 5000 ms so earlier clicks are long past. A click on the row's name area at x
    // = 10, followed 100 ms later by a press in the edit box, counts as one double-click and flips
    // the value.
    clock.advance(5000);
    QTest::mouseClick(form.PaintBox1, Qt::LeftButton, {}, rowPoint(row("Visible"), 10));
    clock.advance(100);
    QTest::mouseClick(form.Edit1, Qt::LeftButton);
    EXPECT_NE(form.RowText(row("Visible")), before);
    // The real double-click that ends that press is not counted again, so the value does not flip
    // back.
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    EXPECT_NE(form.RowText(row("Visible")), before) << "the double-click that press began is not counted again";
    clock.advance(5000);
    QTest::mouseClick(form.Edit1, Qt::LeftButton);
    EXPECT_NE(form.RowText(row("Visible")), before) << "a press long after the row click is a plain click";
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    // After a plain click long past the row click, a real double-click flips the value back to
    // what it was.
    EXPECT_EQ(form.RowText(row("Visible")), before);
}

TEST_F(EditorsInspector, TheEditorButtonRunsTheRowsEditorOnTheObject)
{
    fillRows();
    // The Memo row's editor runs on CurrentObject.
    TfrMemoView memo;
    form.CurrentObject = &memo;
    form.SelectRow(row("Memo"));
    ASSERT_TRUE(form.EditPanel->isVisible());
    EXPECT_FALSE(form.ComboPanel->isVisible());
    EXPECT_TRUE(form.Edit1->isReadOnly()) << "an editor property without text is not typed into";
    // The editor button's panel reaches the paint box's right edge, and the edit is read-only
    // because the row's text is only a label.
    EXPECT_EQ(form.EditPanel->geometry().right(), form.PaintBox1->width() - 1);
    QTest::mouseClick(form.EditBtn, Qt::LeftButton);
    key(Qt::Key_Return);
    QTest::mouseDClick(form.Edit1, Qt::LeftButton);
    // The editor runs on the button, on Return and on a double-click; each run receives the memo,
    // and none of them commits.
    EXPECT_EQ(edited, (QList<TfrView *> { &memo, &memo, &memo }));
    EXPECT_TRUE(modified.isEmpty());

    // With no current object, the editor receives nullptr.
    form.CurrentObject = nullptr;
    QTest::mouseClick(form.EditBtn, Qt::LeftButton);
    EXPECT_EQ(edited.last(), nullptr) << "several objects: the editor works on the designer's selection";

    form.SelectRow(row("Name"));
    EXPECT_FALSE(form.EditPanel->isVisible());
    EXPECT_FALSE(form.Edit1->isReadOnly());
}

TEST_F(EditorsInspector, APageScriptIsEditedThroughItsInspectorEditor)
{
    // TfrPage registers its own property records, and the OnBeforePrint record supplies the row's
    // editor, enum data and type.
    TfrPage page(9, 0, 0, DefaultBin, 0);
    page.Script = QStringList { "begin", "end" };
    page.RegisterProperties();
    const TfrPropRec *rec = page.FindPropRec("OnBeforePrint");
    ASSERT_NE(rec, nullptr);
    TfrMemoView selected;
    // The hook stands in for the memo editor. It must not receive the unrelated memo, and the
    // script it writes must end up in the page's Script, which is where the inspector's current
    // object is.
    frEngine().MemoEditorHook = [&selected](TfrView *view) {
        ASSERT_NE(view, &selected);
        view->Script = QStringList { "PROGRESS := 'Ready';" };
    };
    form.ClearProperties();
    form.AddProperty(
        rec->PropName, Variant("(OnBeforePrint)"), rec->PEditor, rec->EnumValues, rec->Enum, rec->PropType);
    form.CurrentObject = &page;
    form.ObjectName = "Page1";
    form.ItemsChanged();
    QTest::mouseClick(form.EditBtn, Qt::LeftButton);
    EXPECT_EQ(page.Script, QStringList { "PROGRESS := 'Ready';" });
}

TEST_F(EditorsInspector, ARefillKeepsTheSamePropertySelectedAndTheObjectComboFollows)
{
    QStringList asked;
    // OnGetObjects counts each time the object list is fetched and returns the names unsorted.
    form.OnGetObjects = [&asked](QStringList &items) {
        asked << "list";
        items << "Memo2"
              << "Memo1"
              << "Page1";
    };
    QStringList chosen;
    form.OnSelectionChanged = [&chosen](const QString &name) { chosen << name; };
    TfrMemoView memo;
    form.CurrentObject = &memo;
    form.ObjectName = "Memo1";
    fillRows();
    form.SelectRow(row("Name"));
    EXPECT_EQ(form.CB1->currentText(), QStringLiteral("Memo1"));
    // The combo sorts the names, so Memo1 comes first.
    EXPECT_EQ(form.CB1->itemText(0), QStringLiteral("Memo1")) << "sorted";

    form.ObjectName = "Memo2";
    fillRows();
    // A refill keeps the row with the same name selected, and the combo moves to the new object
    // name after fetching the list again.
    EXPECT_EQ(form.RowName(form.ItemIndex()), QStringLiteral("Name"));
    EXPECT_EQ(form.CB1->currentText(), QStringLiteral("Memo2"));
    EXPECT_EQ(asked.size(), 2);
    // A refill for the object the combo already shows does not fetch the list.
    fillRows();
    EXPECT_EQ(asked.size(), 2) << "the combo already shows the object";
    // As many objects as before, one of them renamed.
    form.OnGetObjects = [](QStringList &items) {
        items << "Memo3"
              << "Memo1"
              << "Page1";
    };
    form.ObjectName = "Memo3";
    // The list still has three names, but it is fetched again and Memo2 drops out, so a rename is
    // noticed even when the count is unchanged.
    fillRows();
    EXPECT_EQ(form.CB1->currentText(), QStringLiteral("Memo3"));
    EXPECT_EQ(form.CB1->findText("Memo2"), -1) << "the old name is gone from the list";

    form.ClearProperties();
    form.AddProperty("Type", Variant(0), {}, codes({ 0, 1 }), { "ptReport", "ptDialog" }, frdtEnum);
    form.ItemsChanged();
    // The new rows have no Name row, so row 0 is selected.
    EXPECT_EQ(form.ItemIndex(), 0) << "a name the rows lack selects the first row";

    // Activating an entry reports its name through OnSelectionChanged. Focus returns to the edit
    // box if the window is active.
    form.CB1->activated(form.CB1->findText("Page1"));
    EXPECT_EQ(chosen, QStringList { "Page1" });
    EXPECT_TRUE(form.Edit1->hasFocus() || !form.isActiveWindow());

    form.Disabled = true;
    // While Disabled, ItemsChanged hides the editors, clears the combo, and CommitText records
    // nothing.
    form.ItemsChanged();
    EXPECT_FALSE(form.Edit1->isVisible());
    EXPECT_FALSE(form.ComboPanel->isVisible());
    EXPECT_EQ(form.CB1->currentIndex(), -1);
    form.CommitText("ptDialog");
    EXPECT_TRUE(modified.isEmpty()) << "nothing is edited while disabled";
    form.Disabled = false;
    form.ItemsChanged();
    EXPECT_TRUE(form.Edit1->isVisible());
}

TEST_F(EditorsInspector, TheSplitterFollowsTheMouseAndTheSelectedRowScrollsIntoView)
{
    fillRows();
    form.SelectRow(0);
    // This y lies inside the fourth row, so the test can check that the drag does not select it.
    const int y = form.RowHeight() * 3 + 2;
    QTest::mouseMove(form.PaintBox1, QPoint(form.SplitPos + 1, y));
    EXPECT_EQ(form.PaintBox1->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(form.PaintBox1, Qt::LeftButton, {}, QPoint(form.SplitPos + 1, y));
    // The move event is built with the left button held, because the drag is followed only while
    // the button is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, y), form.PaintBox1->mapToGlobal(QPointF(120, y)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.PaintBox1, &move);
    QTest::mouseRelease(form.PaintBox1, Qt::LeftButton, {}, QPoint(120, y));
    EXPECT_EQ(form.SplitPos, 120);
    // The edit box follows the splitter and stays two pixels to its right.
    EXPECT_EQ(form.Edit1->x(), 122);
    EXPECT_EQ(form.ItemIndex(), 0) << "dragging the splitter selects no row";

    // A click at x = 20, in the name column, selects the clicked row.
    QTest::mouseClick(form.PaintBox1, Qt::LeftButton, {}, rowPoint(row("Left"), 20));
    EXPECT_EQ(form.ItemIndex(), row("Left"));

    form.ClearProperties();
    for (int i = 0; i < 60; ++i)
        form.AddProperty(
            QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), Variant(i), {}, Variant::Null(), {}, frdtInteger);
    form.ItemsChanged();
    QScrollBar *bar = form.Box->verticalScrollBar();
    form.SelectRow(59);
    // Selecting the last row scrolls just far enough to put its bottom at the viewport's bottom.
    EXPECT_EQ(bar->value() + form.Box->viewport()->height(), 60 * form.RowHeight()) << "the last row at the bottom";
    form.SelectRow(3);
    // Selecting an earlier row scrolls it to the top, and one scroll step is one row.
    EXPECT_EQ(bar->value(), 3 * form.RowHeight());
    EXPECT_EQ(bar->singleStep(), form.RowHeight());
}

TEST_F(EditorsInspector, ACaptionDoubleClickRollsTheWindowUpAndShowingItUnrollsIt)
{
    fillRows();
    int heightChanges = 0;
    form.OnHeightChanged = [&heightChanges](QObject *) { ++heightChanges; };
    const int created = 320;
    // A non-client double-click event acts as a double-click on the title bar.
    auto captionDoubleClick = [this] {
        QMouseEvent e(QEvent::NonClientAreaMouseButtonDblClick, QPointF(10, -5), QPointF(110, 95), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &e);
    };
    captionDoubleClick();
    // Rolling up sets the height to 0 and hides the object combo; each roll or unroll calls
    // OnHeightChanged once.
    EXPECT_EQ(form.height(), 0);
    EXPECT_FALSE(form.CB1->isVisible());
    captionDoubleClick();
    EXPECT_EQ(form.height(), created) << "the height the window had when it was made";
    EXPECT_TRUE(form.CB1->isVisible());
    EXPECT_EQ(heightChanges, 2);

    captionDoubleClick();
    // ShowInspector unrolls a rolled window, which adds a roll and an unroll to the count.
    form.ShowInspector();
    EXPECT_EQ(form.height(), created);
    EXPECT_TRUE(form.CB1->isVisible());
    EXPECT_EQ(heightChanges, 4);
    form.ShowInspector();
    EXPECT_EQ(heightChanges, 4) << "an unrolled window is only shown";
}

TEST_F(EditorsInspector, TranslatedNamesShowWhenSwitchedOn)
{
    TfrLocale &locale = CurrentLocale();
    // The handler is used only while the form is constructed and is cleared right after, yet the
    // captions are translated later, so the translations are read when the form is built.
    locale.OnLocalize = [](int id, QString &text) {
        const char *entries[] = { "Left=Слева", "Memo=", "NoEquals", "Name=Имя=объекта" };
        if (id >= 58001 && id < 58001 + 4)
            text = QString::fromUtf8(entries[id - 58001]);
        if (id == 58006)
            text = "Visible=Видимый"; // after the first empty entry: never read
    };
    TfrInspForm translated;
    locale.OnLocalize = nullptr;
    translated.AddProperty("Left", Variant(1), {}, Variant::Null(), {}, frdtInteger);
    translated.AddProperty("Memo", Variant(""), {}, Variant::Null(), {}, frdtString);
    translated.AddProperty("Name", Variant(""), {}, Variant::Null(), {}, frdtString);
    translated.AddProperty("Visible", Variant(true), {}, Variant::Null(), {}, frdtBoolean);
    EXPECT_EQ(translated.RowCaption(0), QStringLiteral("Left")) << "untranslated while switched off";
    locale.LocalizedPropNames = true;
    // Translations are matched by property name, not by row. The text before the first '=' is the
    // name and the rest is the caption, so "Name=Имя=объекта" gives "Имя=объекта". "Memo=" has an
    // empty caption and keeps the name, and an entry without '=' is ignored.
    const QStringList captions { translated.RowCaption(0), translated.RowCaption(1), translated.RowCaption(2),
        translated.RowCaption(3) };
    // The switch is reset right after reading, so the global locale does not leak into later
    // tests.
    locale.LocalizedPropNames = false;
    EXPECT_EQ(captions, (QStringList { "Слева", "Memo", "Имя=объекта", "Visible" }));
}

TEST_F(EditorsInspector, AtItsPictureSizeEveryRowIsShownAndTheSelectedOneIsEditedInPlace)
{
    TfrMemoView memo;
    form.CurrentObject = &memo;
    form.ObjectName = "Memo1";
    form.OnGetObjects = [](QStringList &items) {
        items << "Memo1"
              << "Page1";
    };
    // All six rows of a text object are filled, with the Memo1 object current and listed in the
    // combo.
    fillRows();
    form.SelectRow(row("Left"));
    ASSERT_EQ(form.size(), QSize(240, 300)) << "the picture's size";
    // Pending layout events are sent before the geometry is measured.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(form.CB1->currentText(), QStringLiteral("Memo1"));
    EXPECT_EQ(form.Box->verticalScrollBar()->maximum(), 0) << "all six rows are shown without scrolling";
    ASSERT_TRUE(form.Edit1->isVisible());
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("40"));
    // The edit box is mapped into viewport coordinates and must lie inside the Left row's band,
    // right of the splitter, and within the visible viewport.
    const QRect edit(form.Edit1->mapTo(form.Box->viewport(), QPoint(0, 0)), form.Edit1->size());
    const QRect leftRow(0, row("Left") * form.RowHeight(), form.Box->viewport()->width(), form.RowHeight());
    EXPECT_TRUE(leftRow.contains(edit)) << "the value is edited on its own row";
    EXPECT_GT(edit.left(), form.SplitPos) << "right of the names";
    EXPECT_TRUE(form.Box->viewport()->rect().contains(edit));
    // The screenshot is taken only after the in-place edit is confirmed to lie inside its row.
    tarvik::test::SaveScreenshot(&form, "designer-inspector", QSize(240, 300));
}

} // namespace
