// Work cut into parts on several threads: every part runs once, parts within parts end too, and a failure is told
// as the lowest failing part raised it.
#include "Exceptions.h"
#include "Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

TEST(HardeningParts, EveryPartRunsOnceAlsoWithinPartsAndTheLowestFailureIsRaised)
{
    // Parts of parts, more than there are processors for them.
    std::vector<std::atomic<int>> runs(64);
    RunParts(8, [&](size_t outer) { RunParts(8, [&](size_t inner) { ++runs[outer * 8 + inner]; }); });
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;

    std::atomic<int> ran = 0;
    try {
        RunParts(6, [&](size_t part) {
            ++ran;
            if (part == 5 || part == 2)
                throw Exception(QStringLiteral("part %1").arg(part));
        });
        ADD_FAILURE() << "no failure raised";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("part 2"));
    }
    EXPECT_EQ(ran.load(), 6) << "the other parts still run";

    std::vector<std::pair<size_t, size_t>> ranges(ParallelParts(100000, 20000));
    std::atomic<size_t> next = 0;
    ForEachRange(100000, 20000, [&](size_t begin, size_t end) { ranges[next++] = { begin, end }; });
    std::sort(ranges.begin(), ranges.end());
    size_t covered = 0;
    for (const auto &[begin, end] : ranges) {
        EXPECT_EQ(begin, covered);
        covered = end;
    }
    EXPECT_EQ(covered, 100000u);
}
