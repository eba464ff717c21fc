/*
 * Keeps one current audio encoder session and registers the channel methods that work on it.
 * Creating opens a session and gives it a registry id, setting the writer attaches it to the
 * writer's file, and sending passes it sample blocks. Destroying finishes the session before
 * letting it go. The calls after creation act on current_, whatever handle they carry, and still
 * answer success when there is none.
 */
#include "audio_encoder_handler.h"

#include "encode/audio_session.h"
#include "encode/media_writer.h"
#include "host/console_line.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

// Part of the argument rule, so create() is not reached with another type.
bool isKnownType(const Value& type) {
    return type.asInt() == 1 || type.asInt() == 2;  // 1 AAC, 2 16-bit linear PCM
}

// The codec header the UI is given, whatever the codec: the writer takes the real one from the encoder.
const embedder::Bytes kExtradataStub{0x10, 0x02, 0x02, 0x00, 0x04, 0x00, 0x01};

}  // namespace

AudioEncoderHandler::AudioEncoderHandler(HandleRegistry& handles, MediaWriter& writer)
    : handles_(handles), writer_(writer) {}

// Lets the session go without calling finish(); only the destroy row finishes one.
AudioEncoderHandler::~AudioEncoderHandler() {
    forget();
}

void AudioEncoderHandler::addRows(MethodTable& table) {
    // The argument must be an integer, but the handlers using this rule do not read it.
    const auto unusedHandle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::argumentError()); };
    table.add("createAudioEncoder",
              ArgumentRule::map({{"type", ArgType::Integer, isKnownType},
                                 {"sample_rate", ArgType::Integer},
                                 {"channel_num", ArgType::Integer},
                                 {"bitrate", ArgType::Integer}},
                                refusals::argumentError()),
              [this](const Value& argument, MethodResult result) { create(argument, result); });
    // finish() has to come before forget(), which gives up the session. With no current encoder
    // the call still succeeds, so destroying twice is no error.
    table.add("destroyAudioEncoder", ArgumentRule::ignored(), [this](const Value&, MethodResult result) {
        if (current_) current_->finish();
        forget();
        result.success();
    });
    table.add("audioEncoderGetExtraData", unusedHandle(), [this](const Value&, MethodResult result) {
        if (current_)
            result.success(kExtradataStub);
        else
            result.success();
    });
    // Both arguments are checked but not read: the session goes to writer_'s file. The caller gets
    // the same empty success whether or not the attach worked; only the console line tells the two
    // apart.
    table.add("audioEncoderSetWriter",
              ArgumentRule::map({{"handle", ArgType::Integer}, {"writer", ArgType::Integer}},
                                refusals::argumentError()),
              [this](const Value&, MethodResult result) {
                  // Attached once: no second attach and no line while it runs.
                  if (current_ && !current_->isRunning()) {
                      const bool running = current_->attach(writer_.file());
                      printConsoleLine(std::string("addInput audioInput:") + (running ? "true" : "false"));
                  }
                  result.success();
              });
    table.add(
        "audioEncoderSendS16Samples",
        ArgumentRule::map({{"handle", ArgType::Integer}, {"pts", ArgType::Integer}, {"data", ArgType::Bytes}},
                          refusals::argumentError()),
        [this](const Value& argument, MethodResult result) {
            // Without an encoder the answer carries no value, unlike the 0 given below when the
            // data is missing.
            if (!current_) {
                result.success();
                return;
            }
            const ArgumentMap map(argument);
            const embedder::Bytes* data = map.bytes("data");
            // The answer is whatever send() returns for the block at this pts.
            result.success(data != nullptr ? current_->send(*data, map.integer("pts")) : 0);
        });
    // Blocks are encoded as they arrive; the encoder's destroy writes what it still holds.
    table.add("audioEncoderFlush", unusedHandle(),
              [](const Value&, MethodResult result) { result.success(); });
}

// Replaces the current encoder. The old one is gone before the new one is opened, so a failed open
// leaves no encoder at all: the answer is 0, and later calls take their no-encoder path.
void AudioEncoderHandler::create(const Value& argument, const MethodResult& result) {
    const ArgumentMap map(argument);
    const AudioEncodeOption option{map.integer("type"), map.integer("sample_rate"),
                                   map.integer("channel_num"), map.integer("bitrate")};
    // The earlier encoder is let go without finishing; its stream ends where it is.
    forget();
    std::string error;
    current_ = AudioSession::open(option, &error);
    if (!current_) {
        printConsoleLine("AudioEncoder open failed: " + error);
        result.success(0);
        return;
    }
    // The registry is given the same shared session that current_ holds, so forget() has to clear
    // both.
    currentId_ = handles_.add(current_);
    result.success(currentId_);
}

// Takes the session out of the registry while currentId_ still names it, then clears both fields.
// With no session the registry is left alone, so repeated calls do nothing.
void AudioEncoderHandler::forget() {
    if (current_) handles_.remove<AudioSession>(currentId_);
    current_.reset();
    currentId_ = 0;
}

}  // namespace host
