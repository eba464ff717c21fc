#include "ui/view_model/resource_model.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <rlottie.h>

#include "embeded_plugin/logger.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/sticker_data.h"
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

struct StickerMeasure {
    std::int64_t duration = 0;
    int width = 0;
    int height = 0;
};

void writeThumbnail(const std::optional<QImage>& picture, const QString& cachePath) {
    if (!picture) return;
    QFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(EditMaterialReader::encodePng(*picture)) < 0)
        Logger::loge(("gif 解析失败: thumbnail not written, " + cachePath).toStdString());
}

// Measures one sticker file and, when it has no thumbnail yet, draws one from the middle of the animation.
// What was measured before a failure stays.
StickerMeasure measureSticker(const QString& path, const QString& cachePath, bool cached) {
    StickerMeasure measure;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::loge(("gif 解析失败: " + file.errorString() + ", " + path).toStdString());
        return measure;
    }
    const QByteArray bytes = file.readAll();
    if (path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        std::vector<EditMaterialReader::GifFrame> frames;
        while (reader.canRead()) {
            QImage frame = reader.read();
            if (frame.isNull()) {
                Logger::loge(("gif 解析失败: " + reader.errorString() + ", " + path).toStdString());
                break;
            }
            measure.width = frame.width();
            measure.height = frame.height();
            const std::int64_t delay = std::max(reader.nextImageDelay(), 0);
            measure.duration += delay;
            frames.push_back({std::move(frame), delay});
        }
        if (!cached && !frames.empty())
            writeThumbnail(EditMaterialReader::parseGif(frames, measure.duration / 2), cachePath);
        return measure;
    }
    const std::unique_ptr<rlottie::Animation> composition =
        rlottie::Animation::loadFromData(bytes.toStdString(), path.toStdString(), "", false);
    if (!composition) {
        Logger::loge(("gif 解析失败: not a Lottie composition, " + path).toStdString());
        return measure;
    }
    const double length = std::round(composition->duration() * 1000);
    std::size_t width = 0;
    std::size_t height = 0;
    composition->size(width, height);
    if (!std::isfinite(length) || length < 0 || length > 1e12) {
        Logger::loge(("gif 解析失败: bad length, " + path).toStdString());
        return measure;
    }
    measure.duration = static_cast<std::int64_t>(length);
    measure.width = static_cast<int>(width);
    measure.height = static_cast<int>(height);
    if (!cached) writeThumbnail(EditMaterialReader::parseSvg(*composition, measure.duration / 2), cachePath);
    return measure;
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

ResourceModel::~ResourceModel() = default;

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
    std::vector<std::unique_ptr<AddMaterialChange>> changes;
    for (const QString& path : paths) {
        std::shared_ptr<EditMaterialData> material = co_await EditMaterialReader::read(path);
        if (!alive) co_return changes;
        if (!material) continue;
        if (dynamic_cast<const EditMediaData*>(material.get()) && options_.mediaImported)
            options_.mediaImported(path);
        changes.push_back(std::make_unique<AddMaterialChange>(*this, std::move(material)));
    }
    co_return changes;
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

// Per file P: N = its base name, C = "<folder of P>/<N>_cache.png"; the animation is measured (a GIF by the
// image codec frame by frame, a Lottie file by its composition), C is drawn when it does not exist, and a
// sticker whose length, width and height are all non-zero joins the library.
embedder::Task<void> ResourceModel::readLocalSticker() {
    const embedder::LifetimeToken alive = lifetime_.token();
    QStringList files;
    if (QFileInfo(options_.stickerFolder).isDir())
        findFiles(options_.stickerFolder, {QStringLiteral(".gif"), QStringLiteral(".json")}, files);
    std::vector<std::shared_ptr<StickerData>> library;
    for (const QString& path : files) {
        const QFileInfo info(path);
        const QString name = info.completeBaseName();
        const QString cachePath = info.path() + QLatin1Char('/') + name + QStringLiteral("_cache.png");
        const StickerMeasure measure = measureSticker(path, cachePath, QFileInfo::exists(cachePath));
        if (measure.duration != 0 && measure.width != 0 && measure.height != 0) {
            library.push_back(std::make_shared<StickerData>(name, path, cachePath, measure.duration,
                                                            measure.width, measure.height));
            stickers_ = library;
            emit changed();
        }
        // The page fills while the scan goes on: the loop runs between two files.
        const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(0));
        static_cast<void>(slept);
        if (!alive) co_return;
    }
    stickers_ = std::move(library);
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
