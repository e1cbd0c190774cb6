#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>

// How many wrong passwords the cabinet takes before it stops looking at them. A guesser pays for its own guesses,
// never the customer: the failures of a user name are counted per client address, so that nobody elsewhere can
// lock a customer out, and one client address trying many accounts is answered "too many requests" too. A client
// address is an IPv4 address (an IPv4-mapped IPv6 address counts as the IPv4 one) or the /64 network of an IPv6
// address, the least a single IPv6 client is given. Only a password that was looked at and was wrong counts.
// The counts are shared by the server's threads; time is the program's clock, so that a test moves it.
class TSignInLimits
{
public:
    static constexpr int NameFailures = 5;
    static constexpr qint64 NameWindowMs = 15 * 60 * 1000;
    static constexpr int AddressFailures = 30;
    static constexpr qint64 AddressWindowMs = 60 * 1000;

    // The client as it is counted: the numeric address, or "<first four groups>::/64" of an IPv6 one.
    static QByteArray clientKey(const QByteArray &peer);

    // One sign-in admitted and not yet decided. Until it is, it holds a place under both limits, so that guesses
    // arriving together cannot all slip under a limit before the first of them has failed; one left undecided
    // (its password never looked at) gives its place back when it goes.
    class Attempt
    {
    public:
        Attempt() = default;
        ~Attempt();
        Attempt(const Attempt &) = delete;
        Attempt &operator=(const Attempt &) = delete;

        // The password was wrong: it counts for the user name from this client and for the client.
        void failed();
        // The password was right: the user name's failures from this client are forgotten.
        void succeeded();

    private:
        friend class TSignInLimits;
        void settle(bool wrong);

        TSignInLimits *m_limits = nullptr;
        QPair<QString, QByteArray> m_name;
        QByteArray m_client;
    };

    // Seconds until a sign-in of that user name from that client may be tried; 0 when it is admitted now, as
    // `attempt`. A sign-in that could still be refused by the attempts being decided waits for them.
    int admit(const QString &userName, const QByteArray &peer, Attempt &attempt);

private:
    struct Count
    {
        std::deque<qint64> failures; // tick counts, oldest first
        int deciding = 0;
    };
    template <class Key>
    static int wait(QHash<Key, Count> &map, const Key &key, int limit, qint64 window, qint64 now);
    template <class Key>
    static bool full(const QHash<Key, Count> &map, const Key &key, int limit);
    // Forgets every key whose failures have all left the window and that has nothing being decided, once the maps
    // have grown since the last time, so that names made up by the thousand are not kept.
    void sweep(qint64 now);

    std::mutex m_mutex;
    std::condition_variable m_decided;
    QHash<QPair<QString, QByteArray>, Count> m_names;
    QHash<QByteArray, Count> m_clients;
    qsizetype m_sweepAt = 1024;
};
