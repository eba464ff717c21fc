#pragma once

#include <string>

#include <QString>

#include "works/works_document.h"

namespace cutloom {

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

  private:
    WorksSlice sliceRecord(EditSlice& slice);

    EditProject& project_;
    const ResourceModel* resource_;
};

}  // namespace cutloom
