#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "embedder/task.h"

namespace cutloom {

class EditProject;
class ResourceModel;
struct WorksDocument;

// What was opened.
enum class WorksType { local, archive, versionIsUnsupported };

struct WorksInfo {
    WorksType type = WorksType::local;
    // The project file read; empty when its version is unsupported.
    QString path;
    // Media paths not found or not readable (materials and slices), in reading order, duplicates included.
    QStringList missingFiles;
    // Entries whose values lay beyond what the editor keeps: clamped (adjusted) or left out (dropped); of
    // them, the slices.
    std::int64_t adjustedEntries = 0;
    std::int64_t droppedEntries = 0;
    std::int64_t adjustedSlices = 0;
    std::int64_t droppedSlices = 0;
};

// Opens a project file into a project and its materials, on the thread that owns them.
//
// A file is read whole and parsed before anything is touched: a damaged file, one beyond the counts of a
// project or one whose materials cannot be read raises WorksError (or the material reading's error), and
// the open project and its materials stay exactly as they were. Only when everything is read does the
// loader empty the project and the materials through the thread's undo stack, reset the canvas to the
// file's size, execute everything read as one step and clear the undo history.
class WorksReader {
  public:
    // A flag that stops an opening: set by the calling thread, looked at by the parse (on a thread of its
    // own) every few hundred entries and by the reading between elements.
    using Stop = std::shared_ptr<std::atomic<bool>>;

    // resource: the project's materials; null reads none (the export thread). stop, once set, ends the
    // opening with WorksCancelled, the project untouched; a parse still running is not waited for.
    WorksReader(EditProject& project, ResourceModel* resource, std::function<void(double)> onProgress = {},
                Stop stop = {});

    // By the path's extension, compared exactly: ".clw2" opens the file (loadClw2Works), ".clw" converts and
    // opens it (loadClw1Works); any other gives none. The file is read and
    // parsed on a thread of its own when the calling thread has a loop; a stop set meanwhile ends the wait
    // for it within kStopLatency, and the parse at its next check.
    embedder::Task<std::optional<WorksInfo>> read(QString path);
    embedder::Task<WorksInfo> loadClw2Works(QString path);
    // An older editor's file: converted into a new ".clw2" file beside it, or in folder when one is given
    // (convertLegacyWorks: the conversion's warnings go to warnings), which is then opened; the result's path
    // is the converted file's.
    embedder::Task<WorksInfo> loadClw1Works(QString path, QString folder = {},
                                            QStringList* warnings = nullptr);
    // The same for a text already in memory (the export thread's copy of the open project); path is what
    // the result names and the file whose folder resolves relative media paths (an archived project's
    // media are confined to it).
    embedder::Task<WorksInfo> loadText(std::string text, QString path);

    // How often a stop is looked for while the parse thread runs.
    static constexpr std::chrono::milliseconds kStopLatency{50};

  private:
    embedder::Task<WorksInfo> loadDocument(std::shared_ptr<const WorksDocument> document, QString path);

    EditProject& project_;
    ResourceModel* resource_;
    std::function<void(double)> onProgress_;
    Stop stop_;
};

}  // namespace cutloom
