/*
 * Builds a document record from the open project and prints it as XML, for a plain save or for an
 * archive that carries its media along. Both go through document(), which passes media paths to
 * mediaPath; the pointers collecting_ and archive_ decide whether a path is kept, noted or
 * rewritten there. An archive walks the project twice: first to collect the sources to be judged,
 * then to build the text and the list of copies from the verdicts. The text is saved before the
 * media are copied. Both pointers refer to local objects, so they are reset on every way out.
 */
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
#include "drawable/edit_audio_slice.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/subtitle_data.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_xml.h"

namespace cutloom {

namespace {

// The order in which tracks are written, one type after another; tracks of a type missing here are
// not written.
constexpr EditTrackType kTrackOrder[] = {EditTrackType::video, EditTrackType::image, EditTrackType::music,
                                         EditTrackType::audio, EditTrackType::text};

// Whole degrees for the item's rotation in radians, 360 added to a negative value.
int degreesOf(double radians) {
    // For example -pi/2 rounds to -90 and becomes 270. The clamp below is needed because
    // roundToInteger can give up to 2^53, more than an int holds.
    std::int64_t degrees = roundToInteger(radians * 180 / std::numbers::pi);
    if (degrees < 0) degrees += 360;
    return static_cast<int>(std::clamp<std::int64_t>(degrees, INT32_MIN, INT32_MAX));
}

// A slice without a scene item keeps the record's default rectangle, rotation and stretch.
void writeSceneItem(const nimbic::GsItem* item, WorksSlice& record) {
    if (item == nullptr) return;
    const nimbic::Offset pos = item->pos();
    const nimbic::Size size = item->size();
    record.previewRect = QRectF(pos.x, pos.y, size.width, size.height);
    record.rotation = degreesOf(item->rotation());
    record.stretch = item->isKeepAspect() ? 1 : 0;
}

// The fields that video, sticker and image slices have in common.
void writeLook(const EditGraphicsSlice& slice, WorksSlice& record) {
    record.clipRect = slice.cropRect();
    const nimbic::Size origin = slice.originSize();
    record.originalWidth = origin.width;
    record.originalHeight = origin.height;
    record.transparent = slice.translucent();
    record.adjustments = {slice.contrast(), slice.brightness(),  slice.highlight(),
                          slice.hue(),      slice.temperature(), slice.saturation()};
}

// The transparent field holds the text's alpha here, where writeLook puts a graphic's
// translucency. The font size becomes a whole number, so 12.5 is written as 13.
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

// What the project uses a material's file as.
ArchiveSource::Kind useOf(EditMaterialType type) {
    switch (type) {
        case EditMaterialType::video:
            return ArchiveSource::Kind::video;
        case EditMaterialType::image:
            return ArchiveSource::Kind::image;
        case EditMaterialType::subtitle:
            return ArchiveSource::Kind::subtitle;
        default:
            return ArchiveSource::Kind::sound;
    }
}

// The archive's "resource" folder beside its project file.
QString resourceFolderOf(const QString& path) {
    // For "/p/a.clw2" this is "/p/resource". It is cleaned like the sources from absoluteClean,
    // since mediaPath compares the two as text.
    return QDir::cleanPath(QFileInfo(path).absoluteDir().filePath(QStringLiteral("resource")));
}

// The path as the archive compares it; empty for a path that names no local file by itself (a relative path
// or an address), which is never copied.
QString absoluteClean(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return {};
    return QDir::cleanPath(path);
}

}  // namespace

// A material of a kind not handled below is still recorded, but with nothing more than its
// identifier.
WorksMaterial WorksWriter::materialRecord(const EditMaterialData& material) {
    WorksMaterial record;
    record.uuid = material.uuid();
    switch (material.type()) {
        case EditMaterialType::video:
        case EditMaterialType::image:
        case EditMaterialType::music:
        case EditMaterialType::audio:
            record.type = material.type();
            record.path = mediaPath(material.path(), useOf(material.type()));
            break;
        case EditMaterialType::subtitle:
            // An imported subtitle file is kept by its path, like a medium; a template by its style.
            if (!material.path().isEmpty() && !dynamic_cast<const SubtitleData*>(&material)) {
                record.type = EditMaterialType::subtitle;
                record.path = mediaPath(material.path(), ArchiveSource::Kind::subtitle);
            } else if (const auto* subtitle = dynamic_cast<const SubtitleData*>(&material)) {
                // A template's path is not written, even when it has one.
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

// Takes the slice by non-const reference because a slice without an identifier is given one.
WorksSlice WorksWriter::sliceRecord(EditSlice& slice) {
    WorksSlice record;
    record.type = slice.type();
    record.start = slice.start();
    record.duration = slice.duration();
    // The new identifier is stored in the slice, not just in the record: transitions read it from
    // there later in document(), and the next save or the archive's second pass writes the same
    // one.
    if (slice.uuid().isEmpty()) slice.setUuid(QUuid::createUuid().toString(QUuid::WithBraces));
    record.uuid = slice.uuid();
    record.z = slice.z();
    writeSceneItem(slice.gsItem(), record);

    // The first cast that succeeds decides, so a class derived from another one tested here has to
    // be tested before its base.
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) {
        record.offset = video->offset().value_or(0);
        record.path = mediaPath(video->path(), ArchiveSource::Kind::video);
        record.name = video->name();
        // The media's own length, divided by 1000 to bring it to the slice's unit; without media
        // information the slice's duration stands in.
        record.originalDuration =
            video->mediaInfo() ? video->mediaInfo()->duration() / 1000 : video->duration();
        record.volume = video->volume();
        record.mute = video->mute();
        writeLook(*video, record);
    } else if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) {
        record.sticker = true;
        record.path = mediaPath(sticker->path(), ArchiveSource::Kind::sticker);
        record.offset = sticker->offset().value_or(0);
        writeLook(*sticker, record);
    } else if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) {
        record.path = mediaPath(image->path(), ArchiveSource::Kind::image);
        writeLook(*image, record);
    } else if (const auto* audio = dynamic_cast<const EditAudioSlice*>(&slice)) {
        record.path = mediaPath(audio->path(), ArchiveSource::Kind::sound);
        record.name = audio->name();
        record.offset = audio->offset().value_or(0);
        record.volume = audio->volume();
        record.mute = audio->mute();
    } else if (const auto* text = dynamic_cast<const EditTextSlice*>(&slice)) {
        writeText(*text, record);
    }
    return record;
}

// Builds the whole record in memory: scene size, materials, tracks, then transitions. It changes
// the project in one way, by giving identifiers to slices that lack them.
WorksDocument WorksWriter::document() {
    WorksDocument document;
    const nimbic::Size scene = project_.gsScene().size();
    document.sceneSize =
        std::array<std::int64_t, 2>{roundToInteger(scene.width), roundToInteger(scene.height)};
    // Without a resource model the document simply lists no materials.
    if (resource_ != nullptr)
        for (const auto& material : resource_->materials())
            document.materials.push_back(materialRecord(*material));
    for (const EditTrackType type : kTrackOrder) {
        const auto& tracks = project_.getTypeTracks(type);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // Numbering starts at -1 and restarts for each type: three video tracks get -1, 0 and
            // 1, and the first image track is -1 again.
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
        // The second value is the end: a start of 1000, a dTime of 200 and a duration of 500 give
        // 1700. A side without a slice is written as an empty identifier.
        document.transitions.push_back({transition->start(),
                                        transition->start() + transition->dTime() + transition->duration(),
                                        transition->duration(), transition->shader(),
                                        left ? left->uuid() : QString(), right ? right->uuid() : QString()});
    }
    return document;
}

// Outside an archive run both mode pointers are null, so media paths are written just as the
// project holds them.
std::string WorksWriter::writeToString() {
    return printWorksXml(document());
}

// The text is complete before the file is touched, so an error while building it leaves the old
// file as it was.
void WorksWriter::write(const QString& path) {
    saveWorksFile(path, writeToString());
}

// Gives the path to write for a medium. While collecting, it notes the source; while archiving, it
// answers a path relative to the project file or leaves the medium out; otherwise it hands the
// path back.
QString WorksWriter::mediaPath(const QString& path, ArchiveSource::Kind kind) {
    const QString source = absoluteClean(path);
    if (collecting_ != nullptr) {
        // The insertion is tested last, so skipped paths are not remembered. The pair is the key:
        // one file used both as video and as sound is noted twice, to be judged for each use.
        if (!source.isEmpty() && !source.startsWith(collectingBeside_) &&
            collected_.emplace(source, kind).second)
            collecting_->push_back({source, kind});
        return path;
    }
    if (archive_ == nullptr || path.isEmpty()) return path;
    // Already inside the archive's folder (a whole path component, not a text prefix): it stays there.
    const QString inside = archive_->resourceFolder + QLatin1Char('/');
    // With the folder "/p/resource", the source "/p/resource/a.mp4" becomes "resource/a.mp4",
    // while "/p/resource2/a.mp4" does not match because of the slash.
    if (!source.isEmpty() && source.startsWith(inside)) {
        // Reserves the name, so that archivePath does not give it to another source even if the
        // file is absent from the disk.
        archiveTaken_.insert(source);
        return QStringLiteral("resource/") + source.mid(inside.size());
    }
    // Verdicts are looked up by path and kind, but a refusal counts for the path alone: a file
    // accepted as video and refused as sound is left out in both uses.
    const auto judged = copyable_.find({source, kind});
    if (judged == copyable_.end() || refused_.count(source) != 0) {
        // Not what the project holds it for (or not judged at all): it stays where it is, named as it was.
        if (leftOut_.insert(path).second) archive_->leftOut.append(path);
        return path;
    }
    return archivePath(source, judged->second);
}

// Plans the copy of one source and answers its relative path; nothing is copied yet. A source
// already planned gets the same destination again, so a file used by ten slices is copied once.
QString WorksWriter::archivePath(const QString& source, const ArchiveSource::Identity& identity) {
    static const QString kPrefix = QStringLiteral("resource/");
    for (const Copy& copy : archive_->copies)
        if (copy.source == source) return kPrefix + QFileInfo(copy.destination).fileName();
    const QString name = QFileInfo(source).fileName();
    // A dot at the very start does not begin an extension: ".clip" is all stem, while "a.b.mp4"
    // splits into "a.b" and ".mp4".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = archive_->resourceFolder + QLatin1Char('/') + name;
    // If "clip.mp4" is in use, "clip1.mp4" and "clip2.mp4" are tried next. Both tests are needed:
    // the set knows names planned in this run but not yet on disk, the disk knows files from
    // before.
    for (int k = 1; archiveTaken_.count(candidate) != 0 || QFileInfo::exists(candidate); ++k)
        candidate = archive_->resourceFolder + QLatin1Char('/') + stem + QString::number(k) + extension;
    archiveTaken_.insert(candidate);
    archive_->copies.push_back({source, candidate, identity});
    return kPrefix + QFileInfo(candidate).fileName();
}

// Lists the media an archive at path would have to copy, each with its use, for
// ArchiveSource::judge.
std::vector<ArchiveSource::Named> WorksWriter::archiveSources(const QString& path) {
    std::vector<ArchiveSource::Named> sources;
    // The closing slash makes the prefix test in mediaPath match a whole folder name.
    collectingBeside_ = resourceFolderOf(path) + QLatin1Char('/');
    collecting_ = &sources;
    collected_.clear();
    try {
        // The document itself is thrown away; it is built for the calls to mediaPath, which fill
        // sources.
        static_cast<void>(document());
    } catch (...) {
        // The local list dies as the exception leaves, so the pointer must not outlive it.
        collecting_ = nullptr;
        throw;
    }
    collecting_ = nullptr;
    return sources;
}

// Expects the verdicts on what archiveSources listed for the same path; a medium without a verdict
// ends up in leftOut.
WorksWriter::Archive WorksWriter::archiveDocument(const QString& path,
                                                  const std::vector<ArchiveSource::Judged>& judged) {
    Archive archive;
    archive.path = path;
    archive.resourceFolder = resourceFolderOf(path);
    // Reserved names and verdicts of an earlier archive must not influence this one.
    archiveTaken_.clear();
    leftOut_.clear();
    copyable_.clear();
    refused_.clear();
    for (const ArchiveSource::Judged& entry : judged) {
        if (entry.verdict.copyable)
            copyable_.emplace(std::make_pair(entry.source.path, entry.source.kind), entry.verdict.identity);
        else
            refused_.insert(entry.source.path);
    }
    // From here on mediaPath fills archive.copies and archive.leftOut while document() runs.
    archive_ = &archive;
    try {
        WorksDocument built = document();
        // The reader takes this mark as the sign to resolve media against the project file's
        // folder.
        built.archived = true;
        archive.text = printWorksXml(built);
    } catch (...) {
        archive_ = nullptr;
        throw;
    }
    archive_ = nullptr;
    return archive;
}

embedder::Task<WorksWriter::Archive> WorksWriter::archive(QString path,
                                                          std::function<void(double)> onProgress) {
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        throw WorksError("cannot archive into \"" + folder.path().toStdString() +
                         "\": the folder does not exist");
    if (!folder.exists(QStringLiteral("resource")) && !folder.mkdir(QStringLiteral("resource")))
        throw WorksError("cannot make the folder \"" +
                         folder.filePath(QStringLiteral("resource")).toStdString() + "\"");
    // The project may change while the judging is awaited. A medium added meanwhile has no
    // verdict, so it keeps its own path and is reported as left out.
    const std::vector<ArchiveSource::Judged> judged = co_await ArchiveSource::judge(archiveSources(path));
    Archive built = archiveDocument(path, judged);
    saveWorksFile(path, built.text);
    // Sources that changed after they were judged join the left-out list, unless they are already
    // in it.
    for (const QString& changed : copyArchiveFiles(built, onProgress))
        if (!built.leftOut.contains(changed)) built.leftOut.append(changed);
    co_return built;
}

// Carries out the planned copies in order and answers the sources that were no longer the files
// judged.
QStringList WorksWriter::copyArchiveFiles(const Archive& archive,
                                          const std::function<void(double)>& onProgress) {
    if (onProgress) onProgress(0.3);
    QStringList changed;
    const std::size_t n = archive.copies.size();
    for (std::size_t k = 1; k <= n; ++k) {
        // Reported before each copy: two files give 0.65 and then 0.99, as the cap keeps 1.0 from
        // being shown while a copy still runs. With no copies the loop is not entered, so n is not
        // 0 here.
        if (onProgress)
            onProgress(std::clamp(0.3 + 0.7 * static_cast<double>(k) / static_cast<double>(n), 0.0, 0.99));
        const Copy& copy = archive.copies[k - 1];
        // Whatever already stands at the destination is not overwritten. exists() follows links
        // and is false for a dangling one, hence the second test.
        if (QFileInfo::exists(copy.destination) || QFileInfo(copy.destination).isSymLink()) continue;
        // Only the very file judged, to the size it had: a link turned elsewhere since copies nothing. Whole
        // or not at all, and nothing of it left when the editor is killed meanwhile.
        bool changedSince = false;
        const AtomicFile::Result copied =
            AtomicFile::writeNew(copy.destination, [&copy, &changedSince](QFile& out, QString* why) {
                if (ArchiveSource::copy(copy.source, copy.identity, out, why)) return true;
                // Not a failed write: the source is no longer the file judged.
                changedSince = out.error() == QFileDevice::NoError;
                return false;
            });
        if (copied) continue;
        // A changed source costs just that one file and the loop goes on; a real write failure,
        // such as a full disk, ends the archiving with an error.
        if (changedSince) {
            changed.append(copy.source);
            continue;
        }
        throw WorksError("cannot copy \"" + copy.source.toStdString() + "\" to \"" +
                         copy.destination.toStdString() + "\": " + copied.error.toStdString());
    }
    return changed;
}

}  // namespace cutloom
