/*
 * Holds one hardware device type for the process and sets up FFmpeg decoder contexts for it, with
 * software decoding as the fallback. enable_device stores the type; hw_codec_alloc_context3 then
 * looks for a matching codec configuration, references the shared device and hangs a record on the
 * context's opaque pointer. While decoding, get_hw_format picks the surface format from that
 * record and hw_codec_receive_frame copies surfaces to system memory. Contexts must go through
 * hw_codec_free_context, since avcodec_free_context knows nothing of the record.
 */
#include "hw/hw_decoder.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "utils/logger.h"

namespace ff {

namespace {

constexpr const char* kTag = "hw";
constexpr uint32_t kRecordMagic = 0x68776463;  // marks our record in a context's opaque pointer

// Attached to a context set up for hardware decoding (its opaque pointer); freed with the context.
struct HWContextRecord {
    uint32_t magic = kRecordMagic;
    std::atomic<int> status{1};  // 1 set up, 2 confirmed by a hardware frame, 0 no matching surface
    AVPixelFormat hw_pix_fmt = AV_PIX_FMT_NONE;
    void* opaque = nullptr;  // the context's previous opaque pointer
};

// Only video contexts get a record; the opaque pointer of any other belongs to its user.
HWContextRecord* record_of(const AVCodecContext* ctx) {
    if (ctx == nullptr || ctx->codec_type != AVMEDIA_TYPE_VIDEO || ctx->opaque == nullptr) return nullptr;
    auto* r = static_cast<HWContextRecord*>(ctx->opaque);
    return r->magic == kRecordMagic ? r : nullptr;
}

// Returns a copy because enable_device may rewrite the name at any time. The mutex is not
// recursive, so callers must not hold it.
std::string device_name(HWDecoderPrivate* p) {
    std::lock_guard<std::mutex> lock(p->mutex);
    return p->name;
}

}  // namespace

HWDecoder* HWDecoder::instance() {
    static HWDecoder* s_instance = new HWDecoder;  // lives for the process, like its device
    return s_instance;
}

HWDecoder::~HWDecoder() {
    av_buffer_unref(&d_.device);
}

std::vector<const char*> HWDecoder::enum_devices() {
    std::vector<const char*> names;
    std::string joined;
    AVHWDeviceType t = AV_HWDEVICE_TYPE_NONE;
    // The iterator takes the previous type and returns the next one; AV_HWDEVICE_TYPE_NONE both
    // starts and ends the walk.
    while ((t = av_hwdevice_iterate_types(t)) != AV_HWDEVICE_TYPE_NONE) {
        const char* n = av_hwdevice_get_type_name(t);
        if (n == nullptr) continue;
        names.push_back(n);
        joined += n;
        joined += ",";
    }
    TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"[hw]# available device types: %s\"\n", joined.c_str());
    return names;
}

bool HWDecoder::enable_device(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        const std::vector<const char*> names = enum_devices();
        if (names.empty()) {
            // FFmpeg was built without any device type: nothing to choose.
            TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Device type '%s' is not supported.\"\n", "");
            return false;
        }
        // The pointer outlives the vector because the names are FFmpeg's own static strings.
        name = names.front();
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"[hw]# Use default HWDevice: '%s'\"\n", name);
    }
    const AVHWDeviceType t = av_hwdevice_find_type_by_name(name);
    if (t == AV_HWDEVICE_TYPE_NONE) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Device type '%s' is not supported.\"\n", name);
        enum_devices();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d_.mutex);
        // Names over 31 characters are cut, and the result is terminated in either case.
        std::snprintf(d_.name, sizeof(d_.name), "%s", name);
        // A device of another type is no use any more.
        if (d_.type.load() != t) av_buffer_unref(&d_.device);
        d_.type.store(t);
    }
    return true;
}

// Only contexts allocated from now on are affected. The device and its name stay, so enabling the
// same type again reuses the device.
void HWDecoder::disable() {
    d_.type.store(AV_HWDEVICE_TYPE_NONE);
    TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"disable HWdevice, 用户选择禁用硬件解码器\"\n");
}

AVCodecContext* HWDecoder::hw_codec_alloc_context3(const AVCodec* codec) {
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) return avcodec_alloc_context3(codec);
    // Read once, so the configuration search and the device creation below use the same type even
    // if another thread switches it meanwhile.
    const int type = d_.type.load();
    if (type == AV_HWDEVICE_TYPE_NONE) {
        TOLK_LOG(kTag, tolk::TOLK_DEBUG, "\"type==none, 用户未启用硬件解码\"\n");
        return avcodec_alloc_context3(codec);
    }
    const AVCodecHWConfig* config = nullptr;
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* c = avcodec_get_hw_config(codec, i);
        if (c == nullptr) break;
        // The device is handed over through hw_device_ctx, so a configuration that offers only
        // other methods is passed over even when its device type matches.
        if ((c->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0 && c->device_type == type) {
            config = c;
            break;
        }
    }
    if (config == nullptr) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Decoder '%s' does not support device type '%s'\"\n", codec->name,
                 device_name(&d_).c_str());
        return avcodec_alloc_context3(codec);
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr || config->pix_fmt == AV_PIX_FMT_NONE) return ctx;

    // Kept so that the software fallback below can put back the callback that
    // avcodec_alloc_context3 installed.
    auto* previous_get_format = ctx->get_format;
    ctx->get_format = get_hw_format;
    AVBufferRef* device_ref = nullptr;
    {
        // One device per process, made by the first context that needs it; concurrent probes share it.
        std::lock_guard<std::mutex> lock(d_.mutex);
        if (d_.device == nullptr) {
            // The result is judged by the pointer: on failure it stays null, this context decodes
            // in software and the next one tries again.
            av_hwdevice_ctx_create(&d_.device, static_cast<AVHWDeviceType>(type), nullptr, nullptr, 0);
        }
        // The context gets a reference of its own, so its device survives when enable_device drops
        // the shared one for another type.
        if (d_.device != nullptr) device_ref = av_buffer_ref(d_.device);
    }
    if (device_ref == nullptr) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Failed to create specified HW device. ==> %s\"\n",
                 device_name(&d_).c_str());
        ctx->get_format = previous_get_format;
        return ctx;  // software decoding
    }
    ctx->hw_device_ctx = device_ref;
    // Attached only once the device reference exists, so a context with a record is one that was
    // set up for hardware.
    auto* record = new HWContextRecord;
    record->hw_pix_fmt = config->pix_fmt;
    record->opaque = ctx->opaque;
    ctx->opaque = record;
    return ctx;
}

void HWDecoder::hw_codec_free_context(AVCodecContext** ctx) {
    if (ctx == nullptr || *ctx == nullptr) return;
    // The record has to be fetched and deleted first, because its only pointer lies in the context
    // that is about to be freed.
    HWContextRecord* record = record_of(*ctx);
    if (record != nullptr) {
        (*ctx)->opaque = record->opaque;
        delete record;
    }
    avcodec_free_context(ctx);
}

int HWDecoder::hw_codec_receive_frame(AVCodecContext* ctx, AVFrame* frame) {
    const int r = avcodec_receive_frame(ctx, frame);
    if (r != 0 || ctx->codec_type != AVMEDIA_TYPE_VIDEO) return r;
    // A context set up for hardware keeps converting after disable(): its surfaces are of no use to
    // anyone else.
    HWContextRecord* record = record_of(ctx);
    // Frames already in system memory pass through untouched, as when the decoder settled on a
    // software format.
    if (record == nullptr || record->status.load() == 0 || frame->format != record->hw_pix_fmt) return 0;
    // The exchange from 1 to 2 succeeds for the first hardware frame only, so the log line does
    // not repeat for every frame.
    int expected = 1;
    if (record->status.compare_exchange_strong(expected, 2)) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"[hwdec] device '%s' is OK for '%s'\"\n", device_name(&d_).c_str(),
                 ctx->codec ? ctx->codec->name : "?");
    }
    AVFrame* sw = av_frame_alloc();
    const int t = sw ? av_hwframe_transfer_data(sw, frame, 0) : AVERROR(ENOMEM);
    // The surface is released as well, so on an error the caller gets an empty frame and not one
    // it cannot read.
    if (t < 0) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"[hwdec] error transferring the data to system memory\"\n");
        av_frame_free(&sw);
        av_frame_unref(frame);
        return t;
    }
    // All properties, the packet duration included: the timestamp repair needs it.
    av_frame_copy_props(sw, frame);
    // av_frame_move_ref overwrites its destination without releasing it, so the surface must be
    // let go first or its reference would leak.
    av_frame_unref(frame);
    av_frame_move_ref(frame, sw);
    av_frame_free(&sw);
    return 0;
}

AVPixelFormat get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats) {
    HWContextRecord* record = record_of(ctx);
    if (record == nullptr) return formats ? formats[0] : AV_PIX_FMT_NONE;
    if (formats == nullptr) return AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == record->hw_pix_fmt) return *p;
    }
    // With status 0, hw_codec_receive_frame stops converting and returns this context's frames as
    // they come.
    record->status.store(0);
    TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Failed to get HW surface format. 当前硬解码不支持该像素格式\"\n");
    return formats[0];
}

// Unlike hw_codec_alloc_context3, this replaces p's device on each call and attaches no record.
// Contexts that hold a reference to the old device keep it.
int hw_decoder_init(AVCodecContext* ctx, HWDecoderPrivate* p) {
    std::lock_guard<std::mutex> lock(p->mutex);
    av_buffer_unref(&p->device);
    const int err =
        av_hwdevice_ctx_create(&p->device, static_cast<AVHWDeviceType>(p->type.load()), nullptr, nullptr, 0);
    if (err < 0) {
        // The name is read directly because the mutex is already held here; device_name would lock
        // it again and deadlock.
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"Failed to create specified HW device. ==> %s\"\n", p->name);
        return err;
    }
    // Drops a reference the context may already have, which the assignment would otherwise leak.
    av_buffer_unref(&ctx->hw_device_ctx);
    ctx->hw_device_ctx = av_buffer_ref(p->device);
    return err;
}

bool hw_enable_device(const char* name) {
    return HWDecoder::instance()->enable_device(name);
}
void hw_disable() {
    HWDecoder::instance()->disable();
}
std::vector<const char*> hw_enum_devices() {
    return HWDecoder::instance()->enum_devices();
}

}  // namespace ff
