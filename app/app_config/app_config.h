#pragma once

#include <utility>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app_config/ini_document.h"

namespace cutloom {

// The user's settings in memory: recent projects, the auto-save file waiting to be restored, the last folders
// of the create, export and archive dialogs, the snapping and waveform switches and the recording input
// device. Built once at start-up from the parsed settings file and provided to the whole UI. Assigning a
// field notifies nobody and writes nothing; only flush() writes, always the whole file. UI thread only.
class AppConfig : public QObject {
    Q_OBJECT

  public:
    static constexpr QStringView kFolderName = u"Cutloom";
    static constexpr QStringView kFileName = u"AppConfig.ini";

    // The outcome of a file operation: ok, or the reason it failed (for the user's message); notice: what was
    // done besides, for the log (already written to it).
    struct Result {
        bool ok = true;
        QString error;
        QString notice;
        explicit operator bool() const { return ok; }
        static Result failure(QString reason) { return Result{false, std::move(reason), {}}; }
    };

    // "<config home>/Cutloom/AppConfig.ini": the config home is $XDG_CONFIG_HOME when it is an absolute path,
    // else "$HOME/.config".
    static QString defaultPath();
    // Larger than any settings file the editor writes.
    static constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;

    // The start-up read: makes the file's folder when it is missing and parses the file. A missing or
    // unreadable file, one that is no regular file (a FIFO, a device) or one larger than kMaxFileBytes reads
    // as empty; malformed lines are skipped.
    static IniDocument readFile(const QString& path);
    // Whether bytes read as a settings file: UTF-8 text without NULs whose every line is blank, a comment, a
    // section or an entry, with at least one of the sections the editor writes.
    static bool readsAsSettings(const QByteArray& bytes);

    // Reads the sections in this order: every entry of [WorksHistory] in file order, whatever its key, kept
    // only when a file exists at its path; then [AutoSave], [DirHistory], [Alignment] and [Audio], a missing
    // entry giving the field's default (empty text, false). A flag is true only when its value is exactly
    // "1".
    AppConfig(const IniDocument& parsed, QString configPath, QObject* parent = nullptr);

    const QString& configPath() const { return configPath_; }

    // Recent project files, most recent first; no upper bound on the length.
    const QStringList& worksHistory() const { return worksHistory_; }
    // Moves or inserts the path to the front (no duplicate of it stays), notifies.
    void addWorks(const QString& path);
    // Removes the first entry equal to the path (if any), notifies. The file is not touched.
    void removeWorks(const QString& path);
    // When oldPath is in the list: renames the file on disk to newPath, then replaces the entry in place.
    // Notifies whenever it succeeds, also when oldPath is not in the list (then nothing is renamed). Fails,
    // changing and notifying nothing, when newPath has an empty name, lies in another folder or names a file
    // that exists already (never replaced), or the rename itself fails. The caller updates the open project's
    // path in AppModel itself.
    Result renameWorks(const QString& oldPath, const QString& newPath);

    // Snapping of slices in the timeline, and whether its hint is not to be shown again.
    bool autoAlignment() const { return autoAlignment_; }
    void setAutoAlignment(bool on) { autoAlignment_ = on; }
    bool dontPrompt() const { return dontPrompt_; }
    void setDontPrompt(bool on) { dontPrompt_ = on; }
    // Audio waveforms drawn on slices.
    bool showWaveform() const { return showWaveform_; }
    void setShowWaveform(bool on) { showWaveform_ = on; }
    // Carried from reading to writing unchanged; nothing else reads or sets it.
    const QString& whisperModels() const { return whisperModels_; }
    void setWhisperModels(const QString& value) { whisperModels_ = value; }
    // The auto-save file of the project open when the application last stopped without saving; empty when
    // none.
    const QString& autoSavePath() const { return autoSavePath_; }
    void setAutoSavePath(const QString& path) { autoSavePath_ = path; }
    // Folders last chosen in the create-project, export and archive dialogs; empty when none.
    const QString& createDir() const { return createDir_; }
    void setCreateDir(const QString& dir) { createDir_ = dir; }
    const QString& exportDir() const { return exportDir_; }
    void setExportDir(const QString& dir) { exportDir_ = dir; }
    const QString& archiveDir() const { return archiveDir_; }
    void setArchiveDir(const QString& dir) { archiveDir_ = dir; }
    // The recording input device chosen in the settings dialog; empty when none was chosen.
    const QString& inputDevice() const { return inputDevice_; }
    void setInputDevice(const QString& id) { inputDevice_ = id; }

    // The settings as the file holds them: [WorksHistory] (works0, works1, ... in list order), [AutoSave],
    // [DirHistory], [Alignment], [Audio].
    IniDocument toDocument() const;
    // Replaces the whole file atomically (AtomicFile::replace), making the folder when it is missing. On
    // failure the old file stays as it was; the model is never changed. Writes at once: two flushes write
    // whole files one after the other, the later content winning. A settings file that is a link is written
    // through only when the file it names is an ".ini" file that reads as settings (kept elsewhere by the
    // user, e.g. synced); any other link (to a user's notes, a FIFO, a device, nothing) is replaced by a
    // file of its own, the file it named left as it was, and the notice says so.
    Result flush() const;

  signals:
    void changed();

  private:
    QString configPath_;
    QStringList worksHistory_;
    bool autoAlignment_ = false;
    bool dontPrompt_ = false;
    bool showWaveform_ = false;
    QString whisperModels_;
    QString autoSavePath_;
    QString createDir_;
    QString exportDir_;
    QString archiveDir_;
    QString inputDevice_;
};

}  // namespace cutloom
