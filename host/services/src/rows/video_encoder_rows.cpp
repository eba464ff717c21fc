#include "video_encoder_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

// The planes are read in this process while the call runs: a luma row holds `width` bytes, a chroma row
// `width` bytes of interleaved U and V, so both strides must cover the width and the size must be real.
bool planesFit(const Value& argument) {
    const ArgumentMap planes(argument);
    const std::int64_t width = planes.integer("width");
    return width > 0 && planes.integer("height") > 0 && planes.integer("linesize_y") >= width &&
           planes.integer("linesize_uv") >= width;
}

}  // namespace

void VideoEncoderRows::addRows(MethodTable& table) {
    table.add("createVideoEncoder",
              ArgumentRule::map({{"width", ArgType::Integer},
                                 {"height", ArgType::Integer},
                                 {"fps", ArgType::Integer},
                                 {"bitrate", ArgType::Integer},
                                 {"key_frame_interval", ArgType::Integer}},
                                refusals::argumentError()),
              serviceMissing);
    table.add("destroyVideoEncoder", ArgumentRule::ignored(), serviceMissing);
    // Parameter-set stubs: the writer takes the real ones from the encoder; the UI only passes these on.
    table.add("videoEncoderGetSps", ArgumentRule::ignored(), [](const Value&, MethodResult result) {
        result.success(embedder::Bytes{0x00, 0x00, 0x01, 0x67});
    });
    table.add("videoEncoderGetPps", ArgumentRule::ignored(), [](const Value&, MethodResult result) {
        result.success(embedder::Bytes{0x00, 0x00, 0x01, 0x68});
    });
    table.add("videoEncoderSetWriter", ArgumentRule::ignored(), serviceMissing);
    // Pictures are encoded as they arrive; there is nothing to flush.
    table.add("videoEncoderFlush", ArgumentRule::ignored(),
              [](const Value&, MethodResult result) { result.success(); });
    table.add("videoEncoderSendNV12Frame",
              ArgumentRule::map({{"data_y", ArgType::Integer, isNonZeroInteger},
                                 {"linesize_y", ArgType::Integer},
                                 {"data_uv", ArgType::Integer, isNonZeroInteger},
                                 {"linesize_uv", ArgType::Integer},
                                 {"width", ArgType::Integer},
                                 {"height", ArgType::Integer},
                                 {"pts", ArgType::Integer}},
                                refusals::argumentError())
                  .also(planesFit),
              serviceMissing);
}

}  // namespace host
