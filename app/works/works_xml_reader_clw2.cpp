#include "works/works_xml_reader_clw2.h"

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "app_config/local_file.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_svg_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "embeded_plugin/logger.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/resource_model.h"
#include "undo/add_material_change.h"
#include "undo/add_slices_change.h"
#include "undo/add_track_change.h"
#include "undo/add_transition_change.h"
#include "works/works_error.h"

namespace cutloom {

namespace {

// The scene item's geometry and look from the record; the item keeps the z it got when made unless the
// record's is above 0.
void applyItem(const WorksSlice& record, EditSlice& slice) {
    const nimbic::GsItem* item = slice.gsItem();
    if (item == nullptr) return;
    if (record.previewRect) {
        item->setPos({record.previewRect->x(), record.previewRect->y()});
        item->setSize({record.previewRect->width(), record.previewRect->height()});
    }
    if (record.z > 0) slice.setZ(record.z);
    item->setKeepAspect(record.stretch == 1);
    item->setRotation(record.rotation * std::numbers::pi / 180);
}

// Only what differs from the new slice's is set, the look at once: every setter rewrites the slice's
// constant buffers in the media core, which dominates opening a large project.
void applyLook(const WorksSlice& record, EditGraphicsSlice& slice) {
    applyItem(record, slice);
    if (record.clipRect && *record.clipRect != slice.cropRect()) slice.setCropRect(*record.clipRect);
    const EditGraphicsSlice::Look look{record.transparent, record.adjustments};
    if (look != slice.look()) slice.setLook(look);
}

// The record's crop on a video slice's picture. A crop measured against another picture size than the
// slice's (a project saved before the clip's pixel shape counted: 720 x 576 where a 16:15 clip now shows
// 768 x 576) covers the same part of the picture at the slice's size; the item's box stays as saved.
WorksSlice withCropOnPicture(const WorksSlice& record, nimbic::Size origin) {
    if (!record.clipRect || record.originalWidth <= 0 || record.originalHeight <= 0 || origin.width <= 0 ||
        origin.height <= 0 ||
        (origin.width == record.originalWidth && origin.height == record.originalHeight))
        return record;
    const double sx = origin.width / record.originalWidth;
    const double sy = origin.height / record.originalHeight;
    const QRectF& crop = *record.clipRect;
    WorksSlice mapped = record;
    mapped.clipRect = QRectF(crop.x() * sx, crop.y() * sy, crop.width() * sx, crop.height() * sy);
    mapped.originalWidth = origin.width;
    mapped.originalHeight = origin.height;
    return mapped;
}

// Sets the thread's text wrap width for the document's canvas while slices are made, and puts the old one
// back afterwards (the loader's scene reset sets it for good).
class WrapWidthScope {
  public:
    explicit WrapWidthScope(std::int64_t width) : saved_(EditTextSlice::maxWidth()) {
        if (width > 80) EditTextSlice::maxWidth() = static_cast<double>(width);
    }
    ~WrapWidthScope() { EditTextSlice::maxWidth() = saved_; }
    WrapWidthScope(const WrapWidthScope&) = delete;
    WrapWidthScope& operator=(const WrapWidthScope&) = delete;

  private:
    double saved_;
};

}  // namespace

WorksXmlReaderClw2::WorksXmlReaderClw2(EditProject& project, Options options)
    : project_(project), options_(std::move(options)) {}

WorksXmlReaderClw2::~WorksXmlReaderClw2() = default;

void WorksXmlReaderClw2::progress(double value) const {
    if (options_.onProgress) options_.onProgress(value);
}

void WorksXmlReaderClw2::stopWhenCancelled() const {
    if (options_.cancelled && options_.cancelled()) throw WorksCancelled();
}

embedder::Task<void> WorksXmlReaderClw2::breathe() {
    // Elements that need no host call are read without awaiting anything: every few dozen milliseconds the
    // thread's loop gets a turn (the progress box repaints, a close request is heard), then a stop is seen.
    if (!sinceBreath_.isValid()) sinceBreath_.start();
    if (sinceBreath_.elapsed() < kBreathMs) co_return;
    const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(0));
    static_cast<void>(slept);
    sinceBreath_.restart();
    stopWhenCancelled();
}

QString WorksXmlReaderClw2::resolve(const QString& path) {
    QString resolved = path;
    resolved.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path or an address stands as written (an address is never read).
    if (!options_.archiveDir &&
        (resolved.isEmpty() || QDir::isAbsolutePath(resolved) || resolved.contains(QStringLiteral("://"))))
        return resolved;
    const auto found = resolved_.constFind(resolved);
    if (found != resolved_.constEnd()) return *found;
    QString inFolder = options_.archiveDir ? confineToArchive(resolved) : resolveInProject(resolved);
    resolved_.insert(resolved, inFolder);
    return inFolder;
}

// A received project names its media relative to its own folder: the editor may have been started anywhere
// (a desktop launcher starts it in the home folder), and the working folder would pick whatever file of the
// user's happens to lie there under that name.
QString WorksXmlReaderClw2::resolveInProject(const QString& written) {
    if (!options_.projectDir || options_.projectDir->isEmpty()) {
        unreadable_.insert(written);
        return written;
    }
    return QDir::cleanPath(*options_.projectDir + QLatin1Char('/') + written);
}

// An archive comes from elsewhere: its media are the files inside its own folder, nothing else. A path that
// leads out of it (through "..", as an absolute path or through a link inside it) would have the archive
// read, and a later save copy into it, any file of the user's. Such a path is replaced by the place the
// file would have inside the archive ("resource/" and its name), reported missing and never read.
QString WorksXmlReaderClw2::confineToArchive(const QString& written) {
    if (options_.archiveDir->isEmpty()) {
        unreadable_.insert(written);
        return written;
    }
    const QString folder = QDir::cleanPath(QFileInfo(*options_.archiveDir).absoluteFilePath());
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(written) ? written : folder + QLatin1Char('/') + written);
    bool inside = candidate.startsWith(folder + QLatin1Char('/'));
    if (inside && QFileInfo::exists(candidate)) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const QString real = QFileInfo(candidate).canonicalFilePath();
        inside = !realFolder.isEmpty() && real.startsWith(realFolder + QLatin1Char('/'));
    }
    if (inside) return candidate;
    QString name = QFileInfo(candidate).fileName();
    if (name.isEmpty()) name = QStringLiteral("missing");
    const QString placeholder = folder + QStringLiteral("/resource/") + name;
    unreadable_.insert(placeholder);
    return placeholder;
}

QString WorksXmlReaderClw2::baseName(const QString& path) {
    const auto found = baseNames_.constFind(path);
    if (found != baseNames_.constEnd()) return *found;
    QString name = QFileInfo(path).completeBaseName();
    baseNames_.insert(path, name);
    return name;
}

bool WorksXmlReaderClw2::materialReadable(const EditMaterialData& material) {
    if (const auto* image = dynamic_cast<const EditImageData*>(&material)) return image->image() != nullptr;
    // A subtitle file is read only when it is used; what can be told now is whether it is a file at all.
    if (material.type() == EditMaterialType::subtitle) return fileExists(material.path());
    return true;
}

bool WorksXmlReaderClw2::fileExists(const QString& path) {
    const auto found = fileExists_.constFind(path);
    if (found != fileExists_.constEnd()) return *found;
    const bool exists = !unreadable_.contains(path) && isLocalRegularFile(path);
    fileExists_.insert(path, exists);
    return exists;
}

embedder::Task<std::shared_ptr<EditMaterialData>> WorksXmlReaderClw2::materialFor(const QString& path) {
    if (const auto found = materialsByPath_.find(path); found != materialsByPath_.end())
        co_return found->second;
    if (unreadable_.contains(path)) co_return nullptr;
    // Chosen outside the co_await statement: GCC 12 miscompiles conditional expressions inside one.
    EditMaterialReader::Thumbnails thumbnails = EditMaterialReader::Thumbnails::Read;
    if (options_.disableThumbnail) thumbnails = EditMaterialReader::Thumbnails::Skip;
    co_return co_await EditMaterialReader::read(path, thumbnails);
}

embedder::Task<ChangeStack::Changes> WorksXmlReaderClw2::read(const WorksDocument& document) {
    stopWhenCancelled();
    const nimbic::Size current = project_.gsScene().size();
    sceneSize_ = document.sceneSize.value_or(std::array<std::int64_t, 2>{
        static_cast<std::int64_t>(current.width), static_cast<std::int64_t>(current.height)});
    const WrapWidthScope wrapWidth(sceneSize_[0]);
    linksTransitions_ = !document.transitions.empty();
    ChangeStack::Changes changes;
    if (options_.resource != nullptr && document.hasResource) co_await readResource(document, changes);
    progress(0.5);
    co_await readTimeLine(document, changes);
    progress(0.99);
    co_return changes;
}

embedder::Task<void> WorksXmlReaderClw2::readResource(const WorksDocument& document,
                                                      ChangeStack::Changes& changes) {
    ResourceModel& resource = *options_.resource;
    const std::size_t n = document.materials.size();
    for (std::size_t k = 0; k < n; ++k) {
        progress(std::clamp(static_cast<double>(k + 1) / static_cast<double>(n) * 0.5, 0.0, 0.5));
        const WorksMaterial& record = document.materials[k];
        if (record.type == EditMaterialType::subtitle && record.path.isEmpty()) {
            std::unique_ptr<AddMaterialChange> change = resource.addSubtitle(
                record.name, record.font.family, record.color, record.font.bold, record.font.italic,
                record.font.size, record.font.underline, record.font.strikeOut);
            // Kept like every other identifier, so that saving an opened project changes nothing.
            if (!record.uuid.isEmpty()) change->material()->setUuid(record.uuid);
            changes.push_back(std::move(change));
            continue;
        }
        const QString path = resolve(record.path);
        QStringList paths;
        if (!unreadable_.contains(path)) paths.push_back(path);
        std::vector<std::unique_ptr<AddMaterialChange>> read =
            co_await resource.addMaterial(std::move(paths));
        stopWhenCancelled();
        if (read.size() == 1) {
            const std::shared_ptr<EditMaterialData>& material = read.front()->material();
            if (!record.uuid.isEmpty()) material->setUuid(record.uuid);
            if (!materialReadable(*material)) missingFiles_.push_back(path);
            materialsByPath_[path] = material;
            changes.push_back(std::move(read.front()));
            continue;
        }
        // Not readable as a material now: kept as a bare one, so that saving again does not lose it, and
        // reported like a missing slice.
        missingFiles_.push_back(path);
        std::shared_ptr<EditMaterialData> bare;
        if (record.type == EditMaterialType::image)
            bare = std::make_shared<EditImageData>(path, nullptr);
        else if (record.type == EditMaterialType::subtitle)
            bare = std::make_shared<EditMaterialData>(record.type, path);
        else
            bare = std::make_shared<EditMediaData>(record.type, path, std::nullopt);
        if (!record.uuid.isEmpty()) bare->setUuid(record.uuid);
        changes.push_back(std::make_unique<AddMaterialChange>(resource, std::move(bare)));
    }
}

embedder::Task<void> WorksXmlReaderClw2::readTimeLine(const WorksDocument& document,
                                                      ChangeStack::Changes& changes) {
    const std::size_t n = document.tracks.size();
    for (std::size_t k = 0; k < n; ++k) {
        progress(0.5 + std::clamp(static_cast<double>(k + 1) / static_cast<double>(n) * 0.4, 0.0, 0.4));
        const WorksTrack& record = document.tracks[k];
        std::shared_ptr<EditTrack> track = project_.getTypeTracks(record.type).front();
        if (record.row >= 0) {
            track = std::make_shared<EditTrack>(TrackRole::Extra, &project_.gsScene(), record.type);
            changes.push_back(std::make_unique<AddTrackChange>(project_, track));
        }
        // One change for the track's slices: a project of thousands of slices is thousands of changes less.
        std::vector<AddSlicesChange::Placement> placements;
        placements.reserve(record.slices.size());
        for (const WorksSlice& sliceRecord : record.slices) {
            // Pictures whose material is read already are made without a coroutine each (most of a large
            // project); the rest wait for what they need.
            std::optional<std::shared_ptr<EditSlice>> made;
            if (sliceRecord.type == EditSliceType::image && !sliceRecord.sticker)
                made = readImageAtOnce(sliceRecord);
            if (!made) {
                std::shared_ptr<EditSlice> read = co_await readSlice(sliceRecord);
                stopWhenCancelled();
                made = std::move(read);
            }
            co_await breathe();
            std::shared_ptr<EditSlice> slice = std::move(*made);
            if (!slice) continue;
            if (linksTransitions_ &&
                (slice->type() == EditSliceType::video || slice->type() == EditSliceType::image))
                slicesByUuid_.insert(slice->uuid(), slice);
            placements.emplace_back(track, std::move(slice));
        }
        if (!placements.empty())
            changes.push_back(std::make_unique<AddSlicesChange>(project_, std::move(placements)));
    }
    readTranstion(document, changes);
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readSlice(const WorksSlice& record) {
    switch (record.type) {
        case EditSliceType::video:
            co_return co_await readVideoNode(record);
        case EditSliceType::image:
            if (record.sticker) co_return co_await readGifNode(record);
            co_return co_await readImageNode(record);
        case EditSliceType::music:
            co_return co_await readMusicNode(record);
        case EditSliceType::audio:
            co_return co_await readAudioNode(record);
        case EditSliceType::text:
            co_return co_await readSubtitleNode(record);
        default:
            co_return nullptr;
    }
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readVideoNode(const WorksSlice& record) {
    const QString path = resolve(record.path);
    const bool exists = fileExists(path);
    std::shared_ptr<EditMaterialData> material;
    if (exists) material = co_await materialFor(path);
    const auto* media = dynamic_cast<const EditMediaData*>(material.get());
    if (material && !media) {
        missingFiles_.push_back(path);
        co_return nullptr;
    }
    if (!material || !exists) missingFiles_.push_back(path);
    if (media && !record.previewRect) co_return nullptr;
    auto slice = std::make_shared<EditVideoSlice>(record.duration, media ? media->mediaInfo() : std::nullopt,
                                                  path, record.start);
    slice->setUuid(record.uuid);
    slice->setName(record.name ? *record.name : baseName(path));
    slice->setOffset(record.offset);
    slice->setVolume(record.volume);
    slice->setMute(record.mute);
    applyLook(withCropOnPicture(record, slice->originSize()), *slice);
    co_return slice;
}

std::optional<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readImageAtOnce(const WorksSlice& record) {
    const QString path = resolve(record.path);
    if (!fileExists(path)) return imageSliceOf(record, path, false, nullptr);
    const auto found = materialsByPath_.find(path);
    if (found == materialsByPath_.end()) return std::nullopt;
    return imageSliceOf(record, path, true, found->second);
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readImageNode(const WorksSlice& record) {
    const QString path = resolve(record.path);
    const bool exists = fileExists(path);
    std::shared_ptr<EditMaterialData> material;
    if (exists) {
        try {
            material = co_await materialFor(path);
        } catch (const std::exception&) {
            material = nullptr;
        }
    }
    co_return imageSliceOf(record, path, exists, material);
}

std::shared_ptr<EditSlice> WorksXmlReaderClw2::imageSliceOf(
    const WorksSlice& record, const QString& path, bool exists,
    const std::shared_ptr<EditMaterialData>& material) {
    const auto* image = dynamic_cast<const EditImageData*>(material.get());
    if (material && !image) {
        missingFiles_.push_back(path);
        return nullptr;
    }
    if (!material || !exists) missingFiles_.push_back(path);
    if (image && !record.previewRect) return nullptr;
    auto slice = std::make_shared<EditImageSlice>(
        record.duration, image ? image->image() : nullptr, path, record.start, record.name,
        EditGraphicsSlice::Look{record.transparent, record.adjustments});
    slice->setUuid(record.uuid);
    applyLook(record, *slice);
    return slice;
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readGifNode(const WorksSlice& record) {
    const QString path = resolve(record.path);
    QString name = record.name.value_or(QString());
    if (name.isEmpty()) name = baseName(path);
    const EditGifSlice::Sticker sticker{path, name, 0, 0, 0};
    std::shared_ptr<EditGifSlice> slice;
    const bool readable = !unreadable_.contains(path);
    try {
        if (record.path.endsWith(QStringLiteral(".json")))
            slice = std::make_shared<EditSvgSlice>(record.duration, record.start, sticker, record.offset);
        else
            slice = std::make_shared<EditGifSlice>(record.duration, record.start, sticker, record.offset);
        if (readable) co_await slice->open();
    } catch (const std::exception& error) {
        Logger::loge(std::string("read gif node error: ") + error.what());
        co_return nullptr;
    }
    const bool measured = slice->sourceDuration() > 0 && slice->width() > 0 && slice->height() > 0;
    if (!measured || !fileExists(path)) missingFiles_.push_back(path);
    if (measured && !record.previewRect) co_return nullptr;
    slice->setUuid(record.uuid);
    applyLook(record, *slice);
    co_return slice;
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readMusicNode(const WorksSlice& record) {
    const QString path = resolve(record.path);
    const std::shared_ptr<EditMaterialData> material = co_await materialFor(path);
    const auto* media = dynamic_cast<const EditMediaData*>(material.get());
    if (material && !media) co_return nullptr;
    if (!material || !fileExists(path)) missingFiles_.push_back(path);
    auto slice = std::make_shared<EditMusicSlice>(record.duration, path, record.start);
    if (media) slice->setMediaInfo(media->mediaInfo());
    slice->setUuid(record.uuid);
    slice->setName(record.name ? *record.name : baseName(path));
    slice->setOffset(record.offset);
    slice->setVolume(record.volume);
    slice->setMute(record.mute);
    co_return slice;
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readAudioNode(const WorksSlice& record) {
    const QString path = resolve(record.path);
    auto slice = std::make_shared<EditRecordSlice>(record.duration, path, record.start);
    if (!unreadable_.contains(path)) co_await slice->loadFile();
    if (!slice->mediaInfo() || !fileExists(path)) missingFiles_.push_back(path);
    slice->setUuid(record.uuid);
    slice->setName(record.name ? *record.name : baseName(path));
    slice->setOffset(record.offset);
    slice->setVolume(record.volume);
    slice->setMute(record.mute);
    co_return slice;
}

embedder::Task<std::shared_ptr<EditSlice>> WorksXmlReaderClw2::readSubtitleNode(const WorksSlice& record) {
    try {
        EditTextSlice::Style style;
        style.fontFamily = record.font.family;
        style.fontSize = record.font.size;
        style.color = record.color;
        style.bold = record.font.bold;
        style.italic = record.font.italic;
        style.underline = record.font.underline;
        style.strikeOut = record.font.strikeOut;
        EditTextSlice::Options options;
        options.contextText = record.content;
        options.backgroundAlpha = record.backgroundAlpha;
        options.backgroundColor = record.backgroundColor;
        auto slice =
            std::make_shared<EditTextSlice>(record.duration, record.start, QString(), style, options);
        slice->setUuid(record.uuid);
        applyItem(record, *slice);
        if (slice->translucent() != 255) slice->setTranslucent(255);
        slice->setTextAlpha(record.transparent);
        slice->setEnableBorder(record.border);
        slice->setBorderWidth(record.borderWidth);
        slice->setBorderColor(record.borderColor);
        slice->setEnableOutline(record.outline);
        slice->setOutlineWidth(record.outlineWidth);
        slice->setOutlineAlpha(record.outlineAlpha);
        slice->setOutlineColor(record.outlineColor);
        co_await slice->updateImage();
        co_return slice;
    } catch (const std::exception& error) {
        std::printf("readSubtitleNode error:(%s)\n", error.what());
        co_return nullptr;
    }
}

void WorksXmlReaderClw2::readTranstion(const WorksDocument& document, ChangeStack::Changes& changes) {
    const auto find = [this](const QString& uuid) -> std::shared_ptr<EditSlice> {
        if (uuid.isEmpty()) return nullptr;
        return slicesByUuid_.value(uuid);
    };
    const nimbic::Size sceneSize{static_cast<double>(sceneSize_[0]), static_cast<double>(sceneSize_[1])};
    for (const WorksTransition& record : document.transitions) {
        const std::shared_ptr<EditSlice> left = find(record.fromUuid);
        const std::shared_ptr<EditSlice> right = find(record.toUuid);
        if (!left && !right) continue;
        try {
            auto transition = std::make_shared<EditTransitionSlice>(record.duration, record.start,
                                                                    record.shader, sceneSize, left, right);
            changes.push_back(std::make_unique<AddTransitionChange>(project_, std::move(transition)));
        } catch (const std::exception&) {
            // The media core could not make its filters: the transition is dropped, the project still opens.
        }
    }
}

}  // namespace cutloom
