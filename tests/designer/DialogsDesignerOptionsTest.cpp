// The designer options: the window's settings answered, and the editor's fonts kept in the registry.
#include "DialogsFixture.h"

#include "FR_Combo.h"
#include "FR_DsOpt.h"

#include "Registry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tarvik::test::ModalAnswer;

// Registry section that `stored` reads and that the dialog writes the editor fonts into.
const QString Section = QStringLiteral("Form\\TfrReportDesigner");

class DialogsDesignerOptions : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // Each test gets its own empty storage, so a Cancel can be checked by finding the section
        // empty.
        TRegistry::useTemporaryStorage();
    }

    // The default "-" lets a missing value be told apart from an empty one.
    static QString stored(const char *ident)
    {
        return TRegIniFile(EngineRegistryKey()).ReadString(Section, QString::fromLatin1(ident), QStringLiteral("-"));
    }
    // Runs the dialog, acting on it once it is up; answers whether it was confirmed.
    bool run(TfrDesignerOptions &values, std::function<void(TfrDesOptionsForm &)> act)
    {
        // The action is registered before Execute, which blocks while the dialog is modal.
        ModalAnswer answer = whenShown<TfrDesOptionsForm>(std::move(act));
        const bool confirmed = TfrDesOptionsForm::Execute(values);
        // Fails the test when the dialog never appeared, even if Execute returned.
        EXPECT_TRUE(answer.ran());
        return confirmed;
    }
};

TEST_F(DialogsDesignerOptions, TheValuesAreShownAndAnsweredAsTheyAre)
{
    const TfrDesignerOptions cases[] = {
        { true, false, 4, true, 0, false, true, false, 5, false },
        { false, true, 8, false, 1, true, false, true, 3, true },
        { true, true, 18, true, 2, false, false, true, 4, false },
    };
    // Each set is confirmed without touching any control and must come back equal to what went in.
    for (const TfrDesignerOptions &c : cases) {
        TfrDesignerOptions values = c;
        EXPECT_TRUE(run(values, [](TfrDesOptionsForm &form) { form.Button1->click(); }));
        EXPECT_EQ(values, c) << c.GridSize;
    }

    TfrDesignerOptions values;
    values.GrayButtons = true;
    EXPECT_TRUE(run(values, [](TfrDesOptionsForm &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Опции"));
        // The box shows the opposite of GrayButtons, so clicking it below turns GrayButtons off.
        EXPECT_FALSE(form.CB3->isChecked()) << "grey buttons show as coloured buttons unchecked";
        form.RB1->click();
        form.RB8->click();
        form.RB10->click();
        form.CB3->click();
        form.CB7->click();
        form.Button1->click();
    }));
    // RB1 gave the grid step 4, RB8 units 2, and RB10 page position 3.
    EXPECT_EQ(values.GridSize, 4);
    EXPECT_EQ(values.Units, 2);
    EXPECT_EQ(values.PagePosition, 3);
    EXPECT_FALSE(values.GrayButtons);
    EXPECT_TRUE(values.LocalizedPropNames);
}

TEST_F(DialogsDesignerOptions, AStepOrPlaceOfNoChoiceShowsNoneAndIsAnsweredAsTheLastChoice)
{
    TfrDesignerOptions values;
    values.GridSize = 12;
    values.PagePosition = 0;
    EXPECT_TRUE(run(values, [](TfrDesOptionsForm &form) {
        // Step 12 and position 0 match no button, so no button in either group is checked.
        for (QRadioButton *rb : { form.RB1, form.RB2, form.RB3, form.RB9, form.RB10, form.RB11 })
            EXPECT_FALSE(rb->isChecked()) << rb->objectName().toStdString();
        form.Button1->click();
    }));
    // OK on an empty group answers its last choice: step 18 and position 4.
    EXPECT_EQ(values.GridSize, 18);
    EXPECT_EQ(values.PagePosition, 4);

    const TfrDesignerOptions before = values;
    // `values` differs from `before`, so the equality check below would notice any write by the
    // cancelled dialog.
    values.ShowGrid = !values.ShowGrid;
    TfrDesignerOptions cancelled = values;
    EXPECT_FALSE(run(cancelled, [](TfrDesOptionsForm &form) {
        form.CB1->click();
        form.Button2->click();
    }));
    EXPECT_EQ(cancelled, values) << "Cancel answers nothing";
    EXPECT_NE(before, values);
}

TEST_F(DialogsDesignerOptions, AClickOrDoubleClickOnTheLongCaptionWorksItsBox)
{
    TfrDesignerOptions values;
    values.ShowContents = false;
    EXPECT_TRUE(run(values, [](TfrDesOptionsForm &form) {
        EXPECT_EQ(form.Label1->text(), QStringLiteral("Показывать содер&жимое объекта при его перемещении"));
        // The mouse reaches the caption as the platform delivers it: through the dialog's window.
        QWindow *window = form.windowHandle();
        // The caption's centre in the dialog's coordinates, which is what the dialog's window
        // receives.
        const QPoint caption = form.Label1->mapTo(&form, form.Label1->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, caption);
        EXPECT_TRUE(form.CB6->isChecked());
        // A double click is a click and a double-click, each of which works the box.
        QTest::mouseDClick(window, Qt::LeftButton, {}, caption);
        // A double click toggles the box twice, so it stays checked; the next click unchecks it,
        // and OK answers ShowContents false.
        EXPECT_TRUE(form.CB6->isChecked());
        QTest::mouseClick(window, Qt::LeftButton, {}, caption);
        form.Button1->click();
    }));
    EXPECT_FALSE(values.ShowContents);
}

TEST_F(DialogsDesignerOptions, TheObjectsFontGreysTheTextEditorsFixedFont)
{
    TfrDesignerOptions values;
    run(values, [](TfrDesOptionsForm &form) {
        EXPECT_TRUE(form.ERB1->isChecked()) << "the default uses the object's font";
        const QList<QWidget *> text { form.Label2, form.TextFontNameCB, form.Label3, form.TextFontSizeCB };
        // While the object's font is chosen, only the text editor's font controls are disabled;
        // the script editor's stay enabled.
        for (QWidget *w : text)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        for (QWidget *w :
            std::initializer_list<QWidget *> { form.Label4, form.ScriptFontNameCB, form.Label5, form.ScriptFontSizeCB })
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        form.ERB2->click();
        for (QWidget *w : text)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        form.ERB1->click();
        for (QWidget *w : text)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        form.Button2->click();
    });
}

TEST_F(DialogsDesignerOptions, TheEditorFontsAreWrittenAsStringsOnOkOnly)
{
    TfrDesignerOptions values;
    auto change = [](TfrDesOptionsForm &form) {
        EXPECT_EQ(form.TextFontNameCB->currentText(), QStringLiteral("Arial"));
        EXPECT_EQ(form.TextFontSizeCB->currentText(), QStringLiteral("10"));
        EXPECT_EQ(form.ScriptFontNameCB->currentText(), QStringLiteral("Courier New"));
        EXPECT_EQ(form.ScriptFontSizeCB->currentText(), QStringLiteral("10"));
        form.ERB2->click();
        form.TextFontNameCB->setCurrentIndex(form.TextFontNameCB->findText(QStringLiteral("Times New Roman")));
        form.TextFontSizeCB->setEditText(QStringLiteral("14"));
        form.ScriptFontSizeCB->setEditText(QStringLiteral("12"));
    };
    EXPECT_FALSE(run(values, [&change](TfrDesOptionsForm &form) {
        change(form);
        form.Button2->click();
    }));
    // The temporary storage is empty at the start, so an empty section shows that Cancel wrote
    // nothing.
    EXPECT_TRUE(TRegIniFile(EngineRegistryKey()).ReadSection(Section).isEmpty()) << "Cancel writes nothing";

    EXPECT_TRUE(run(values, [&change](TfrDesOptionsForm &form) {
        change(form);
        form.Button1->click();
    }));
    EXPECT_EQ(stored("TextFontName"), QStringLiteral("Times New Roman"));
    EXPECT_EQ(stored("TextFontSize"), QStringLiteral("14"));
    // The script font name was not changed, yet it is still written on OK.
    EXPECT_EQ(stored("ScriptFontName"), QStringLiteral("Courier New"));
    EXPECT_EQ(stored("ScriptFontSize"), QStringLiteral("12"));
    // "0" because ERB2 was chosen instead of the object's font.
    EXPECT_EQ(stored("UseDefaultFont"), QStringLiteral("0"));

    // Opened again, the dialog shows what was written; a Cancel then leaves it.
    EXPECT_FALSE(run(values, [](TfrDesOptionsForm &form) {
        EXPECT_TRUE(form.ERB2->isChecked());
        EXPECT_EQ(form.TextFontNameCB->currentText(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(form.TextFontSizeCB->currentText(), QStringLiteral("14"));
        EXPECT_EQ(form.ScriptFontSizeCB->currentText(), QStringLiteral("12"));
        form.ERB1->click();
        form.Button2->click();
    }));
    // Clicking ERB1 and then cancelling leaves the stored choice as it was.
    EXPECT_EQ(stored("UseDefaultFont"), QStringLiteral("0"));
}

TEST_F(DialogsDesignerOptions, TheSamplesFollowTheBoxesAndASizeOfNoNumberLeavesThem)
{
    // A font name that is not installed, stored beforehand so the dialog reads it on opening.
    TRegIniFile(EngineRegistryKey())
        .WriteString(Section, QStringLiteral("ScriptFontName"), QStringLiteral("Fancy Gone"));
    TfrDesignerOptions values;
    EXPECT_TRUE(run(values, [](TfrDesOptionsForm &form) {
        EXPECT_EQ(form.SampleTextPanel->text(), QStringLiteral("AaBbАаЯя"));
        EXPECT_EQ(form.SampleTextPanel->font().pointSize(), 10);
        EXPECT_EQ(form.ScriptFontNameCB->currentText(), QStringLiteral("Fancy Gone")) << "a font not installed is kept";
        form.ERB2->click();
        form.TextFontSizeCB->setEditText(QStringLiteral("14"));
        EXPECT_EQ(form.SampleTextPanel->font().pointSize(), 14);
        form.TextFontNameCB->setCurrentIndex(form.TextFontNameCB->findText(QStringLiteral("Courier New")));
        EXPECT_EQ(form.SampleTextPanel->font().family(), QStringLiteral("Courier New"));
        form.TextFontSizeCB->setFocus();
        form.TextFontSizeCB->lineEdit()->selectAll();
        // After selectAll, typing "1" makes the size 1; the "x" leaves the sample at 1 and keeps
        // the dialog open.
        QTest::keyClicks(form.TextFontSizeCB->lineEdit(), QStringLiteral("1x"));
        EXPECT_EQ(form.SampleTextPanel->font().pointSize(), 1) << "the size typed before the x";
        EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
        form.ScriptFontSizeCB->setEditText(QStringLiteral("9"));
        EXPECT_EQ(form.SampleScriptPanel->font().pointSize(), 9);
        EXPECT_EQ(form.SampleScriptPanel->font().family(), QStringLiteral("Fancy Gone"));
        form.Button1->click();
    }));
    // The size is stored as the typed text, "1x", not as the parsed number.
    EXPECT_EQ(stored("TextFontSize"), QStringLiteral("1x")) << "written as typed";
    EXPECT_EQ(stored("ScriptFontName"), QStringLiteral("Fancy Gone"));
}

} // namespace
