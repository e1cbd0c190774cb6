#include "WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace {

const char *const FittedProperty = "tarvikWindowFitted";

void fitWindow(QWidget *window)
{
    window->setProperty(FittedProperty, true);
    const Qt::WindowType type = window->windowType();
    if ((type != Qt::Window && type != Qt::Dialog)
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    QSize size = window->size().expandedTo(window->sizeHint());
    size.setWidth(std::max(size.width(), TitleBarWidth(window)));
    if (const QScreen *screen = window->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    if (size != window->size())
        window->resize(size);
}

// Looks at the first showing of every window: the show event comes before the window reaches the screen.
class TWindowFitter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !widget->property(FittedProperty).toBool())
                fitWindow(widget);
        }
        return false;
    }
};

} // namespace

void InstallWindowFitting(QObject *owner)
{
    qApp->installEventFilter(new TWindowFitter(owner));
}

int TitleBarWidth(const QWidget *window)
{
    if (!window || window->windowTitle().isEmpty())
        return 0;
    // Title bars write their titles in bold, at about the size of the application's font; the bar holds an
    // icon and three buttons, each about as wide as the bar is high, with a margin on either side.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 10;
    return metrics.horizontalAdvance(window->windowTitle()) + 4 * bar + 2 * 8;
}
