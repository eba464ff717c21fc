#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "controller/auto_save_copy.h"

namespace cutloom {

// Which editor owns which auto-save copy, shared by every editor of the user through one folder (the
// auto-save folder in the state directory), so that several editors never write one copy and a restore
// offer only shows copies whose editor is gone.
//
// Every copy has a record in the folder ("<hash of the copy's path>.autosave": the copy, its project, whether
// it is an archive) that its editor keeps locked (flock) as long as it runs. The kernel drops the lock when
// the editor ends, however it ends, so a record nobody holds names an orphaned copy. Records are made under a
// temporary name, locked, and linked to their final name, so a record is never seen unlocked before its
// owner has it; two editors that want the same copy name race on that link, and the loser takes the next
// name ("~temp_<name> (2).clw2", ...).
//
// A copy goes beside its project when the project's folder takes new files, else into the registry folder
// (a project on read-only media, or an untitled one). Only files named as the editor names its copies
// ("~temp_" + name + ".clw2"), regular files of this user (never links) in the places it writes them, are
// ever offered or removed: whatever a settings file or a record names otherwise (a project, a user's file)
// is left alone. One registry per editor, on its GUI thread.
class AutoSaveRegistry {
  public:
    explicit AutoSaveRegistry(QString folder);
    // Lets go of every record held: a copy still on disk is an orphan for the next editor that starts.
    ~AutoSaveRegistry();
    AutoSaveRegistry(const AutoSaveRegistry&) = delete;
    AutoSaveRegistry& operator=(const AutoSaveRegistry&) = delete;

    const QString& folder() const { return folder_; }

    // The copy this editor writes for the project (empty: untitled, named after untitledName), claimed for
    // it. The claim held for the same project is kept; one for another project is released first. A copy that
    // must not go beside the project (inFolder: its write failed there) goes into the registry folder. None
    // when no name could be claimed (the folder cannot be written).
    enum class Place { BesideProject, InFolder };
    std::optional<QString> claim(const QString& project, const QString& untitledName, bool archived,
                                 Place place = Place::BesideProject);
    // The copy this editor holds, if any.
    std::optional<QString> claimedCopy() const;
    // The claimed copy and its record go: the project was saved, or its changes were thrown away.
    void release();

    // The copies whose editors no longer run, newest first, each held by this registry until it is restored,
    // discarded or the registry ends, so that no other editor offers it meanwhile. olderCopy: the copy the
    // settings file names (written by an older editor), offered when it exists and no record names it.
    std::vector<AutoSaveCopy> takeOrphans(const QString& olderCopy = {});
    // A taken copy becomes this editor's own (its claim, written by the next auto-saves).
    void adopt(const AutoSaveCopy& orphan);
    // A taken copy goes, with its record.
    void discard(const AutoSaveCopy& orphan);
    // A taken copy was moved onto its project file: its record goes, the file (the project now) stays.
    void forget(const AutoSaveCopy& orphan);

    // Whether a file name is one the editor gives its copies: "~temp_" + name + ".clw2".
    static bool isCopyName(const QString& fileName);
    // Whether the path names one of the editor's copies: such a name, a regular file of this user (not a
    // link) in the registry folder, in the temporary folder or beside the project it stands for.
    bool isCopy(const QString& path) const;

  private:
    struct Held {
        int fd = -1;
        AutoSaveCopy copy;
    };
    QString entryOf(const QString& copy) const;
    // A new record for the copy, locked; -1 when one exists already (or on failure).
    int createEntry(const QString& entry, const AutoSaveCopy& copy);
    // The record's lock when nobody holds it and it still names a live file; -1 otherwise.
    static int lockFree(const QString& entry);
    static std::optional<AutoSaveCopy> readEntry(int fd, const QString& entry);
    // Whether a record names one of the editor's copies where claim() puts them.
    bool isRecordedCopy(const AutoSaveCopy& copy) const;
    static bool writeEntry(int fd, const AutoSaveCopy& copy);
    void drop(Held& held, bool removeCopy);

    QString folder_;
    std::optional<Held> claim_;
    std::map<QString, Held> taken_;  // orphans held, by record
};

}  // namespace cutloom
