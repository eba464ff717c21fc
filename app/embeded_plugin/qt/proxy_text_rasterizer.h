#pragma once

#include "embedder/message_port.h"
#include "embeded_plugin/qt/text_rasterizer.h"

namespace cutloom {

// An export thread's rasterizer: every picture is drawn on the GUI thread through its UiProxy port (the
// port the export thread got in its start message) and decoded here from PNG into RGBA pixels. Made, used
// and destroyed on the export thread; it measures nothing (no text engine here).
class ProxyTextRasterizer final : public TextRasterizer {
  public:
    explicit ProxyTextRasterizer(embedder::SendPort proxyPort) : proxyPort_(std::move(proxyPort)) {}

    embedder::Task<std::optional<TextPicture>> drawText(TextRasterRequest request) override;
    std::optional<TextSize> measureText(const TextMeasureRequest&) const override { return std::nullopt; }

    // PNG bytes as straight-alpha RGBA rows; none when they are not a picture.
    static std::optional<TextPicture> decodePng(const embedder::Bytes& png);

  private:
    embedder::SendPort proxyPort_;
};

}  // namespace cutloom
