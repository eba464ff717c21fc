/*
 * Maps playback speed and reverse playback onto source times and hands the mapped request to the
 * plain decoder. The settings sit in one record under a mutex of their own; a request copies what
 * it needs and lets go of that mutex before the base class takes the decoder mutex. A change of
 * speed or filters builds one text from both settings, and the decoder's filter set is opened with
 * it, or closed when it is empty.
 */
#include "ffdecoder2.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "ffdecoder_private.h"
#include "movie_ctx.h"
#include "utils/logger.h"

namespace ff {

struct FFDecoder2::Settings {
    std::mutex mutex;
    double speed = 1.0;    // guarded by mutex
    std::string filters;   // guarded by mutex
    bool revert = false;   // guarded by mutex
    Rational revert_base;  // guarded by mutex; the stream's duration while revert is on
};

namespace {

// printf's "%.<precision>f" without the locale: filter texts and log lines always use '.'.
std::string fixed(double v, int precision) {
    char buf[64];
    // Digits that overrun the 64 characters give an empty text instead of a cut one.
    const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Request times are scaled by the speed cut to hundredths.
Rational speed_fraction(double speed) {
    // Speed 1.5 becomes 150/100, so a request at 4 s reads the source at 6 s.
    return Rational{static_cast<int64_t>(speed * 100), 100};
}

}  // namespace

std::string combineFilters(StreamType type, const std::string& filters, double speed) {
    std::string out;
    // Video gets no tempo filter, since its speed acts through the request times alone. Audio at
    // speed 1.5 with the filters "volume=0.5" gives "atempo=1.500000, volume=0.5".
    if (type == kStreamAudio && speed != 1.0) out = "atempo=" + fixed(speed, 6);
    if (!filters.empty() && filters != "null" && filters != "anull") {
        if (!out.empty()) out += ", ";
        out += filters;
    }
    std::fprintf(stderr, "[filter] type=%d, *****-> %s\n", static_cast<int>(type), out.c_str());
    return out;
}

FFDecoder2::FFDecoder2() : settings_(new Settings) {}

FFDecoder2::~FFDecoder2() {
    // A running task reads settings_ through the overridden getters, so the helper has to stop
    // before the record is deleted.
    d_func()->async.shutdown();
    delete settings_;
}

bool FFDecoder2::setSpeed(double s) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(s >= 0.5 && s <= 3.0)) {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"speed = %s is invalid, limited: (0, 3.0]\"\n",
                 fixed(s, 3).c_str());
        return false;
    }
    const StreamCtx* stream = streamContex();
    if (stream == nullptr) return false;
    std::string text;
    {
        // The text is built under the same lock that stores the speed, so it matches the stored
        // pair. The lock ends before pri_setFilters takes the decoder mutex.
        std::lock_guard<std::mutex> lock(settings_->mutex);
        settings_->speed = s;
        text = combineFilters(stream->type, settings_->filters, s);
    }
    return pri_setFilters(text.c_str());
}

double FFDecoder2::speed() const {
    std::lock_guard<std::mutex> lock(settings_->mutex);
    return settings_->speed;
}

bool FFDecoder2::setFilters(const char* f) {
    const StreamCtx* stream = streamContex();
    if (stream == nullptr) return false;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(settings_->mutex);
        settings_->filters = f != nullptr ? f : "";
        text = combineFilters(stream->type, settings_->filters, settings_->speed);
    }
    return pri_setFilters(text.c_str());
}

bool FFDecoder2::pri_setFilters(const char* text) {
    FFDecoderPrivate* d = d_func();
    // At speed 1 without caller filters the combined text is empty, so going back to normal
    // playback takes the filter set off.
    if (text != nullptr && text[0] != '\0') {
        std::fprintf(stderr, "open filter: %s\n", text);
        std::lock_guard<std::mutex> lock(d->mutex);
        return d->open_filter(text);
    }
    std::fprintf(stderr, "close filter: %s\n", text != nullptr ? text : "(null)");
    std::lock_guard<std::mutex> lock(d->mutex);
    d->close_filter();
    return true;
}

void FFDecoder2::setRevert(bool on) {
    const StreamCtx* stream = streamContex();
    if (stream == nullptr) return;
    if (stream->type != kStreamVideo) {
        std::fprintf(stderr, "(stream.type=%d) unsupport revert ...\n", static_cast<int>(stream->type));
        return;
    }
    std::lock_guard<std::mutex> lock(settings_->mutex);
    settings_->revert = on;
    if (on) settings_->revert_base = timestamp_to_time(stream->duration, stream->time_base);
}

std::shared_ptr<VFrameCtx> FFDecoder2::pri_getVideoFrame(const RequireVideoFrame& req, int serial) {
    double speed;
    bool revert;
    Rational base;
    {
        std::lock_guard<std::mutex> lock(settings_->mutex);
        speed = settings_->speed;
        revert = settings_->revert;
        base = settings_->revert_base;
    }
    if (speed == 1.0 && !revert) return FFDecoder::pri_getVideoFrame(req, serial);
    RequireVideoFrame scaled = req;
    // Speed first, then the mirror: with a duration of 10 s and speed 2, a request at 3 s scales
    // to 6 s and reads the source at 4 s. The other order would give 14 s.
    if (speed != 1.0) scaled.pts *= speed_fraction(speed);
    if (revert) scaled.pts = base - scaled.pts;
    return FFDecoder::pri_getVideoFrame(scaled, serial);
}

std::shared_ptr<AFrameCtx> FFDecoder2::pri_getAudioFrame(const RequireAudioFrame& req, int serial) {
    double speed;
    {
        std::lock_guard<std::mutex> lock(settings_->mutex);
        speed = settings_->speed;
    }
    if (speed == 1.0) return FFDecoder::pri_getAudioFrame(req, serial);
    RequireAudioFrame scaled = req;
    // Both ends take the same factor, so ranges that met before still meet and the run continues.
    // At speed 2, the range 1 to 2 s reads source 2 to 4 s, which the tempo filter brings back to
    // about one second.
    scaled.range *= speed_fraction(speed);
    return FFDecoder::pri_getAudioFrame(scaled, serial);
}

}  // namespace ff
