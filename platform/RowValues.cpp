/*
 * Packs a row of QVariant cells into one compact block of memory and reads single cells back
 * without unpacking the rest, by the layout described below. Builder collects a row cell by cell
 * into buffers it reuses from row to row, and finish copies them into a block taken from the
 * thread's TRowSlabScope when one is open and the row is small enough, else from malloc; packed
 * does the same in one go for rows of integers, doubles and texts. Values of types without a kind
 * of their own are held as heap QVariants whose pointers sit in the block, owned by the Builder
 * until finish and by the row afterwards. A slab block is preceded by its piece's address, and the
 * piece is freed once its scope and all its rows have let go of it. Changing a row rebuilds its
 * block.
 */
#include "RowValues.h"
#include "RowSlab.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

// A block: [u16 cells][u8 flags][kind per cell, four bits each][where every eighth cell begins, u16 or u32 when
// the bytes run past 64 KB][the cells' bytes]. A cell's bytes follow the previous cell's; texts and bytes begin with
// their length (seven bits a byte), so a cell is found from its group's start in at most seven steps.

namespace {

// Stored in four bits a cell, so the values run from 0 to 14; blocks are read back by these
// numbers.
enum Kind : std::uint8_t {
    kInvalid, // QVariant()
    kTypedNull, // a null of a type: the type id as a length
    kBool, // 1 byte
    kInt, // 4 bytes
    kInt64, // 8 bytes
    kInt64Small, // a large integer that fits in 4 bytes
    kDouble, // 8 bytes
    kDateTimeUtc, // milliseconds since the epoch, 8 bytes
    kDateTimeDays, // a moment at midnight: days since the epoch, 4 bytes
    kDate, // the Julian day, 8 bytes
    kLatin1, // a text of Latin-1 characters: its length, then a byte each
    kUtf16, // any other text: its length in units, then two bytes a unit
    kNullString, // QString()
    kBytes, // a byte array that is not null: its length, then the bytes
    kKept, // any other value, kept whole: a pointer to it
};

// Two bytes of cell count, then one byte of flags.
constexpr size_t kHeader = 3;
// Cells per group; each group after the first gets a checkpoint giving its first cell's offset
// within the payload.
constexpr size_t kGroup = 8;
// Flag bits: checkpoints of four bytes, kept QVariants to delete on release, and a block living
// inside a slab piece.
constexpr std::uint8_t kWide = 1, kHasKept = 2, kInSlab = 4;

// A slab's piece: how many of its rows are alive (and one more while its slab fills it), then the rows, each
// block preceded by the piece's address and aligned to it.
struct SlabPiece
{
    std::atomic<size_t> holders;
};
// take answers null for a row that would need more than a quarter of this.
constexpr size_t kSlabPieceBytes = 60 * 1024;
// Rows in a piece start at multiples of this alignment, at most 8.
constexpr size_t kSlabAlign = alignof(std::max_align_t) > 8 ? 8 : alignof(std::max_align_t);
constexpr size_t kSlabRowHead = sizeof(SlabPiece *);
// The first row's offset in a piece: past the counter, rounded up to the alignment.
constexpr size_t kSlabFirstRow = (sizeof(SlabPiece) + kSlabAlign - 1) / kSlabAlign * kSlabAlign;

void releaseSlabPiece(SlabPiece *piece)
{
    // The release that takes the count from 1 to 0 frees the piece; acquire-release ordering puts
    // the other holders' releases, on any thread, before the free.
    if (piece->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        piece->~SlabPiece();
        std::free(piece);
    }
}
constexpr qint64 kMsecsPerDay = 86400000;

template <typename T> T read(const char *at)
{
    // Copied rather than cast, because cells follow each other without alignment.
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A length of seven bits a byte, the lowest first.
size_t readLength(const char *&at)
{
    // For example 300 is stored as 0xAC then 0x02: the low seven bits, 44, with the continuation
    // bit set, then 2, which shifted by 7 adds 256.
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        n |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return n;
    }
}

size_t fixedSize(std::uint8_t kind)
{
    // Zero for kinds with no fixed part: invalid, the null string, and the length-prefixed kinds
    // that skip handles itself.
    switch (kind) {
    case kBool:
        return 1;
    case kInt:
    case kInt64Small:
    case kDateTimeDays:
        return 4;
    case kInt64:
    case kDouble:
    case kDateTimeUtc:
    case kDate:
    case kKept:
        return 8;
    default:
        return 0;
    }
}

// A read-only view of a block that owns nothing; each part is found from the cell count and the
// flags.
struct Layout
{
    const char *block;
    size_t cells;
    std::uint8_t flags;

    bool wide() const { return flags & kWide; }
    bool hasKept() const { return flags & kHasKept; }
    std::uint8_t kind(size_t i) const
    {
        // Two kinds a byte, the even cell in the low half: cell 5's kind is the high half of the
        // third kind byte.
        const auto b = static_cast<unsigned char>(block[kHeader + i / 2]);
        return std::uint8_t(i % 2 ? b >> 4 : b & 0x0F);
    }
    // Cells 1 to 8 need no checkpoint, 9 to 16 need one, 17 to 24 two.
    size_t groups() const { return cells ? (cells - 1) / kGroup : 0; } // checkpoints stored: groups after the first
    const char *checkpoints() const { return block + kHeader + (cells + 1) / 2; }
    const char *payload() const { return checkpoints() + groups() * (wide() ? 4 : 2); }
    // Checkpoint g - 1 holds group g's offset from the start of the payload; group 0 starts at 0.
    size_t groupStart(size_t g) const
    {
        if (g == 0)
            return 0;
        return wide() ? read<std::uint32_t>(checkpoints() + (g - 1) * 4)
                      : read<std::uint16_t>(checkpoints() + (g - 1) * 2);
    }
    // The cell's bytes, its length prefix included, from `at`; `at` moves past them.
    static void skip(std::uint8_t kind, const char *&at)
    {
        switch (kind) {
        case kTypedNull:
            readLength(at);
            return;
        case kLatin1:
        case kBytes:
            at += readLength(at);
            return;
        case kUtf16:
            at += readLength(at) * 2;
            return;
        default:
            at += fixedSize(kind);
            return;
        }
    }
    const char *cell(size_t i) const
    {
        // For cell 19: group 2, whose start is read from checkpoint 1, then cells 16, 17 and 18
        // are skipped.
        const size_t g = i / kGroup;
        const char *at = payload() + groupStart(g);
        for (size_t j = g * kGroup; j < i; ++j)
            skip(kind(j), at);
        return at;
    }
    // The whole block's length in bytes, found by walking to the end of the last cell.
    size_t total() const
    {
        if (!cells)
            return kHeader;
        const char *at = cell(cells - 1);
        skip(kind(cells - 1), at);
        return size_t(at - block);
    }
};

Layout layoutOf(const char *block)
{
    // Reads the cell count and flags from the header, so the block pointer must not be null.
    return { block, read<std::uint16_t>(block), static_cast<std::uint8_t>(block[2]) };
}

QVariant *keptAt(const char *at)
{
    return read<QVariant *>(at);
}

QVariant valueAt(std::uint8_t kind, const char *at)
{
    switch (kind) {
    case kInvalid:
        return {};
    case kTypedNull:
        // The length stands for the type id, so the null comes back with its type.
        return QVariant(QMetaType(int(readLength(at))));
    case kBool:
        return QVariant(*at != 0);
    case kInt:
        return QVariant(read<int>(at));
    case kInt64:
        return QVariant(qlonglong(read<qint64>(at)));
    case kInt64Small:
        return QVariant(qlonglong(read<std::int32_t>(at)));
    case kDouble:
        return QVariant(read<double>(at));
    case kDateTimeUtc:
        return QVariant(QDateTime::fromMSecsSinceEpoch(read<qint64>(at), Qt::UTC));
    case kDateTimeDays:
        // Days times the milliseconds in a day, back to a UTC moment at midnight.
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(read<std::int32_t>(at)) * kMsecsPerDay, Qt::UTC));
    case kDate:
        return QVariant(QDate::fromJulianDay(read<qint64>(at)));
    case kLatin1: {
        const size_t n = readLength(at);
        return QVariant(QString::fromLatin1(at, qsizetype(n)));
    }
    case kUtf16: {
        const size_t n = readLength(at);
        QString text(qsizetype(n), Qt::Uninitialized);
        // The units were stored as raw UTF-16 in memory's byte order and are copied straight into
        // the string.
        std::memcpy(text.data(), at, n * 2);
        return QVariant(text);
    }
    case kNullString:
        return QVariant(QString());
    case kBytes: {
        const size_t n = readLength(at);
        return QVariant(QByteArray(at, qsizetype(n)));
    }
    case kKept:
        // A copy of the kept value; the block keeps its own.
        return *keptAt(at);
    }
    return {};
}

int typeAt(std::uint8_t kind, const char *at)
{
    switch (kind) {
    case kInvalid:
        return QMetaType::UnknownType;
    case kTypedNull:
        return int(readLength(at));
    case kBool:
        return QMetaType::Bool;
    case kInt:
        return QMetaType::Int;
    case kInt64:
    // The short form still reads as a 64-bit integer, so packing a value does not change its type.
    case kInt64Small:
        return QMetaType::LongLong;
    case kDouble:
        return QMetaType::Double;
    case kDateTimeUtc:
    case kDateTimeDays:
        return QMetaType::QDateTime;
    case kDate:
        return QMetaType::QDate;
    case kLatin1:
    case kUtf16:
    case kNullString:
        return QMetaType::QString;
    case kBytes:
        return QMetaType::QByteArray;
    case kKept:
        return keptAt(at)->typeId();
    }
    return QMetaType::UnknownType;
}

bool nullAt(std::uint8_t kind, const char *at)
{
    // Invalid and typed-null cells are null; a kept value is null as its QVariant says.
    return kind == kInvalid || kind == kTypedNull || (kind == kKept && keptAt(at)->isNull());
}

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}


// A row's block as taken: where its checkpoints (every eighth cell's start) and its values go.
struct TRowBlock
{
    char *block;
    char *checkpoints;
    char *values;
    bool wide;
};

// Takes the block of a row of `count` (> 0) cells of `kinds` whose values take `payload` bytes, from the slab in scope
// when there is one, else from the heap, and writes its cell count, its flags (`flags` beside the width's and the
// slab's) and its kinds, two a byte.
TRowBlock takeRowBlock(size_t count, const std::uint8_t *kinds, size_t payload, std::uint8_t flags)
{
    // Checkpoints hold offsets into the payload, so a payload over 65535 bytes needs four-byte
    // ones.
    const bool wide = payload > 0xFFFF;
    // count - 1 requires count > 0; both callers return an empty row before coming here.
    const size_t groups = (count - 1) / kGroup;
    const size_t kindBytes = (count + 1) / 2;
    const size_t total = kHeader + kindBytes + groups * (wide ? 4 : 2) + payload;
    TRowSlabScope *const slab = TRowSlabScope::current();
    // A slab may answer null for a block too large for its piece; the block then comes from
    // malloc.
    char *block = slab ? slab->take(total) : nullptr;
    const bool inSlab = block != nullptr;
    if (!block)
        block = static_cast<char *>(std::malloc(total));
    if (!block)
        throw std::bad_alloc();
    const auto n = std::uint16_t(count);
    std::memcpy(block, &n, 2);
    // kInSlab tells release to give the block back to its piece instead of calling free.
    block[2] = char((wide ? kWide : 0) | flags | (inSlab ? kInSlab : 0));
    char *const kindAt = block + kHeader;
    for (size_t i = 0; i + 1 < count; i += 2)
        kindAt[i / 2] = char(kinds[i] | (kinds[i + 1] << 4));
    // An odd count leaves the last kind alone in the low half of its byte.
    if (count % 2)
        kindAt[count / 2] = char(kinds[count - 1]);
    char *const checkpoints = kindAt + kindBytes;
    return {block, checkpoints, checkpoints + groups * (wide ? 4 : 2), wide};
}

} // namespace

// ---- Reading

size_t TRowValues::count() const
{
    return layoutOf(m_block).cells;
}

bool TRowValues::locate(size_t column, std::uint8_t &kind, const char *&at) const
{
    // A row without a block has no cells, and locate fails for it as for a column past the last.
    if (!m_block)
        return false;
    const Layout l = layoutOf(m_block);
    if (column >= l.cells)
        return false;
    kind = l.kind(column);
    at = l.cell(column);
    return true;
}

QVariant TRowValues::value(size_t column) const
{
    std::uint8_t kind;
    const char *at;
    // A missing column reads as an invalid QVariant.
    return locate(column, kind, at) ? valueAt(kind, at) : QVariant();
}

bool TRowValues::isInvalid(size_t column) const
{
    std::uint8_t kind;
    const char *at;
    // A missing column counts as invalid.
    return !locate(column, kind, at) || kind == kInvalid || (kind == kKept && !keptAt(at)->isValid());
}

bool TRowValues::isNull(size_t column) const
{
    std::uint8_t kind;
    const char *at;
    return !locate(column, kind, at) || nullAt(kind, at);
}

int TRowValues::typeId(size_t column) const
{
    std::uint8_t kind;
    const char *at;
    return locate(column, kind, at) ? typeAt(kind, at) : int(QMetaType::UnknownType);
}

bool TRowValues::numberCell(size_t column, qint64 &whole, double &fraction, bool &isWhole) const
{
    std::uint8_t kind;
    const char *at;
    if (!locate(column, kind, at))
        return false;
    // Only a double has a fraction; any other kind that answers true is an integer.
    isWhole = kind != kDouble;
    switch (kind) {
    case kInt:
    case kInt64Small:
        // kInt and kInt64Small both hold four signed bytes.
        whole = read<std::int32_t>(at);
        return true;
    case kInt64:
        whole = read<qint64>(at);
        return true;
    case kDouble:
        fraction = read<double>(at);
        return true;
    default:
        return false;
    }
}

bool TRowValues::integerAt(size_t column, qint64 &out) const
{
    double fraction;
    bool isWhole = false;
    // True only for integer cells; a double, even 2.0, does not count.
    return numberCell(column, out, fraction, isWhole) && isWhole;
}

bool TRowValues::numberAt(size_t column, double &out) const
{
    qint64 whole = 0;
    bool isWhole = false;
    if (!numberCell(column, whole, out, isWhole))
        return false;
    // Integers are widened to double, so a kInt64 beyond 2^53 loses its lowest digits.
    if (isWhole)
        out = double(whole);
    return true;
}

std::vector<QVariant> TRowValues::toVector() const
{
    std::vector<QVariant> out;
    if (!m_block)
        return out;
    const Layout l = layoutOf(m_block);
    out.reserve(l.cells);
    // Walks the cells in order, skipping each once, instead of locating each from its group.
    const char *at = l.payload();
    for (size_t i = 0; i < l.cells; ++i) {
        const std::uint8_t kind = l.kind(i);
        out.push_back(valueAt(kind, at));
        Layout::skip(kind, at);
    }
    return out;
}

void TRowValues::cellTypes(std::vector<CellType> &out) const
{
    out.clear();
    if (!m_block)
        return;
    const Layout l = layoutOf(m_block);
    const char *at = l.payload();
    for (size_t i = 0; i < l.cells; ++i) {
        const std::uint8_t kind = l.kind(i);
        out.push_back({ typeAt(kind, at), nullAt(kind, at) });
        Layout::skip(kind, at);
    }
}

size_t TRowValues::byteSize() const
{
    return m_block ? layoutOf(m_block).total() : 0;
}

// ---- Owning

TRowValues::TRowValues(const std::vector<QVariant> &values)
{
    // An empty row holds no block at all.
    if (values.empty())
        return;
    Builder b;
    b.begin(values.size());
    for (const QVariant &v : values)
        b.add(v);
    *this = b.finish();
}

TRowValues::TRowValues(std::initializer_list<QVariant> values)
    : TRowValues(std::vector<QVariant>(values))
{
}

TRowValues::TRowValues(const TRowValues &other)
    : m_block(other.m_block ? copyBlock(other.m_block) : nullptr)
{
}

TRowValues &TRowValues::operator=(const TRowValues &other)
{
    if (this != &other) {
        // Copied first, so that a copy that fails leaves this row as it was.
        char *copy = other.m_block ? copyBlock(other.m_block) : nullptr;
        release();
        m_block = copy;
    }
    return *this;
}

TRowValues &TRowValues::operator=(TRowValues &&other) noexcept
{
    if (this != &other) {
        release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

void TRowValues::release()
{
    if (!m_block)
        return;
    const Layout l = layoutOf(m_block);
    // Kept values are deleted before the block goes, because their pointers live in it.
    if (l.hasKept()) {
        const char *at = l.payload();
        for (size_t i = 0; i < l.cells; ++i) {
            const std::uint8_t kind = l.kind(i);
            if (kind == kKept)
                delete keptAt(at);
            Layout::skip(kind, at);
        }
    }
    if (l.flags & kInSlab) {
        SlabPiece *piece;
        // The piece's address sits in the bytes just before a slab block.
        std::memcpy(&piece, m_block - kSlabRowHead, sizeof piece);
        releaseSlabPiece(piece);
    } else {
        std::free(m_block);
    }
    m_block = nullptr;
}

namespace {

// The innermost scope open on this thread; each thread fills pieces of its own.
thread_local TRowSlabScope *currentSlabScope = nullptr;

} // namespace

TRowSlabScope::TRowSlabScope()
    : m_outer(currentSlabScope)
{
    currentSlabScope = this;
}

TRowSlabScope::~TRowSlabScope()
{
    // Each scope puts back the one it found, so scopes must end on their thread in the reverse
    // order they began.
    currentSlabScope = m_outer;
    // Drops the scope's own hold; the piece lives on while any of its rows does.
    if (m_piece)
        releaseSlabPiece(reinterpret_cast<SlabPiece *>(m_piece));
}

TRowSlabScope *TRowSlabScope::current()
{
    return currentSlabScope;
}

char *TRowSlabScope::take(size_t n)
{
    // The block plus its piece address, rounded up: where the head and the alignment are both 8
    // bytes, a block of 37 needs 8 + 37 = 45, rounded to 48.
    const size_t need = (kSlabRowHead + n + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
    // Rows that would fill more than a quarter of a piece get a block of their own.
    if (kSlabFirstRow + need > kSlabPieceBytes / 4)
        return nullptr;
    // A row that does not fit starts a fresh piece; what was left of the old one stays unused.
    if (!m_piece || m_used + need > kSlabPieceBytes) {
        auto *fresh = static_cast<char *>(std::malloc(kSlabPieceBytes));
        if (!fresh)
            throw std::bad_alloc();
        // The count starts at 1, the scope's own hold.
        new (fresh) SlabPiece { { 1 } };
        // The old piece lives on while any row placed in it does.
        if (m_piece)
            releaseSlabPiece(reinterpret_cast<SlabPiece *>(m_piece));
        m_piece = fresh;
        m_used = kSlabFirstRow;
    }
    char *at = m_piece + m_used;
    m_used += need;
    auto *piece = reinterpret_cast<SlabPiece *>(m_piece);
    // Relaxed ordering suffices here: the scope's own hold keeps the count above zero.
    piece->holders.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(at, &piece, sizeof piece);
    return at + kSlabRowHead;
}

TRowValues TRowValues::packed(const Cell *cells, size_t count)
{
    TRowValues row;
    if (count == 0)
        return row;
    // The cell count is stored in two bytes.
    if (count > 0xFFFF)
        throw std::length_error("a row holds more than 65535 cells");
    // Each cell's kind and the bytes it takes, its length included; every eighth cell's start.
    constexpr size_t kMostOnStack = 64;
    // Kinds of up to 64 cells stay on the stack; longer rows use the vector.
    std::uint8_t kindsOnStack[kMostOnStack];
    std::vector<std::uint8_t> kindsElsewhere;
    std::uint8_t *kinds = kindsOnStack;
    if (count > kMostOnStack) {
        kindsElsewhere.resize(count);
        kinds = kindsElsewhere.data();
    }
    // Bytes the seven-bit length takes: 1 up to 127, 2 up to 16383.
    const auto lengthBytes = [](size_t n) {
        size_t bytes = 1;
        while (n >= 0x80) {
            n >>= 7;
            ++bytes;
        }
        return bytes;
    };
    size_t payload = 0;
    // First pass: each cell's kind and the payload's size, so the block is taken once at its exact
    // size.
    for (size_t i = 0; i < count; ++i) {
        const Cell &c = cells[i];
        switch (c.type) {
        case Cell::Int:
            kinds[i] = kInt;
            payload += 4;
            break;
        case Cell::Double:
            kinds[i] = kDouble;
            payload += 8;
            break;
        case Cell::Text: {
            if (c.text.isNull()) {
                // A null text takes no bytes, only its kind.
                kinds[i] = kNullString;
                break;
            }
            const char16_t *const units = c.text.utf16();
            const size_t n = size_t(c.text.size());
            size_t k = 0;
            // Latin-1 when every unit is below 0x100: one byte a unit instead of two.
            while (k < n && units[k] < 0x100)
                ++k;
            kinds[i] = k == n ? kLatin1 : kUtf16;
            payload += lengthBytes(n) + (k == n ? n : 2 * n);
            break;
        }
        }
    }
    const TRowBlock taken = takeRowBlock(count, kinds, payload, 0);
    char *const block = taken.block;
    const bool wide = taken.wide;
    char *const checkpoints = taken.checkpoints;
    char *const start = taken.values;
    char *at = start;
    for (size_t i = 0; i < count; ++i) {
        // Cell 8 writes its offset to checkpoint 0, cell 16 to checkpoint 1, and so on; when the
        // block is not wide the offset fits two bytes, as the payload does.
        if (i && i % kGroup == 0) {
            const size_t g = i / kGroup - 1;
            const auto offset = std::uint32_t(at - start);
            if (wide) {
                std::memcpy(checkpoints + g * 4, &offset, 4);
            } else {
                const auto s = std::uint16_t(offset);
                std::memcpy(checkpoints + g * 2, &s, 2);
            }
        }
        const Cell &c = cells[i];
        switch (kinds[i]) {
        case kInt:
            std::memcpy(at, &c.whole, 4);
            at += 4;
            break;
        case kDouble:
            std::memcpy(at, &c.fraction, 8);
            at += 8;
            break;
        case kLatin1:
        case kUtf16: {
            size_t n = size_t(c.text.size());
            const char16_t *units = c.text.utf16();
            const size_t units16 = n;
            // The same seven-bit length that readLength takes apart, lowest bits first.
            while (n >= 0x80) {
                *at++ = char((n & 0x7F) | 0x80);
                n >>= 7;
            }
            *at++ = char(n);
            if (kinds[i] == kLatin1) {
                for (size_t k = 0; k < units16; ++k)
                    at[k] = char(units[k]);
                at += units16;
            } else {
                std::memcpy(at, units, units16 * 2);
                at += units16 * 2;
            }
            break;
        }
        default:
            break;
        }
    }
    row.m_block = block;
    return row;
}

char *TRowValues::copyBlock(const char *block)
{
    // The copy takes exactly the bytes the block uses.
    const Layout l = layoutOf(block);
    const size_t total = l.total();
    auto *copy = static_cast<char *>(std::malloc(total));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, block, total);
    // The copy has a block of its own.
    copy[2] = char(copy[2] & ~kInSlab);
    if (l.hasKept()) {
        const Layout c = layoutOf(copy);
        const char *at = c.payload();
        for (size_t i = 0; i < c.cells; ++i) {
            const std::uint8_t kind = c.kind(i);
            // Each kept value is copied and the pointer copied along with the bytes is
            // overwritten, so each block deletes only its own.
            if (kind == kKept) {
                QVariant *p = new QVariant(*keptAt(at));
                std::memcpy(const_cast<char *>(at), &p, sizeof p);
            }
            Layout::skip(kind, at);
        }
    }
    return copy;
}

// ---- Changing

void TRowValues::set(size_t column, const QVariant &value)
{
    // Rebuilds the whole row; a column past the end pads the row with invalid cells.
    std::vector<QVariant> values = toVector();
    if (column >= values.size())
        values.resize(column + 1);
    values[column] = value;
    *this = TRowValues(values);
}

void TRowValues::resize(size_t n)
{
    // An unchanged size keeps the block as it is.
    if (n == size())
        return;
    std::vector<QVariant> values = toVector();
    // New cells are invalid; cut cells, kept values included, go with the old block.
    values.resize(n);
    *this = TRowValues(values);
}

void TRowValues::convertColumns(
    const std::vector<int> &columns, const std::function<void(QVariant &, int)> &convert, Builder &b)
{
    // With no block or no columns, both the row and the builder stay as they were.
    if (!m_block || columns.empty())
        return;
    const Layout l = layoutOf(m_block);
    b.begin(l.cells);
    auto next = columns.begin();
    const char *at = l.payload();
    for (size_t i = 0; i < l.cells; ++i) {
        const std::uint8_t kind = l.kind(i);
        const char *from = at;
        Layout::skip(kind, at);
        // columns is walked once, in ascending order: negatives and columns already passed are
        // skipped, so a column listed after a larger one is never converted and a repeated one is
        // converted once.
        while (next != columns.end() && (*next < 0 || size_t(*next) < i))
            ++next;
        if (next != columns.end() && size_t(*next) == i) {
            QVariant v = valueAt(kind, from);
            convert(v, int(i));
            b.add(v);
        } else if (kind == kKept) {
            // A kept value is added anew, so that the builder owns a copy of its own.
            b.add(*keptAt(from));
        } else {
            // Any other unconverted cell is copied byte for byte, its length prefix included.
            b.raw(kind, from, size_t(at - from));
        }
    }
    *this = b.finish();
}

// ---- Packing

TRowValues::Builder::~Builder()
{
    // Kept values of a row begun but never finished.
    for (QVariant *p : m_kept)
        delete p;
}

void TRowValues::Builder::begin(size_t columns)
{
    // A row begun and abandoned gives up its kept values here.
    for (QVariant *p : m_kept)
        delete p;
    m_kept.clear();
    m_cells = 0;
    m_starts.clear();
    m_size = 0;
    // The kinds buffer only grows and is reused from row to row.
    if (columns > m_kindCapacity) {
        m_kinds = std::make_unique<std::uint8_t[]>(columns);
        m_kindCapacity = columns;
    }
}

void TRowValues::Builder::growKinds()
{
    // Doubles, from at least 16, keeping the kinds already added.
    const size_t capacity = std::max(size_t(16), m_kindCapacity * 2);
    auto kinds = std::make_unique<std::uint8_t[]>(capacity);
    if (m_cells)
        std::memcpy(kinds.get(), m_kinds.get(), m_cells);
    m_kinds = std::move(kinds);
    m_kindCapacity = capacity;
}

void TRowValues::Builder::growBytes(size_t n)
{
    // At least double the capacity and at least what is asked: from 256 bytes holding 250, adding
    // 300 gives 550.
    const size_t capacity = std::max({ size_t(256), m_capacity * 2, m_size + n });
    auto bytes = std::make_unique<char[]>(capacity);
    if (m_size)
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

void TRowValues::Builder::addNullOfType(int typeId)
{
    // No bytes, with the type id written as the length.
    sized(kTypedNull, nullptr, 0, size_t(typeId));
}

void TRowValues::Builder::addInt(int value)
{
    fixed(kInt, value);
}

void TRowValues::Builder::addInt64(qint64 value)
{
    // Values within 32 bits take 4 bytes instead of 8: 5 is stored short, 2^40 is not.
    if (value >= INT32_MIN && value <= INT32_MAX)
        fixed(kInt64Small, std::int32_t(value));
    else
        fixed(kInt64, value);
}

void TRowValues::Builder::addDouble(double value)
{
    fixed(kDouble, value);
}

void TRowValues::Builder::addBool(bool value)
{
    fixed(kBool, char(value ? 1 : 0));
}

void TRowValues::Builder::addText(QStringView text)
{
    if (text.isNull()) {
        // A null string is kept apart from an empty one.
        raw(kNullString, nullptr, 0);
    } else if (isLatin1(text)) {
        startCell(kLatin1);
        writeLength(size_t(text.size()));
        char *at = room(size_t(text.size()));
        for (QChar c : text)
            *at++ = char(c.unicode());
    } else {
        sized(kUtf16, text.utf16(), size_t(text.size()) * 2, size_t(text.size()));
    }
}

void TRowValues::Builder::addUtf8(const char *text, qsizetype length)
{
    if (!text) {
        raw(kNullString, nullptr, 0);
        return;
    }
    // A plain ASCII text is its own Latin-1; only others are decoded.
    if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        sized(kLatin1, text, size_t(length), size_t(length));
        return;
    }
    // Well-formed text is decoded here, into room kept from row to row; anything else (a bad or cut sequence, a
    // byte-order mark, a non-character) is left to QString::fromUtf8, so that it reads exactly as that makes it.
    if (const qsizetype units = decodeUtf8(text, length); units >= 0) {
        addText(QStringView(m_units.data(), units));
        return;
    }
    m_scratch = QString::fromUtf8(text, length);
    addText(m_scratch);
}

qsizetype TRowValues::Builder::decodeUtf8(const char *text, qsizetype length)
{
    // Each byte decoded here gives at most one UTF-16 unit, so length units are room enough.
    if (m_units.size() < size_t(length))
        m_units.resize(size_t(length));
    char16_t *out = m_units.data();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + length;
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || !continuation(p[1]))
                return -1;
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return -1;
            const char32_t c = char32_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            // Rejected here, and so left to fromUtf8: overlong forms, surrogates, 0xFFFE and
            // 0xFFFF, the byte-order mark and the noncharacters FDD0 to FDEF.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE || c == 0xFEFF || (c >= 0xFDD0 && c <= 0xFDEF))
                return -1;
            *out++ = char16_t(c);
            p += 3;
        } else {
            // Four-byte sequences (beyond the basic plane) are rare in these texts.
            return -1;
        }
    }
    // The number of units written, which the caller reads from m_units.
    return out - m_units.data();
}

void TRowValues::Builder::addBytes(const char *bytes, qsizetype length)
{
    if (!bytes) {
        // A null pointer becomes a null QByteArray value, packed through add.
        add(QVariant(QByteArray()));
        return;
    }
    sized(kBytes, bytes, size_t(length), size_t(length));
}

void TRowValues::Builder::addDateTime(const QDateTime &dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    // A moment at UTC midnight takes 4 bytes as whole days: two days after the epoch is 172800000
    // ms, stored as 2; any other moment stays in milliseconds.
    const qint64 days = ms / kMsecsPerDay;
    if (ms % kMsecsPerDay == 0 && days >= INT32_MIN && days <= INT32_MAX) {
        const auto d = std::int32_t(days);
        raw(kDateTimeDays, &d, sizeof d);
    } else {
        raw(kDateTimeUtc, &ms, sizeof ms);
    }
}

void TRowValues::Builder::add(const QVariant &v)
{
    // Invalid comes first, since isNull is true for it as well.
    if (!v.isValid()) {
        raw(kInvalid, nullptr, 0);
        return;
    }
    if (v.isNull()) {
        // A null of a type (QVariant(QMetaType)), as the engines answer a null cell: it holds the type's default.
        addNullOfType(v.typeId());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        addBool(v.toBool());
        return;
    case QMetaType::Int:
        // Read straight from the variant's storage, without a conversion.
        addInt(*static_cast<const int *>(v.constData()));
        return;
    case QMetaType::LongLong:
        addInt64(*static_cast<const qlonglong *>(v.constData()));
        return;
    case QMetaType::Double:
        addDouble(*static_cast<const double *>(v.constData()));
        return;
    case QMetaType::QString:
        addText(*static_cast<const QString *>(v.constData()));
        return;
    case QMetaType::QDateTime: {
        const auto &dt = *static_cast<const QDateTime *>(v.constData());
        // Only valid UTC moments are packed; others are kept whole, so their time spec survives.
        if (dt.isValid() && dt.timeSpec() == Qt::UTC) {
            addDateTime(dt);
            return;
        }
        break;
    }
    case QMetaType::QDate: {
        const auto &d = *static_cast<const QDate *>(v.constData());
        // An invalid date is kept whole.
        if (d.isValid()) {
            const qint64 jd = d.toJulianDay();
            raw(kDate, &jd, sizeof jd);
            return;
        }
        break;
    }
    case QMetaType::QByteArray: {
        const auto &bytes = *static_cast<const QByteArray *>(v.constData());
        if (!bytes.isNull()) {
            sized(kBytes, bytes.constData(), size_t(bytes.size()), size_t(bytes.size()));
            return;
        }
        break;
    }
    default:
        break;
    }
    // The Builder owns the kept copy until finish hands it to the row.
    QVariant *kept = new QVariant(v);
    m_kept.push_back(kept);
    raw(kKept, &kept, sizeof kept);
}

TRowValues TRowValues::Builder::finish()
{
    TRowValues row;
    const size_t cells = m_cells;
    if (cells == 0) {
        // An empty row has no block; the builder is reset for the next one.
        begin(0);
        return row;
    }
    if (cells > 0xFFFF)
        throw std::length_error("a row holds more than 65535 cells");
    // kHasKept lets release and copyBlock skip the walk over the cells when nothing is kept.
    const TRowBlock taken = takeRowBlock(cells, m_kinds.get(), m_size, m_kept.empty() ? 0 : kHasKept);
    char *const block = taken.block;
    const bool wide = taken.wide;
    const size_t groups = (cells - 1) / kGroup;
    char *checkpoints = taken.checkpoints;
    // m_starts[g] must be cell 8(g + 1)'s offset in the payload, as Layout reads checkpoint g.
    for (size_t g = 0; g < groups; ++g) {
        if (wide) {
            std::memcpy(checkpoints + g * 4, &m_starts[g], 4);
        } else {
            const auto s = std::uint16_t(m_starts[g]);
            std::memcpy(checkpoints + g * 2, &s, 2);
        }
    }
    // The payload follows the checkpoints.
    CopyShort(checkpoints + groups * (wide ? 4 : 2), m_bytes.get(), m_size);
    row.m_block = block;
    m_kept.clear(); // the block owns them now
    // Reset for the next row; the kinds and bytes buffers are kept.
    m_cells = 0;
    m_starts.clear();
    m_size = 0;
    return row;
}
