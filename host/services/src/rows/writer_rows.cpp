#include "writer_rows.h"

#include "embedder/event_loop_thread.h"
#include "encode/media_writer.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

WriterRows::WriterRows(HandleRegistry& handles)
    : handles_(handles), writer_(std::make_unique<MediaWriter>()) {}

WriterRows::~WriterRows() {
    if (fileId_ != 0) handles_.remove<OutputFile>(fileId_);
    // The file being written is given up; a finishing task not yet run is dropped, which removes its file.
    writer_.reset();
    if (finisher_) finisher_->stop();
}

void WriterRows::addRows(MethodTable& table) {
    // Required keys; "width", "height", "fps", "video_bitrate", "key_frame_interval" (integers, default 0)
    // and "sps", "pps" (bytes, default absent) are optional. The writer reads none of the codec settings:
    // the encoders' own are those that take effect. The optional "replace" (boolean, default true) says
    // whether the finished file may take the place of a file already at the path.
    table.add("createMediaWriter",
              ArgumentRule::map({{"path", ArgType::Text},
                                 {"sample_rate", ArgType::Integer},
                                 {"channel_num", ArgType::Integer},
                                 {"audio_bitrate", ArgType::Integer},
                                 {"audio_extradata", ArgType::Bytes},
                                 {"enable_video", ArgType::Boolean}},
                                refusals::argumentError()),
              [this](const Value& argument, MethodResult result) { create(argument, result); });
    // The argument is the writer's id (the file is finished) or a map whose "discard" is true (the export
    // was stopped: the file is removed and nothing reaches its path).
    table.add("destroyMediaWriter", ArgumentRule::ignored(),
              [this](const Value& argument, MethodResult result) { destroy(argument, result); });
    // The encoders hand their output to the writer themselves: packets pushed by the UI change nothing.
    const auto nothing = [](const Value&, MethodResult result) { result.success(); };
    table.add("mediaWriterPushAudioPacket", ArgumentRule::ignored(), nothing);
    table.add("mediaWriterPushVideoPacket", ArgumentRule::ignored(), nothing);
}

void WriterRows::create(const Value& argument, const MethodResult& result) {
    const ArgumentMap map(argument);
    if (fileId_ != 0) handles_.remove<OutputFile>(fileId_);
    fileId_ = 0;
    if (!finisher_) finisher_ = std::make_unique<embedder::EventLoopThread>("media-writer");
    // Any thread (the last stream's) -> the writer's thread, which finishes the file and answers its close.
    const OutputFile::Finisher finisher = [loop = finisher_->loop()](std::function<void()> task) {
        loop->post(std::move(task));
    };
    MediaOption option{map.text("path"), map.boolean("enable_video")};
    const embedder::Value* replace = argument.isMap() ? argument.find("replace") : nullptr;
    if (replace != nullptr && replace->isBool() && !replace->asBool()) option.replace = Replace::never;
    if (!writer_->open(option, finisher)) {
        result.success(0);
        return;
    }
    fileId_ = handles_.add(writer_->file());
    result.success(fileId_);
}

void WriterRows::destroy(const Value& argument, const MethodResult& result) {
    if (!writer_->file()) {
        result.success();
        return;
    }
    handles_.remove<OutputFile>(fileId_);
    fileId_ = 0;
    const Value* discard = argument.isMap() ? argument.find("discard") : nullptr;
    const Ending ending =
        discard != nullptr && discard->isBool() && discard->asBool() ? Ending::discard : Ending::keep;
    // Answered from the writer's thread once every stream has ended and the file is finished (or at once
    // when it is discarded).
    writer_->close(
        [result](const OutputFile::Outcome& outcome) {
            if (outcome.ok)
                result.success();
            else
                result.error("Failed", outcome.error);
        },
        ending);
}

}  // namespace host
