#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "embedder/task.h"
#include "undo/change_stack.h"
#include "works/works_document.h"

namespace cutloom {

class EditMaterialData;
class EditProject;
class EditSlice;
class EditTrack;
class ResourceModel;

// Turns a parsed ".clw2" document into the changes that rebuild it in a project: materials, tracks, slices
// and transitions, all new objects, returned in the order they must be executed and executed by the caller.
// Making them touches neither the project nor the materials: the only state changed meanwhile is the
// calling thread's text wrap width, set to the document's canvas for the text layout and restored at the
// end. The project's scene size is left to the caller, who resets it to the document's before executing.
//
// Runs on the thread that owns the project, one element after another in document order, awaiting the
// host's probes, the material reading, sticker measuring and text drawing; the UI thread reads into the
// application's project, an export thread into its own (without materials and thumbnails). Only
// thread-local services are used, so readers on two threads never meet.
class WorksXmlReaderClw2 {
  public:
    struct Options {
        // The project's materials; without it the Resource section is not read (the export thread).
        ResourceModel* resource = nullptr;
        // The folder relative media paths are resolved against (an archived project's own folder).
        std::optional<QString> archiveDir;
        // 0 to 0.99 as the reading goes on.
        std::function<void(double)> onProgress;
        // Material reading asks the host for no thumbnail (the export thread).
        bool disableThumbnail = false;
        // Asked after every element that awaited something: true stops the reading with WorksCancelled.
        std::function<bool()> cancelled{};
        // A plain project's own folder, against which its relative media paths are resolved (never the
        // process's working folder); without it, and without archiveDir, a relative path is never read.
        std::optional<QString> projectDir{};
    };

    WorksXmlReaderClw2(EditProject& project, Options options);
    ~WorksXmlReaderClw2();

    // The changes for the document. Raises what the host or the material reading raise; nothing of the
    // project is touched either way.
    embedder::Task<ChangeStack::Changes> read(const WorksDocument& document);
    // Media paths found missing or unreadable (materials too), in reading order, duplicates included.
    const QStringList& missingFiles() const { return missingFiles_; }

  private:
    using SliceChange = std::unique_ptr<Change>;

    embedder::Task<void> readResource(const WorksDocument& document, ChangeStack::Changes& changes);
    embedder::Task<void> readTimeLine(const WorksDocument& document, ChangeStack::Changes& changes);
    embedder::Task<std::shared_ptr<EditSlice>> readSlice(const WorksSlice& record);
    embedder::Task<std::shared_ptr<EditSlice>> readVideoNode(const WorksSlice& record);
    embedder::Task<std::shared_ptr<EditSlice>> readImageNode(const WorksSlice& record);
    // The picture slice at once when its material needs no reading (known, or the file is missing); none
    // when it does.
    std::optional<std::shared_ptr<EditSlice>> readImageAtOnce(const WorksSlice& record);
    // The picture slice for the record and its material (null: missing or unreadable); null to skip it.
    std::shared_ptr<EditSlice> imageSliceOf(const WorksSlice& record, const QString& path, bool exists,
                                            const std::shared_ptr<EditMaterialData>& material);
    embedder::Task<std::shared_ptr<EditSlice>> readGifNode(const WorksSlice& record);
    embedder::Task<std::shared_ptr<EditSlice>> readMusicNode(const WorksSlice& record);
    embedder::Task<std::shared_ptr<EditSlice>> readAudioNode(const WorksSlice& record);
    embedder::Task<std::shared_ptr<EditSlice>> readSubtitleNode(const WorksSlice& record);
    void readTranstion(const WorksDocument& document, ChangeStack::Changes& changes);

    // A large project names the same few files in thousands of slices: a resolved path and a base name are
    // made once per path, and the slices share one copy of each text.
    QString resolve(const QString& path);
    QString resolveInProject(const QString& written);
    // The path inside an archive's folder, or the placeholder of one that leads out of it.
    QString confineToArchive(const QString& written);
    QString baseName(const QString& path);
    // Whether the path names a file, asked of the file system once per path and read: a large project
    // names the same few files in thousands of slices.
    bool fileExists(const QString& path);
    // Whether a material read from the Resource section holds what it names: a picture that decoded, a
    // subtitle file that is a local regular file; media are read only when they probe.
    bool materialReadable(const EditMaterialData& material);
    // The material remembered for the path, else the material reading of the file.
    embedder::Task<std::shared_ptr<EditMaterialData>> materialFor(const QString& path);
    void progress(double value) const;
    // Raises WorksCancelled once the reading is to stop.
    void stopWhenCancelled() const;
    // Gives the thread's loop a turn now and then; raises WorksCancelled once the reading is to stop.
    embedder::Task<void> breathe();

    EditProject& project_;
    Options options_;
    std::map<QString, std::shared_ptr<EditMaterialData>> materialsByPath_;
    // Video and image slices (stickers too) by identifier, for the transitions; later ones replace earlier.
    QHash<QString, std::shared_ptr<EditSlice>> slicesByUuid_;
    QHash<QString, bool> fileExists_;
    QHash<QString, QString> resolved_;
    // Missing, never read: placeholders of an archive's paths that lead out of it, and relative paths with
    // no folder to resolve them against.
    QSet<QString> unreadable_;
    QHash<QString, QString> baseNames_;
    // Only a document with transitions needs slicesByUuid_.
    bool linksTransitions_ = false;
    QStringList missingFiles_;
    std::array<std::int64_t, 2> sceneSize_{};
    static constexpr qint64 kBreathMs = 30;
    QElapsedTimer sinceBreath_;
};

}  // namespace cutloom
