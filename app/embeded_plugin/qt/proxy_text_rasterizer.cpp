#include "embeded_plugin/qt/proxy_text_rasterizer.h"

#include <QImage>

#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/ui_proxy.h"

namespace cutloom {

embedder::Task<std::optional<TextPicture>> ProxyTextRasterizer::drawText(TextRasterRequest request) {
    // The port is copied into the call: the request survives this rasterizer.
    const std::optional<embedder::Bytes> png =
        co_await UiProxy::drawTextToImageProxy(proxyPort_, std::move(request));
    if (!png) co_return std::nullopt;
    co_return decodePng(*png);
}

std::optional<TextPicture> ProxyTextRasterizer::decodePng(const embedder::Bytes& png) {
    // QImage is reentrant: decoding off the GUI thread is safe.
    QImage image;
    if (!image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) return std::nullopt;
    TextPicture picture = LocalTextPainter::toPicture(image);
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    return picture;
}

}  // namespace cutloom
