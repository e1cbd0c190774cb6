/*
 * Keeps one event monitor window reachable through a function-local guarded pointer, which the
 * constructor sets and close and the destructor clear, so frmBugDebug() and ShowEventMonitor()
 * find the open monitor or null. Lines reach the memo directly through AddDebugInfo or as
 * AmAddDebugInfo messages handled in event(). The constructor restores the placement from the
 * settings storage, and close stores it again. Only a monitor for which nothing was restored is
 * placed beside the main window the first time ShowEventMonitor shows it.
 */
#include "frmuBugDebug.h"

#include "ScreenCursor.h"
#include "WindowMessages.h"
#include "XmlSettingsStorage.h"
#include "frmuMain.h"
#include "uSettings.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPointer<TfrmBugDebug> &instance()
{
    // A QPointer reads null by itself once the monitor is deleted, which WA_DeleteOnClose does
    // after close.
    static QPointer<TfrmBugDebug> monitor;
    return monitor;
}

const QString placementPath = QStringLiteral("frmBugDebug");

} // namespace

TfrmBugDebug::TfrmBugDebug(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBugDebug"));
    // Closing destroys the window, so the next ShowEventMonitor builds a new one that restores the
    // placement just stored.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Монитор событий"));
    setProperty("HelpContext", 6300);
    resize(600, 400);

    memoEvents = new QPlainTextEdit(this);
    memoEvents->setObjectName(QStringLiteral("memoEvents"));
    memoEvents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memoEvents, &QWidget::customContextMenuRequested, this, &TfrmBugDebug::showPopupMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoEvents);

    // True when the settings held a placement; PlaceBesideMainWindow then leaves the restored
    // geometry alone.
    m_placed = RestoreFormPlacement(SettingsStorage(), *this, placementPath);
    instance() = this;
}

TfrmBugDebug::~TfrmBugDebug()
{
    // Cleared only while it still names this monitor, so a monitor registered since is not
    // forgotten.
    if (instance() == this)
        instance() = nullptr;
}

void TfrmBugDebug::AddDebugInfo(const QString &text)
{
    memoEvents->appendPlainText(text);
}

bool TfrmBugDebug::event(QEvent *event)
{
    // Only these two message kinds are taken here; every other event goes to QWidget.
    if (TMessageEvent *message = TMessageEvent::from(event); message && message->Msg == AmAddDebugInfo) {
        AddDebugInfo(message->Data.toString());
        return true;
    } else if (message && message->Msg == AMRunQuery) {
        // Nothing to load: the hourglass and the main window's animation only show that the request came.
        SetScreenCursor(crHourGlass);
        if (frmMain)
            SendMessage(frmMain, AMShowAnimate);
        SetScreenCursor(crDefault);
        if (frmMain)
            SendMessage(frmMain, AMHideAnimate);
        return true;
    }
    return QWidget::event(event);
}

void TfrmBugDebug::closeEvent(QCloseEvent *event)
{
    // Stored on every close, so the next monitor restores it and skips the placement beside the
    // main window.
    StoreFormPlacement(SettingsStorage(), *this, placementPath);
    // Cleared at close, before the deferred deletion, so frmBugDebug() never hands out a closing
    // window.
    instance() = nullptr;
    QWidget::closeEvent(event);
    if (frmMain)
        SendMessage(frmMain, AMHideAnimate);
}

void TfrmBugDebug::showPopupMenu(const QPoint &pos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Clear All"), memoEvents, &QPlainTextEdit::clear);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Copy"), memoEvents, &QPlainTextEdit::copy);
    menu.addAction(QStringLiteral("Cut"), memoEvents, &QPlainTextEdit::cut);
    menu.addAction(QStringLiteral("Paste"), memoEvents, &QPlainTextEdit::paste);
    menu.addAction(QStringLiteral("Select All"), memoEvents, &QPlainTextEdit::selectAll);
    menu.addAction(QStringLiteral("Undo"), memoEvents, &QPlainTextEdit::undo);
    // pos comes in the memo's coordinates from customContextMenuRequested; exec blocks until the
    // menu is closed.
    menu.exec(memoEvents->mapToGlobal(pos));
}

TfrmBugDebug *frmBugDebug()
{
    return instance();
}

void TfrmBugDebug::PlaceBesideMainWindow()
{
    // The first time the monitor goes where it hides none of the main window's menu: beside the window when the
    // screen has room on one side, otherwise in the lower right corner of the screen, below the menu.
    if (m_placed)
        return;
    // Set before the checks below, so a monitor that found no screen is not placed on a later call
    // either.
    m_placed = true;
    QScreen *screen = frmMain ? frmMain->screen() : nullptr;
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect main = frmMain->frameGeometry();
    // Not shown yet, the monitor has no frame of its own: it gets the one the main window has.
    const QRect inner = frmMain->geometry();
    // Frame thickness per side: frame 100,50 to 1100,850 around client 108,80 to 1092,842 gives
    // margins 8, 30, 8, 8.
    const QMargins frame(inner.left() - main.left(), inner.top() - main.top(), main.right() - inner.right(),
        main.bottom() - inner.bottom());
    // Outer size of the monitor: its client size plus that frame, clipped to the available area.
    QRect placed(QPoint(), (QRect(QPoint(), size()).marginsAdded(frame)).size().boundedTo(area.size()));
    // The right side is tried first: with area right 1919, main right 1100 and outer width 616,
    // 1716 fits and the monitor starts at x 1101.
    if (main.right() + placed.width() <= area.right())
        placed.moveTopLeft(QPoint(main.right() + 1, std::max(area.top(), main.top())));
    else if (main.left() - placed.width() >= area.left())
        placed.moveTopLeft(QPoint(main.left() - placed.width(), std::max(area.top(), main.top())));
    else {
        // Neither side fits: the height is cut so the top stays below the main window's menu bar,
        // and the monitor goes to the area's bottom right corner.
        const QMenuBar *menu = frmMain->menuBar();
        const int below = menu->mapToGlobal(QPoint(0, menu->height())).y();
        placed.setHeight(std::min(placed.height(), area.bottom() - below));
        placed.moveBottomRight(area.bottomRight());
    }
    // A side placement aligned to the main window's top can run past the area bottom; its height
    // is already bounded, so moving it up is enough.
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    // setGeometry takes the client rectangle, hence the frame margins are taken off again.
    setGeometry(placed.marginsRemoved(frame));
}

TfrmBugDebug *ShowEventMonitor()
{
    TfrmBugDebug *monitor = instance();
    // An open monitor is reused; only when none is open is a new one created.
    if (!monitor)
        monitor = new TfrmBugDebug;
    monitor->PlaceBesideMainWindow();
    monitor->show();
    monitor->raise();
    monitor->activateWindow();
    return monitor;
}
