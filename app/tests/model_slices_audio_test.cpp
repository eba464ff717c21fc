// Music and recording slices on the real host services: the sample windows they read (the requests that reach
// the host and the samples, compared with the ffmpeg command line's decoding of the file), the decoder opened
// by the first overlapping window and closed by the first that misses, volume, copies, and recordings that
// exist while they record and after their file was probed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "drawable/edit_music_slice.h"
#include "drawable/edit_record_slice.h"
#include "model_slices_support.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// The bytes of a window of whole 10 ms: 441 stereo 16-bit samples per 10 ms.
constexpr std::size_t bytesOf(std::int64_t ms) {
    return static_cast<std::size_t>(ms * 441 / 10 * 4);
}

// A 3 s stereo WAV at 44,100 Hz whose two channels are different tones (a window read from the wrong place or
// with the channels swapped differs), and the ffmpeg command line's decoding of it as raw samples.
class ToneFile {
  public:
    static const ToneFile& instance() {
        static const ToneFile file;
        return file;
    }
    bool ok() const { return ok_; }
    std::string path() const { return (folder_.path() / "tone.wav").string(); }
    // The decoded bytes of [time, time + length) ms.
    std::string bytes(std::int64_t time, std::int64_t length) const {
        return pcm_.substr(bytesOf(time), bytesOf(length));
    }

  private:
    ToneFile() {
        ok_ = clients_test::ffmpeg(
            {"-f", "lavfi", "-i",
             "aevalsrc=exprs='0.4*sin(2*PI*440*t)|0.3*sin(2*PI*(150+90*t)*t)':s=44100:d=3", "-c:a",
             "pcm_s16le", "-ac", "2", path()});
        if (!ok_) return;
        const std::optional<std::string> pcm = clients_test::runProgram(
            {"ffmpeg", "-v", "error", "-i", path(), "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
        ok_ = pcm && pcm->size() >= bytesOf(3000);
        if (ok_) pcm_ = *pcm;
    }
    host_test::TempDir folder_;
    bool ok_ = false;
    std::string pcm_;
};

class AudioSliceTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        SLICES_REQUIRE(ToneFile::instance().ok(),
                       "the ffmpeg command line could not make the test file here");
    }
    std::shared_ptr<EditMusicSlice> music(std::int64_t start, std::int64_t duration, std::int64_t offset) {
        auto slice = std::make_shared<EditMusicSlice>(
            duration, QString::fromStdString(ToneFile::instance().path()), start);
        slice->setMediaInfo(probe(ToneFile::instance().path()));
        EXPECT_TRUE(slice->mediaInfo());
        slice->setOffset(offset);
        return slice;
    }
    std::optional<AudioSamples> read(EditAudioSlice& slice, std::int64_t time, std::int64_t length) {
        return await<std::optional<AudioSamples>>([&] { return slice.readAudioSamples(time, length); });
    }
};

// A music slice at 1000 ms, 1500 ms long, playing the file from 400 ms on.
struct WindowCase {
    std::int64_t time, length;
    std::int64_t mediaTime, readLength;  // the request that reaches the host; readLength 0: no request
    const char* what;
};
const WindowCase kWindows[] = {
    {1000, 20, 400, 20, "a window at the slice's start"},
    {995, 20, 400, 10, "5 ms before the start: the rest, in whole 10 ms"},
    {997, 20, 400, 10, "3 ms before the start"},
    {992, 17, 0, 0, "8 ms before with 17 ms: nothing left"},
    {992, 12, 0, 0, "8 ms before with 12 ms: nothing left"},
    {1750, 100, 1150, 100, "inside"},
    {2480, 100, 1880, 100, "past the end: not shortened"},
    {1217, 33, 617, 33, "a window off the 10 ms grid"},
};

TEST_F(AudioSliceTest, AMusicSliceReadsEachWindowAtItsMediaTime) {
    auto slice = add(music(1000, 1500, 400));
    for (const WindowCase& step : kWindows) {
        SCOPED_TRACE(step.what);
        const std::size_t requestsBefore = host().callsOf("readAudioSamples").size();
        const std::optional<AudioSamples> samples = read(*slice, step.time, step.length);
        const std::vector<embedder::Value> requests = host().callsOf("readAudioSamples");
        EXPECT_TRUE(slice->holdsDecoder()) << "the window overlaps the slice";
        if (step.readLength == 0) {
            EXPECT_FALSE(samples);
            EXPECT_EQ(requests.size(), requestsBefore) << "an empty window asks the host nothing";
            continue;
        }
        ASSERT_EQ(requests.size(), requestsBefore + 1);
        EXPECT_EQ(requests.back().asMap().at("pts").asInt(), step.mediaTime);
        EXPECT_EQ(requests.back().asMap().at("duration").asInt(), step.readLength);
        ASSERT_TRUE(samples);
        ASSERT_EQ(samples->size(), bytesOf(step.readLength));
        // Off the 10 ms grid a media time falls between two samples, which the host rounds its own way.
        if (step.mediaTime % 10 != 0) continue;
        const std::string expected = ToneFile::instance().bytes(step.mediaTime, step.readLength);
        EXPECT_EQ(std::memcmp(samples->data(), expected.data(), expected.size()), 0)
            << "the samples of media time " << step.mediaTime << " as ffmpeg decodes them";
    }
    EXPECT_EQ(openMediaDecoders(), 1) << "one decoder served every window";
}

TEST_F(AudioSliceTest, AWindowThatMissesTheSliceClosesItsDecoderAndTheNextOverlapOpensANewOne) {
    auto slice = add(music(1000, 500, 0));
    EXPECT_FALSE(read(*slice, 0, 100)) << "before the slice";
    EXPECT_TRUE(host().callsOf("createAudioDecoder").empty()) << "a miss opens nothing";
    ASSERT_TRUE(read(*slice, 1100, 100));
    EXPECT_EQ(openMediaDecoders(), 1);
    EXPECT_FALSE(read(*slice, 1500, 100)) << "the slice's end is outside it";
    EXPECT_FALSE(slice->holdsDecoder());
    EXPECT_EQ(openMediaDecoders(), 0);
    ASSERT_TRUE(read(*slice, 1400, 100));
    EXPECT_EQ(host().callsOf("createAudioDecoder").size(), 2u);
    EXPECT_EQ(openMediaDecoders(), 1);

    // Removing the slice closes its decoder without waiting; ending an export closes it waiting.
    slice->closeDecoderAsync();
    EXPECT_FALSE(slice->holdsDecoder());
    settle();
    EXPECT_EQ(openMediaDecoders(), 0);
    ASSERT_TRUE(read(*slice, 1400, 100));
    awaitVoid([&] { return slice->closeDecoder(); });
    EXPECT_EQ(openMediaDecoders(), 0);
}

// Playback asks for the next block before the last one was answered: both reads share one decoder, and the
// host answers the newer one (an older request it replaced is cancelled and gives no samples, not an error).
TEST_F(AudioSliceTest, OverlappingReadsOfOneSliceShareOneDecoder) {
    auto slice = add(music(0, 2000, 0));
    const std::optional<AudioSamples> newer =
        await<std::optional<AudioSamples>>([&]() -> embedder::Task<std::optional<AudioSamples>> {
            embedder::Task<std::optional<AudioSamples>> first = slice->readAudioSamples(100, 50);
            embedder::Task<std::optional<AudioSamples>> second = slice->readAudioSamples(150, 50);
            const std::optional<AudioSamples> older = co_await std::move(first);
            if (older) {
                EXPECT_EQ(older->size(), bytesOf(50));
            }
            std::optional<AudioSamples> answer = co_await std::move(second);
            co_return answer;
        });
    ASSERT_TRUE(newer);
    const std::string expected = ToneFile::instance().bytes(150, 50);
    EXPECT_EQ(std::memcmp(newer->data(), expected.data(), expected.size()), 0);
    EXPECT_EQ(host().callsOf("createAudioDecoder").size(), 1u);
    EXPECT_EQ(host().callsOf("readAudioSamples").size(), 2u);
}

TEST_F(AudioSliceTest, VolumeClampsAndCopiesKeepTheSound) {
    auto slice = music(2000, 700, 250);
    slice->setVolume(129);
    EXPECT_EQ(slice->volume(), 128);
    slice->setVolume(-1);
    EXPECT_EQ(slice->volume(), 0);
    slice->setVolume(64);
    slice->setMute(true);
    slice->setName(QStringLiteral("theme"));
    EXPECT_EQ(slice->type(), EditSliceType::music);
    const auto copy = std::static_pointer_cast<EditMusicSlice>(slice->copy());
    EXPECT_EQ(copy->type(), EditSliceType::music);
    EXPECT_EQ(copy->start(), 2000);
    EXPECT_EQ(copy->duration(), 700);
    EXPECT_EQ(copy->offset(), 250);
    EXPECT_EQ(copy->volume(), 64);
    EXPECT_TRUE(copy->mute());
    EXPECT_EQ(copy->name(), QStringLiteral("theme"));
    EXPECT_EQ(copy->path(), slice->path());
    ASSERT_TRUE(copy->mediaInfo());
    EXPECT_EQ(copy->mediaInfo()->duration(), slice->mediaInfo()->duration());
    EXPECT_TRUE(copy->isExists());
    EXPECT_FALSE(copy->holdsDecoder());

    // A slice whose file could not be probed: it stays, reads nothing, does not exist, copies as it is.
    auto unprobed = std::make_shared<EditMusicSlice>(1000, QStringLiteral("/nowhere/song.mp3"), 0);
    EXPECT_EQ(unprobed->name(), QStringLiteral("song.mp3"));
    EXPECT_EQ(unprobed->volume(), 128);
    EXPECT_FALSE(unprobed->isExists());
    EXPECT_FALSE(read(*unprobed, 0, 100));
    EXPECT_FALSE(unprobed->holdsDecoder());
    EXPECT_FALSE(std::static_pointer_cast<EditMusicSlice>(unprobed->copy())->mediaInfo());
}

TEST_F(AudioSliceTest, ARecordingExistsWhileItRecordsAndOnceItsFileIsProbed) {
    const std::string path = (folder_.path() / "voice.wav").string();
    auto recording = std::make_shared<EditRecordSlice>(1, QString::fromStdString(path), 3000);
    EXPECT_EQ(recording->type(), EditSliceType::audio);
    EXPECT_FALSE(recording->isExists());
    recording->setRecording(true);
    EXPECT_TRUE(recording->isExists()) << "on the timeline while it grows";
    EXPECT_FALSE(read(*recording, 3000, 20)) << "nothing to hear before the file is probed";

    // The recorder stopped but left no file: the recording is over and does not exist.
    awaitVoid([&] { return recording->loadFile(); });
    EXPECT_FALSE(recording->recording());
    EXPECT_FALSE(recording->isExists());

    // With the file there it exists and reads its samples.
    std::filesystem::copy_file(ToneFile::instance().path(), path);
    recording->setRecording(true);
    recording->setDuration(2000);
    awaitVoid([&] { return recording->loadFile(); });
    EXPECT_FALSE(recording->recording());
    ASSERT_TRUE(recording->isExists());
    const std::optional<AudioSamples> samples = read(*recording, 3500, 30);
    ASSERT_TRUE(samples);
    const std::string expected = ToneFile::instance().bytes(500, 30);
    ASSERT_EQ(samples->size(), expected.size());
    EXPECT_EQ(std::memcmp(samples->data(), expected.data(), expected.size()), 0);

    recording->setVolume(300);
    recording->setOffset(40);
    recording->setRecording(true);
    const auto copy = std::static_pointer_cast<EditRecordSlice>(recording->copy());
    EXPECT_FALSE(copy->recording()) << "a copy is never a recording in progress";
    EXPECT_EQ(copy->volume(), 128);
    EXPECT_EQ(copy->offset(), 40);
    EXPECT_EQ(copy->duration(), 2000);
    EXPECT_TRUE(copy->mediaInfo());
    awaitVoid([&] { return recording->closeDecoder(); });
    EXPECT_EQ(openMediaDecoders(), 0);
}

// A music slice removed while one of its reads waits for the host: the read ends with
// no samples or the samples it asked for, and the slice's decoder does not outlive it.
TEST_F(AudioSliceTest, ASliceGoneWhileItsReadWaitsLeavesNoDecoderBehind) {
    auto slice = music(0, 2000, 0);
    const bool ended = await<bool>([&]() -> embedder::Task<bool> {
        embedder::Task<std::optional<AudioSamples>> pending = slice->readAudioSamples(100, 50);
        slice.reset();
        const std::optional<AudioSamples> samples = co_await std::move(pending);
        co_return !samples || samples->size() == bytesOf(50);
    });
    EXPECT_TRUE(ended);
    settle();
    EXPECT_EQ(openMediaDecoders(), 0);
}

}  // namespace
