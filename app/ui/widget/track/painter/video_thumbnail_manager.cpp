/*
 * Carries one video's thumbnail from request to arrival. loadThumbnail turns the state to loading
 * and hands the reader a callback; the answer stores the picture through setThumbnail and ends at
 * done, or at none when there is no picture. Changes are announced through changed() until
 * dispose() sets the flag that the methods share.
 */
#include "ui/widget/track/painter/video_thumbnail_manager.h"

#include <exception>

#include "ui/widget/track/painter/video_thumbnail_reader.h"

namespace cutloom {

VideoThumbnailManager::VideoThumbnailManager(QObject* parent) : QObject(parent) {}

VideoThumbnailManager::~VideoThumbnailManager() {
    dispose();
}

QHash<QString, QImage>& VideoThumbnailManager::imageCache() {
    static QHash<QString, QImage> cache;
    return cache;
}

void VideoThumbnailManager::loadThumbnail(const QString& path, VideoThumbnailReader& reader) {
    if (disposed_) {
        state_ = ThumbnailState::none;
        return;
    }
    // A path the reader has cached is answered inside read(), so the state may already be done
    // when this method returns.
    updateState(ThumbnailState::loading);
    try {
        // Held by the reader until it answers; the manager may be gone or disposed by then.
        reader.read(path, lifetime_.guard([this](std::optional<QImage> thumbnail) {
            if (disposed_) return;
            if (!thumbnail) {
                updateState(ThumbnailState::none);
                return;
            }
            // The picture goes in before the state, so a slot that sees done also finds it.
            setThumbnail(std::move(*thumbnail));
            updateState(ThumbnailState::done);
        }));
    } catch (const std::exception&) {
        if (!disposed_) updateState(ThumbnailState::none);
    }
}

void VideoThumbnailManager::setThumbnail(QImage thumbnail) {
    thumbnail_ = std::move(thumbnail);
    if (!disposed_) emit changed();
}

void VideoThumbnailManager::updateState(ThumbnailState state) {
    if (state == state_) return;
    state_ = state;
    if (!disposed_) emit changed();
}

void VideoThumbnailManager::dispose() {
    thumbnail_.reset();
    disposed_ = true;
}

}  // namespace cutloom
