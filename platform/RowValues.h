#pragma once

#include "ShortCopy.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// The values of one stored row, packed into a single block: a row of a list of a hundred thousand customers
// held as a Qt value per cell took eight to ten times the size of its data (a value is 32 bytes, each text a block
// of its own with its own header). Here a row is one block holding half a byte of kind per cell and where every
// eighth cell begins, then the cells' bytes: a number is its 4 or 8 bytes, a text its length and its Latin-1 or
// UTF-16 characters, a null nothing.
//
// A cell reads back as the very value stored (type, null-ness, text and number alike): values of kinds the block
// does not pack (a moment in local time, a list) are kept whole beside it. Reading a cell makes its value anew,
// so a row read often is best read once into a vector (toVector).
class TRowValues
{
public:
    TRowValues() = default;
    TRowValues(const std::vector<QVariant> &values);
    TRowValues(std::initializer_list<QVariant> values);
    TRowValues(const TRowValues &other);
    TRowValues(TRowValues &&other) noexcept
        : m_block(other.m_block)
    {
        other.m_block = nullptr;
    }
    TRowValues &operator=(const TRowValues &other);
    TRowValues &operator=(TRowValues &&other) noexcept;
    ~TRowValues() { release(); }

    size_t size() const { return m_block ? count() : 0; }
    bool empty() const { return size() == 0; }
    QVariant value(size_t column) const;
    QVariant operator[](size_t column) const { return value(column); }
    // Whether the cell holds no value at all (an invalid QVariant), without making it.
    bool isInvalid(size_t column) const;
    // Whether the cell's value is null (QVariant::isNull: no value, or a null of a type), without making it.
    bool isNull(size_t column) const;
    // The cell's type as QVariant::typeId() answers it (0 for an invalid value), without making it.
    int typeId(size_t column) const;
    // The cell's number when it holds a whole one (int or long long, not null), without making its value.
    bool integerAt(size_t column, qint64 &out) const;
    // The cell's number as a double (what toDouble makes of its value) when it holds a whole or a fractional one,
    // not null, without making its value.
    bool numberAt(size_t column, double &out) const;
    // Replaces one cell; the row is packed again.
    void set(size_t column, const QVariant &value);
    std::vector<QVariant> toVector() const;
    void clear() { release(); }
    // The block's size in bytes, values kept whole beside it not counted.
    size_t byteSize() const;

    // Gives the row n cells: those past the old end are invalid values, those past n are dropped.
    void resize(size_t n);
    // Replaces the cells of the given columns (ascending) by what `convert` makes of each (it gets the value by
    // reference and its column); the other cells keep their bytes as they are, without being read. The row is
    // packed again through `scratch`.
    class Builder;
    void convertColumns(
        const std::vector<int> &columns, const std::function<void(QVariant &, int)> &convert, Builder &scratch);
    // Every cell's type (as typeId answers it) and null-ness (as isNull answers it), in one pass over the row.
    struct CellType
    {
        int typeId;
        bool null;
    };
    void cellTypes(std::vector<CellType> &out) const;

    // One cell of a row packed whole (packed): a whole number, a fraction or a text, as the Builder's addInt,
    // addDouble and addText take them.
    struct Cell
    {
        enum Type : std::uint8_t { Int, Double, Text };
        Type type = Int;
        int whole = 0;
        double fraction = 0;
        QStringView text;
        static Cell of(int value) { return { Int, value, 0, {} }; }
        static Cell of(double value) { return { Double, 0, value, {} }; }
        static Cell of(QStringView value) { return { Text, 0, 0, value }; }
    };
    // The row of the cells, the very block the Builder packs of the same values, made in one pass: a list of a
    // hundred thousand rows of a few short cells each spent most of its making in the Builder's steps, cell by cell.
    // Takes its room where the Builder's finish would.
    static TRowValues packed(const Cell *cells, size_t count);

    // Packs a row cell by cell, straight from what the engine hands over; reusable from row to row.
    class Builder
    {
    public:
        Builder() = default;
        Builder(const Builder &) = delete;
        Builder &operator=(const Builder &) = delete;
        ~Builder();
        void begin(size_t columns);
        void add(const QVariant &value);
        void addNullOfType(int typeId); // a null of a given type, as a QVariant(QMetaType(typeId))
        void addInt(int value);
        void addInt64(qint64 value);
        void addDouble(double value);
        void addBool(bool value);
        void addText(QStringView text);
        void addUtf8(const char *text, qsizetype length);
        void addBytes(const char *bytes, qsizetype length);
        void addDateTime(const QDateTime &utc); // a valid moment in UTC
        TRowValues finish();

    private:
        friend class TRowValues;
        // A cell of the kind whose bytes (their length prefix included) are given.
        void raw(std::uint8_t kind, const void *bytes, size_t length)
        {
            startCell(kind);
            CopyShort(room(length), bytes, length);
        }
        // A cell of the kind whose bytes follow a length of `units`.
        void sized(std::uint8_t kind, const void *bytes, size_t length, size_t units)
        {
            startCell(kind);
            writeLength(units);
            CopyShort(room(length), bytes, length);
        }
        template <typename T> void fixed(std::uint8_t kind, T value)
        {
            startCell(kind);
            std::memcpy(room(sizeof value), &value, sizeof value);
        }
        void startCell(std::uint8_t kind)
        {
            if (m_cells == m_kindCapacity)
                growKinds();
            // Every eighth cell's start is kept, so that a cell is found from its group's start.
            if (m_cells && m_cells % 8 == 0)
                m_starts.push_back(std::uint32_t(m_size));
            m_kinds[m_cells++] = kind;
        }
        // Room for n more bytes of the cells, at the end of those written.
        char *room(size_t n)
        {
            if (m_size + n > m_capacity)
                growBytes(n);
            char *at = m_bytes.get() + m_size;
            m_size += n;
            return at;
        }
        void writeLength(size_t n)
        {
            while (n >= 0x80) {
                *room(1) = char((n & 0x7F) | 0x80);
                n >>= 7;
            }
            *room(1) = char(n);
        }
        void growKinds();
        void growBytes(size_t n);
        // Decodes well-formed UTF-8 into m_units; answers how many units it made, or -1 where it leaves the text
        // to QString::fromUtf8.
        qsizetype decodeUtf8(const char *text, qsizetype length);

        std::unique_ptr<std::uint8_t[]> m_kinds;
        size_t m_cells = 0;
        size_t m_kindCapacity = 0;
        std::vector<std::uint32_t> m_starts; // where each group of eight cells after the first begins
        std::unique_ptr<char[]> m_bytes;
        size_t m_size = 0;
        size_t m_capacity = 0;
        std::vector<QVariant *> m_kept;
        QString m_scratch; // a text being decoded
        std::vector<char16_t> m_units;
    };

private:
    size_t count() const;
    // The cell's kind and where its bytes begin; false past the last cell.
    bool locate(size_t column, std::uint8_t &kind, const char *&at) const;
    // A number cell's whole number or fraction, `isWhole` telling which; false for any other cell.
    bool numberCell(size_t column, qint64 &whole, double &fraction, bool &isWhole) const;
    void release();
    static char *copyBlock(const char *block);

    char *m_block = nullptr;
};
