// The expression builder and its function, argument and variable dialogs.
#include "EditorsReportData.h"

#include "FR_Locale.h"
#include "ReportFunctions.h"

#include "Screenshot.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Each case pairs a name with what BracketIfNeeded must return. A name made only of ASCII letters,
// digits, points and underscores comes back unchanged, and so does the empty name. Anything else
// is wrapped in square brackets: a space, a quote, '#', '-', Cyrillic letters, or a non-ASCII
// Latin letter such as 'ß'.
TEST(EditorsExpressionNames, OnlyNamesOfPointsDigitsLatinLettersAndUnderscoresStayBare)
{
    const struct
    {
        QString name, expected;
    } cases[] = {
        { "DATE", "DATE" },
        { "Table1.Field1", "Table1.Field1" },
        { "sum_1", "sum_1" },
        { "", "" },
        { "Customers.\"Name\"", "[Customers.\"Name\"]" },
        { "My Var", "[My Var]" },
        { "Итого", "[Итого]" },
        { "PAGE#", "[PAGE#]" },
        { "a-b", "[a-b]" },
        { "straße", "[straße]" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(BracketIfNeeded(c.name), c.expected) << c.name.toStdString();
}

// The fixture builds on the report data set up by EditorsReportData and shows one expression
// builder before each test.
class EditorsExpression : public EditorsReportData
{
protected:
    void SetUp() override
    {
        EditorsReportData::SetUp();
        form.show();
        // The window must be exposed before the tests send clicks and keys or ask about focus and
        // visibility, so SetUp stops the test if it never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QString memo() const { return form.ExprMemo->toPlainText(); }
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    // The form is a member, so it is built with the fixture before SetUp runs and is destroyed
    // after the test.
    TfrExprForm form;
};

// The operator buttons come in a fixed order, and a click puts the operator and a trailing space
// in place of the current selection.
TEST_F(EditorsExpression, OperatorButtonsReplaceTheSelectionAndEscapeCancels)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Вставка выражения"));
    QStringList captions;
    for (TfrSpeedButton *b : form.OperatorButtons)
        captions << b->Caption();
    EXPECT_EQ(captions, QStringList({ "+", "-", "*", "/", "=", "<>", ">", "<", ">=", "<=", "And", "Or", "Not" }));

    form.ExprMemo->setPlainText("A B");
    // With the anchor at 2 and the position at 3, only the "B" of "A B" is selected, so the first
    // click turns it into "A And ".
    QTextCursor cursor = form.ExprMemo->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    form.ExprMemo->setTextCursor(cursor);
    click(form.findChild<TfrSpeedButton *>("frSpeedButton11"));
    EXPECT_EQ(memo(), QStringLiteral("A And "));
    // Nothing is selected now, so "<> " is simply added at the cursor after "And ".
    click(form.findChild<TfrSpeedButton *>("frSpeedButton6"));
    EXPECT_EQ(memo(), QStringLiteral("A And <> "));
    EXPECT_TRUE(form.ExprMemo->hasFocus()) << "typing goes on in the expression";

    // Escape closes the builder as a rejection: it is hidden and its result is Rejected.
    QTest::keyClick(form.ExprMemo, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(EditorsExpression, AChosenFieldEntersInSquareBrackets)
{
    // The first lambda recognises the modal dialog to answer and the second acts on it; ran() is
    // checked after the click that opens the dialog.
    ModalAnswer answer([] { return activeModal<TfrFieldsForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrFieldsForm>();
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Вставка поля БД"));
            EXPECT_EQ(texts(f->DatasetsLB), QStringList({ "Customers", "Orders" }));
            EXPECT_EQ(texts(f->FieldsLB), QStringList({ "ID", "Name" })) << "the first dataset's fields";
            clickRow(f->FieldsLB, "Name");
            f->Button1->click();
        });
    form.ExprMemo->setPlainText("1 + ");
    form.ExprMemo->moveCursor(QTextCursor::End);
    click(form.InsDBBtn);
    ASSERT_TRUE(answer.ran());
    // The chosen field enters as dataset name, point and quoted field name, and it is bracketed
    // because the quotes are outside the bare set of BracketIfNeeded.
    EXPECT_EQ(memo(), QStringLiteral("1 + [Customers.\"Name\"]"));

    // The second round picks ID but leaves with Button2, and the expression must stay as it was.
    ModalAnswer cancel([] { return activeModal<TfrFieldsForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrFieldsForm>();
            clickRow(f->FieldsLB, "ID");
            f->Button2->click();
        });
    click(form.InsDBBtn);
    ASSERT_TRUE(cancel.ran());
    EXPECT_EQ(memo(), QStringLiteral("1 + [Customers.\"Name\"]"));
}

// The function dialog opens on an expanded root item whose list holds every installed function;
// choosing a category narrows the list, and choosing a function shows its syntax and description.
TEST_F(EditorsExpression, FunctionsAreListedByCategoryWithTheirSyntax)
{
    ModalAnswer answer([] { return activeModal<TfrFuncForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrFuncForm>();
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Доступные функции"));
            QTreeWidgetItem *root = f->Tree1->topLevelItem(0);
            EXPECT_EQ(root->text(0), QStringLiteral("Все функции"));
            EXPECT_EQ(f->Tree1->currentItem(), root);
            EXPECT_TRUE(root->isExpanded());
            // The expected count comes from the engine's installed functions, so the check follows
            // whatever the engine registers.
            EXPECT_EQ(f->FuncLB->count(), int(frEngine().InstalledFunctions().Items().size()));
            EXPECT_EQ(f->FuncLB->currentRow(), 0);

            // The category is found by its text, so the order of the root's children does not
            // matter.
            QTreeWidgetItem *aggregates = nullptr;
            for (int i = 0; i < root->childCount(); ++i)
                if (root->child(i)->text(0) == QStringLiteral("Агрегатные"))
                    aggregates = root->child(i);
            ASSERT_NE(aggregates, nullptr);
            f->Tree1->setCurrentItem(aggregates);
            EXPECT_EQ(texts(f->FuncLB), QStringList({ "AVG", "COUNT", "MAX", "MIN", "SUM" }));
            clickRow(f->FuncLB, "COUNT");
            EXPECT_EQ(f->FuncLabel->text(), QStringLiteral("COUNT(<ИмяБэнда>)"));
            EXPECT_EQ(f->DescrLabel->text(), QStringLiteral("Возвращает количество строк данных бэнда <ИмяБэнда>. "));
            // Button2 closes the dialog without inserting anything, which is why the expression
            // stays empty.
            f->Button2->click();
        });
    click(form.InsFuncBtn);
    ASSERT_TRUE(answer.ran());
    EXPECT_EQ(memo(), QString()) << "cancelled";
}

TEST_F(EditorsExpression, AFunctionIsInsertedAsACallWithTheArgumentsItsSyntaxAllows)
{
    // Each case names a function, the arguments typed for it, how many argument edits are enabled,
    // and the exact text inserted. Empty edits add nothing: SUM enables three edits but gets only
    // "[Total]" and ends as "SUM([Total])". Two arguments are joined with ", ". PAGE# needs no
    // argument dialog and goes in bracketed because '#' is not bare.
    const struct
    {
        QString function;
        QStringList arguments; // typed into the argument edits
        int enabledEdits; // 0: no argument dialog
        QString inserted;
    } cases[] = {
        { "FORMATDATETIME", { "'dd.mm.yyyy'", "[DATE]" }, 2, "FORMATDATETIME('dd.mm.yyyy', [DATE])" },
        { "SUM", { "[Total]" }, 3, "SUM([Total])" },
        { "TRUE", {}, 0, "TRUE" },
        { "PAGE#", {}, 0, "[PAGE#]" },
    };
    for (const auto &c : cases) {
        // The expression is cleared each round, so the inserted text is compared on its own.
        form.ExprMemo->clear();
        ModalAnswer choose([] { return activeModal<TfrFuncForm>() != nullptr; },
            [&c] {
                auto *f = activeModal<TfrFuncForm>();
                clickRow(f->FuncLB, c.function);
                f->Button1->click();
            });
        // Both answers are armed before the click. The argument answer runs only if that dialog
        // appears, and the test checks this against enabledEdits.
        ModalAnswer arguments([] { return activeModal<TfrFuncArgForm>() != nullptr; },
            [&c] {
                auto *f = activeModal<TfrFuncArgForm>();
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Аргументы функции"));
                EXPECT_EQ(f->Label2->text(), QStringLiteral("Аргумент &2"));
                EXPECT_TRUE(f->FuncLabel->text().startsWith(c.function + u'('));
                const TfrComboEdit *edits[] = { f->ArgEdit1, f->ArgEdit2, f->ArgEdit3 };
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(edits[i]->isEnabled(), i < c.enabledEdits) << c.function.toStdString() << " " << i;
                // Only the listed arguments are typed; the remaining edits stay empty.
                for (int i = 0; i < int(c.arguments.size()); ++i)
                    QTest::keyClicks(edits[i]->lineEdit(), c.arguments[i]);
                f->Button1->click();
            });
        click(form.InsFuncBtn);
        ASSERT_TRUE(choose.ran()) << c.function.toStdString();
        EXPECT_EQ(arguments.ran(), c.enabledEdits > 0) << c.function.toStdString();
        EXPECT_EQ(memo(), c.inserted) << c.function.toStdString();
    }
}

TEST_F(EditorsExpression, AnArgumentCanBeBuiltInANestedBuilder)
{
    // Three dialogs open in turn: the function list, the argument dialog, and, from the argument
    // edit's button, a fresh nested builder whose accepted text becomes the argument.
    ModalAnswer choose([] { return activeModal<TfrFuncForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrFuncForm>();
            clickRow(f->FuncLB, "UPPERCASE");
            f->Button1->click();
        });
    ModalAnswer nested([] { return activeModal<TfrExprForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrExprForm>();
            EXPECT_TRUE(f->ExprMemo->toPlainText().isEmpty()) << "a fresh builder";
            QTest::keyClicks(f->ExprMemo, "[Name]");
            f->Button1->click();
        });
    ModalAnswer arguments([] { return activeModal<TfrFuncArgForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrFuncArgForm>();
            EXPECT_EQ(f->ArgEdit1->ButtonHint(), QStringLiteral("Вставить выражение"));
            // The nested builder is answered during this click, so the edit already holds its text
            // on the next line.
            QTest::mouseClick(f->ArgEdit1->Button(), Qt::LeftButton);
            EXPECT_EQ(f->ArgEdit1->currentText(), QStringLiteral("[Name]"));
            f->Button1->click();
        });
    click(form.InsFuncBtn);
    ASSERT_TRUE(nested.ran());
    EXPECT_EQ(memo(), QStringLiteral("UPPERCASE([Name])"));
}

TEST_F(EditorsExpression, VariablesComeFromTheDictionaryAndTheSystemCategory)
{
    // A dictionary entry whose name starts with a space acts as a category heading. The list shows
    // it without the space, and the variables added after it are listed under it. The system
    // category comes last.
    TfrVariables &variables = report.Dictionary().Variables;
    variables.SetValue(" Суммы", Variant(QString()));
    variables.SetValue("Итого", Variant(QString()));
    variables.SetValue("Налог", Variant(QString()));

    ModalAnswer dictionary([] { return activeModal<TfrVarForm>() != nullptr; },
        [] {
            auto *f = activeModal<TfrVarForm>();
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Переменные"));
            EXPECT_EQ(texts(f->CategoryLB), QStringList({ "Суммы", "Системные переменные" }));
            EXPECT_EQ(f->CategoryLB->currentRow(), 0);
            EXPECT_EQ(texts(f->VarLB), QStringList({ "Итого", "Налог" }));
            clickRow(f->VarLB, "Итого");
            f->Button1->click();
        });
    click(form.InsVarBtn);
    ASSERT_TRUE(dictionary.ran());
    // Итого is inserted in brackets because Cyrillic letters are not bare.
    EXPECT_EQ(memo(), QStringLiteral("[Итого]"));

    const struct
    {
        // With an empty entry no row is clicked, and accepting still gives PAGE#. The last case is
        // cancelled, so VarName stays empty.
        QString entry; // empty: none selected
        bool ok;
        QString varName;
    } system[] = {
        { "", true, "PAGE#" },
        { "Дата", true, "DATE" },
        { "Всего страниц", true, "TOTALPAGES" },
        { "Line through#", false, "" },
    };
    for (const auto &s : system) {
        // The remembered category is cleared so each dialog starts fresh. After exec it holds the
        // system category, whether the dialog was accepted or cancelled.
        LastVarCategory.clear();
        TfrVarForm dialog;
        // The dialog is a local run with exec, so the answer recognises it by identity instead of
        // by type.
        ModalAnswer answer([&dialog] { return QApplication::activeModalWidget() == &dialog; },
            [&dialog, &s] {
                clickRow(dialog.CategoryLB, "Системные переменные");
                EXPECT_EQ(texts(dialog.VarLB),
                    QStringList({ "Страница", "Дата", "Время", "Строка", "Line through#", "Колонка", "Current line#",
                        "Всего страниц" }));
                if (!s.entry.isEmpty())
                    clickRow(dialog.VarLB, s.entry);
                (s.ok ? dialog.Button1 : dialog.Button2)->click();
            });
        EXPECT_EQ(dialog.exec(), s.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.VarName, s.varName) << s.entry.toStdString();
        EXPECT_EQ(LastVarCategory, QStringLiteral("Системные переменные")) << "also after Cancel";
    }

    // No clear precedes this dialog, so it opens on the category remembered by the last round of
    // the loop.
    TfrVarForm reopened;
    ModalAnswer again([&reopened] { return QApplication::activeModalWidget() == &reopened; },
        [&reopened] {
            EXPECT_EQ(reopened.CategoryLB->currentItem()->text(), QStringLiteral("Системные переменные"));
            reopened.Button2->click();
        });
    reopened.exec();
    EXPECT_TRUE(again.ran());
}

TEST_F(EditorsExpression, AtItsPictureSizeTheWholeExpressionAndEveryCommandAreShown)
{
    const QString expression = "[Customers.\"Name\"] + ' ' + FORMATDATETIME('dd.mm.yyyy', [DATE])";
    form.ExprMemo->setPlainText(expression);
    // Posted events are sent on both sides of activating the layout, so pending resizes and
    // relayouts settle before the size is asserted. A layout whose minimum exceeded 400x300 would
    // make the assertion fail.
    form.resize(400, 300);
    QCoreApplication::sendPostedEvents();
    form.layout()->activate();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(form.size(), QSize(400, 300)) << "the form's layout fits the picture";

    // A scroll bar maximum of 0 means the text fits with nothing hidden.
    EXPECT_EQ(form.ExprMemo->verticalScrollBar()->maximum(), 0) << "the expression is shown whole, without scrolling";
    EXPECT_EQ(form.ExprMemo->horizontalScrollBar()->maximum(), 0);
    QList<QWidget *> commands { form.InsDBBtn, form.InsVarBtn, form.InsFuncBtn, form.Button1, form.Button2 };
    for (TfrSpeedButton *b : form.OperatorButtons)
        commands << b;
    for (QWidget *w : commands) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // Each command's rectangle is mapped into form coordinates and must lie wholly inside the
        // form.
        EXPECT_TRUE(form.rect().contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())))
            << w->objectName().toStdString() << " is cut off by the window's edge";
    }
    // The screenshot is saved only after the layout checks.
    tarvik::test::SaveScreenshot(&form, "designer-expression", QSize(400, 300));
}

} // namespace
