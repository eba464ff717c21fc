/*
 * Fills in a recording's media information by probing its file, and makes copies that take over
 * the audio state of their source.
 */
#include "drawable/edit_record_slice.h"

#include <QtGlobal>
#include <exception>

#include "embeded_plugin/embeded_plugin.h"

namespace cutloom {

EditRecordSlice::EditRecordSlice(std::int64_t duration, const QString& path, std::int64_t start)
    : EditAudioSlice(duration, path, start) {}

EditRecordSlice::~EditRecordSlice() = default;

std::shared_ptr<EditSlice> EditRecordSlice::copy() const {
    auto made = std::make_shared<EditRecordSlice>(duration(), path(), start());
    made->copyAudioFrom(*this);
    return made;
}

embedder::Task<void> EditRecordSlice::loadFile() {
    // Taken before the wait: the slice may be destroyed while the probe runs, and its members must
    // not be touched then.
    const embedder::LifetimeToken alive = lifetime_.token();
    std::optional<MediaInfo> info;
    try {
        info = co_await EmbededPlugin::parseMediaInfo(path().toStdString());
    } catch (const std::exception& e) {
        qWarning("recording %s not probed: %s", qPrintable(path()), e.what());
    }
    if (!alive) co_return;
    // After a failed probe this is empty, so the slice no longer counts as existing once
    // recording_ is cleared.
    setMediaInfo(std::move(info));
    recording_ = false;
}

}  // namespace cutloom
