// Several editors of one user, crashes, and projects in folders that cannot be written: each running
// editor's auto-save copy is its own, a restore only offers copies whose editor is gone (every one, newest
// first, once), a restored project stays what it was (untitled, an archive) with its edits unsaved, a save
// never silently replaces what another editor saved, and a read-only folder is told and worked around.
// "Another editor" is a second registry on the same folder; a crash is a registry that ends without letting
// go of its copy (the kernel drops its locks, as for a killed process).
#include <sys/stat.h>

#include <QDirIterator>
#include <QImage>

#include <filesystem>

#include "hostile_files.h"
#include "ui/view_model/language_provider.h"
#include "undo/remove_material_change.h"
#include "workctl_support.h"

namespace {

using namespace workctl;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void age(const QString& path, int secondsAgo) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                 QFileDevice::FileModificationTime));
}

QStringList copiesOf(const std::vector<AutoSaveCopy>& orphans) {
    QStringList copies;
    for (const AutoSaveCopy& orphan : orphans)
        copies.append(QFileInfo(orphan.copy).fileName());
    return copies;
}

class SeveralEditors : public WorksCommandsTest {
  protected:
    // A fresh editor's state: an empty untitled project without changes.
    void freshEditor() {
        onLoop([this] {
            ChangeStack::Changes clearing;
            for (auto& change : resource_->clear())
                clearing.push_back(std::move(change));
            ChangeStack::instance().addGroup(std::move(clearing));
            ChangeStack::instance().clearHistory();
            app_->setWorksPath(QString());
            app_->setArchived(false);
            app_->setWorksNotice(QString());
        });
    }
    // This editor crashes: its registry ends holding its copy, and a new editor starts with a new one.
    void crashAndRestart() {
        onLoop([this] {
            controller_.reset();
            autoSaves_ = std::make_unique<AutoSaveRegistry>(path("temp"));
            WorksController::Models models{*app_, *config_, *resource_, project(), *viewport_, prompts_};
            models.timer = timer_.get();
            models.texts = texts_.get();
            models.log = [this](WorksController::LogLevel, const QString& line) { logged_.append(line); };
            models.autoSaves = autoSaves_.get();
            models.tempFolder = path("temp");
            models.documentsFolder = path("Documents");
            models.progressLinger = std::chrono::milliseconds(5);
            controller_ = std::make_unique<WorksController>(std::move(models));
        });
        freshEditor();
    }
    bool restore(const AutoSaveCopy& copy) {
        return await<bool>([this, copy]() -> embedder::Task<bool> {
            co_return co_await controller_->restoreAutoSave(copy);
        });
    }
};

// Two editors on one project each write a copy of their own; an editor started while they run offers
// neither; once both have crashed, both copies are offered, newest first, each by one editor only, and a
// copy left unanswered is offered again by the next start.
TEST_F(SeveralEditors, EachEditorsCopyIsItsOwnAndOnlyOrphansAreOfferedEveryOneNewestFirst) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/work.clw2"), QStringLiteral("saved"));
    edit(QStringLiteral("first editor's edit"));
    autoSave();
    const QString first = path("proj/~temp_work.clw2");
    ASSERT_EQ(config_->autoSavePath(), first);

    // The second editor of the same project.
    auto second = std::make_unique<AutoSaveRegistry>(path("temp"));
    const std::optional<QString> secondCopy = second->claim(path("proj/work.clw2"), QString(), false);
    ASSERT_TRUE(secondCopy);
    EXPECT_NE(*secondCopy, first) << "two editors would write one copy over each other";
    writeBytes(*secondCopy, "second editor's copy");
    const QByteArray firstBytes = fileBytes(first);
    age(first, 120);

    // A third editor starts while both run: nothing to offer, nothing deleted.
    {
        AutoSaveRegistry third(path("temp"));
        EXPECT_TRUE(third.takeOrphans(config_->autoSavePath()).empty());
    }
    EXPECT_EQ(fileBytes(first), firstBytes);

    // Both crash.
    second.reset();
    crashAndRestart();
    const std::vector<AutoSaveCopy> orphans = autoSaves_->takeOrphans(config_->autoSavePath());
    EXPECT_EQ(copiesOf(orphans), (QStringList{QFileInfo(*secondCopy).fileName(), "~temp_work.clw2"}));
    for (const AutoSaveCopy& orphan : orphans)
        EXPECT_EQ(orphan.project, path("proj/work.clw2"));
    {
        AutoSaveRegistry another(path("temp"));
        EXPECT_TRUE(another.takeOrphans(config_->autoSavePath()).empty()) << "offered twice at once";
    }
    ASSERT_EQ(orphans.size(), 2u);
    autoSaves_->discard(orphans[0]);
    EXPECT_FALSE(QFileInfo::exists(*secondCopy));

    // The editor ends before the second answer: the copy waits for the next start.
    crashAndRestart();
    const std::vector<AutoSaveCopy> again = autoSaves_->takeOrphans(config_->autoSavePath());
    EXPECT_EQ(copiesOf(again), QStringList{"~temp_work.clw2"});
    EXPECT_EQ(fileBytes(first), firstBytes);
}

// Another editor saved the project after this one opened it: this one's save asks (overwrite, save as,
// cancel) and does what the answer says; the other's file is replaced only on "Overwrite".
TEST_F(SeveralEditors, ASaveAsksWhenAnotherEditorChangedTheFile) {
    root_.mkpath(QStringLiteral("proj"));
    const QString file = path("proj/shared.clw2");
    savedProject(file, QStringLiteral("mine"));
    const struct {
        const char* what;
        std::optional<int> answer;
        bool saved;
        bool othersKept;
    } cases[] = {{"cancel", 0, false, true},
                 {"closed", std::nullopt, false, true},
                 {"save as", 2, true, true},
                 {"overwrite", 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string others =
            "<KivoEdit Version=\"1.0.0\"><Resource/><!-- the other editor's save --></KivoEdit>";
        saveWorksFile(file, others);
        edit(QStringLiteral("more of mine"));
        prompts_.asked.clear();
        prompts_.answers = {c.answer};
        prompts_.saveFile = path("proj/copy.clw2");
        QFile::remove(path("proj/copy.clw2"));
        EXPECT_EQ(save(), c.saved);
        EXPECT_EQ(prompts_.asked.value(0), s().projectChangedOnDisk(QStringLiteral("shared.clw2")));
        EXPECT_EQ(readWorksFile(file) == others, c.othersKept);
        EXPECT_EQ(changed(), !c.saved);
        if (c.answer == 2) {
            EXPECT_EQ(app_->worksPath(), path("proj/copy.clw2"));
            EXPECT_NE(readWorksFile(path("proj/copy.clw2")).find("more of mine"), std::string::npos);
            // Back to the shared file for the next case.
            load(file);
            prompts_.answers = {1};
            edit(QStringLiteral("mine"));
            ASSERT_TRUE(save());
        }
    }
    // Saved by this editor last: the next save asks nothing.
    edit(QStringLiteral("quiet"));
    prompts_.asked.clear();
    EXPECT_TRUE(save());
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
}

// A project on read-only media: the user learns it when it opens, its auto-save copy goes into the
// auto-save folder (and is offered from there after a crash), and its save offers another place.
TEST_F(SeveralEditors, AProjectInAReadOnlyFolderIsToldAutoSavedElsewhereAndSavedElsewhere) {
    root_.mkpath(QStringLiteral("media"));
    savedProject(path("media/p.clw2"), QStringLiteral("on the stick"));
    freshEditor();
    test_tools::ReadOnlyFolder readOnly(path("media").toStdString());
    if (!readOnly.reason().empty()) GTEST_SKIP() << readOnly.reason();
    load(path("media/p.clw2"));
    ASSERT_EQ(app_->worksPath(), path("media/p.clw2"));
    app_->setWorksInfo(QString());  // past the status text's second
    EXPECT_EQ(app_->worksInfo(), QStringLiteral("p (") + s().folderReadOnly() + u')')
        << "told before any save";

    edit(QStringLiteral("edit on the stick"));
    autoSave();
    const QString copy = config_->autoSavePath();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), path("temp")) << copy.toStdString();
    EXPECT_NE(readWorksFile(copy).find("edit on the stick"), std::string::npos);

    crashAndRestart();
    const std::vector<AutoSaveCopy> orphans = autoSaves_->takeOrphans(config_->autoSavePath());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].project, path("media/p.clw2"));
    ASSERT_TRUE(restore(orphans[0]));
    EXPECT_EQ(app_->worksPath(), path("media/p.clw2"));
    EXPECT_TRUE(changed());
    EXPECT_TRUE(materialNames().contains(QStringLiteral("edit on the stick")));

    prompts_.asked.clear();
    prompts_.answers = {2};
    root_.mkpath(QStringLiteral("home"));
    prompts_.saveFile = path("home/p.clw2");
    ASSERT_TRUE(save());
    EXPECT_EQ(prompts_.asked.value(0), s().folderReadOnlySave(QStringLiteral("p.clw2")));
    EXPECT_EQ(app_->worksPath(), path("home/p.clw2"));
    EXPECT_TRUE(app_->worksNotice().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy goes once the project is saved";
}

// An untitled project's copy restores as an untitled project: unsaved, out of the recent list, and its
// first save asks where; the copy is this editor's from then on and goes once the save succeeded.
TEST_F(SeveralEditors, ARestoredUntitledProjectStaysUntitled) {
    edit(QStringLiteral("draft"));
    autoSave();
    const QString copy = config_->autoSavePath();
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QStringList history = config_->worksHistory();

    crashAndRestart();
    const std::vector<AutoSaveCopy> orphans = autoSaves_->takeOrphans(config_->autoSavePath());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_TRUE(orphans[0].project.isEmpty());
    ASSERT_TRUE(restore(orphans[0]));
    EXPECT_TRUE(app_->worksPath().isEmpty()) << app_->worksPath().toStdString();
    app_->setWorksInfo(QString());  // past the status text's second
    EXPECT_EQ(app_->worksInfo(), LanguageProvider::getUntitle());
    EXPECT_TRUE(changed());
    EXPECT_EQ(config_->worksHistory(), history);
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("draft")});

    edit(QStringLiteral("more"));
    autoSave();
    EXPECT_EQ(config_->autoSavePath(), copy) << "the adopted copy is written again";
    prompts_.saveFile.reset();
    EXPECT_FALSE(save());
    EXPECT_EQ(prompts_.saveChooserOpened, 1) << "the first save asks where";
    EXPECT_TRUE(QFileInfo::exists(copy));
    prompts_.saveFile = path("named.clw2");
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(autoSaves_->takeOrphans().empty());
}

// An archive's copy restores as the archive: the archive's own file is not replaced meanwhile, saving
// archives again (relative paths, media inside), and the folder opens as an archive from anywhere after.
TEST_F(SeveralEditors, ARestoredArchiveStaysAnArchiveThatOpensFromItsMovedFolder) {
    root_.mkpath(QStringLiteral("media"));
    root_.mkpath(QStringLiteral("out"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(path("media/still.png")));
    saveWorksFile(path("media/p.clw2"),
                  "<KivoEdit Version=\"1.0.0\"><Resource><MaterialData><type>1</type><path>" +
                      path("media/still.png").toStdString() + "</path></MaterialData></Resource></KivoEdit>");
    load(path("media/p.clw2"));
    prompts_.archiveFolder = path("out/arch");
    archive();
    const QString archiveFile = path("out/arch/arch.clw2");
    ASSERT_EQ(app_->worksPath(), archiveFile);
    ASSERT_TRUE(app_->isArchived());
    const std::string archived = readWorksFile(archiveFile);

    edit(QStringLiteral("edit in the archive"));
    autoSave();
    crashAndRestart();
    const std::vector<AutoSaveCopy> orphans = autoSaves_->takeOrphans(config_->autoSavePath());
    ASSERT_EQ(orphans.size(), 1u);
    ASSERT_TRUE(restore(orphans[0]));
    EXPECT_EQ(app_->worksPath(), archiveFile);
    EXPECT_TRUE(app_->isArchived());
    EXPECT_TRUE(changed());
    EXPECT_EQ(readWorksFile(archiveFile), archived) << "the archive's file is not replaced by the copy";

    ASSERT_TRUE(save());
    const std::string saved = readWorksFile(archiveFile);
    EXPECT_NE(saved.find("Archived=\"1\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find(root_.path().toStdString()), std::string::npos) << "absolute paths: " << saved;

    ASSERT_TRUE(QDir().rename(path("out/arch"), path("moved")));
    ASSERT_TRUE(QDir(path("media")).removeRecursively());
    freshEditor();
    prompts_.asked.clear();
    load(path("moved/arch.clw2"));
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    EXPECT_TRUE(app_->isArchived());
    EXPECT_EQ(resource_->materials().size(), 2u);
    EXPECT_TRUE(materialNames().contains(QStringLiteral("edit in the archive")));
}

// An older project in a read-only folder opens: the converted file goes into the documents folder and the
// user is told where.
TEST_F(SeveralEditors, AnOlderProjectInAReadOnlyFolderIsConvertedIntoTheDocumentsFolder) {
    root_.mkpath(QStringLiteral("cd"));
    const std::string legacy =
        "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:640;h:360</canvas_rect></ViewInfo></Preview>"
        "<Resource><ViewModel><KivoSceneModel version=\"1.2.0\"><ObjectMgr>"
        "<Object><type>text</type><name>Title</name><values><color>[color]FF0000</color><content>x</content>"
        "<font>[font]DejaVu Sans,12,-1,5,50,0,0,0,0,0</font></values></Object>"
        "</ObjectMgr></KivoSceneModel></ViewModel></Resource>"
        "<TimeLine><PosCtrl><Tree/></PosCtrl></TimeLine></KivoMVEditor>";
    saveWorksFile(path("cd/demo.clw"), legacy);
    test_tools::ReadOnlyFolder readOnly(path("cd").toStdString());
    if (!readOnly.reason().empty()) GTEST_SKIP() << readOnly.reason();
    load(path("cd/demo.clw"));
    const QString converted = path("Documents/demo.clw2");
    EXPECT_EQ(app_->worksPath(), converted);
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("Title")});
    EXPECT_EQ(project().gsScene().size().width, 640);
    ASSERT_EQ(prompts_.asked.size(), 1);
    EXPECT_EQ(prompts_.asked.front(), s().legacyConvertedElsewhere(converted));
    EXPECT_TRUE(app_->worksNotice().isEmpty());
}

// The window closes while a large project opens: the opening stops at its next step, the project that was
// open stays as it was (no box, no path change), and the controller is free again.
TEST_F(SeveralEditors, AnOpeningStopsWhenTheWindowClosesAndLeavesTheProjectAsItWas) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/open.clw2"), QStringLiteral("kept"));
    std::string slices;
    for (int k = 0; k < 20000; ++k)
        slices += "<sourceItem><type>2</type><start>" + std::to_string(k * 30) +
                  "</start><duration>30</duration><offset>0</offset><path>/nowhere/" + std::to_string(k % 7) +
                  ".mp4</path></sourceItem>";
    saveWorksFile(path("proj/large.clw2"),
                  "<KivoEdit Version=\"1.0.0\"><Resource/><Timeline><classify type=\"2\" "
                  "row=\"-1\">" +
                      slices + "</classify></Timeline></KivoEdit>");
    prompts_.asked.clear();
    bool stopped = false;
    awaitVoid([&]() -> embedder::Task<void> {
        controller_->loadWorks(path("proj/large.clw2")).detach();
        EXPECT_TRUE(controller_->isBusy());
        EXPECT_TRUE(prompts_.progressLetsTheWindowClose) << "the loading box holds back the window's close";
        co_await controller_->stopCommand();
        stopped = true;
    });
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(controller_->isBusy());
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    EXPECT_FALSE(prompts_.progressOpen);
    EXPECT_EQ(app_->worksPath(), path("proj/open.clw2"));
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(project().getTypeTracks(EditTrackType::video).front()->slices().empty());
}

// Settings naming something that is no auto-save copy of the editor (hand-edited, synced or restored
// settings): it is never offered, so no "Discard" deletes it and no "Continue" makes it the editor's copy to
// be removed after the next save. Only a file named "~temp_<name>.clw2", a regular file in a place the
// editor writes its copies, is offered (and a "Discard" then deletes it).
TEST_F(SeveralEditors, TheSettingsOfferOnlyAnAutoSaveCopyOfTheEditor) {
    root_.mkpath(QStringLiteral("proj"));
    root_.mkpath(QStringLiteral("other"));
    savedProject(path("proj/work.clw2"), QStringLiteral("saved"));
    writeBytes(path("notes.txt"), "the user's notes");
    enum class Made { Project, Notes, LinkToNotes, Fifo, Copy };
    using enum Made;
    const struct {
        const char* what;
        const char* named;  // what [AutoSave] path names, made as below
        Made kind;
        bool offered;
    } cases[] = {
        {"a saved project", "proj/work.clw2", Project, false},
        {"a user's file", "notes.txt", Notes, false},
        {"a copy's name on a link to the user's file", "proj/~temp_work.clw2", LinkToNotes, false},
        {"a copy's name on a FIFO", "temp/~temp_pipe.clw2", Fifo, false},
        {"a copy's name where the editor writes none", "other/~temp_stray.clw2", Copy, false},
        {"a copy beside its project", "proj/~temp_work.clw2", Copy, true},
        {"an untitled project's copy", "temp/~temp_draft.clw2", Copy, true},
    };
    const QByteArray project = fileBytes(path("proj/work.clw2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString named = path(c.named);
        if (c.kind == Made::LinkToNotes) {
            ASSERT_TRUE(QFile::link(path("notes.txt"), named));
        }
        if (c.kind == Made::Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
        }
        if (c.kind == Made::Copy) writeBytes(named, "a copy");
        const QByteArray before = QFileInfo(named).isFile() ? fileBytes(named) : QByteArray();

        AutoSaveRegistry starting(path("temp"));
        const std::vector<AutoSaveCopy> orphans = starting.takeOrphans(named);
        EXPECT_EQ(copiesOf(orphans), c.offered ? QStringList{QFileInfo(named).fileName()} : QStringList{});
        for (const AutoSaveCopy& orphan : orphans)
            starting.discard(orphan);
        EXPECT_EQ(QFileInfo::exists(named) || QFileInfo(named).isSymLink(), !c.offered);
        if (!c.offered && QFileInfo(named).isFile()) {
            EXPECT_EQ(fileBytes(named), before);
        }
        if (c.kind != Made::Project && c.kind != Made::Notes) QFile::remove(named);
    }
    EXPECT_EQ(fileBytes(path("proj/work.clw2")), project);
    EXPECT_EQ(fileBytes(path("notes.txt")), QByteArray("the user's notes"));
}

// A crashed editor's copy that a link to a user's file has taken the place of since: judged as it is on
// disk, it is no copy; nothing is offered, the link and the file stay.
TEST_F(SeveralEditors, ACrashedEditorsCopyReplacedByALinkIsNotOffered) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/work.clw2"), QStringLiteral("saved"));
    edit(QStringLiteral("unsaved"));
    autoSave();
    const QString copy = config_->autoSavePath();
    ASSERT_EQ(copy, path("proj/~temp_work.clw2"));
    crashAndRestart();
    writeBytes(path("notes.txt"), "the user's notes");
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::link(path("notes.txt"), copy));

    EXPECT_TRUE(autoSaves_->takeOrphans(config_->autoSavePath()).empty());
    EXPECT_TRUE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(fileBytes(path("notes.txt")), QByteArray("the user's notes"));
}

// "Continue" on a titled project whose folder takes new files moves the copy onto the project file with one
// rename (through a link to it, as a save writes) and opens that file, saved: the copy's text is the
// project file's, and no copy is left. A project file saved after the copy was written is newer than the
// copy: it stays as it is and the copy opens with its edits unsaved.
TEST_F(SeveralEditors, ContinuePutsTheCopysTextInTheProjectFile) {
    const struct {
        const char* what;
        bool throughLink;     // the project opened through a link to its file in another folder
        bool projectIsNewer;  // the project file was saved after the copy
    } cases[] = {
        {"the project file", false, false},
        {"the file behind a link", true, false},
        {"a project file saved later", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("proj")).removeRecursively();
        QDir(path("real")).removeRecursively();
        root_.mkpath(QStringLiteral("proj"));
        root_.mkpath(QStringLiteral("real"));
        freshEditor();
        const QString project = path("proj/work.clw2");
        const QString file = c.throughLink ? path("real/work.clw2") : project;
        if (c.throughLink) {
            saveWorksFile(file, "<KivoEdit Version=\"1.0.0\"><Resource/></KivoEdit>");
            ASSERT_TRUE(QFile::link(file, project));
            load(project);
            edit(QStringLiteral("saved"));
            ASSERT_TRUE(save());
        } else {
            savedProject(project, QStringLiteral("saved"));
        }
        edit(QStringLiteral("recovered"));
        autoSave();
        const QString copy = config_->autoSavePath();
        const QByteArray copyText = fileBytes(copy);
        ASSERT_NE(copyText.indexOf("recovered"), -1);
        crashAndRestart();
        if (c.projectIsNewer) age(copy, 120);
        const QByteArray fileText = fileBytes(file);

        const std::vector<AutoSaveCopy> orphans = autoSaves_->takeOrphans(config_->autoSavePath());
        ASSERT_EQ(orphans.size(), 1u);
        ASSERT_TRUE(restore(orphans[0]));
        EXPECT_EQ(app_->worksPath(), project);
        EXPECT_TRUE(materialNames().contains(QStringLiteral("recovered")));
        if (c.projectIsNewer) {
            EXPECT_EQ(fileBytes(file), fileText) << "a newer project file was replaced";
            EXPECT_TRUE(QFileInfo::exists(copy));
            EXPECT_TRUE(changed());
            continue;
        }
        EXPECT_EQ(fileBytes(file), copyText);
        EXPECT_EQ(QFileInfo(project).isSymLink(), c.throughLink);
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(changed()) << "the open project is the file's text";
        EXPECT_TRUE(config_->autoSavePath().isEmpty());
        crashAndRestart();
        EXPECT_TRUE(autoSaves_->takeOrphans(config_->autoSavePath()).empty()) << "nothing is offered again";
    }
}

}  // namespace
