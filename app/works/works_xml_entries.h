#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "works/works_document.h"
#include "works/works_xml_fields.h"

// The reading of one ".clw2" entry from its fields, shared by the reader of the writer's own form and the
// general XML reader, so that both read every value alike.
namespace cutloom::works_xml {

[[noreturn]] void fail(const std::string& message);

// Entries of one kind, counted against their limit.
class Counter {
  public:
    Counter(std::int64_t limit, const char* what) : limit_(limit), what_(what) {}
    void count() {
        if (++count_ > limit_) fail(std::string("more ") + what_ + " than a project holds");
    }

  private:
    std::int64_t limit_;
    const char* what_;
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

// What one read keeps across entries.
struct Reading {
    Counter materials{WorksLimits::kMaxMaterials, "materials"};
    Counter tracks{WorksLimits::kMaxTracks, "tracks"};
    Counter slices{WorksLimits::kMaxSlices, "slices"};
    Counter transitions{WorksLimits::kMaxTransitions, "transitions"};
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
