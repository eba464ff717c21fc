// The item list's sort places only the items appended since the last sort when no listed z changed, and
// removals and such sorts leave their work for the next read; its order must stay that of a full stable sort
// by z at each sort (appended items behind, removed ones gone) after any mix of additions, removals, z
// changes (also through a second list holding the same item) and sorts, whenever it is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "graphics/gs_item.h"
#include "graphics/gs_item_list.h"
#include "graphics/ref_counted_object.h"
#include "graphics/scoped_refptr.h"

namespace {

// A list and the order a full stable sort gives, kept side by side.
struct Mirror {
    GsItemList list;
    std::vector<GsItem*> expected;

    void Add(GsItem* item) {
        const bool added = list.Add(item, nullptr);
        const bool absent = std::find(expected.begin(), expected.end(), item) == expected.end();
        EXPECT_EQ(added, absent);
        if (absent) expected.push_back(item);
    }
    void Remove(GsItem* item) {
        list.Remove(item, nullptr);
        expected.erase(std::remove(expected.begin(), expected.end(), item), expected.end());
    }
    void Sort() {
        list.Sort();
        std::stable_sort(expected.begin(), expected.end(),
                         [](const GsItem* a, const GsItem* b) { return a->z() < b->z(); });
    }
    std::vector<GsItem*> Listed() {
        std::vector<GsItem*> order;
        for (const auto& item : list.Copy())
            order.push_back(item.get());
        return order;
    }
};

std::vector<scoped_refptr<GsItem>> MakeItems(int count) {
    std::vector<scoped_refptr<GsItem>> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(new RefCountedObject<GsItem>());
    return items;
}

enum class Op { Add, Remove, SetZ, Sort };
struct Step {
    Op op;
    int item;
    int z;
};

struct ScriptCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class GsItemListOrderTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(GsItemListOrderTest, MatchesAFullStableSort) {
    auto items = MakeItems(6);
    Mirror mirror;
    Mirror other;  // holds item 0 too, so that its z changes while both list it
    other.Add(items[0].get());
    for (const Step& step : GetParam().steps) {
        GsItem* item = items[step.item].get();
        switch (step.op) {
            case Op::Add:
                mirror.Add(item);
                break;
            case Op::Remove:
                mirror.Remove(item);
                break;
            case Op::SetZ:
                item->SetZ(step.z);
                break;
            case Op::Sort:
                mirror.Sort();
                break;
        }
        if (step.op == Op::Sort) {
            EXPECT_EQ(mirror.Listed(), mirror.expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GsItemListOrderTest,
    testing::Values(
        // Appended items land behind equal z, in the order they came.
        ScriptCase{"TiesKeepArrivalOrder",
                   {{Op::Add, 1, 0}, {Op::Sort, 0, 0}, {Op::Add, 2, 0}, {Op::Add, 3, 0}, {Op::Sort, 0, 0}}},
        // A new item with a low z goes before the higher ones.
        ScriptCase{"LowZGoesForward",
                   {{Op::SetZ, 1, 5},
                    {Op::SetZ, 2, 9},
                    {Op::Add, 1, 0},
                    {Op::Add, 2, 0},
                    {Op::Sort, 0, 0},
                    {Op::SetZ, 3, 7},
                    {Op::Add, 3, 0},
                    {Op::SetZ, 4, 5},
                    {Op::Add, 4, 0},
                    {Op::Sort, 0, 0}}},
        // A listed item's z changed without a sort, then an item appended: the whole list is re-sorted.
        ScriptCase{"StaleOrderSortsAll",
                   {{Op::SetZ, 1, 1},
                    {Op::SetZ, 2, 2},
                    {Op::Add, 1, 0},
                    {Op::Add, 2, 0},
                    {Op::Sort, 0, 0},
                    {Op::SetZ, 1, 3},
                    {Op::SetZ, 3, 2},
                    {Op::Add, 3, 0},
                    {Op::Sort, 0, 0}}},
        // The changed item is listed here and in another list.
        ScriptCase{"ChangeThroughASharedItem",
                   {{Op::SetZ, 0, 1},
                    {Op::SetZ, 1, 2},
                    {Op::Add, 0, 0},
                    {Op::Add, 1, 0},
                    {Op::Sort, 0, 0},
                    {Op::Remove, 0, 0},
                    {Op::SetZ, 0, 4},
                    {Op::Add, 0, 0},
                    {Op::SetZ, 1, 9},
                    {Op::Add, 2, 0},
                    {Op::Sort, 0, 0}}},
        // The first appended item removed before the sort.
        ScriptCase{"RemovedBeforeTheSort",
                   {{Op::SetZ, 1, 4},
                    {Op::Add, 1, 0},
                    {Op::Sort, 0, 0},
                    {Op::Add, 2, 0},
                    {Op::Add, 3, 0},
                    {Op::Remove, 2, 0},
                    {Op::Sort, 0, 0},
                    {Op::Add, 2, 0},
                    {Op::Remove, 2, 0},
                    {Op::Sort, 0, 0}}}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// A long random mix with few z values (many ties), checked after every sort.
TEST(GsItemListOrderTest, RandomMixMatchesAFullStableSort) {
    auto items = MakeItems(40);
    Mirror mirror;
    Mirror other;
    for (int i = 0; i < 40; i += 3)
        other.Add(items[i].get());
    std::mt19937 random(30);
    for (int round = 0; round < 20000; ++round) {
        GsItem* item = items[random() % items.size()].get();
        switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                mirror.Add(item);
                break;
            case 3:
                mirror.Remove(item);
                break;
            case 4:
                item->SetZ(static_cast<int32_t>(random() % 4));
                break;
            case 5:
                // Read between sorts: what was appended since stays behind, a later z change moves nothing.
                ASSERT_EQ(mirror.Listed(), mirror.expected) << "round " << round;
                ASSERT_EQ(mirror.list.size(), mirror.expected.size()) << "round " << round;
                break;
            default:
                mirror.Sort();
                // Read after every other sort, so that sorts also meet later additions and z changes first.
                if (round % 2 == 0) {
                    ASSERT_EQ(mirror.Listed(), mirror.expected) << "round " << round;
                }
        }
    }
    // Emptying hands every reference back and leaves a list that sorts from scratch.
    EXPECT_EQ(mirror.list.Take(nullptr).size(), mirror.expected.size());
    mirror.expected.clear();
    mirror.Add(items[1].get());
    mirror.Add(items[0].get());
    mirror.Sort();
    EXPECT_EQ(mirror.Listed(), mirror.expected);
}

// A scene filled one item at a time with a sort after each (interleaved z, as tracks' slices come), read
// halfway, then emptied one item at a time in another order with z changes and reads between: the holes
// left by many removals and the deferred merges must not show.
TEST(GsItemListOrderTest, FillingAndEmptyingOneByOneKeepsTheOrder) {
    constexpr int kCount = 1000;
    auto items = MakeItems(kCount);
    Mirror mirror;
    for (int i = 0; i < kCount; ++i)
        items[i]->SetZ((i * 7) % 10);
    for (int i = 0; i < kCount; ++i) {
        mirror.Add(items[(i % 10) * 100 + i / 10].get());
        mirror.Sort();
        if (i == kCount / 2) {
            ASSERT_EQ(mirror.Listed(), mirror.expected);
        }
    }
    items[999]->SetZ(-5);  // after the sorts: the list keeps the order they gave
    items[5]->SetZ(50);
    ASSERT_EQ(mirror.Listed(), mirror.expected);
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) mirror.Remove(items[i].get());
        if (i % 3 == 1) mirror.Remove(items[kCount - i].get());
        if (i == 400) items[2]->SetZ(-1);  // no sort follows: the item stays where it is
        if (i % 97 == 0) {
            ASSERT_EQ(mirror.Listed(), mirror.expected) << "removal " << i;
            ASSERT_EQ(mirror.list.size(), mirror.expected.size());
        }
    }
    mirror.Add(items[1].get());
    mirror.Sort();
    EXPECT_EQ(mirror.Listed(), mirror.expected);
    EXPECT_EQ(mirror.list.Take(nullptr).size(), mirror.expected.size());
}

}  // namespace
