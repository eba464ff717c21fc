#include "qr_code.h"

#include <QPainter>

#include <memory>

#include <qrencode.h>

namespace cutloom {
namespace {

QRecLevel toLibrary(QrCode::Level level) {
    switch (level) {
        case QrCode::Level::Low:
            return QR_ECLEVEL_L;
        case QrCode::Level::Medium:
            return QR_ECLEVEL_M;
        case QrCode::Level::Quartile:
            return QR_ECLEVEL_Q;
        case QrCode::Level::High:
            return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

}  // namespace

std::optional<QrCode> QrCode::encode(const QByteArray& data, Level level) {
    // Byte mode: the text's UTF-8 bytes as they are, never reinterpreted as Kanji or upper-cased.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()),
                          reinterpret_cast<const unsigned char*>(data.constData()), 0, toLibrary(level)),
        &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    const int size = code->width;
    std::vector<bool> modules(static_cast<std::size_t>(size * size));
    // Bit 0 of each byte is the module's colour (1 dark); the other bits describe its role.
    for (int i = 0; i < size * size; ++i)
        modules[static_cast<std::size_t>(i)] = (code->data[i] & 1) != 0;
    return QrCode(size, code->version, std::move(modules));
}

QRect QrCode::paint(QPainter& painter, const QRect& target) const {
    const int side = std::min(target.width(), target.height());
    const QRect ground(target.x() + (target.width() - side) / 2, target.y() + (target.height() - side) / 2,
                       side, side);
    painter.fillRect(ground, Qt::white);
    const int span = size_ + 2 * kQuietZone;
    // Whole pixels per module keep every edge sharp for a camera.
    const int module = std::max(1, side / span);
    const int extent = module * size_;
    const QPoint origin(ground.x() + (side - extent) / 2, ground.y() + (side - extent) / 2);
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            if (isDark(x, y))
                painter.fillRect(QRect(origin.x() + x * module, origin.y() + y * module, module, module),
                                 Qt::black);
        }
    }
    return QRect(origin, QSize(extent, extent));
}

}  // namespace cutloom
