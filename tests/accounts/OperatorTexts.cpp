/*
 * Finds texts that their controls cut off. Each check compares the width or height a text needs
 * with what its control has, and passes both numbers to a Findings, which keeps one formatted line
 * for each distinct shortfall. ClippedTexts checks the window title once, then walks every page
 * the user can reach with ForEachPage and sends each visible child to a check chosen by its type.
 * ClippedLists opens the drop-down of each enabled combo instead, measures the items and closes it
 * again. ForEachPage delivers posted events before each check so that layouts match the page just
 * shown, and it guards each step with QPointer because a page switch may delete the window or a
 * page control.
 */
#include "OperatorTexts.h"

#include "DBCtrlsEh.h"
#include "DBGridEh.h"
#include "DBLookupEh.h"
#include "DBLookupGridsEh.h"
#include "RowsInPlace.h"
#include "ToolCtrlsEh.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A title bar's icon and buttons and its margins take about this much beside the title.
constexpr int TitleBarRoom = 100;
// An item of a combo's list takes about this much beside its text.
constexpr int PopupItemRoom = 24;

QString nameOf(const QWidget *w)
{
    // Falls back to the class name when the object has no name, so a finding always names
    // something.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

class Findings
{
public:
    explicit Findings(const QWidget *window)
        : m_window(nameOf(window))
    {
    }

    // Records a line only when needs is greater than has, so a text of exactly the control's width
    // fits. For example, needs 120 and has 118 gives window/control: "text" (needs 120, has 118).
    void need(const QWidget *control, const QString &text, int needs, int has)
    {
        if (needs <= has)
            return;
        const QString line = m_window + QLatin1Char('/') + nameOf(control) + QStringLiteral(": \"") + text
            + QStringLiteral("\" (needs ") + QString::number(needs) + QStringLiteral(", has ") + QString::number(has)
            + QLatin1Char(')');
        // The same shortfall comes up again on every page pass, so a repeated line is dropped and
        // the order of first sight is kept.
        if (!m_lines.contains(line))
            m_lines << line;
    }
    QStringList lines() const { return m_lines; }

private:
    QString m_window;
    QStringList m_lines;
};

QString plain(const QString &text)
{
    QString shown = text;
    // Drops every '&', so a mnemonic marker never shows in a finding.
    return shown.remove(QLatin1Char('&'));
}

void checkLabel(Findings &f, QLabel *label)
{
    // A label that shows a pixmap, or has no text, has nothing to cut.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QSize need = label->minimumSizeHint();
    f.need(label, label->text(), need.width(), label->width());
    // A wrapping label grows downward rather than across, so its height is taken for its current
    // width; otherwise the one-line hint height applies.
    const int height = label->wordWrap() ? label->heightForWidth(label->width()) : need.height();
    f.need(label, label->text(), height, label->height());
}

void checkButton(Findings &f, QAbstractButton *button)
{
    if (button->text().isEmpty())
        return;
    int need = 0;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        // The button's padding for its text alone: the style widens every button with a text to a least width.
        QStyleOptionButton option;
        option.initFrom(push);
        option.features = push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        // TextShowMnemonic measures the text as it is drawn, with its '&' hidden.
        const QSize text = push->fontMetrics().size(Qt::TextShowMnemonic, push->text());
        const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
        // The style wraps the bare text-and-icon size in the button's frame and margins, which
        // leaves out the least width that sizeHint would round up to.
        need = push->style()
                   ->sizeFromContents(QStyle::CT_PushButton, &option, QSize(text.width() + icon, text.height()), push)
                   .width();
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        // An icon-only tool button draws no text, whatever text it holds.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        need = tool->sizeHint().width();
    } else if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        // The size hint of a check box or radio button already includes its indicator and the gap
        // beside it.
        need = button->sizeHint().width();
    } else {
        // No other button kind is measured.
        return;
    }
    f.need(button, plain(button->text()), need, button->width());
}

void checkTabs(Findings &f, QTabBar *tabs)
{
    // A tab holds its text and the style's space on either side of it.
    const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    // Only visible tabs are checked. For each one, the text width plus the style's tab space is
    // compared with the tab's laid-out rect.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            f.need(tabs, plain(tabs->tabText(i)),
                tabs->fontMetrics().size(Qt::TextShowMnemonic, tabs->tabText(i)).width() + space,
                tabs->tabRect(i).width());
}

void checkGroupBox(Findings &f, QGroupBox *box)
{
    if (!box->title().isEmpty())
        f.need(box, box->title(), box->fontMetrics().horizontalAdvance(plain(box->title())) + 16, box->width());
}

void checkComboBox(Findings &f, QComboBox *combo)
{
    // Only the current text is measured here; the list items are checked by checkLists while the
    // popup is open.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QSize text(combo->fontMetrics().horizontalAdvance(combo->currentText()), combo->fontMetrics().height());
    f.need(combo, combo->currentText(),
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width(), combo->width());
}

// The room the line edit under a data-aware control leaves for its text, as the edit lays its text out.
int textRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    // Builds the frame option the edit paints with, so SE_LineEditContents gives the same contents
    // rect the edit draws into.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // The text margins are taken off, then 2 px on each side.
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
}

void checkDataEdit(Findings &f, TCustomDBEditEh *edit)
{
    // A sum or a date the control only shows (a read-only field of a card) is read where it stands, as a choice is;
    // a free text may be longer than any edit, and scrolls.
    const TField *field = edit->Field();
    const bool shownValue = edit->ReadOnly() && field && field->DataType() != ftString
        && field->DataType() != ftWideString && field->DataType() != ftFixedChar && field->DataType() != ftMemo;
    const bool shownText = qobject_cast<TCustomDBLookupComboboxEh *>(edit) || qobject_cast<TCustomDBComboBoxEh *>(edit)
        || qobject_cast<TCustomDBDateTimeEditEh *>(edit) || qobject_cast<TCustomDBNumberEditEh *>(edit) || shownValue;
    // An edit whose text scrolls, or an empty one, is not checked.
    if (!shownText || edit->displayText().isEmpty())
        return;
    f.need(edit, edit->displayText(), edit->fontMetrics().horizontalAdvance(edit->displayText()) + 1, textRoom(edit));
}

void checkGrid(Findings &f, TCustomDBGridEh *grid)
{
    const int count = grid->Columns().Count();
    // Putting HasTitleRow in the loop condition skips every title when the grid has no title row.
    for (int i = 0; grid->HasTitleRow() && i < count; ++i) {
        TColumnEh *column = grid->Columns()[i];
        if (!column->Visible())
            continue;
        // A caption split by '|' stacks title levels; only the last part sits over the column
        // alone. For example, "Debt|Sum" checks "Sum".
        const QString title = column->Title().Caption().section(QLatin1Char('|'), -1);
        const int marker = column->Title().SortMarkerWidth();
        // A sort marker narrower than 3 adds nothing to the need.
        f.need(grid, title, grid->TitleTextWidth(*column) + (marker >= 3 ? marker : 0), column->Width());
    }
    ForEachRowInPlace(grid->DataSource(), [&] {
        for (int i = 0; i < count; ++i) {
            TColumnEh *column = grid->Columns()[i];
            // Cells drawn as a check box or an image hold no text, so they are skipped.
            if (!column->Visible() || column->GetCellKind() == ckCheckBoxEh || column->GetCellKind() == ckImageEh)
                continue;
            const QString text = column->GetColumnDisplayText();
            f.need(grid, text, grid->DataTextWidth(*column, text), column->Width());
        }
        return true;
    });
    // Footer texts are measured only when an active dataset stands behind the grid.
    if (!grid->DataSource() || !grid->DataSource()->DataSet() || !grid->DataSource()->DataSet()->Active())
        return;
    for (int i = 0; i < count; ++i) {
        TColumnEh *column = grid->Columns()[i];
        for (int r = 0; column->Visible() && r < grid->FooterRowCount(); ++r)
            f.need(grid, grid->GetFooterText(column->UsedFooter(r), *column), grid->FooterTextWidth(*column, r),
                column->Width());
    }
}

void checkTitle(Findings &f, QWidget *window)
{
    if (window->windowTitle().isEmpty())
        return;
    // When the window sits in an MDI frame, the frame draws the title, so the frame's label rect
    // is the room. A maximised frame is skipped.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        if (frame->isMaximized())
            return;
        QStyleOptionTitleBar option;
        option.initFrom(frame);
        // The rect gets the frame's width and the style's title-bar height, so SC_TitleBarLabel
        // comes back as the room left beside the icon and buttons.
        option.rect
            = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame));
        option.text = frame->windowTitle();
        option.titleBarFlags = frame->windowFlags();
        option.subControls = QStyle::SC_All;
        const QRect label
            = frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, frame);
        // The title is measured in the font the application sets for MDI title bars.
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        f.need(frame, frame->windowTitle(), metrics.horizontalAdvance(frame->windowTitle()), label.width());
    } else if (window->isWindow()) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        f.need(window, window->windowTitle(),
            QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + TitleBarRoom, window->width());
    }
}

void checkShown(Findings &f, QWidget *window)
{
    // findChildren returns all descendants, including those on pages not shown. isVisible skips
    // those here, and ForEachPage brings each page up in turn.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        // The first matching type wins, so the branch order decides which check a widget gets.
        if (auto *label = qobject_cast<QLabel *>(w))
            checkLabel(f, label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            checkButton(f, button);
        else if (auto *tabs = qobject_cast<QTabBar *>(w))
            checkTabs(f, tabs);
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            checkGroupBox(f, box);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            checkComboBox(f, combo);
        else if (auto *edit = qobject_cast<TCustomDBEditEh *>(w))
            checkDataEdit(f, edit);
        else if (auto *grid = qobject_cast<TCustomDBGridEh *>(w))
            checkGrid(f, grid);
    }
}

void checkLists(Findings &f, QWidget *window)
{
    // The list is taken once. Opening a popup may create or delete widgets, so each is held by a
    // QPointer and skipped once it is gone.
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (const QPointer<QWidget> w : controls) {
        // A disabled combo cannot be opened by the operator, so its list is not checked.
        if (!w || !w->isVisible() || !w->isEnabled())
            continue;
        if (auto *combo = qobject_cast<QComboBox *>(w.data())) {
            if (combo->count() == 0)
                continue;
            // The popup is shown so that the view has the width it really gets on screen.
            combo->showPopup();
            // An item of the list is drawn as a menu item: its text beside the room for a check mark.
            QAbstractItemView *view = combo->view();
            for (int row = 0; row < combo->count(); ++row)
                f.need(combo, combo->itemText(row),
                    view->fontMetrics().horizontalAdvance(combo->itemText(row)) + PopupItemRoom,
                    view->viewport()->width());
            combo->hidePopup();
        } else if (auto *lookup = qobject_cast<TCustomDBLookupComboboxEh *>(w.data())) {
            // A lookup without an active list has no rows to drop down.
            if (!lookup->ListActive())
                continue;
            lookup->DropDown();
            // The drop-down grid gets the full grid check: titles, rows and footers.
            if (TPopupDataGridEh *grid = lookup->DropDownGrid(); grid && grid->isVisible())
                checkGrid(f, grid);
            lookup->CloseUp(false);
        } else if (auto *items = qobject_cast<TCustomDBComboBoxEh *>(w.data())) {
            if (items->Items().isEmpty())
                continue;
            items->DropDown();
            // The list box is read only if the drop-down actually made it visible.
            if (QListWidget *list = items->ListBox(); list->isVisible())
                for (int row = 0; row < list->count(); ++row)
                    f.need(items, list->item(row)->text(),
                        list->fontMetrics().horizontalAdvance(list->item(row)->text()) + 4, list->viewport()->width());
            items->CloseUp(false);
        }
    }
}

} // namespace

void ForEachPage(QWidget *shown, const std::function<void()> &check)
{
    // The window may close itself while a page is shown; the QPointer then turns null, and every
    // later step checks it.
    const QPointer<QWidget> window = shown;
    auto run = [&] {
        // Posted events such as layout requests are delivered first, so the check sees the page
        // laid out.
        QApplication::sendPostedEvents();
        if (window)
            check();
    };
    // Every page control within `within` but not within another page control below it, each page in turn; a tab
    // control changes its pages through its tabs, as a click on a tab does.
    std::function<void(QWidget *)> walk = [&](QWidget *within) {
        // The page control is guarded too, since showing an earlier page may delete a later one.
        for (const QPointer<QStackedWidget> pages : within->findChildren<QStackedWidget *>()) {
            if (!pages)
                continue;
            QWidget *outer = pages->parentWidget();
            // Climbs to the nearest enclosing page control, or to `within`. Only controls directly
            // under `within` are walked here; nested ones are walked by the recursive call on the
            // page that holds them.
            while (outer != within && !qobject_cast<QStackedWidget *>(outer))
                outer = outer->parentWidget();
            if (outer != within)
                continue; // walked with the page that holds it
            // A tab widget keeps its stack as a direct child, so the stack's parent tells whether
            // tabs drive it.
            const QPointer<QTabWidget> tabs = qobject_cast<QTabWidget *>(pages->parentWidget());
            const auto show = [&](int i) {
                if (tabs)
                    tabs->setCurrentIndex(i);
                else if (pages)
                    pages->setCurrentIndex(i);
            };
            // The page shown before the walk is restored at the end, so the window is left as the
            // operator would find it.
            const int current = pages->currentIndex();
            for (int i = 0; pages && window && i < pages->count(); ++i) {
                // A hidden tab cannot be reached by a click, so its page is never checked.
                if (tabs && !tabs->isTabVisible(i))
                    continue;
                show(i);
                run();
                if (pages && window)
                    walk(pages->widget(i));
            }
            if (pages && window)
                show(current);
        }
    };
    // The first run checks the window as it opened. For example, one tab control of three pages
    // gets four checks: this one plus one per page.
    run();
    if (window)
        walk(window);
}

QStringList ClippedTexts(QWidget *window)
{
    Findings f(window);
    // The title does not change with the page, so it is checked once, outside the walk.
    checkTitle(f, window);
    ForEachPage(window, [&] { checkShown(f, window); });
    return f.lines();
}

QStringList ClippedLists(QWidget *window)
{
    Findings f(window);
    // Each page's combos are opened while that page is shown, since hidden ones are skipped.
    ForEachPage(window, [&] { checkLists(f, window); });
    return f.lines();
}
