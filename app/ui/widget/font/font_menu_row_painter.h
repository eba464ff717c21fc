#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "ui/view_model/font_data.h"

class QPainter;
class QRect;

namespace cutloom {

// Paints a row of the font selector's list: a light grey ground (blue while hovered), a 16 px text icon at
// the left, then one line at 14 px, weight 500, black (white while hovered), cut with an ellipsis. The line
// is two runs: the family's name in its own face (in the default face for a symbol font or "NumberOnly", so
// that the name stays readable), then a sample in the family's face: " 中文范例" for simplified Chinese,
// " 中文範例" for traditional Chinese, " AaBbZz" for a symbol font or "NumberOnly", nothing otherwise. Both
// runs fall back to the CJK sans family for characters their face lacks. GUI thread only.
class FontMenuRowPainter {
  public:
    struct Runs {
        QString name;
        QFont nameFont;
        QString sample;
        QFont sampleFont;
    };

    FontMenuRowPainter();

    Runs runsFor(const FontData& font) const;
    void paint(QPainter& painter, const QRect& row, const FontData& font, bool hovered) const;

  private:
    QFont faceOf(const QString& family) const;

    QImage icon_;
    QString fallback_;
};

}  // namespace cutloom
