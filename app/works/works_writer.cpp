#include "works/works_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "app_config/atomic_file.h"
#include "app_config/local_file.h"
#include "drawable/edit_audio_slice.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/subtitle_data.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_xml.h"

namespace cutloom {

namespace {

constexpr EditTrackType kTrackOrder[] = {EditTrackType::video, EditTrackType::image, EditTrackType::music,
                                         EditTrackType::audio, EditTrackType::text};

// Whole degrees for the item's rotation in radians, 360 added to a negative value.
int degreesOf(double radians) {
    std::int64_t degrees = roundToInteger(radians * 180 / std::numbers::pi);
    if (degrees < 0) degrees += 360;
    return static_cast<int>(std::clamp<std::int64_t>(degrees, INT32_MIN, INT32_MAX));
}

void writeSceneItem(const nimbic::GsItem* item, WorksSlice& record) {
    if (item == nullptr) return;
    const nimbic::Offset pos = item->pos();
    const nimbic::Size size = item->size();
    record.previewRect = QRectF(pos.x, pos.y, size.width, size.height);
    record.rotation = degreesOf(item->rotation());
    record.stretch = item->isKeepAspect() ? 1 : 0;
}

void writeLook(const EditGraphicsSlice& slice, WorksSlice& record) {
    record.clipRect = slice.cropRect();
    const nimbic::Size origin = slice.originSize();
    record.originalWidth = origin.width;
    record.originalHeight = origin.height;
    record.transparent = slice.translucent();
    record.adjustments = {slice.contrast(), slice.brightness(),  slice.highlight(),
                          slice.hue(),      slice.temperature(), slice.saturation()};
}

void writeText(const EditTextSlice& slice, WorksSlice& record) {
    record.transparent = slice.textAlpha();
    record.font = FontInfo{slice.fontFamily(), static_cast<int>(roundToInteger(slice.fontSize())),
                           slice.bold(),       slice.italic(),
                           slice.underline(),  slice.strikeOut()};
    record.color = slice.color();
    record.backgroundColor = slice.defaultBackgroundColor();
    record.backgroundAlpha = slice.defaultBackgroundAlpha();
    record.borderWidth = slice.borderWidth();
    record.borderColor = slice.borderColor();
    record.outlineWidth = slice.outlineWidth();
    record.outlineAlpha = slice.outlineAlpha();
    record.outlineColor = slice.outlineColor();
    record.border = slice.enableBorder();
    record.outline = slice.enableOutline();
    record.content = slice.contextText();
}

// Larger than any subtitle file a person writes; a bigger ".srt" is not taken into an archive.
constexpr qint64 kLargestSubtitleFile = 64 * 1024 * 1024;

// Whether the material's file was read as media when it was imported or opened.
bool holdsMedia(const EditMaterialData& material) {
    if (const auto* media = dynamic_cast<const EditMediaData*>(&material))
        return media->mediaInfo().has_value();
    if (const auto* image = dynamic_cast<const EditImageData*>(&material)) return image->image() != nullptr;
    // An imported subtitle file is never read back into the project: it is held when it is still a
    // subtitle file, so a received project naming another kind of file gets none copied into an archive.
    if (material.type() == EditMaterialType::subtitle) {
        const QFileInfo file(material.path());
        return file.isFile() && file.suffix().compare(QStringLiteral("srt"), Qt::CaseInsensitive) == 0 &&
               file.size() <= kLargestSubtitleFile;
    }
    return false;
}

}  // namespace

WorksMaterial WorksWriter::materialRecord(const EditMaterialData& material) {
    WorksMaterial record;
    record.uuid = material.uuid();
    switch (material.type()) {
        case EditMaterialType::video:
        case EditMaterialType::image:
        case EditMaterialType::music:
        case EditMaterialType::audio:
            record.type = material.type();
            record.path = mediaPath(material.path(), holdsMedia(material));
            break;
        case EditMaterialType::subtitle:
            // An imported subtitle file is kept by its path, like a medium; a template by its style.
            if (!material.path().isEmpty() && !dynamic_cast<const SubtitleData*>(&material)) {
                record.type = EditMaterialType::subtitle;
                record.path = mediaPath(material.path(), holdsMedia(material));
            } else if (const auto* subtitle = dynamic_cast<const SubtitleData*>(&material)) {
                const SubtitleData::Style& style = subtitle->style();
                record.type = EditMaterialType::subtitle;
                record.name = subtitle->name();
                record.font = FontInfo{style.fontFamily, static_cast<int>(roundToInteger(style.fontSize)),
                                       style.bold,       style.italic,
                                       style.underline,  style.strikeOut};
                record.color = style.color;
            }
            break;
        default:
            break;
    }
    return record;
}

WorksWriter::WorksWriter(EditProject& project, const ResourceModel* resource)
    : project_(project), resource_(resource) {}

WorksSlice WorksWriter::sliceRecord(EditSlice& slice) {
    WorksSlice record;
    record.type = slice.type();
    record.start = slice.start();
    record.duration = slice.duration();
    if (slice.uuid().isEmpty()) slice.setUuid(QUuid::createUuid().toString(QUuid::WithBraces));
    record.uuid = slice.uuid();
    record.z = slice.z();
    writeSceneItem(slice.gsItem(), record);

    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) {
        record.offset = video->offset().value_or(0);
        record.path = mediaPath(video->path(), video->isExists());
        record.name = video->name();
        record.originalDuration =
            video->mediaInfo() ? video->mediaInfo()->duration() / 1000 : video->duration();
        record.volume = video->volume();
        record.mute = video->mute();
        writeLook(*video, record);
    } else if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) {
        record.sticker = true;
        record.path = mediaPath(sticker->path(), sticker->isExists());
        record.offset = sticker->offset().value_or(0);
        writeLook(*sticker, record);
    } else if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) {
        record.path = mediaPath(image->path(), image->image() != nullptr);
        writeLook(*image, record);
    } else if (const auto* audio = dynamic_cast<const EditAudioSlice*>(&slice)) {
        record.path = mediaPath(audio->path(), audio->isExists());
        record.name = audio->name();
        record.offset = audio->offset().value_or(0);
        record.volume = audio->volume();
        record.mute = audio->mute();
    } else if (const auto* text = dynamic_cast<const EditTextSlice*>(&slice)) {
        writeText(*text, record);
    }
    return record;
}

WorksDocument WorksWriter::document() {
    WorksDocument document;
    const nimbic::Size scene = project_.gsScene().size();
    document.sceneSize =
        std::array<std::int64_t, 2>{roundToInteger(scene.width), roundToInteger(scene.height)};
    if (resource_ != nullptr)
        for (const auto& material : resource_->materials())
            document.materials.push_back(materialRecord(*material));
    for (const EditTrackType type : kTrackOrder) {
        const auto& tracks = project_.getTypeTracks(type);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            WorksTrack track{type, static_cast<std::int64_t>(i) - 1, {}};
            track.slices.reserve(tracks[i]->slices().size());
            for (const auto& slice : tracks[i]->slices())
                track.slices.push_back(sliceRecord(*slice));
            document.tracks.push_back(std::move(track));
        }
    }
    // After the tracks: every slice a transition names has its identifier by now.
    for (const auto& transition : project_.transitions()) {
        const std::shared_ptr<EditSlice> left = transition->leftSlice();
        const std::shared_ptr<EditSlice> right = transition->rightSlice();
        document.transitions.push_back({transition->start(),
                                        transition->start() + transition->dTime() + transition->duration(),
                                        transition->duration(), transition->shader(),
                                        left ? left->uuid() : QString(), right ? right->uuid() : QString()});
    }
    return document;
}

std::string WorksWriter::writeToString() {
    return printWorksXml(document());
}

void WorksWriter::write(const QString& path) {
    saveWorksFile(path, writeToString());
}

QString WorksWriter::mediaPath(const QString& path, bool held) {
    if (archive_ == nullptr) return path;
    const QString written = archivePath(path);
    if (held) archiveHeld_.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return written;
}

QString WorksWriter::archivePath(const QString& path) {
    static const QString kPrefix = QStringLiteral("resource/");
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Already inside the archive's folder (a whole path component, not a text prefix): it stays there.
    const QString inside = archive_->resourceFolder + QLatin1Char('/');
    if (source.startsWith(inside)) {
        archiveTaken_.insert(source);
        return kPrefix + source.mid(inside.size());
    }
    for (const auto& [from, to] : archive_->copies)
        if (from == source) return kPrefix + QFileInfo(to).fileName();
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = archive_->resourceFolder + QLatin1Char('/') + name;
    for (int k = 1; archiveTaken_.count(candidate) != 0 || QFileInfo::exists(candidate); ++k)
        candidate = archive_->resourceFolder + QLatin1Char('/') + stem + QString::number(k) + extension;
    archiveTaken_.insert(candidate);
    archive_->copies.emplace_back(source, candidate);
    return kPrefix + QFileInfo(candidate).fileName();
}

WorksWriter::Archive WorksWriter::archiveDocument(const QString& path) {
    Archive archive;
    archive.path = path;
    archive.resourceFolder =
        QDir::cleanPath(QFileInfo(path).absoluteDir().filePath(QStringLiteral("resource")));
    archive_ = &archive;
    archiveTaken_.clear();
    archiveHeld_.clear();
    try {
        WorksDocument built = document();
        built.archived = true;
        archive.text = printWorksXml(built);
    } catch (...) {
        archive_ = nullptr;
        throw;
    }
    archive_ = nullptr;
    // Only what the project could read goes into the archive: a path it could not open as media (a file of
    // the user's that a received project names, a device, a file gone meanwhile) keeps its name in the
    // document but is never copied.
    std::erase_if(archive.copies, [this](const auto& copy) { return archiveHeld_.count(copy.first) == 0; });
    return archive;
}

void WorksWriter::archive(const QString& path, const std::function<void(double)>& onProgress) {
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        throw WorksError("cannot archive into \"" + folder.path().toStdString() +
                         "\": the folder does not exist");
    if (!folder.exists(QStringLiteral("resource")) && !folder.mkdir(QStringLiteral("resource")))
        throw WorksError("cannot make the folder \"" +
                         folder.filePath(QStringLiteral("resource")).toStdString() + "\"");
    const Archive built = archiveDocument(path);
    saveWorksFile(path, built.text);
    copyArchiveFiles(built, onProgress);
}

void WorksWriter::copyArchiveFiles(const Archive& archive, const std::function<void(double)>& onProgress) {
    if (onProgress) onProgress(0.3);
    const std::size_t n = archive.copies.size();
    for (std::size_t k = 1; k <= n; ++k) {
        if (onProgress)
            onProgress(std::clamp(0.3 + 0.7 * static_cast<double>(k) / static_cast<double>(n), 0.0, 0.99));
        const auto& [source, destination] = archive.copies[k - 1];
        // A FIFO or a device would never end its copy.
        if (!isLocalRegularFile(source) || QFileInfo::exists(destination)) continue;
        // Whole or not at all, and nothing of it left when the editor is killed meanwhile.
        const AtomicFile::Result copied = AtomicFile::copyNew(source, destination);
        if (!copied)
            throw WorksError("cannot copy \"" + source.toStdString() + "\" to \"" +
                             destination.toStdString() + "\": " + copied.error.toStdString());
    }
}

}  // namespace cutloom
