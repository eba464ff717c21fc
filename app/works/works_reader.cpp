#include "works/works_reader.h"

#include <QFileInfo>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "drawable/edit_project.h"
#include "embedder/event_loop.h"
#include "ui/view_model/resource_model.h"
#include "undo/change_stack.h"
#include "undo/remove_material_change.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_legacy_file.h"
#include "works/works_xml.h"
#include "works/works_xml_reader_clw2.h"

namespace cutloom {

namespace {

// The counts the document may hold, checked on the bare text before it is parsed: the parsed tree costs
// many times the text's size, so a file of a million slices is refused before it is built, not after.
void checkCounts(std::string_view text) {
    const struct {
        std::string_view tag;
        std::int64_t limit;
        const char* what;
    } counted[] = {{"<sourceItem", WorksLimits::kMaxSlices, "slices"},
                   {"<MaterialData", WorksLimits::kMaxMaterials, "materials"},
                   {"<TransItem", WorksLimits::kMaxTransitions, "transitions"},
                   {"<classify", WorksLimits::kMaxTracks, "tracks"}};
    for (const auto& count : counted) {
        std::int64_t seen = 0;
        for (std::size_t at = text.find(count.tag); at != std::string_view::npos;
             at = text.find(count.tag, at + count.tag.size())) {
            if (++seen > count.limit)
                throw WorksError(std::string("more ") + count.what + " than any project holds (over " +
                                 std::to_string(count.limit) + ")");
        }
    }
}

WorksDocument parseChecked(std::string_view text, const std::atomic<bool>* stop) {
    checkCounts(text);
    return parseWorksXml(text, stop);
}

}  // namespace

WorksReader::WorksReader(EditProject& project, ResourceModel* resource,
                         std::function<void(double)> onProgress, Stop stop)
    : project_(project), resource_(resource), onProgress_(std::move(onProgress)), stop_(std::move(stop)) {}

embedder::Task<std::optional<WorksInfo>> WorksReader::read(QString path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension == QStringLiteral(".clw2")) co_return co_await loadClw2Works(path);
    if (extension == QStringLiteral(".clw")) co_return co_await loadClw1Works(path);
    co_return std::nullopt;
}

embedder::Task<WorksInfo> WorksReader::loadClw1Works(QString path, QString folder, QStringList* warnings) {
    // The older file is never changed: its converted copy is what opens, and what later saves write.
    const QString converted = convertLegacyWorks(path, warnings, folder);
    WorksInfo info = co_await loadClw2Works(converted);
    info.path = converted;
    co_return info;
}

embedder::Task<WorksInfo> WorksReader::loadClw2Works(QString path) {
    const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
    if (!loop) {
        std::string text = readWorksFile(path);
        co_return co_await loadText(std::move(text), path);
    }
    // Reading and parsing a large file takes a while: on a thread of its own, so the calling thread's loop
    // keeps turning (the progress box paints, a close request is heard). Parse thread -> calling thread: the
    // document or the error travels as a posted task. A stop ends the wait at once, not the parse: the parse
    // thread sees the flag at its next check and its document, should it still come, is dropped.
    using Parsed = std::pair<std::shared_ptr<const WorksDocument>, std::exception_ptr>;
    const Stop stop = stop_ ? stop_ : std::make_shared<std::atomic<bool>>(false);
    embedder::CallbackAwaiter<Parsed> parsed([path, loop, stop](std::function<void(Parsed)> done) {
        // Both run on the calling thread's loop: the parse's answer and the watch for a stop; the first wins.
        auto answered = std::make_shared<bool>(false);
        auto answer = [done = std::move(done), answered](Parsed result) {
            if (*answered) return;
            *answered = true;
            done(std::move(result));
        };
        std::thread([path, loop, stop, answer] {
            Parsed result;
            try {
                result.first =
                    std::make_shared<const WorksDocument>(parseChecked(readWorksFile(path), stop.get()));
            } catch (...) {
                result.second = std::current_exception();
            }
            loop->post([answer, result] { answer(result); });
        }).detach();
        auto watch = std::make_shared<std::function<void()>>();
        *watch = [loop, stop, answer, answered, weak = std::weak_ptr<std::function<void()>>(watch)] {
            if (*answered) return;
            if (stop->load()) {
                answer({nullptr, std::make_exception_ptr(WorksCancelled())});
                return;
            }
            if (const auto again = weak.lock()) loop->postDelayed(kStopLatency, [again] { (*again)(); });
        };
        loop->postDelayed(kStopLatency, [watch] { (*watch)(); });
    });
    const Parsed document = co_await parsed;
    if (document.second) std::rethrow_exception(document.second);
    co_return co_await loadDocument(document.first, path);
}

embedder::Task<WorksInfo> WorksReader::loadText(std::string text, QString path) {
    auto document = std::make_shared<const WorksDocument>(parseChecked(text, stop_.get()));
    text.clear();
    co_return co_await loadDocument(std::move(document), path);
}

embedder::Task<WorksInfo> WorksReader::loadDocument(std::shared_ptr<const WorksDocument> parsed,
                                                    QString path) {
    const WorksDocument& document = *parsed;
    if (!document.versionSupported()) co_return WorksInfo{WorksType::versionIsUnsupported, QString(), {}};

    // Relative media paths are resolved against the project file's own folder; a text without a file (an
    // untitled project's) resolves none, and as an archive reads none.
    std::optional<QString> archiveDir;
    std::optional<QString> projectDir;
    if (!path.isEmpty()) projectDir = QFileInfo(path).absolutePath();
    if (document.archived) archiveDir = projectDir.value_or(QString());
    std::function<bool()> cancelled;
    if (stop_) cancelled = [stop = stop_] { return stop->load(); };
    WorksXmlReaderClw2 reader(
        project_, {resource_, archiveDir, onProgress_, resource_ == nullptr, cancelled, projectDir});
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
    const WorksRepairs& repairs = document.repairs;
    co_return WorksInfo{archiveDir ? WorksType::archive : WorksType::local,
                        path,
                        reader.missingFiles(),
                        repairs.adjusted,
                        repairs.dropped,
                        repairs.adjustedSlices,
                        repairs.droppedSlices};
}

}  // namespace cutloom
