// Rows packed into a slab's shared room read back as rows with blocks of their own do, and each piece of room lives
// as long as any of its rows, wherever the rows go: copied, packed again, moved to another thread, released after
// the slab.
#include "RowSlab.h"
#include "RowValues.h"

#include <QDateTime>
#include <QTimeZone>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<QVariant> hardening7bSlabRow(int i)
{
    return { QVariant(i), QVariant(QStringLiteral("Абонент %1").arg(i)), QVariant(i * 0.25),
        QVariant(QStringLiteral("100%1").arg(i)), QVariant(), QVariant(QMetaType(QMetaType::QString)),
        QVariant(QDateTime(QDate(2026, 1, 1 + i % 28), QTime(0, 0), QTimeZone::utc())),
        QVariant(QVariantList { i, QStringLiteral("kept whole") }),
        // Now and then a row too long for a piece takes a block of its own among them.
        QVariant(i % 997 == 0 ? QString(20000, QLatin1Char('x')) : QStringLiteral("short")) };
}

TRowValues hardening7bPack(TRowValues::Builder &b, const std::vector<QVariant> &values)
{
    b.begin(values.size());
    for (const QVariant &v : values)
        b.add(v);
    return b.finish();
}

} // namespace

TEST(Hardening7bRowSlab, RowsOfASlabReadBackAndOutliveItAnywhere)
{
    constexpr int count = 5000;
    std::vector<TRowValues> rows;
    {
        TRowValues::Builder b;
        const TRowSlabScope slab;
        for (int i = 0; i < count; ++i)
            rows.push_back(hardening7bPack(b, hardening7bSlabRow(i)));
    } // the scope ends first: its rows keep their room
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(rows[size_t(i)].toVector(), hardening7bSlabRow(i)) << i;

    // A copy, a row packed again and a row moved keep reading the same, the original released first.
    TRowValues copy = rows[10];
    TRowValues moved = std::move(rows[11]);
    rows[12].set(1, QStringLiteral("Новое имя"));
    rows[13].resize(3);
    rows[10].clear();
    EXPECT_EQ(copy.toVector(), hardening7bSlabRow(10));
    EXPECT_EQ(moved.toVector(), hardening7bSlabRow(11));
    EXPECT_EQ(rows[12].value(1).toString(), QStringLiteral("Новое имя"));
    EXPECT_EQ(rows[12].value(3), hardening7bSlabRow(12)[3]);
    EXPECT_EQ(rows[13].size(), 3u);

    // Half the rows are let go of on another thread, the rest here, each piece with its last row.
    std::vector<TRowValues> far;
    for (size_t i = 0; i < count / 2; ++i)
        far.push_back(std::move(rows[i]));
    std::thread other([&far] { far.clear(); });
    for (size_t i = count / 2; i < rows.size(); i += 2)
        rows[i] = TRowValues();
    other.join();
    for (size_t i = count / 2 + 1; i < rows.size(); i += 2)
        EXPECT_EQ(rows[i].toVector(), hardening7bSlabRow(int(i))) << i;
    rows.clear();
    EXPECT_EQ(copy.toVector(), hardening7bSlabRow(10));
}
