#pragma once

#include <QString>
#include <QStringList>

namespace cutloom {

class EditProject;
class ResourceModel;

// The files a project uses as media: what an export reads, and what no export may overwrite.

// The media files of the project's slices (videos, pictures, stickers, music, recordings), each once, in the
// order of the tracks.
QStringList sliceMediaPaths(const EditProject& project);
// The files of the project's imported materials (subtitle templates have none), each once.
QStringList materialPaths(const ResourceModel& resources);
// The slices' media that an export cannot read now: gone, no regular file, or not readable.
QStringList missingSliceMedia(const EditProject& project);
// Whether the two paths name one file: by device and inode when both exist (hard links, symbolic links and
// "a/../b" included), else by their cleaned absolute paths.
bool isSameFile(const QString& a, const QString& b);

}  // namespace cutloom
