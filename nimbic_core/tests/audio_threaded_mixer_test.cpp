/*
 * Tests audio mixing at three levels: the buffering of a single source, one mix run directly on
 * the test thread, and the exported mixer with its own thread. Samples go from a push into the
 * ring of a source, are summed block by block, and reach the callback as OnMixSamples followed by
 * OnMixPeak. The recording callback copies each block under a mutex, so tests can wait for a
 * number of blocks and compare them afterwards. Callbacks are declared before the mixer that uses
 * them, so they are destroyed after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_mix_source.h"
#include "audio/audio_mixer.h"
#include "audio/nb_audio_input.h"
#include "audio/nb_audio_mixer.h"
#include "graphics/os_time.h"
#include "graphics/ref_counted_object.h"
#include "graphics/scoped_refptr.h"
#include "recording_logger.h"

namespace {

using Input = RefCountedObject<NbAudioInput>;

// Planar samples of one type, every channel filled with one value.
template <class T>
class Planes {
  public:
    Planes(uint32_t channels, uint32_t frames, T value = T{})
        : data_(channels, std::vector<T>(frames, value)) {
        // The pointers are taken once data_ is complete, and its vectors are never resized, so
        // they stay valid. A copied Planes would still point into the original.
        for (auto& plane : data_)
            pointers_.push_back(reinterpret_cast<uint8_t*>(plane.data()));
    }
    const uint8_t* const* in() const { return pointers_.data(); }
    uint8_t* const* out() { return pointers_.data(); }
    const std::vector<T>& operator[](size_t i) const { return data_[i]; }

  private:
    std::vector<std::vector<T>> data_;
    std::vector<uint8_t*> pointers_;
};

// ---- AudioMixSource ----

struct ReadyCase {
    std::string name;
    std::vector<uint32_t> pushes;  // frame counts, one sequence, source idle unless enabled
    bool enabled;
    // One entry per push, read with the same index, so it must be as long as pushes.
    std::vector<bool> ready_after;
    size_t buffered;  // samples left in each ring at the end
};

void PrintTo(const ReadyCase& c, std::ostream* os) {
    *os << c.name;
}

class SourceTable : public testing::TestWithParam<ReadyCase> {};

// At 44,100 Hz: ready once ring size after the push plus the pushed count reach 4,410; an idle source drops
// one push's worth from the front whenever it holds more than 4,410.
TEST_P(SourceTable, ReadyRuleAndIdleTrim) {
    const ReadyCase& c = GetParam();
    AudioMixSource source(44100, 2, InternalSampleType::kS16);
    if (c.enabled) source.Enable();
    for (size_t i = 0; i < c.pushes.size(); ++i) {
        Planes<int16_t> planes(2, c.pushes[i], 7);
        // The sequence number stays the same over all pushes, so nothing after the first push can
        // empty the ring as a new sequence would.
        source.PushBackSamples(planes.in(), c.pushes[i], 5);
        EXPECT_EQ(source.ready(), c.ready_after[i]) << "after push " << i;
    }
    EXPECT_EQ(source.buffered(0), c.buffered);
    EXPECT_EQ(source.buffered(1), c.buffered);
}

// In the first row the sums are 1,000 + 1,000, 2,300 + 1,300 and 3,300 + 1,000, all below 4,410,
// then 3,900 + 600 = 4,500, which is ready. One block of 2,205 counts as 4,410 and is ready at
// once. In the trim row the third push brings the ring to 4,510, so its own 100 samples go from
// the front and 4,410 stay.
INSTANTIATE_TEST_SUITE_P(
    Pushes, SourceTable,
    testing::Values(
        ReadyCase{
            "SmallPushesReachReadyLate", {1000, 1300, 1000, 600}, false, {false, false, false, true}, 3900},
        ReadyCase{"OneBlockCountsTwice", {2205}, false, {true}, 2205},
        ReadyCase{"IdleKeepsExactly100ms", {2205, 2205}, false, {true, true}, 4410},
        ReadyCase{"IdleTrimsOnePush", {2205, 2205, 100}, false, {true, true, true}, 4410},
        // A single idle push beyond 100 ms drops its own length: the ring ends up empty.
        ReadyCase{"IdleLargePushEmpties", {5000}, false, {true}, 0},
        ReadyCase{"EnabledKeepsEverything", {5000, 5000}, true, {true, true}, 10000}),
    [](const testing::TestParamInfo<ReadyCase>& info) { return info.param.name; });

TEST(AudioMixSourceTest, NewSequenceEmptiesAndSilencesUntilReady) {
    ScopedRecordingLogger log;
    AudioMixSource source(48000, 2, InternalSampleType::kFloat);
    // An idle source would trim the 9,600 samples expected below to 4,800.
    source.Enable();
    Planes<float> block(2, 4800, 0.5f);
    source.PushBackSamples(block.in(), 4800, 1);
    // The very first push already counts as a new sequence; repeating its number adds no message.
    EXPECT_EQ(log->Count("audio mix source new sequence "), 1u);
    source.PushBackSamples(block.in(), 4800, 1);
    EXPECT_EQ(log->Count("audio mix source new sequence "), 1u);
    EXPECT_EQ(source.buffered(0), 9600u);

    Planes<float> small(2, 1000, 0.25f);
    // The changed number throws away the 9,600 buffered samples before the new 1,000 go in.
    // Readiness starts over as well: 1,000 + 1,000 is below 4,800.
    source.PushBackSamples(small.in(), 1000, 2);
    EXPECT_TRUE(log->Contains(Logger::Level::Warn, "audio mix source new sequence "));
    EXPECT_EQ(log->Count("audio mix source new sequence "), 2u);
    EXPECT_EQ(source.buffered(0), 1000u);
    EXPECT_FALSE(source.ready());
    // The fill value shows that a refused pop writes nothing to the output.
    Planes<float> out(2, 2400, -1.0f);
    EXPECT_EQ(source.PopFrontSamples(out.out(), 2400), 0u);
    EXPECT_EQ(out[0][0], -1.0f);

    // 4,800 samples (rate / 10) counted as ring size after the push plus the push: the fourth push.
    for (int i = 0; i < 2; ++i) {
        // The sums reach 3,000 and 4,000 here; the push after the loop makes 4,000 + 1,000 =
        // 5,000, which passes 4,800.
        source.PushBackSamples(small.in(), 1000, 2);
        EXPECT_FALSE(source.ready());
    }
    source.PushBackSamples(small.in(), 1000, 2);
    EXPECT_TRUE(source.ready());
    EXPECT_EQ(source.PopFrontSamples(out.out(), 2400), 2400u);
    EXPECT_EQ(out[0], std::vector<float>(2400, 0.25f));
    EXPECT_EQ(out[1], std::vector<float>(2400, 0.25f));
    // Of 4,000 samples 1,600 are left. A ready source hands out a short rest and does not wait to
    // fill up again.
    EXPECT_EQ(source.PopFrontSamples(out.out(), 2400), 1600u);
}

TEST(AudioMixSourceTest, RefusesChannelCountsOutsideOneToEight) {
    for (uint32_t channels : {0u, 9u, 64u}) {
        AudioMixSource source(44100, channels, InternalSampleType::kS16);
        EXPECT_FALSE(source.valid()) << channels;
        // There is a plane for each of the largest count tried, so a source that wrongly accepted
        // it would fail the check instead of reading past the pointers.
        Planes<int16_t> planes(64, 4410, 3);
        source.PushBackSamples(planes.in(), 4410, 1);
        EXPECT_EQ(source.PopFrontSamples(planes.out(), 4410), 0u);
    }
    for (uint32_t channels : {1u, 8u}) {
        AudioMixSource source(44100, channels, InternalSampleType::kS16);
        EXPECT_TRUE(source.valid()) << channels;
        Planes<int16_t> planes(channels, 4410, 3);
        // The source is idle but holds exactly 100 ms, so nothing is trimmed, and 4,410 counted
        // twice makes it ready.
        source.PushBackSamples(planes.in(), 4410, 1);
        Planes<int16_t> out(channels, 4410, 0);
        EXPECT_EQ(source.PopFrontSamples(out.out(), 4410), 4410u);
        // The last channel is checked because a loop that ends too early would miss it.
        EXPECT_EQ(out[channels - 1], std::vector<int16_t>(4410, 3));
    }
}

// ---- AudioMixer::Mix, driven directly (no thread) ----

struct MixCase {
    std::string name;
    InternalSampleType type;
    std::vector<double> values;  // one constant per source, in insertion order (s16: sample values)
    double expected;
    // Largest absolute sample of the mixed block, scaled so that full level is 1.
    float peak;
};

void PrintTo(const MixCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingCallback : public AudioMixer::Callback {
  public:
    struct Block {
        uint32_t frames;
        uint64_t pts;
        uint64_t arrival;
        std::vector<std::vector<uint8_t>> planes;
        // Stays at -1 until OnMixPeak fills it in, which no expected peak equals.
        float peak = -1;
    };

    RecordingCallback(uint32_t channels, uint32_t bytes_per_sample)
        : channels_(channels), bytes_(bytes_per_sample) {}

    void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) override {
        // The arrival time is read before taking the lock, so waiting for a reader of blocks_ does
        // not count as lateness.
        Block block{frames, pts, os::GetTimeNs(), {}};
        // The planes are copied because their memory belongs to the caller; MixOnce frees its
        // buffers when it returns. bytes_ must match the sample type, 4 for float and 2 for
        // 16-bit.
        for (uint32_t c = 0; c < channels_; ++c)
            block.planes.emplace_back(planes[c], planes[c] + size_t{frames} * bytes_);
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    void OnMixPeak(float peak) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A peak belongs to the block delivered just before it.
            if (!blocks_.empty()) blocks_.back().peak = peak;
        }
        // Waiters are notified here and not in OnMixSamples, so one woken by this call finds the
        // peak of the newest block in place. The lock is released first, so the waiter need not
        // block on it again.
        cv_.notify_all();
    }

    // Waits (generously) until n blocks have arrived; answers a copy of them.
    std::vector<Block> WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // After 10 seconds the blocks so far are returned even if there are fewer than n, so
        // callers check the size. With n = 0 it returns at once.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return blocks_.size() >= n; });
        return blocks_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }

  private:
    const uint32_t channels_;
    const uint32_t bytes_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Block> blocks_;  // guarded by mutex_
};

// The public callback records the same way.
class PublicCallback : public NbAudioMixer::Callback {
  public:
    PublicCallback(uint32_t channels, uint32_t bytes) : recorder_(channels, bytes) {}
    void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) override {
        recorder_.OnMixSamples(planes, frames, pts);
    }
    void OnMixPeak(float peak) override { recorder_.OnMixPeak(peak); }
    // Lets tests reach WaitFor and count of the recorder through the wrapper.
    RecordingCallback* operator->() { return &recorder_; }

  private:
    RecordingCallback recorder_;
};

template <class T>
std::vector<T> PlaneValues(const std::vector<uint8_t>& bytes) {
    // The byte count must be a multiple of sizeof(T); copying gives properly typed elements
    // without casting the byte pointer.
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Runs one block of frames through Mix with scratch planes, as the mixer thread does.
void MixOnce(AudioMixer& mixer, uint32_t frames, uint64_t pts) {
    // Eight output planes come first, then eight scratch planes, enough for the highest channel
    // count allowed. Four bytes per frame hold a float and leave room to spare for 16-bit samples.
    std::vector<std::vector<uint8_t>> storage(16, std::vector<uint8_t>(size_t{frames} * 4, 0));
    uint8_t* out[8];
    uint8_t* scratch[8];
    for (int i = 0; i < 8; ++i) {
        out[i] = storage[i].data();
        scratch[i] = storage[8 + i].data();
    }
    mixer.Mix(out, scratch, frames, pts);
}

class MixTable : public testing::TestWithParam<MixCase> {};

TEST_P(MixTable, SaturatesInOrderAndReportsPeak) {
    const MixCase& c = GetParam();
    const bool is_float = c.type == InternalSampleType::kFloat;
    RecordingCallback callback(2, is_float ? 4 : 2);
    std::vector<std::unique_ptr<AudioMixSource>> sources;  // borrowed by the mixer: outlive it
    AudioMixer mixer(48000, 2, c.type, &callback);
    for (double v : c.values) {
        sources.push_back(std::make_unique<AudioMixSource>(48000, 2, c.type));
        // A source left disabled would add nothing to the mix.
        sources.back()->Enable();
        if (is_float) {
            Planes<float> p(2, 4800, static_cast<float>(v));
            sources.back()->PushBackSamples(p.in(), 4800, 0);
        } else {
            Planes<int16_t> p(2, 4800, static_cast<int16_t>(v));
            sources.back()->PushBackSamples(p.in(), 4800, 0);
        }
        // The push before this counts as 4,800 + 4,800 against a threshold of 4,800, so each
        // source is ready when added.
        mixer.AddSource(sources.back().get());
    }
    MixOnce(mixer, 2400, 12345);
    const auto blocks = callback.WaitFor(1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].frames, 2400u);
    EXPECT_EQ(blocks[0].pts, 12345u);
    // The 16-bit peaks come from a division, so they are compared with a float tolerance, while
    // the samples below must match exactly.
    EXPECT_FLOAT_EQ(blocks[0].peak, c.peak);
    for (int ch = 0; ch < 2; ++ch) {
        if (is_float) {
            EXPECT_EQ(PlaneValues<float>(blocks[0].planes[ch]),
                      std::vector<float>(2400, static_cast<float>(c.expected)));
        } else {
            EXPECT_EQ(PlaneValues<int16_t>(blocks[0].planes[ch]),
                      std::vector<int16_t>(2400, static_cast<int16_t>(c.expected)));
        }
    }
}

// The rows with three sources fix the clamp after each addition. 0.75 + 0.75 is cut to 1.0 and
// -0.5 then gives 0.5, where clamping only the total would give 1.0. Likewise 30,000 + 10,000 is
// cut to 32,767 and ends at 22,767 instead of 30,000. In S16SaturatesLow the peak is held at 1.0,
// although 32,768 / 32,767 is slightly more.
INSTANTIATE_TEST_SUITE_P(
    Mixes, MixTable,
    testing::Values(
        MixCase{"FloatClampsHigh", InternalSampleType::kFloat, {0.75, 0.75}, 1.0, 1.0f},
        MixCase{"FloatClampsLow", InternalSampleType::kFloat, {-0.75, -0.75}, -1.0, 1.0f},
        MixCase{"FloatSum", InternalSampleType::kFloat, {0.25, 0.25}, 0.5, 0.5f},
        MixCase{"FloatClampsBeforeTheThird", InternalSampleType::kFloat, {0.75, 0.75, -0.5}, 0.5, 0.5f},
        MixCase{"FloatSilence", InternalSampleType::kFloat, {}, 0.0, 0.0f},
        MixCase{"S16Saturates", InternalSampleType::kS16, {20000, 20000}, 32767, 1.0f},
        MixCase{"S16SaturatesLow", InternalSampleType::kS16, {-20000, -20000}, -32768, 1.0f},
        MixCase{"S16SaturatesBeforeTheThird",
                InternalSampleType::kS16,
                {30000, 10000, -10000},
                22767,
                22767.0f / 32767.0f},
        MixCase{"S16Sum", InternalSampleType::kS16, {10000, -4000}, 6000, 6000.0f / 32767.0f}),
    [](const testing::TestParamInfo<MixCase>& info) { return info.param.name; });

TEST(AudioMixerTest, ShortSourceThenSilenceInEveryChannel) {
    RecordingCallback callback(2, 2);
    AudioMixSource source(44100, 2, InternalSampleType::kS16);
    AudioMixer mixer(44100, 2, InternalSampleType::kS16, &callback);
    source.Enable();
    Planes<int16_t> p(2, 3000, 1111);
    source.PushBackSamples(p.in(), 3000, 0);  // 3,000 + 3,000 >= 4,410: ready
    mixer.AddSource(&source);
    MixOnce(mixer, 2205, 0);
    MixOnce(mixer, 2205, 1);
    const auto blocks = callback.WaitFor(2);
    ASSERT_EQ(blocks.size(), 2u);
    // The first block takes 2,205 of the 3,000 samples, so 795 remain; the other 1,410 must be
    // zero and not leftovers of the first block.
    std::vector<int16_t> second(795, 1111);
    second.resize(2205, 0);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(PlaneValues<int16_t>(blocks[0].planes[ch]), std::vector<int16_t>(2205, 1111));
        EXPECT_EQ(PlaneValues<int16_t>(blocks[1].planes[ch]), second);
    }
}

TEST(AudioMixerTest, ChannelsMapByIndexAndOthersAreSkipped) {
    RecordingCallback callback(2, 4);
    AudioMixSource mono(48000, 1, InternalSampleType::kFloat);
    AudioMixSource wide(48000, 3, InternalSampleType::kFloat);
    AudioMixSource idle(48000, 2, InternalSampleType::kFloat);
    AudioMixSource other_type(48000, 2, InternalSampleType::kS16);
    AudioMixer mixer(48000, 2, InternalSampleType::kFloat, &callback);
    // Three planes serve all float sources, as each reads as many planes as it has channels. 0.125
    // and its sums are exact in binary, so the results can be compared for equality.
    Planes<float> p(3, 4800, 0.125f);
    Planes<int16_t> q(2, 4800, 1000);
    for (AudioMixSource* s : {&mono, &wide, &other_type})
        s->Enable();
    mono.PushBackSamples(p.in(), 4800, 0);
    wide.PushBackSamples(p.in(), 4800, 0);
    idle.PushBackSamples(p.in(), 4800, 0);
    other_type.PushBackSamples(q.in(), 4800, 0);
    // The last entry adds mono a second time; idle is in the list but was never enabled.
    for (AudioMixSource* s : {&mono, &wide, &idle, &other_type, &mono})
        mixer.AddSource(s);
    MixOnce(mixer, 2400, 0);
    const auto blocks = callback.WaitFor(1);
    ASSERT_EQ(blocks.size(), 1u);
    // mono adds to channel 0 only, wide adds its first two channels; the idle (disabled) source and the
    // 16-bit source add nothing; mono added twice counts once.
    EXPECT_EQ(PlaneValues<float>(blocks[0].planes[0]), std::vector<float>(2400, 0.25f));
    // Only wide reaches channel 1, since mono has no second channel to add.
    EXPECT_EQ(PlaneValues<float>(blocks[0].planes[1]), std::vector<float>(2400, 0.125f));
    // The 4,800 samples of the idle source are all still there, so the mix did not pop from it.
    EXPECT_EQ(idle.buffered(0), 4800u);
}

// ---- Threaded mixer through the exported classes ----

struct ClockCase {
    uint32_t rate;
    NbMixSampleType type;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.rate << (c.type == kNbMixSampleFloat ? " float" : " s16");
}

class ClockTable : public testing::TestWithParam<ClockCase> {};

// Blocks of rate / 20 frames, presentation times exactly 50 ms of audio apart starting at the start time,
// none delivered before its block is due; two buffered blocks play, then silence with peak 0.
TEST_P(ClockTable, DeliversBlocksEvery50msWithPeaks) {
    const ClockCase& c = GetParam();
    const bool is_float = c.type == kNbMixSampleFloat;
    // 50 ms of audio: 2,205 frames at 44,100 Hz and 2,400 at 48,000 Hz.
    const uint32_t block = c.rate / 20;
    PublicCallback callback(2, is_float ? 4 : 2);
    NbAudioMixer mixer(c.rate, 2, c.type, &callback);
    scoped_refptr<Input> input(new Input(c.rate, 2, c.type));
    mixer.AddInput(input.get());
    // Two blocks while stopped: the idle source keeps exactly rate / 10 samples and is ready.
    for (int i = 0; i < 2; ++i) {
        if (is_float) {
            Planes<float> p(2, block, 0.5f);
            input->PushBackSamples(p.in(), block, 9);
        } else {
            // A negative level shows that the peak is taken from the absolute value.
            Planes<int16_t> p(2, block, -16384);
            input->PushBackSamples(p.in(), block, 9);
        }
    }
    // Read before Start, so it is a lower bound for the start time.
    const uint64_t before = os::GetTimeNs();
    ASSERT_TRUE(mixer.Start());
    // Four blocks cover the two that were buffered and the two silent ones after them.
    const auto blocks = callback->WaitFor(4);
    mixer.Stop();
    ASSERT_GE(blocks.size(), 4u);

    const float loud = is_float ? 0.5f : 16384.0f / 32767.0f;
    // The first block carries the start time, read on the mixer thread once it runs.
    EXPECT_GE(blocks[0].pts, before);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(blocks[i].frames, block);
        if (i > 0) {
            // Exact equality: the times follow the count of frames delivered and not the moment
            // the thread woke up.
            EXPECT_EQ(blocks[i].pts - blocks[i - 1].pts, 50000000u) << i;
        }
        // A block is mixed once its 50 ms of audio are due, never earlier (late only by scheduling).
        EXPECT_GE(blocks[i].arrival, blocks[i].pts + 50000000u) << i;
        // The upper bound allows two seconds of delay, so a busy machine does not fail the test.
        EXPECT_LT(blocks[i].arrival, blocks[i].pts + 50000000u + 2000000000u) << i;
        EXPECT_FLOAT_EQ(blocks[i].peak, i < 2 ? loud : 0.0f) << i;
        for (int ch = 0; ch < 2; ++ch) {
            if (is_float) {
                EXPECT_EQ(PlaneValues<float>(blocks[i].planes[ch]),
                          std::vector<float>(block, i < 2 ? 0.5f : 0.0f));
            } else {
                EXPECT_EQ(PlaneValues<int16_t>(blocks[i].planes[ch]),
                          std::vector<int16_t>(block, static_cast<int16_t>(i < 2 ? -16384 : 0)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ClockTable,
                         testing::Values(ClockCase{44100, kNbMixSampleFloat},
                                         ClockCase{48000, kNbMixSampleFloat},
                                         ClockCase{44100, kNbMixSampleS16},
                                         ClockCase{48000, kNbMixSampleS16}));

// Pushed while stopped, a source keeps about its newest 100 ms and plays from there after Start.
TEST(NbAudioMixerTest, IdleInputPlaysItsNewest100msAfterStart) {
    PublicCallback callback(1, 4);
    NbAudioMixer mixer(44100, 1, kNbMixSampleFloat, &callback);
    scoped_refptr<Input> input(new Input(44100, 1, kNbMixSampleFloat));
    mixer.AddInput(input.get());
    // The third push brings the idle ring to 6,615 samples, above 4,410, so 2,205 go from the
    // front: the whole 0.1 block.
    for (float v : {0.1f, 0.2f, 0.3f}) {
        Planes<float> p(1, 2205, v);
        input->PushBackSamples(p.in(), 2205, 1);
    }
    ASSERT_TRUE(mixer.Start());
    const auto blocks = callback->WaitFor(2);
    mixer.Stop();
    ASSERT_GE(blocks.size(), 2u);
    // A single source added to silence leaves its float values unchanged, so exact comparison
    // works.
    EXPECT_EQ(PlaneValues<float>(blocks[0].planes[0]), std::vector<float>(2205, 0.2f));
    EXPECT_EQ(PlaneValues<float>(blocks[1].planes[0]), std::vector<float>(2205, 0.3f));
}

TEST(NbAudioMixerTest, StopsAndStartsAgain) {
    PublicCallback callback(2, 2);
    NbAudioMixer mixer(48000, 2, kNbMixSampleS16, &callback);
    ASSERT_TRUE(mixer.Start());
    EXPECT_TRUE(mixer.Start());  // already running
    callback->WaitFor(1);
    mixer.Stop();
    // Taken after Stop has returned, so a block still in progress at the call is already counted.
    const size_t stopped_at = callback->count();
    // Longer than two block periods of 50 ms, so a thread still running would show up in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(callback->count(), stopped_at);
    ASSERT_TRUE(mixer.Start());
    // Blocks from the first run stay recorded, so one more than before proves that the new thread
    // delivers.
    EXPECT_GE(callback->WaitFor(stopped_at + 1).size(), stopped_at + 1);
    mixer.Stop();
}

// Destroying a running mixer stops and joins its thread and releases the inputs still added.
TEST(NbAudioMixerTest, DestroyingARunningMixerJoinsItsThread) {
    PublicCallback callback(2, 4);
    scoped_refptr<Input> input(new Input(48000, 2, kNbMixSampleFloat));
    {
        NbAudioMixer mixer(48000, 2, kNbMixSampleFloat, &callback);
        mixer.AddInput(input.get());
        // The mixer holds its own reference from AddInput on, so the input would live even if the
        // test let go of it.
        EXPECT_FALSE(input->HasOneRef());
        ASSERT_TRUE(mixer.Start());
        callback->WaitFor(1);
    }
    EXPECT_TRUE(input->HasOneRef());
    const size_t after_destroy = callback->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(callback->count(), after_destroy);
    // Destruction also disables the source, so an input that outlives its mixer is idle again.
    EXPECT_FALSE(input->soruce()->enabled());
}

TEST(NbAudioMixerTest, InputReferencesFollowAddAndRemove) {
    NbAudioMixer mixer(44100, 2, kNbMixSampleS16, nullptr);
    scoped_refptr<Input> input(new Input(44100, 2, kNbMixSampleS16));
    scoped_refptr<Input> stranger(new Input(44100, 2, kNbMixSampleS16));
    scoped_refptr<Input> wrong_type(new Input(44100, 2, kNbMixSampleFloat));
    mixer.AddInput(input.get());
    // The repeated add, the wrong sample type and the null pointer must all leave the reference
    // counts alone.
    mixer.AddInput(input.get());
    mixer.AddInput(wrong_type.get());
    mixer.AddInput(nullptr);
    EXPECT_FALSE(input->HasOneRef());
    EXPECT_TRUE(wrong_type->HasOneRef());
    ASSERT_TRUE(mixer.Start());
    // Start enables the sources of inputs added beforehand.
    EXPECT_TRUE(input->soruce()->enabled());
    // Removing an input that was never added must not release a reference the mixer does not hold.
    mixer.RemoveInput(stranger.get());
    EXPECT_TRUE(stranger->HasOneRef());
    mixer.RemoveInput(input.get());
    EXPECT_TRUE(input->HasOneRef());  // one reference taken for two adds, dropped once
    EXPECT_FALSE(input->soruce()->enabled());
    // A second removal finds nothing and must not drop the reference held by the test.
    mixer.RemoveInput(input.get());
    EXPECT_TRUE(input->HasOneRef());
    mixer.Stop();
}

TEST(NbAudioMixerTest, ChannelCountsOutsideOneToEightAreRefused) {
    for (uint32_t channels : {0u, 9u, 100u}) {
        NbAudioMixer mixer(48000, channels, kNbMixSampleFloat, nullptr);
        EXPECT_FALSE(mixer.Start()) << channels;
        scoped_refptr<Input> input(new Input(48000, channels, kNbMixSampleFloat));
        // An input with a refused channel count has no source, so the push below has nowhere to go
        // and is ignored.
        EXPECT_EQ(input->soruce(), nullptr) << channels;
        Planes<float> p(8, 4800, 0.5f);
        input->PushBackSamples(p.in(), 4800, 0);
        NbAudioMixer good(48000, 2, kNbMixSampleFloat, nullptr);
        good.AddInput(input.get());
        // The channel count of the mixer is fine here; the input is turned away because it has no
        // source.
        EXPECT_TRUE(input->HasOneRef()) << channels;
    }
    // 19 / 20 is 0 in integer division.
    NbAudioMixer too_slow(19, 2, kNbMixSampleFloat, nullptr);  // a block would be 0 frames
    EXPECT_FALSE(too_slow.Start());
    // Upper end of the allowed range; the destructor stops this mixer, as the test makes no call
    // to Stop.
    NbAudioMixer eight(48000, 8, kNbMixSampleS16, nullptr);
    EXPECT_TRUE(eight.Start());
}

// Producers on several threads push while the mixer thread pops (TSan watches the hand-off).
TEST(NbAudioMixerTest, ConcurrentProducersAndMixerThread) {
    PublicCallback callback(2, 2);
    NbAudioMixer mixer(48000, 2, kNbMixSampleS16, &callback);
    std::vector<scoped_refptr<Input>> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.emplace_back(new Input(48000, 2, kNbMixSampleS16));
        mixer.AddInput(inputs.back().get());
    }
    ASSERT_TRUE(mixer.Start());
    std::vector<std::thread> producers;
    for (auto& input : inputs) {
        // The capture copies the scoped_refptr, so each thread holds its own reference to the one
        // input it pushes to.
        producers.emplace_back([input] {
            // Each push carries 10 ms of audio about every 5 ms, so the rings fill faster than the
            // mixer empties them; 40 pushes make 19,200 frames, or 400 ms.
            Planes<int16_t> p(2, 480, 100);
            for (int i = 0; i < 40; ++i) {
                input->PushBackSamples(p.in(), 480, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    for (auto& t : producers)
        t.join();
    callback->WaitFor(4);
    // The mixer is still running, so this takes an input away while its thread may be mixing.
    mixer.RemoveInput(inputs[0].get());
    mixer.Stop();
    // A count of 0 is met at once, so this just copies what was recorded up to Stop.
    const auto blocks = callback->WaitFor(0);
    float max_peak = 0;
    for (const auto& b : blocks)
        max_peak = std::max(max_peak, b.peak);
    // At least one block must have carried samples of a producer.
    EXPECT_GT(max_peak, 0.0f);
    // Three inputs at 100 add up to at most 300; more would mean that samples were mixed twice or
    // torn.
    EXPECT_LE(max_peak, 300.0f / 32767.0f + 1e-6f);
}

}  // namespace
