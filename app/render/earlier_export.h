#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "embedder/leftover_record.h"

namespace cutloom {

// What an export's output path named before its writer was made (an earlier export the user agreed to
// replace), until the export has ended. The host replaces the path with its finished file also when the
// export then fails on this side, so the earlier file is kept under a second, hidden name in its folder (a
// hard link: no copy, no space), and a failure puts it back. The second name is short and our own
// (".cutloom-<pid>-<n>.earlier", whatever the path's name) and is recorded while it exists
// (embedder::LeftoverRecord), with what the export is doing with it, so that the next start finishes what a
// killed editor began: sweepLeftovers(). The export itself never takes the earlier file from its path
// except while giving it back, so only then does the next start put it back; a path the user emptied
// after the crash stays empty. Where the folder's file system has no hard links, a failure still leaves
// alone an earlier file the writer never replaced (the writer itself failed, e.g. on a full disk).
class EarlierExport {
  public:
    static constexpr const char* kLeftoverKind = "export-earlier";

    // At start, for each second name a killed editor left: when it was giving the earlier file back, that
    // ends (the earlier file back at its path, over the export's failed file if that is still there, never
    // over anything else); otherwise the second name just goes: the path holds the earlier file itself, a
    // finished export the user agreed to, or nothing because the user removed it. Only files of our own
    // second name are touched.
    static void sweepLeftovers();
    // Whether a file name is one of our second names, made by the process `pid`.
    static bool isSecondName(const std::string& name, long pid);

    EarlierExport() = default;
    explicit EarlierExport(const std::string& outputPath);
    // Not ended by discardExport() or keepExport() (the run was dropped): the earlier file goes back.
    ~EarlierExport();
    EarlierExport(const EarlierExport&) = delete;
    EarlierExport& operator=(const EarlierExport&) = delete;
    EarlierExport(EarlierExport&& other) noexcept;
    EarlierExport& operator=(EarlierExport&& other) noexcept;

    // The export failed after its writer was made: the earlier file comes back, or, where none was kept,
    // the file now at the path goes unless it is the earlier one.
    void discardExport();
    // The export finished: its file stands and the second name goes.
    void keepExport();

  private:
    using FileIdentity = std::pair<dev_t, ino_t>;

    bool held() const { return !keptPath_.empty(); }
    // Moves the earlier file back over whatever the path names now; false when it could not (the record
    // then stays, saying so, for the next start).
    bool restore();

    std::string outputPath_;
    std::optional<FileIdentity> earlier_;  // the file the path named at the start, by device and inode
    std::string keptPath_;                 // its second name; empty: none kept
    embedder::LeftoverRecord leftover_;    // the second name's record, while it exists
};

}  // namespace cutloom
