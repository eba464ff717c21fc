// The asynchronous getters of FFDecoder: the newest request runs on the decoder's background thread and
// answers through its callback there.
#include <utility>

#include "ffdecoder.h"
#include "ffdecoder_private.h"

namespace ff {

namespace {

// Under the slot's mutex: a closed or never opened decoder takes no asynchronous request.
std::function<bool()> open_check(FFDecoderPrivate* d) {
    return [d] {
        std::lock_guard<std::mutex> lock(d->mutex);
        return d->opened;
    };
}

}  // namespace

void FFDecoder::getVideoFrameAsync(const RequireVideoFrame& req, VideoFrameCallback callback) {
    FFDecoderPrivate* d = d_func();
    RequireVideoFrame request = req;
    if (request.cancel == nullptr) request.cancel = &d->abort;
    const int serial = d->serial.load();
    // Runs on the background thread. The helper is stopped before the decoder goes away (close, destructor),
    // so `this` outlives the task; a task made before a close answers empty through the stale serial.
    d->async.submit(open_check(d), [this, request, serial, callback = std::move(callback)] {
        if (request.cancel->load()) return;
        auto frame = pri_getVideoFrame(request, serial);
        if (frame && callback) callback(std::move(frame));
    });
}

void FFDecoder::getAudioFrameAsync(const RequireAudioFrame& req, AudioFrameCallback callback) {
    FFDecoderPrivate* d = d_func();
    RequireAudioFrame request = req;
    if (request.cancel == nullptr) request.cancel = &d->abort;
    const int serial = d->serial.load();
    d->async.submit(open_check(d), [this, request, serial, callback = std::move(callback)] {
        if (request.cancel->load()) return;
        auto frame = pri_getAudioFrame(request, serial);
        if (frame && callback) callback(std::move(frame));
    });
}

}  // namespace ff
