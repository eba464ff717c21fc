/*
 * Gathers the media paths of slices and of materials through one filter that drops empty and
 * repeated strings, tests the slices' paths on disk, and compares two paths by file identity.
 * Repeats are judged by the path's text alone, so two spellings of one file both stay in a list;
 * isSameFile() is what recognises them as one.
 */
#include "ui/view_model/project_media.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "drawable/edit_audio_slice.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_video_slice.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"

namespace cutloom {

namespace {

// A slice of none of these four kinds gives an empty path, which addOnce() then drops.
QString pathOf(const EditSlice& slice) {
    if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) return video->path();
    if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) return sticker->path();
    if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) return image->path();
    if (const auto* audio = dynamic_cast<const EditAudioSlice*>(&slice)) return audio->path();
    return {};
}

// The set answers the repeat test while the list keeps first-seen order: a, b, a gives a, b.
void addOnce(QStringList& paths, QSet<QString>& seen, const QString& path) {
    if (path.isEmpty() || seen.contains(path)) return;
    seen.insert(path);
    paths.append(path);
}

}  // namespace

QStringList sliceMediaPaths(const EditProject& project) {
    QStringList paths;
    QSet<QString> seen;
    for (const std::shared_ptr<EditTrack>& track : project.tracks())
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            addOnce(paths, seen, pathOf(*slice));
    return paths;
}

QStringList materialPaths(const ResourceModel& resources) {
    QStringList paths;
    QSet<QString> seen;
    for (const std::shared_ptr<EditMaterialData>& material : resources.materials())
        addOnce(paths, seen, material->path());
    return paths;
}

QStringList missingSliceMedia(const EditProject& project) {
    QStringList missing;
    for (const QString& path : sliceMediaPaths(project)) {
        // QFileInfo follows symbolic links here: a link to a readable file passes, a dangling one
        // counts as missing.
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable()) missing.append(path);
    }
    return missing;
}

bool isSameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both numbers must match.
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // Reached when either stat() fails, as for an output not yet written. Only text is compared:
    // /m/x/../a.mp4 equals /m/a.mp4, but links are not resolved.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

}  // namespace cutloom
