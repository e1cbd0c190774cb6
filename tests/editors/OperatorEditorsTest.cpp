// What an operator reads in the edit controls: a date as every other date of the program, in the settings' short
// date format; a combo and its drop-down list as wide as their longest item.
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DBLookupGridsEh.h"
#include "EditControlsSupport.h"
#include "FormatSettings.h"
#include "LookupControlsSupport.h"

#include <QLayout>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

using tarvik::test::EditorTable;
using tarvik::test::EditorWindow;
using tarvik::test::LookupList;

namespace {

// The room a line edit leaves for its text, as the edit lays its text out.
int textRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
}

bool fits(const QLineEdit *edit, const QString &text)
{
    return edit->fontMetrics().horizontalAdvance(text) + 1 <= textRoom(edit);
}

// A window whose layout gives each control the width it asks for and no more.
struct Snug
{
    EditorWindow w;
    Snug() { w.window.layout()->setSizeConstraint(QLayout::SetFixedSize); }
};

const QString LongItem = QStringLiteral("Повторное подключение КТВ");

} // namespace

TEST(OperatorDateEdit, ADateReadsAsTheShortDateFormatWritesIt)
{
    struct Case
    {
        const char *shortFormat;
        char separator;
        const char *shown;
    };
    const Case cases[] = {
        { "dd.MM.yyyy", '/', "05.01.2027" },
        { "dd/MM/yyyy", '/', "05/01/2027" },
        { "dd/MM/yyyy", '-', "05-01-2027" },
        { "yyyy-MM-dd", '/', "2027-01-05" },
        { "MM/dd/yy", '/', "01/05/27" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shortFormat);
        FormatSettingsScope scope;
        FormatSettings().ShortDateFormat = QString::fromLatin1(c.shortFormat);
        FormatSettings().DateSeparator = QLatin1Char(c.separator);
        EditorTable data;
        data.table.Edit();
        data.field("PAID")->SetValue(QDateTime(QDate(2027, 1, 5), QTime(0, 0)));
        data.table.Post();
        TDBDateTimeEditEh edit;
        edit.SetDataSource(&data.source);
        edit.SetDataField(QStringLiteral("PAID"));
        EXPECT_EQ(edit.EditText(), QString::fromLatin1(c.shown));
    }
}

// Typed with either the date separator or the character the layout parts its elements with, a day and a month
// are the day and the month.
TEST(OperatorDateEdit, EitherSeparatorKeyMovesToTheNextElement)
{
    for (const char *keys : { "3/12", "3.12", "31.12", "31/12" }) {
        SCOPED_TRACE(keys);
        FakeClock clock { QDateTime(QDate(2026, 6, 10), QTime(9, 0)) };
        FormatSettingsScope scope;
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings().DateSeparator = QLatin1Char('/');
        EditorTable data;
        EditorWindow w;
        auto *edit = new TDBDateTimeEditEh(&w.window);
        w.window.layout()->addWidget(edit);
        edit->SetDataSource(&data.source);
        edit->SetDataField(QStringLiteral("PAID"));
        ASSERT_TRUE(EditorWindow::focus(edit));
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QString::fromLatin1(keys));
        ASSERT_TRUE(w.leave());
        EXPECT_EQ(data.field("PAID")->AsDateTime().date().month(), 12);
        EXPECT_EQ(data.field("PAID")->AsDateTime().date().year(), 2026);
    }
}

// The short date format changed while the program runs (the period dialog sets its own) shows in an editor the
// next time it is entered.
TEST(OperatorDateEdit, AnEditorTakesANewShortDateFormatWhenEntered)
{
    FormatSettingsScope scope;
    EditorTable data;
    EditorWindow w;
    auto *edit = new TDBDateTimeEditEh(&w.window);
    w.window.layout()->addWidget(edit);
    data.table.Edit();
    data.field("PAID")->SetValue(QDateTime(QDate(2027, 1, 5), QTime(0, 0)));
    data.table.Post();
    edit->SetDataSource(&data.source);
    edit->SetDataField(QStringLiteral("PAID"));
    EXPECT_EQ(edit->EditText(), QStringLiteral("05.01.2027"));
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    ASSERT_TRUE(EditorWindow::focus(edit));
    EXPECT_EQ(edit->EditText(), QStringLiteral("05/01/2027"));
}

TEST(OperatorCombos, AComboOfItemsIsAsWideAsItsLongestItemAndSoIsItsList)
{
    Snug s;
    auto *combo = new TDBComboBoxEh(&s.w.window);
    s.w.window.layout()->addWidget(combo);
    combo->SetItems({ QStringLiteral("ТВ"), LongItem, QStringLiteral("Отключение") });
    ASSERT_GT(combo->fontMetrics().horizontalAdvance(LongItem) + 1, textRoom(new QLineEdit(&s.w.window)))
        << "an item longer than a plain edit shows";
    QApplication::sendPostedEvents();
    s.w.window.layout()->activate();
    combo->SetText(LongItem);
    EXPECT_TRUE(fits(combo, LongItem)) << combo->width();

    ASSERT_TRUE(EditorWindow::focus(combo));
    combo->DropDown();
    ASSERT_TRUE(combo->ListDropped());
    QListWidget *list = combo->ListBox();
    EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(LongItem) + 4);
    combo->CloseUp(false);
}

TEST(OperatorCombos, ALookupComboIsAsWideAsTheLongestTextOfItsListAndSoIsItsDropDown)
{
    // More records than the drop-down shows at once: its scroll bar takes room of its own.
    QStringList names { QStringLiteral("ТВ") };
    for (int i = 0; i < 9; ++i)
        names << QStringLiteral("Пакет %1").arg(i);
    names << QStringLiteral("Переподключение КТВ");
    LookupList list(names);
    Snug s;
    auto *combo = new TDBLookupComboboxEh(&s.w.window);
    s.w.window.layout()->addWidget(combo);
    combo->SetListSource(&list.source);
    combo->SetKeyField(QStringLiteral("ID"));
    combo->SetListField(QStringLiteral("NAME"));
    QApplication::sendPostedEvents();
    s.w.window.layout()->activate();
    combo->SetKeyValue(names.size());
    const QString longest = names.last();
    ASSERT_EQ(combo->EditText(), longest);
    EXPECT_TRUE(fits(combo, longest)) << combo->width();

    ASSERT_TRUE(EditorWindow::focus(combo));
    combo->DropDown();
    TPopupDataGridEh *grid = combo->DropDownGrid();
    ASSERT_TRUE(grid && grid->isVisible());
    EXPECT_GE(grid->Columns()[0]->Width(), grid->Metrics().TextWidth(grid->Columns()[0]->Font(), longest) + 4);
    combo->CloseUp(false);

    // A list that grows asks for more room.
    list.table.Append();
    list.table.FieldByName(QStringLiteral("ID"))->SetValue(99);
    list.table.FieldByName(QStringLiteral("NAME"))->SetValue(QStringLiteral("Переподключение ЦТВ+"));
    list.table.Post();
    EXPECT_GT(combo->sizeHint().width(), combo->width());
}
