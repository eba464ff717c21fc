// The project-file commands on real files with scripted answers in place of the dialogs: open, save, create,
// archive and auto-save, each with the state it leaves; damaged files and failing saves lose nothing.
#include <QDirIterator>
#include <QImage>

#include <fstream>

#include "undo/remove_material_change.h"
#include "workctl_support.h"

namespace {

using namespace workctl;

// The comma expression runs registerEnvironments() during static initialization, so the
// environments exist before main can start any test; the bool is there just to give that call a
// place to run.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// One project is saved three times: with no chosen file, with a chosen file, and with a path
// already set. The fixture's prompts are scripted per call, and their counters and lists keep
// growing until the test clears them.
TEST_F(WorksCommandsTest, SavingAnUntitledProjectAsksForAFileAndMarksTheProjectSaved) {
    edit(QStringLiteral("first"));
    // Cancelled chooser: nothing written, still changed, no message.
    EXPECT_FALSE(save());
    // The chooser count is cumulative: 1 after the cancelled save, 2 after the named one, and
    // still 2 at the end, which shows that the third save opened no chooser.
    EXPECT_EQ(prompts_.saveChooserOpened, 1);
    EXPECT_TRUE(changed());
    EXPECT_TRUE(app_->worksPath().isEmpty());
    EXPECT_TRUE(prompts_.asked.isEmpty());

    // A name typed without the extension gets it.
    prompts_.saveFile = path("mine");
    EXPECT_TRUE(save());
    const QString file = path("mine.clw2");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(app_->worksPath(), file);
    // Index 0 of the history is the newest entry; value(0) gives an empty string on an empty list,
    // so a missing entry fails the comparison instead of crashing.
    EXPECT_EQ(config_->worksHistory().value(0), file);
    EXPECT_FALSE(changed());
    EXPECT_NE(readWorksFile(file).find("first"), std::string::npos);
    EXPECT_TRUE(timer_->isRunning()) << "the auto-save clock runs again after the command";

    // Saved: the next save writes to the same file without asking.
    edit(QStringLiteral("second"));
    EXPECT_TRUE(save());
    EXPECT_EQ(prompts_.saveChooserOpened, 2);
    EXPECT_NE(readWorksFile(file).find("second"), std::string::npos);
}

// Follows the auto-save copy through its life: not written for an unchanged project, written to
// the temp folder while the project has no path, deleted by a real save, then written next to the
// project file.
TEST_F(WorksCommandsTest, AutoSaveWritesTheTempCopyOnlyWhenChangedAndASaveRemovesIt) {
    autoSave();
    EXPECT_TRUE(QDir(path("temp")).entryList(QDir::Files).isEmpty()) << "nothing changed, nothing written";

    edit(QStringLiteral("draft"));
    autoSave();
    // The stamp in this name is a constant, so the check depends on the fixture supplying a fixed
    // time instead of the real clock.
    const QString untitledCopy = path("temp/~temp_20240305_070809.clw2");
    ASSERT_TRUE(QFileInfo::exists(untitledCopy));
    EXPECT_EQ(config_->autoSavePath(), untitledCopy);
    // The settings are parsed again from disk into a second AppConfig, because the in-memory
    // object would report the path even if it had never been written out.
    const IniDocument written = AppConfig::readFile(config_->configPath());
    EXPECT_EQ(AppConfig(written, config_->configPath()).autoSavePath(), untitledCopy)
        << "settings file written";
    EXPECT_TRUE(changed()) << "the saved mark does not move";

    prompts_.saveFile = path("My.clw2");
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(untitledCopy));
    // The file and the setting that names it must go together; a setting left behind would point
    // at a copy that no longer exists.
    EXPECT_TRUE(config_->autoSavePath().isEmpty());

    edit(QStringLiteral("more"));
    // The project path is now My.clw2, so the copy's name comes from that file name and its folder
    // from the project, not from temp.
    autoSave();
    EXPECT_TRUE(QFileInfo::exists(path("~temp_My.clw2"))) << "a saved project's copy lies beside it";
}

// Saving fails in two ways, first with the folder gone and then with the folder not writable,
// before a last save succeeds. Path, changed state and auto-save copy must survive both failures.
TEST_F(WorksCommandsTest, ASaveThatCannotWriteKeepsEverything) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/p.clw2"), QStringLiteral("one"));
    edit(QStringLiteral("two"));
    autoSave();
    const QString copy = path("proj/~temp_p.clw2");
    ASSERT_TRUE(QFileInfo::exists(copy));
    // These bytes serve twice: to put the project file back after its folder is deleted, and to
    // prove later that a failed save left it untouched.
    const std::string before = readWorksFile(path("proj/p.clw2"));

    // The project's folder goes away: the save fails.
    ASSERT_TRUE(QDir(path("proj")).removeRecursively());
    // Cleared so that the count of one below covers this failed save alone.
    prompts_.asked.clear();
    EXPECT_FALSE(save());
    EXPECT_TRUE(changed());
    EXPECT_EQ(app_->worksPath(), path("proj/p.clw2"));
    // Removing the folder deleted the copy as well, so this checks the remembered path and not a
    // file on disk.
    EXPECT_EQ(config_->autoSavePath(), copy) << "the copy stays named for the restore offer";
    EXPECT_EQ(prompts_.asked.size(), 1) << "the failure is shown";
    EXPECT_TRUE(logged_.join('\n').contains(QStringLiteral("internalSaveWorks error: ")));

    // Read-only project file in a present folder: the copy on disk stays too.
    root_.mkpath(QStringLiteral("proj"));
    saveWorksFile(path("proj/p.clw2"), before);
    // The project is still changed after the failed save, so this auto-save writes the copy again
    // in the recreated folder.
    autoSave();
    ASSERT_TRUE(QFileInfo::exists(copy));
    // Root bypasses permission bits, so a write would succeed and the expectations would not hold;
    // the block is skipped for that user.
    if (geteuid() != 0) {
        // The write bit is taken from the folder: on POSIX this stops entries in it from being
        // created, renamed or deleted, whatever the mode of the file itself.
        QFile::setPermissions(path("proj"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(save());
        // Permissions come back before the checks, since the final save has to write into this
        // folder.
        QFile::setPermissions(path("proj"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(readWorksFile(path("proj/p.clw2")), before);
    }
    // The project file was written again from outside since this editor saved it: the save asks first.
    prompts_.asked.clear();
    // Answers are button indexes; 1 lets the save go ahead over the file that the test itself
    // wrote back above.
    prompts_.answers = {1};
    EXPECT_TRUE(save());
    EXPECT_EQ(prompts_.asked.value(0), s().projectChangedOnDisk(QStringLiteral("p.clw2")));
    EXPECT_FALSE(QFileInfo::exists(copy)) << "removed once a save succeeded";
}

// Each bad file is loaded over the same open project, and after each one the materials, path,
// history and busy state must equal those from before the loop.
TEST_F(WorksCommandsTest, DamagedOrUnsupportedFilesLeaveTheOpenProjectAsItWas) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/open.clw2"), QStringLiteral("kept"));
    // Taken after the project was saved, so it already contains open.clw2; a failed load must
    // neither add the bad file nor reorder the list.
    const QStringList history = config_->worksHistory();
    struct Case {
        const char* name;
        std::string text;
        QString box;
    };
    // Each case isolates one reason to refuse. The truncated text stops inside a closing tag,
    // newer.clw2 differs by its version and gets its own message, and upper.CLW2 is well-formed
    // with version 1.0.0, leaving its upper-case extension as the odd part.
    const std::vector<Case> cases{
        {"garbage.clw2", "\x01\x02 not a project", s().project_loading_failed()},
        {"truncated.clw2", "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</wid",
         s().project_loading_failed()},
        {"newer.clw2", "<KivoEdit Version=\"2.0.0\"><Resource/></KivoEdit>", s().project_is_unsupported()},
        {"upper.CLW2", "<KivoEdit Version=\"1.0.0\"><Resource/></KivoEdit>", s().project_loading_failed()},
        {"legacy.clw", "<NotAnOldProject/>", s().project_loading_failed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("proj/") + QString::fromUtf8(c.name);
        saveWorksFile(file, c.text);
        prompts_.asked.clear();
        load(file);
        // This has to be an ASSERT: front() on an empty list is undefined, so the test must stop
        // here if no message was shown.
        ASSERT_EQ(prompts_.asked.size(), 1);
        // Only the beginning is compared, which leaves room for the box to add details after the
        // fixed text.
        EXPECT_TRUE(prompts_.asked.front().startsWith(c.box)) << prompts_.asked.front().toStdString();
        EXPECT_FALSE(prompts_.progressOpen);
        EXPECT_EQ(materialNames(), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(app_->worksPath(), path("proj/open.clw2"));
        EXPECT_EQ(config_->worksHistory(), history);
        EXPECT_FALSE(controller_->isBusy());
    }
    // The wildcard also catches numbered names such as "legacy (1).clw2", the form a conversion
    // picks when the plain name is taken.
    EXPECT_EQ(QDir(path("proj")).entryList({QStringLiteral("legacy*.clw2")}, QDir::Files).size(), 0)
        << "a failed conversion writes nothing";
}

// Four answers to the save question are tried on one unsaved project. The first three must leave
// it as it was, so they can share a loop; the last one discards it and therefore comes at the end.
TEST_F(WorksCommandsTest, OpeningAsksToSaveAndEndsWhenTheSaveFailsOrIsCancelled) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/other.clw2"), QStringLiteral("other"));
    // A new untitled project with unsaved work.
    prompts_.created.reset();
    // Puts the project back to an untitled, empty state on the loop. The removals go in as one
    // group, and the history is cleared after that, so undo cannot bring the old material back and
    // the edit that follows is the sole change.
    onLoop([this] {
        ChangeStack::Changes clearing;
        for (auto& change : resource_->clear())
            clearing.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(clearing));
        ChangeStack::instance().clearHistory();
        app_->setWorksPath(QString());
    });
    edit(QStringLiteral("unsaved"));
    autoSave();
    // The path is kept in a local because the setting is emptied when the work is discarded, and
    // the file's absence still has to be checked then.
    const QString copy = config_->autoSavePath();
    ASSERT_FALSE(copy.isEmpty());

    struct Case {
        // An empty optional stands for closing the box without pressing a button, which must act
        // the same as button 0.
        std::optional<int> answer;
        const char* what;
    };
    // Cancel, the close button, and Save with a cancelled chooser: nothing changes.
    for (const Case& c :
         {Case{0, "cancel"}, Case{std::nullopt, "closed"}, Case{1, "save, chooser cancelled"}}) {
        SCOPED_TRACE(c.what);
        prompts_.answers = {c.answer};
        // With no file set the chooser counts as cancelled; for answer 1 this turns "save" into a
        // save that did not happen, so opening has to stop.
        prompts_.saveFile.reset();
        prompts_.asked.clear();
        load(path("proj/other.clw2"));
        EXPECT_EQ(prompts_.asked.value(0), s().askSave());
        EXPECT_EQ(materialNames(), QStringList{QStringLiteral("unsaved")});
        EXPECT_TRUE(app_->worksPath().isEmpty());
        EXPECT_TRUE(changed());
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_FALSE(controller_->isBusy());
    }

    // Don't save: the copy goes and the file opens.
    prompts_.answers = {2};
    load(path("proj/other.clw2"));
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("other")});
    EXPECT_EQ(app_->worksPath(), path("proj/other.clw2"));
    EXPECT_EQ(config_->worksHistory().value(0), path("proj/other.clw2"));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(config_->autoSavePath().isEmpty());
    EXPECT_FALSE(changed());
    EXPECT_FALSE(ChangeStack::instance().canUndo()) << "history cleared";
    EXPECT_FALSE(prompts_.progressOpen);
    // Together with the closed state above, this proves that the progress display was shown during
    // the load and then taken down.
    EXPECT_GE(prompts_.progressShown, 1);
}

// The same load is answered twice: button 0 keeps the entry in the list, button 1 removes it.
// Neither may create the missing file.
TEST_F(WorksCommandsTest, AMissingProjectFileOffersToDropItFromTheRecentList) {
    const QString gone = path("gone.clw2");
    config_->addWorks(gone);
    prompts_.answers = {0};
    load(gone);
    EXPECT_EQ(prompts_.asked.value(0), s().fileNoExist());
    EXPECT_TRUE(config_->worksHistory().contains(gone));
    prompts_.answers = {1};
    load(gone);
    EXPECT_FALSE(config_->worksHistory().contains(gone));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// One command is held open at its question while a second is issued. The second must return at
// once with false, since a wait for the first would never end: the question is released only
// afterwards.
TEST_F(WorksCommandsTest, ASecondCommandWhileOneWaitsDoesNothing) {
    edit(QStringLiteral("x"));
    saveWorksFile(path("p.clw2"), "<KivoEdit Version=\"1.0.0\"><Resource/></KivoEdit>");
    // holdNext keeps the next question pending until release(); the scripted 0, cancel, is what
    // the first command gets then.
    prompts_.holdNext = true;
    prompts_.answers = {0};
    onLoop([&] {
        // detach() leaves the coroutine running without an awaiter. The busy state is checked in
        // the same loop callback, so it must be set before the command first suspends.
        controller_->loadWorks(path("p.clw2")).detach();  // waits on the ask-to-save question
        EXPECT_TRUE(controller_->isBusy());
        EXPECT_FALSE(timer_->isRunning()) << "no auto-save inside a command";
    });
    const bool second =
        await<bool>([this]() -> embedder::Task<bool> { co_return co_await controller_->saveWorks(); });
    EXPECT_FALSE(second);
    // The project is untitled and changed, so a save that really ran would have opened the
    // chooser.
    EXPECT_EQ(prompts_.saveChooserOpened, 0);
    EXPECT_EQ(prompts_.asked.size(), 1);
    onLoop([this] { prompts_.release(); });
    settle();
    EXPECT_FALSE(controller_->isBusy());
    EXPECT_TRUE(timer_->isRunning());
}

// Creates a fixed-size project, tries to create it again over the saved file, then creates one of
// default size. The scripted info stays set between calls, so the second create() aims at the same
// path.
TEST_F(WorksCommandsTest, CreatingMakesTheFileAndNeverReplacesAnExistingProject) {
    root_.mkpath(QStringLiteral("new"));
    prompts_.created = CreateProjectInfo{QSizeF(1280, 720), path("new/fresh.clw2")};
    create();
    EXPECT_TRUE(QFileInfo::exists(path("new/fresh.clw2")));
    EXPECT_EQ(app_->worksPath(), path("new/fresh.clw2"));
    EXPECT_TRUE(project().isFixedSize());
    EXPECT_EQ(project().gsScene().size().width, 1280);
    EXPECT_FALSE(changed());
    EXPECT_FALSE(app_->isArchived());

    edit(QStringLiteral("content"));
    // Saving first means there is no unsaved work to ask about, so the single message counted
    // after the next create() is the refusal.
    ASSERT_TRUE(save());
    const std::string saved = readWorksFile(path("new/fresh.clw2"));
    prompts_.asked.clear();
    create();  // the same file again: refused
    EXPECT_EQ(prompts_.asked.size(), 1);
    EXPECT_EQ(readWorksFile(path("new/fresh.clw2")), saved);
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("content")});

    // Default size: the canvas stays, the first media will set it.
    prompts_.created = CreateProjectInfo{QSizeF(0, 0), path("new/second.clw2")};
    create();
    EXPECT_EQ(app_->worksPath(), path("new/second.clw2"));
    EXPECT_FALSE(project().isFixedSize());
    // A successful create also empties the project: the "content" material from the first one is
    // gone.
    EXPECT_TRUE(materialNames().isEmpty());
}

// Three different pictures named clip.png (one already in the target's resource folder), and one named from
// the project file as "../../x.png": the archive copies each once under its own name, never outside its
// folder, and opens from a new place with every medium found.
TEST_F(WorksCommandsTest, ArchivesCopyEveryMediumInsideTheFolderAndOpenFromElsewhere) {
    for (const char* folder : {"media/a", "media/b", "media/c", "work/deep/er"})
        root_.mkpath(QString::fromUtf8(folder));
    // Solid colours make the equally named pictures distinguishable by a single pixel. An ASSERT
    // inside a lambda leaves only the lambda, not the test.
    const auto picture = [this](const char* name, Qt::GlobalColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path(name)));
    };
    picture("media/a/clip.png", Qt::red);
    picture("media/b/clip.png", Qt::green);
    picture("media/c/clip.png", Qt::blue);
    picture("work/x.png", Qt::yellow);
    std::string resource;
    // Each uuid is built from the file path, so the three entries stay distinct although their
    // display names are all clip.png.
    for (const char* name : {"media/a/clip.png", "media/b/clip.png", "media/c/clip.png"})
        resource += "<MaterialData><uuid>{" + std::string(name) +
                    "}</uuid><type>1</type><name>clip.png</name>"
                    "<draggable>true</draggable><path>" +
                    path(name).toStdString() + "</path></MaterialData>";
    resource +=
        "<MaterialData><uuid>{x}</uuid><type>1</type><name>x.png</name><draggable>true</draggable>"
        "<path>../../x.png</path></MaterialData>";
    const QString projectFile = path("work/deep/er/p.clw2");
    saveWorksFile(projectFile,
                  "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</width><height>48</height>"
                  "</scene></Render><Resource>" +
                      resource + "</Resource></KivoEdit>");
    const QString previous = QDir::currentPath();
    // From work/deep/er, "../../x.png" climbs through deep to work and so names work/x.png. Joined
    // to an archive folder unchanged, the same text would climb out of it.
    QDir::setCurrent(path("work/deep/er"));  // where the relative media path resolves
    load(projectFile);
    ASSERT_EQ(resource_->materials().size(), 4u);
    ASSERT_EQ(prompts_.asked.size(), 0) << prompts_.asked.join('|').toStdString();

    // A clip.png already waits in the archive's resource folder: it is counted, not overwritten.
    root_.mkpath(QStringLiteral("out/arch/resource"));
    QFile::copy(path("media/c/clip.png"), path("out/arch/resource/clip.png"));
    // Lists every file present before archiving; the later walk treats any path not in this list
    // as newly written.
    QStringList outside;
    for (QDirIterator it(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        outside.append(it.next());

    // An existing archive project is never replaced.
    saveWorksFile(path("out/arch/arch.clw2"), "occupied");
    prompts_.archiveFolder = path("out/arch");
    // The first attempt meets a file at the target name and must leave its content alone; that
    // file is then removed so that the second attempt can succeed.
    archive();
    EXPECT_EQ(readWorksFile(path("out/arch/arch.clw2")), "occupied");
    QFile::remove(path("out/arch/arch.clw2"));
    outside.removeAll(path("out/arch/arch.clw2"));

    prompts_.asked.clear();
    archive();
    // The working folder belongs to the whole process, so it is restored before the assertion
    // below can end the test early.
    QDir::setCurrent(previous);
    ASSERT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    const QString target = path("out/arch/arch.clw2");
    EXPECT_EQ(app_->worksPath(), target);
    EXPECT_TRUE(app_->isArchived());
    EXPECT_EQ(prompts_.revealed, QStringList{target});
    const QStringList copies = QDir(path("out/arch/resource")).entryList(QDir::Files, QDir::Name);
    // Five files from four media: clip.png was already there, the three clips take the next free
    // numbers 1 to 3, and x.png meets no clash. The waiting file has the same content as the blue
    // clip, yet that clip still gets its own copy.
    EXPECT_EQ(copies, (QStringList{"clip.png", "clip1.png", "clip2.png", "clip3.png", "x.png"}));
    for (QDirIterator it(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        if (!outside.contains(file)) {
            EXPECT_TRUE(file.startsWith(path("out/arch/")))
                << "written outside the archive: " << file.toStdString();
        }
    }
    EXPECT_EQ(QImage(path("out/arch/resource/clip.png")).pixelColor(0, 0), QColor(Qt::blue))
        << "kept as it was";

    // Moved elsewhere and opened: every medium is found inside the archive.
    ASSERT_TRUE(QDir().rename(path("out/arch"), path("moved")));
    // The source pictures are deleted, so the load can find its media nowhere but in the moved
    // archive; a stored absolute path to the old place would fail.
    ASSERT_TRUE(QDir(path("media")).removeRecursively());
    QFile::remove(path("work/x.png"));
    prompts_.asked.clear();
    load(path("moved/arch.clw2"));
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    EXPECT_TRUE(app_->isArchived());
    EXPECT_EQ(resource_->materials().size(), 4u);
}

// Messages are not cleared between the attempts, so index 0 belongs to the empty project and index
// 1 to the one with unsaved content. Being empty is reported ahead of being unsaved.
TEST_F(WorksCommandsTest, ArchiveRefusesEmptyAndUnsavedProjects) {
    prompts_.archiveFolder = path("never");
    archive();
    EXPECT_EQ(prompts_.asked.value(0), s().empty_cant_archived());
    edit(QStringLiteral("t"));
    archive();
    EXPECT_EQ(prompts_.asked.value(1), s().hintSaveProject());
    EXPECT_FALSE(QFileInfo::exists(path("never")));
}

// Time is moved by hand through ManualTimerSource, so the periods are exact and nothing really
// waits.
TEST(TimedSaveController, TicksEveryThirtySecondsWhileStartedAndAStartRestartsThePeriod) {
    ManualTimerSource timers;
    TimedSaveController clock(timers);
    int ticks = 0;
    clock.start();
    timers.advance(std::chrono::seconds(40));
    EXPECT_EQ(ticks, 0) << "no callback set: nothing happens";
    clock.setCallback([&] { ++ticks; });
    // Forty seconds have passed, ten of them into a second period. The restart drops those ten;
    // otherwise the tick would come after 20 seconds and the check at 29 would fail.
    clock.start();
    timers.advance(std::chrono::seconds(29));
    EXPECT_EQ(ticks, 0);
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(ticks, 1);
    timers.advance(std::chrono::seconds(20));
    clock.start();  // a command ended: a full period from now
    // Forty seconds since the last tick but only 20 since the restart, so no tick is due; ten more
    // complete the period and give the second one.
    timers.advance(std::chrono::seconds(20));
    EXPECT_EQ(ticks, 1);
    timers.advance(std::chrono::seconds(10));
    EXPECT_EQ(ticks, 2);
    clock.stop();
    // Ninety seconds would cover three periods, so a clock that kept running could not go
    // unnoticed.
    timers.advance(std::chrono::seconds(90));
    EXPECT_EQ(ticks, 2);
}

// Compares the box at its limit of six paths with one path more. The function is static and takes
// the text builder as an argument, so neither a controller nor the fixture is needed.
TEST(WorksMissingBox, ListsAtMostSixPathsAndGrowsWithTheEllipsis) {
    const auto compose = [](qsizetype n, const QString& list) {
        return QStringLiteral("%1 missing\n").arg(n) + list;
    };
    QStringList six, seven;
    for (int i = 0; i < 7; ++i)
        (i < 6 ? six : seven).append(QStringLiteral("/m/%1.mp4").arg(i));
    // The loop put just /m/6.mp4 into this list; prefixing the other six makes it seven paths in
    // order.
    seven = six + seven;
    const WorksController::MissingBox a = WorksController::missingMaterialsBox(six, compose);
    const WorksController::MissingBox b = WorksController::missingMaterialsBox(seven, compose);
    EXPECT_EQ(a.height, 240);
    // The seventh path is not listed, but the "..." line that replaces it makes the box 20 taller
    // than the 240 for six.
    EXPECT_EQ(b.height, 260);
    EXPECT_FALSE(a.text.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(b.text.endsWith(QStringLiteral("...")));
    // The shown numbers start at 1 while the file names start at 0, so entry (6) is /m/5.mp4, the
    // last one listed.
    EXPECT_TRUE(b.text.contains(QStringLiteral("(6) /m/5.mp4\n")));
    EXPECT_FALSE(b.text.contains(QStringLiteral("(7)")));
    EXPECT_GE(a.width, 360);
    // A path the reader could not resolve beside its project is shown as given, never as a file of the
    // process's working folder.
    const QString unresolved =
        WorksController::missingMaterialsBox({QStringLiteral("rel.mp4")}, compose).text;
    EXPECT_TRUE(unresolved.contains(QStringLiteral("(1) rel.mp4\n"))) << unresolved.toStdString();
    EXPECT_FALSE(unresolved.contains(QDir::current().absoluteFilePath(QStringLiteral("rel.mp4"))));
}

// What a killed editor leaves: the copy and the settings naming it, both written by the auto-save alone. A
// new start reads them from disk and opens the copy with the edits.
TEST_F(WorksCommandsTest, AfterAKillTheSettingsOnDiskLeadToTheAutoSaveCopyWithTheEdits) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/work.clw2"), QStringLiteral("saved"));
    edit(QStringLiteral("unsaved edit"));
    autoSave();  // nothing else runs before the kill: no close, no flush of the settings by anyone else

    // A separate AppConfig built from the file plays the restarted editor; what the running
    // config_ knows in memory does not count.
    const AppConfig restarted(AppConfig::readFile(config_->configPath()), config_->configPath());
    const QString copy = restarted.autoSavePath();
    ASSERT_EQ(copy, path("proj/~temp_work.clw2"));
    EXPECT_EQ(restarted.worksHistory().value(0), path("proj/work.clw2"));
    const std::string saved = readWorksFile(path("proj/work.clw2"));
    EXPECT_EQ(saved.find("unsaved edit"), std::string::npos) << "the project file holds the saved state only";

    // A fresh editor: empty project, no changes; the restore opens the copy.
    onLoop([this] {
        ChangeStack::Changes clearing;
        for (auto& change : resource_->clear())
            clearing.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(clearing));
        ChangeStack::instance().clearHistory();
        app_->setWorksPath(QString());
    });
    load(copy);
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    // Both names are needed: "saved" shows that the copy is a whole project, and "unsaved edit"
    // that it is newer than the project file.
    EXPECT_EQ(materialNames(), (QStringList{QStringLiteral("saved"), QStringLiteral("unsaved edit")}));
}

// Converts an old-format project holding one image and one text object, with the obvious target
// name already occupied.
TEST_F(WorksCommandsTest, AnOlderProjectOpensAsANewFileBesideIt) {
    root_.mkpath(QStringLiteral("old"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path("old/still.png")));
    // The image object carries no name, so its material is expected to take the file name
    // still.png; the text object supplies its own name, Title. The canvas width checked below is
    // the w:640 of canvas_rect.
    const std::string legacy =
        "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:640;h:360</canvas_rect></ViewInfo></Preview>"
        "<Resource><ViewModel><KivoSceneModel version=\"1.2.0\"><ObjectMgr>"
        "<Object><type>image</type><uuid>{m}</uuid><url>" +
        path("old/still.png").toStdString() +
        "</url></Object>"
        "<Object><type>text</type><name>Title</name><values><color>[color]FF0000</color><content>x</content>"
        "<font>[font]DejaVu Sans,12,-1,5,50,0,0,0,0,0</font></values></Object>"
        "</ObjectMgr></KivoSceneModel></ViewModel></Resource>"
        "<TimeLine><PosCtrl><Tree/></PosCtrl></TimeLine></KivoMVEditor>";
    saveWorksFile(path("old/demo.clw"), legacy);
    // Occupies the name that the conversion would use first, so the result has to go to "demo
    // (1).clw2" and this content has to survive.
    saveWorksFile(path("old/demo.clw2"), "someone else's");
    load(path("old/demo.clw"));
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    EXPECT_EQ(app_->worksPath(), path("old/demo (1).clw2"));
    EXPECT_EQ(config_->worksHistory().value(0), path("old/demo (1).clw2"));
    EXPECT_EQ(materialNames(), (QStringList{QStringLiteral("still.png"), QStringLiteral("Title")}));
    EXPECT_EQ(project().gsScene().size().width, 640);
    EXPECT_EQ(readWorksFile(path("old/demo.clw2")), "someone else's");
}

}  // namespace
