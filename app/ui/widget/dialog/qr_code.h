#pragma once

#include <QByteArray>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace cutloom {

// A QR code (libqrencode) as a square of dark and light modules, painted with QPainter.
class QrCode {
  public:
    enum class Level { Low, Medium, Quartile, High };

    // The smallest code that holds the bytes at the error-correction level; none when they do not fit.
    static std::optional<QrCode> encode(const QByteArray& data, Level level);

    // Modules per side (21 for version 1, 4 more per version).
    int size() const { return size_; }
    int version() const { return version_; }
    bool isDark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }

    // The light modules the code needs around it on every side.
    static constexpr int kQuietZone = 4;

    // Paints the code on a white square filling the target (its shorter side), with the quiet zone and
    // whole-pixel modules as large as fit, centred. Answers the rectangle the modules cover.
    QRect paint(QPainter& painter, const QRect& target) const;

  private:
    QrCode(int size, int version, std::vector<bool> modules)
        : size_(size), version_(version), modules_(std::move(modules)) {}

    int size_ = 0;
    int version_ = 0;
    std::vector<bool> modules_;  // row by row
};

}  // namespace cutloom
