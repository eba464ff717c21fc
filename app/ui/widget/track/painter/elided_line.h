#pragma once

#include <memory>

#include <QFont>
#include <QString>

class QPainter;
class QTextLayout;

namespace cutloom {

// One line of white text cut with an ellipsis, as a slice shows its name: elided and shaped once, then drawn
// from the kept layout until the text, the application's font, the font size, the width or the device's
// resolution changes. It puts the glyphs where QPainter::drawText with AlignLeft | AlignVCenter |
// TextSingleLine | TextDontClip would, so a cached line draws the same pixels as a fresh one. GUI thread
// only.
class ElidedLine {
  public:
    ElidedLine();
    ~ElidedLine();
    ElidedLine(const ElidedLine&) = delete;
    ElidedLine& operator=(const ElidedLine&) = delete;

    // The text from left, cut at width, centred vertically in height; nothing when width <= 0 or no text.
    void draw(QPainter& painter, const QString& text, int pixelSize, double left, double width,
              double height);

  private:
    void prepare(QPainter& painter, const QString& text, int pixelSize, double width);

    QFont base_;
    QString text_;
    int pixelSize_ = 0;
    double width_ = -1;
    int dpiX_ = 0;
    int dpiY_ = 0;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    std::unique_ptr<QTextLayout> layout_;  // one line, at (0, 0)
    double lineHeight_ = 0;
};

}  // namespace cutloom
