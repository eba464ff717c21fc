// The hardware-decoding switch: off by default, device types by name, and the fall-back to software
// decoding that still delivers every frame on a machine without a usable device.
#include <gtest/gtest.h>

#include <string>

#include "ffdec_instance.h"
#include "hw/hw_decoder.h"
#include "media_fixture.h"

namespace ff {
namespace {

using fdtest::media;

// Leaves the process-wide switch off whatever a test did.
class HWDecoderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        fdtest::LogCapture quiet;
        hw_disable();
    }
};

int count_frames(Instance& inst) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int n = 0;
    while (inst.get_frame(pkt, frame) == 0) {
        EXPECT_EQ(frame->hw_frames_ctx, nullptr) << "frames reach callers in system memory";
        EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        ++n;
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return n;
}

TEST_F(HWDecoderTest, OffByDefaultGivesPlainContexts) {
    HWDecoder* hw = HWDecoder::instance();
    EXPECT_EQ(hw, HWDecoder::instance());
    EXPECT_EQ(hw->d()->type.load(), AV_HWDEVICE_TYPE_NONE);
    fdtest::LogCapture log;
    AVCodecContext* video = hw->hw_codec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->hw_device_ctx, nullptr);
    EXPECT_EQ(video->opaque, nullptr);
    EXPECT_EQ(log.count("\"type==none, 用户未启用硬件解码\"\n"), 1);
    AVCodecContext* audio = hw->hw_codec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_AAC));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(log.count("type==none"), 1) << "audio contexts are plain without a note";
    HWDecoder::hw_codec_free_context(&video);
    HWDecoder::hw_codec_free_context(&audio);
    EXPECT_EQ(video, nullptr);
    HWDecoder::hw_codec_free_context(&video);  // harmless on null

    // The format choice without a set-up record: the first offered format.
    const AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE};
    AVCodecContext* plain = avcodec_alloc_context3(nullptr);
    EXPECT_EQ(get_hw_format(plain, offered), AV_PIX_FMT_YUV420P);
    avcodec_free_context(&plain);
}

TEST_F(HWDecoderTest, DeviceTypesByName) {
    fdtest::LogCapture log;
    const std::vector<const char*> names = hw_enum_devices();
    ASSERT_FALSE(names.empty()) << "Debian's FFmpeg knows several device types";
    EXPECT_EQ(log.count("\"[hw]# available device types: "), 1);
    std::string joined;
    for (const char* n : names)
        joined += std::string(n) + ",";
    EXPECT_EQ(log.count(joined), 1);

    EXPECT_TRUE(hw_enable_device("vaapi"));
    EXPECT_EQ(HWDecoder::instance()->d()->type.load(), AV_HWDEVICE_TYPE_VAAPI);

    log.clear();
    EXPECT_FALSE(hw_enable_device("no-such-device"));
    EXPECT_EQ(HWDecoder::instance()->d()->type.load(), AV_HWDEVICE_TYPE_VAAPI) << "the previous choice stays";
    EXPECT_EQ(log.count("\"Device type 'no-such-device' is not supported.\"\n"), 1);
    EXPECT_EQ(log.count("available device types"), 1);

    log.clear();
    EXPECT_TRUE(hw_enable_device(""));
    EXPECT_EQ(HWDecoder::instance()->d()->type.load(), av_hwdevice_find_type_by_name(names.front()));
    EXPECT_EQ(log.count("\"[hw]# Use default HWDevice: '" + std::string(names.front()) + "'\"\n"), 1);
    EXPECT_TRUE(hw_enable_device(nullptr));

    log.clear();
    hw_disable();
    EXPECT_EQ(HWDecoder::instance()->d()->type.load(), AV_HWDEVICE_TYPE_NONE);
    EXPECT_EQ(log.count("\"disable HWdevice, 用户选择禁用硬件解码器\"\n"), 1);
}

TEST_F(HWDecoderTest, AudioCodecsStayPlainWhenEnabled) {
    fdtest::LogCapture log;
    ASSERT_TRUE(hw_enable_device("vaapi"));
    AVCodecContext* audio =
        HWDecoder::instance()->hw_codec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_AAC));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->hw_device_ctx, nullptr);
    EXPECT_EQ(audio->opaque, nullptr);
    HWDecoder::hw_codec_free_context(&audio);
}

// Each enabled type falls back to software decoding of every frame where the hardware is missing: no
// matching configuration (a type this codec cannot use) or a device that cannot be created.
class HWFallback : public HWDecoderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HWFallback, StillDeliversEveryFrame) {
    FD_REQUIRE_MEDIA();
    fdtest::LogCapture log;
    ASSERT_TRUE(hw_enable_device(GetParam()));
    const std::string path = media("h264_720p.mp4");
    Instance inst;
    ASSERT_TRUE(inst.open(path.c_str(), 0));
    const int frames = count_frames(inst);
    const auto probe = fdtest::sections_named(
        fdtest::ffprobe(path, "stream=nb_read_frames", "-select_streams v:0 -count_frames"), "stream");
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(frames, std::stoi(probe[0].at("nb_read_frames")));
    // Which fall-back happened depends on the machine; one of the decoder's log lines says so.
    const bool no_config = log.count("does not support device type") > 0;
    const bool no_device = log.count("\"Failed to create specified HW device. ==> ") > 0;
    const bool no_surface = log.count("\"Failed to get HW surface format.") > 0;
    const bool hardware = log.count("\"[hwdec] device '") > 0;
    EXPECT_TRUE(no_config || no_device || no_surface || hardware);
    if (!hardware) {
        EXPECT_EQ(inst.codec_context()->hw_device_ctx == nullptr, no_config || no_device);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, HWFallback, ::testing::Values("vaapi", "vdpau", "cuda", "videotoolbox"));

}  // namespace
}  // namespace ff
