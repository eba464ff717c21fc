#pragma once

#include <array>
#include <memory>

#include <QObject>

namespace cutloom {

class EditSlice;

// The shared view state of the track area: the zoom level and the ruler geometry it gives, the scroll
// offsets, the snapping and waveform switches, whether Control is held, the slice whose property panel is
// open and the slice copied for pasting. One for the application; UI thread only.
class TrackViewportModel : public QObject {
    Q_OBJECT

  public:
    // Frames (at 30 per second) per major ruler tick and minor ticks per major tick, by ruler row.
    static constexpr std::array<int, 16> kMajorTickFrames{
        5, 10, 15, 30, 90, 150, 450, 900, 1800, 5400, 9000, 18000, 54000, 108000, 324000, 540000};
    static constexpr std::array<int, 16> kMinorTickCounts{5, 5, 5, 8, 8, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

    // Zoom level 11: 25.6 pixels per second, ticks of 56.25 frames and 48 pixels, 8 ticks per major tick.
    explicit TrackViewportModel(QObject* parent = nullptr);

    // The zoom level, held within 0 to 24 by its users (higher shows less time). Setting it recomputes the
    // ruler and notifies.
    double trackScale() const { return trackScale_; }
    void setTrackScale(double level);
    // Recomputes the ruler fields for a level without notifying (and without storing the level).
    void scaleChange(double level);

    double pixelsPerSecond() const { return pixelsPerSecond_; }
    double framesPerTick() const { return framesPerTick_; }
    double tickWidth() const { return tickWidth_; }
    int ticksPerMajor() const { return ticksPerMajor_; }

    // Scroll offsets of the track area in pixels; the setters notify.
    double offsetX() const { return offsetX_; }
    void setOffsetX(double offset);
    double offsetY() const { return offsetY_; }
    void setOffsetY(double offset);

    // The slice whose property panel is open (null: none); the setter notifies.
    const std::shared_ptr<EditSlice>& editingSlice() const { return editingSlice_; }
    void setEditingSlice(std::shared_ptr<EditSlice> slice);

    // Assigned directly by their users, which notify (notifyChanged) where the change must show.
    bool autoAlignment() const { return autoAlignment_; }
    void setAutoAlignment(bool on) { autoAlignment_ = on; }
    bool isCtrlPressed() const { return ctrlPressed_; }
    void setCtrlPressed(bool pressed) { ctrlPressed_ = pressed; }
    bool showWaveform() const { return showWaveform_; }
    void setShowWaveform(bool on) { showWaveform_ = on; }
    // Copied with C, pasted at the cursor with V; kept even when the slice is deleted meanwhile.
    const std::shared_ptr<EditSlice>& copiedSlice() const { return copiedSlice_; }
    void setCopiedSlice(std::shared_ptr<EditSlice> slice) { copiedSlice_ = std::move(slice); }
    void notifyChanged() { emit changed(); }

  signals:
    void changed();

  private:
    double trackScale_ = 11;
    double pixelsPerSecond_ = 0;
    double offsetX_ = 0;
    double offsetY_ = 0;
    double framesPerTick_ = 0;
    double tickWidth_ = 0;
    int ticksPerMajor_ = 0;
    bool autoAlignment_ = false;
    bool ctrlPressed_ = false;
    bool showWaveform_ = false;
    std::shared_ptr<EditSlice> editingSlice_;
    std::shared_ptr<EditSlice> copiedSlice_;
};

}  // namespace cutloom
