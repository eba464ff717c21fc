#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/circle_buffer.h"

namespace {

struct Op {
    enum Kind { kPush, kDiscard } kind;
    size_t n;
};

// Elements are numbered as they are pushed; expected holds the numbers left, as half-open ranges.
struct RingCase {
    std::string name;
    uint64_t capacity;
    std::vector<Op> ops;
    std::vector<std::pair<int32_t, int32_t>> expected;
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<int32_t> Expand(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    std::vector<int32_t> out;
    for (const auto& [from, to] : ranges) {
        for (int32_t v = from; v < to; ++v)
            out.push_back(v);
    }
    return out;
}

class CircleBufferTable : public testing::TestWithParam<RingCase> {};

TEST_P(CircleBufferTable, KeepsTheNewestDataInOrder) {
    const RingCase& c = GetParam();
    CircleBuffer<int32_t> ring(c.capacity);
    int32_t next = 0;
    for (const Op& op : c.ops) {
        if (op.kind == Op::kPush) {
            std::vector<int32_t> block(op.n);
            for (auto& v : block)
                v = next++;
            ring.PushBack(block.data(), block.size());
        } else {
            const size_t expect = std::min(op.n, ring.size());
            EXPECT_EQ(ring.PopFront(nullptr, op.n), expect);
        }
        ASSERT_LE(ring.size(), c.capacity);
    }
    const std::vector<int32_t> expected = Expand(c.expected);
    ASSERT_EQ(ring.size(), expected.size());

    // Drain in odd pieces so that pops also split at the end of the storage.
    std::vector<int32_t> got;
    std::vector<int32_t> piece(7);
    while (size_t n = ring.PopFront(piece.data(), piece.size()))
        got.insert(got.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ring.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, CircleBufferTable,
    testing::Values(
        // The write index wraps while the read index is below the margin (409): the oldest 409 go.
        RingCase{"FullCapacityPushDropsMargin", 40960, {{Op::kPush, 40960}}, {{409, 40960}}},
        // Only the last capacity elements of an oversized push are used, then the margin rule applies.
        RingCase{"OversizedPushKeepsLast40551", 40960, {{Op::kPush, 50000}}, {{9449, 50000}}},
        RingCase{
            "SmallPushesNoWrap", 40960, {{Op::kPush, 100}, {Op::kDiscard, 50}, {Op::kPush, 10}}, {{50, 110}}},
        // Wrap with the read index past the margin: nothing dropped, the rest continues at the start.
        RingCase{"WrapAboveMargin",
                 1000,
                 {{Op::kPush, 600}, {Op::kDiscard, 500}, {Op::kPush, 600}},
                 {{500, 1200}}},
        // Wrap below the margin drops up to index 10, then the wrapped push drops its own length of oldest.
        RingCase{"WrapBelowMarginThenDropN", 1000, {{Op::kPush, 900}, {Op::kPush, 200}}, {{110, 1100}}},
        // Wrapped data and a push that reaches the end from the read index: everything up to the end goes.
        RingCase{"WrappedPushPastEndDropsAll", 1000, {{Op::kPush, 1000}, {Op::kPush, 995}}, {{1000, 1995}}},
        RingCase{"WrappedPushFitsBeforeRead",
                 1000,
                 {{Op::kPush, 990}, {Op::kDiscard, 985}, {Op::kPush, 20}},
                 {{985, 1010}}},
        RingCase{"DiscardPop", 100, {{Op::kPush, 10}, {Op::kDiscard, 4}}, {{4, 10}}},
        RingCase{
            "DiscardMoreThanHeld", 100, {{Op::kPush, 10}, {Op::kDiscard, 40}, {Op::kPush, 3}}, {{10, 13}}},
        // Margin 0 (capacity below 100): a full ring with read == write still drops its oldest data.
        RingCase{"TinyFullRingDropsOldest", 10, {{Op::kPush, 10}, {Op::kPush, 3}}, {{3, 13}}}),
    [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST(CircleBufferTest, EdgeCallsChangeNothing) {
    CircleBuffer<int16_t> ring(1000);
    int16_t out[4] = {};
    EXPECT_EQ(ring.PopFront(out, 4), 0u);
    ring.PushBack(nullptr, 10);
    EXPECT_EQ(ring.size(), 0u);
    const int16_t in[3] = {1, 2, 3};
    ring.PushBack(in, 3);
    EXPECT_EQ(ring.PopFront(out, 0), 0u);
    EXPECT_EQ(ring.size(), 3u);
    ring.Clear();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.PopFront(out, 4), 0u);
    ring.PushBack(in + 1, 2);
    ASSERT_EQ(ring.PopFront(out, 4), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
}

}  // namespace
