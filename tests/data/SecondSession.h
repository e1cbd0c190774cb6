#pragma once

// Two users of one database. The second works on a session of its own in a thread of its own: a user who waits for
// the first must not keep the test, which runs the first, from letting it go on. The first is held just before a
// statement it names (holdBefore) while the second works; the test learns that the second has finished or waits for
// the first (a lock on the server, the embedded database's write lock), never by sleeping.
#include "DataFixture.h"
#include "Exceptions.h"

#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs `atHold` once, on the session's own thread, just before the first statement whose text begins with `prefix`.
inline void holdBefore(TADOConnection &connection, const QString &prefix, std::function<void()> atHold)
{
    connection.OnWillExecute = [previous = connection.OnWillExecute, prefix, atHold = std::move(atHold),
                                   held = false](TADOConnection &c, const TExecuteInfo &info) mutable {
        if (previous)
            previous(c, info);
        if (!held && info.CommandText.startsWith(prefix, Qt::CaseInsensitive)) {
            held = true;
            atHold();
        }
    };
}

// Runs `atHold` once, on the session's own thread, just after the first statement whose text begins with `prefix` has
// run (after the `skip`+1st, when the statement is made more than once): the session goes on with what that statement
// read before `atHold`.
inline void holdAfter(TADOConnection &connection, const QString &prefix, std::function<void()> atHold, int skip = 0)
{
    const auto due = std::make_shared<bool>(false);
    const auto held = std::make_shared<bool>(false);
    const auto toSkip = std::make_shared<int>(skip);
    connection.OnWillExecute = [previous = connection.OnWillExecute, prefix, due, held, toSkip](
                                   TADOConnection &c, const TExecuteInfo &info) {
        if (previous)
            previous(c, info);
        *due = !*held && info.CommandText.startsWith(prefix, Qt::CaseInsensitive) && (*toSkip)-- <= 0;
    };
    connection.OnExecuteComplete
        = [previous = connection.OnExecuteComplete, due, held, atHold = std::move(atHold)](
              TADOConnection &c, double seconds, const QString &error, TEventStatus status) mutable {
              if (previous)
                  previous(c, seconds, error, status);
              if (*due) {
                  *due = false;
                  *held = true;
                  atHold();
              }
          };
}

// Waits, within `limitMs`, until a store of another connection waits for `session`'s transaction: told by that
// connection's writer wait on the embedded engine (`waits`), seen among the sessions waiting for a lock on the
// server. False when it never came.
inline bool waitForAStoreWaiting(TDMR &session, const std::atomic<bool> &waits, bool server, int limitMs)
{
    return QTest::qWaitFor(
        [&] {
            if (waits)
                return true;
            if (!server)
                return false;
            return session.dbConnection()
                       ->SelectValue(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                    "current_database() and wait_event_type = 'Lock'"))
                       .toInt()
                > 0;
        },
        limitMs);
}

class SecondSession
{
public:
    // Logs a session on to the fixture's database in a thread of its own; its work starts with start().
    explicit SecondSession(const DataFixture &fixture)
        : m_fixture(fixture)
    {
        if (const tarvik::test::PgDatabase *pg = fixture.pg()) {
            m_monitorName = QStringLiteral("second_session_monitor_") + QUuid::createUuid().toString(QUuid::Id128);
            m_monitor = pg->connect(m_monitorName);
            m_monitor.open();
        }
        m_thread = std::thread([this] { run(); });
        m_readyInTime = QTest::qWaitFor([this] { return m_ready.load(); }, 30000);
    }
    ~SecondSession()
    {
        start({});
        if (m_thread.joinable())
            m_thread.join();
        if (!m_monitorName.isEmpty()) {
            m_monitor.close();
            m_monitor = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_monitorName);
        }
    }
    SecondSession(const SecondSession &) = delete;
    SecondSession &operator=(const SecondSession &) = delete;

    // Why the session could not log on; empty when it did.
    QString logonError() const { return m_readyInTime ? m_logonError : QStringLiteral("no logon in time"); }

    // Hands the session its work, which runs at once on its thread.
    void start(std::function<void(TDMR &)> work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_started)
                return;
            m_started = true;
            m_work = std::move(work);
        }
        m_go.notify_one();
    }
    // Whether the work ended, or waits for the other user, within the time.
    bool doneOrWaiting(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return m_done.load() || m_waiting.load() || serverLockWaits() > 0; }, timeoutMs);
    }
    bool finished(int timeoutMs = 60000)
    {
        return QTest::qWaitFor([this] { return m_done.load(); }, timeoutMs);
    }
    // The message of an error the work raised; empty when it raised none.
    QString error() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }
    bool waited() const { return m_waiting.load() || m_sawServerWait; }

private:
    void run()
    {
        std::unique_ptr<TDMR> dmr = m_fixture.makeDmr();
        if (dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"))) {
            dmr->dbConnection()->OnWaitForWriter = [this](TADOConnection &) { m_waiting = true; };
        } else {
            m_logonError = dmr->LastLogonError().isEmpty() ? QStringLiteral("no logon") : dmr->LastLogonError();
        }
        m_ready = true;
        std::function<void(TDMR &)> work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_go.wait(lock, [this] { return m_started; });
            work = m_work;
        }
        if (work && m_logonError.isEmpty()) {
            try {
                work(*dmr);
            } catch (const std::exception &e) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_error = exceptionMessage(e);
            }
        }
        dmr.reset();
        m_done = true;
    }

    // Sessions of the test's server database that wait for a lock another holds.
    int serverLockWaits()
    {
        if (!m_monitor.isOpen())
            return 0;
        QSqlQuery q(m_monitor);
        if (!q.exec(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                   "and wait_event_type = 'Lock'"))
            || !q.next())
            return 0;
        const int waits = q.value(0).toInt();
        m_sawServerWait = m_sawServerWait || waits > 0;
        return waits;
    }

    const DataFixture &m_fixture;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_go;
    bool m_started = false;
    std::function<void(TDMR &)> m_work;
    QString m_error;
    QString m_logonError;
    std::atomic<bool> m_ready{false};
    bool m_readyInTime = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_waiting{false};
    bool m_sawServerWait = false;
    QString m_monitorName;
    QSqlDatabase m_monitor;
};
