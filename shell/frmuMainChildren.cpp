// The child-window protocol: children are opened by registered class name, told to load their data, closed
// together, and report their closing; the window messages of the protocol; the edit commands of the active child.
#include "frmuMain.h"

#include "FormClasses.h"
#include "WindowMessages.h"
#include "uLog.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

// The frame's system menu claims keys of its own ("Close" takes Ctrl+W on most desktops). A key the child gives
// one of its actions stays the child's alone: claimed twice it would run neither.
void leaveChildKeysToChild(QMdiSubWindow *frame, QWidget *child)
{
    QList<QKeySequence> childKeys;
    for (const QAction *action : child->findChildren<QAction *>())
        childKeys << action->shortcuts();
    for (QAction *action : frame->actions()) {
        QList<QKeySequence> keys = action->shortcuts();
        const qsizetype before = keys.size();
        for (const QKeySequence &key : childKeys)
            keys.removeAll(key);
        if (keys.size() != before)
            action->setShortcuts(keys);
    }
}

// The frame of one child window. A child's own close command closes the child alone: its frame goes with it, so
// that no empty frame is left to be closed a second time.
class TChildFrame final : public QMdiSubWindow
{
public:
    explicit TChildFrame(QWidget *form)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWidget(form);
        // A child that closed while its frame hid it (minimised) is only seen going when it is deleted.
        m_formGone = connect(form, &QObject::destroyed, this, [this] {
            if (!isHidden())
                close();
        });
    }
    ~TChildFrame() override
    {
        // The frame deletes the child itself from here on.
        disconnect(m_formGone);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const bool handled = QMdiSubWindow::eventFilter(object, event);
        // The frame hides the child itself while it is minimised or rolled up; any other hiding of the child is its
        // own close (or hide), after which the frame would be left empty.
        if (object == widget() && event->type() == QEvent::HideToParent && !isHidden() && !isMinimized() && !isShaded())
            close();
        return handled;
    }

private:
    QMetaObject::Connection m_formGone;
};

// The width at which the frame's title bar shows the whole title.
int frameWidthForTitle(QMdiSubWindow *frame)
{
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame));
    option.text = frame->windowTitle();
    option.titleBarFlags = frame->windowFlags();
    option.subControls = QStyle::SC_All;
    const QRect label = frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, frame);
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    return frame->width() - label.width() + metrics.horizontalAdvance(option.text) + 2;
}

} // namespace

QMdiSubWindow *TfrmMain::addChildFrame(QWidget *form)
{
    // The frame takes the size the child made itself, grown to what its layout asks (the area would give it a
    // frame of its own smallest size), wide enough for its title, within the work area when that is shown.
    const QSize wanted = form->size().expandedTo(form->sizeHint());
    auto *window = new TChildFrame(form);
    mdiArea->addSubWindow(window);
    const QMargins m = window->contentsMargins();
    QSize size = wanted + QSize(m.left() + m.right(), m.top() + m.bottom());
    size.setWidth(std::max(size.width(), frameWidthForTitle(window)));
    if (mdiArea->isVisible())
        size = size.boundedTo(mdiArea->viewport()->size());
    window->resize(size);
    return window;
}

QList<QWidget *> TfrmMain::ChildForms() const
{
    QList<QWidget *> forms;
    for (QMdiSubWindow *window : mdiArea->subWindowList()) {
        // A closed child is hidden at once and destroyed later.
        if (!window->isHidden() && window->widget())
            forms << window->widget();
    }
    return forms;
}

QMdiSubWindow *TfrmMain::findChildWindow(const QString &className) const
{
    for (QMdiSubWindow *window : mdiArea->subWindowList()) {
        if (!window->isHidden() && FormClassName(window->widget()) == className)
            return window;
    }
    return nullptr;
}

QWidget *TfrmMain::CreateChildForm(const QString &className, qintptr wParam)
{
    if (QMdiSubWindow *window = findChildWindow(className)) {
        if (window->isMinimized())
            window->showNormal();
        mdiArea->setActiveSubWindow(window);
        window->raise();
        SendMessage(window->widget(), AMRunQuery, wParam, 0);
        return window->widget();
    }
    const TFormFactory factory = FindFormClass(className);
    if (!factory) {
        LogError(QStringLiteral("Окно ") + className + QStringLiteral(" не зарегистрировано"));
        return nullptr;
    }
    QWidget *form = factory();
    SetFormClassName(form, className);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // A child that asks to open maximised fills the work area.
    const bool maximised = form->windowState() & Qt::WindowMaximized;
    QMdiSubWindow *window = addChildFrame(form);
    leaveChildKeysToChild(window, form);
    // Whether or not the child says so itself, its closing refreshes the menus.
    connect(form, &QObject::destroyed, this, [this] { PostMessage(this, AMChildClose); });
    if (maximised)
        window->showMaximized();
    else
        window->show();
    SendMessage(form, AMRunQuery, wParam, 0);
    UpdateMenu();
    return form;
}

QWidget *TfrmMain::QueryChildForm(const QString &className, qintptr wParam)
{
    if (QMdiSubWindow *window = findChildWindow(className)) {
        SendMessage(window->widget(), AMRunQuery, wParam, 0);
        return window->widget();
    }
    return CreateChildForm(className, wParam);
}

bool TfrmMain::closeAllChildForms()
{
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    bool allClosed = true;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isHidden())
            continue;
        // A window with unsaved edits may ask and be kept open by the user's Cancel.
        if (!(*it)->close())
            allClosed = false;
        QApplication::processEvents();
    }
    UpdateMenu();
    return allClosed;
}

bool TfrmMain::event(QEvent *event)
{
    TMessageEvent *m = TMessageEvent::from(event);
    if (!m)
        return QMainWindow::event(event);
    switch (m->Msg) {
    case AMCreateChild:
        m->Result = reinterpret_cast<qintptr>(CreateChildForm(m->Data.toString(), m->LParam));
        break;
    case AMQueryChild:
        m->Result = reinterpret_cast<qintptr>(QueryChildForm(m->Data.toString(), m->LParam));
        break;
    case AMChildClose:
        QApplication::processEvents();
        UpdateMenu();
        setDefaultCursor();
        break;
    case AMCloseAllChildForms:
        m->Result = closeAllChildForms() ? 1 : 0;
        break;
    case AMShowAnimate:
        if (m->WParam == 0)
            SetStatusMsg(QStringLiteral(" .."));
        break;
    case AMHideAnimate:
        break;
    case AMCloseApplication:
        close();
        break;
    default:
        return QMainWindow::event(event);
    }
    return true;
}

void TfrmMain::sendEditCommand(const char *slot)
{
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    QWidget *focused = QApplication::focusWidget();
    if (active && focused && active->isAncestorOf(focused))
        QMetaObject::invokeMethod(focused, slot);
}
