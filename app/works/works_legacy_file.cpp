/*
 * Turns an older project file into a new ".clw2" file. The old text is repaired, parsed and
 * converted entirely in memory, and a target name is looked for just before the save. A failure in
 * any earlier step therefore raises before anything is written.
 */
#include "works/works_legacy_file.h"

#include <QDir>
#include <QFileInfo>

#include <sstream>

#include <pugixml.hpp>

#include "app_config/local_path.h"
#include "works/works_converter_clw1.h"
#include "works/works_error.h"
#include "works/works_file.h"

namespace cutloom {
namespace {

// More files of one name than anybody keeps: the search for a free name ends there.
constexpr int kMaxNameTries = 10'000;

// Just the last extension is dropped: "a.b.clw" gives "a.b.clw2", then "a.b (1).clw2" if that
// exists.
QString freeTarget(const QString& path, const QString& folder) {
    const QFileInfo info(path);
    const QDir into = folder.isEmpty() ? info.absoluteDir() : QDir(folder);
    const QString stem = into.filePath(info.completeBaseName());
    QString target = stem + QStringLiteral(".clw2");
    for (int n = 1; localPathExists(target); ++n) {
        if (n > kMaxNameTries) throw WorksError("no free name beside \"" + path.toStdString() + "\"");
        target = stem + QStringLiteral(" (%1).clw2").arg(n);
    }
    return target;
}

}  // namespace

bool isLegacyWorksFile(const QString& path) {
    return path.endsWith(QStringLiteral(".clw"));
}

QString convertLegacyWorks(const QString& path, QStringList* warnings, const QString& folder) {
    // The repair works on the raw text, so it has to come before the parser sees it.
    const std::string text = WorksConverterClw1::repairUidElements(readWorksFile(path));
    pugi::xml_document legacy;
    const pugi::xml_parse_result parsed =
        legacy.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    // The offset counts bytes of the repaired text, which is what was parsed.
    if (!parsed)
        throw WorksError("cannot convert the older project \"" + path.toStdString() +
                         "\": " + parsed.description() + " at byte " + std::to_string(parsed.offset));
    pugi::xml_document converted;
    std::vector<std::string> notes;
    WorksConverterClw1::convert(legacy, converted, &notes);
    // Notes are appended, so what the caller's list already holds stays.
    if (warnings != nullptr)
        for (const std::string& note : notes)
            warnings->append(QString::fromStdString(note));
    std::ostringstream out;
    converted.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    const QString target = freeTarget(path, folder);
    saveWorksFile(target, out.str());
    return target;
}

}  // namespace cutloom
