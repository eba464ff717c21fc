#include "ui/widget/track/painter/edit_slice_painter.h"

#include <QHash>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <utility>

#include "l10n.h"
#include "ui/view_model/picture_file.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/painter/track_console.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "ui/widget/track/painter/waveform_state_manager.h"

namespace cutloom {
namespace {

constexpr QRgb kMissingColor = 0xFFB3B3B7;
const QColor kMarkColor(255, 0, 0, 204);  // red at 80 % opacity
constexpr double kInset = 4;
constexpr double kMarkBorder = 2;
constexpr double kTextMinWidth = 8;     // a slice this wide or narrower shows no text
constexpr double kThumbMinWidth = 4;    // a thumbnail box this wide or narrower is not shown
constexpr int kPictureMaxHeight = 256;  // image slices' pictures are decoded no larger

QColor toColor(const Rgba& rgba) {
    return QColor(rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

// Image slices' pictures, decoded once per path (small: they are drawn at most a row high, though a very wide
// picture stays wide). Kept until the timeline's caches are cleared (a project closes) and never beyond
// kPicturesMostBytes: a picture that would pass it empties the cache first. GUI thread only.
constexpr qsizetype kPicturesMostBytes = 64 * 1024 * 1024;

struct PictureCache {
    QHash<QString, QImage> pictures;
    qsizetype bytes = 0;

    void clear() {
        pictures.clear();
        bytes = 0;
    }
};

PictureCache& pictureCache() {
    static PictureCache cache;
    return cache;
}

// Thumbnails scaled to the size they are drawn at (below), keyed by the source picture's cache key.
std::map<std::pair<qint64, std::pair<int, int>>, QImage>& scaledThumbnails() {
    static std::map<std::pair<qint64, std::pair<int, int>>, QImage> scaled;
    return scaled;
}

QImage pictureOf(const QString& path) {
    PictureCache& cache = pictureCache();
    const auto found = cache.pictures.constFind(path);
    if (found != cache.pictures.cend()) return found.value();
    // Only the height is bounded: the picture is drawn at most a row high, never made a texture.
    const QImage picture =
        PictureFile::read(path, QSize(std::numeric_limits<int>::max(), kPictureMaxHeight)).picture;
    if (cache.bytes + picture.sizeInBytes() > kPicturesMostBytes) cache.clear();
    cache.pictures.insert(path, picture);
    cache.bytes += picture.sizeInBytes();
    return picture;
}

// Thumbnails scaled to the size they are drawn at, in device pixels, shared by every slice of the same
// picture: a smooth scale of the whole picture per slice and paint cost more than the rest of the slice.
// The size follows the row height and the device alone, so zooming keeps them. GUI thread only.
const QImage& scaledThumbnail(const QImage& image, QSize pixels, qreal ratio) {
    constexpr int kMostKept = 256;
    auto& scaled = scaledThumbnails();
    const std::pair<qint64, std::pair<int, int>> key{image.cacheKey(), {pixels.width(), pixels.height()}};
    auto found = scaled.find(key);
    if (found == scaled.end() || found->second.devicePixelRatio() != ratio) {
        if (scaled.size() >= kMostKept) scaled.clear();
        QImage picture = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        found = scaled.insert_or_assign(key, std::move(picture)).first;
    }
    return found->second;
}

// What a slice without any waveform entry draws: no values (the flat line).
std::shared_ptr<const WaveformData> noData() {
    static const auto empty = [] {
        auto data = std::make_shared<WaveformData>();
        data->sampleRate = 44100;
        data->channels = 2;
        return data;
    }();
    return empty;
}

}  // namespace

void EditSlicePainter::clearPictureCaches() {
    pictureCache().clear();
    scaledThumbnails().clear();
}

EditSlicePainter::EditSlicePainter(SlicePaintData paintData, double pixelsPerSecond,
                                   const SlicePainterServices& services, QObject* parent)
    : QObject(parent),
      paintData_(std::move(paintData)),
      pixelsPerSecond_(pixelsPerSecond),
      services_(services) {
    showWaveform_ = services_.viewport && services_.viewport->showWaveform();
    services_.waveforms->setShowwWaveform(showWaveform_);
    if (services_.viewport)
        connect(services_.viewport, &TrackViewportModel::changed, this, &EditSlicePainter::onSwitchWaveform);

    stateManager_ = std::make_unique<WaveformStateManager>(*services_.waveforms);
    thumbnailManager_ = std::make_unique<VideoThumbnailManager>();
    connect(stateManager_.get(), &WaveformStateManager::changed, this, &EditSlicePainter::onWaveformNews);
    connect(thumbnailManager_.get(), &VideoThumbnailManager::changed, this, &EditSlicePainter::repaintNeeded);

    if (paintData_.paintType == PaintType::video && paintData_.isValid && !paintData_.path.isEmpty()) {
        try {
            thumbnailManager_->loadThumbnail(paintData_.path, *services_.thumbnails);
        } catch (const std::exception& e) {
            trackConsoleLine(QStringLiteral("loadThumbnail err:") + QString::fromUtf8(e.what()));
        }
    }
    loadAudio();
    waveform_ = buildWaveform(WaveformBuild::rebuild);
}

EditSlicePainter::~EditSlicePainter() {
    thumbnailManager_->dispose();
    stateManager_->dispose();
}

void EditSlicePainter::rebuild(SlicePaintData paintData, double pixelsPerSecond) {
    // The canvas paints after its build: the managers' news during it ask for no paint of their own, so a
    // canvas that builds while it paints cannot loop.
    const QScopedValueRollback rebuilding(rebuilding_, true);
    paintData_ = std::move(paintData);
    pixelsPerSecond_ = pixelsPerSecond;
    std::optional<WaveformPainter> old = std::move(waveform_);
    waveform_ = buildWaveform(WaveformBuild::rebuild);
    if (!old || !waveform_) {
        waveformDirty_ = true;
        return;
    }
    // The zoom and the kind of data always redraw; beyond that the painter's own rule decides.
    const bool layoutChanged = old->pixelsPerSecond() != waveform_->pixelsPerSecond() ||
                               old->completeness() != waveform_->completeness() ||
                               old->inPointMs() != waveform_->inPointMs() ||
                               old->durationMs() != waveform_->durationMs();
    if (layoutChanged || waveform_->shouldRepaint(*old)) waveformDirty_ = true;
}

void EditSlicePainter::loadAudio() {
    const QString& path = paintData_.path;
    if (!paintData_.mediaInfo || path.isEmpty() || !showWaveform_ || services_.waveforms->hasComplete(path))
        return;
    stateManager_->loadAudio(path);
}

void EditSlicePainter::onSwitchWaveform() {
    // The viewport notifies for scrolling and zooming too; only the switch concerns the painter.
    if (services_.viewport->showWaveform() == showWaveform_) return;
    showWaveform_ = services_.viewport->showWaveform();
    loadAudio();
    waveform_ = buildWaveform(WaveformBuild::refresh);
    waveformDirty_ = true;
    emit repaintNeeded();
}

void EditSlicePainter::onWaveformNews() {
    // Complete data has no repaint source: only the painter of incomplete data follows the values.
    if (waveform_ && waveform_->completeness() == WaveformPainter::Completeness::complete &&
        stateManager_->state() != WaveformState::error)
        return;
    waveform_ = buildWaveform(WaveformBuild::refresh);
    waveformDirty_ = true;
    if (!rebuilding_) emit repaintNeeded();
}

std::optional<WaveformPainter> EditSlicePainter::buildWaveform(WaveformBuild build) {
    const QString& path = paintData_.path;
    std::shared_ptr<const WaveformData> entry =
        path.isEmpty() ? nullptr : services_.waveforms->waveform(path);
    if (build == WaveformBuild::rebuild && (!entry || !entry->isComplete) &&
        stateManager_->state() == WaveformState::finished) {
        loadAudio();
        entry = path.isEmpty() ? nullptr : services_.waveforms->waveform(path);
    }
    if (!showWaveform_) return std::nullopt;
    if (!entry) entry = noData();
    const auto completeness = entry->isComplete ? WaveformPainter::Completeness::complete
                                                : WaveformPainter::Completeness::incomplete;
    return WaveformPainter(std::move(entry), paintData_.offset, paintData_.duration, Qt::white,
                           pixelsPerSecond_, completeness);
}

double EditSlicePainter::thumbnailWidth() const {
    double tw = paintData_.thumbWidth;
    if (tw + kInset > width()) tw = width() - kInset;
    return tw;
}

void EditSlicePainter::paint(QPainter& painter) const {
    const QRectF box(0, 0, width(), height());
    // Over an unclipped painter (a whole layer) the box is the only clip: set and dropped by hand, much
    // cheaper than a save of the whole state per slice. Inside a clip (a partial repaint) the state is saved.
    const SliceClip clip{box, painter.hasClipping() ? SliceClip::Undo::savedState : SliceClip::Undo::byHand};
    if (clip.undo == SliceClip::Undo::savedState) painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    if (paintData_.isValid) {
        painter.fillRect(box, toColor(paintData_.color));
        paintItem(painter, clip);
        paintMarks(painter);
    } else {
        painter.fillRect(box, QColor::fromRgba(kMissingColor));
        paintFileMiss(painter);
    }
    if (clip.undo == SliceClip::Undo::savedState)
        painter.restore();
    else
        painter.setClipping(false);
}

void EditSlicePainter::paintItem(QPainter& painter, const SliceClip& clip) const {
    switch (paintData_.paintType) {
        case PaintType::image:
            paintImageItem(painter, clip);
            return;
        case PaintType::video:
            paintVideoItem(painter, clip);
            return;
        case PaintType::audio:
            paintAudioItem(painter);
            return;
        case PaintType::unknow:
            break;
    }
    paintName(painter, kInset);
}

void EditSlicePainter::paintImageItem(QPainter& painter, const SliceClip& clip) const {
    const double tw = paintData_.path.isEmpty() ? 0 : thumbnailWidth();
    if (tw > kThumbMinWidth) paintThumbnail(painter, clip, pictureOf(paintData_.path), tw);
    paintName(painter, kInset + (tw > kThumbMinWidth ? tw : 1) + kInset);
}

void EditSlicePainter::paintVideoItem(QPainter& painter, const SliceClip& clip) const {
    const double tw = thumbnailWidth();
    if (tw > kThumbMinWidth) {
        // A dropped material's own thumbnail comes first, whatever the reader makes.
        const QImage dropped = VideoThumbnailManager::imageCache().value(paintData_.path);
        if (!dropped.isNull())
            paintThumbnail(painter, clip, dropped, tw);
        else if (thumbnailManager_->thumbnail())
            paintThumbnail(painter, clip, *thumbnailManager_->thumbnail(), tw);
    }
    paintWaveform(painter);
    paintName(painter, (tw > kThumbMinWidth ? tw : 1) + kInset);
}

void EditSlicePainter::paintAudioItem(QPainter& painter) const {
    paintWaveform(painter);
    paintName(painter, kInset);
}

void EditSlicePainter::paintThumbnail(QPainter& painter, const SliceClip& clip, const QImage& image,
                                      double boxWidth) const {
    if (image.isNull() || image.height() <= 0) return;
    const double areaHeight = paintData_.thumbHeight;
    const QRectF area(kInset, (height() - areaHeight) / 2, paintData_.thumbWidth, areaHeight);
    const QRectF box(area.left(), area.top(), boxWidth, areaHeight);
    // Scaled to fit the height, centred in the thumbnail area, cut to the box; drawn from a copy scaled to
    // whole device pixels, on the pixel grid.
    const double scaledWidth = image.width() * areaHeight / image.height();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::lround(scaledWidth * ratio)),
                       static_cast<int>(std::lround(areaHeight * ratio)));
    if (pixels.isEmpty()) return;
    const QImage& scaled = scaledThumbnail(image, pixels, ratio);
    const QPointF topLeft(area.left() + (area.width() - scaledWidth) / 2, area.top());
    if (clip.undo == SliceClip::Undo::savedState) {
        painter.save();
        painter.setClipRect(box & area, Qt::IntersectClip);
        painter.drawImage(topLeft, scaled);
        painter.restore();
        return;
    }
    // The slice's box is the only clip: put back as it was set.
    painter.setClipRect(box & area, Qt::IntersectClip);
    painter.drawImage(topLeft, scaled);
    painter.setClipRect(clip.box, Qt::ReplaceClip);
}

void EditSlicePainter::paintWaveform(QPainter& painter) const {
    if (!waveform_) return;  // switched off: no layer at all
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (pixels.isEmpty()) return;
    if (waveformDirty_ || waveformLayer_.size() != pixels) {
        waveformLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        waveformLayer_.setDevicePixelRatio(ratio);
        waveformLayer_.fill(Qt::transparent);
        QPainter layer(&waveformLayer_);
        waveform_->paint(layer, QSizeF(width(), height()));
        waveformDirty_ = false;
    }
    painter.drawImage(QPointF(0, 0), waveformLayer_);
}

void EditSlicePainter::paintName(QPainter& painter, double left) const {
    if (width() <= kTextMinWidth) return;
    line_.draw(painter, paintData_.name, 12, left, width() - left - kInset, height());
}

void EditSlicePainter::paintMarks(QPainter& painter) const {
    for (const TransitionRect& mark : paintData_.transitionRects) {
        const QRectF rect(mark.rect.left, mark.rect.top, mark.rect.width(), mark.rect.height());
        painter.fillRect(rect, kMarkColor);
        // The side that touches the neighbouring slice has no border; a transition without one has all four.
        const bool joinedLeft = mark.alignment == MarkAlignment::centerLeft && !mark.isSingle;
        const bool joinedRight = mark.alignment == MarkAlignment::centerRight && !mark.isSingle;
        const double border = std::min({kMarkBorder, rect.width(), rect.height()});
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), border), Qt::white);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - border, rect.width(), border), Qt::white);
        if (!joinedLeft) painter.fillRect(QRectF(rect.left(), rect.top(), border, rect.height()), Qt::white);
        if (!joinedRight)
            painter.fillRect(QRectF(rect.right() - border, rect.top(), border, rect.height()), Qt::white);
    }
}

void EditSlicePainter::paintFileMiss(QPainter& painter) const {
    if (width() <= kTextMinWidth) return;
    line_.draw(painter, intl::S::of(this).fileMiss(), 14, kInset, width() - 2 * kInset, height());
}

}  // namespace cutloom
