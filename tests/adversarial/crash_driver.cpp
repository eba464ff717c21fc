// The editor's own file work, run in a process that scripts/adversarial/kill_during_saves.sh kills with
// SIGKILL at a random instant, and the check of what the kill left. Not part of the test suite.
//
// Crash.Run (CUTLOOM_CRASH_MODE, CUTLOOM_CRASH_DIR) opens the project of the folder (making it, a few hundred
// slices of every kind, on the first run) through the works controller with scripted answers in place of the
// dialogs, says "ready" and then repeats one command until it is killed:
//   save      an edit, then Ctrl+S (WorksController::saveWorks) onto the project's file
//   saveas    an edit, then the save of an untitled project into a new file the chooser names
//   archive   the archive command into a new folder
//   autosave  an edit, then the 30 s auto-save (WorksController::autoSaveWorks) with its settings write
//   record    a voice-over: the host records into the slice's WAV while the progress steps grow the slice
// Before each write it prints "next <path> <sha256>" of the text that write produces, after it "done <path>
// <sha256>", straight to the file descriptor (nothing waits in a buffer when the process dies). With
// CUTLOOM_CRASH_ONCE=1 it makes one write only, once the file "go" appears in the folder (the script first
// attaches strace to kill it at a chosen file call), then ends.
//
// Verify.WhatTheKillLeft (CUTLOOM_CRASH_MODE, CUTLOOM_CRASH_DIR, CUTLOOM_CRASH_LOG: the run's output) first
// does what the next start does with what a killed editor left (the sweeps of temporary names and earlier
// exports), then checks the folder against the log and prints "verdict ok" or "verdict loss: <what>" (it
// fails on a loss), and "strays <n>" for every file a write made that is still there and is none of its
// results.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "app_config/app_config.h"
#include "app_config/atomic_file.h"
#include "app_config/ini_document.h"
#include "controller/works_controller.h"
#include "controller/works_prompts.h"
#include "drawable/audio_slice_recorder.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_video_slice.h"
#include "driver_lines.h"
#include "embedder/leftover_record.h"
#include "embeded_plugin/embeded_platform.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "model_slices_support.h"
#include "render/earlier_export.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/add_track_change.h"
#include "undo/slice_pts_change.h"
#include "works/works_writer.h"
#include "works/works_xml.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

using adversarial::env;
using adversarial::say;

std::string sha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}
std::string sha(const std::string& text) {
    return sha(QByteArray::fromStdString(text));
}
std::optional<std::string> fileSha(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return sha(file.readAll());
}

class Answers final : public cutloom::WorksPrompts {
  public:
    QString saveFile;
    QString archiveFolder;
    embedder::Task<std::optional<int>> ask(cutloom::WorksBox) override { co_return 0; }
    embedder::Task<std::optional<QString>> chooseSaveFile(QString) override { co_return saveFile; }
    embedder::Task<std::optional<cutloom::CreateProjectInfo>> createProject() override {
        co_return std::nullopt;
    }
    embedder::Task<std::optional<QString>> chooseArchiveFolder(QString) override { co_return archiveFolder; }
    void showProgress(QString, std::function<double()>, WindowClose) override {}
    void closeProgress() override {}
    void closePopups() override {}
    void reveal(QString) override {}
};

class Crash : public SliceTest {
  protected:
    void SetUp() override {
        mode_ = env("CUTLOOM_CRASH_MODE");
        dir_ = QString::fromStdString(env("CUTLOOM_CRASH_DIR"));
        if (mode_.empty() || dir_.isEmpty())
            GTEST_SKIP() << "run by scripts/adversarial/kill_during_saves.sh";
        SliceTest::SetUp();
        if (IsSkipped()) return;
        root_ = QDir(dir_);
        texts_ = std::make_unique<QObject>();
        new intl::LocalizationScope(
            intl::S::load(intl::LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}, registry_),
            texts_.get());
        root_.mkpath(QStringLiteral("temp"));
        app_ =
            std::make_unique<AppModel>(std::vector<FontData>{}, QDateTime::currentDateTime(), path("temp"));
        config_ = std::make_unique<AppConfig>(AppConfig::readFile(path("config/AppConfig.ini")),
                                              path("config/AppConfig.ini"));
        resources_ = std::make_unique<ResourceModel>(ResourceModel::Options{
            .stickerFolder = path("no-stickers"), .mediaImported = {}, .scanStickers = false});
        viewport_ = std::make_unique<TrackViewportModel>();
        WorksController::Models models{*app_, *config_, *resources_, project(), *viewport_, answers_};
        models.texts = texts_.get();
        models.tempFolder = path("temp");
        models.progressLinger = std::chrono::milliseconds(0);
        controller_ = std::make_unique<WorksController>(std::move(models));
    }

    QString path(const char* name) const { return root_.filePath(QString::fromUtf8(name)); }
    QString media(const char* name) const { return path("media/") + QString::fromUtf8(name); }

    // A few hundred slices of every kind on several tracks, saved as the folder's project.
    void makeProject() {
        awaitVoid([&]() -> embedder::Task<void> {
            ChangeStack::Changes changes;
            QStringList files{media("clip.mp4"), media("still.png"), media("song.wav")};
            for (auto& change : co_await resources_->addMaterial(files))
                changes.push_back(std::move(change));
            const std::optional<MediaInfo> clip =
                co_await EmbededPlugin::parseMediaInfo(media("clip.mp4").toStdString());
            const std::optional<MediaInfo> song =
                co_await EmbededPlugin::parseMediaInfo(media("song.wav").toStdString());
            const std::shared_ptr<EditMaterialData> still =
                co_await EditMaterialReader::read(media("still.png"));
            const auto picture = std::dynamic_pointer_cast<EditImageData>(still)->image();
            EditProject& p = project();
            std::vector<std::shared_ptr<EditTrack>> extra;
            for (const EditTrackType type :
                 {EditTrackType::video, EditTrackType::image, EditTrackType::text}) {
                auto added = p.addTrack(type);
                extra.push_back(added->track());
                changes.push_back(std::move(added));
            }
            const auto put = [&](const std::shared_ptr<EditTrack>& track, std::shared_ptr<EditSlice> slice) {
                changes.push_back(std::make_unique<AddSliceChange>(p, track, std::move(slice)));
            };
            const EditTextSlice::Style style{
                QStringLiteral("DejaVu Sans"), 20, 0xFFFFFFFF, false, false, false, false};
            for (int i = 0; i < 60; ++i) {
                const std::int64_t at = i * 1000;
                put(p.getTypeTracks(EditTrackType::video).front(),
                    std::make_shared<EditVideoSlice>(1000, clip, media("clip.mp4"), at));
                put(extra[0], std::make_shared<EditVideoSlice>(500, clip, media("clip.mp4"), at + 300));
                put(p.getTypeTracks(EditTrackType::image).front(),
                    std::make_shared<EditImageSlice>(700, picture, media("still.png"), at));
                put(extra[1], std::make_shared<EditImageSlice>(300, picture, media("still.png"), at + 600));
                auto music = std::make_shared<EditMusicSlice>(900, media("song.wav"), at);
                music->setMediaInfo(song);
                put(p.getTypeTracks(EditTrackType::music).front(), music);
                put(p.getTypeTracks(EditTrackType::text).front(),
                    std::make_shared<EditTextSlice>(600, at, QString(), style,
                                                    EditTextSlice::Options{QStringLiteral("line %1").arg(i),
                                                                           std::nullopt, std::nullopt}));
            }
            ChangeStack::instance().addGroup(std::move(changes));
        });
        answers_.saveFile = path("p.clw2");
        ASSERT_TRUE(
            await<bool>([this]() -> embedder::Task<bool> { co_return co_await controller_->saveWorks(); }));
    }
    void openProject() {
        if (!QFileInfo::exists(path("p.clw2"))) return makeProject();
        awaitVoid([this]() -> embedder::Task<void> { co_await controller_->loadWorks(path("p.clw2")); });
        ASSERT_EQ(app_->worksPath(), path("p.clw2")) << "the folder's project did not open";
    }
    // One undoable edit: a slice moved by a frame, as a drag does.
    void edit(std::mt19937& random) {
        onLoop([&] {
            std::vector<std::shared_ptr<EditSlice>> all;
            for (const auto& track : project().tracks())
                for (const auto& slice : track->slices())
                    all.push_back(slice);
            if (all.empty()) return;
            const auto& slice = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random)];
            const std::int64_t to = timeOfFrame(frameIndexOf(slice->start()) + 1);
            ChangeStack::instance().add(
                std::make_unique<SlicePtsChange>(project(), slice, slice->start(), to));
        });
    }
    // One write only (CUTLOOM_CRASH_ONCE): waits for the script's go, which comes once strace is attached.
    bool once() const { return env("CUTLOOM_CRASH_ONCE") == "1"; }
    void waitForGo() const {
        if (!once()) return;
        const QString go = path("go");
        while (!QFileInfo::exists(go))
            ::usleep(10000);
    }
    std::string projectText() {
        std::string text;
        onLoop([&] { text = WorksWriter(project(), resources_.get()).writeToString(); });
        return text;
    }
    void saveLoop(std::mt19937& random) {
        const QString file = path("p.clw2");
        say("ready " + file.toStdString() + " " + fileSha(file).value_or("none"));
        for (int n = 0; !once() || n < 1; ++n) {
            edit(random);
            waitForGo();
            say("next " + file.toStdString() + " " + sha(projectText()));
            const bool saved = await<bool>(
                [this]() -> embedder::Task<bool> { co_return co_await controller_->saveWorks(); });
            say((saved ? "done " : "failed ") + file.toStdString() + " " + fileSha(file).value_or("none"));
        }
    }
    void saveAsLoop(std::mt19937& random) {
        root_.mkpath(QStringLiteral("as"));
        say("ready");
        for (int n = 0; !once() || n < 1; ++n) {
            edit(random);
            waitForGo();
            onLoop([&] { app_->setWorksPath(QString()); });
            const QString file = path("as/") + QStringLiteral("%1-%2.clw2").arg(::getpid()).arg(n);
            answers_.saveFile = file;
            say("next " + file.toStdString() + " " + sha(projectText()));
            const bool saved = await<bool>(
                [this]() -> embedder::Task<bool> { co_return co_await controller_->saveWorks(); });
            say((saved ? "done " : "failed ") + file.toStdString() + " " + fileSha(file).value_or("none"));
        }
    }
    void archiveLoop() {
        say("ready");
        for (int n = 0; !once() || n < 1; ++n) {
            waitForGo();
            const QString folder = path("archives/") + QStringLiteral("a%1-%2").arg(::getpid()).arg(n);
            const QString file =
                folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".clw2");
            answers_.archiveFolder = folder;
            std::string text;
            awaitVoid([&]() -> embedder::Task<void> {
                WorksWriter writer(project(), resources_.get());
                const auto judged = co_await ArchiveSource::judge(writer.archiveSources(file));
                text = writer.archiveDocument(file, judged).text;
            });
            say("next " + file.toStdString() + " " + sha(text));
            awaitVoid([this]() -> embedder::Task<void> { co_await controller_->archiveWorks(); });
            say("done " + file.toStdString() + " " + fileSha(file).value_or("none"));
        }
    }
    void autoSaveLoop(std::mt19937& random) {
        const QString copy = WorksController::autoSavePathOf(path(""), path("p.clw2"));
        say("ready " + copy.toStdString() + " " + fileSha(copy).value_or("none") + " " +
            fileSha(config_->configPath()).value_or("none"));
        for (int n = 0; !once() || n < 1; ++n) {
            edit(random);
            waitForGo();
            AppConfig next(config_->toDocument(), config_->configPath());
            next.setAutoSavePath(copy);
            say("next " + copy.toStdString() + " " + sha(projectText()) + " " +
                sha(next.toDocument().toUtf8()));
            onLoop([this] { controller_->autoSaveWorks(); });
            say("done " + copy.toStdString() + " " + fileSha(copy).value_or("none") + " " +
                fileSha(config_->configPath()).value_or("none"));
        }
    }
    void recordLoop() {
        root_.mkpath(QStringLiteral("voice"));
        const QString file = path("voice/") + QStringLiteral("%1.wav").arg(::getpid());
        auto slice = make<EditRecordSlice>(1, file, 0);
        slice->setRecording(true);
        add(slice);
        AudioSliceRecorder recorder(project(), slice);
        EmbededPlatform::instance().ensureInitialized();
        const bool started = await<bool>([&] { return recorder.start("default"); });
        if (!started) {
            say("failed to record");
            return;
        }
        say("ready " + file.toStdString());
        for (;;) {
            awaitVoid([&] { return recorder.updateProgress(); });
            say("progress " + std::to_string(slice->duration()));
            settle(std::chrono::milliseconds(30));
        }
    }

    std::string mode_;
    QString dir_;
    QDir root_;
    intl::MessageRegistry registry_;
    std::unique_ptr<QObject> texts_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<AppConfig> config_;
    std::unique_ptr<ResourceModel> resources_;
    std::unique_ptr<TrackViewportModel> viewport_;
    Answers answers_;
    std::unique_ptr<WorksController> controller_;
};

TEST_F(Crash, Run) {
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    if (mode_ == "record") return recordLoop();
    openProject();
    if (mode_ == "save") return saveLoop(random);
    if (mode_ == "saveas") return saveAsLoop(random);
    if (mode_ == "archive") return archiveLoop();
    if (mode_ == "autosave") return autoSaveLoop(random);
    FAIL() << "no mode " << mode_;
}

// The log's lines, each split at blanks.
std::vector<std::vector<std::string>> logLines() {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(env("CUTLOOM_CRASH_LOG"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (!fields.empty()) lines.push_back(fields);
    }
    return lines;
}

// The versions a file may hold after the kill: the last one written whole, or the one being written.
struct Versions {
    std::string before;  // sha of the last complete version ("none": no file)
    std::string next;    // sha of the write under way, if any
};

class Verify : public ::testing::Test {
  protected:
    void SetUp() override {
        mode_ = env("CUTLOOM_CRASH_MODE");
        dir_ = QString::fromStdString(env("CUTLOOM_CRASH_DIR"));
        if (mode_.empty() || dir_.isEmpty() || env("CUTLOOM_CRASH_LOG").empty())
            GTEST_SKIP() << "run by scripts/adversarial/kill_during_saves.sh";
    }
    void loss(const std::string& what) {
        losses_.push_back(what);
        ADD_FAILURE() << what;
    }
    void expectOneOf(const QString& file, const Versions& versions, const char* what) {
        const std::string now = fileSha(file).value_or("none");
        if (now != versions.before && now != versions.next)
            loss(std::string(what) + " " + file.toStdString() + " is neither the old nor the new version");
    }
    void checkProjectOpens(const QString& file) {
        QFile in(file);
        if (!in.exists()) return;
        if (!in.open(QIODevice::ReadOnly)) return loss("cannot read " + file.toStdString());
        try {
            const WorksDocument document = parseWorksXml(in.readAll().toStdString());
            if (!document.versionSupported()) loss(file.toStdString() + " has no version");
        } catch (const std::exception& error) {
            loss(file.toStdString() + " does not open: " + error.what());
        }
    }

    std::string mode_;
    QString dir_;
    std::vector<std::string> losses_;
};

TEST_F(Verify, WhatTheKillLeft) {
    // The next start: temporary names and earlier exports that killed editors left are dealt with.
    AtomicFile::sweepLeftovers();
    EarlierExport::sweepLeftovers();
    const auto lines = logLines();
    std::map<std::string, Versions> files;  // by path
    std::map<std::string, Versions> configs;
    std::string lastPath;
    for (const auto& line : lines) {
        if (line[0] == "ready" && line.size() >= 3) {
            files[line[1]] = Versions{line[2], line[2]};
            if (line.size() >= 4) configs["config"] = Versions{line[3], line[3]};
        } else if (line[0] == "next" && line.size() >= 3) {
            auto& v = files.try_emplace(line[1], Versions{"none", "none"}).first->second;
            v.next = line[2];
            if (line.size() >= 4)
                configs.try_emplace("config", Versions{"none", "none"}).first->second.next = line[3];
            lastPath = line[1];
        } else if ((line[0] == "done" || line[0] == "failed") && line.size() >= 3) {
            auto& v = files[line[1]];
            v.before = line[2];
            v.next = line[2];
            if (line.size() >= 4) configs["config"] = Versions{line[3], line[3]};
        }
    }
    const QString configFile = QDir(dir_).filePath(QStringLiteral("config/AppConfig.ini"));
    if (mode_ == "record") {
        for (const auto& line : lines)
            if (line[0] == "ready" && line.size() >= 2) lastPath = line[1];
        if (lastPath.empty()) GTEST_SKIP() << "killed before the recording started";
        QFile wav(QString::fromStdString(lastPath));
        if (!wav.open(QIODevice::ReadOnly)) return loss("the recording's file is gone");
        const QByteArray bytes = wav.readAll();
        const auto u32 = [&bytes](int at) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
        };
        if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE" ||
            bytes.mid(36, 4) != "data")
            return loss("the recording has no WAV header");
        if (u32(40) > static_cast<std::uint32_t>(bytes.size() - 44))
            loss("the recording's header counts more samples than the file holds");
        if (u32(4) != u32(40) + 36) loss("the recording's RIFF size does not match its data");
        say("wav " + std::to_string(u32(40)) + " bytes of samples");
    } else if (mode_ == "save") {
        const std::string file = QDir(dir_).filePath(QStringLiteral("p.clw2")).toStdString();
        expectOneOf(QString::fromStdString(file), files[file], "the project");
        checkProjectOpens(QString::fromStdString(file));
    } else if (mode_ == "saveas" || mode_ == "archive") {
        for (const auto& [file, versions] : files) {
            expectOneOf(QString::fromStdString(file), versions, "the new project");
            checkProjectOpens(QString::fromStdString(file));
        }
        if (mode_ == "archive") {
            // Every copied medium is whole: equal to its source where it exists.
            QDirIterator it(QDir(dir_).filePath(QStringLiteral("archives")), QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString copy = it.next();
                if (QFileInfo(copy).dir().dirName() != QStringLiteral("resource")) continue;
                const QString source =
                    QDir(dir_).filePath(QStringLiteral("media/")) + QFileInfo(copy).fileName();
                if (fileSha(copy) != fileSha(source)) loss(copy.toStdString() + " is not its medium whole");
            }
        }
    } else if (mode_ == "autosave") {
        const QString copy = QString::fromStdString(lastPath);
        if (!copy.isEmpty()) expectOneOf(copy, files[lastPath], "the auto-save copy");
        expectOneOf(configFile, configs["config"], "AppConfig.ini");
        // The restore offer reads the settings' auto-save entry and opens that file: the latest copy.
        QFile ini(configFile);
        if (ini.exists()) {
            if (!ini.open(QIODevice::ReadOnly)) return loss("AppConfig.ini cannot be read");
            const AppConfig config(IniDocument::parse(ini.readAll()), configFile);
            if (!config.autoSavePath().isEmpty()) {
                if (!QFileInfo::exists(config.autoSavePath()))
                    loss("the settings name an auto-save copy that is not there");
                checkProjectOpens(config.autoSavePath());
            }
        }
    }
    // What the writes left that is none of their results, once the next start has done its part (above):
    // every file but the projects, copies, settings, media copies and recordings the writes make.
    const QDir root(dir_);
    const QRegularExpression result(
        QStringLiteral("^(p\\.clw2|~temp_p\\.clw2|go|run\\.(log|err)|(loss|notready)-[0-9]+\\.(log|err)|"
                       "config/AppConfig\\.ini|"
                       "as/[0-9]+-[0-9]+\\.clw2|archives/(?<archive>[^/]+)/\\k<archive>\\.clw2|archives/[^/"
                       "]+/resource/(clip\\.mp4|still\\.png|"
                       "song\\.wav)|voice/[0-9]+\\.wav)$"));
    int strays = 0;
    QDirIterator all(dir_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString relative = root.relativeFilePath(all.next());
        if (relative.startsWith(QStringLiteral("media/")) || result.match(relative).hasMatch()) continue;
        ++strays;
        say("stray " + relative.toStdString());
    }
    const QString records = QString::fromStdString(embedder::LeftoverRecord::folder().string());
    for (const QString& name : QDir(records).entryList(QDir::Files | QDir::Hidden)) {
        ++strays;
        say("stray record " + name.toStdString());
    }
    say("strays " + std::to_string(strays));
    say(losses_.empty() ? "verdict ok" : "verdict loss: " + losses_.front());
}

}  // namespace
