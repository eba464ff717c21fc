/*
 * Translates between typed C++ calls and the host's method channel, in both directions. Outgoing,
 * a method packs its arguments into a Value and hands them to one of three readers, which differ
 * only in how they treat a success value: drop it, allow null, or insist on a kind. All three go
 * through callForValue, where failures become HostError. Incoming, ensureInitialized() installs a
 * handler that passes device events to the thread's AudioDeviceEnumerator and a stop event to the
 * record listener with the reported handle. The method names and map keys are the protocol, so
 * they change only together with the host.
 */
#include "embeded_plugin/embeded_method_channel.h"

#include <algorithm>
#include <stdexcept>

#include "embedder/method_response.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/record_listener.h"

namespace cutloom {

namespace {

using embedder::Bytes;
using embedder::MethodChannel;
using embedder::MethodResponse;
using embedder::Task;
using embedder::Value;

// The calls below take the channel by value (a name and the messenger's address), so a call in flight
// survives the client object.

// One call: its success value. Error answers and unknown methods are raised as they came.
Task<Value> callForValue(MethodChannel channel, std::string method, Value argument) {
    // The name is passed without a move because the errors below still need it; the argument is
    // not needed again.
    const MethodResponse response = co_await channel.call(method, std::move(argument));
    if (response.isNotImplemented())
        throw HostError(method, HostError::Kind::NotImplemented, HostError::kNotImplemented, std::nullopt);
    // Both failure checks come before value() is read, so the readers below see nothing but
    // successful answers.
    if (response.isError())
        throw HostError(method, HostError::Kind::Error, response.errorCode(), response.errorMessage(),
                        response.errorDetails());
    co_return response.value();
}

// A "nothing" answer: whatever succeeded is not read (the host answers true to "saveFileBookmark").
Task<void> callIgnoringAnswer(MethodChannel channel, std::string method, Value argument) {
    // The answer is awaited although its value is dropped: this is how an error answer still
    // reaches the caller as a HostError.
    const Value ignored = co_await callForValue(channel, std::move(method), std::move(argument));
    (void)ignored;
}

// How an answer kind is read.
template <typename T>
struct AnswerOf;
// Each specialization gives the kind to compare, the wording for the error and the read itself.
// take() does not check, so callers compare the kind first. A new answer type needs its own
// specialization; without one the call does not compile.
template <>
struct AnswerOf<std::int64_t> {
    static constexpr Value::Kind kind = Value::Kind::Int;
    static constexpr const char* name = "an integer";
    static std::int64_t take(const Value& value) { return value.asInt(); }
};
template <>
struct AnswerOf<bool> {
    static constexpr Value::Kind kind = Value::Kind::Bool;
    static constexpr const char* name = "a boolean";
    static bool take(const Value& value) { return value.asBool(); }
};
template <>
struct AnswerOf<Bytes> {
    static constexpr Value::Kind kind = Value::Kind::Bytes;
    static constexpr const char* name = "bytes";
    static Bytes take(const Value& value) { return value.asBytes(); }
};
template <>
struct AnswerOf<Value::Map> {
    static constexpr Value::Kind kind = Value::Kind::Map;
    static constexpr const char* name = "a map";
    static Value::Map take(const Value& value) { return value.asMap(); }
};
template <>
struct AnswerOf<std::string> {
    static constexpr Value::Kind kind = Value::Kind::String;
    static constexpr const char* name = "a text";
    static std::string take(const Value& value) { return value.asString(); }
};

// An answer of kind T or null (none).
template <typename T>
Task<std::optional<T>> callForOptional(MethodChannel channel, std::string method, Value argument) {
    // The name is copied here, not moved, since a wrong answer is reported with it after the wait.
    const Value value = co_await callForValue(channel, method, std::move(argument));
    if (value.isNull()) co_return std::nullopt;
    // Kinds are compared exactly and nothing is converted: for a bool call, an integer 1 raises "a
    // boolean or null" and does not count as true.
    if (value.kind() != AnswerOf<T>::kind)
        throw HostError::wrongAnswer(method, std::string(AnswerOf<T>::name) + " or null", value);
    co_return AnswerOf<T>::take(value);
}

// An answer of kind T; null is a failure too.
template <typename T>
Task<T> callForRequired(MethodChannel channel, std::string method, Value argument) {
    const Value value = co_await callForValue(channel, method, std::move(argument));
    // No separate null test is needed: null is a kind of its own, differs from each kind in
    // AnswerOf and ends in the same error as a wrong type.
    if (value.kind() != AnswerOf<T>::kind) throw HostError::wrongAnswer(method, AnswerOf<T>::name, value);
    co_return AnswerOf<T>::take(value);
}

// Lets a plane travel as an integer. Only the address is sent and no pixel is copied, so it means
// something only inside this process, and the memory has to stay valid and unchanged while the
// host reads from it.
std::int64_t addressOf(const std::uint8_t* plane) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(plane));
}

}  // namespace

EmbededMethodChannel::EmbededMethodChannel(const embedder::Messenger& messenger)
    : channel_(messenger, kChannelName) {}

// The installed handler captures this object, so it must not outlive it. The flag limits the
// removal to a client that installed a handler; one that only makes calls leaves the channel's
// handler alone.
EmbededMethodChannel::~EmbededMethodChannel() {
    if (handlesEvents_) channel_.setMethodCallHandler({});
}

// --- log, devices, desktop ---------------------------------------------------------------------------------

Task<void> EmbededMethodChannel::writeLog(LogLevel level, std::string content) const {
    // The level goes as the number behind the enumerator, so the numeric values of LogLevel are
    // part of the protocol and cannot be reordered freely.
    return callIgnoringAnswer(
        channel_, "writeLog",
        Value::Map{{"level", static_cast<std::int64_t>(level)}, {"content", std::move(content)}});
}

Task<void> EmbededMethodChannel::startAudioDeviceEnumerator() const {
    return callIgnoringAnswer(channel_, "startAudioDeviceEnumerator", {});
}

Task<std::string> EmbededMethodChannel::ffmpegPath() const {
    // The one call here that insists on an answer: a null path raises a HostError, so the caller
    // gets a string without testing an optional.
    return callForRequired<std::string>(channel_, "ffmpegPath", {});
}

Task<void> EmbededMethodChannel::saveFileBookmark(std::string path) const {
    // The bare text is the whole argument, not a map with a "path" key; the other calls that take
    // just a path do the same.
    return callIgnoringAnswer(channel_, "saveFileBookmark", std::move(path));
}

Task<void> EmbededMethodChannel::showFileInExplorer(std::string path) const {
    return callIgnoringAnswer(channel_, "showFileInExplorer", std::move(path));
}

// --- media information, decoders -------------------------------------------------------------------------

Task<std::optional<Value::Map>> EmbededMethodChannel::parseMediaInfo(std::string path) const {
    return callForOptional<Value::Map>(channel_, "parseMediaInfo", std::move(path));
}

Task<std::optional<Value::Map>> EmbededMethodChannel::readThumbnail(std::string path) const {
    return callForOptional<Value::Map>(channel_, "readThumbnail", std::move(path));
}

// Chooses between two argument shapes for the decoder calls. For media handle 7 it is the plain
// integer 7, or {"handle": 7, "forward": true} once forwardReads_ is set. The choice is made when
// a decoder is created, so changing the flag later does not alter decoders that already exist.
Value EmbededMethodChannel::decoderArgument(std::int64_t mediaHandle) const {
    if (!forwardReads_) return Value(mediaHandle);
    return Value::Map{{"handle", mediaHandle}, {"forward", true}};
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createVideoDecoder(std::int64_t mediaHandle) const {
    return callForOptional<std::int64_t>(channel_, "createVideoDecoder", decoderArgument(mediaHandle));
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createAudioDecoder(std::int64_t mediaHandle) const {
    return callForOptional<std::int64_t>(channel_, "createAudioDecoder", decoderArgument(mediaHandle));
}

Task<void> EmbededMethodChannel::destroyDecoder(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyDecoder", handle);
}

Task<std::optional<Value::Map>> EmbededMethodChannel::readVideoFrame(std::int64_t handle, std::int64_t pts,
                                                                     std::int64_t format) const {
    // The map is handed on as it came; its keys are not checked here, so whoever unpacks the frame
    // must do that. An empty optional means the host answered null, while a failed read is raised.
    return callForOptional<Value::Map>(channel_, "readVideoFrame",
                                       Value::Map{{"handle", handle}, {"pts", pts}, {"format", format}});
}

Task<std::optional<Bytes>> EmbededMethodChannel::readAudioSamples(std::int64_t handle, std::int64_t pts,
                                                                  std::int64_t duration) const {
    return callForOptional<Bytes>(channel_, "readAudioSamples",
                                  Value::Map{{"handle", handle}, {"pts", pts}, {"duration", duration}});
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createLottieDecoder(std::string path) const {
    return callForOptional<std::int64_t>(channel_, "createLottieDecoder", std::move(path));
}

Task<void> EmbededMethodChannel::destroyLottieDecoder(std::int64_t handle) const {
    // Lottie decoders have their own destroy method, so their handles are not to be mixed with
    // those given to destroyDecoder.
    return callIgnoringAnswer(channel_, "destroyLottieDecoder", handle);
}

Task<std::optional<Value::Map>> EmbededMethodChannel::readLottieSize(std::int64_t handle) const {
    return callForOptional<Value::Map>(channel_, "readLottieSize", handle);
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::readLottieDuration(std::int64_t handle) const {
    return callForOptional<std::int64_t>(channel_, "readLottieDuration", handle);
}

Task<std::optional<Value::Map>> EmbededMethodChannel::readLottieFrame(std::int64_t handle, double pos) const {
    // The position goes as a real number, unlike the integer pts of the video and audio reads.
    return callForOptional<Value::Map>(channel_, "readLottieFrame",
                                       Value::Map{{"handle", handle}, {"pos", pos}});
}

// --- encoders and writer -----------------------------------------------------------------------------------

Task<std::optional<std::int64_t>> EmbededMethodChannel::createVideoEncoder(
    const VideoEncodeSettings& settings) const {
    // The settings are copied into the map before this function returns, so the caller's object
    // need not outlive the call. The keys follow the host's spelling (keyFrameInterval goes as
    // "key_frame_interval"), and renaming a field must not change them.
    return callForOptional<std::int64_t>(channel_, "createVideoEncoder",
                                         Value::Map{{"width", settings.width},
                                                    {"height", settings.height},
                                                    {"fps", settings.fps},
                                                    {"bitrate", settings.bitrate},
                                                    {"key_frame_interval", settings.keyFrameInterval}});
}

Task<void> EmbededMethodChannel::destroyVideoEncoder(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyVideoEncoder", handle);
}

Task<std::optional<Bytes>> EmbededMethodChannel::videoEncoderGetSps(std::int64_t handle) const {
    // The parameter sets are needed again as "sps" and "pps" when the media writer is created, so
    // the video encoder has to exist before the writer does.
    return callForOptional<Bytes>(channel_, "videoEncoderGetSps", handle);
}

Task<std::optional<Bytes>> EmbededMethodChannel::videoEncoderGetPps(std::int64_t handle) const {
    return callForOptional<Bytes>(channel_, "videoEncoderGetPps", handle);
}

Task<void> EmbededMethodChannel::videoEncoderSetWriter(std::int64_t handle, std::int64_t writer) const {
    // Both handles are the host's numbers. The client remembers no link between encoder and
    // writer, so keeping both alive while they work together is up to the caller.
    return callIgnoringAnswer(channel_, "videoEncoderSetWriter",
                              Value::Map{{"handle", handle}, {"writer", writer}});
}

Task<void> EmbededMethodChannel::videoEncoderFlush(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "videoEncoderFlush", handle);
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::videoEncoderSendNV12Frame(
    std::int64_t handle, const Nv12Planes& planes) const {
    // NV12 has a full-height Y plane and an interleaved UV plane of half the height, and a stride
    // may exceed the width. A 1920 x 1080 frame with strides of 2048 spans 2048 * 1080 = 2,211,840
    // bytes of Y and 2048 * 540 = 1,105,920 of UV. The struct is read at once, but the planes
    // themselves are not copied.
    return callForOptional<std::int64_t>(channel_, "videoEncoderSendNV12Frame",
                                         Value::Map{{"handle", handle},
                                                    {"data_y", addressOf(planes.dataY)},
                                                    {"linesize_y", planes.strideY},
                                                    {"data_uv", addressOf(planes.dataUV)},
                                                    {"linesize_uv", planes.strideUV},
                                                    {"width", planes.width},
                                                    {"height", planes.height},
                                                    {"pts", planes.pts}});
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createAudioEncoder(std::int64_t type) const {
    // Rate, channels and bitrate come from the same constants as in createMediaWriter, so the
    // encoder and the file's audio track cannot disagree. Only the codec type is the caller's
    // choice.
    return callForOptional<std::int64_t>(channel_, "createAudioEncoder",
                                         Value::Map{{"type", type},
                                                    {"sample_rate", kExportSampleRate},
                                                    {"channel_num", kExportChannels},
                                                    {"bitrate", kExportAudioBitrate}});
}

Task<void> EmbededMethodChannel::destroyAudioEncoder(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyAudioEncoder", handle);
}

Task<std::optional<Bytes>> EmbededMethodChannel::audioEncoderGetExtraData(std::int64_t handle) const {
    return callForOptional<Bytes>(channel_, "audioEncoderGetExtraData", handle);
}

Task<void> EmbededMethodChannel::audioEncoderSetWriter(std::int64_t handle, std::int64_t writer) const {
    return callIgnoringAnswer(channel_, "audioEncoderSetWriter",
                              Value::Map{{"handle", handle}, {"writer", writer}});
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::audioEncoderSendS16Samples(std::int64_t handle,
                                                                                   Bytes data,
                                                                                   std::int64_t pts) const {
    // The samples are moved into the message. With two 16-bit channels a sample frame takes 4
    // bytes, so a block of 4,096 bytes holds 1,024 frames, and if it starts at pts 0 the next one
    // starts at pts 1024.
    return callForOptional<std::int64_t>(
        channel_, "audioEncoderSendS16Samples",
        Value::Map{{"handle", handle}, {"data", std::move(data)}, {"pts", pts}});
}

Task<void> EmbededMethodChannel::audioEncoderFlush(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "audioEncoderFlush", handle);
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createMediaWriter(
    const MediaWriterSettings& settings) const {
    // Needs data that the encoders provide: the audio extradata and the video parameter sets.
    // Hence the order of an export with video: create the encoders, read these from them, create
    // the writer, then give its handle to both encoders with the SetWriter calls.
    return callForOptional<std::int64_t>(channel_, "createMediaWriter",
                                         Value::Map{{"path", settings.path},
                                                    {"sample_rate", kExportSampleRate},
                                                    {"channel_num", kExportChannels},
                                                    {"audio_bitrate", kExportAudioBitrate},
                                                    {"audio_extradata", settings.audioExtradata},
                                                    {"enable_video", settings.enableVideo},
                                                    {"width", settings.width},
                                                    {"height", settings.height},
                                                    {"fps", settings.fps},
                                                    {"video_bitrate", settings.videoBitrate},
                                                    {"key_frame_interval", settings.keyFrameInterval},
                                                    {"sps", settings.sps},
                                                    {"pps", settings.pps},
                                                    {"replace", settings.replace}});
}

Task<void> EmbededMethodChannel::destroyMediaWriter(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyMediaWriter", handle);
}

// Static, so the argument can be built without a client at hand. The flag is true whenever this
// map is sent; an ordinary close sends the bare handle instead.
Value EmbededMethodChannel::discardMediaWriterArgument(std::int64_t handle) {
    return Value::Map{{"handle", handle}, {"discard", true}};
}

Task<void> EmbededMethodChannel::discardMediaWriter(std::int64_t handle) const {
    // The same host method as destroyMediaWriter; only the argument differs. For handle 3, the
    // plain close sends 3 and this one sends {"handle": 3, "discard": true}.
    return callIgnoringAnswer(channel_, "destroyMediaWriter", discardMediaWriterArgument(handle));
}

// --- player and recorder -----------------------------------------------------------------------------------

Task<std::optional<std::int64_t>> EmbededMethodChannel::createAudioPlayer() const {
    return callForOptional<std::int64_t>(channel_, "createAudioPlayer", {});
}

Task<void> EmbededMethodChannel::destroyAudioPlayer(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyAudioPlayer", handle);
}

Task<std::optional<bool>> EmbededMethodChannel::audioPlayerStart(std::int64_t handle) const {
    // Null stays distinct from false at this level; the player wrapper is what folds both into
    // false.
    return callForOptional<bool>(channel_, "audioPlayerStart", handle);
}

Task<void> EmbededMethodChannel::audioPlayerStop(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "audioPlayerStop", handle);
}

Task<void> EmbededMethodChannel::audioPlayerWriteBuffer(std::int64_t handle, Bytes buffer) const {
    // The buffer is moved, so large blocks of samples are not copied on their way into the
    // message.
    return callIgnoringAnswer(channel_, "audioPlayerWriteBuffer",
                              Value::Map{{"handle", handle}, {"buffer", std::move(buffer)}});
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::audioPlayerGetProgress(std::int64_t handle) const {
    return callForOptional<std::int64_t>(channel_, "audioPlayerGetProgress", handle);
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::audioPlayerGetBufferSamples(
    std::int64_t handle) const {
    return callForOptional<std::int64_t>(channel_, "audioPlayerGetBufferSamples", handle);
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::createAudioRecorder() const {
    return callForOptional<std::int64_t>(channel_, "createAudioRecorder", {});
}

Task<void> EmbededMethodChannel::destroyAudioRecorder(std::int64_t handle) const {
    return callIgnoringAnswer(channel_, "destroyAudioRecorder", handle);
}

Task<std::optional<bool>> EmbededMethodChannel::audioRecorderStart(std::int64_t handle, std::string device,
                                                                   std::string path,
                                                                   std::optional<std::int64_t> at) const {
    Value::Map argument{{"handle", handle}, {"device", std::move(device)}, {"path", std::move(path)}};
    // The key is left out when there is no moment, not sent as null. A start at 1,234 ms adds
    // "at": 1234, counted on the steady clock and therefore not a time of day.
    if (at) argument.emplace("at", *at);
    return callForOptional<bool>(channel_, "audioRecorderStart", std::move(argument));
}

// Both arms of the conditional are written as Value because a map and an integer have no common
// type of their own.
Task<void> EmbededMethodChannel::audioRecorderStop(std::int64_t handle,
                                                   std::optional<std::int64_t> at) const {
    // Without a moment, the handle alone, as the host has always read it.
    return callIgnoringAnswer(channel_, "audioRecorderStop",
                              at ? Value(Value::Map{{"handle", handle}, {"at", *at}}) : Value(handle));
}

Task<std::optional<std::int64_t>> EmbededMethodChannel::audioRecorderGetProgress(std::int64_t handle) const {
    return callForOptional<std::int64_t>(channel_, "audioRecorderGetProgress", handle);
}

// --- without an answer, listeners, events ------------------------------------------------------------------

void EmbededMethodChannel::post(std::string method, Value argument) const {
    // No task comes back, so the caller can neither wait for the host nor learn that it failed. It
    // suits places that cannot wait, such as destructors.
    channel_.invokeMethod(std::move(method), std::move(argument));
}

void EmbededMethodChannel::addRecordListener(RecordListener* listener) {
    // The list does not own its listeners and does not look for duplicates: a listener added twice
    // would be held twice. AudioRecorder keeps to one entry through its listedOn_.
    recordListeners_.push_back(listener);
}

void EmbededMethodChannel::removeRecordListener(const RecordListener* listener) {
    const auto found = std::find(recordListeners_.begin(), recordListeners_.end(), listener);
    // Takes out one entry and keeps the order of the rest; a listener that is not listed is
    // ignored, so a removal may be repeated.
    if (found != recordListeners_.end()) recordListeners_.erase(found);
}

void EmbededMethodChannel::ensureInitialized() {
    // The handler runs on this (the UI) thread; the client removes it before it goes.
    channel_.setMethodCallHandler([this](const embedder::MethodCall& call, embedder::MethodResult result) {
        // The event is handled completely before success is reported. If handleHostEvent throws on
        // a malformed argument, success is not called.
        result.success(handleHostEvent(call));
    });
    // Tells the destructor that a handler holding this object is in place and has to be removed.
    handlesEvents_ = true;
}

Value EmbededMethodChannel::handleHostEvent(const embedder::MethodCall& call) {
    // The enumerator belongs to the calling thread, so events have to be handled on the UI thread
    // to reach the one the UI reads.
    AudioDeviceEnumerator& enumerator = AudioDeviceEnumerator::instance();
    if (call.method == "onDeviceListChanged") {
        if (!call.argument.isList())
            throw std::invalid_argument("onDeviceListChanged: not a list: " + call.argument.toDebugString());
        std::vector<AudioDeviceInfo> devices;  // read whole before anything changes
        for (const Value& device : call.argument.asList())
            devices.push_back(AudioDeviceInfo::fromDeviceMap(device));
        // Reached only when each entry could be read: if the second of three devices is malformed,
        // the loop throws and the enumerator keeps its previous list, with no listener called.
        enumerator.onDeviceListChanged(devices);
    } else if (call.method == "onDefaultInputDeviceChanged") {
        if (!call.argument.isMap())
            throw std::invalid_argument("onDefaultInputDeviceChanged: not a map: " +
                                        call.argument.toDebugString());
        // idText throws on a missing id before anything is stored, so the former default survives
        // a bad event. Storing comes before the notification, so code run by that call would
        // already see the new id.
        enumerator.setDefaultInputDeviceId(AudioDeviceInfo::idText(call.argument.find("id")));
        enumerator.onDefaultInputDeviceChanged();
    } else if (call.method == "onDefaultOutputDeviceChanged") {
        // The argument is not read for this event, so its shape does not matter.
        enumerator.onDefaultOutputDeviceChanged();
    } else if (call.method == "onRecordStopped") {
        if (!call.argument.isInt())
            throw std::invalid_argument("onRecordStopped: not an integer: " + call.argument.toDebugString());
        // Only the first listener with this handle is told. Recorders may all carry handle 0, so
        // with two of them listed an event for 0 reaches the one added first. A handle that nobody
        // listens for is ignored.
        const auto found = std::find_if(recordListeners_.begin(), recordListeners_.end(),
                                        [&](const RecordListener* listener) {
                                            return listener->recordHandle() == call.argument.asInt();
                                        });
        // The stop callback removes the listener from the list: call it through a copy of the pointer.
        if (found != recordListeners_.end()) {
            RecordListener* listener = *found;
            // Nothing may use the iterator or the listener after this call: an erase invalidates
            // the iterator, and the callback may have let the recorder go.
            listener->onRecordStopped();
        }
    }
    // Each event that is handled without a throw gets this empty answer, and so does a method name
    // that matches no branch.
    return Value();
}

}  // namespace cutloom
