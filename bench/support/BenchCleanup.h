#pragma once

// What a benchmark makes to run on (a scratch folder that may hold a database of many gigabytes, a database on
// the PostgreSQL server) goes whichever way the run ends: at its normal end, after an exception, through
// std::terminate, exit(), or a signal that ends the process (an interrupt, a termination, a hang-up, a crash).
// A run killed outright (SIGKILL, the out-of-memory killer) cannot clean up: the next benchmark run removes the
// scratch folders it left.
#include <QString>

#include <memory>

class QTemporaryDir;

// A scratch folder under the system's temporary folder, removed with the object or at any end of the run.
class TBenchScratchFolder
{
public:
    TBenchScratchFolder();
    ~TBenchScratchFolder();
    TBenchScratchFolder(const TBenchScratchFolder &) = delete;
    TBenchScratchFolder &operator=(const TBenchScratchFolder &) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held for the folder's lifetime: what tells a folder in use from one whose run was killed.
    int m_ownerLock = -1;
};

namespace BenchCleanup {

// The database `name` on the server of TARVIK_PG_HOST/TARVIK_PG_PORT is dropped at any end of the run unless it
// is forgotten first (it was dropped in order).
void dropDatabaseOnExit(const QString &name);
void forgetDatabase(const QString &name);

} // namespace BenchCleanup
