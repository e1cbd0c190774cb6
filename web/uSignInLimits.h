#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

// How many wrong passwords the cabinet takes before it stops looking at them: a guesser of one account, or one
// client address trying many accounts, is answered "too many requests" until its oldest failure leaves the window.
// The counts are shared by the server's threads; time is the program's clock, so that a test moves it.
class TSignInLimits
{
public:
    static constexpr int NameFailures = 5;
    static constexpr qint64 NameWindowMs = 15 * 60 * 1000;
    static constexpr int AddressFailures = 30;
    static constexpr qint64 AddressWindowMs = 60 * 1000;

    // Seconds until a sign-in of that user name from that address may be tried; 0 when it may be now, and then it
    // counts as failed from this moment on, so that sign-ins arriving together cannot all slip under the limit
    // before the first of them has failed. `attempt` names it for `succeeded`.
    int admit(const QString &userName, const QByteArray &address, qint64 &attempt);
    // A correct password clears the user name's failures and takes the admitted attempt off the address's.
    void succeeded(const QString &userName, const QByteArray &address, qint64 attempt);

private:
    using Failures = std::deque<qint64>; // tick counts, oldest first
    template <class Key>
    static int wait(QHash<Key, Failures> &map, const Key &key, int limit, qint64 window, qint64 now);
    template <class Key>
    static void record(QHash<Key, Failures> &map, const Key &key, int limit, qint64 window, qint64 now);
    // Forgets every key whose failures have all left the window, once the maps have grown since the last time,
    // so that names made up by the thousand are not kept.
    void sweep(qint64 now);

    std::mutex m_mutex;
    QHash<QString, Failures> m_names;
    QHash<QByteArray, Failures> m_addresses;
    qsizetype m_sweepAt = 1024;
};
