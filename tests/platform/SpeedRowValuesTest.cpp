#include "RowValues.h"

#include <QDateTime>
#include <QStringList>

#include <array>

#include <gtest/gtest.h>

namespace {

// A value read back must be the value stored: the same type, the same null-ness of the value and of its text or
// bytes, and an equal value.
void expectSame(const QVariant &stored, const QVariant &read, const std::string &what)
{
    EXPECT_EQ(read.isValid(), stored.isValid()) << what;
    EXPECT_EQ(read.typeId(), stored.typeId()) << what;
    EXPECT_EQ(read.isNull(), stored.isNull()) << what;
    if (stored.typeId() == QMetaType::QString) {
        EXPECT_EQ(read.toString().isNull(), stored.toString().isNull()) << what;
    }
    if (stored.typeId() == QMetaType::QByteArray) {
        EXPECT_EQ(read.toByteArray().isNull(), stored.toByteArray().isNull()) << what;
    }
    if (stored.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(read.toDateTime().timeSpec(), stored.toDateTime().timeSpec()) << what;
    }
    EXPECT_TRUE(read == stored) << what;
}

const std::vector<std::pair<const char *, QVariant>> &cases()
{
    static const std::vector<std::pair<const char *, QVariant>> all = {
        { "no value", QVariant() },
        { "a null text as the engines answer it", QVariant(QMetaType(QMetaType::QString)) },
        { "a null number", QVariant(QMetaType(QMetaType::Double)) },
        { "a null text value", QVariant(QString()) },
        { "an empty text", QVariant(QString(QLatin1String(""))) },
        { "a plain text", QVariant(QStringLiteral("Lenina 5")) },
        { "a Latin-1 text", QVariant(QStringLiteral("caf\u00e9")) },
        { "a Russian text", QVariant(QStringLiteral("Кузнецов")) },
        { "a text of a zero character", QVariant(QString(QChar(0))) },
        { "an integer", QVariant(-17) },
        { "a large integer", QVariant(qlonglong(1) << 40) },
        { "a double", QVariant(12.5) },
        { "a negative zero", QVariant(-0.0) },
        { "true", QVariant(true) },
        { "false", QVariant(false) },
        { "a calendar moment", QVariant(QDateTime(QDate(2024, 2, 29), QTime(2, 30), Qt::UTC)) },
        { "a moment before the epoch", QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)) },
        { "a local moment", QVariant(QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::LocalTime)) },
        { "a date", QVariant(QDate(4712, 12, 31)) },
        { "no date", QVariant(QDate()) },
        { "bytes with a zero", QVariant(QByteArray("x\0y", 3)) },
        { "empty bytes", QVariant(QByteArray("")) },
        { "null bytes", QVariant(QByteArray()) },
        { "a list", QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b") }) },
        { "a time", QVariant(QTime(12, 0)) },
    };
    return all;
}

TEST(SpeedRowValues, EveryKindOfValueReadsBackAsItWasStored)
{
    std::vector<QVariant> values;
    for (const auto &[what, v] : cases())
        values.push_back(v);
    const TRowValues row(values);
    ASSERT_EQ(row.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string what = cases()[i].first;
        expectSame(values[i], row[i], what);
        EXPECT_EQ(row.typeId(i), values[i].typeId()) << what;
        EXPECT_EQ(row.isNull(i), values[i].isNull()) << what;
        EXPECT_EQ(row.isInvalid(i), !values[i].isValid()) << what;
    }
    EXPECT_FALSE(row[values.size()].isValid()) << "a cell past the end reads as no value";

    // Copies and moves own their values, the kept ones included.
    TRowValues copy = row;
    TRowValues moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    TRowValues assigned;
    assigned = moved;
    for (size_t i = 0; i < values.size(); ++i) {
        expectSame(values[i], moved[i], cases()[i].first);
        expectSame(values[i], assigned[i], cases()[i].first);
    }
}

// The engines hand texts over as UTF-8 bytes, packed without a string of their own: what reads back is what
// QString::fromUtf8 makes of the same bytes, bad sequences included.
TEST(SpeedRowValues, TextsOfTheEnginesReadBackAsTheirBytesDecode)
{
    const QByteArray texts[] = {
        QByteArray("Lenina 5"),
        QByteArray("\xd0\x9a\xd1\x83\xd0\xb7\xd0\xbd\xd0\xb5\xd1\x86\xd0\xbe\xd0\xb2"),
        QByteArray("caf\xc3\xa9"),
        QByteArray("\xf0\x9f\x93\xba tv"),
        QByteArray("bad \xff byte"),
        QByteArray("cut \xd0"),
        QByteArray("\xd0"),
        QByteArray(""),
        QByteArray("over\xc0\x80long"),
        QByteArray("half \xed\xa0\x80 pair"),
        QByteArray("\xef\xbb\xbfmarked"),
        QByteArray("non \xef\xbf\xbf"),
        QByteArray("cut \xe2\x82"),
    };
    TRowValues::Builder b;
    b.begin(std::size(texts) + 1);
    for (const QByteArray &t : texts)
        b.addUtf8(t.constData(), t.size());
    b.addUtf8(nullptr, 0);
    const TRowValues row = b.finish();
    for (size_t i = 0; i < std::size(texts); ++i) {
        const QString expected = QString::fromUtf8(texts[i]);
        EXPECT_EQ(row[i].toString(), expected) << texts[i].toHex().toStdString();
        EXPECT_FALSE(row[i].toString().isNull()) << texts[i].toHex().toStdString();
    }
    EXPECT_TRUE(row[std::size(texts)].toString().isNull()) << "no text at all stays a null text";
}

TEST(SpeedRowValues, ARowIsPackedNearTheSizeOfItsData)
{
    // Forty texts of six letters and forty integers: the data is 40 * 12 + 40 * 4 bytes (Russian letters take
    // two bytes, as in UTF-8); the row adds a byte of length a text, half a byte a cell, two bytes for every
    // eighth cell and a header of three.
    std::vector<QVariant> values;
    for (int i = 0; i < 40; ++i) {
        values.emplace_back(QStringLiteral("Иванов"));
        values.emplace_back(i);
    }
    const TRowValues row(values);
    EXPECT_LE(row.byteSize(), size_t(40 * 12 + 40 * 4 + 40 + 40 + 2 * 9 + 3));
    // A row of more than 64 KB of data still reads every cell.
    const QString wide(40000, QChar(0x0416));
    const TRowValues big({ wide, 5, wide });
    EXPECT_EQ(big[0].toString(), wide);
    EXPECT_EQ(big[1].toInt(), 5);
    EXPECT_EQ(big[2].toString(), wide);
}

TEST(SpeedRowValues, ChangingCellsKeepsTheOthersAsTheyWere)
{
    const TRowValues original({ QStringLiteral("Кузнецов"), QStringLiteral("2024-02-29 02:30:00"), 7,
        QVariant(QStringList { QStringLiteral("kept") }), QVariant() });
    TRowValues row = original;
    TRowValues::Builder scratch;
    row.convertColumns(
        { 1, 4 },
        [](QVariant &v, int column) {
            v = column == 1 ? QVariant(QDateTime(QDate(2024, 2, 29), QTime(2, 30), Qt::UTC)) : QVariant(column);
        },
        scratch);
    EXPECT_EQ(row[0].toString(), QStringLiteral("Кузнецов"));
    EXPECT_EQ(row[1].toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(2, 30), Qt::UTC));
    EXPECT_EQ(row[2].toInt(), 7);
    EXPECT_EQ(row[3].toStringList(), QStringList { QStringLiteral("kept") });
    EXPECT_EQ(row[4].toInt(), 4);
    EXPECT_EQ(original[1].toString(), QStringLiteral("2024-02-29 02:30:00")) << "the copy changed alone";

    row.set(2, QStringLiteral("x"));
    EXPECT_EQ(row[2].toString(), QStringLiteral("x"));
    row.set(6, 1);
    EXPECT_EQ(row.size(), 7u);
    EXPECT_FALSE(row[5].isValid());
    row.resize(2);
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].toString(), QStringLiteral("Кузнецов"));
}

} // namespace

// The short copy moves words from both ends that overlap in the middle: every length up to past its largest word
// path, at every offset within a word, copies exactly its bytes and touches none beside them.
TEST(SpeedRowValues, AShortCopyCopiesExactlyItsBytes)
{
    std::array<char, 300> from;
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = char(i * 7 + 1);
    for (size_t n = 0; n <= 140; ++n)
        for (size_t offset = 0; offset < 8; ++offset) {
            std::array<char, 300> to;
            to.fill('#');
            CopyShort(to.data() + 8 + offset, from.data() + offset, n);
            for (size_t i = 0; i < to.size(); ++i) {
                const bool inside = i >= 8 + offset && i < 8 + offset + n;
                ASSERT_EQ(to[i], inside ? from[i - 8] : '#')
                    << "length " << n << ", offset " << offset << ", byte " << i;
            }
        }
}
