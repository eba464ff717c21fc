// The span index against a plain scan: random spans of every length (down to empty and up to longer than
// the largest bucket), moved and removed at random, queried at random times and at every span's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "drawable/edit_slice.h"
#include "drawable/span_index.h"

namespace {

using namespace cutloom;

// Runs one index and a plain list of records through the same inserts and erases, then demands
// that both give the same slices for a time. The expected answer is worked out from the records
// alone, and both answers are sorted by pointer, so the order in which the index visits slices
// does not matter. A record must keep the span last given to the index, because erase is handed
// that span again.
struct Placed {
    std::unique_ptr<EditSlice> slice;
    std::int64_t start;
    std::int64_t end;
    bool stored;
};

// Spans are half-open: the start is covered and the end is not, so a span of length 0 covers
// nothing.
std::vector<EditSlice*> scan(const std::vector<Placed>& placed, std::int64_t time) {
    std::vector<EditSlice*> covering;
    for (const Placed& p : placed)
        if (p.stored && p.start <= time && time < p.end) covering.push_back(p.slice.get());
    std::sort(covering.begin(), covering.end());
    return covering;
}

// Nothing removes duplicates here, so a slice visited twice fails the comparison just as a missed
// one does.
std::vector<EditSlice*> query(const SpanIndex& index, std::int64_t time) {
    std::vector<EditSlice*> covering;
    index.forEachCovering(time, [&covering](EditSlice* slice) { covering.push_back(slice); });
    std::sort(covering.begin(), covering.end());
    return covering;
}

TEST(SpanIndex, AnswersWhatAScanAnswers) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937_64 random(26);
    const std::vector<std::int64_t> lengths{
        0, 1, 33, 255, 256, 257, 1000, 5000, 60'000, 3'600'000, std::int64_t{1} << 52};
    auto randomSpan = [&](Placed& p) {
        p.start = static_cast<std::int64_t>(random() % 200'000);
        const std::int64_t base = lengths[random() % lengths.size()];
        // Lengths 0 and 1 stay exact; a base of 255 becomes 255 to 354.
        p.end = p.start + base + (base > 1 ? static_cast<std::int64_t>(random() % 100) : 0);
    };
    SpanIndex index;
    std::vector<Placed> placed(400);
    for (Placed& p : placed) {
        p.slice = std::make_unique<EditSlice>(0, 0);
        randomSpan(p);
        index.insert(p.slice.get(), p.start, p.end);
        p.stored = true;
    }
    for (int round = 0; round < 3000; ++round) {
        Placed& p = placed[random() % placed.size()];
        // Must come before randomSpan, which overwrites the span that erase needs.
        if (p.stored) index.erase(p.slice.get(), p.start, p.end);
        if (random() % 4 != 0) {
            randomSpan(p);
            index.insert(p.slice.get(), p.start, p.end);
            p.stored = true;
        } else {
            p.stored = false;
        }
        const std::int64_t time = static_cast<std::int64_t>(random() % 260'000) - 1000;
        ASSERT_EQ(query(index, time), scan(placed, time)) << "round " << round << " time " << time;
        // If p was just removed, these are the edges of its old span, where it must no longer
        // appear.
        for (std::int64_t edge : {p.start - 1, p.start, p.end - 1, p.end})
            ASSERT_EQ(query(index, edge), scan(placed, edge)) << "round " << round << " edge " << edge;
    }
}

}  // namespace
