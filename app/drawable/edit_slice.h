#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "drawable/edit_types.h"
#include "embedder/task.h"
#include "embedder/value.h"
#include "nimbic/gs_item.h"

namespace cutloom {

class EditTrack;
class TimelineIndex;

// Interleaved signed 16-bit stereo samples at 44,100 Hz, as the host's audio decoders answer them.
using AudioSamples = embedder::Bytes;

// One item of the timeline: a span of project time [start, start + duration), a selection flag and, for
// everything shown on the canvas, one item of the project's scene. The kinds (video, image, stickers, text,
// audio, transition) derive from it, one file each, and override the virtual operations below; the base is
// also a plain slice of its own (type `unknow`, what `copy` of the base makes).
//
// Slices are shared objects (tracks, change objects and refreshes in flight hold them); identity is pointer
// identity; transitions hold them weakly. A slice belongs to the thread of its project. Make them with
// std::make_shared: the project's refresh keeps the slices it awaits alive through shared_from_this.
class EditSlice : public std::enable_shared_from_this<EditSlice> {
  public:
    // Takes the next place in the calling thread's stacking order (zCounter() + 1).
    EditSlice(std::int64_t duration, std::int64_t start);
    virtual ~EditSlice();
    EditSlice(const EditSlice&) = delete;
    EditSlice& operator=(const EditSlice&) = delete;

    std::int64_t start() const { return start_; }
    // Moves the slice; every kind but a transition keeps its number of frames (edit_time.h), so its length
    // in ms may change by one. A transition keeps its length in ms and starts on the grid time of the frame
    // holding `start` (snapToFrame), as project files keep it.
    void setStart(std::int64_t start);
    std::int64_t duration() const { return duration_; }
    void setDuration(std::int64_t duration);
    std::int64_t end() const { return start_ + duration_; }
    // start <= time < start + duration.
    bool covers(std::int64_t time) const { return start_ <= time && time < end(); }

    bool hover() const { return hover_; }
    void setHover(bool hover) { hover_ = hover; }
    // Mirrored on the scene item, where there is one.
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    // The audio mixer's channel, written by playback and export for slices that carry sound; 0 when none.
    std::int32_t audioChannel() const { return audioChannel_; }
    void setAudioChannel(std::int32_t id) { audioChannel_ = id; }
    // The identifier project files use; empty for new slices and copies.
    const QString& uuid() const { return uuid_; }
    void setUuid(const QString& uuid) { uuid_ = uuid; }

    // The slice's scene item, or null (audio slices have none).
    const nimbic::GsItem* gsItem() const { return item_ ? &*item_ : nullptr; }
    // Stores the item, then gives it the z of the slice's band: a video slice the counter, an image slice or
    // sticker the counter + 1,000,000, a text slice the counter + 2,000,000; other kinds keep the item's z.
    // So subtitles draw above images and stickers, those above videos, and within a band later above earlier.
    void setGsItem(nimbic::GsItem item);
    // The item's z, or -1 without an item; the setter does nothing without an item.
    std::int32_t z() const;
    void setZ(std::int32_t z) const;

    virtual EditSliceType type() const { return EditSliceType::unknow; }
    // A new slice of the same kind and content, unselected, with an empty uuid and (unless its kind says
    // otherwise) a new place in the stacking order. The base copies start and duration.
    virtual std::shared_ptr<EditSlice> copy() const;
    // Brings the slice's item to a project time; may wait for the host's decoders. Base: nothing.
    virtual embedder::Task<void> updateFrame(std::int64_t time);
    // Whether updateFrame(time) may have anything to do now; false lets a refresh skip it and its coroutine
    // (opening a project refreshes thousands of slices). A kind that overrides updateFrame keeps this true
    // or answers it exactly. Base: true.
    virtual bool framePending(std::int64_t /*time*/) const { return true; }
    // Base: the item is visible exactly when start <= time < start + duration; nothing without an item.
    virtual void updateGraphicsVisible(std::int64_t time);
    // The slice's sound for the window [time, time + length) ms, or none. Base: none.
    virtual embedder::Task<std::optional<AudioSamples>> readAudioSamples(std::int64_t time,
                                                                         std::int64_t length);
    // Releases the host decoders the slice holds, waiting for the host. Base: nothing.
    virtual embedder::Task<void> closeDecoder();
    // The same without waiting: the requests are only sent. Base: nothing.
    virtual void closeDecoderAsync() {}
    // Whether the slice's media are present, so that its item may enter the scene. Base: true.
    virtual bool isExists() const { return true; }
    // The media time shown at the slice's start, for the kinds that play media (video, stickers, audio);
    // none for the others, whose setter does nothing.
    virtual std::optional<std::int64_t> offset() const { return std::nullopt; }
    virtual void setOffset(std::int64_t /*offset*/) {}

  protected:
    // The last component of a path, as QFileInfo::fileName() gives it, without the cost of a QFileInfo:
    // thousands of slices are made when a project opens.
    static QString fileNameOf(const QString& path) {
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }

    // For a kind whose picture changes other than through its span (a crop preview set, media re-read): the
    // next cursor refresh of the slice's project visits the slice even when the cursor is elsewhere.
    void requestRefresh();

  private:
    friend class EditTrack;
    friend class TimelineIndex;

    std::int64_t start_;
    std::int64_t duration_;
    bool hover_ = false;
    bool selected_ = false;
    std::int32_t audioChannel_ = 0;
    std::optional<nimbic::GsItem> item_;
    QString uuid_;
    // The index of the project whose track holds the slice (or whose transition list, for transitions);
    // null while the slice is on no track of a project. Set and cleared by that index, which also keeps its
    // bookkeeping of the slice here, so that a refresh needs no look-up in tables as large as the project.
    TimelineIndex* index_ = nullptr;
    struct IndexEntry {
        std::uint64_t order = 0;  // joining order
        bool transition = false;
        bool changed = false;  // to visit at the next refresh
        bool active = false;   // left showing or reading by the last refresh
        bool picked = false;   // already among the visits being planned
        // Positions in the index's changed and active lists while marked, so that leaving is constant time.
        std::size_t changedSlot = 0;
        std::size_t activeSlot = 0;
    } indexEntry_;
    // The track that last took the slice and the slice's position in its list, kept by that track so that
    // finding or removing the slice is constant time; the track checks the position before trusting it.
    const EditTrack* track_ = nullptr;
    std::size_t trackSlot_ = 0;
};

}  // namespace cutloom
