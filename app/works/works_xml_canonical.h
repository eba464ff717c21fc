#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "works/works_document.h"

namespace cutloom {

// Reads a ".clw2" text in exactly the form printWorksXml prints it (no declaration, white space between
// elements, comments or other markup; the writer's elements in its order; only the escapes it prints) in one
// pass, without building an XML tree: what saving and opening a project costs is mostly this. None for any
// other text, and for one whose reading raises: the general reader then reads it and names the fault. A set
// stop flag raises WorksCancelled.
std::optional<WorksDocument> parseCanonicalWorksXml(std::string_view text,
                                                    const std::atomic<bool>* stop = nullptr);

}  // namespace cutloom
