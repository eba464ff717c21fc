#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "embedder/task.h"
#include "works/archive_source.h"
#include "works/works_document.h"

namespace cutloom {

class EditMaterialData;
class EditProject;
class EditSlice;
class ResourceModel;

// Writes the open project as a ".clw2" document: the canvas size, every material of the project (the whole
// list, whatever the material page shows), the tracks of each kind in list order with their slices, and the
// transitions. One writer per save or export hand-off, on the project's thread; the document is built in
// one pass, so the project cannot change meanwhile.
//
// Writing gives every slice without an identifier a new one ("{" + a version-4 UUID + "}"), stored in the
// slice, so later saves and the transitions that refer to it keep it. Nothing else of the project changes.
class WorksWriter {
  public:
    // resource: the project's materials; null writes an empty material list.
    WorksWriter(EditProject& project, const ResourceModel* resource);

    // The document of the project as it stands.
    WorksDocument document();
    // Its text (UTF-8): what a save writes and what the export thread reads its own project from. Raises
    // WorksError for a font family holding "," (which the format could not read back).
    std::string writeToString();
    // Saves the text to path: the file holds the old project or the whole new one, never a part (see
    // saveWorksFile). Raises WorksError; the file is then untouched.
    void write(const QString& path);

    // An archived copy of the project: the document for the project file path with the root attribute
    // "Archived" "1" and every media path rewritten to "resource/" + a file name, and the copies that make
    // those paths true, in the order of first use. A file already inside the archive's "resource" folder
    // keeps its place and is not copied; any other file gets its own name there: its file name, or name + 1,
    // 2, ... before the extension when another file of this archive or a file already in the folder has that
    // name, so that no copy ever stands for a different file. Only files judged copyable for every use the
    // project makes of them are copied (see ArchiveSource); every other path stays in the document as the
    // project holds it, and is listed in leftOut.
    struct Copy {
        QString source;
        QString destination;
        ArchiveSource::Identity identity;  // the file judged: a copy takes it or nothing
    };
    struct Archive {
        QString path;
        QString resourceFolder;
        std::string text;
        std::vector<Copy> copies;
        QStringList leftOut;  // in the order of first use, each once
    };
    // Every file the project names as a medium, absolute, once per path and kind, but those already inside
    // the "resource" folder of the archive at path: what is judged before that archive's document is built.
    std::vector<ArchiveSource::Named> archiveSources(const QString& path);
    // The archive for path, copying what judged found copyable. Sources of the project that judged did not
    // see (the project changed since) are left out.
    Archive archiveDocument(const QString& path, const std::vector<ArchiveSource::Judged>& judged);
    // The sources judged, then archiveDocument, then: the "resource" folder made beside the file (its parent
    // must exist), the text saved, progress 0.3, then each copy in turn (see copyArchiveFiles). Raises
    // WorksError; what was written and copied before a failure stays. The project and its materials must
    // outlive the task; it ends with the archive, its leftOut naming the files that changed since judged too.
    embedder::Task<Archive> archive(QString path, std::function<void(double)> onProgress = {});
    // Copies the files of an archive: for the k-th of n, progress 0.3 + 0.7 k / n (at most 0.99), then the
    // copy, unless the source is no longer the file judged (changed, replaced or gone: skipped and answered)
    // or the destination exists (left as it is). Each copy goes to a temporary name and is renamed when
    // whole, so a failed copy never leaves a partial file under the final name. Plain file work: any thread
    // may run it. Raises WorksError when a copy cannot be written.
    static QStringList copyArchiveFiles(const Archive& archive,
                                        const std::function<void(double)>& onProgress = {});

  private:
    // Where a media path is written: unchanged, or its archive path while an archive is built (when the
    // file is copyable for this kind of use); noted while the sources are collected.
    QString mediaPath(const QString& path, ArchiveSource::Kind kind);
    QString archivePath(const QString& source, const ArchiveSource::Identity& identity);
    WorksSlice sliceRecord(EditSlice& slice);
    WorksMaterial materialRecord(const EditMaterialData& material);

    EditProject& project_;
    const ResourceModel* resource_;
    // Set while an archive is built.
    Archive* archive_ = nullptr;
    std::set<QString> archiveTaken_;  // destinations of this archive, and files already in its folder
    // What the archive may copy, by path and kind; a path refused for any use is never copied.
    std::map<std::pair<QString, ArchiveSource::Kind>, ArchiveSource::Identity> copyable_;
    std::set<QString> refused_;
    std::set<QString> leftOut_;  // the paths in archive_->leftOut
    // Set while the sources are collected, with the resource folder whose files stay where they are.
    std::vector<ArchiveSource::Named>* collecting_ = nullptr;
    QString collectingBeside_;
    std::set<std::pair<QString, ArchiveSource::Kind>> collected_;
};

}  // namespace cutloom
