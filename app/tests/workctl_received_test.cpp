// Projects received from others, opened and saved with the real commands: what they name is read only when
// it is a local regular file (inside the archive's folder for an archive), anything else is a missing medium
// reported at once, and a save never copies a file of the user's into the project.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QImage>

#include "hostile_files.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "workctl_support.h"

namespace {

using namespace workctl;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

std::string material(int type, const QString& path) {
    return "<MaterialData><type>" + std::to_string(type) + "</type><path>" + path.toStdString() +
           "</path></MaterialData>";
}

std::string imageSlice(const QString& path, int startFrame) {
    return "<sourceItem><type>1</type><start>" + std::to_string(startFrame) +
           "</start><duration>30</duration><path>" + path.toStdString() +
           "</path><previewRect>x: 0, y: 0, width: 8, height: 8</previewRect></sourceItem>";
}

std::string musicSlice(const QString& path) {
    return "<sourceItem><type>16</type><start>0</start><duration>30</duration><path>" + path.toStdString() +
           "</path></sourceItem>";
}

std::string videoSlice(const QString& path) {
    return "<sourceItem><type>2</type><start>0</start><duration>30</duration><offset>0</offset><path>" +
           path.toStdString() +
           "</path><previewRect>x: 0, y: 0, width: 8, height: 8</previewRect></sourceItem>";
}

std::string projectText(bool archived, const std::string& resource, const std::string& timeline) {
    return std::string("<KivoEdit Version=\"1.0.0\"") + (archived ? " Archived=\"1\"" : "") +
           "><Render><scene><width>64</width><height>48</height></scene></Render><Resource>" + resource +
           "</Resource><Timeline>" + timeline + "</Timeline></KivoEdit>";
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ReceivedProjects : public WorksCommandsTest {
  protected:
    void picture(const QString& file, Qt::GlobalColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(file));
    }
    // The materials that hold a decoded picture or probed media.
    int readMaterials() const {
        int read = 0;
        for (const auto& held : resource_->materials()) {
            if (const auto* image = dynamic_cast<const EditImageData*>(held.get()); image && image->image())
                ++read;
            if (const auto* media = dynamic_cast<const EditMediaData*>(held.get());
                media && media->mediaInfo())
                ++read;
        }
        return read;
    }
};

// A received archive names the user's private files through "..", absolute paths and a link inside its own
// folder. None is read, each is reported missing under the archive's own folder, and saving the archive
// (which copies every medium into its "resource" folder) copies none of them and names none of them.
TEST_F(ReceivedProjects, AnArchiveReadsAndCopiesNothingFromOutsideItsFolder) {
    root_.mkpath(QStringLiteral("home/.ssh"));
    root_.mkpath(QStringLiteral("home/received/arch/resource"));
    const QByteArray key = "-----BEGIN PRIVATE KEY----- not for sending";
    {
        QFile file(path("home/.ssh/id_rsa"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(key) == key.size());
    }
    picture(path("home/.ssh/face.png"), Qt::red);
    picture(path("home/received/arch/resource/inside.png"), Qt::blue);
    ASSERT_TRUE(QFile::link(path("home/.ssh/face.png"), path("home/received/arch/resource/link.png")));

    const std::string resource =
        material(1, QStringLiteral("resource/inside.png")) +
        material(1, QStringLiteral("../../.ssh/face.png")) + material(1, path("home/.ssh/face.png")) +
        material(1, QStringLiteral("resource/link.png")) + material(16, QStringLiteral("../../.ssh/id_rsa")) +
        material(1, QStringLiteral("resource/../../../.ssh/id_rsa"));
    const std::string timeline =
        "<classify type=\"1\" row=\"-1\">" + imageSlice(QStringLiteral("resource/inside.png"), 0) +
        imageSlice(QStringLiteral("../../.ssh/face.png"), 30) +
        imageSlice(QStringLiteral("/proc/self/environ"), 60) + "</classify>" +
        "<classify type=\"16\" row=\"-1\">" + musicSlice(QStringLiteral("../../.ssh/id_rsa")) + "</classify>";
    const QString archive = path("home/received/arch/arch.clw2");
    saveWorksFile(archive, projectText(true, resource, timeline));

    prompts_.answers = {0};
    load(archive);
    ASSERT_EQ(app_->worksPath(), archive);
    ASSERT_TRUE(app_->isArchived());
    EXPECT_EQ(readMaterials(), 1) << "only the picture inside the archive is read";
    ASSERT_EQ(prompts_.asked.size(), 1) << "the missing media are reported";
    const QString report = prompts_.asked.front();
    EXPECT_FALSE(report.contains(QStringLiteral(".ssh"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("/proc"))) << report.toStdString();
    EXPECT_TRUE(report.contains(path("home/received/arch/resource/face.png"))) << report.toStdString();

    // Ctrl+S on an archive archives again.
    onLoop([] { ChangeStack::instance().markEditedOutsideHistory(); });
    prompts_.asked.clear();
    ASSERT_TRUE(save()) << prompts_.asked.join('|').toStdString();
    const std::string saved = readWorksFile(archive);
    EXPECT_EQ(saved.find(".ssh"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("/proc"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(root_.path().toStdString()), std::string::npos)
        << "an absolute path stays: " << saved;
    QStringList copies;
    for (QDirIterator it(path("home/received/arch"), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        copies.append(QFileInfo(file).fileName());
        EXPECT_NE(fileBytes(file), key) << "the private key was copied into " << file.toStdString();
        if (!QFileInfo(file).isSymLink() && file.endsWith(QStringLiteral(".png"))) {
            EXPECT_NE(QImage(file).pixelColor(0, 0), QColor(Qt::red)) << "copied: " << file.toStdString();
        }
    }
    copies.sort();
    EXPECT_EQ(copies, (QStringList{"arch.clw2", "inside.png", "link.png"}));
}

// A project's imported subtitle file goes into its archive like a medium and is found there after a move;
// a received project that calls a private file a subtitle gets nothing copied.
TEST_F(ReceivedProjects, AnArchiveTakesTheSubtitleFilesAndNoFileCalledOne) {
    root_.mkpath(QStringLiteral("proj"));
    root_.mkpath(QStringLiteral("home/.ssh"));
    const QByteArray key = "-----BEGIN PRIVATE KEY----- not for sending";
    {
        QFile file(path("home/.ssh/id_rsa"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(key) == key.size());
        QFile words(path("proj/words.srt"));
        ASSERT_TRUE(words.open(QIODevice::WriteOnly));
        words.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    }
    const QString file = path("proj/p.clw2");
    saveWorksFile(
        file,
        projectText(false, material(8, path("proj/words.srt")) + material(8, path("home/.ssh/id_rsa")), ""));
    load(file);
    ASSERT_EQ(resource_->materials().size(), 2u);

    prompts_.archiveFolder = path("out/arch");
    prompts_.asked.clear();
    archive();
    ASSERT_EQ(app_->worksPath(), path("out/arch/arch.clw2")) << prompts_.asked.join('|').toStdString();
    EXPECT_EQ(QDir(path("out/arch/resource")).entryList(QDir::Files), QStringList{"words.srt"});
    EXPECT_EQ(fileBytes(path("out/arch/resource/words.srt")), fileBytes(path("proj/words.srt")));

    ASSERT_TRUE(QDir().rename(path("out/arch"), path("moved")));
    ASSERT_TRUE(QFile::remove(path("proj/words.srt")));
    load(path("moved/arch.clw2"));
    ASSERT_TRUE(app_->isArchived());
    ASSERT_EQ(resource_->materials().size(), 2u);
    EXPECT_EQ(resource_->materials()[0]->path(), path("moved/resource/words.srt"));
    EXPECT_TRUE(QFileInfo(resource_->materials()[0]->path()).isFile());
}

// A project (archived or not) whose media are a FIFO, links to a FIFO and to /dev/zero, a /proc file and
// addresses of a server that never answers: it opens at once with those media missing, nothing waits for the
// FIFO's writer or the server, no request leaves, and nothing of them is read into the project.
TEST_F(ReceivedProjects, MediaThatAreNoLocalFilesAreMissingAtOnce) {
    test_tools::SilentServer server;
    ASSERT_TRUE(server.ok());
    root_.mkpath(QStringLiteral("proj"));
    const QString fifo = path("proj/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, path("proj/pipe.mp4")));
    ASSERT_TRUE(QFile::link(fifo, path("proj/pipe.mp3")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("proj/zero.png")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("proj/zero.mp3")));
    const QString remote = QString::fromStdString(server.url("/clip.mp4"));
    const QString remoteSound = QString::fromStdString(server.url("/tone.mp3"));

    const std::string resource = material(1, fifo) + material(1, path("proj/zero.png")) +
                                 material(2, path("proj/pipe.mp4")) + material(2, remote) +
                                 material(16, remoteSound) + material(16, path("proj/zero.mp3")) +
                                 material(1, QStringLiteral("/proc/self/environ"));
    const std::string timeline =
        "<classify type=\"1\" row=\"-1\">" + imageSlice(fifo, 0) + imageSlice(path("proj/zero.png"), 30) +
        "</classify><classify type=\"2\" row=\"-1\">" + videoSlice(path("proj/pipe.mp4")) +
        videoSlice(remote) + "</classify><classify type=\"16\" row=\"-1\">" + musicSlice(remoteSound) +
        musicSlice(path("proj/pipe.mp3")) + "</classify>";
    const QString file = path("proj/received.clw2");
    saveWorksFile(file, projectText(false, resource, timeline));

    prompts_.answers = {0};
    const bool rescued = test_tools::neededRescue([&] { load(file); },
                                                  [&] {
                                                      test_tools::openFifoWriter(fifo.toStdString());
                                                      server.release();
                                                  },
                                                  std::chrono::seconds(10));
    EXPECT_FALSE(rescued) << "the open waited for a FIFO's writer or the server";
    EXPECT_EQ(server.connections(), 0) << "a request left for the address the project named";
    EXPECT_EQ(app_->worksPath(), file);
    EXPECT_EQ(readMaterials(), 0);
    EXPECT_EQ(resource_->materials().size(), 7u) << "every material stays, as a bare one";
    ASSERT_EQ(prompts_.asked.size(), 1);
    for (const QString& named : {fifo, path("proj/zero.png"), path("proj/pipe.mp4"), remote})
        EXPECT_TRUE(prompts_.asked.front().contains(named)) << named.toStdString();
}

// A received file of a million slices (150 MB, under the file size limit) is refused before its tree is
// built: the open project stays, a clear box says why, and the memory the editor holds barely grows (the
// parsed tree of such a file costs over a gigabyte).
TEST_F(ReceivedProjects, AFileOfAMillionSlicesIsRefusedBeforeItIsBuilt) {
    root_.mkpath(QStringLiteral("proj"));
    savedProject(path("proj/open.clw2"), QStringLiteral("kept"));
    const QString file = path("proj/million.clw2");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<KivoEdit Version=\"1.0.0\"><Resource/><Timeline><classify type=\"2\" row=\"-1\">");
        const QByteArray slice = videoSlice(QStringLiteral("/nowhere/clip.mp4")).c_str();
        QByteArray block;
        for (int k = 0; k < 1000; ++k)
            block += slice;
        for (int k = 0; k < 1000; ++k)
            ASSERT_EQ(out.write(block), block.size());
        out.write("</classify></Timeline></KivoEdit>");
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    prompts_.asked.clear();
    load(file);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(prompts_.asked.size(), 1);
    EXPECT_TRUE(prompts_.asked.front().startsWith(s().project_loading_failed()));
    EXPECT_TRUE(prompts_.asked.front().contains(QStringLiteral("slices")))
        << prompts_.asked.front().toStdString();
    EXPECT_EQ(app_->worksPath(), path("proj/open.clw2"));
    EXPECT_EQ(materialNames(), QStringList{QStringLiteral("kept")});
#if defined(__SANITIZE_ADDRESS__)
    const long bound = 800 * 1024;  // the address sanitizer's shadow and redzones double what a read holds
#else
    const long bound = 400 * 1024;
#endif
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, bound) << "peak resident KB grew that much";
}

// How a received project names its materials: by the absolute path the receiver has, relative to the
// project's own folder, or relative to the folder the editor was started in (a desktop launcher starts it in
// the home folder), which names nothing beside the project.
enum class Named { absolute, besideProject, fromWorkingFolder };

std::string namedText(Named named) {
    switch (named) {
        case Named::absolute:
            return "absolute";
        case Named::besideProject:
            return "besideProject";
        case Named::fromWorkingFolder:
            return "fromWorkingFolder";
    }
    return {};
}

// Puts the process's working folder back when it goes.
class WorkingFolder {
  public:
    explicit WorkingFolder(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    QString previous_;
};

class ReceivedLinks : public ReceivedProjects, public ::testing::WithParamInterface<Named> {
  protected:
    void write(const char* name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
    }
};

// A received folder holds a plain project whose materials are links: to the user's key under a subtitle's
// name, to a key named like a subtitle file, to /dev/zero, to a FIFO, to a picture without a picture's name,
// to a key named like a video, and to a real subtitle file elsewhere. The editor runs from the home folder.
// Opening reports what cannot be read; archiving copies the subtitle file only, names every material it
// left out, and the archive opens.
TEST_P(ReceivedLinks, AnArchiveCopiesOnlyFilesThatAreWhatTheirMaterialsSay) {
    for (const char* folder : {"home/.ssh", "home/subs", "home/Downloads/recv"})
        root_.mkpath(QString::fromUtf8(folder));
    const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nnot for sending\n";
    const QByteArray subtitles = "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    write("home/.ssh/id_rsa", key);
    write("home/.ssh/keys.srt", key);
    write("home/.ssh/backup.mp4", key);
    write("home/subs/real.srt", subtitles);
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(path("home/.ssh/face"), "PNG"));
    const QByteArray faceBytes = fileBytes(path("home/.ssh/face"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("home/pipe")).constData(), 0600), 0);

    const struct {
        const char* name;
        const char* target;
        int type;
        bool readable;
        bool copied;
    } materials[] = {
        {"notes.srt", "home/.ssh/id_rsa", 8, true, false},
        {"keys.srt", "home/.ssh/keys.srt", 8, true, false},
        {"zero.srt", "/dev/zero", 8, false, false},
        {"pipe.srt", "home/pipe", 8, false, false},
        {"face.png", "home/.ssh/face", 1, true, false},
        {"film.mp4", "home/.ssh/backup.mp4", 2, false, false},
        {"words.srt", "home/subs/real.srt", 8, true, true},
    };
    const QString recv = path("home/Downloads/recv");
    std::string resource;
    QStringList reported;
    QStringList leftOut;
    for (const auto& m : materials) {
        const QString name = QString::fromUtf8(m.name);
        const QString target = m.target[0] == '/' ? QString::fromUtf8(m.target) : path(m.target);
        ASSERT_TRUE(QFile::link(target, recv + u'/' + name)) << m.name;
        QString written = recv + u'/' + name;
        QString resolved = written;
        if (GetParam() == Named::besideProject) written = name;
        if (GetParam() == Named::fromWorkingFolder) {
            written = QStringLiteral("Downloads/recv/") + name;
            resolved = recv + u'/' + written;
        }
        resource += material(m.type, written);
        const bool found = GetParam() != Named::fromWorkingFolder;
        if (!found || !m.readable) reported.append(resolved);
        if (!found || !m.copied) leftOut.append(resolved);
    }
    const QString project = recv + QStringLiteral("/p.clw2");
    saveWorksFile(project, projectText(false, resource, ""));
    const WorkingFolder home(path("home"));

    prompts_.answers = {0};
    load(project);
    ASSERT_EQ(app_->worksPath(), project);
    ASSERT_EQ(resource_->materials().size(), std::size(materials));
    const auto listed = [this](const QStringList& paths, bool archiving) {
        return WorksController::missingMaterialsBox(paths,
                                                    [this, archiving](qsizetype n, const QString& list) {
                                                        return archiving ? s().archiveLeftOut(n, list)
                                                                         : s().materialNoExist(n, list);
                                                    })
            .text;
    };
    ASSERT_EQ(prompts_.asked.size(), 1) << "the unreadable materials are reported at open";
    EXPECT_EQ(prompts_.asked.front(), listed(reported, false));

    prompts_.archiveFolder = path("home/out/arch");
    prompts_.asked.clear();
    archive();
    const QString archived = path("home/out/arch/arch.clw2");
    ASSERT_EQ(app_->worksPath(), archived) << prompts_.asked.join('|').toStdString();
    ASSERT_EQ(prompts_.asked.size(), 1) << "the materials left out are named";
    EXPECT_EQ(prompts_.asked.front(), listed(leftOut, true));
    for (QDirIterator it(path("home/out"), QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        EXPECT_FALSE(QFileInfo(file).isSymLink()) << file.toStdString();
        const QByteArray bytes = fileBytes(file);
        EXPECT_FALSE(bytes.contains("PRIVATE KEY")) << "the key was copied into " << file.toStdString();
        EXPECT_NE(bytes, faceBytes) << "the picture was copied into " << file.toStdString();
    }
    const bool copies = GetParam() != Named::fromWorkingFolder;
    EXPECT_EQ(QDir(path("home/out/arch/resource")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              copies ? QStringList{"words.srt"} : QStringList{});
    if (copies) {
        EXPECT_EQ(fileBytes(path("home/out/arch/resource/words.srt")), subtitles);
    }

    // The archive opens, from anywhere: the copied subtitle file inside it, the others missing.
    const WorkingFolder elsewhere(path("home/subs"));
    prompts_.asked.clear();
    prompts_.answers = {0};
    load(archived);
    EXPECT_EQ(app_->worksPath(), archived);
    EXPECT_TRUE(app_->isArchived());
    ASSERT_EQ(resource_->materials().size(), std::size(materials));
    EXPECT_EQ(prompts_.asked.size(), 1) << "the materials left out are missing in the archive";
    if (copies) {
        EXPECT_EQ(resource_->materials().back()->path(), path("home/out/arch/resource/words.srt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReceivedLinks,
                         ::testing::Values(Named::absolute, Named::besideProject, Named::fromWorkingFolder),
                         [](const ::testing::TestParamInfo<Named>& info) { return namedText(info.param); });

// Materials no slice uses are reported at open as missing slices are: an address, a missing file, a link to
// a device, a FIFO, a picture that does not decode, a sound that does not probe, and in an archive the paths
// that lead out of it. A material that reads is not reported.
TEST_F(ReceivedProjects, MaterialsThatCannotBeReadAreReportedAtOpen) {
    root_.mkpath(QStringLiteral("proj"));
    root_.mkpath(QStringLiteral("arch/resource"));
    picture(path("proj/fine.png"), Qt::green);
    picture(path("arch/resource/inside.png"), Qt::blue);
    {
        QFile broken(path("proj/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
        QFile quiet(path("proj/quiet.mp3"));
        ASSERT_TRUE(quiet.open(QIODevice::WriteOnly) && quiet.write("not a sound") > 0);
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("proj/zero.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("proj/pipe.srt")).constData(), 0600), 0);

    const struct {
        const char* project;
        int type;
        QString written;
        QString reported;  // empty: read
    } rows[] = {
        {"proj/p.clw2", 2, QStringLiteral("http://127.0.0.1:9/clip.mp4"),
         QStringLiteral("http://127.0.0.1:9/clip.mp4")},
        {"proj/p.clw2", 16, QStringLiteral("gone.mp3"), path("proj/gone.mp3")},
        {"proj/p.clw2", 16, path("proj/quiet.mp3"), path("proj/quiet.mp3")},
        {"proj/p.clw2", 1, QStringLiteral("zero.png"), path("proj/zero.png")},
        {"proj/p.clw2", 8, path("proj/pipe.srt"), path("proj/pipe.srt")},
        {"proj/p.clw2", 8, QStringLiteral("gone.srt"), path("proj/gone.srt")},
        {"proj/p.clw2", 1, path("proj/broken.png"), path("proj/broken.png")},
        {"proj/p.clw2", 1, QStringLiteral("fine.png"), QString()},
        {"arch/arch.clw2", 1, QStringLiteral("resource/inside.png"), QString()},
        {"arch/arch.clw2", 1, QStringLiteral("../proj/fine.png"), path("arch/resource/fine.png")},
        {"arch/arch.clw2", 8, path("proj/words.srt"), path("arch/resource/words.srt")},
    };
    for (const char* project : {"proj/p.clw2", "arch/arch.clw2"}) {
        std::string resource;
        QStringList reported;
        for (const auto& row : rows) {
            if (std::string_view(row.project) != project) continue;
            resource += material(row.type, row.written);
            if (!row.reported.isEmpty()) reported.append(row.reported);
        }
        const QString file = path(project);
        saveWorksFile(file, projectText(file.endsWith(QStringLiteral("arch.clw2")), resource, ""));
        prompts_.asked.clear();
        prompts_.answers = {0};
        load(file);
        EXPECT_EQ(app_->worksPath(), file);
        ASSERT_EQ(prompts_.asked.size(), 1) << project;
        EXPECT_EQ(
            prompts_.asked.front(),
            WorksController::missingMaterialsBox(
                reported, [this](qsizetype n, const QString& list) { return s().materialNoExist(n, list); })
                .text)
            << project;
    }
}

}  // namespace
