#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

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
    // those paths true, source to destination in the order of first use. A file already inside the
    // archive's "resource" folder keeps its place and is not copied; any other file gets its own name there:
    // its file name, or name + 1, 2, ... before the extension when another file of this archive or a file
    // already in the folder has that name, so that no copy ever stands for a different file. Only files the
    // project holds as media are copied; the others keep their names in the document.
    struct Archive {
        QString path;
        QString resourceFolder;
        std::string text;
        std::vector<std::pair<QString, QString>> copies;
    };
    Archive archiveDocument(const QString& path);
    // archiveDocument, then: the "resource" folder made beside the file (its parent must exist), the text
    // saved, progress 0.3, then each copy in turn (see copyArchiveFiles). Raises WorksError; what was
    // written and copied before a failure stays.
    void archive(const QString& path, const std::function<void(double)>& onProgress = {});
    // Copies the files of an archive: for the k-th of n, progress 0.3 + 0.7 k / n (at most 0.99), then the
    // copy, unless the source is gone or no regular file (skipped) or the destination exists (left as it is).
    // Each copy goes to a temporary name and is renamed when whole, so a failed copy never leaves a partial
    // file under the final name. Plain file work: any thread may run it. Raises WorksError.
    static void copyArchiveFiles(const Archive& archive, const std::function<void(double)>& onProgress = {});

  private:
    // Where a media path is written: unchanged, or its archive path while an archive is built. held: the
    // project read the file as media (only such files are copied into an archive).
    QString mediaPath(const QString& path, bool held);
    QString archivePath(const QString& path);
    WorksSlice sliceRecord(EditSlice& slice);
    WorksMaterial materialRecord(const EditMaterialData& material);

    EditProject& project_;
    const ResourceModel* resource_;
    // Set while an archive is built.
    Archive* archive_ = nullptr;
    std::set<QString> archiveTaken_;  // destinations of this archive, and files already in its folder
    std::set<QString> archiveHeld_;   // sources the project holds as media
};

}  // namespace cutloom
