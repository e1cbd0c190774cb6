/*
 * Decides whether a sign-in may go ahead, and records how it turned out, by keeping failure times
 * per user name with client, per client network and per account or device. The process's ticks
 * time the name and client counts. Account state is timed in wall-clock milliseconds so that it
 * can be loaded from and saved to a store shared beyond this process. admit() either returns
 * seconds to wait or binds an Attempt that holds a "deciding" slot in all three counts. That slot
 * is released by failed() or succeeded(), which also record the result, or by the Attempt's
 * destructor, which records nothing.
 */
#include "uSignInLimits.h"

#include "Services.h"

#include <QHostAddress>

#include <algorithm>
#include <exception>

namespace {

qint64 now()
{
    return qint64(Services::clock()->tickCount());
}

// An account's and a device's times are kept beyond this process, so they are dates, not the process's ticks.
qint64 wallNow()
{
    return Services::clock()->now().toMSecsSinceEpoch();
}

// Failures are in time order, so expired ones are only ever at the front; a failure exactly one
// window old has already expired.
void dropExpired(std::deque<qint64> &failures, qint64 window, qint64 now)
{
    while (!failures.empty() && failures.front() + window <= now)
        failures.pop_front();
}

// The deque never holds more than `limit` entries once this returns.
void record(std::deque<qint64> &failures, int limit, qint64 window, qint64 now)
{
    dropExpired(failures, window, now);
    failures.push_back(now);
    // Only the last `limit` failures can still refuse anything.
    while (int(failures.size()) > limit)
        failures.pop_front();
}

} // namespace

// Used both for sign-in counts and for the server's per-client connection counts, so every address
// of one IPv6 /64 shares one key.
QByteArray TSignInLimits::clientKey(const QByteArray &peer)
{
    const QHostAddress address(QString::fromLatin1(peer));
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toLatin1();
    // An IPv6 client chooses freely among the 2^64 addresses of its network.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    QByteArray key;
    for (int group = 0; group < 4; ++group)
        key += QByteArray::number((quint32(bytes[2 * group]) << 8) | bytes[2 * group + 1], 16) + ':';
    return key + ":/64";
}

// A device digest, when given, replaces the user name as the account key; the prefixes keep the
// two kinds of key apart.
QString TSignInLimits::countKey(const QString &userName, const QString &deviceDigest)
{
    return deviceDigest.isEmpty() ? QStringLiteral("A:") + userName : QStringLiteral("D:") + deviceDigest;
}

// Only a strictly newer version replaces what is held, so a stale or repeated load changes
// nothing.
void TSignInLimits::Account::take(const Kept &kept)
{
    if (kept.version <= version)
        return;
    failures.assign(kept.failures.begin(), kept.failures.end());
    waitMs = kept.waitMs;
    lastFailure = kept.lastFailure;
    version = kept.version;
}

TSignInLimits::Kept TSignInLimits::Account::kept() const
{
    return { QList<qint64>(failures.begin(), failures.end()), waitMs, lastFailure, version };
}

std::optional<TSignInLimits::Kept> TSignInLimits::load(const QString &key) const
{
    return m_store.load ? m_store.load(key) : std::nullopt;
}

void TSignInLimits::Account::age(qint64 now)
{
    dropExpired(failures, AccountWindowMs, now);
    if (waitMs > 0 && now - lastFailure >= AccountMemoryMs)
        waitMs = 0;
}

// Whole seconds, rounded up: with lastFailure 10000, waitMs 3000 and now 11500, 1500 ms are left
// and 2 is returned.
int TSignInLimits::Account::wait(qint64 now) const
{
    const qint64 left = waitMs > 0 ? lastFailure + waitMs - now : 0;
    return left > 0 ? int((left + 999) / 1000) : 0;
}

// Is true only while attempts are being decided; with none under way, wait() alone refuses.
bool TSignInLimits::Account::full() const
{
    return deciding > 0 && (waitMs > 0 || int(failures.size()) + deciding >= AccountFailures);
}

// A success forgets everything. Each further failure while a wait is set doubles it up to the
// longest wait; the first wait starts when the failures reach the limit.
void TSignInLimits::Account::decided(bool wrong, qint64 now)
{
    if (!wrong) {
        failures.clear();
        waitMs = 0;
        return;
    }
    age(now);
    record(failures, AccountFailures, AccountWindowMs, now);
    if (waitMs > 0)
        waitMs = std::min(2 * waitMs, AccountLongestWaitMs);
    else if (int(failures.size()) >= AccountFailures)
        waitMs = AccountFirstWaitMs;
    lastFailure = now;
}

template <class Key>
int TSignInLimits::wait(QHash<Key, Count> &map, const Key &key, int limit, qint64 window, qint64 now)
{
    const auto it = map.find(key);
    if (it == map.end())
        return 0;
    std::deque<qint64> &failures = it->failures;
    dropExpired(failures, window, now);
    if (int(failures.size()) < limit)
        return 0;
    // Refused until the oldest failure that keeps the count at its limit leaves the window; whole seconds, rounded up.
    const qint64 left = failures[failures.size() - size_t(limit)] + window - now;
    return int((left + 999) / 1000);
}

template <class Key>
bool TSignInLimits::full(const QHash<Key, Count> &map, const Key &key, int limit)
{
    const auto it = map.constFind(key);
    return it != map.cend() && int(it->failures.size()) + it->deciding >= limit;
}

int TSignInLimits::admit(const QString &userName, const QByteArray &peer, Attempt &attempt, const QString &deviceDigest)
{
    const QPair<QString, QByteArray> name { userName, clientKey(peer) };
    const QString counted = countKey(userName, deviceDigest);
    // What other processes, or this one before a restart, counted.
    const std::optional<Kept> kept = load(counted);
    std::unique_lock lock(m_mutex);
    if (kept)
        m_accounts[counted].take(*kept);
    for (;;) {
        const qint64 t = now();
        const qint64 wall = wallNow();
        const auto account = m_accounts.find(counted);
        if (account != m_accounts.end())
            account->age(wall);
        const int seconds = std::max({ wait(m_names, name, NameFailures, NameWindowMs, t),
            wait(m_clients, name.second, AddressFailures, AddressWindowMs, t),
            account != m_accounts.end() ? account->wait(wall) : 0 });
        if (seconds > 0)
            return seconds;
        if (!full(m_names, name, NameFailures) && !full(m_clients, name.second, AddressFailures)
            && (account == m_accounts.end() || !account->full()))
            break;
        // The attempts being decided may fill the limit, or leave room: what they turn out to be says which.
        m_decided.wait(lock);
    }
    ++m_names[name].deciding;
    ++m_clients[name.second].deciding;
    ++m_accounts[counted].deciding;
    attempt.m_limits = this;
    attempt.m_name = name;
    attempt.m_client = name.second;
    attempt.m_counted = counted;
    // Sweeps run only when the three maps together reach the threshold, which sweep() resets.
    if (m_names.size() + m_clients.size() + m_accounts.size() >= m_sweepAt)
        sweep(now());
    return 0;
}

void TSignInLimits::Attempt::failed()
{
    settle(true);
}

void TSignInLimits::Attempt::succeeded()
{
    settle(false);
}

TSignInLimits::Attempt::~Attempt()
{
    // An Attempt that admit() never bound, or that has already settled, holds no slot.
    if (!m_limits)
        return;
    // Undecided: nothing was learnt of the password, so nothing counts.
    const std::lock_guard lock(m_limits->m_mutex);
    --m_limits->m_names[m_name].deciding;
    --m_limits->m_clients[m_client].deciding;
    --m_limits->m_accounts[m_counted].deciding;
    m_limits->m_decided.notify_all();
}

void TSignInLimits::Attempt::settle(bool wrong)
{
    if (!m_limits)
        return;
    TSignInLimits &limits = *m_limits;
    // Cleared first, so a second settle or the destructor does nothing.
    m_limits = nullptr;
    // A failure adds to what is kept, which another process may have added to since this sign-in was admitted.
    std::optional<Kept> latest;
    std::exception_ptr unread;
    // An exception from the store is held until the counts below are settled, then rethrown, so a
    // failing load never leaves a deciding slot taken.
    if (wrong) {
        try {
            latest = limits.load(m_counted);
        } catch (...) {
            unread = std::current_exception();
        }
    }
    const qint64 t = now();
    std::optional<Kept> changed;
    {
        const std::lock_guard lock(limits.m_mutex);
        Count &name = limits.m_names[m_name];
        Count &client = limits.m_clients[m_client];
        Account &account = limits.m_accounts[m_counted];
        --name.deciding;
        --client.deciding;
        --account.deciding;
        if (latest)
            account.take(*latest);
        // A success on an account with no failures and no wait changes nothing kept, so it is
        // neither versioned nor saved.
        const bool counted = wrong || !account.failures.empty() || account.waitMs > 0;
        account.decided(wrong, wallNow());
        if (counted) {
            ++account.version;
            changed = account.kept();
        }
        if (wrong) {
            record(name.failures, NameFailures, NameWindowMs, t);
            record(client.failures, AddressFailures, AddressWindowMs, t);
        } else {
            name.failures.clear();
        }
        limits.m_decided.notify_all();
    }
    if (unread)
        std::rethrow_exception(unread);
    // Saved outside the mutex.
    if (changed && limits.m_store.save)
        limits.m_store.save(m_counted, *changed);
}

void TSignInLimits::sweep(qint64 now)
{
    for (auto it = m_names.begin(); it != m_names.end();) {
        dropExpired(it->failures, NameWindowMs, now);
        it = it->failures.empty() && it->deciding == 0 ? m_names.erase(it) : std::next(it);
    }
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        dropExpired(it->failures, AddressWindowMs, now);
        it = it->failures.empty() && it->deciding == 0 ? m_clients.erase(it) : std::next(it);
    }
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        it->age(now);
        it = it->failures.empty() && it->waitMs == 0 && it->deciding == 0 ? m_accounts.erase(it) : std::next(it);
    }
    // The next sweep comes when the maps have doubled, but never before 1024 entries: 700 entries
    // left give 1400.
    m_sweepAt = std::max<qsizetype>(1024, 2 * (m_names.size() + m_clients.size() + m_accounts.size()));
}
