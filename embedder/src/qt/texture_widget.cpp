/*
 * Paints the newest frame of one registered texture. A frame notification leads to fetchFrame,
 * which keeps the buffer and requests a repaint; paintEvent then draws it. The registrar may die
 * before the widget, so its lifetime token is checked before it is used to change textures.
 */
#include "embedder/qt/texture_widget.h"

#include <QPaintEvent>
#include <QPainter>

namespace embedder {

TextureWidget::TextureWidget(TextureRegistrar& textures, QWidget* parent)
    : QWidget(parent), textures_(textures), texturesAlive_(textures.lifetimeToken()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TextureWidget::~TextureWidget() {
    // Removes the listener, whose callback captures this widget.
    setTextureId(0);
}

void TextureWidget::setTextureId(std::int64_t id) {
    const bool registrarAlive = texturesAlive_.alive();
    const std::int64_t listenerKey = std::exchange(listenerKey_, 0);
    if (listenerKey != 0 && registrarAlive) textures_.removeFrameListener(listenerKey);
    // With the registrar gone a new texture cannot be shown, but id 0 still clears the picture.
    if (!registrarAlive && id != 0) return;
    textureId_ = id;
    frame_.reset();
    image_ = QImage();
    if (id != 0) {
        listenerKey_ = textures_.addFrameListener(id, [this] { fetchFrame(); });
        // The listener reports only later frames, so one that is already there is fetched now.
        fetchFrame();
    }
    update();
}

void TextureWidget::fetchFrame() {
    std::shared_ptr<PixelBufferTexture> texture = textures_.texture(textureId_);
    if (!texture) return;
    std::shared_ptr<const PixelBuffer> frame = texture->copyPixelBuffer();
    if (!frame || frame == frame_) return;
    // The last row needs no padding: width 2, height 3 and stride 12 need 12 * 2 + 8 = 32 bytes.
    const bool fits = frame->width > 0 && frame->height > 0 && frame->stride >= frame->width * 4 &&
                      frame->bytes.size() >= static_cast<std::size_t>(frame->stride) * (frame->height - 1) +
                                                 static_cast<std::size_t>(frame->width) * 4;
    if (!fits) return;  // a malformed buffer is never painted
    ++framesFetched_;
    frame_ = std::move(frame);
    // ARGB32 is B, G, R, A in memory on little-endian machines: the buffer's layout, painted without a copy.
    image_ =
        QImage(frame_->bytes.data(), frame_->width, frame_->height, frame_->stride, QImage::Format_ARGB32);
    update();
}

void TextureWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (image_.isNull()) return;
    painter.drawImage(rect(), image_);
}

}  // namespace embedder
