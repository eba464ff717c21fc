/*
 * Passes pictures from an engine output to a virtual OnFrame as plain frames of plane pointers.
 * The constructor holds the scene and asks the device for an engine output; Start creates an
 * adapter and attaches it, after which each delivery runs through the adapter into OnFrame. The
 * engine output is given a raw pointer to the adapter, so Stop and the destructor detach before
 * they free it.
 */
#include "graphics/gs_output_raw.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_output_raw.h"
#include "graphics/gs_device.h"
#include "graphics/gs_scene.h"
#include "graphics/logger.h"

// Turns an engine picture into a GsFrame for the output's virtual OnFrame.
class GsOnOutputRaw : public GraphicsOutputRaw::OutputRawCallback {
  public:
    GsOnOutputRaw(GsOutputRaw* output, GraphicsOutputRaw::OutputRawFormat format)
        : OutputRawCallback(format), output_(output) {}

    void OnOutputRawData(const GraphicsFrame& picture, uint64_t pts) override {
        GsFrame frame;
        frame.width = picture.width();
        frame.height = picture.height();
        // Only the plane pointers and strides are copied, not the pixels, so an OnFrame that needs
        // the picture after it returns must copy the data itself.
        for (int i = 0; i < 4; ++i) {
            frame.planes[i] = picture.plane(i);
            frame.strides[i] = static_cast<int32_t>(picture.stride(i));
        }
        frame.format = 1;
        frame.pts = static_cast<int64_t>(pts);
        output_->OnFrame(frame);
    }

  private:
    GsOutputRaw* const output_;
};

namespace {

// 0 for a format raw outputs do not deliver.
int ToOutputRawFormat(GsFormat format) {
    switch (format) {
        case GS_FORMAT_RGBA:
            return GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA;
        case GS_FORMAT_BGRA:
            return GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA;
        case GS_FORMAT_I420:
            return GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420;
        case GS_FORMAT_NV12:
            return GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12;
    }
    return 0;
}

}  // namespace

GsOutputRaw::GsOutputRaw(GsScene* scene, uint32_t width, uint32_t height, GsFormat format, GsDevice* device)
    : scene_(scene), format_(format) {
    // Held before the engine output is created on top of the scene's engine object, and dropped in
    // the destructor only after that output is deleted.
    HoldScene(scene_);
    if (GraphicsDevice* engine = GsDevice::EngineDevice(device))
        engine_output_.reset(engine->CreateOutputRaw(scene_ ? scene_->impl() : nullptr, width, height));
}

GsOutputRaw::~GsOutputRaw() {
    if (engine_output_) engine_output_->Detach();
    engine_output_.reset();
    DropScene(scene_);
    adapter_.reset();
}

bool GsOutputRaw::Start() {
    const int format = ToOutputRawFormat(format_);
    if (format == 0) {
        Logger::default_logger()->Error("[GsOutput] unsupported format");
        return false;
    }
    // A repeated Start reuses the adapter. Its format cannot be stale, because format_ is const.
    if (!adapter_)
        adapter_ =
            std::make_unique<GsOnOutputRaw>(this, static_cast<GraphicsOutputRaw::OutputRawFormat>(format));
    if (!engine_output_) return false;
    // Direct mode is read here, so a SetDirect call made after Start has no effect until the next
    // Start.
    engine_output_->Attach(adapter_.get(), direct_.load());
    return true;
}

void GsOutputRaw::Stop() {
    // The order matters: freeing the adapter first would leave the engine output with a dangling
    // pointer.
    if (engine_output_) engine_output_->Detach();
    adapter_.reset();
}

void GsOutputRaw::OnFrame(const GsFrame& frame) {
    Logger::default_logger()->Debug("Output frame: %lld", static_cast<long long>(frame.pts));
}
