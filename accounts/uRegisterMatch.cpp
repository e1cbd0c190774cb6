// Matching a read register's accounts to customers: the customers read (in ranges, and kept between registers on the
// server while none of them changes) or the accounts named in one query.
#include "uRegisterImport.h"

#include "DbSchema.h"
#include "Formats.h"
#include "LogSink.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Parallel.h"
#include "dmuRDM.h"
#include "uRegisterKeptCustomers.h"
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
#include <system_error>
#include <thread>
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

// A customer's name, the surname and the initials with a blank between, appended to `into` as a payment shows it:
// cut to 35 characters.
void appendName(std::string_view surname, std::string_view initials, std::string &bytes, QString &name,
    std::u16string &into)
{
    bytes.assign(surname);
    bytes += ' ';
    bytes.append(initials);
    nameText(bytes, name);
    into.append(reinterpret_cast<const char16_t *>(name.constData()), size_t(std::min<qsizetype>(name.size(), 35)));
}

} // namespace

// Every customer's account, for looking up the payments of a register naming many accounts: the greatest customer
// number of each account, found by the account's UTF-8 bytes. An account of anything but plain ASCII is kept as
// its text would be written again, so that accounts that read as one text are one account here too. The table is
// made of parts, each made on a thread of its own, that the accounts fall into by their hashes. Every customer's
// name is made beside it, in the same pass over the customers.
class TCustomerAccountIndex
{
public:
    explicit TCustomerAccountIndex(const TCustomerAccounts &customers)
        : m_keys(customers.size())
        , m_ids(customers.size())
        , m_names(customers.size())
        , m_written(ParallelParts(customers.size(), kPaymentsAPart))
        , m_nameBlocks(m_written.size())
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
            // The range's names one after another, each found by where it ends.
            std::u16string names;
            std::vector<quint32> nameEnds(end - begin);
            std::string bytes;
            QString name;
            for (size_t row = begin; row < end; ++row)
                customers.at(row, [&](std::string_view account, int id, std::string_view surname,
                                      std::string_view initials) {
                    appendName(surname, initials, bytes, name, names);
                    nameEnds[row - begin] = quint32(names.size());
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
            m_nameBlocks[range] = std::move(names);
            const char16_t *const block = m_nameBlocks[range].data();
            quint32 from = 0;
            for (size_t row = begin; row < end; ++row) {
                const quint32 to = nameEnds[row - begin];
                m_names[row] = QStringView(block + from, qsizetype(to - from));
                from = to;
            }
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
        // Walked along its units: every payment of a register is hashed, and the text's own accessors cost more
        // than the hashing.
        TAccountHash h;
        const char16_t *const units = account.utf16();
        for (qsizetype i = 0, n = account.size(); i < n; ++i) {
            if (units[i] >= 0x80)
                return std::nullopt;
            h.add(units[i]);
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
    QStringView name(int row) const { return m_names[size_t(row)]; }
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
        if (key.size() != size_t(ascii.size()))
            return false;
        const char16_t *const units = ascii.utf16();
        for (size_t i = 0; i < key.size(); ++i)
            if (char16_t(static_cast<unsigned char>(key[i])) != units[i])
                return false;
        return true;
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
    std::vector<QStringView> m_names; // by row, in m_nameBlocks
    std::vector<std::deque<std::string>> m_written; // the accounts written again, where m_keys points
    std::vector<std::u16string> m_nameBlocks; // the names of each range of customers
    std::vector<Table> m_tables;
};

namespace {

// Matches every payment against every customer read, and lists the unknown accounts. The payments are looked up in
// parts, each on a thread of its own, and each customer's name is made once, only for a customer who is paid,
// unless the names are left to whoever shows the payments.
void matchEveryCustomer(const TCustomerAccounts &customers, TPaymentRegister &reg, TRegisterNames naming)
{
    const TCustomerAccountIndex &index = customers.index();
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
            hash = TCustomerAccountIndex::asciiHash(matched[i].AccountNo);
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
                if (const int own = index.find(written, TCustomerAccountIndex::asciiHash(written)); own >= 0)
                    row = own;
            rowOf[i] = row;
            if (row >= 0 && !later)
                std::atomic_ref<unsigned char>(paid[size_t(row)]).store(1, std::memory_order_relaxed);
        }
    });
    std::vector<QString> names(later ? 0 : customers.size());
    if (!later)
        ForEachRange(customers.size(), kPaymentsAPart, [&](size_t begin, size_t end) {
            for (size_t row = begin; row < end; ++row)
                if (paid[row])
                    names[row] = index.name(int(row)).toString();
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
            if (row >= 0 && !later)
                p.CustomerFIO = names[size_t(row)];
            else if (!p.CustomerFIO.isNull())
                p.CustomerFIO = QString();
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

TCustomerAccounts::Data &TCustomerAccounts::own()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() > 1 || m_data->index) {
        // Another copy shares them, or they are indexed as they stood.
        auto copy = std::make_shared<Data>();
        copy->rows = m_data->rows;
        copy->blocks = m_data->blocks;
        m_data = std::move(copy);
    }
    return *m_data;
}

void TCustomerAccounts::add(std::string_view account, int id, std::string_view surname, std::string_view initials)
{
    Data &data = own();
    const size_t length = account.size() + surname.size() + initials.size();
    // A block holds what a customer's 32-bit place in it reaches.
    if (data.blocks.empty() || data.blocks.back().size() + length > std::numeric_limits<quint32>::max())
        data.blocks.emplace_back();
    std::string &block = data.blocks.back();
    data.rows.push_back({ quint32(data.blocks.size() - 1), quint32(block.size()), quint32(account.size()),
        quint32(surname.size()), quint32(initials.size()), id });
    block.append(account);
    block.append(surname);
    block.append(initials);
}

const TCustomerAccountIndex &TCustomerAccounts::index() const
{
    static const TCustomerAccountIndex none { TCustomerAccounts() };
    if (!m_data)
        return none;
    const std::lock_guard<std::mutex> guard(m_data->preparing);
    if (!m_data->index)
        m_data->index = std::make_shared<const TCustomerAccountIndex>(*this);
    return *m_data->index;
}

TCustomerNames::TCustomerNames(const TCustomerAccounts &customers)
    : m_index(customers.index())
{
}

QStringView TCustomerNames::of(int row) const
{
    return m_index.name(row);
}

TCustomerAccounts TCustomerAccounts::joined(std::vector<TCustomerAccounts> &parts)
{
    // The whole is made at once, not grown part by part; the parts' bytes are taken over as they are.
    TCustomerAccounts all;
    size_t rows = 0, blocks = 0;
    for (const TCustomerAccounts &part : parts)
        if (part.m_data) {
            rows += part.m_data->rows.size();
            blocks += part.m_data->blocks.size();
        }
    Data &whole = all.own();
    whole.rows.reserve(rows);
    whole.blocks.reserve(blocks);
    for (TCustomerAccounts &part : parts) {
        if (!part.m_data)
            continue;
        Data &from = part.own();
        const auto shift = quint32(whole.blocks.size());
        for (Row row : from.rows) {
            row.block += shift;
            whole.rows.push_back(row);
        }
        for (std::string &block : from.blocks)
            whole.blocks.push_back(std::move(block));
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

// Keeps the customers for `connection` in its opening `session`, which may have read them on connections of their
// own: a snapshot is of the whole server, whichever session took it.
void keepServerCustomers(const TADOConnection &connection, quint64 session, const QString &snapshot,
    const QString &trigger, const TCustomerAccounts &customers)
{
    TKeptCustomers &kept = keptCustomers();
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.connection = &connection;
    kept.session = session;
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

// Tells `connection`'s listeners of a statement another connection ran for it, with its time and failure, as if it
// had run there.
void tellRunElsewhere(TADOConnection &connection, const QString &text, double seconds, const QString &error)
{
    static const TParams none;
    if (connection.OnWillExecute)
        connection.OnWillExecute(connection, TExecuteInfo { text, &none, TExecuteSource::Connection });
    if (connection.OnExecuteComplete)
        connection.OnExecuteComplete(
            connection, seconds, error, error.isEmpty() ? TEventStatus::esOK : TEventStatus::esErrorsOccured);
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
            // Nothing left to read once the others have taken every range (as when this part comes last to the
            // calling thread): no connection is opened for it.
            if (next.load() >= ranges)
                return;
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
    for (const TRangeRead &r : read)
        if (r.elsewhere)
            tellRunElsewhere(connection, texts[size_t(&r - read.data())], r.seconds, r.error);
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
// What is read is kept for `keepFor` in its opening `session` (by default the connection read on).
TCustomerAccounts readServerRanges(TADOConnection &connection, size_t connections,
    const TADOConnection *keepFor = nullptr, quint64 session = 0)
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
        keepServerCustomers(keepFor ? *keepFor : connection, keepFor ? session : connection.Session(), seen, trigger,
            customers);
    return customers;
}

} // namespace

std::optional<TCustomerAccounts> KeptCustomerAccounts(TDMR &dmr)
{
    TADOConnection &connection = *dmr.dbConnection();
    if (!connection.Connected() || connection.InTransaction())
        return std::nullopt;
    if (connection.Provider() == TADOConnection::TProvider::SQLite) {
        TEmbeddedCustomersMark mark;
        return KeptEmbeddedCustomers(connection, mark);
    }
    if (connection.Provider() == TADOConnection::TProvider::PostgreSQL)
        return keptServerCustomers(connection);
    return std::nullopt;
}

namespace {

// Whether the embedded engine's customers are worth reading in ranges on several connections when nobody says how
// many: the file is read beside them on the other processors, and with two or fewer another connection would only
// take turns with that reading, and opening it is work of its own.
bool embeddedRangesPay()
{
    return ParallelParts(kCustomersAConnection * 3, kCustomersAConnection) > 2;
}

} // namespace

TCustomerAccounts ReadCustomerAccounts(TDMR &dmr, size_t connections)
{
    TADOConnection &connection = *dmr.dbConnection();
    const bool server = connection.Provider() == TADOConnection::TProvider::PostgreSQL;
    // Only this connection sees what its open transaction wrote; an outside database is walked by none. The server
    // reads its ranges on processors of its own.
    const bool ranged = connections != 1 && connection.Connected() && !connection.InTransaction()
        && connection.Provider() != TADOConnection::TProvider::ODBC
        && (connections > 1 || server || embeddedRangesPay());
    // The embedded engine's customers are kept between registers too, while none of them has changed since.
    if (connections == 0 && connection.Provider() == TADOConnection::TProvider::SQLite && connection.Connected()
        && !connection.InTransaction()) {
        TEmbeddedCustomersMark mark;
        if (std::optional<TCustomerAccounts> kept = KeptEmbeddedCustomers(connection, mark))
            return std::move(*kept);
        TCustomerAccounts customers
            = ranged ? readEmbeddedRanges(connection, connections) : readAllCustomers(connection);
        KeepEmbeddedCustomers(connection, mark, customers);
        return customers;
    }
    if (!ranged)
        return readAllCustomers(connection);
    if (server && connections == 0)
        if (std::optional<TCustomerAccounts> kept = keptServerCustomers(connection))
            return std::move(*kept);
    return server ? readServerRanges(connection, connections) : readEmbeddedRanges(connection, connections);
}

struct TCustomersReadAhead::State
{
    TADOConnection *connection = nullptr;
    quint64 session = 0;
    bool server = false;
    TEmbeddedCustomersMark mark;
    // The statements the reading ran, told to the window's connection once it has ended, as a reading on it would
    // have told them.
    struct Told
    {
        QString text;
        double seconds = 0;
        QString error;
    };
    std::vector<Told> told;
    // Where the reading stands: opening its connection, reading, or given up before it began.
    enum Phase { Opening, Reading, Withdrawn };
    std::atomic<int> phase { Opening };
    std::atomic<bool> ended { false };
    std::thread thread;
};

TCustomersReadAhead::TCustomersReadAhead(TDMR &dmr)
{
    TADOConnection &connection = *dmr.dbConnection();
    const bool server = connection.Provider() == TADOConnection::TProvider::PostgreSQL;
    // What an open transaction wrote only its own connection sees.
    if (!connection.Connected() || connection.InTransaction()
        || (!server && connection.Provider() != TADOConnection::TProvider::SQLite))
        return;
    auto state = std::make_unique<State>();
    state->connection = &connection;
    state->session = connection.Session();
    state->server = server;
    if (server) {
        if (keptServerCustomers(connection))
            return;
    } else {
        // The mark is taken on the window's connection before the reading begins: whatever is written after it, on
        // any connection, lets what is read go when a register comes to it.
        if (KeptEmbeddedCustomers(connection, state->mark) || !state->mark.valid)
            return;
    }
    State *const s = state.get();
    try {
        s->thread = std::thread([s] {
            try {
                if (BeforeOpening)
                    BeforeOpening();
                // The window's connection stays the window's: the reading opens connections of its own. A register
                // loaded meanwhile may have given the reading up, before or while the connection was opened.
                std::unique_ptr<TADOConnection> own;
                if (s->phase.load() == State::Opening)
                    own = s->connection->CloneForThread();
                int opening = State::Opening;
                if (!own || !s->phase.compare_exchange_strong(opening, State::Reading)) {
                    s->ended = true;
                    return;
                }
                own->OnWillExecute = [s](TADOConnection &, const TExecuteInfo &info) {
                    s->told.push_back({ info.CommandText, 0, {} });
                };
                own->OnExecuteComplete = [s](TADOConnection &, double seconds, const QString &error, TEventStatus) {
                    if (!s->told.empty()) {
                        s->told.back().seconds = seconds;
                        s->told.back().error = error;
                    }
                };
                if (s->server) {
                    TCustomerAccounts customers = readServerRanges(*own, 0, s->connection, s->session);
                    customers.index();
                } else {
                    TCustomerAccounts customers
                        = embeddedRangesPay() ? readEmbeddedRanges(*own, 0) : readAllCustomers(*own);
                    customers.index();
                    KeepEmbeddedCustomers(*s->connection, s->session, s->mark, customers);
                }
            } catch (const Exception &e) {
                // The register reads them itself, and tells what fails there.
                platformLog(LogKind::Debug, QStringLiteral("Клиенты не прочитаны заранее: ") + e.message());
            } catch (const std::exception &e) {
                platformLog(LogKind::Debug, QStringLiteral("Клиенты не прочитаны заранее: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                platformLog(LogKind::Debug, QStringLiteral("Клиенты не прочитаны заранее"));
            }
            s->ended = true;
        });
    } catch (const std::system_error &) {
        // No thread to be had: the register reads them when it comes.
        return;
    }
    m_state = std::move(state);
}

bool TCustomersReadAhead::ended() const
{
    return !m_state || m_state->ended;
}

std::function<void()> TCustomersReadAhead::BeforeOpening;

bool TCustomersReadAhead::withdraw()
{
    int opening = State::Opening;
    return m_state && m_state->phase.compare_exchange_strong(opening, State::Withdrawn);
}

TCustomersReadAhead::~TCustomersReadAhead()
{
    finish();
}

void TCustomersReadAhead::finish()
{
    if (!m_state)
        return;
    if (m_state->thread.joinable())
        m_state->thread.join();
    TADOConnection &connection = *m_state->connection;
    if (connection.Session() == m_state->session)
        for (const State::Told &t : m_state->told)
            tellRunElsewhere(connection, t.text, t.seconds, t.error);
    m_state.reset();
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
        SettleTableTotal(reg);
        return;
    }
    forget();
    matchNamedAccounts(dmr, reg.payments);
    const QString unknown = RussianRegisterText("unknownAccount");
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId == -1)
            reg.errors.append(unknown + p.AccountNo);
    SettleTableTotal(reg);
}
