// The same clients on a worker thread shaped like the export thread: its own client over a background
// messenger made from the GUI thread's token, its own binding of the media core, and an export of a decoded
// clip: frames from the host's decoder set on an item of its own scene, rendered by a raw NV12 output whose
// planes go to the host's encoder (the call is sent inside the output step and awaited after it), audio
// from the host's decoder to the audio encoder. The worker reports to its owner by messages only; the file
// is judged by ffprobe, and every texture reference the host handed over comes back.
#include <gtest/gtest.h>

#include <cmath>

#include "clients_media_support.h"
#include "clients_test_support.h"
#include "embedder/worker_context.h"
#include "embedder/worker_thread.h"
#include "embeded_plugin/audio_decoder.h"
#include "embeded_plugin/audio_encoder.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/media_writer.h"
#include "embeded_plugin/video_decoder.h"
#include "embeded_plugin/video_encoder.h"

namespace {

using namespace cutloom;
using clients_test::QuadrantClip;
using clients_test::TextureLedger;
using embedder::Bytes;
using embedder::Task;
using embedder::Value;

[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new clients_test::MediaCoreEnvironment);

constexpr int kFrames = 10;
constexpr int kFps = 30;

std::int64_t ptsOf(int n) {
    return std::llround(n * 1000000.0 / kFps);
}

// The export on the worker: everything it makes lives and dies on this thread.
Task<Value> exportOnWorker(std::string clip, std::string outputPath) {
    const std::optional<MediaInfo> info = co_await EmbededPlugin::parseMediaInfo(clip);
    if (!info) co_return Value("no media information");
    VideoDecoder videoDecoder = co_await VideoDecoder::create(*info);
    AudioDecoder audioDecoder = co_await AudioDecoder::create(*info);
    if (!videoDecoder.valid() || !audioDecoder.valid()) co_return Value("no decoders");

    AudioEncoder audio = co_await AudioEncoder::create(AudioEncoderType::aac);
    VideoEncoder video =
        co_await VideoEncoder::create({QuadrantClip::kWidth, QuadrantClip::kHeight, kFps, 500, 1});
    const std::optional<Bytes> extradata = co_await audio.extradata();
    const std::optional<Bytes> sps = co_await video.sps();
    const std::optional<Bytes> pps = co_await video.pps();
    MediaWriterSettings settings{
        outputPath, true, QuadrantClip::kWidth,  QuadrantClip::kHeight, kFps,
        500,        1,    sps.value_or(Bytes{}), pps.value_or(Bytes{}), extradata.value_or(Bytes{})};
    MediaWriter writer = co_await MediaWriter::create(std::move(settings));
    co_await audio.setWriter(writer);
    co_await video.setWriter(writer);

    nimbic::GsScene scene = nimbic::GsScene::create(QuadrantClip::kWidth, QuadrantClip::kHeight);
    nimbic::GsItem item = nimbic::GsItem::create(QuadrantClip::kWidth, QuadrantClip::kHeight);
    item.setShader("rgba");
    scene.addItem(item);
    nimbic::GsOutputRaw output =
        nimbic::GsOutputRaw::create(scene, QuadrantClip::kWidth, QuadrantClip::kHeight);
    // Inside the output step: the planes go to the host at once; the loop awaits the answer after the step,
    // while the planes are still the output's.
    std::optional<Task<std::int64_t>> sent;
    const bool started = output.start([&](const std::uint8_t* dataY, std::int32_t strideY,
                                          const std::uint8_t* dataUV, std::int32_t strideUV,
                                          std::uint32_t width, std::uint32_t height, std::int64_t pts) {
        sent.emplace(video.sendNV12Frame({dataY, strideY, dataUV, strideUV, static_cast<std::int64_t>(width),
                                          static_cast<std::int64_t>(height), pts}));
    });
    if (!started) co_return Value("the raw output did not start");

    int framesSent = 0, blocksSent = 0;
    std::int64_t audioUs = 0, audioPts = 0;
    for (int n = 0; n < kFrames; ++n) {
        std::optional<VideoFrame> frame =
            co_await videoDecoder.readPixel(ptsOf(n) / 1000, VideoDecoder::kFormatRgba);
        if (!frame) co_return Value("no frame " + std::to_string(n));
        item.setTexture(frame->texture(0));
        frame->destroy();
        nimbic::GsDevice::handleFiler();
        nimbic::GsDevice::outputFrame(static_cast<std::uint64_t>(ptsOf(n)));
        if (!sent) co_return Value("no picture from the output step");
        const std::int64_t answer = co_await std::move(*sent);
        sent.reset();
        if (answer == 1) ++framesSent;
        while (audioUs < ptsOf(n + 1)) {
            std::optional<Bytes> samples = co_await audioDecoder.readSamples(audioUs / 1000, 20);
            if (!samples) co_return Value("no samples");
            const std::int64_t taken = co_await audio.sendS16Samples(std::move(*samples), audioPts);
            if (taken == 3528) ++blocksSent;
            audioPts += 882;
            audioUs += 20000;
        }
    }
    output.stop();
    output.destroy();
    item.setTexture(nullptr);
    scene.destroy();
    item.destroy();

    co_await audio.flush();
    co_await video.flush();
    co_await audio.destroy();
    co_await video.destroy();
    co_await writer.destroy();
    co_await videoDecoder.destroy();
    co_await audioDecoder.destroy();
    co_return Value::Map{{"frames", framesSent}, {"blocks", blocksSent}};
}

// The export thread's body: its own client and binding first, its answer to the owner last.
Task<void> exportThread(embedder::WorkerContext& context, embedder::BackgroundChannelToken token,
                        std::string clip, std::string output) {
    Value report;
    try {
        EmbededPlatform::installBackground(token);
        clients_test::bindMediaCoreCounted();
        nimbic::GsDevice::initThreadContext();
        report = co_await exportOnWorker(clip, output);
        nimbic::GsDevice::uninitThreadContext();
    } catch (const std::exception& error) {
        report = Value(std::string("failed: ") + error.what());
    }
    EmbededPlatform::uninstall();
    context.owner().post(report);
}

TEST(ClientsWorker, AnExportThreadUsesItsOwnClientThroughBackgroundAccess) {
    CLIENTS_REQUIRE_MEDIA_CORE();
    CLIENTS_REQUIRE_CLIP();
    const std::size_t liveBefore = TextureLedger::instance().live();
    const int straysBefore = TextureLedger::instance().strayReleases();
    host_test::TempDir files;
    const std::string output = (files.path() / "worker.mp4").string();
    clients_test::InProcessHost host;
    EmbededMethodChannel* const guiClient = &EmbededPlatform::instance();

    std::optional<Value> report;
    host.runVoid([&]() -> Task<void> {
        embedder::WorkerThread::Options options;
        options.name = "export";
        options.onMessage = [&](Value message, embedder::MessageReply) { report = std::move(message); };
        embedder::WorkerThread worker(options);
        const embedder::BackgroundChannelToken token = host.engine().uiMessenger().backgroundToken();
        const std::string clip = QuadrantClip::instance().path();
        EXPECT_TRUE(worker.start([token, clip, output](embedder::WorkerContext& context) {
            return exportThread(context, token, clip, output);
        }));
        co_await worker.stop();
    });
    EXPECT_EQ(&EmbededPlatform::instance(), guiClient) << "the GUI thread keeps its own client";
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, Value(Value::Map{{"frames", kFrames}, {"blocks", 17}})) << report->toDebugString();
    EXPECT_EQ(TextureLedger::instance().live(), liveBefore) << "every frame texture released on the worker";
    EXPECT_EQ(TextureLedger::instance().strayReleases(), straysBefore);

    std::map<std::string, std::string> video = clients_test::ffprobe(
        output, "stream=codec_name,width,height,nb_read_frames", {"-count_frames", "-select_streams", "v:0"});
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "64");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(kFrames));
    EXPECT_EQ(clients_test::ffprobe(output, "stream=codec_name", {"-select_streams", "a:0"})["codec_name"],
              "aac");
    // The quadrants survived decode, render and encode: the top left is still red.
    const std::optional<std::string> rgba = clients_test::runProgram(
        {"ffmpeg", "-v", "error", "-i", output, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    ASSERT_TRUE(rgba && rgba->size() == QuadrantClip::kWidth * QuadrantClip::kHeight * 4);
    const std::size_t at = (12 * QuadrantClip::kWidth + 16) * 4;
    EXPECT_GT(static_cast<std::uint8_t>((*rgba)[at]), 200);
    EXPECT_LT(static_cast<std::uint8_t>((*rgba)[at + 1]), 60);
    EXPECT_LT(static_cast<std::uint8_t>((*rgba)[at + 2]), 60);
}

}  // namespace
