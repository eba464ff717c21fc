#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QObject>
#include <QRectF>

#include "ui/widget/track/logic/slice_paint_data.h"
#include "ui/widget/track/painter/elided_line.h"
#include "ui/widget/track/painter/slice_painter_services.h"
#include "ui/widget/track/painter/waveform_painter.h"

class QPainter;

namespace cutloom {

class VideoThumbnailManager;
class WaveformStateManager;

// Draws one slice the timeline canvas shows: its colour (grey with "File Miss" when its media are missing),
// what it holds (thumbnail, waveform, name by kind) and the red marks of its transitions. It keeps one
// waveform state manager and one thumbnail manager for its whole life; the thumbnail is asked for once, at
// creation, for the slice it was made for. The waveform is drawn on a layer of its own that complete data
// repaints only when the in-point, the duration or the data change, and incomplete data whenever values
// arrive.
//
// GUI thread only. Its parent chain must reach a localization scope (the missing-media text).
class EditSlicePainter : public QObject {
    Q_OBJECT

  public:
    EditSlicePainter(SlicePaintData paintData, double pixelsPerSecond, const SlicePainterServices& services,
                     QObject* parent);
    // Disposes both managers.
    ~EditSlicePainter() override;

    // Forgets the pictures of image slices and the scaled thumbnails every painter shares (part of clearing
    // the timeline's caches when a project closes: its files may change before the next one shows them).
    static void clearPictureCaches();

    // A rebuild of the canvas: the slice's new record and zoom.
    void rebuild(SlicePaintData paintData, double pixelsPerSecond);
    // Paints the slice into (0, 0, width, height) of the painter's current coordinates.
    void paint(QPainter& painter) const;

    const SlicePaintData& paintData() const { return paintData_; }
    double width() const { return paintData_.rect.width(); }
    double height() const { return paintData_.rect.height(); }
    const WaveformStateManager& waveformState() const { return *stateManager_; }
    const VideoThumbnailManager& thumbnailManager() const { return *thumbnailManager_; }

  signals:
    // A manager's news or the waveform switch changed what the slice shows: paint again (no rebuild needed).
    void repaintNeeded();

  private:
    void loadAudio();
    void onSwitchWaveform();
    // A rebuild asks for the waveform again when it is still incomplete; a manager's news only refreshes.
    enum class WaveformBuild { rebuild, refresh };
    // The waveform layer's painter for the current record and data; none while waveforms are off.
    std::optional<WaveformPainter> buildWaveform(WaveformBuild build);
    void onWaveformNews();

    // The clip of one paint to the slice's box, and how it is undone at the end.
    struct SliceClip {
        enum class Undo { byHand, savedState };
        QRectF box;
        Undo undo;
    };
    void paintItem(QPainter& painter, const SliceClip& clip) const;
    void paintImageItem(QPainter& painter, const SliceClip& clip) const;
    void paintVideoItem(QPainter& painter, const SliceClip& clip) const;
    void paintAudioItem(QPainter& painter) const;
    void paintWaveform(QPainter& painter) const;
    void paintThumbnail(QPainter& painter, const SliceClip& clip, const QImage& image, double boxWidth) const;
    void paintName(QPainter& painter, double left) const;
    void paintMarks(QPainter& painter) const;
    void paintFileMiss(QPainter& painter) const;
    // The thumbnail box's width: thumbWidth, cut to width - 4 when it does not fit.
    double thumbnailWidth() const;

    SlicePaintData paintData_;
    double pixelsPerSecond_;
    SlicePainterServices services_;
    bool showWaveform_ = false;
    std::unique_ptr<WaveformStateManager> stateManager_;
    std::unique_ptr<VideoThumbnailManager> thumbnailManager_;
    std::optional<WaveformPainter> waveform_;
    // The waveform layer as last drawn, at the device's pixel ratio; redrawn when dirty or resized.
    mutable QImage waveformLayer_;
    mutable bool waveformDirty_ = true;
    // The name or the missing-media text, shaped when it, the width or the device last changed.
    mutable ElidedLine line_;
    bool rebuilding_ = false;
};

}  // namespace cutloom
