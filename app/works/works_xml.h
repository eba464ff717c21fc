#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "works/works_document.h"

namespace cutloom {

// The ".clw2" text of a document: UTF-8 XML without declaration, indentation or line breaks, elements in the
// format's order. Raises WorksError for a value the format cannot carry (a font family holding ",").
std::string printWorksXml(const WorksDocument& document);

// Parses a ".clw2" text. A text that is not well-formed XML, has no "KivoEdit" root, nests deeper than any
// project file, breaks a limit of WorksLimits or holds a material type that is not an integer raises
// WorksError naming the fault. For a version other than "1.0.0" only the version is read. Within the
// limits, an element of a slice, transition or material that is missing or does not parse drops that one
// entry, as the format's reading rules say, and the rest is read. Pure: safe on any thread. stop: a flag
// another thread may set; once set, the parse ends at its next few hundred entries with WorksCancelled.
WorksDocument parseWorksXml(std::string_view text, const std::atomic<bool>* stop = nullptr);

}  // namespace cutloom
