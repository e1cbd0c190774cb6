/*
 * Keeps the shell's log. Errors are written with a time stamp to a size-limited file and echoed to
 * stderr. Errors and debug lines also go to the event monitor window, but only while debug mode
 * and the SQL monitor are both on. The file's name and limit live in one function-local static
 * behind a mutex, while the two switches are atomics that any thread can read. InstallLogService
 * routes the platform's log sink into these functions. The remaining functions build the reconcile
 * error text, the host name and the version string.
 */
#include "uLog.h"

#include "LogSink.h"
#include "Services.h"
#include "WindowMessages.h"
#include "frmuBugDebug.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

// Debug mode starts off and the monitor starts on, and the event monitor needs both to be true.
std::atomic<bool> debugMode{false};
std::atomic<bool> sqlMonitor{true};

struct LogFile
{
    QMutex mutex;
    QString fileName;
    qint64 maxBytes = LogFileMaxBytes;
};

LogFile &logFile()
{
    // Built on first use, and that first construction is thread-safe under C++11 rules.
    static LogFile file;
    return file;
}

void writeToLogFile(const QString &line)
{
    LogFile &log = logFile();
    const QMutexLocker lock(&log.mutex);
    // With no file name set, nothing is written, not even to stderr.
    if (log.fileName.isEmpty())
        return;
    QString text = line;
    // A carriage return becomes a line break, so the reconcile message's "\r" splits into two
    // lines in the file.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes
        = (Services::clock()->now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text + QLatin1Char('\n'))
              .toUtf8();
    const QFileInfo info(log.fileName);
    // If this line would push the file past maxBytes, the file is renamed to ".1", replacing the
    // old backup, so only one backup exists. For example, with a limit of 1000, a 990-byte file
    // and a 20-byte line, the new file starts with those 20 bytes. A single line larger than the
    // limit is still written.
    if (info.exists() && info.size() + bytes.size() > log.maxBytes) {
        const QString older = log.fileName + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(log.fileName, older);
    }
    QFile file(log.fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
    std::fputs(("tarvik: " + text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

bool IsDebugMode()
{
    return debugMode;
}

void SetDebugMode(bool on)
{
    debugMode = on;
}

bool IsSqlMonitorOn()
{
    return sqlMonitor;
}

void SetSqlMonitor(bool on)
{
    sqlMonitor = on;
}

void SendToEventMonitor(const QString &text)
{
    if (!debugMode || !sqlMonitor)
        return;
    // The cast is null when the application has no widget layer, and then the monitor cannot
    // exist.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // Widgets live on the user-interface thread: the line is handed over and looked up there.
        QMetaObject::invokeMethod(app, [text] { SendToEventMonitor(text); }, Qt::QueuedConnection);
        return;
    }
    // Nothing is sent while the monitor window is not open.
    if (TfrmBugDebug *monitor = frmBugDebug())
        SendMessage(monitor, AmAddDebugInfo, 0, 0, text);
}

void LogError(const QString &text)
{
    // Errors go to both the file and the monitor, while LogDebug reaches only the monitor.
    const QString line = QStringLiteral("ERROR: ") + text;
    writeToLogFile(line);
    SendToEventMonitor(line);
}

void LogDebug(const QString &text)
{
    SendToEventMonitor(QStringLiteral("DEBUG: ") + text);
}

void InstallLogService()
{
    // Error lines get the "ERROR: " prefix and the file, Debug lines get "DEBUG: ", and Raw lines
    // reach the monitor unchanged.
    setPlatformLogSink([](LogKind kind, const QString &text) {
        switch (kind) {
        case LogKind::Error:
            LogError(text);
            break;
        case LogKind::Debug:
            LogDebug(text);
            break;
        case LogKind::Raw:
            SendToEventMonitor(text);
            break;
        }
    },
    // The event monitor shows lines only in debug mode with the SQL monitor on.
    [](LogKind) { return debugMode && sqlMonitor; });
}

void SetLogFile(const QString &fileName, qint64 maxBytes)
{
    LogFile &log = logFile();
    const QMutexLocker lock(&log.mutex);
    log.fileName = fileName;
    log.maxBytes = maxBytes;
    // The folder is created up front, so the first append can open the file.
    if (!fileName.isEmpty())
        QDir().mkpath(QFileInfo(fileName).absolutePath());
}

QString LogFileName()
{
    LogFile &log = logFile();
    const QMutexLocker lock(&log.mutex);
    return log.fileName;
}

QString ReconcileErrorMessage(const QString &dataSetName, ReconcileKind kind, const QString &errorMessage,
                              const QString &errorContext)
{
    QString kindText;
    switch (kind) {
    case ReconcileKind::Modify:
        kindText = QStringLiteral("Изменение");
        break;
    case ReconcileKind::Insert:
        kindText = QStringLiteral("Добавление");
        break;
    case ReconcileKind::Delete:
        kindText = QStringLiteral("Удаление");
        break;
    }
    // For example, dataset "Orders", Modify, message "m" and context "c" give "ERROR: Ошибка
    // обновления - Orders Изменение\rm c".
    return QStringLiteral("ERROR: %1 %2\r%3 %4")
        .arg(QStringLiteral("Ошибка обновления - ") + dataSetName, kindText, errorMessage, errorContext);
}

void HandleReconcileError(const QString &dataSetName, ReconcileKind kind, const QString &errorMessage,
                          const QString &errorContext)
{
    // The error box writes the message to the log.
    Services::messages()->error(ReconcileErrorMessage(dataSetName, kind, errorMessage, errorContext));
}

QString GetLocalHostName()
{
    // The name is cut to 128 characters before trimming.
    return QHostInfo::localHostName().left(128).trimmed();
}

QString GetProgramVersion()
{
    // The version is padded or cut to four parts, and ".0" is always added. For example, "2.3"
    // gives "2.3.0.0.0" and "1.2.3.4.5" gives "1.2.3.4.0".
    QStringList parts = QStringLiteral(TARVIK_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.mid(0, 4).join(QLatin1Char('.')) + QStringLiteral(".0");
}
