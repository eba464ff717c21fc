#include "ui/view_model/resource_model.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "embedder/event_loop.h"
#include "embeded_plugin/logger.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/sticker_scanner.h"
#include "ui/view_model/subtitle_data.h"
#include "undo/add_material_change.h"
#include "undo/remove_material_change.h"

namespace cutloom {

namespace {

// The files under the folder whose lower-cased extension is in the list, in the order the file system
// lists them, each sub-folder's files in its place. Links to folders are not followed.
void findFiles(const QString& folder, const QStringList& extensions, QStringList& found) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink()) findFiles(entry.filePath(), extensions, found);
            continue;
        }
        const QString name = entry.fileName();
        const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
        if (point >= 0 && extensions.contains(name.mid(point).toLower())) found.append(entry.filePath());
    }
}

}  // namespace

QString ResourceModel::defaultStickerFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Cutloom/gif");
}

ResourceModel::ResourceModel(QObject* parent) : ResourceModel(Options{}, parent) {}

ResourceModel::ResourceModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.stickerFolder.isEmpty()) options_.stickerFolder = defaultStickerFolder();
    if (options_.scanStickers) readLocalSticker().detach();
}

// Lock order: `mutex` is a leaf, taken alone on the scan thread and on the GUI thread.
struct ResourceModel::ScanEnd {
    std::mutex mutex;
    std::function<void(bool)> done;
};

ResourceModel::~ResourceModel() {
    stopScans_->store(true);
    // A scan whose end was never delivered (still running, or its end posted to a loop that had ended) is
    // freed here, on its own thread, by dropping its callback.
    if (scanEnd_) {
        std::function<void(bool)> done;
        {
            const std::lock_guard<std::mutex> lock(scanEnd_->mutex);
            done = std::move(scanEnd_->done);
        }
    }
}

std::vector<std::shared_ptr<EditMaterialData>> ResourceModel::materialList() const {
    if (filter_ == EditMaterialType::none) return materials_;
    std::vector<std::shared_ptr<EditMaterialData>> shown;
    std::copy_if(materials_.begin(), materials_.end(), std::back_inserter(shown),
                 [this](const auto& material) { return material->type() == filter_; });
    return shown;
}

void ResourceModel::setFilter(EditMaterialType filter) {
    filter_ = filter;
    emit changed();
}

embedder::Task<std::vector<std::unique_ptr<AddMaterialChange>>> ResourceModel::addMaterial(
    QStringList paths) {
    const embedder::LifetimeToken alive = lifetime_.token();
    auto reading = std::make_shared<MaterialReads>(std::move(paths));
    // Lanes are started together; each is awaited in turn, and a lane that ended first just waits.
    std::vector<embedder::Task<void>> lanes;
    for (std::size_t i = 0; i < kConcurrentReads && i < reading->materials.size(); ++i)
        lanes.push_back(readLane(reading));
    for (embedder::Task<void>& lane : lanes)
        co_await std::move(lane);
    std::vector<std::unique_ptr<AddMaterialChange>> changes;
    if (!alive) co_return changes;
    for (qsizetype i = 0; i < reading->paths.size(); ++i) {
        std::shared_ptr<EditMaterialData>& material = reading->materials[static_cast<std::size_t>(i)];
        if (!material) continue;
        if (dynamic_cast<const EditMediaData*>(material.get()) && options_.mediaImported)
            options_.mediaImported(reading->paths[i]);
        changes.push_back(std::make_unique<AddMaterialChange>(*this, std::move(material)));
    }
    co_return changes;
}

embedder::Task<void> ResourceModel::readLane(std::shared_ptr<MaterialReads> reading) {
    while (reading->next < reading->materials.size()) {
        const std::size_t index = reading->next++;
        const QString& path = reading->paths[static_cast<qsizetype>(index)];
        reading->materials[index] = co_await EditMaterialReader::read(path);
    }
}

std::vector<std::unique_ptr<RemoveMaterialChange>> ResourceModel::removalsByDescendingIndex(
    const std::vector<std::shared_ptr<EditMaterialData>>& list) {
    std::vector<std::pair<int, std::shared_ptr<EditMaterialData>>> found;
    for (const std::shared_ptr<EditMaterialData>& material : list) {
        const int index = material ? indexOf(*material) : -1;
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [index](const auto& entry) { return entry.first == index; });
        if (index >= 0 && !seen) found.emplace_back(index, material);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::unique_ptr<RemoveMaterialChange>> changes;
    for (auto& [index, material] : found)
        changes.push_back(std::make_unique<RemoveMaterialChange>(*this, std::move(material)));
    return changes;
}

std::vector<std::unique_ptr<RemoveMaterialChange>> ResourceModel::removeMaterials(
    const std::vector<std::shared_ptr<EditMaterialData>>& list) {
    const std::vector<std::shared_ptr<EditMaterialData>> shown = materialList();
    std::vector<std::shared_ptr<EditMaterialData>> held;
    for (const std::shared_ptr<EditMaterialData>& material : list)
        if (std::find(shown.begin(), shown.end(), material) != shown.end()) held.push_back(material);
    return removalsByDescendingIndex(held);
}

std::vector<std::unique_ptr<RemoveMaterialChange>> ResourceModel::clear() {
    return removalsByDescendingIndex(materials_);
}

std::unique_ptr<AddMaterialChange> ResourceModel::addSubtitle(const std::optional<QString>& name,
                                                              const std::optional<QString>& fontFamily,
                                                              std::uint32_t color, bool bold, bool italic,
                                                              double fontSize, bool underline,
                                                              bool strikeOut) {
    SubtitleData::Style style;
    style.fontFamily = fontFamily.value_or(QString());
    style.fontSize = fontSize;
    style.color = color;
    style.bold = bold;
    style.italic = italic;
    style.underline = underline;
    style.strikeOut = strikeOut;
    const QString named =
        name ? *name
             : LanguageProvider::getSubtitleLabel() + QLatin1Char('-') + QString::number(++unnamedSubtitles_);
    return std::make_unique<AddMaterialChange>(*this, std::make_shared<SubtitleData>(named, style));
}

// Per file P: N = its base name, C = "<folder of P>/<N>_cache.png"; the animation is measured and C drawn
// when it does not exist (StickerScanner), and a sticker whose length, width and height are all non-zero
// joins the library. The files are the user's and may be anything, so the listing and the measuring run on
// a thread of their own, one file after another; the GUI thread only receives what was found.
embedder::Task<void> ResourceModel::readLocalSticker() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
    const QString folder = options_.stickerFolder;
    const std::shared_ptr<std::atomic<bool>> stop = stopScans_;
    auto library = std::make_shared<std::vector<std::shared_ptr<StickerData>>>();
    // Runs on the GUI thread, posted there by the scan thread.
    auto found = lifetime_.guard([this, library](const std::shared_ptr<StickerData>& sticker) {
        library->push_back(sticker);
        stickers_ = *library;
        emit changed();
    });
    // The scan, reporting through deliver: on a thread of its own, each report posted to this thread's loop;
    // without a loop (a thread that has none), here and now.
    const auto scan = [folder, stop, found](const std::function<void(std::function<void()>)>& deliver) {
        QStringList files;
        if (QFileInfo(folder).isDir())
            findFiles(folder, {QStringLiteral(".gif"), QStringLiteral(".json")}, files);
        for (const QString& path : files) {
            if (stop->load()) break;
            const QFileInfo info(path);
            const QString name = info.completeBaseName();
            const QString cachePath = info.path() + QLatin1Char('/') + name + QStringLiteral("_cache.png");
            const StickerScanner::Result result = StickerScanner::scan(path, cachePath);
            if (!result.error.isEmpty()) {
                const std::string line = ("gif 解析失败: " + result.error + ", " + path).toStdString();
                deliver([line] { Logger::loge(line); });
            }
            const std::optional<StickerScanner::Measure>& measure = result.measure;
            if (!measure || measure->duration == 0 || measure->width == 0 || measure->height == 0) continue;
            auto sticker = std::make_shared<StickerData>(name, path, result.thumbnailPath, measure->duration,
                                                         measure->width, measure->height);
            deliver([found, sticker]() mutable { found(sticker); });
        }
    };
    if (!loop) {
        scan([](const std::function<void()>& report) { report(); });
        stickers_ = std::move(*library);
        emit changed();
        co_return;
    }
    // Scan thread -> GUI thread: every sticker found, every log line and the end travel as posted tasks, in
    // this order (the loop runs its tasks first in, first out). The end's task takes the callback out of
    // ScanEnd on the GUI thread; when that task is dropped unrun (the loop has ended), the callback stays
    // there and the model's destructor drops it on the GUI thread, which frees this frame.
    scanEnd_ = std::make_shared<ScanEnd>();
    embedder::CallbackAwaiter<bool> scanned([scan, loop, end = scanEnd_](std::function<void(bool)> done) {
        {
            const std::lock_guard<std::mutex> lock(end->mutex);
            end->done = std::move(done);
        }
        std::thread([scan, loop, end] {
            scan([&loop](std::function<void()> report) { loop->post(std::move(report)); });
            loop->post([end] {
                std::function<void(bool)> finish;
                {
                    const std::lock_guard<std::mutex> lock(end->mutex);
                    finish = std::move(end->done);
                }
                if (finish) finish(true);
            });
        }).detach();
    });
    const bool finished = co_await scanned;
    static_cast<void>(finished);
    if (!alive) co_return;
    stickers_ = std::move(*library);
    emit changed();
}

int ResourceModel::indexOf(const EditMaterialData& material) const {
    const auto found = std::find_if(materials_.begin(), materials_.end(),
                                    [&material](const auto& held) { return held.get() == &material; });
    return found == materials_.end() ? -1 : static_cast<int>(found - materials_.begin());
}

void ResourceModel::appendMaterial(const std::shared_ptr<EditMaterialData>& material) {
    materials_.push_back(material);
    emit changed();
}

void ResourceModel::insertMaterial(std::size_t index, const std::shared_ptr<EditMaterialData>& material) {
    materials_.insert(materials_.begin() + static_cast<std::ptrdiff_t>(std::min(index, materials_.size())),
                      material);
    emit changed();
}

int ResourceModel::removeMaterial(const EditMaterialData& material) {
    const int index = indexOf(material);
    if (index < 0) return -1;
    materials_.erase(materials_.begin() + index);
    emit changed();
    return index;
}

}  // namespace cutloom
