#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QWidget>

#include "embedder/export.h"
#include "embedder/pixel_buffer.h"
#include "embedder/texture_registrar.h"

namespace embedder {

// A raster widget showing the newest frame of one registered texture, scaled to the widget. It fetches the
// frame on the GUI thread when the registrar says one is available and paints from that immutable buffer, so
// the producer never waits for painting. No OpenGL: no Qt GL context is ever current on the GUI thread.
// GUI thread only. The widget may outlive the registrar (a window destroyed after the engine): it then never
// calls the registrar again. The App still deletes its widgets in its shutdown step (see app_entry.h).
class EMBEDDER_QT_API TextureWidget : public QWidget {
  public:
    TextureWidget(TextureRegistrar& textures, QWidget* parent = nullptr);
    ~TextureWidget() override;

    // 0 shows nothing. Once the registrar is gone, other ids are ignored.
    void setTextureId(std::int64_t id);
    std::int64_t textureId() const { return textureId_; }
    // The frame painted last (null before the first); for callers that inspect what is shown.
    const std::shared_ptr<const PixelBuffer>& currentFrame() const { return frame_; }
    int framesFetched() const { return framesFetched_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void fetchFrame();

    TextureRegistrar& textures_;
    const LifetimeToken texturesAlive_;  // checked before each call to textures_
    std::int64_t textureId_ = 0;
    std::int64_t listenerKey_ = 0;
    std::shared_ptr<const PixelBuffer> frame_;
    QImage image_;  // wraps frame_'s bytes without copying
    int framesFetched_ = 0;
};

}  // namespace embedder
