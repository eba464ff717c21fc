#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "drawable/edit_types.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"

namespace cutloom {

class AddMaterialChange;
class EditMaterialData;
class RemoveMaterialChange;
class StickerData;

// The project's materials in import order (written to and read from project files), the kind filter of the
// material page and the sticker library found on disk. Materials are added and removed only through the
// material changes this model builds and the caller pushes, so imports and deletions can be undone; every
// addition and removal notifies. UI thread only.
class ResourceModel : public QObject {
    Q_OBJECT

  public:
    // Told the path of every imported video or sound file at once (the start-up connects the cached WAV
    // extraction's queue); also for imports the user later undoes.
    using MediaImported = std::function<void(const QString& path)>;

    struct Options {
        // Where the sticker library lives; defaultStickerFolder() when empty.
        QString stickerFolder;
        MediaImported mediaImported;
        // Whether the constructor starts the sticker scan.
        bool scanStickers = true;
    };

    // "gif" in the application data folder: $XDG_DATA_HOME/Cutloom/gif, by default
    // ~/.local/share/Cutloom/gif.
    static QString defaultStickerFolder();

    // Empty lists, filter `none`; starts the sticker scan without waiting for it.
    explicit ResourceModel(QObject* parent = nullptr);
    explicit ResourceModel(Options options, QObject* parent = nullptr);
    ~ResourceModel() override;

    const std::vector<std::shared_ptr<EditMaterialData>>& materials() const { return materials_; }
    // A new list: all materials for the filter `none`, else those of the filter's kind, in list order.
    std::vector<std::shared_ptr<EditMaterialData>> materialList() const;
    EditMaterialType filter() const { return filter_; }
    // Stores the kind, notifies.
    void setFilter(EditMaterialType filter);
    // The sticker library, in the order the folder lists its files (sub-folders in place).
    const std::vector<std::shared_ptr<StickerData>>& stickers() const { return stickers_; }
    const QString& stickerFolder() const { return options_.stickerFolder; }

    // Files read at once by an import (addMaterial).
    static constexpr std::size_t kConcurrentReads = 4;

    // Reads the files into materials, kConcurrentReads at a time, so that one slow file (a huge picture
    // decoded, a probe of a huge video) holds up none of the others; a file that gives none is skipped. The
    // changes (this model, the material) are in the order of the paths and not executed. Video and sound
    // files are handed to the media-imported hook, in that order, as soon as all are read.
    embedder::Task<std::vector<std::unique_ptr<AddMaterialChange>>> addMaterial(QStringList paths);
    // One change per given material that materialList() holds (identity), with its index in the full list;
    // others (hidden by the filter, unknown) are skipped. Ordered by descending index, so that undoing the
    // step, which runs backwards, re-inserts them in ascending order, each at its former place.
    std::vector<std::unique_ptr<RemoveMaterialChange>> removeMaterials(
        const std::vector<std::shared_ptr<EditMaterialData>>& list);
    // One change for every material whatever the filter, by descending index: before loading or creating a
    // project.
    std::vector<std::unique_ptr<RemoveMaterialChange>> clear();
    // A new subtitle template with these values (no font family: empty); not executed. Without a name (the
    // template dialog always gives one) it is named by the subtitle label, "-" and a running number from 1.
    std::unique_ptr<AddMaterialChange> addSubtitle(const std::optional<QString>& name,
                                                   const std::optional<QString>& fontFamily,
                                                   std::uint32_t color, bool bold, bool italic,
                                                   double fontSize, bool underline, bool strikeOut);
    // Scans the sticker folder on a thread of its own (see the source for the per-file steps): the library
    // fills as the scan goes on, notifying after every sticker found and once at the end. Files that are no
    // sane sticker are logged and skipped; missing thumbnails are drawn from the middle of the animation and
    // written beside the file. The GUI thread never reads a sticker file itself.
    embedder::Task<void> readLocalSticker();

    // Upkeep for the material changes.
    // The material's position in the list (identity), or -1.
    int indexOf(const EditMaterialData& material) const;
    void appendMaterial(const std::shared_ptr<EditMaterialData>& material);
    // The position is clamped to the list.
    void insertMaterial(std::size_t index, const std::shared_ptr<EditMaterialData>& material);
    // The material's former position, or -1 when it was not in the list (nothing is notified then).
    int removeMaterial(const EditMaterialData& material);

  signals:
    void changed();

  private:
    // One import's files and what each gave, shared by its reading lanes (GUI thread).
    struct MaterialReads {
        explicit MaterialReads(QStringList files) : paths(std::move(files)), materials(paths.size()) {}
        const QStringList paths;
        std::vector<std::shared_ptr<EditMaterialData>> materials;  // by the index of the path
        std::size_t next = 0;                                      // the first path no lane has taken
    };
    // Reads the next file nobody took until none is left; touches nothing of the model, which may go first.
    static embedder::Task<void> readLane(std::shared_ptr<MaterialReads> reading);

    std::vector<std::unique_ptr<RemoveMaterialChange>> removalsByDescendingIndex(
        const std::vector<std::shared_ptr<EditMaterialData>>& list);

    Options options_;
    std::vector<std::shared_ptr<EditMaterialData>> materials_;
    EditMaterialType filter_ = EditMaterialType::none;
    std::vector<std::shared_ptr<StickerData>> stickers_;
    int unnamedSubtitles_ = 0;
    // Set when the model goes: a sticker scan still running stops after its current file.
    std::shared_ptr<std::atomic<bool>> stopScans_ = std::make_shared<std::atomic<bool>>(false);
    // The sticker scan's completion callback, held so that it is only ever called or dropped on the GUI
    // thread (dropping it there frees the waiting scan's frame; see readLocalSticker).
    struct ScanEnd;
    std::shared_ptr<ScanEnd> scanEnd_;
    embedder::Lifetime lifetime_;  // last: its tokens die first
};

}  // namespace cutloom
