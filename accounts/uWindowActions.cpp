/*
 * Helpers the child windows build on: actions added to a window and run through guarded, the
 * two-page list layout, and the messages sent to the main window and other windows. The
 * customer-debt tellings share one counter kept in this file. MinimiseProgramWith serves a
 * dialog's changeEvent, and CloseWithUnsavedEdits serves a window's closing.
 */
#include "uWindowActions.h"

#include "Guard.h"
#include "Services.h"
#include "WindowMessages.h"
#include "frmuMain.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QWindowStateChangeEvent>
#include <QWidget>

QAction *AddWindowAction(
    QWidget *window, const char *name, const QString &caption, const QString &hint, std::function<void()> run)
{
    auto *action = new QAction(caption, window);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // Without `run` the action is added but connected to nothing. The window is the connection's
    // context, so the connection goes away with the window.
    if (run)
        QObject::connect(action, &QAction::triggered, window, guarded([run = std::move(run)](bool) { run(); }));
    window->addAction(action);
    return action;
}

QAction *MakeWindowAction(
    QWidget *window, const char *name, const QString &caption, const QKeySequence &key, std::function<void()> run)
{
    QAction *action = AddWindowAction(window, name, caption, QString(), std::move(run));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // With this context the same key in two open child windows does not clash: only the window
        // holding the focus gets it. An empty key sets no shortcut.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return action;
}

QStackedWidget *CreateListPages(QWidget *window, QWidget *&list, QWidget *&detail, const char *detailName)
{
    auto *pages = new QStackedWidget(window);
    pages->setObjectName(QStringLiteral("pcMain"));
    list = new QWidget(pages);
    list->setObjectName(QStringLiteral("tsList"));
    detail = new QWidget(pages);
    detail->setObjectName(QString::fromLatin1(detailName));
    // The list is added first, so it is index 0 and shows at the start; the detail page is index
    // 1.
    pages->addWidget(list);
    pages->addWidget(detail);
    return pages;
}

void TellMainWindow(int message)
{
    if (frmMain)
        SendMessage(frmMain, message);
}

namespace {

qintptr custDebtChangeNo = 0;

} // namespace

void TellCustDebtChanged()
{
    // The counter rises before anything is posted, so every post of one telling carries the same
    // new number.
    ++custDebtChangeNo;
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    // The main window's child forms are added, since topLevelWidgets may not include them. A
    // window found in both lists gets two posts.
    if (frmMain)
        windows += frmMain->ChildForms();
    for (QWidget *w : windows)
        PostMessage(w, AMCustDebtChanged, custDebtChangeNo);
}

qintptr CustDebtChangeNo()
{
    return custDebtChangeNo;
}

void MinimiseProgramWith(QWidget *dialog, QEvent *event)
{
    // Nothing is done without a main window, for the main window itself, or for a dialog embedded
    // in another window.
    if (!frmMain || frmMain == dialog || !dialog->isWindow())
        return;
    auto restoreProgram = [] {
        if (frmMain->isMinimized())
            frmMain->setWindowState(frmMain->windowState() & ~Qt::WindowMinimized);
    };
    if (event->type() == QEvent::WindowStateChange) {
        // Restoring happens only when the old state was minimised, so a maximise or similar change
        // leaves the main window alone. Clearing just the minimised bit keeps a maximised main
        // window maximised.
        if (dialog->isMinimized())
            frmMain->setWindowState(frmMain->windowState() | Qt::WindowMinimized);
        else if (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized)
            restoreProgram();
    } else if (event->type() == QEvent::ActivationChange && dialog->isActiveWindow()) {
        restoreProgram();
    }
}

bool CloseWithUnsavedEdits(const std::function<bool()> &save, const std::function<void()> &discard)
{
    // Yes is the default button. Cancel, and closing the box any other way, both fall to the
    // default branch.
    switch (Services::messages()->messageDlg(
        QStringLiteral("Данные изменены, записать?"), mtConfirmation, mbYesNoCancel, mbYes)) {
    case mrYes:
        return save();
    case mrNo:
        discard();
        return true;
    default:
        return false;
    }
}
