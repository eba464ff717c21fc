/*
 * Exercises the blocking mixer through its C interface with interleaved stereo 16-bit blocks.
 * Tests push blocks into channels by id, pull a mix on the calling thread and compare exact bytes,
 * so no timing is involved. A push also rewrites the caller's block with the scaled samples, which
 * is why several tests check the block as well as the mix. Channel ids come from one sequence
 * shared by the whole process, so apart from the death test, which gets its own process, the tests
 * compare ids but never expect fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/blocking_audio_mixer_api.h"

namespace {

// Interleaved stereo s16 frames as the caller's byte block.
std::vector<uint8_t> Frames(const std::vector<std::pair<int16_t, int16_t>>& frames) {
    // Four bytes per frame: left sample in bytes 0-1, right in 2-3, both in the machine's byte
    // order.
    std::vector<uint8_t> bytes(frames.size() * 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memcpy(&bytes[i * 4], &frames[i].first, 2);
        std::memcpy(&bytes[i * 4 + 2], &frames[i].second, 2);
    }
    return bytes;
}

std::vector<uint8_t> Constant(size_t frames, int16_t left, int16_t right) {
    return Frames(std::vector<std::pair<int16_t, int16_t>>(frames, {left, right}));
}

// Owns one mixer made through the C interface.
class Mixer {
  public:
    Mixer() : mixer_(createBlockingAudioMixer()) {}
    ~Mixer() { destroyBlockingAudioMixer(mixer_); }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int64_t Add() { return blockingAudioMixerAddChannel(mixer_); }
    // Takes a non-const reference because the library scales the samples in place. At the default
    // volume of 100 the bytes stay as they were.
    void Push(int64_t id, std::vector<uint8_t>& bytes, int32_t volume = 100) {
        blockingAudioMixerPushSample(mixer_, id, bytes.data(), static_cast<uint32_t>(bytes.size()), volume);
    }
    // Prefills the buffer with a non-zero pattern, so a zero in the result was written by the
    // mixer and a surviving 0xAB was not touched.
    std::vector<uint8_t> Pull(uint32_t bytes, uint8_t fill = 0xAB) {
        std::vector<uint8_t> out(bytes, fill);
        blockingAudioMixerDoMix(mixer_, out.data(), bytes);
        return out;
    }
    void* get() { return mixer_; }

  private:
    void* mixer_;
};

struct VolumeCase {
    int32_t volume;
    int16_t in;
    int16_t out;
};

class VolumeTable : public testing::TestWithParam<VolumeCase> {};

// sample x volume / 100 truncated toward zero, then clamped; the caller's buffer carries the result.
TEST_P(VolumeTable, ScalesCallersBufferAndMix) {
    const VolumeCase& c = GetParam();
    Mixer mixer;
    const int64_t id = mixer.Add();
    std::vector<uint8_t> block = Constant(4, c.in, c.in);
    mixer.Push(id, block, c.volume);
    EXPECT_EQ(block, Constant(4, c.out, c.out));
    // 16 bytes are the 4 frames just pushed, so the mix must carry the same scaled values as the
    // block.
    EXPECT_EQ(mixer.Pull(16), Constant(4, c.out, c.out));
}

// The odd products tell truncation from flooring: -1001 x 50 / 100 is -500.5 and must give -500,
// not -501. A volume of -100 turns -32768 into 32768, one above the range, so it clamps to 32767.
INSTANTIATE_TEST_SUITE_P(Volumes, VolumeTable,
                         testing::Values(VolumeCase{50, 1001, 500}, VolumeCase{50, -1001, -500},
                                         VolumeCase{300, 20000, 32767}, VolumeCase{300, -20000, -32768},
                                         VolumeCase{33, 7, 2}, VolumeCase{33, -7, -2},
                                         VolumeCase{0, 12345, 0}, VolumeCase{-100, -32768, 32767},
                                         VolumeCase{100, -32768, -32768},
                                         // 32767 x 70,000 overflows 32 bits; the result still clamps.
                                         VolumeCase{70000, 32767, 32767}));

TEST(BlockingMixerTest, VolumeHundredLeavesBytesIdentical) {
    Mixer mixer;
    const int64_t id = mixer.Add();
    std::vector<uint8_t> block(400);
    // A varied byte pattern, so a swapped, shifted or rounded sample would show up.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<uint8_t> before = block;
    mixer.Push(id, block, 100);
    EXPECT_EQ(block, before);
    EXPECT_EQ(mixer.Pull(400), before);
}

// Every whole 16-bit sample is scaled, but only whole 4-byte frames reach the channel.
TEST(BlockingMixerTest, PartialFrameIsScaledButNotPushed) {
    Mixer mixer;
    const int64_t id = mixer.Add();
    std::vector<uint8_t> block = Frames({{1000, 2000}, {3000, 4000}});
    block.resize(7);  // one frame, one more sample, one stray byte
    mixer.Push(id, block, 50);
    // The third sample is halved to 1500 in the block although its frame is incomplete. The pull
    // below gets silence in its place, because that frame never entered the channel.
    std::vector<uint8_t> expected = Frames({{500, 1000}, {1500, 4000}});
    expected.resize(7);
    expected[6] = Frames({{0, 4000}})[2];  // the stray byte is not a whole sample: kept
    EXPECT_EQ(block, expected);
    EXPECT_EQ(mixer.Pull(8), Frames({{500, 1000}, {0, 0}}));
}

struct MixCase {
    std::string name;
    std::vector<int16_t> lefts;  // one constant left sample per channel, in the order the channels were added
    int16_t expected;
};

// Found by GoogleTest through argument-dependent lookup, so a failure prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const MixCase& c, std::ostream* os) {
    *os << c.name;
}

class MixTable : public testing::TestWithParam<MixCase> {};

// Channels are added one by one in ascending id order, each sum saturating on its own.
TEST_P(MixTable, AddsChannelsInIdOrderWithSaturation) {
    const MixCase& c = GetParam();
    Mixer mixer;
    for (int16_t left : c.lefts) {
        // The right side gets the opposite sign at half size, so it stays in range while the left
        // clamps. This shows that the two sides saturate independently.
        std::vector<uint8_t> block = Constant(882, left, static_cast<int16_t>(-left / 2));
        mixer.Push(mixer.Add(), block);
    }
    const std::vector<uint8_t> out = mixer.Pull(3528);
    // Repeats the channel-by-channel sum. For 30000, 10000, -10000 the right side runs -15000,
    // -20000, -15000.
    int16_t right = 0;
    for (int16_t left : c.lefts)
        right = static_cast<int16_t>(std::clamp(right + (-left / 2), -32768, 32767));
    EXPECT_EQ(out, Constant(882, c.expected, right));
}

// Order matters once a sum clamps: 30000 + 10000 stops at 32767, and adding -10000 gives 22767.
// With -10000 first the running sums are 20000 and 30000, so nothing is lost. NoChannels expects
// the buffer to be overwritten with zeros.
INSTANTIATE_TEST_SUITE_P(Mixes, MixTable,
                         testing::Values(MixCase{"NoChannels", {}, 0}, MixCase{"One", {1234}, 1234},
                                         MixCase{"PositiveSaturates", {30000, 10000}, 32767},
                                         MixCase{"NegativeSaturates", {-30000, -10000}, -32768},
                                         MixCase{"SaturatesBeforeTheThird", {30000, 10000, -10000}, 22767},
                                         MixCase{"OtherOrderNoSaturation", {-10000, 30000, 10000}, 30000}),
                         [](const testing::TestParamInfo<MixCase>& info) { return info.param.name; });

TEST(BlockingMixerTest, MissingDataMixesAsSilence) {
    Mixer mixer;
    const int64_t a = mixer.Add();
    mixer.Add();  // a second channel that never gets data
    std::vector<uint8_t> block = Constant(100, 1000, -1000);
    mixer.Push(a, block);
    std::vector<uint8_t> expected = Constant(100, 1000, -1000);
    // The pull asks for 882 frames and the channel holds 100, which leaves 782 silent ones.
    const std::vector<uint8_t> silence(782 * 4, 0);
    expected.insert(expected.end(), silence.begin(), silence.end());
    EXPECT_EQ(mixer.Pull(3528), expected);
    // The first pull used up the data, so nothing is replayed.
    EXPECT_EQ(mixer.Pull(3528), std::vector<uint8_t>(3528, 0));
}

// Only whole frames are written; a remainder of 1 to 3 bytes keeps the caller's bytes.
TEST(BlockingMixerTest, RemainderBytesUntouched) {
    for (uint32_t size : {1u, 2u, 3u, 3529u, 3530u, 3531u}) {
        Mixer mixer;
        std::vector<uint8_t> block = Constant(882, 500, 600);
        mixer.Push(mixer.Add(), block);
        const std::vector<uint8_t> out = mixer.Pull(size, 0xAB);
        // Sizes 1 to 3 give 0 whole bytes, so the entire buffer must stay as it was. 3529 gives
        // 3528, leaving one byte.
        const size_t whole = size / 4 * 4;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(whole), block.begin())) << size;
        for (size_t i = whole; i < size; ++i)
            EXPECT_EQ(out[i], 0xAB) << "size " << size << " byte " << i;
    }
}

TEST(BlockingMixerTest, RingKeepsNewest40551FramesWhenOverfilled) {
    Mixer mixer;
    const int64_t id = mixer.Add();
    std::vector<std::pair<int16_t, int16_t>> frames(40960);
    // Spreads the index over both samples so each frame is unique: frame 32768 becomes (0, 1),
    // while frame 0 is (0, 0).
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = {static_cast<int16_t>(i & 0x7fff), static_cast<int16_t>(i >> 15)};
    std::vector<uint8_t> block = Frames(frames);
    mixer.Push(id, block);
    const std::vector<uint8_t> out = mixer.Pull(40960 * 4);
    // 40960 - 40551 = 409, so the oldest 409 frames are dropped. The same number of silent frames
    // then fills the end of the pull.
    std::vector<uint8_t> expected(block.begin() + 409 * 4, block.end());
    expected.resize(40960 * 4, 0);
    EXPECT_EQ(out, expected);
}

TEST(BlockingMixerTest, UnknownIdsChangeNothing) {
    Mixer mixer;
    Mixer other;
    const int64_t own = mixer.Add();
    const int64_t foreign = other.Add();
    // foreign is a live id, but of the other mixer. Volume 50 would turn 1001 into 500, so an
    // unchanged block shows that the id is checked before any scaling.
    for (int64_t id : {foreign, int64_t{0}, int64_t{-1}, own + 1000}) {
        std::vector<uint8_t> block = Constant(10, 1001, -1001);
        const std::vector<uint8_t> before = block;
        mixer.Push(id, block, 50);
        EXPECT_EQ(block, before) << id;
    }
    EXPECT_EQ(mixer.Pull(40), std::vector<uint8_t>(40, 0));
    // The push with foreign went through mixer, so it must not reach the channel that owns that id
    // either.
    EXPECT_EQ(other.Pull(40), std::vector<uint8_t>(40, 0));
}

TEST(BlockingMixerTest, ClearEmptiesAndKeepsChannels) {
    Mixer mixer;
    const int64_t id = mixer.Add();
    std::vector<uint8_t> block = Constant(50, 7, 8);
    mixer.Push(id, block);
    blockingAudioMixerClear(mixer.get());
    EXPECT_EQ(mixer.Pull(200), std::vector<uint8_t>(200, 0));
    // The old id still accepts data after the clear, so a caller need not add its channels again.
    mixer.Push(id, block);
    EXPECT_EQ(mixer.Pull(200), block);
}

TEST(BlockingMixerTest, NullArgumentsAreIgnored) {
    destroyBlockingAudioMixer(nullptr);
    EXPECT_EQ(blockingAudioMixerAddChannel(nullptr), 0);
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    blockingAudioMixerDoMix(nullptr, out, 8);
    blockingAudioMixerPushSample(nullptr, 1, out, 8, 50);
    blockingAudioMixerClear(nullptr);
    // Detects both kinds of write on a little-endian machine: a mix would zero this byte, and
    // scaling the sample 0x0201 by 50 percent would give 0x0100, whose low byte is 0.
    EXPECT_EQ(out[0], 1);
    Mixer mixer;
    const int64_t id = mixer.Add();
    blockingAudioMixerPushSample(mixer.get(), id, nullptr, 8, 50);
    blockingAudioMixerDoMix(mixer.get(), nullptr, 8);
    EXPECT_EQ(mixer.Pull(8), std::vector<uint8_t>(8, 0));
}

TEST(BlockingMixerTest, IdsRiseAcrossMixersAndThreads) {
    // Sized before the threads start, so the references they capture stay valid and each thread
    // appends to its own list without a lock.
    std::vector<std::vector<int64_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids) {
        threads.emplace_back([&list] {
            Mixer mixer;
            for (int i = 0; i < 50; ++i)
                list.push_back(mixer.Add());
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<int64_t> all;
    for (const auto& list : ids) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    // 4 threads x 50 ids. A duplicate within or across threads would shrink the set, which also
    // covers the equal neighbours that is_sorted accepts.
    EXPECT_EQ(all.size(), 200u);
    EXPECT_GT(*all.begin(), 0);
    Mixer later;
    // The threads' mixers are already destroyed here, so this also shows that their ids are not
    // handed out again.
    EXPECT_GT(later.Add(), *all.rbegin());
}

// A fresh process (the death-test child is a new run of this program) numbers channels from 1.
TEST(BlockingMixerDeathTest, FirstIdsInAProcessAreOneTwoThree) {
    // The "fast" style forks the running process, and the child would inherit ids already used by
    // other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The third id comes from a second mixer created after the first was destroyed, so the count
    // must carry on instead of restarting. Printing the ids shows the actual values when the match
    // fails.
    EXPECT_EXIT(
        {
            void* first = createBlockingAudioMixer();
            const int64_t a = blockingAudioMixerAddChannel(first);
            const int64_t b = blockingAudioMixerAddChannel(first);
            destroyBlockingAudioMixer(first);
            void* second = createBlockingAudioMixer();
            const int64_t c = blockingAudioMixerAddChannel(second);
            destroyBlockingAudioMixer(second);
            std::fprintf(stderr, "ids %lld %lld %lld\n", static_cast<long long>(a), static_cast<long long>(b),
                         static_cast<long long>(c));
            std::exit(a == 1 && b == 2 && c == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ids 1 2 3");
}

}  // namespace
