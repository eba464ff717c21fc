#include "writer_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

}  // namespace

void WriterRows::addRows(MethodTable& table) {
    // Required keys; "width", "height", "fps", "video_bitrate", "key_frame_interval" (integers, default 0)
    // and "sps", "pps" (bytes, default absent) are optional and read through ArgumentMap.
    table.add("createMediaWriter",
              ArgumentRule::map({{"path", ArgType::Text},
                                 {"sample_rate", ArgType::Integer},
                                 {"channel_num", ArgType::Integer},
                                 {"audio_bitrate", ArgType::Integer},
                                 {"audio_extradata", ArgType::Bytes},
                                 {"enable_video", ArgType::Boolean}},
                                refusals::argumentError()),
              serviceMissing);
    table.add("destroyMediaWriter", ArgumentRule::ignored(), serviceMissing);
    // The encoders hand their output to the writer themselves: packets pushed by the UI change nothing.
    const auto nothing = [](const Value&, MethodResult result) { result.success(); };
    table.add("mediaWriterPushAudioPacket", ArgumentRule::ignored(), nothing);
    table.add("mediaWriterPushVideoPacket", ArgumentRule::ignored(), nothing);
}

}  // namespace host
