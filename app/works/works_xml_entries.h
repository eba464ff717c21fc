#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "works/works_document.h"
#include "works/works_error.h"
#include "works/works_xml_fields.h"

// The reading of one ".clw2" entry from its fields, shared by the reader of the writer's own form and the
// general XML reader, so that both read every value alike.
namespace cutloom::works_xml {

[[noreturn]] void fail(const std::string& message);

// Entries of one kind, counted against their limit. Every few hundred entries the stop flag is looked at
// (set by the thread that waits for the parse, read by the parsing thread): set, the parse ends with
// WorksCancelled.
class Counter {
  public:
    Counter(std::int64_t limit, const char* what, const std::atomic<bool>* stop)
        : limit_(limit), what_(what), stop_(stop) {}
    void count() {
        if (++count_ > limit_) fail(std::string("more ") + what_ + " than a project holds");
        if ((count_ & kStopEvery) == 0 && stop_ != nullptr && stop_->load(std::memory_order_relaxed))
            throw WorksCancelled();
    }

  private:
    static constexpr std::int64_t kStopEvery = 255;
    std::int64_t limit_;
    const char* what_;
    const std::atomic<bool>* stop_;
    std::int64_t count_ = 0;
};

// Slices of one file mostly name a few media files: equal texts in a row share one string (and its memory
// in the model) instead of each decoding its own.
class SharedText {
  public:
    std::optional<QString> of(const std::optional<std::string_view>& text);

  private:
    // A copy: the text may be one an entry's fields made (unescaped or joined), gone with that entry.
    std::optional<std::string> last_;
    QString value_;
};

// What one read keeps across entries. stop: none, or the flag that ends the parse (it outlives the reading).
struct Reading {
    explicit Reading(const std::atomic<bool>* stop = nullptr)
        : materials(WorksLimits::kMaxMaterials, "materials", stop),
          tracks(WorksLimits::kMaxTracks, "tracks", stop),
          slices(WorksLimits::kMaxSlices, "slices", stop),
          transitions(WorksLimits::kMaxTransitions, "transitions", stop) {}
    Counter materials;
    Counter tracks;
    Counter slices;
    Counter transitions;
    SharedText paths;
    SharedText names;
};

// Each reads one entry into the document or skips it by the format's rules; a value beyond the limits is
// clamped to them, or leaves its entry out, and counted in the repairs. Counting entries is the caller's.
void readScene(const WorksXmlFields& fields, WorksDocument& document);
void readMaterial(const WorksXmlFields& fields, WorksDocument& document);
void readSlice(const WorksXmlFields& fields, WorksTrack& track, Reading& reading, WorksRepairs& repairs);
void readTransition(const WorksXmlFields& fields, WorksDocument& document);
// A track from its classify element's attributes (none when missing), or none to skip it.
std::optional<WorksTrack> trackOf(std::optional<std::string_view> type, std::optional<std::string_view> row);
// Puts the tracks in the order to apply (by row, stable).
void sortTracks(WorksDocument& document);

}  // namespace cutloom::works_xml
