#include "uSignInLimits.h"

#include "Services.h"

#include <algorithm>

namespace {

qint64 now()
{
    return qint64(Services::clock()->tickCount());
}

void dropExpired(std::deque<qint64> &failures, qint64 window, qint64 now)
{
    while (!failures.empty() && failures.front() + window <= now)
        failures.pop_front();
}

} // namespace

template <class Key>
int TSignInLimits::wait(QHash<Key, Failures> &map, const Key &key, int limit, qint64 window, qint64 now)
{
    const auto it = map.find(key);
    if (it == map.end())
        return 0;
    dropExpired(*it, window, now);
    if (int(it->size()) < limit)
        return 0;
    // Refused until the oldest failure that keeps the count at its limit leaves the window; whole seconds, rounded up.
    const qint64 left = (*it)[it->size() - size_t(limit)] + window - now;
    return int((left + 999) / 1000);
}

template <class Key>
void TSignInLimits::record(QHash<Key, Failures> &map, const Key &key, int limit, qint64 window, qint64 now)
{
    Failures &failures = map[key];
    dropExpired(failures, window, now);
    failures.push_back(now);
    // Only the last `limit` failures can still refuse anything.
    while (int(failures.size()) > limit)
        failures.pop_front();
}

int TSignInLimits::admit(const QString &userName, const QByteArray &address, qint64 &attempt)
{
    const qint64 t = now();
    const std::lock_guard lock(m_mutex);
    const int seconds = std::max(wait(m_names, userName, NameFailures, NameWindowMs, t),
        wait(m_addresses, address, AddressFailures, AddressWindowMs, t));
    if (seconds > 0)
        return seconds;
    attempt = t;
    record(m_names, userName, NameFailures, NameWindowMs, t);
    record(m_addresses, address, AddressFailures, AddressWindowMs, t);
    if (m_names.size() + m_addresses.size() >= m_sweepAt)
        sweep(t);
    return 0;
}

void TSignInLimits::succeeded(const QString &userName, const QByteArray &address, qint64 attempt)
{
    const std::lock_guard lock(m_mutex);
    m_names.remove(userName);
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    const auto own = std::find(it->rbegin(), it->rend(), attempt);
    if (own != it->rend())
        it->erase(std::next(own).base());
}

void TSignInLimits::sweep(qint64 now)
{
    for (auto it = m_names.begin(); it != m_names.end();) {
        dropExpired(*it, NameWindowMs, now);
        it = it->empty() ? m_names.erase(it) : std::next(it);
    }
    for (auto it = m_addresses.begin(); it != m_addresses.end();) {
        dropExpired(*it, AddressWindowMs, now);
        it = it->empty() ? m_addresses.erase(it) : std::next(it);
    }
    m_sweepAt = std::max<qsizetype>(1024, 2 * (m_names.size() + m_addresses.size()));
}
