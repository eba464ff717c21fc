#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embedder/export.h"

namespace embedder {

// A file this process makes beside the user's files and removes again before it ends (an export's temporary
// file, a second name of a file an export may replace), recorded while it exists. The record lies in a
// folder of its own (the state folder's "Cutloom/leftovers") and names its process by id and start time, a
// kind and the paths; a process killed before it removed its files leaves the record, so that the next start
// can find exactly those files, and only once their process no longer runs. Records are written whole (a
// temporary name renamed), so a crash while recording leaves no half record.
//
// Any thread; the folder is the only shared state, and every record is its own file.
class EMBEDDER_API LeftoverRecord {
  public:
    LeftoverRecord() = default;
    // Records the paths under the kind for this process. Where the record cannot be written the files
    // still work; only a crash would then leave them unfound (the failure is on standard error).
    LeftoverRecord(std::string_view kind, const std::vector<std::string>& paths);
    // Removes the record, never the files.
    ~LeftoverRecord();
    LeftoverRecord(LeftoverRecord&& other) noexcept;
    LeftoverRecord& operator=(LeftoverRecord&& other) noexcept;
    LeftoverRecord(const LeftoverRecord&) = delete;
    LeftoverRecord& operator=(const LeftoverRecord&) = delete;

    bool recorded() const { return !record_.empty(); }
    // Replaces the paths of the record held, whole: a crash leaves the old record or the new one, never
    // neither (a temporary name renamed over it). False, the old record kept, when it cannot be written or
    // none is held.
    bool rewrite(const std::vector<std::string>& paths);
    // The files stay past this process (they could not be put right): the record stays for the next start.
    void leave() { record_.clear(); }

    // The folder of records: $XDG_STATE_HOME (when absolute) or ~/.local/state, then "Cutloom/leftovers".
    static std::filesystem::path folder();
    // Every record of the kind whose process no longer runs (no process of its id, or one started at
    // another time): `handle` gets its paths, then the record goes. Records of running processes, of other
    // kinds and records being written stay. Returns how many records were handled.
    static int sweep(std::string_view kind,
                     const std::function<void(const std::vector<std::string>&)>& handle);

    // Whether the process of that id is the one that started at that time (clock ticks since boot, the
    // 22nd field of /proc/<pid>/stat).
    static bool isRunning(long pid, unsigned long long startTime);
    // This process's start time in that clock.
    static unsigned long long ownStartTime();

  private:
    std::filesystem::path record_;
    std::string kind_;
};

}  // namespace embedder
