#pragma once

#include <string>

namespace cutloom {

// The file an export is about to replace, kept under a second, hidden name in its folder (a hard link: no
// copy, no space) until the export has ended. The host replaces the output path with its finished file
// also when the export then fails on this side, so a failure puts the earlier file back; a success lets the
// second name go. Where the folder's file system has no hard links nothing is kept.
class EarlierExport {
  public:
    EarlierExport() = default;
    explicit EarlierExport(const std::string& outputPath);
    // Not ended by restore() or release() (the run was dropped): the earlier file goes back.
    ~EarlierExport();
    EarlierExport(const EarlierExport&) = delete;
    EarlierExport& operator=(const EarlierExport&) = delete;
    EarlierExport(EarlierExport&& other) noexcept;
    EarlierExport& operator=(EarlierExport&& other) noexcept;

    bool held() const { return !keptPath_.empty(); }
    // Moves the earlier file back over whatever the output path names now; false when it could not.
    bool restore();
    // Removes the second name: the output path's new file stands.
    void release();

  private:
    std::string outputPath_;
    std::string keptPath_;
};

}  // namespace cutloom
