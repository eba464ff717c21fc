#include "works/works_reader.h"

#include <QFileInfo>

#include "drawable/edit_project.h"
#include "ui/view_model/resource_model.h"
#include "undo/change_stack.h"
#include "undo/remove_material_change.h"
#include "works/works_file.h"
#include "works/works_xml.h"
#include "works/works_xml_reader_clw2.h"

namespace cutloom {

WorksReader::WorksReader(EditProject& project, ResourceModel* resource,
                         std::function<void(double)> onProgress)
    : project_(project), resource_(resource), onProgress_(std::move(onProgress)) {}

embedder::Task<std::optional<WorksInfo>> WorksReader::read(QString path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.mid(dot) != QStringLiteral(".clw2")) co_return std::nullopt;
    co_return co_await loadClw2Works(path);
}

embedder::Task<WorksInfo> WorksReader::loadClw2Works(QString path) {
    std::string text = readWorksFile(path);
    co_return co_await loadText(std::move(text), path);
}

embedder::Task<WorksInfo> WorksReader::loadText(std::string text, QString path) {
    const WorksDocument document = parseWorksXml(text);
    text.clear();
    if (!document.versionSupported()) co_return WorksInfo{WorksType::versionIsUnsupported, QString(), {}};

    std::optional<QString> archiveDir;
    if (document.archived) archiveDir = QFileInfo(path).absolutePath();
    WorksXmlReaderClw2 reader(project_, {resource_, archiveDir, onProgress_, resource_ == nullptr});
    ChangeStack::Changes changes = co_await reader.read(document);

    // Everything is read: only now is the open project replaced.
    ChangeStack& stack = ChangeStack::instance();
    ChangeStack::Changes clearing = project_.clearAtOnce();
    for (auto& change : project_.clearTrack())
        clearing.push_back(std::move(change));
    if (resource_ != nullptr)
        for (auto& change : resource_->clear())
            clearing.push_back(std::move(change));
    stack.addGroup(std::move(clearing));
    stack.clearHistory();
    if (document.sceneSize)
        project_.resetScene(static_cast<std::uint32_t>((*document.sceneSize)[0]),
                            static_cast<std::uint32_t>((*document.sceneSize)[1]));
    stack.addGroup(std::move(changes));
    stack.clearHistory();
    co_return WorksInfo{archiveDir ? WorksType::archive : WorksType::local, path, reader.missingFiles(),
                        document.repairs.adjusted, document.repairs.dropped};
}

}  // namespace cutloom
