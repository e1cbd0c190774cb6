/*
 * Holds the shared parts of the service classes and the real Qt and POSIX implementations behind
 * them. A message box goes through show(), which logs errors and warnings and then calls the
 * virtual present(). Captions and button texts follow the language of the box's text. Each service
 * lives in a lazily created slot that answers a test's override if one is installed, else the real
 * implementation it owns.
 */
#include "Services.h"

#include "LocalTime.h"
#include "LogSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHostAddress>
#include <QHostInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <atomic>

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// The name of the window a box belongs to, ": ", and the box's text on one line.
QString boxLogLine(const QString &windowName, const QString &text)
{
    // Each \r or \n splits the text, so "\r\n" also yields an empty piece; blank pieces are
    // dropped. For example, "Saved\r\n\r\n  Done " in window "Main" becomes "Main: Saved | Done".
    QStringList lines;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]"))))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return windowName + QStringLiteral(": ") + lines.join(QStringLiteral(" | "));
}

// The title of the window in front: a modal dialog, else the sub-window in front of the active window, else the
// active window itself; the program's name while no window is up.
QString frontWindowName()
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return QApplication::applicationName();
    // The main window's children are sub-windows of its work area: the box belongs to the one in front.
    if (const auto *area = window->findChild<QMdiArea *>(); area && area->currentSubWindow()) {
        QMdiSubWindow *child = area->currentSubWindow();
        window = child->widget() ? child->widget() : child;
    }
    const QString title = window->windowTitle().trimmed();
    // An untitled window falls back to its object name, which may itself be empty.
    return title.isEmpty() ? window->objectName() : title;
}

} // namespace

// The log line is written before the box blocks for the user. Information, confirmation and custom
// boxes are not logged.
TModalResult MessageService::show(const MessageRequest &request)
{
    if (request.type == mtError || request.type == mtWarning)
        platformLog(LogKind::Error, boxLogLine(frontWindowName(), request.text));
    return present(request);
}

void MessageService::beep()
{
    QApplication::beep();
}

namespace {

// A box's own words, in English with their Russian: the box speaks the language of the text it shows.
struct TBoxWord
{
    const char *english;
    const char *russian;
};

QString captionWord(TMsgDlgType type, bool russian)
{
    // The row order must match the indices chosen in the switch below.
    static const TBoxWord words[] = {
        { "Warning", "Предупреждение" },
        { "Error", "Ошибка" },
        { "Information", "Информация" },
        { "Confirmation", "Подтверждение" },
    };
    int index = -1;
    switch (type) {
    case mtWarning:
        index = 0;
        break;
    case mtError:
        index = 1;
        break;
    case mtInformation:
        index = 2;
        break;
    case mtConfirmation:
        index = 3;
        break;
    case mtCustom:
        break;
    }
    // mtCustom, and any value the switch does not list, keeps index -1 and gets the program's
    // name.
    if (index < 0)
        return QApplication::applicationName();
    // Russian words are used as UTF-8 literals with no translation. English words go through
    // translate() in context "MessageService", so a loaded translation can replace them.
    return russian ? QString::fromUtf8(words[index].russian)
                   : QCoreApplication::translate("MessageService", words[index].english);
}

bool hasCyrillic(const QString &text)
{
    // A single Cyrillic character anywhere is enough: "Файл report.txt" counts as Russian, while
    // "report.txt" does not.
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

} // namespace

QString MessageService::captionFor(TMsgDlgType type)
{
    // This overload always answers the Russian word, whatever the text.
    return captionWord(type, true);
}

QString MessageService::captionFor(const MessageRequest &request)
{
    // A caption named in the request wins over the one derived from the type.
    if (!request.caption.isEmpty())
        return request.caption;
    return captionWord(request.type, hasCyrillic(request.text));
}

QString MessageService::buttonText(TMsgDlgBtn button, const QString &text)
{
    // The & marks Qt's keyboard mnemonic. OK reads the same in both languages.
    static const std::pair<TMsgDlgBtn, TBoxWord> words[] = {
        { mbYes, { "&Yes", "&Да" } },
        { mbNo, { "&No", "&Нет" } },
        { mbOK, { "OK", "OK" } },
        { mbCancel, { "Cancel", "Отмена" } },
        { mbAbort, { "&Abort", "&Прервать" } },
        { mbRetry, { "&Retry", "&Повтор" } },
        { mbIgnore, { "&Ignore", "П&ропустить" } },
        { mbAll, { "&All", "&Все" } },
    };
    for (const auto &[b, word] : words)
        if (b == button)
            // A Russian text gets Russian buttons in either language; any other text gets them in the interface
            // language, which the Russian interface's translation gives.
            return hasCyrillic(text) ? QString::fromUtf8(word.russian)
                                     : QCoreApplication::translate("MessageService", word.english);
    // A button missing from the table, such as a mask combining several buttons, gets an empty
    // text.
    return {};
}

QString DialogService::inputBox(const QString &caption, const QString &prompt, const QString &preset)
{
    QString value = preset;
    // inputQuery leaves `value` alone on cancel, but the preset is returned explicitly either way.
    return inputQuery(caption, prompt, value) ? value : preset;
}

QString DialogService::toQtFilter(const QString &platformFilter)
{
    const QStringList parts = platformFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Pairs are read as description then patterns, and a trailing unpaired piece is dropped. For
    // example, "Текст|*.txt;*.csv|Все файлы|*.*" becomes "Текст (*.txt *.csv);;Все файлы (*.*)",
    // and a lone "A" gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

// ---- The real services ---------------------------------------------------------------------------------------

class QtMessageService final : public MessageService
{
protected:
    TModalResult present(const MessageRequest &request) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(captionFor(request));
        QString text = request.text;
        // "\r\n" is replaced first so it becomes one line break, not two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(text);
        switch (request.type) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case mtCustom:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        struct ButtonSpec
        {
            TMsgDlgBtn button;
            QMessageBox::ButtonRole role;
            TModalResult result;
        };
        static const ButtonSpec specs[] = {
            { mbYes, QMessageBox::YesRole, mrYes },
            { mbNo, QMessageBox::NoRole, mrNo },
            { mbOK, QMessageBox::AcceptRole, mrOk },
            { mbCancel, QMessageBox::RejectRole, mrCancel },
            { mbAbort, QMessageBox::RejectRole, mrAbort },
            { mbRetry, QMessageBox::AcceptRole, mrRetry },
            { mbIgnore, QMessageBox::AcceptRole, mrIgnore },
            { mbAll, QMessageBox::AcceptRole, mrAll },
        };
        QHash<QAbstractButton *, TModalResult> results;
        // A zero mask shows a single OK button.
        const TMsgDlgButtons buttons = request.buttons ? request.buttons : TMsgDlgButtons(mbOK);
        // Buttons are added in the table's order, not in the order of the request's bits.
        for (const ButtonSpec &spec : specs) {
            if (!(buttons & spec.button))
                continue;
            QPushButton *b = box.addButton(buttonText(spec.button, request.text), spec.role);
            results.insert(b, spec.result);
            // The default must match a single shown button exactly; otherwise this code sets no
            // default.
            if (spec.button == request.defaultButton)
                box.setDefaultButton(b);
            // Escape maps to Cancel when it is shown, else to No. mbYesNoCancel escapes to Cancel,
            // mbYesNo to No, and OK alone gets no escape button here.
            if (spec.button == mbCancel || (spec.button == mbNo && !(buttons & mbCancel)))
                box.setEscapeButton(b);
        }
        box.exec();
        // A close without any of the added buttons being clicked answers mrCancel.
        return results.value(box.clickedButton(), mrCancel);
    }
};

class QtDialogService final : public DialogService
{
public:
    bool openFile(FileDialogRequest &request) override { return run(request, QFileDialog::AcceptOpen); }
    bool saveFile(FileDialogRequest &request) override { return run(request, QFileDialog::AcceptSave); }

    bool openPicture(FileDialogRequest &request) override
    {
        // The generated filter is written into the caller's request, so the caller sees it
        // afterwards. Its first entry lists every readable image format, e.g. "*.png;*.jpg".
        if (request.filter.isEmpty()) {
            QStringList patterns;
            for (const QByteArray &format : QImageReader::supportedImageFormats())
                patterns << QStringLiteral("*.") + QString::fromLatin1(format);
            request.filter = QStringLiteral("Все изображения|%1|Все файлы|*.*").arg(patterns.join(QLatin1Char(';')));
        }
        return run(request, QFileDialog::AcceptOpen);
    }

    bool chooseColor(QColor &color) override
    {
        // Cancelling the colour dialog yields an invalid colour, which answers false and keeps
        // `color`.
        const QColor chosen = QColorDialog::getColor(color, QApplication::activeWindow());
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    }

    // The colour argument is ignored; only the font is chosen.
    bool chooseFont(QFont &font, QColor &) override
    {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
        if (ok)
            font = chosen;
        return ok;
    }

    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        bool ok = false;
        const QString typed
            = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = typed;
        return ok;
    }

private:
    static bool run(FileDialogRequest &request, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDir);
        dialog.setAcceptMode(mode);
        // Opening requires an existing file, while saving accepts any name.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        const QStringList filters = toQtFilter(request.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // The 1-based index becomes 0-based, and an index of 0 or less selects the first
            // filter.
            dialog.selectNameFilter(filters.value(std::max(0, request.filterIndex - 1)));
        }
        if (!request.defaultExt.isEmpty())
            dialog.setDefaultSuffix(request.defaultExt);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        // Returning false leaves the request's file name and filter index as they were.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        request.fileName = dialog.selectedFiles().constFirst();
        if (!filters.isEmpty())
            request.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    }
};

class SystemClock final : public Clock
{
public:
    // The timer starts when the slot first creates this clock, on the first call of clock() or
    // setClock(), so ticks count from then.
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return CurrentLocalDateTime(); }
    quint64 tickCount() const override { return quint64(m_timer.elapsed()); }

private:
    QElapsedTimer m_timer;
};

class DesktopShellService final : public ShellService
{
public:
    bool openDocument(const QString &pathOrUrl) override
    {
        // An existing path becomes a file URL. Anything else is read as user input, so
        // "example.org" becomes an http URL.
        const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl::fromUserInput(pathOrUrl);
        return url.isValid() && QDesktopServices::openUrl(url);
    }

    bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDir) override
    {
        // Returns as soon as the program is started, without waiting for it; false only when it
        // could not be started.
        return QProcess::startDetached(program, arguments, workingDir);
    }

    void activateKeyboardLayout(const QString &) override { }
};

class NetworkReachability final : public ReachabilityService
{
public:
    bool ping(const QString &host, int timeoutMs, quint16 tcpPort) override
    {
        QHostAddress address(host);
        // A host that is not an address literal is looked up by name, which blocks until
        // resolution ends, and the first IPv4 address is taken.
        if (address.isNull()) {
            const QHostInfo info = QHostInfo::fromName(host);
            for (const QHostAddress &a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a;
                    break;
                }
            }
        }
        // Only IPv4 is tried, so an IPv6 literal or a name with no IPv4 address answers false.
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        const int icmp = icmpEcho(address.toIPv4Address(), timeoutMs);
        // Only -1, no ICMP socket, falls through to the TCP check. A silent echo counts as
        // unreachable without trying TCP.
        if (icmp >= 0)
            return icmp == 1;
        QTcpSocket socket;
        socket.connectToHost(address, tcpPort);
        if (socket.waitForConnected(timeoutMs))
            return true;
        // A refused connection means the host itself answered; a time-out or any other error
        // answers false.
        return socket.error() == QAbstractSocket::ConnectionRefusedError;
    }

private:
    // 1 answered, 0 no answer in time, -1 the system allows no unprivileged ICMP socket.
    static int icmpEcho(quint32 ipv4, int timeoutMs)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (fd < 0)
            return -1;
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(ipv4);
        icmphdr request {};
        request.type = ICMP_ECHO;
        request.un.echo.sequence = htons(1);
        int result = 0;
        // A failed send is reported as -1, so ping() falls back to TCP.
        if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
            result = -1;
        } else {
            QElapsedTimer timer;
            timer.start();
            // Datagrams that are not echo replies are skipped, and poll waits only for the time
            // still left.
            while (result == 0 && timer.elapsed() < timeoutMs) {
                pollfd p { fd, POLLIN, 0 };
                // Zero means the time ran out and a negative value means an error; both leave the
                // result at 0.
                if (::poll(&p, 1, int(timeoutMs - timer.elapsed())) <= 0)
                    break;
                icmphdr reply {};
                char buffer[1500];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // A datagram shorter than an ICMP header is ignored. The code reads the header
                // from the start of the received bytes.
                if (n >= ssize_t(sizeof reply)) {
                    std::memcpy(&reply, buffer, sizeof reply);
                    if (reply.type == ICMP_ECHOREPLY)
                        result = 1;
                }
            }
        }
        ::close(fd);
        return result;
    }
};

// Holds one service: the real implementation, owned and built along with the slot, plus an
// optional override that is not owned. Neither get() nor set() ever answers null.
template <class Service, class Real> class Slot
{
public:
    Service *get()
    {
        // load() and exchange() are single atomic operations on the override pointer.
        Service *s = m_override.load();
        return s ? s : &m_real;
    }
    Service *set(Service *service)
    {
        Service *previous = m_override.exchange(service);
        // With no override installed, the real one is answered, so a fake that restores this value
        // installs the real object as the override, and get() answers it just the same.
        return previous ? previous : &m_real;
    }

private:
    Real m_real;
    std::atomic<Service *> m_override { nullptr };
};

template <class Service, class Real> Slot<Service, Real> &slot()
{
    // A function-local static is constructed on first call, one per Service/Real pair, so a real
    // service is not built until it is first asked for or replaced.
    static Slot<Service, Real> instance;
    return instance;
}

} // namespace

namespace Services {

// Every accessor answers the installed override, else the real service, and never null.
MessageService *messages()
{
    return slot<MessageService, QtMessageService>().get();
}
DialogService *dialogs()
{
    return slot<DialogService, QtDialogService>().get();
}
Clock *clock()
{
    return slot<Clock, SystemClock>().get();
}
ShellService *shell()
{
    return slot<ShellService, DesktopShellService>().get();
}
ReachabilityService *reachability()
{
    return slot<ReachabilityService, NetworkReachability>().get();
}

// Passing nullptr reinstates the real service. Passing back the returned pointer restores whatever
// was installed before.
MessageService *setMessages(MessageService *service)
{
    return slot<MessageService, QtMessageService>().set(service);
}
DialogService *setDialogs(DialogService *service)
{
    return slot<DialogService, QtDialogService>().set(service);
}
Clock *setClock(Clock *service)
{
    return slot<Clock, SystemClock>().set(service);
}
ShellService *setShell(ShellService *service)
{
    return slot<ShellService, DesktopShellService>().set(service);
}
ReachabilityService *setReachability(ReachabilityService *service)
{
    return slot<ReachabilityService, NetworkReachability>().set(service);
}

} // namespace Services
