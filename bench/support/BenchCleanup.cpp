#include "BenchCleanup.h"

#include "Exceptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString FolderPrefix = QStringLiteral("tarvik-bench-");
// Held locked by the run that owns the folder: a folder whose lock anyone can take has lost its run.
const QString OwnerFile = QStringLiteral(".owner");

struct Registry
{
    std::mutex mutex;
    std::vector<std::string> folders;
    // The database's name and the libpq connection to its server's maintenance database.
    std::vector<std::pair<std::string, std::string>> databases;
};

// Never destroyed: the last ways out (exit handlers, the signal watcher) still read it.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

template <class T> void forget(std::vector<T> &list, const std::function<bool(const T &)> &matches)
{
    std::lock_guard lock(registry().mutex);
    list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
}

template <class T> void remember(std::vector<T> &list, T item)
{
    std::lock_guard lock(registry().mutex);
    list.push_back(std::move(item));
}

// Through libpq alone, so that it also works where Qt's database layer may not be entered again (an exit
// handler, the signal watcher). FORCE ends the sessions the run left on it.
void dropDatabase(const std::string &name, const std::string &server)
{
    PGconn *c = PQconnectdb(server.c_str());
    if (PQstatus(c) == CONNECTION_OK)
        PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
    PQfinish(c);
}

void removeEverything()
{
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> databases;
    {
        std::lock_guard lock(registry().mutex);
        folders.swap(registry().folders);
        databases.swap(registry().databases);
    }
    for (const std::string &folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    for (const auto &[name, server] : databases)
        dropDatabase(name, server);
}

int g_signalPipe[2] = { -1, -1 };

// A signal stops the thread it reaches; the watcher thread, in an ordinary context, removes what the run made
// and ends the process with the signal's status.
void onSignal(int signal)
{
    const ssize_t written = write(g_signalPipe[1], &signal, sizeof signal);
    (void)written;
    for (;;)
        pause();
}

void watchSignals()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    int signal = 0;
    while (read(g_signalPipe[0], &signal, sizeof signal) != ssize_t(sizeof signal))
        if (errno != EINTR)
            return;
    static const char notice[] = "\nbenchmark stopped by a signal: removing its scratch data\n";
    const ssize_t written = write(STDERR_FILENO, notice, sizeof notice - 1);
    (void)written;
    removeEverything();
    _exit(128 + signal);
}

void onTerminate()
{
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "benchmark stopped by an exception: %s\n", qPrintable(exceptionMessage(error)));
        } catch (...) {
            std::fprintf(stderr, "benchmark stopped by an exception\n");
        }
    }
    removeEverything();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registry();
        std::atexit(removeEverything);
        std::set_terminate(onTerminate);
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0)
            return;
        std::thread(watchSignals).detach();
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
            sigaction(signal, &action, nullptr);
    });
}

// Scratch folders of runs that ended without cleaning up (killed outright): nobody holds their lock.
void removeAbandonedFolders()
{
    QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({ FolderPrefix + QLatin1Char('*') }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(temp.filePath(name));
        const int fd = open(QFile::encodeName(folder.filePath(OwnerFile)).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::printf("removing the scratch folder %s of an earlier run\n", qPrintable(folder.path()));
            folder.removeRecursively();
        }
        close(fd);
    }
}

} // namespace

TBenchScratchFolder::TBenchScratchFolder()
{
    installOnce();
    removeAbandonedFolders();
    m_dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(FolderPrefix + QStringLiteral("XXXXXX")));
    if (!m_dir->isValid())
        return;
    remember(registry().folders, QFile::encodeName(m_dir->path()).toStdString());
    // Locked before it gets the name another run looks for, so that no run ever finds it unlocked.
    const QByteArray locking = QFile::encodeName(filePath(OwnerFile + QStringLiteral(".new")));
    m_ownerLock = open(locking.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_ownerLock >= 0 && flock(m_ownerLock, LOCK_EX) == 0)
        std::rename(locking.constData(), QFile::encodeName(filePath(OwnerFile)).constData());
}

TBenchScratchFolder::~TBenchScratchFolder()
{
    if (!m_dir->isValid())
        return;
    const std::string path = QFile::encodeName(m_dir->path()).toStdString();
    m_dir.reset();
    forget<std::string>(registry().folders, [&](const std::string &folder) { return folder == path; });
    if (m_ownerLock >= 0)
        close(m_ownerLock);
}

bool TBenchScratchFolder::isValid() const
{
    return m_dir->isValid();
}

QString TBenchScratchFolder::path() const
{
    return m_dir->path();
}

QString TBenchScratchFolder::filePath(const QString &name) const
{
    return m_dir->filePath(name);
}

namespace BenchCleanup {

void dropDatabaseOnExit(const QString &name)
{
    installOnce();
    const QString server = QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres connect_timeout=10")
                               .arg(qEnvironmentVariable("TARVIK_PG_HOST"), qEnvironmentVariable("TARVIK_PG_PORT"),
                                   qEnvironmentVariable("TARVIK_PG_USER", QStringLiteral("postgres")));
    remember(registry().databases, std::pair { name.toStdString(), server.toStdString() });
}

void forgetDatabase(const QString &name)
{
    const std::string key = name.toStdString();
    forget<std::pair<std::string, std::string>>(
        registry().databases, [&](const auto &database) { return database.first == key; });
}

} // namespace BenchCleanup
