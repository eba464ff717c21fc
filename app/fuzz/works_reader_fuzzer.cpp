// libFuzzer target: arbitrary bytes taken as a ".clw2" project file and read as the editor reads one. A
// damaged file must raise WorksError and nothing else; a file that reads must print again, and the printed
// text must read back to the same text once its line ends are normalized. A text the one-pass reader of the
// writer's own form takes must read the same through the XML library's tree. Built outside CMake and CI by
// build_fuzzers.sh.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "works/works_error.h"
#include "works/works_xml.h"
#include "works/works_xml_canonical.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<cutloom::WorksDocument> onePass = cutloom::parseCanonicalWorksXml(text)) {
        // A comment before the root leaves the writer's form without changing the text's meaning.
        const cutloom::WorksDocument viaTree = cutloom::parseWorksXml("<!---->" + std::string(text));
        if (onePass->hasResource != viaTree.hasResource || onePass->tracks.size() != viaTree.tracks.size())
            __builtin_trap();
        for (std::size_t t = 0; t < viaTree.tracks.size(); ++t)
            for (std::size_t s = 0; s < viaTree.tracks[t].slices.size(); ++s)
                if (onePass->tracks[t].slices.at(s).name != viaTree.tracks[t].slices[s].name)
                    __builtin_trap();
        if (cutloom::printWorksXml(*onePass) != cutloom::printWorksXml(viaTree)) __builtin_trap();
    }
    cutloom::WorksDocument document;
    try {
        document = cutloom::parseWorksXml(text);
    } catch (const cutloom::WorksError&) {
        return 0;
    }
    // A file without a usable canvas size keeps the open project's; the writer always has one.
    if (!document.sceneSize) document.sceneSize = std::array<std::int64_t, 2>{1280, 720};
    // The first print may still carry carriage returns that XML reading turns into line feeds.
    const std::string first =
        cutloom::printWorksXml(cutloom::parseWorksXml(cutloom::printWorksXml(document)));
    const std::string second = cutloom::printWorksXml(cutloom::parseWorksXml(first));
    if (first != second) __builtin_trap();
    return 0;
}
