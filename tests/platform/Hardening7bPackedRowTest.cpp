// A row packed whole reads back exactly as the same values packed cell by cell through the builder: every cell's
// value, type and null-ness, found from any column, with the block of the same size, whether the row takes room in a
// slab or a block of its own, past eight cells and past 64 KB of cells.
#include "RowSlab.h"
#include "RowValues.h"

#include <QString>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Hardening7bPackedCase
{
    const char *name;
    std::vector<TRowValues::Cell> cells;
};

TRowValues hardening7bPackedByBuilder(const std::vector<TRowValues::Cell> &cells)
{
    TRowValues::Builder b;
    b.begin(cells.size());
    for (const TRowValues::Cell &c : cells) {
        switch (c.type) {
        case TRowValues::Cell::Int:
            b.addInt(c.whole);
            break;
        case TRowValues::Cell::Double:
            b.addDouble(c.fraction);
            break;
        case TRowValues::Cell::Text:
            b.addText(c.text);
            break;
        }
    }
    return b.finish();
}

void hardening7bExpectSameRow(const TRowValues &packed, const TRowValues &built, const char *name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(packed.size(), built.size());
    EXPECT_EQ(packed.byteSize(), built.byteSize());
    // From the last column back, so that each is found from its group's start rather than after the one before.
    for (size_t i = packed.size(); i-- > 0;) {
        EXPECT_EQ(packed.typeId(i), built.typeId(i)) << "column " << i;
        EXPECT_EQ(packed.isNull(i), built.isNull(i)) << "column " << i;
        EXPECT_EQ(packed.value(i), built.value(i)) << "column " << i;
    }
    EXPECT_EQ(packed.toVector(), built.toVector());
}

} // namespace

TEST(Hardening7bPackedRow, ReadsBackAsTheBuildersRowOfTheSameValues)
{
    static const QString latin = QStringLiteral("100123"), day = QStringLiteral("14/01/2026"),
                         cyrillic = QStringLiteral("Абонент А.Б."), accented = QStringLiteral("Zoë Ø"),
                         empty = QStringLiteral(""), twoByteLength = QString(200, QLatin1Char('x')),
                         wideLatin = QString(70000, QLatin1Char('y')), wideCyrillic = QString(40000, QChar(0x416));
    const QString null;
    using C = TRowValues::Cell;
    std::vector<Hardening7bPackedCase> cases {
        { "a register's row", { C::of(1), C::of(7), C::of(-1), C::of(42), C::of(QStringView(latin)),
                                  C::of(QStringView(cyrillic)), C::of(QStringView(day)), C::of(12.25) } },
        { "texts of every kind", { C::of(QStringView(null)), C::of(QStringView(empty)), C::of(QStringView(accented)),
                                     C::of(QStringView(twoByteLength)) } },
        { "one cell", { C::of(0.0) } },
        { "past eight cells", {} },
        { "past 64 KB of cells", {} },
    };
    for (int i = 0; i < 19; ++i)
        cases[3].cells.push_back(i % 3 == 0 ? C::of(i) : i % 3 == 1 ? C::of(QStringView(cyrillic)) : C::of(i * 0.5));
    for (int i = 0; i < 20; ++i)
        cases[4].cells.push_back(i == 3 ? C::of(QStringView(wideLatin))
                : i == 11              ? C::of(QStringView(wideCyrillic))
                : i % 2                ? C::of(QStringView(latin))
                                       : C::of(i));
    for (const bool inSlab : { false, true }) {
        std::optional<TRowSlabScope> slab;
        if (inSlab)
            slab.emplace();
        for (const Hardening7bPackedCase &c : cases) {
            const TRowValues packed = TRowValues::packed(c.cells.data(), c.cells.size());
            const TRowValues built = hardening7bPackedByBuilder(c.cells);
            hardening7bExpectSameRow(packed, built, c.name);
            // A copy takes a block of its own and reads back alike.
            const TRowValues copy = packed;
            hardening7bExpectSameRow(copy, built, c.name);
        }
    }
    EXPECT_TRUE(TRowValues::packed(nullptr, 0).empty());
}
