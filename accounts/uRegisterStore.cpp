// Matching a read register's accounts to customers, storing its documents, and finding those a store before left.
#include "uRegisterImport.h"

#include "DbSchema.h"
#include "Formats.h"
#include "LogSink.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Parallel.h"
#include "dmuRDM.h"
#include "uRegisterTexts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Up to this many accounts the query names them; a larger register reads every account of the operator once,
// which is cheaper than a statement with thousands of parameters.
constexpr int kNamedAccounts = 500;

// A register of this many payments or more is matched in parts, each on a thread of its own.
constexpr size_t kPaymentsAPart = 20000;

// Accounts are a few characters long: a plain multiplicative hash over them is cheaper than the general one, and
// the process's seed keeps a file's accounts from being chosen to collide. A character is hashed by its UTF-16
// unit, so that an ASCII account hashes alike as a string and as its bytes. The hash's low half tells a table's
// slot; its high half (the tag) is kept to tell two accounts of one slot apart.
class TAccountHash
{
public:
    void add(char16_t unit) { m_h = (m_h ^ unit) * 1099511628211ULL; }
    size_t value() const { return size_t(m_h ^ (m_h >> 29)); }
    static quint32 tagOf(size_t hash) { return quint32(quint64(hash) >> 32); }

private:
    quint64 m_h = 1469598103934665603ULL ^ QHashSeed::globalSeed();
};

// The accounts of a register, each with the first of its payments, and every payment linked to the next one of
// its account. The table keeps the accounts' hashes beside their payments' numbers, so that a look-up compares
// texts only when the hashes agree.
class TAccountIndex
{
public:
    // `key` names the account of a payment the index is by: AccountNo, or AccountWritten.
    explicit TAccountIndex(
        const QList<TRegisterPayment> &payments, QString TRegisterPayment::*key = &TRegisterPayment::AccountNo)
        : m_payments(payments)
        , m_key(key)
        , m_next(size_t(payments.size()), -1)
    {
        size_t capacity = 16;
        while (capacity < 2 * size_t(payments.size()))
            capacity *= 2;
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        std::vector<int> last(size_t(payments.size()), -1); // kept at each account's first payment
        for (int i = 0; i < int(payments.size()); ++i) {
            const QString &account = payments.at(i).*key;
            if (account.isEmpty())
                continue;
            const size_t hash = hashOf(account);
            Slot &slot = m_slots[slotOf(hash, QStringView(account))];
            if (slot.first == -1) {
                slot.hash = tagOf(hash);
                slot.first = i;
                last[size_t(i)] = i;
                ++m_count;
            } else {
                m_next[size_t(last[size_t(slot.first)])] = i;
                last[size_t(slot.first)] = i;
            }
        }
    }

    int count() const { return m_count; }
    // The first payment of the account, or -1.
    int first(QStringView account) const { return m_slots[slotOf(hashOf(account), account)].first; }
    // The payment after `payment` of the same account, or -1.
    int next(int payment) const { return m_next[size_t(payment)]; }
    template <typename F> void forEachAccount(F &&f) const
    {
        for (const Slot &slot : m_slots)
            if (slot.first != -1)
                f(m_payments.at(slot.first).*m_key);
    }

private:
    // Half a cache line holds four slots: the payments of a long register land all over the table, and a table
    // half the size misses the cache half as often.
    struct Slot
    {
        quint32 hash = 0;
        int first = -1;
    };

    static size_t hashOf(QStringView account)
    {
        TAccountHash h;
        for (QChar c : account)
            h.add(c.unicode());
        return h.value();
    }
    static quint32 tagOf(size_t hash) { return TAccountHash::tagOf(hash); }

    // The slot holding the account, or the empty one where it would go.
    template <typename Text> size_t slotOf(size_t hash, Text account) const
    {
        const quint32 tag = tagOf(hash);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.first == -1 || (slot.hash == tag && m_payments.at(slot.first).*m_key == account))
                return i;
        }
    }

    const QList<TRegisterPayment> &m_payments;
    QString TRegisterPayment::*m_key;
    std::vector<int> m_next;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_count = 0;
};

// What makes two stores of one register document the same: its source, the number and date its file states, its
// sum to the kopeck, for ERIP the header's date and sender its notice quotes, and its payments (customer, day, sum
// to the kopeck) in any order.
struct TStoredDocKey
{
    int source = 0;
    QString no;
    QDate date;
    double sum = 0;
    QString sender;
    QStringList payments;

    void addPayment(qint64 customerId, const QDate &paid, double paySum)
    {
        payments.append(QStringLiteral("%1 %2 %3").arg(customerId).arg(paid.toString(Qt::ISODate), cents(paySum)));
    }
    // All but the payments.
    QString heading() const
    {
        return QStringLiteral("%1|%2|%3|%4|%5|").arg(source).arg(no, date.toString(Qt::ISODate), cents(sum), sender);
    }
    QStringList sortedPayments() const
    {
        QStringList sorted = payments;
        sorted.sort();
        return sorted;
    }
    QString text() const { return heading() + sortedPayments().join(QLatin1Char(';')); }
    // What a correction in the documents window leaves as the register stated it: the date and the sum can be
    // mended there, the source, the number, the sender and the payments stay.
    QString kept() const
    {
        return QStringLiteral("%1|%2|%3|").arg(source).arg(no, sender) + sortedPayments().join(QLatin1Char(';'));
    }
    static QString cents(double value) { return QString::number(RoundCents(value), 'f', 2); }
};

// The stored documents a register's document may be taken for are those of its source and number or, where its
// number is not the file's own, of its source and sum.
QString lookupKey(const TRegisterDoc &doc, bool numbered)
{
    return QStringLiteral("%1|%2")
        .arg(doc.PaySourceId)
        .arg(numbered ? doc.PayDocNo : TStoredDocKey::cents(doc.PayDocSum));
}

// Every stored register document starts its notice so (RegisterDocNotice).
const QString kNoticeMark = QStringLiteral("Обработан %");

// The end of an ERIP document's notice: the header's date and sender, which a document numbered alike by another
// sender does not have.
QString eripNoticeTail(const TPaymentRegister &reg)
{
    return QStringLiteral(" от ") + reg.eripDate + QStringLiteral(" отпр. ") + reg.eripSender;
}

} // namespace

namespace {

const QString kCustomerAccountsStatement
    = QStringLiteral("select C.ACCOUNT_NO, C.CUSTOMER_ID, C.SURNAME, C.INITIALS from ZOLT.CUSTOMER C ");

// A name of plain ASCII and two-byte (Cyrillic) characters, as names are, is decoded here directly: the general
// decoder costs more than the rest of a customer's match. Anything else (longer sequences, a malformed byte)
// goes the general way, which decides what it reads as. The text is made in `into`, in the room it has.
void nameText(std::string_view utf8, QString &into)
{
    into.resize(qsizetype(utf8.size()));
    char16_t *out = reinterpret_cast<char16_t *>(into.data());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            *out++ = *p++;
        } else if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            into = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            return;
        }
    }
    into.truncate(out - reinterpret_cast<const char16_t *>(into.constData()));
}

// Every customer's account, for looking up the payments of a register naming many accounts: the greatest customer
// number of each account, found by the account's UTF-8 bytes. An account of anything but plain ASCII is kept as
// its text would be written again, so that accounts that read as one text are one account here too. The table is
// made of parts, each made on a thread of its own, that the accounts fall into by their hashes.
class TCustomerIndex
{
public:
    explicit TCustomerIndex(const TCustomerAccounts &customers)
        : m_keys(customers.size())
        , m_ids(customers.size())
        , m_written(ParallelParts(customers.size(), kPaymentsAPart))
        , m_tables(m_written.size())
    {
        const size_t count = customers.size();
        const size_t parts = m_tables.size();
        std::vector<size_t> hashes(count);
        // The rows each range of customers puts into each part of the table, in the order they were read: every
        // part then goes through its own rows only, not through every customer's.
        std::vector<std::vector<std::vector<int>>> rowsOf(parts);
        RunRanges(count, parts, [&](size_t range, size_t begin, size_t end) {
            // Made on this thread and handed over at the end: the ranges' lists lie side by side, and each thread
            // growing its own there took the memory from under the others'.
            std::vector<std::vector<int>> into(parts);
            for (size_t row = begin; row < end; ++row)
                customers.at(row, [&](std::string_view account, int id, std::string_view, std::string_view) {
                    m_ids[row] = id;
                    // One without an account matches nothing.
                    if (account.empty())
                        return;
                    if (std::any_of(account.cbegin(), account.cend(), [](char c) { return c & 0x80; })) {
                        m_written[range].push_back(
                            QString::fromUtf8(account.data(), qsizetype(account.size())).toStdString());
                        account = m_written[range].back();
                    }
                    m_keys[row] = account;
                    hashes[row] = hashOf(account);
                    into[tableOf(hashes[row])].push_back(int(row));
                });
            rowsOf[range] = std::move(into);
        });
        // Each part of the table takes its accounts' customers in the order they were read: of several customers
        // holding one account the last one, the greatest number, wins.
        RunParts(parts, [&](size_t part) {
            Table &table = m_tables[part];
            size_t held = 0;
            for (size_t range = 0; range < parts; ++range)
                held += rowsOf[range][part].size();
            size_t capacity = 16;
            while (capacity < 2 * held)
                capacity *= 2;
            table.cells.resize(capacity);
            table.mask = capacity - 1;
            for (size_t range = 0; range < parts; ++range)
                for (const int row : rowsOf[range][part]) {
                    const size_t r = size_t(row);
                    Slot &slot = table.cells[slotOf(hashes[r], m_keys[r])];
                    if (slot.row == -1 || m_ids[r] >= m_ids[size_t(slot.row)])
                        slot = { tagOf(hashes[r]), row };
                }
        });
    }

    // The hash of an account of plain ASCII, the hash of its bytes; none for any other account, which is looked up
    // by its bytes in UTF-8.
    static std::optional<size_t> asciiHash(QStringView account)
    {
        TAccountHash h;
        for (const QChar c : account) {
            if (c.unicode() >= 0x80)
                return std::nullopt;
            h.add(c.unicode());
        }
        return h.value();
    }
    // The customer (by its place in the accounts read) holding the account, or -1; `ascii` is asciiHash(account).
    int find(QStringView account, std::optional<size_t> ascii) const
    {
        if (account.isEmpty())
            return -1;
        if (ascii)
            return rowAt(*ascii, account);
        const QByteArray utf8 = account.toUtf8();
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        return rowAt(hashOf(bytes), bytes);
    }
    int id(int row) const { return m_ids[size_t(row)]; }
    // Fetches the slot the look-up of an account of that hash begins at, some look-ups ahead of it: looked up one
    // after another, each account waited for its slot to come from memory, and that wait was most of the match.
    void prefetch(size_t hash) const
    {
        const Table &table = m_tables[tableOf(hash)];
        __builtin_prefetch(&table.cells[hash & table.mask]);
    }

private:
    struct Slot
    {
        quint32 tag = 0;
        int row = -1;
    };
    struct Table
    {
        std::vector<Slot> cells;
        size_t mask = 0;
    };
    static quint32 tagOf(size_t hash) { return TAccountHash::tagOf(hash); }
    static size_t hashOf(std::string_view bytes)
    {
        TAccountHash h;
        for (const char c : bytes)
            h.add(static_cast<unsigned char>(c));
        return h.value();
    }
    static bool same(std::string_view key, std::string_view bytes) { return key == bytes; }
    static bool same(std::string_view key, QStringView ascii)
    {
        return key.size() == size_t(ascii.size())
            && std::equal(key.cbegin(), key.cend(), ascii.cbegin(), [](char b, QChar c) { return b == c.unicode(); });
    }
    // The part of the table is told by the hash's tag, the slot in it by the hash's low half.
    size_t tableOf(size_t hash) const { return tagOf(hash) % m_tables.size(); }
    // The slot of the hash's part holding the account, or the empty one where it would go.
    template <typename Text> size_t slotOf(size_t hash, Text account) const
    {
        const Table &table = m_tables[tableOf(hash)];
        const quint32 tag = tagOf(hash);
        for (size_t i = hash & table.mask;; i = (i + 1) & table.mask) {
            const Slot &slot = table.cells[i];
            if (slot.row == -1 || (slot.tag == tag && same(m_keys[size_t(slot.row)], account)))
                return i;
        }
    }
    template <typename Text> int rowAt(size_t hash, Text account) const
    {
        return m_tables[tableOf(hash)].cells[slotOf(hash, account)].row;
    }

    std::vector<std::string_view> m_keys; // by row; empty for a customer without an account
    std::vector<int> m_ids;
    std::vector<std::deque<std::string>> m_written; // the accounts written again, where m_keys points
    std::vector<Table> m_tables;
};

// Matches every payment against every customer read, and lists the unknown accounts. The payments are looked up in
// parts, each on a thread of its own, and each customer's name is made once, only for a customer who is paid,
// unless the names are left to whoever shows the payments.
void matchEveryCustomer(const TCustomerAccounts &customers, TPaymentRegister &reg, TRegisterNames naming)
{
    const TCustomerIndex index(customers);
    const size_t count = size_t(reg.payments.size());
    TRegisterPayment *const matched = reg.payments.data();
    std::vector<int> rowOf(count);
    const bool later = naming == TRegisterNames::Later;
    std::vector<unsigned char> paid(later ? 0 : customers.size(), 0);
    ForEachRange(count, kPaymentsAPart, [&](size_t begin, size_t end) {
        // Each account is hashed once, when its slot is fetched, a few look-ups ahead of its own.
        constexpr size_t ahead = 8;
        std::array<std::optional<size_t>, ahead> hashes;
        const auto fetch = [&](size_t i) {
            std::optional<size_t> &hash = hashes[i % ahead];
            hash = TCustomerIndex::asciiHash(matched[i].AccountNo);
            if (hash)
                index.prefetch(*hash);
        };
        for (size_t i = begin; i < std::min(end, begin + ahead); ++i)
            fetch(i);
        for (size_t i = begin; i < end; ++i) {
            const std::optional<size_t> hash = hashes[i % ahead];
            if (i + ahead < end)
                fetch(i + ahead);
            int row = index.find(matched[i].AccountNo, hash);
            // The account as the file writes it, where a customer holds it so, is that customer's.
            if (const QString &written = matched[i].AccountWritten; !written.isEmpty())
                if (const int own = index.find(written, TCustomerIndex::asciiHash(written)); own >= 0)
                    row = own;
            rowOf[i] = row;
            if (row >= 0 && !later)
                std::atomic_ref<unsigned char>(paid[size_t(row)]).store(1, std::memory_order_relaxed);
        }
    });
    std::vector<QString> names(later ? 0 : customers.size());
    if (!later)
        ForEachRange(customers.size(), kPaymentsAPart, [&](size_t begin, size_t end) {
            TCustomerNames made(customers);
            for (size_t row = begin; row < end; ++row)
                if (paid[row])
                    names[row] = made.of(int(row));
        });
    const QString unknown = RussianRegisterText("unknownAccount");
    const size_t parts = ParallelParts(count, kPaymentsAPart);
    std::vector<QStringList> unknownIn(parts);
    RunRanges(count, parts, [&](size_t part, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            TRegisterPayment &p = matched[i];
            const int row = rowOf[i];
            p.CustomerId = row >= 0 ? index.id(row) : -1;
            p.CustomerRow = later ? row : -1;
            p.CustomerFIO = row >= 0 && !later ? names[size_t(row)] : QString();
            if (row < 0)
                unknownIn[part].append(unknown + p.AccountNo);
        }
    });
    for (const QStringList &part : unknownIn)
        reg.errors.append(part);
    // The payments hold the names now: each is let go on the thread of its part rather than all on this one, whose
    // every release reached for a name another thread had made.
    ForEachRange(names.size(), kPaymentsAPart, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row)
            names[row] = QString();
    });
}

} // namespace

void TCustomerAccounts::add(std::string_view account, int id, std::string_view surname, std::string_view initials)
{
    const size_t length = account.size() + surname.size() + initials.size();
    // A block holds what a customer's 32-bit place in it reaches.
    if (m_blocks.empty() || m_blocks.back().size() + length > std::numeric_limits<quint32>::max())
        m_blocks.emplace_back();
    std::string &block = m_blocks.back();
    m_rows.push_back({ quint32(m_blocks.size() - 1), quint32(block.size()), quint32(account.size()),
        quint32(surname.size()), quint32(initials.size()), id });
    block.append(account);
    block.append(surname);
    block.append(initials);
}

const QString &TCustomerNames::of(int row)
{
    m_customers.at(size_t(row), [&](std::string_view, int, std::string_view surname, std::string_view initials) {
        m_bytes.assign(surname);
        m_bytes += ' ';
        m_bytes.append(initials);
        nameText(m_bytes, m_name);
        m_name.truncate(35);
    });
    return m_name;
}

TCustomerAccounts TCustomerAccounts::joined(std::vector<TCustomerAccounts> &parts)
{
    // The whole is made at once, not grown part by part; the parts' bytes are taken over as they are.
    TCustomerAccounts all;
    size_t rows = 0, blocks = 0;
    for (const TCustomerAccounts &part : parts) {
        rows += part.m_rows.size();
        blocks += part.m_blocks.size();
    }
    all.m_rows.reserve(rows);
    all.m_blocks.reserve(blocks);
    for (TCustomerAccounts &part : parts) {
        const auto shift = quint32(all.m_blocks.size());
        for (Row row : part.m_rows) {
            row.block += shift;
            all.m_rows.push_back(row);
        }
        for (std::string &block : part.m_blocks)
            all.m_blocks.push_back(std::move(block));
        part = TCustomerAccounts();
    }
    return all;
}

namespace {

// A table of this many customers or more is read on several connections at once: each but the window's own costs
// a connection of its own, which takes about as long to open as a few thousand customers take to read.
constexpr size_t kCustomersAConnection = 20000;
// The most connections the server's customers are read on at once.
constexpr size_t kMostServerConnections = 8;
// The customers are cut into so many ranges for each connection, and each connection reads the next range left as
// soon as it is ready: the window's connection starts at once, while the others are still being opened.
constexpr size_t kRangesAConnection = 4;

// On the server every statement that adds, deletes or renumbers customers, or changes an account or a name, notes
// its transaction in ZOLT.CUSTOMER_CHANGES (a trigger of the database's structure). The customers read in a
// snapshot are then still what a reading would find now exactly when no transaction noted there is visible now
// that the snapshot did not see, and the trigger has fired all along: one insertion a transaction, which no
// workplace waits for. A database whose structure was not brought that far has its customers read at every
// register.
// The statement gives the trigger's identity while it fires, nothing otherwise. A trigger made again (the table
// restored from a copy, the structure update run on a database that had lost it) or switched off and on again is
// another one: the customers may have changed while none fired, with nothing noted.
const QString kCustomerChangesNoted
    = QStringLiteral("select max(cast(T.oid as text) || ':' || cast(T.xmin as text)) from pg_trigger T "
                     "where T.tgrelid = 'ZOLT.CUSTOMER'::regclass and T.tgname = 'customer_accounts_changed' "
                     "and T.tgenabled in ('O', 'A')");

// The customers last read from the server with the snapshot they were read in, and the session they were read
// through: one of another opening of the connection may be of another database.
struct TKeptCustomers
{
    std::mutex lock;
    const TADOConnection *connection = nullptr;
    quint64 session = 0;
    QString snapshot;
    // The trigger that noted the changes since, as kCustomerChangesNoted gives it.
    QString trigger;
    std::optional<TCustomerAccounts> customers;
};

TKeptCustomers &keptCustomers()
{
    static TKeptCustomers kept;
    return kept;
}

void keepServerCustomers(const TADOConnection &connection, const QString &snapshot, const QString &trigger,
    const TCustomerAccounts &customers)
{
    TKeptCustomers &kept = keptCustomers();
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.connection = &connection;
    kept.session = connection.Session();
    kept.snapshot = snapshot;
    kept.trigger = trigger;
    kept.customers = customers;
}

// The customers kept from the last reading through this session, when no change of them has become visible since;
// nothing when they must be read again. What is kept is let go of when it is found out of date.
std::optional<TCustomerAccounts> keptServerCustomers(TADOConnection &connection)
{
    TKeptCustomers &kept = keptCustomers();
    const std::lock_guard<std::mutex> guard(kept.lock);
    if (!kept.customers)
        return std::nullopt;
    bool current = false;
    if (kept.connection == &connection && kept.session == connection.Session()) {
        try {
            // The customers' statement goes along unread: a table that can no longer be read as it was (a column
            // gone, a right taken back) fails here as the reading would.
            QSqlQuery q = connection.OpenQuery(
                QStringLiteral("select (%1), exists(select 1 from ZOLT.CUSTOMER_CHANGES X "
                               "where X.XID >= pg_snapshot_xmin(cast(:P_SEEN as pg_snapshot)) "
                               "and not pg_visible_in_snapshot(X.XID, cast(:P_SEEN as pg_snapshot))), "
                               "(select count(*) from (%2limit 0) K)")
                    .arg(kCustomerChangesNoted, kCustomerAccountsStatement),
                { { QStringLiteral("P_SEEN"), kept.snapshot } });
            current = q.next() && !q.value(0).isNull() && q.value(0).toString() == kept.trigger && !q.value(1).toBool();
        } catch (const Exception &e) {
            // The customers are read as if none were kept; a connection that failed fails that reading too.
            platformLog(LogKind::Debug, QStringLiteral("Клиенты читаются заново: ") + e.message());
        }
    }
    if (!current) {
        kept.customers.reset();
        kept.snapshot.clear();
        kept.trigger.clear();
        kept.connection = nullptr;
        return std::nullopt;
    }
    return kept.customers;
}

// The customers are gathered where the reading thread alone writes: ranges read at once and kept side by side
// took the memory from under each other at every customer.
TCustomerAccounts readCustomers(TADOConnection &connection, const QString &text)
{
    TCustomerAccounts customers;
    connection.WalkRows(
        text, [&](const TRowView &row) { customers.add(row.text(0), int(row.number(1)), row.text(2), row.text(3)); });
    return customers;
}

// Every customer in one reading, on the window's connection.
TCustomerAccounts readAllCustomers(TADOConnection &connection)
{
    return readCustomers(connection, kCustomerAccountsStatement);
}

// A range of customers as it was read.
struct TRangeRead
{
    TCustomerAccounts customers;
    std::exception_ptr failure;
    // Read on a connection of its own: the statement's time and failure, told to the window's connection later.
    bool elsewhere = false;
    double seconds = 0;
    QString error;
};

// Reads the ranges' statements on `connections` connections at once, the window's one among them, and joins what
// they read in the ranges' order. `join` makes another connection a reader of the same customers before its first
// range; what it raises leaves that connection's ranges to the others.
TCustomerAccounts readRanges(TADOConnection &connection, const std::vector<QString> &texts, size_t connections,
    const std::function<void(TADOConnection &own)> &join)
{
    const size_t ranges = texts.size();
    std::vector<TRangeRead> read(ranges);
    std::vector<QString> unopened(connections);
    std::atomic<size_t> next { 0 };
    // The window's connection reads on this thread, the others each on a thread of its own. The ranges are taken in
    // order, and a connection stops at its first range that fails: every range before the first failure is read.
    RunParts(connections, [&](size_t part) {
        std::unique_ptr<TADOConnection> own;
        if (part > 0) {
            try {
                own = connection.CloneForThread();
                if (join)
                    join(*own);
            } catch (const Exception &e) {
                // The others read its ranges.
                unopened[part] = e.message();
                return;
            }
        }
        for (size_t range; (range = next.fetch_add(1)) < ranges;) {
            TRangeRead &r = read[range];
            if (!own) {
                try {
                    r.customers = readCustomers(connection, texts[range]);
                } catch (...) {
                    r.failure = std::current_exception();
                    return;
                }
                continue;
            }
            r.elsewhere = true;
            QElapsedTimer timer;
            timer.start();
            try {
                r.customers = readCustomers(*own, texts[range]);
            } catch (const Exception &e) {
                r.error = e.message();
                r.failure = std::current_exception();
            } catch (const std::exception &e) {
                r.error = QString::fromUtf8(e.what());
                r.failure = std::current_exception();
            }
            r.seconds = double(timer.nsecsElapsed()) / 1e9;
            if (r.failure)
                return;
        }
    });
    for (const QString &failure : unopened)
        if (!failure.isEmpty())
            platformLog(LogKind::Debug, QStringLiteral("Соединение для чтения клиентов не открыто: ") + failure);
    // The other connections tell nobody what they run: their statements are told to this connection's listeners
    // once every range is read, in order, each with its own time and failure.
    static const TParams none;
    for (const TRangeRead &r : read) {
        if (!r.elsewhere)
            continue;
        const QString &text = texts[size_t(&r - read.data())];
        if (connection.OnWillExecute)
            connection.OnWillExecute(connection, TExecuteInfo { text, &none, TExecuteSource::Connection });
        if (connection.OnExecuteComplete)
            connection.OnExecuteComplete(connection, r.seconds, r.error,
                r.error.isEmpty() ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
    }
    // The failure told is that of the first range that fails, as one reading of every customer would meet it first.
    for (const TRangeRead &r : read)
        if (r.failure)
            std::rethrow_exception(r.failure);
    std::vector<TCustomerAccounts> parts(ranges);
    for (size_t range = 0; range < ranges; ++range)
        parts[range] = std::move(read[range].customers);
    return TCustomerAccounts::joined(parts);
}

// Reads the customers in ranges of `keys` keys on `connections` connections at once, or in one reading on the
// window's connection where there are too few keys for two. `at(key)` writes the bound a range begins at; the first
// range takes every lesser bound and the last every greater one.
TCustomerAccounts readKeyRanges(TADOConnection &connection, size_t keys, size_t connections, const QString &key,
    const std::function<QString(size_t key)> &at, const std::function<void(TADOConnection &own)> &join)
{
    const size_t ranges = std::min(connections * kRangesAConnection, keys);
    connections = std::min(connections, ranges);
    if (connections <= 1)
        return readAllCustomers(connection);
    const auto bound = [&](size_t range) { return at(keys * range / ranges); };
    std::vector<QString> texts(ranges);
    for (size_t range = 0; range < ranges; ++range)
        texts[range] = kCustomerAccountsStatement
            + (range == 0 ? QStringLiteral("where %1 < %2").arg(key, bound(range + 1))
                    : range + 1 == ranges
                    ? QStringLiteral("where %1 >= %2").arg(key, bound(range))
                    : QStringLiteral("where %1 >= %2 and %1 < %3").arg(key, bound(range), bound(range + 1)));
    return readRanges(connection, texts, connections, join);
}

// The embedded engine keeps a table's rows in the order of their row ids and finds a range of them directly. A
// customer added meanwhile falls into the first or the last range.
TCustomerAccounts readEmbeddedRanges(TADOConnection &connection, size_t connections)
{
    qint64 low = 0, high = -1;
    {
        // Each bound asked alone is found at an end of the table; asked together, they are found by reading every
        // row.
        QSqlQuery q = connection.OpenQuery(QStringLiteral(
            "select (select min(C.rowid) from ZOLT.CUSTOMER C), (select max(C.rowid) from ZOLT.CUSTOMER C)"));
        if (q.next() && !q.value(0).isNull()) {
            low = q.value(0).toLongLong();
            high = q.value(1).toLongLong();
        }
    }
    // Row ids may lie anywhere a 64-bit number reaches.
    const __int128 span = __int128(high) - low + 1;
    const size_t keys = size_t(std::clamp<__int128>(span, 1, std::numeric_limits<qint32>::max()));
    if (connections == 0)
        connections = ParallelParts(keys, kCustomersAConnection);
    return readKeyRanges(connection, keys, connections, QStringLiteral("C.rowid"),
        [&](size_t at) { return QString::number(qint64(low + span * at / __int128(keys))); }, {});
}

// The server finds a range of a table's pages directly, where a range of customer numbers is looked up in an index
// row by row. The window's connection holds a transaction from here until every range is read, and the others read
// in the snapshot it exports: the ranges are parts of one reading, whatever is written or moved meanwhile.
TCustomerAccounts readServerRanges(TADOConnection &connection, size_t connections)
{
    connection.BeginTrans();
    const auto end = [&connection](bool read) {
        // Nothing was written: a transaction that cannot be ended has already failed with its connection.
        try {
            if (read)
                connection.CommitTrans();
            else
                connection.RollbackTrans();
        } catch (const Exception &) {
            if (read)
                throw;
        }
    };
    QString snapshot;
    // The customers as the transaction sees them, where every change of them from now on is noted.
    QString seen, trigger;
    qint64 pages = 0;
    double rows = -1;
    try {
        // The isolation and the snapshot's export go to the server in one exchange, which answers the last.
        QSqlQuery q = connection.OpenQuery(QStringLiteral(
            "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; "
            "select pg_export_snapshot(), pg_relation_size('ZOLT.CUSTOMER') / current_setting('block_size')::int, "
            "(select reltuples from pg_class where oid = 'ZOLT.CUSTOMER'::regclass), pg_current_snapshot()::text, "
            "(%1)")
                                               .arg(kCustomerChangesNoted));
        if (q.next()) {
            snapshot = q.value(0).toString();
            pages = q.value(1).toLongLong();
            rows = q.value(2).isNull() ? -1 : q.value(2).toDouble();
            if (!q.value(4).isNull()) {
                seen = q.value(3).toString();
                trigger = q.value(4).toString();
            }
        }
    } catch (const EDatabaseError &e) {
        // A server that shares no snapshot has the customers read in one go; a connection that failed fails that
        // reading too, in the words it always has.
        end(false);
        platformLog(LogKind::Debug, QStringLiteral("Клиенты читаются одним запросом: ") + e.message());
        return readAllCustomers(connection);
    }
    TCustomerAccounts customers;
    try {
        // The snapshot's name goes into a statement: anything but the server's own writing of one is read in one go.
        static const QRegularExpression name(QStringLiteral("^[0-9A-Fa-f-]+$"));
        // A page is cut in four, so that even a table of one page is read in parts when asked to be.
        const size_t keys = name.match(snapshot).hasMatch()
            ? size_t(std::clamp<qint64>(pages, 0, std::numeric_limits<qint32>::max() / 4)) * 4
            : 0;
        // The server reads each range on a processor of its own, however few this machine has. A table it has not
        // counted yet is taken at a few dozen customers a page.
        if (connections == 0)
            connections = std::clamp<size_t>(
                size_t(rows >= 0 ? rows : double(pages) * 40) / kCustomersAConnection, 1, kMostServerConnections);
        const QString set = QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(snapshot);
        customers = readKeyRanges(
            connection, keys, connections, QStringLiteral("C.ctid"),
            [](size_t at) { return QStringLiteral("'(%1,%2)'::tid").arg(at / 4).arg(at % 4 * 64); },
            [&](TADOConnection &own) {
                // Its transaction, which writes nothing, ends with it. Both settings go in one exchange with the
                // server.
                own.BeginTrans();
                own.Execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; ") + set);
            });
    } catch (...) {
        end(false);
        throw;
    }
    end(true);
    if (!seen.isEmpty())
        keepServerCustomers(connection, seen, trigger, customers);
    return customers;
}

} // namespace

TCustomerAccounts ReadCustomerAccounts(TDMR &dmr, size_t connections)
{
    TADOConnection &connection = *dmr.dbConnection();
    const bool server = connection.Provider() == TADOConnection::TProvider::PostgreSQL;
    // Only this connection sees what its open transaction wrote; an outside database is walked by none. The file is
    // read beside the customers on the other processors: with two or fewer, another connection to the embedded
    // engine would only take turns with that reading, and opening it is work of its own. The server reads its
    // ranges on processors of its own.
    const bool ranged = connections != 1 && connection.Connected() && !connection.InTransaction()
        && connection.Provider() != TADOConnection::TProvider::ODBC
        && (connections > 1 || server || ParallelParts(kCustomersAConnection * 3, kCustomersAConnection) > 2);
    if (!ranged)
        return readAllCustomers(connection);
    if (server && connections == 0)
        if (std::optional<TCustomerAccounts> kept = keptServerCustomers(connection))
            return std::move(*kept);
    return server ? readServerRanges(connection, connections) : readEmbeddedRanges(connection, connections);
}

bool RegisterMayReadEveryCustomer(const QByteArray &bytes)
{
    // A line ends in LF, CR LF or a lone CR: a file has at least as many lines as it has of either end. Counting
    // stops as soon as there are enough.
    const auto more = [&bytes](char end) {
        int ends = 0;
        const char *p = bytes.constData(), *const stop = p + bytes.size();
        while (ends <= kNamedAccounts && p != stop
            && (p = static_cast<const char *>(std::memchr(p, end, size_t(stop - p))))) {
            ++ends;
            ++p;
        }
        return ends > kNamedAccounts;
    };
    return more('\n') || more('\r');
}

namespace {

// Whether the payments name more than `limit` accounts; the first of them are enough to tell.
bool moreAccountsThan(const QList<TRegisterPayment> &payments, int limit)
{
    QSet<QStringView> seen;
    for (const TRegisterPayment &p : payments)
        if (!p.AccountNo.isEmpty()) {
            seen.insert(p.AccountNo);
            if (seen.size() > limit)
                return true;
        }
    return false;
}

// Matches the payments of a register naming few accounts in one query naming them.
void matchNamedAccounts(TDMR &dmr, QList<TRegisterPayment> &payments)
{
    const TAccountIndex accounts(payments);
    // The accounts as the files write them, where that is not what is left of them: a customer holding one so is
    // the one its payments go to.
    std::optional<TAccountIndex> written;
    if (std::any_of(
            payments.cbegin(), payments.cend(), [](const TRegisterPayment &p) { return !p.AccountWritten.isEmpty(); }))
        written.emplace(payments, &TRegisterPayment::AccountWritten);
    if (accounts.count() == 0 && !written)
        return;
    std::vector<bool> paidAsWritten(size_t(payments.size()), false);
    // Of several customers holding one account, the last one (the greatest number) wins, as the card's look-up
    // answers. The name, the surname and the initials with a blank between (a missing one empty), is made only
    // for a customer who wins.
    const auto match = [&](int first, const TAccountIndex &index, bool asWritten, int id, const auto &name) {
        QString fio;
        for (int i = first; i != -1; i = index.next(i)) {
            TRegisterPayment &p = payments[i];
            if (asWritten ? paidAsWritten[size_t(i)] && p.CustomerId > id
                          : paidAsWritten[size_t(i)] || p.CustomerId > id)
                continue;
            if (fio.isNull())
                fio = name().left(35);
            p.CustomerId = id;
            p.CustomerFIO = fio;
            paidAsWritten[size_t(i)] = asWritten;
        }
    };
    TParams params;
    QStringList names;
    QSet<QString> named;
    const auto nameAccount = [&](const QString &account) {
        if (named.contains(account))
            return;
        named.insert(account);
        const QString name = QStringLiteral("P_A%1").arg(names.size());
        names.append(QLatin1Char(':') + name);
        params.CreateParam(ftString, name).SetAsString(account);
    };
    accounts.forEachAccount(nameAccount);
    if (written)
        written->forEachAccount(nameAccount);
    const QString sql = kCustomerAccountsStatement + QStringLiteral("where C.ACCOUNT_NO in (")
        + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    QSqlQuery q = dmr.dbConnection()->OpenQuery(sql, params);
    while (q.next()) {
        const QString account = q.value(0).toString();
        const int id = int(q.value(1).toDouble());
        const auto name = [&] { return q.value(2).toString() + QLatin1Char(' ') + q.value(3).toString(); };
        match(accounts.first(account), accounts, false, id, name);
        if (written)
            match(written->first(account), *written, true, id, name);
    }
}

} // namespace

void ResolveRegisterAccounts(TDMR &dmr, TPaymentRegister &reg, const TCustomerAccounts *customers, TRegisterNames names)
{
    const auto forget = [&reg] {
        for (TRegisterPayment &p : reg.payments) {
            p.CustomerId = -1;
            p.CustomerRow = -1;
            p.CustomerFIO.clear();
        }
    };
    // Customers read here go with this call: their payments are named now.
    if (!customers)
        names = TRegisterNames::Made;
    // The window lists the unknown accounts itself, in its own language.
    if (moreAccountsThan(reg.payments, kNamedAccounts)) {
        // Every customer is read by a plain scan of the table, walked as the engine holds its rows; matching
        // them sets every payment's customer.
        std::optional<TCustomerAccounts> read;
        if (!customers) {
            try {
                customers = &read.emplace(ReadCustomerAccounts(dmr));
            } catch (...) {
                forget();
                throw;
            }
        }
        matchEveryCustomer(*customers, reg, names);
        return;
    }
    forget();
    matchNamedAccounts(dmr, reg.payments);
    const QString unknown = RussianRegisterText("unknownAccount");
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId == -1)
            reg.errors.append(unknown + p.AccountNo);
}

namespace {

// The account of the first of a document's payments whose customer is no longer in the card index (another
// workplace deleted it while the document was stored), or a null text. The refusal is then told in the interface
// language of the register window's boxes, not in the database module's Russian.
QString goneAccount(TDMR &dmr, const QList<TDMR::TRegisterPayment> &rows)
{
    QSet<int> present;
    try {
        constexpr qsizetype batch = 500;
        for (qsizetype from = 0; from < rows.size(); from += batch) {
            QStringList ids;
            for (const TDMR::TRegisterPayment &p : rows.mid(from, batch))
                ids << QString::number(p.customerId);
            QSqlQuery q = dmr.dbConnection()->OpenQuery(
                QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where CUSTOMER_ID in (") + ids.join(u',')
                + QLatin1Char(')'));
            while (q.next())
                present.insert(int(q.value(0).toDouble()));
        }
    } catch (const Exception &) {
        // The database cannot be asked (the connection lost): its own message tells why.
        return {};
    }
    for (const TDMR::TRegisterPayment &p : rows)
        if (!present.contains(p.customerId))
            return p.account;
    return {};
}

// The account of the first of a document's payments whose customer, still in the card index, holds neither the
// account the line was matched by nor the account as the line writes it (another workplace changed it since the
// register was read: the line may name another customer now, or nobody), or a null text. Asked in the store's
// transaction: a change committed later is one made after the store.
QString changedAccount(TDMR &dmr, const QList<const TRegisterPayment *> &payments)
{
    // Every store asks it, for as many customers as the document pays: a few large readings walked as the engine
    // hands them over, where a query of a few hundred customers each made a long register's store a third longer.
    QList<int> ids;
    {
        QSet<int> seen;
        for (const TRegisterPayment *p : payments)
            if (p->CustomerId != -1 && !seen.contains(p->CustomerId)) {
                seen.insert(p->CustomerId);
                ids.append(p->CustomerId);
            }
    }
    QHash<int, QString> held;
    held.reserve(ids.size());
    constexpr qsizetype batch = 10000;
    for (qsizetype from = 0; from < ids.size(); from += batch) {
        QString text = QStringLiteral("select CUSTOMER_ID, ACCOUNT_NO from ZOLT.CUSTOMER where CUSTOMER_ID in (");
        for (qsizetype i = from; i < std::min(ids.size(), from + batch); ++i) {
            if (i > from)
                text += QLatin1Char(',');
            text += QString::number(ids[i]);
        }
        text += QLatin1Char(')');
        dmr.dbConnection()->WalkRows(text, [&](const TRowView &row) {
            held.insert(int(row.integer(0)), QString::fromUtf8(row.text(1).data(), qsizetype(row.text(1).size())));
        });
    }
    for (const TRegisterPayment *p : payments) {
        // A customer deleted meanwhile is refused by the store itself.
        const auto it = held.constFind(p->CustomerId);
        if (p->CustomerId == -1 || it == held.cend())
            continue;
        const auto names = [&](const QString &account) { return !account.isEmpty() && *it == account; };
        if (!names(p->AccountNo) && !names(p->AccountWritten))
            return p->AccountNo;
    }
    return {};
}

} // namespace

TRegisterStoreResult StoreRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip, const QDate &today,
    const QDate &accDate, const QList<bool> &alreadyStored, const QList<bool> &storedWhenAsked)
{
    TRegisterStoreResult result;
    auto docName = [](const TRegisterDoc &doc) {
        return RegisterText("docName").arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr));
    };
    // Everything is checked first: a register with one bad date, sum or source stores nothing at all.
    for (const TRegisterDoc &doc : reg.docs) {
        if (!RegisterDate(doc.PayDocDateStr).isValid())
            result.problems.append(RegisterText("badDocDate").arg(docName(doc)));
        if (!std::isfinite(doc.PayDocSum))
            result.problems.append(RegisterText("badDocSum").arg(docName(doc)));
    }
    for (const TRegisterPayment &p : reg.payments) {
        if (p.CustomerId == -1)
            continue;
        if (!RegisterDate(p.PayDateStr).isValid())
            result.problems.append(RegisterText("badValue").arg(p.Line).arg(p.PayDateStr, RegisterText("notDate")));
        if (!std::isfinite(p.PaySum))
            result.problems.append(
                RegisterText("badValue").arg(p.Line).arg(QString::number(p.PaySum), RegisterText("notSum")));
    }
    // A document under a source the guide does not hold would be missing from every list that names its
    // source.
    QSet<int> sources;
    {
        QSqlQuery q = dmr.dbConnection()->OpenQuery(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAYSOURCE"));
        while (q.next())
            sources.insert(int(q.value(0).toDouble()));
    }
    QSet<int> refused;
    for (const TRegisterDoc &doc : reg.docs)
        if (!sources.contains(doc.PaySourceId) && !refused.contains(doc.PaySourceId)) {
            refused.insert(doc.PaySourceId);
            // The registers' own source cannot be added in the guide (it numbers new sources from 1): the structure
            // update adds it to a database older than it.
            result.problems.append(
                RegisterText(doc.PaySourceId == DbSchema::RegisterPaySourceId ? "noRegisterSource" : "unknownSource")
                    .arg(doc.PaySourceId));
        }
    if (!result.problems.isEmpty())
        return result;
    result.checked = true;

    QHash<int, QList<const TRegisterPayment *>> byDoc;
    for (const TRegisterPayment &p : reg.payments)
        byDoc[p.PayDocId].append(&p);
    const QString notice = RegisterDocNotice(reg, erip, today);
    // A stored document can be taken only for a document of its source and number (or sum, where the number is not
    // the file's own): each document is looked for among those alone, not with the whole register each time.
    const bool numbered = !reg.docs.isEmpty() && reg.docs.constFirst().NumberStated;
    QStringList keyOf;
    QHash<QString, QList<qsizetype>> alike;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        keyOf << lookupKey(doc, numbered);
        alike[keyOf.last()].append(i);
    }
    const auto storedNow = [&](qsizetype i) {
        const QList<qsizetype> &docs = alike[keyOf.at(i)];
        if (docs.size() == reg.docs.size())
            return StoredRegisterDocs(dmr, reg, erip).value(i);
        TPaymentRegister part;
        part.fileName = reg.fileName;
        part.eripSender = reg.eripSender;
        part.eripHeader2 = reg.eripHeader2;
        part.eripDate = reg.eripDate;
        for (const qsizetype d : docs) {
            part.docs.append(reg.docs.at(d));
            for (const TRegisterPayment *p : byDoc.value(reg.docs.at(d).PayDocId))
                part.payments.append(*p);
        }
        return StoredRegisterDocs(dmr, part, erip).value(docs.indexOf(i));
    };
    QSet<qint64> paidCustomers;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        if (alreadyStored.value(i))
            continue;
        const TRegisterDoc &doc = reg.docs.at(i);
        QList<TDMR::TRegisterPayment> rows;
        double sum = 0;
        int skipped = 0;
        for (const TRegisterPayment *p : byDoc.value(doc.PayDocId)) {
            if (p->CustomerId == -1) {
                ++skipped;
                continue;
            }
            rows.append({ p->CustomerId, RoundCents(p->PaySum), RegisterDate(p->PayDateStr), p->AccountNo });
            sum += RoundCents(p->PaySum);
        }
        result.skippedPayments += skipped;
        // A document that would hold no payment is no register's: its sum would stand unpaid in the documents.
        if (rows.isEmpty()) {
            ++result.emptyDocs;
            continue;
        }
        int docId = 0;
        // Looked for again inside the store's transaction, which a store of the same register on another workplace
        // has ended before or waits for: a document stored there since the user was asked is not stored twice.
        bool storedElsewhere = false;
        QString accountChanged;
        if (!dmr.newPayDocWithPayments(doc.PaySourceId, doc.PayDocNo, notice, RoundCents(doc.PayDocSum),
                RegisterDate(doc.PayDocDateStr), rows, accDate, docId, [&] {
                    storedElsewhere = storedNow(i) && !storedWhenAsked.value(i);
                    if (!storedElsewhere)
                        accountChanged = changedAccount(dmr, byDoc.value(doc.PayDocId));
                    return !storedElsewhere && accountChanged.isNull();
                })) {
            QString reason = dmr.LastCommandError();
            if (storedElsewhere)
                reason = RegisterText("storedElsewhere");
            else if (!accountChanged.isNull())
                reason = RegisterText("accountChanged").arg(accountChanged);
            else if (const QString gone = goneAccount(dmr, rows); !gone.isNull())
                reason = RegisterText("customerGone").arg(gone);
            result.problems.append(RegisterText("docNotStored").arg(docName(doc), reason));
            continue;
        }
        // A long register pays many customers: each is looked for among those paid so far by a set, not the list.
        for (const TDMR::TRegisterPayment &p : rows)
            if (!paidCustomers.contains(p.customerId)) {
                paidCustomers.insert(p.customerId);
                result.storedCustomers.append(p.customerId);
            }
        ++result.storedDocs;
        result.storedPayments += int(rows.size());
        result.storedSum = RoundCents(result.storedSum + sum);
        result.lastNotice = RegisterDocNoticeShown(reg, erip, today);
    }
    return result;
}

namespace {

TStoredRegister findStored(TDMR &dmr, const TPaymentRegister &reg, bool erip)
{
    TStoredRegister found;
    found.stored = QList<bool>(reg.docs.size(), false);
    if (reg.docs.isEmpty())
        return found;
    // One layout makes every document of a register: they state their number and date alike.
    const bool numbered = reg.docs.constFirst().NumberStated, dated = reg.docs.constFirst().DateStated;
    const QString tail = erip ? eripNoticeTail(reg) : QString();
    const QString senderTail = QStringLiteral(" отпр. ") + reg.eripSender;

    QHash<int, TStoredDocKey> read; // by PayDocId
    for (const TRegisterDoc &doc : reg.docs)
        read.insert(doc.PayDocId,
            { doc.PaySourceId, numbered ? doc.PayDocNo : QString(), dated ? RegisterDate(doc.PayDocDateStr) : QDate(),
                doc.PayDocSum, tail, {} });
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1 && read.contains(p.PayDocId))
            read[p.PayDocId].addPayment(p.CustomerId, RegisterDate(p.PayDateStr), p.PaySum);

    // The stored register documents that may be one of these: of a source and number the register states, or,
    // where its number is the file's name or the layout's constant, of a source and sum. Each condition once.
    QStringList conditions;
    TParams params;
    params.CreateParam(ftString, QStringLiteral("P_MARK")).SetAsString(kNoticeMark);
    QSet<QString> seen;
    // A register of many documents names their numbers in lists, a few conditions in all: one condition a document
    // nested the statement deeper than the embedded engine reads.
    QMap<int, QStringList> numbersOf; // by source
    for (const TRegisterDoc &doc : reg.docs) {
        const QString key = lookupKey(doc, numbered);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (numbered && !doc.PayDocNo.isEmpty()) {
            numbersOf[doc.PaySourceId].append(doc.PayDocNo);
            continue;
        }
        const int n = int(conditions.size());
        params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(doc.PaySourceId);
        if (numbered) {
            // A document stated without a number is stored without one (NULL), which equals no text.
            conditions
                << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and (D.PAY_DOC_NO is null or D.PAY_DOC_NO = ''))").arg(n);
        } else {
            const double sum = RoundCents(doc.PayDocSum);
            params.CreateParam(ftFloat, QStringLiteral("P_L%1").arg(n)).SetValue(sum - 0.005);
            params.CreateParam(ftFloat, QStringLiteral("P_H%1").arg(n)).SetValue(sum + 0.005);
            QString condition = QStringLiteral("D.PAY_DOC_SUM between :P_L%1 and :P_H%1").arg(n);
            // A stored document whose sum was corrected since is found by its first payment to a known customer.
            const auto paid = std::find_if(reg.payments.cbegin(), reg.payments.cend(),
                [&doc](const TRegisterPayment &p) { return p.PayDocId == doc.PayDocId && p.CustomerId != -1; });
            const QDate day = paid == reg.payments.cend() ? QDate() : RegisterDate(paid->PayDateStr);
            if (day.isValid() && std::isfinite(paid->PaySum)) {
                const double paySum = RoundCents(paid->PaySum);
                params.CreateParam(ftInteger, QStringLiteral("P_C%1").arg(n)).SetValue(paid->CustomerId);
                params.CreateParam(ftFloat, QStringLiteral("P_PL%1").arg(n)).SetValue(paySum - 0.005);
                params.CreateParam(ftFloat, QStringLiteral("P_PH%1").arg(n)).SetValue(paySum + 0.005);
                params.CreateParam(ftDateTime, QStringLiteral("P_D%1").arg(n)).SetValue(QDateTime(day, QTime(0, 0)));
                params.CreateParam(ftDateTime, QStringLiteral("P_E%1").arg(n))
                    .SetValue(QDateTime(day.addDays(1), QTime(0, 0)));
                condition = QStringLiteral("(%1 or D.PAY_DOC_ID in (select P.PAY_DOC_ID from ZOLT.PAYMENT P where "
                                           "P.CUSTOMER_ID = :P_C%2 and P.PAY_SUM between :P_PL%2 and :P_PH%2 and "
                                           "P.PAY_DATE >= :P_D%2 and P.PAY_DATE < :P_E%2))")
                                .arg(condition)
                                .arg(n);
            }
            conditions << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and %2)").arg(n).arg(condition);
        }
    }
    constexpr qsizetype kNumbersAList = 500;
    for (auto it = numbersOf.cbegin(); it != numbersOf.cend(); ++it)
        for (qsizetype from = 0; from < it->size(); from += kNumbersAList) {
            const int n = int(conditions.size());
            params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(it.key());
            QStringList names;
            for (qsizetype i = from; i < std::min(it->size(), from + kNumbersAList); ++i) {
                const QString name = QStringLiteral("P_N%1_%2").arg(n).arg(i - from);
                params.CreateParam(ftString, name).SetAsString(it->at(i));
                names << QLatin1Char(':') + name;
            }
            conditions << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and D.PAY_DOC_NO in (%2))")
                              .arg(n)
                              .arg(names.join(QStringLiteral(", ")));
        }
    const QString where
        = QStringLiteral("D.NOTICE like :P_MARK and (") + conditions.join(QStringLiteral(" or ")) + QLatin1Char(')');
    TADOConnection &c = *dmr.dbConnection();
    QHash<qint64, TStoredDocKey> docs;
    {
        QSqlQuery q = c.OpenQuery(QStringLiteral("select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, "
                                                 "D.PAY_DOC_SUM, D.NOTICE from ZOLT.PAY_DOC D where ")
                + where,
            params);
        while (q.next()) {
            const QString notice = q.value(5).toString();
            // An ERIP document is the sender's: the notice of one stored from another sender ends otherwise.
            if (erip && !notice.endsWith(senderTail))
                continue;
            docs.insert(qint64(q.value(0).toDouble()),
                { int(q.value(1).toDouble()), numbered ? q.value(2).toString() : QString(),
                    dated ? ColumnDate(q.value(3)) : QDate(), q.value(4).toDouble(),
                    erip && notice.endsWith(tail) ? tail : QString(), {} });
        }
    }
    if (docs.isEmpty())
        return found;
    {
        QSqlQuery q = c.OpenQuery(
            QStringLiteral("select P.PAY_DOC_ID, P.CUSTOMER_ID, P.PAY_DATE, P.PAY_SUM from ZOLT.PAYMENT P "
                           "where P.PAY_DOC_ID in (select D.PAY_DOC_ID from ZOLT.PAY_DOC D where ")
                + where + QLatin1Char(')'),
            params);
        while (q.next()) {
            const auto doc = docs.find(qint64(q.value(0).toDouble()));
            if (doc != docs.end())
                doc->addPayment(qint64(q.value(1).toDouble()), ColumnDate(q.value(2)), q.value(3).toDouble());
        }
    }
    QHash<QString, int> left; // stored documents of each content not yet matched
    for (const TStoredDocKey &doc : std::as_const(docs))
        ++left[doc.text()];
    QSet<QString> readKeys;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const QString key = read.value(reg.docs.at(i).PayDocId).text();
        readKeys.insert(key);
        const auto it = left.find(key);
        if (it != left.end() && *it > 0) {
            --*it;
            found.stored[i] = true;
        }
    }
    // A stored document whose date or sum was corrected in the documents window ("Корректировка") is still the one
    // this register's document was stored as: its source, number, sender and payments tell it, and storing the
    // document again would pay every payment twice. Documents stored as they are are matched first.
    QHash<QString, QStringList> correctedOf; // the contents of stored documents not matched, by what they keep
    for (const TStoredDocKey &before : std::as_const(docs))
        if (!before.payments.isEmpty() && left.value(before.text()) > 0)
            correctedOf[before.kept()].append(before.text());
    for (qsizetype i = 0; i < reg.docs.size() && !correctedOf.isEmpty(); ++i) {
        if (found.stored.at(i))
            continue;
        const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
        if (doc.payments.isEmpty())
            continue;
        for (const QString &before : correctedOf.value(doc.kept())) {
            int &unmatched = left[before];
            if (unmatched > 0) {
                --unmatched;
                found.stored[i] = true;
                readKeys.insert(before);
                break;
            }
        }
    }
    // A document stored while some of its accounts were nobody's holds only the payments that were known then: once
    // their customers are added, the same document read again holds those payments and more. Storing it would pay the
    // known ones twice, and the user is to say whether to.
    if (!erip) {
        QHash<QString, QList<QStringList>> byHeading; // the payments of stored documents not matched, sorted
        for (const TStoredDocKey &before : std::as_const(docs))
            if (left.value(before.text()) > 0)
                byHeading[before.heading()].append(before.sortedPayments());
        QStringList named;
        for (qsizetype i = 0; i < reg.docs.size(); ++i) {
            if (found.stored.at(i))
                continue;
            const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
            const QStringList payments = doc.sortedPayments();
            for (const QStringList &paid : byHeading.value(doc.heading())) {
                if (paid.size() < payments.size()
                    && std::includes(payments.cbegin(), payments.cend(), paid.cbegin(), paid.cend()))
                    named << RegisterText("docName").arg(
                        reg.docs.at(i).PayDocNo, RegisterDateShown(reg.docs.at(i).PayDocDateStr));
            }
        }
        named.removeDuplicates();
        found.partly = named;
        // A document one of whose payments was corrected since in the documents window (given to another customer,
        // its day or its sum mended) no longer holds what its file states, and storing it again would pay its other
        // payments twice. Where the layout states the document's number, a stored document of its number, date and
        // sum not taken for another is that document; where it states none, one of the same sum is as likely another
        // register.
        QStringList corrected;
        for (qsizetype i = 0; numbered && i < reg.docs.size(); ++i) {
            if (found.stored.at(i))
                continue;
            const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
            const QStringList payments = doc.sortedPayments();
            if (payments.isEmpty())
                continue;
            const QList<QStringList> alike = byHeading.value(doc.heading());
            // One holding part of it is named above.
            if (std::any_of(alike.cbegin(), alike.cend(), [&payments](const QStringList &paid) {
                    return !std::includes(payments.cbegin(), payments.cend(), paid.cbegin(), paid.cend());
                }))
                corrected << RegisterText("docName").arg(
                    reg.docs.at(i).PayDocNo, RegisterDateShown(reg.docs.at(i).PayDocDateStr));
        }
        corrected.removeDuplicates();
        found.corrected = corrected;
    }
    // An ERIP number is the sender's name for one register: a stored document under it with other content is
    // either this register corrected or another one misnumbered, and the user is to say which.
    if (erip) {
        QStringList named;
        for (const TStoredDocKey &doc : std::as_const(docs))
            if (!readKeys.contains(doc.text()))
                named << RegisterText("docName").arg(doc.no, DateToStr(DateToDayCount(doc.date)));
        named.sort();
        named.removeDuplicates();
        found.sameNumber = named;
    }
    return found;
}

// The documents of the register not found stored that a stored register document of another number holds as they
// are: the same source, date, sum, sender and payments. The number is the one thing the documents window corrects
// that the look-up by number cannot see; such a document is most likely this one stored before and renumbered, and
// storing it would pay every payment twice. Each is named with the number it is stored under.
QStringList renumberedDocs(TDMR &dmr, const TPaymentRegister &reg, bool erip, const QList<bool> &stored)
{
    const QString tail = erip ? eripNoticeTail(reg) : QString();
    QHash<int, TStoredDocKey> read; // by PayDocId, of the documents not found
    QMap<int, std::pair<QDate, QDate>> daysOf; // the first and last day of each source's documents
    QSet<std::pair<int, QString>> numbers; // every document's source and number
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        numbers.insert({ doc.PaySourceId, doc.PayDocNo });
        const QDate day = RegisterDate(doc.PayDocDateStr);
        if (stored.value(i) || !day.isValid())
            continue;
        read.insert(doc.PayDocId, { doc.PaySourceId, QString(), day, doc.PayDocSum, tail, {} });
        auto it = daysOf.find(doc.PaySourceId);
        if (it == daysOf.end())
            daysOf.insert(doc.PaySourceId, { day, day });
        else
            *it = { std::min(it->first, day), std::max(it->second, day) };
    }
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1 && read.contains(p.PayDocId))
            read[p.PayDocId].addPayment(p.CustomerId, RegisterDate(p.PayDateStr), p.PaySum);
    QSet<QString> headings;
    for (auto it = read.begin(); it != read.end();)
        if (it->payments.isEmpty()) {
            it = read.erase(it);
        } else {
            headings.insert(it->heading());
            ++it;
        }
    if (read.isEmpty())
        return {};

    // The stored register documents of the sources and days, kept only where all but the payments agree with a
    // document read: the payments of others are not read.
    TParams params;
    params.CreateParam(ftString, QStringLiteral("P_MARK")).SetAsString(kNoticeMark);
    QStringList conditions;
    for (auto it = daysOf.cbegin(); it != daysOf.cend(); ++it) {
        const int n = int(conditions.size());
        params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(it.key());
        params.CreateParam(ftDateTime, QStringLiteral("P_F%1").arg(n)).SetValue(QDateTime(it->first, QTime(0, 0)));
        params.CreateParam(ftDateTime, QStringLiteral("P_T%1").arg(n))
            .SetValue(QDateTime(it->second.addDays(1), QTime(0, 0)));
        conditions << QStringLiteral(
            "(D.PAYSOURCE_ID = :P_S%1 and D.PAY_DOC_DATE >= :P_F%1 and D.PAY_DOC_DATE < :P_T%1)")
                          .arg(n);
    }
    TADOConnection &c = *dmr.dbConnection();
    QHash<qint64, TStoredDocKey> docs;
    QHash<qint64, QString> numberOf;
    {
        QSqlQuery q
            = c.OpenQuery(QStringLiteral("select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, "
                                         "D.PAY_DOC_SUM, D.NOTICE from ZOLT.PAY_DOC D where D.NOTICE like :P_MARK "
                                         "and (")
                    + conditions.join(QStringLiteral(" or ")) + QLatin1Char(')'),
                params);
        while (q.next()) {
            const QString notice = q.value(5).toString();
            if (erip && !notice.endsWith(tail))
                continue;
            TStoredDocKey doc { int(q.value(1).toDouble()), QString(), ColumnDate(q.value(3)), q.value(4).toDouble(),
                tail, {} };
            if (!headings.contains(doc.heading()))
                continue;
            // A document under one of the file's numbers is that document, found or not.
            const QString no = q.value(2).toString();
            if (numbers.contains({ doc.source, no }))
                continue;
            const qint64 id = qint64(q.value(0).toDouble());
            docs.insert(id, doc);
            numberOf.insert(id, no);
        }
    }
    if (docs.isEmpty())
        return {};
    const QList<qint64> ids = docs.keys();
    constexpr qsizetype kIdsAList = 500;
    for (qsizetype from = 0; from < ids.size(); from += kIdsAList) {
        TParams idParams;
        QStringList names;
        for (qsizetype i = from; i < std::min(ids.size(), from + kIdsAList); ++i) {
            const QString name = QStringLiteral("P_D%1").arg(i - from);
            idParams.CreateParam(ftFloat, name).SetValue(double(ids.at(i)));
            names << QLatin1Char(':') + name;
        }
        QSqlQuery q = c.OpenQuery(QStringLiteral("select P.PAY_DOC_ID, P.CUSTOMER_ID, P.PAY_DATE, P.PAY_SUM from "
                                                 "ZOLT.PAYMENT P where P.PAY_DOC_ID in (")
                + names.join(QStringLiteral(", ")) + QLatin1Char(')'),
            idParams);
        while (q.next()) {
            const auto doc = docs.find(qint64(q.value(0).toDouble()));
            if (doc != docs.end())
                doc->addPayment(qint64(q.value(1).toDouble()), ColumnDate(q.value(2)), q.value(3).toDouble());
        }
    }
    QHash<QString, QList<qint64>> byText; // the stored documents of each content, each taken once
    for (auto it = docs.cbegin(); it != docs.cend(); ++it)
        byText[it->text()].append(it.key());
    QStringList named;
    for (const TRegisterDoc &doc : reg.docs) {
        const auto r = read.constFind(doc.PayDocId);
        if (r == read.cend())
            continue;
        QList<qint64> &same = byText[r->text()];
        if (same.isEmpty())
            continue;
        named << RegisterText("renumberedDoc")
                     .arg(RegisterText("docName").arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr)),
                         numberOf.value(same.takeFirst()));
    }
    return named;
}

} // namespace

TStoredRegister FindStoredRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip)
{
    TStoredRegister found = findStored(dmr, reg, erip);
    // Only where the file states its documents' numbers and dates: a document of another layout is found by its
    // sum and payments whatever number it was given.
    if (!reg.docs.isEmpty() && reg.docs.constFirst().NumberStated && reg.docs.constFirst().DateStated)
        found.renumbered = renumberedDocs(dmr, reg, erip, found.stored);
    return found;
}

QList<bool> StoredRegisterDocs(TDMR &dmr, const TPaymentRegister &reg, bool erip)
{
    return findStored(dmr, reg, erip).stored;
}

QList<bool> RegisterDocsStorable(const TPaymentRegister &reg)
{
    QSet<int> paid;
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1)
            paid.insert(p.PayDocId);
    QList<bool> storable;
    storable.reserve(reg.docs.size());
    for (const TRegisterDoc &doc : reg.docs)
        storable.append(paid.contains(doc.PayDocId));
    return storable;
}

QString RegisterStoreSummary(const TRegisterStoreResult &result)
{
    QString text = RegisterText("summary")
                       .arg(result.storedDocs)
                       .arg(result.storedPayments)
                       .arg(QString::number(result.storedSum, 'f', 2))
                       .arg(result.skippedPayments);
    if (result.emptyDocs > 0)
        text += QLatin1Char(' ') + RegisterText("emptyDocs").arg(result.emptyDocs);
    if (!result.problems.isEmpty())
        text += QLatin1Char('\n') + result.problems.join(QLatin1Char('\n'));
    return text;
}
