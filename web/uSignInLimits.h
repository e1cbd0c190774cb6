#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// How many wrong passwords the cabinet takes before it stops looking at them. A guesser pays for its own guesses,
// never the customer: the failures of a user name are counted per client address, so that nobody elsewhere can
// lock a customer out, and one client address trying many accounts is answered "too many requests" too. A client
// address is an IPv4 address (an IPv4-mapped IPv6 address counts as the IPv4 one) or the /64 network of an IPv6
// address, the least a single IPv6 client is given. Only a password that was looked at and was wrong counts.
//
// A guesser with many addresses gets past both of those, so an account's failures are counted over every client
// too, where each further guess costs more. After ten failures of an account within fifteen minutes, its next
// password is looked at no sooner than a second after the last failure, and each further failure doubles that wait,
// up to an hour; a sign-in that comes sooner is refused as the other limits refuse one, and does not count. A right
// password forgets it all; otherwise the wait is forgotten only once the account has had no failure for a day.
// Forgetting it after a shorter rest would let a guesser spread its guesses out: were a rest of the last wait and a
// quarter of an hour enough, sixteen guesses (the ten free ones, then waits of 1 to 32 s) every seventeen minutes
// would try a year of dates in six and a half hours; resting a day buys fewer guesses than the hourly wait lets
// through in that day. So a year of contract dates costs a guesser fourteen days and eight hours.
// The customer need not wait with the account: a sign-in that shows a device key the account's customer was given
// at an earlier sign-in is counted under that device instead, by the same rule, so that a guesser without the key
// cannot hold him up. Its right password forgets only the device's count: were the account's forgotten too, every
// sign-in of the customer would give a guesser ten fresh tries. An account's and a device's counts are kept where a store keeps them (the database), so
// that a restart forgets nothing and every process sees the same counts.
// The counts are shared by the server's threads; time is the program's clock, so that a test moves it.
class TSignInLimits
{
public:
    // An account's or a device's failures as they are kept between processes: the times (milliseconds since the
    // epoch) of the failures in the window, oldest first, the wait they earned, the last failure's time, and a
    // number that grows with every change, so that an older state never replaces a newer one.
    struct Kept
    {
        QList<qint64> failures;
        qint64 waitMs = 0;
        qint64 lastFailure = 0;
        qint64 version = 0;
    };
    // Where the counts are kept, keyed by countKey(); none: in this process only. Both are called on the thread
    // of the sign-in, outside every lock of these counts, and may throw.
    struct Store
    {
        std::function<std::optional<Kept>(const QString &key)> load;
        std::function<void(const QString &key, const Kept &kept)> save;
    };
    // The key of an account's count ("A:" and the user name), or of a device's ("D:" and its digest).
    static QString countKey(const QString &userName, const QString &deviceDigest);
    void setStore(Store store) { m_store = std::move(store); }

    static constexpr int NameFailures = 5;
    static constexpr qint64 NameWindowMs = 15 * 60 * 1000;
    static constexpr int AddressFailures = 30;
    static constexpr qint64 AddressWindowMs = 60 * 1000;
    static constexpr int AccountFailures = 10;
    static constexpr qint64 AccountWindowMs = 15 * 60 * 1000;
    static constexpr qint64 AccountFirstWaitMs = 1000;
    static constexpr qint64 AccountLongestWaitMs = 60 * 60 * 1000;
    static constexpr qint64 AccountMemoryMs = 24 * 60 * 60 * 1000;

    // The client as it is counted: the numeric address, or "<first four groups>::/64" of an IPv6 one.
    static QByteArray clientKey(const QByteArray &peer);

    // One sign-in admitted and not yet decided. Until it is, it holds a place under every limit, so that guesses
    // arriving together cannot all slip under a limit before the first of them has failed; one left undecided
    // (its password never looked at) gives its place back when it goes.
    class Attempt
    {
    public:
        Attempt() = default;
        ~Attempt();
        Attempt(const Attempt &) = delete;
        Attempt &operator=(const Attempt &) = delete;

        // The password was wrong: it counts for the user name from this client, for the client and for the account
        // (for the device instead, when one was shown).
        void failed();
        // The password was right: the user name's failures from this client and the account's are forgotten.
        void succeeded();

    private:
        friend class TSignInLimits;
        void settle(bool wrong);

        TSignInLimits *m_limits = nullptr;
        QPair<QString, QByteArray> m_name;
        QByteArray m_client;
        QString m_counted;
    };

    // Seconds until a sign-in of that user name from that client may be tried; 0 when it is admitted now, as
    // `attempt`. A sign-in that could still be refused by the attempts being decided waits for them. With the
    // digest of a device key of that account, the device's count stands in for the account's.
    int admit(const QString &userName, const QByteArray &peer, Attempt &attempt, const QString &deviceDigest = {});

private:
    struct Count
    {
        std::deque<qint64> failures; // tick counts, oldest first
        int deciding = 0;
    };
    // An account's failures from every client, and the wait they have earned.
    // Its times are the clock's date and time in milliseconds since the epoch, which every process shares.
    struct Account : Count
    {
        qint64 waitMs = 0; // after the last failure; 0 while fewer than ten failures count
        qint64 lastFailure = 0;
        qint64 version = 0;

        // Takes the kept state when it is newer than the one known here.
        void take(const Kept &kept);
        Kept kept() const;

        // Forgets the failures older than the window, and the wait once the account has rested long enough.
        void age(qint64 now);
        int wait(qint64 now) const;
        // Whether a sign-in must learn first how the ones being decided end: once the account waits, its passwords
        // are looked at one by one.
        bool full() const;
        void decided(bool wrong, qint64 now);
    };
    template <class Key>
    static int wait(QHash<Key, Count> &map, const Key &key, int limit, qint64 window, qint64 now);
    template <class Key>
    static bool full(const QHash<Key, Count> &map, const Key &key, int limit);
    // Forgets every key whose failures have all left the window (an account's wait too) and that has nothing being
    // decided, once the maps have grown since the last time, so that names made up by the thousand are not kept.
    void sweep(qint64 now);

    // The kept state of that key, when there is a store and it has one.
    std::optional<Kept> load(const QString &key) const;

    Store m_store;
    std::mutex m_mutex;
    std::condition_variable m_decided;
    QHash<QPair<QString, QByteArray>, Count> m_names;
    QHash<QByteArray, Count> m_clients;
    QHash<QString, Account> m_accounts;
    qsizetype m_sweepAt = 1024;
};
