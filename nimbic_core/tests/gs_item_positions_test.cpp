// The item list's position table against a standard map, through long random runs of additions, updates
// and removals: removal shifts later entries back, so a wrong run boundary shows as a lost or stale item.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "graphics/gs_item_positions.h"

namespace {

GsItem* Fake(uintptr_t n) {
    // Addresses 16 bytes apart, as heap blocks are; never dereferenced.
    return reinterpret_cast<GsItem*>((n + 1) * 16);
}

class GsItemPositionsTest : public ::testing::TestWithParam<int> {};

TEST_P(GsItemPositionsTest, AgreesWithAMapThroughRandomRuns) {
    const int keys = GetParam();
    std::mt19937 random(static_cast<unsigned>(keys));
    GsItemPositions table;
    std::unordered_map<GsItem*, size_t> expected;
    for (int step = 0; step < 40 * keys + 200; ++step) {
        GsItem* item = Fake(random() % static_cast<unsigned>(keys));
        const size_t position = random() % 1000;
        switch (random() % 4) {
            case 0:
                EXPECT_EQ(table.Insert(item, position), expected.try_emplace(item, position).second);
                break;
            case 1:
                table.Assign(item, position);
                expected[item] = position;
                break;
            case 2:
                EXPECT_EQ(table.Erase(item), expected.erase(item) == 1);
                break;
            default:
                if (random() % 500 == 0) {
                    table.Clear();
                    expected.clear();
                }
                break;
        }
        ASSERT_EQ(table.size(), expected.size());
    }
    for (int n = 0; n < keys; ++n) {
        const auto found = expected.find(Fake(n));
        EXPECT_EQ(table.Find(Fake(n)), found == expected.end() ? GsItemPositions::kNone : found->second)
            << "item " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GsItemPositionsTest, ::testing::Values(3, 40, 700, 9000));

TEST(GsItemPositions, EmptyingOneByOneLeavesNothing) {
    GsItemPositions table;
    table.Reserve(5000);
    for (uintptr_t n = 0; n < 5000; ++n)
        ASSERT_TRUE(table.Insert(Fake(n), n));
    for (uintptr_t n = 0; n < 5000; ++n) {
        ASSERT_EQ(table.Find(Fake(n)), n);
        ASSERT_TRUE(table.Erase(Fake(n)));
        ASSERT_EQ(table.Find(Fake(n)), GsItemPositions::kNone);
    }
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
