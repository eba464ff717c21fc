/*
 * Draws one row of a font menu: background, icon, the family's name and, for some families, a
 * short sample in that family's own face. The constructor loads the icon and the Chinese fallback
 * family once, and painting reuses them. For each row, paint has runsFor choose the texts and
 * faces, then lays them out from left to right, the sample getting only the width the name leaves.
 */
#include "font_menu_row_painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "cjk_font_family.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kPadding = 8;
constexpr int kIcon = 16;
constexpr int kIconGap = 6;
constexpr int kTextSize = 14;

bool showsNameInDefaultFace(const FontData& font) {
    return font.charSet == FontData::kSymbol || font.familyName == QLatin1String("NumberOnly");
}

// The character class is tested before the name, and an empty result means that the name alone is
// drawn. The leading space keeps the sample apart from the name.
QString sampleOf(const FontData& font) {
    if (font.charSet == FontData::kSimplifiedChinese) return QStringLiteral(" 中文范例");
    if (font.charSet == FontData::kTraditionalChinese) return QStringLiteral(" 中文範例");
    if (showsNameInDefaultFace(font)) return QStringLiteral(" AaBbZz");
    return {};
}

}  // namespace

FontMenuRowPainter::FontMenuRowPainter()
    // The bundle's text picture stands for the text-field icon.
    : icon_(loadControlPicture(QStringLiteral("assets/images/resource/material_text.png"))),
      fallback_(cjkSansFamily()) {}

QFont FontMenuRowPainter::faceOf(const QString& family) const {
    QFont face = QApplication::font();
    // Qt takes glyphs from the first family that has them, so the fallback only fills gaps.
    QStringList families{family};
    if (!fallback_.isEmpty()) families.append(fallback_);
    face.setFamilies(families);
    face.setPixelSize(kTextSize);
    face.setWeight(QFont::Medium);
    return face;
}

FontMenuRowPainter::Runs FontMenuRowPainter::runsFor(const FontData& font) const {
    const QFont own = faceOf(font.familyName);
    return Runs{font.familyName, showsNameInDefaultFace(font) ? faceOf(QApplication::font().family()) : own,
                sampleOf(font), own};
}

void FontMenuRowPainter::paint(QPainter& painter, const QRect& row, const FontData& font,
                               bool hovered) const {
    painter.fillRect(row, QColor::fromRgba(hovered ? control_colors::kBlue : control_colors::kRow));
    const QRect icon(row.left() + kPadding, row.top() + (row.height() - kIcon) / 2, kIcon, kIcon);
    drawPicture(painter, icon, icon_);

    const Runs runs = runsFor(font);
    // With a row from 0 to 199, the icon ends at 23 and the text spans 30 to 191, keeping 8 pixels
    // free.
    QRect text(icon.right() + 1 + kIconGap, row.top(), row.right() - kPadding - icon.right() - kIconGap,
               row.height());
    painter.setPen(hovered ? Qt::white : Qt::black);
    const QFontMetrics nameMetrics(runs.nameFont);
    const int nameWidth = nameMetrics.horizontalAdvance(runs.name);
    painter.setFont(runs.nameFont);
    if (nameWidth > text.width()) {
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         nameMetrics.elidedText(runs.name, Qt::ElideRight, text.width()));
        return;
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, runs.name);
    if (runs.sample.isEmpty()) return;
    // Moving the left edge keeps the right one, so the width shrinks by the name's advance.
    text.setLeft(text.left() + nameWidth);
    const QFontMetrics sampleMetrics(runs.sampleFont);
    painter.setFont(runs.sampleFont);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     sampleMetrics.elidedText(runs.sample, Qt::ElideRight, text.width()));
}

}  // namespace cutloom
