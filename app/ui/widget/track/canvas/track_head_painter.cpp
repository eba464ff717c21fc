/*
 * Draws the head column in one pass over the rows of a TrackHeadLayout. paint sets the label font
 * once and then, row by row, places lines, arrow, label, icon and button at fixed offsets from the
 * row's centre or the column's right edge. The offsets have to agree with the hit boxes of
 * TrackHeadLayout::findTrackAtPos, because the painter does no hit testing itself. trackText and
 * iconPath turn a track type into its label and its asset path, the latter for the widget that
 * loads the icons.
 */
#include "ui/widget/track/canvas/track_head_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "l10n.h"
#include "ui/widget/track/canvas/track_head_layout.h"

namespace cutloom {

namespace {

const QColor kLine(0xF1, 0xF1, 0xF1);
const QColor kArrowHovered(0x55, 0xD3, 0xF9);
const QColor kArrowUnfolded(0x40, 0x40, 0x40);
const QColor kArrowFolded(0xA6, 0xA6, 0xA6);
constexpr double kArrowStroke = 1.5;
constexpr double kLabelShift = 12;  // labels centre on W/2 + 12
constexpr int kLabelPixels = 12;

// The chevron points right when folded and down when unfolded. Both shapes stay within the arrow's
// hit box (0 <= x < 20, 12 px either side of the centre), so a moved point must stay there too.
void paintArrow(QPainter& painter, const HeadRow& row, bool folded) {
    const double e = row.centre;
    QPainterPath chevron;
    if (folded) {
        chevron.moveTo(8, e - 4);
        chevron.lineTo(12, e);
        chevron.lineTo(8, e + 4);
    } else {
        chevron.moveTo(7, e);
        chevron.lineTo(11, e + 4);
        chevron.lineTo(15, e);
    }
    // Hover wins over the fold state, so a lit arrow has one colour whether folded or not.
    const QColor colour = row.track->hover() ? kArrowHovered : folded ? kArrowFolded : kArrowUnfolded;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(chevron, QPen(colour, kArrowStroke));
    // Switched off again because the separator lines and button bars that follow use the same
    // painter.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Measures with the painter's current font, so paint must set the label font before the first
// call. The box is exactly as large as the text and centred on the given point.
void paintLabel(QPainter& painter, const QString& text, double centreX, double centreY) {
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    painter.setPen(Qt::black);
    painter.drawText(QRectF(centreX - width / 2, centreY - height / 2, width, height), Qt::AlignCenter, text);
}

}  // namespace

void TrackHeadPainter::paint(QPainter& painter, const TrackHeadLayout& layout, const EditProject& project,
                             const Icons& icons, const intl::S& texts) {
    // Font, pen and render hints change below; the matching restore hands the painter back as it
    // came.
    painter.save();
    const double w = layout.width();
    QFont font = painter.font();
    font.setPixelSize(kLabelPixels);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.fillRect(QRectF(0, 0, w, 1), kLine);
    for (const HeadRow& row : layout.rows()) {
        const EditTrack& track = *row.track;
        const double e = row.centre;
        painter.fillRect(QRectF(0, row.bottom, w, 1), kLine);
        if (row.foldArrow) paintArrow(painter, row, project.isFolded(track.type()));
        // In a column 128 px wide the label centres on x = 76, which leaves room for the icon at
        // 31 to 49.
        paintLabel(painter, trackText(texts, track.type()), w / 2 + kLabelShift, e);
        if (track.isDefault()) {
            // A type without an icon is no error: the row keeps its label and button.
            const auto icon = icons.find(track.type());
            if (icon != icons.end()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRectF(31, e - 9, 18, 18), icon->second);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
            // Both bars of the plus centre on (w - 18, e + 0.7): this one spans e - 5.3 to e +
            // 6.7, the next e to e + 1.4. Move them together.
            painter.fillRect(QRectF(QPointF(w - 18.7, e - 5.3), QPointF(w - 17.3, e + 6.7)), Qt::black);
            painter.fillRect(QRectF(QPointF(w - 24, e), QPointF(w - 12, e + 1.4)), Qt::black);
        } else {
            painter.fillRect(QRectF(QPointF(w - 24, e), QPointF(w - 12, e + 1.6)), Qt::black);
        }
    }
    painter.restore();
}

QString TrackHeadPainter::trackText(const intl::S& texts, EditTrackType type) {
    switch (type) {
        case EditTrackType::video:
            return texts.video();
        case EditTrackType::image:
            return texts.image();
        case EditTrackType::music:
            return texts.music();
        case EditTrackType::audio:
            return texts.dub();
        case EditTrackType::text:
            return texts.subtitle();
        case EditTrackType::unknow:
            break;
    }
    return {};
}

// The paths must match the bundled file names letter for letter: TrackHeadWidget::loadIcons passes
// them on unchanged and gives up at the first that throws.
QString TrackHeadPainter::iconPath(EditTrackType type) {
    switch (type) {
        case EditTrackType::video:
            return QStringLiteral("assets/images/track/timeline_vedio.png");
        case EditTrackType::image:
            return QStringLiteral("assets/images/track/timeline_image.png");
        case EditTrackType::music:
            return QStringLiteral("assets/images/track/timeline_music.png");
        case EditTrackType::audio:
            return QStringLiteral("assets/images/track/timeline_audio.png");
        case EditTrackType::text:
            return QStringLiteral("assets/images/track/timeline_subtitle.png");
        case EditTrackType::unknow:
            break;
    }
    return {};
}

}  // namespace cutloom
