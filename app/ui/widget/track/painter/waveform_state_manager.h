#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "ui/widget/track/painter/waveform_extract_listener.h"

namespace cutloom {

class WaveformExtractionSingleton;

enum class WaveformState { idle, loading, finished, error };

// One slice painter's wait for the waveform of its media: it registers with the extraction singleton and
// forwards the singleton's news as changed(), which repaints the slice's waveform layer. The state reaches
// finished within loadAudio; the values come later through the notifications. GUI thread only.
class WaveformStateManager : public QObject, public WaveformExtractListener {
    Q_OBJECT

  public:
    explicit WaveformStateManager(WaveformExtractionSingleton& extraction, QObject* parent = nullptr);
    ~WaveformStateManager() override;

    void loadAudio(const QString& mediaPath);
    // Notifies only on a change.
    void updateState(WaveformState state);
    // Prints "WaveformState error: " and the message, stores it and turns to state error; nothing when the
    // message equals the current one.
    void setError(const QString& message);
    // Forgets the error; an error state becomes idle.
    void clearError();
    // Unregisters from the singleton and stops notifying.
    void dispose();

    WaveformState state() const { return state_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    QString audioPath() const override { return audioPath_; }
    bool isDisposed() const override { return disposed_; }
    void onWaveformChanged() override;

  signals:
    void changed();

  private:
    void notifyChanged();

    WaveformExtractionSingleton& extraction_;
    WaveformState state_ = WaveformState::idle;
    std::optional<QString> errorMessage_;
    QString audioPath_;
    bool registered_ = false;
    bool disposed_ = false;
};

}  // namespace cutloom
