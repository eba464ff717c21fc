/*
 * Connects one listener to the waveform extraction and keeps its load state. loadAudio registers
 * with the singleton and passes through loading to finished in one call; later values come through
 * onWaveformChanged, which only emits changed(). Signals go through notifyChanged, which is silent
 * once dispose() has run.
 */
#include "ui/widget/track/painter/waveform_state_manager.h"

#include <exception>

#include "ui/widget/track/painter/track_console.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"

namespace cutloom {

WaveformStateManager::WaveformStateManager(WaveformExtractionSingleton& extraction, QObject* parent)
    : QObject(parent), extraction_(extraction) {}

WaveformStateManager::~WaveformStateManager() {
    // Unregisters, so the singleton keeps no pointer to a destroyed listener.
    dispose();
}

void WaveformStateManager::loadAudio(const QString& mediaPath) {
    if (state_ == WaveformState::loading) return;
    if (disposed_) {
        setError(QStringLiteral("WaveformStateManager has been disposed - cannot load audio"));
        return;
    }
    try {
        // Complete data brings no further news, so there is no need to register.
        if (extraction_.hasComplete(mediaPath)) {
            updateState(WaveformState::finished);
            return;
        }
        // Set before registering, because the singleton picks the listeners to tell by this path.
        audioPath_ = mediaPath;
        if (!registered_) {
            extraction_.addListener(this);
            registered_ = true;
        }
        clearError();
        updateState(WaveformState::loading);
        // The signals sent above run slots directly on this thread, and one of them may have
        // disposed the manager.
        if (disposed_)
            setError(QStringLiteral("WaveformStateManager was disposed during loading"));
        else
            updateState(WaveformState::finished);
    } catch (const std::exception& e) {
        if (!disposed_) setError(QStringLiteral("Failed to load audio: ") + QString::fromUtf8(e.what()));
    }
}

void WaveformStateManager::updateState(WaveformState state) {
    if (state == state_) return;
    state_ = state;
    notifyChanged();
}

void WaveformStateManager::setError(const QString& message) {
    if (errorMessage_ == message) return;
    trackConsoleLine(QStringLiteral("WaveformState error: ") + message);
    errorMessage_ = message;
    state_ = WaveformState::error;
    notifyChanged();
}

void WaveformStateManager::clearError() {
    if (!errorMessage_) return;
    errorMessage_.reset();
    // Only an error state falls back to idle; another state stays, though the removed message is
    // still announced.
    if (state_ == WaveformState::error) state_ = WaveformState::idle;
    notifyChanged();
}

void WaveformStateManager::dispose() {
    if (disposed_) return;
    if (registered_) extraction_.removeListener(this);
    registered_ = false;
    disposed_ = true;
}

void WaveformStateManager::onWaveformChanged() {
    notifyChanged();
}

void WaveformStateManager::notifyChanged() {
    // Listeners are released at dispose.
    if (!disposed_) emit changed();
}

}  // namespace cutloom
