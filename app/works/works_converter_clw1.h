#pragma once

#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

namespace cutloom {

// Converts the document of an older project file (root "KivoMVEditor") into the current project document
// (root "KivoEdit"): the canvas, the materials, the tracks of each kind with their items, and the image
// transitions. A pure function of the parsed document; no state, any thread.
class WorksConverterClw1 {
  public:
    // Writes the converted document into out (which must be empty). Raises WorksError when the document is no
    // older project or cannot be converted as a whole (no resource version, a transition whose objects have
    // no times, a transition of no length); out is then incomplete and must not be used. Items that cannot
    // be read are left out; those without an identifier are named in warnings ("parse clw1 error at " and the
    // element's path).
    static void convert(const pugi::xml_document& legacy, pugi::xml_document& out,
                        std::vector<std::string>* warnings = nullptr);

    // The older files write a uid element with a GUID as attribute name, which is no XML; rewritten as
    // <uid><key>{G1}</key><value>{G2}</value></uid>, so that its text is the two GUIDs one after the other.
    static std::string repairUidElements(const std::string& text);
};

}  // namespace cutloom
