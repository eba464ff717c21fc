// Opening projects with the real commands, on real files: a slice whose time is impossible is clamped or
// left out and the user is told how many slices changed (and saving writes the repaired project); a project
// whose file name is not UTF-8 opens, saves and stays in the recent list under its real name, whichever way
// its name arrives; an older project opened a second time opens the project converted from it (whose record
// never writes over a file of the user's); and closing the window while a large project is parsed does not
// wait for the parse.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImage>

#include <set>

#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "drawable/edit_time.h"
#include "undo/remove_material_change.h"
#include "workctl_support.h"
#include "works/works_xml.h"

namespace {

using namespace workctl;
using namespace std::chrono_literals;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

std::string imageSlice(const QString& path, const std::string& start, const std::string& duration) {
    std::string item = "<sourceItem><type>1</type>";
    if (!start.empty()) item += "<start>" + start + "</start>";
    if (!duration.empty()) item += "<duration>" + duration + "</duration>";
    return item + "<path>" + path.toStdString() +
           "</path><previewRect>x: 0, y: 0, width: 8, height: 8</previewRect></sourceItem>";
}

std::string projectText(const std::string& resource, const std::string& timeline) {
    return "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</width><height>48</height></scene></Render>"
           "<Resource>" +
           resource + "</Resource><Timeline>" + timeline + "</Timeline></KivoEdit>";
}

std::string material(int type, const QString& path) {
    return "<MaterialData><type>" + std::to_string(type) + "</type><path>" + path.toStdString() +
           "</path></MaterialData>";
}

class Opening : public WorksCommandsTest {
  protected:
    void SetUp() override {
        WorksCommandsTest::SetUp();
        if (IsSkipped()) return;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path("still.png")));
    }
    // The controller again, keeping a record of converted older projects.
    void keepConversions() {
        onLoop([this] {
            controller_.reset();
            WorksController::Models models{*app_, *config_, *resource_, project(), *viewport_, prompts_};
            models.timer = timer_.get();
            models.texts = texts_.get();
            models.log = [this](WorksController::LogLevel, const QString& line) { logged_.append(line); };
            models.autoSaves = autoSaves_.get();
            models.tempFolder = path("temp");
            models.documentsFolder = path("Documents");
            models.legacyRecord = path("state/converted.ini");
            models.progressLinger = std::chrono::milliseconds(5);
            controller_ = std::make_unique<WorksController>(std::move(models));
        });
    }
    // An empty untitled project without changes, as a fresh editor has.
    void freshProject() {
        onLoop([this] {
            ChangeStack::Changes clearing;
            for (auto& change : resource_->clear())
                clearing.push_back(std::move(change));
            for (auto& change : project().clear())
                clearing.push_back(std::move(change));
            ChangeStack::instance().addGroup(std::move(clearing));
            ChangeStack::instance().clearHistory();
            app_->setWorksPath(QString());
        });
    }
    // The first and the end frame of each picture slice, in order.
    using Span = std::pair<std::int64_t, std::int64_t>;
    std::vector<Span> imageSpans() {
        std::vector<Span> spans;
        for (const auto& slice : imageSlices())
            spans.emplace_back(frameIndexOf(slice->start()),
                               frameIndexOf(slice->start() + slice->duration()));
        std::sort(spans.begin(), spans.end());
        return spans;
    }
    std::vector<std::shared_ptr<EditSlice>> imageSlices() {
        const auto& slices = project().getTypeTracks(EditTrackType::image).front()->slices();
        return {slices.begin(), slices.end()};
    }
    // The file's names in the folder, by their bytes.
    std::set<QByteArray> namesIn(const char* folder) const {
        std::set<QByteArray> names;
        DIR* listing = ::opendir(localBytesOfPath(path(folder)).constData());
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.insert(name);
        }
        if (listing) ::closedir(listing);
        return names;
    }
};

// An impossible time (beyond the bounds, not a number, negative, not whole) no longer makes a slice vanish
// without a word: a start below 0 and a length beyond the bounds are clamped, a start beyond them, a
// negative length and a time that is no number leave the slice out, and the box says how many slices were
// adjusted and left out. The repaired project counts as changed; Ctrl+S writes it (the clamped slice in it),
// and it opens again without a box.
TEST_F(Opening, ImpossibleSliceTimesAreRepairedAndTheUserIsToldHowManySlices) {
    const std::int64_t lastFrame = WorksLimits::kMaxFrames;
    const struct {
        const char* what;
        std::string start;
        std::string duration;
        std::optional<Span> keptFrames;  // start and length, or left out
    } cases[] = {
        {"a start of 1e20", "1e20", "30", std::nullopt},
        {"a length of 1e20", "90", "1e20", std::pair{90, lastFrame - 90}},
        {"a length that is no number", "90", "nan", std::nullopt},
        {"an infinite start", "inf", "30", std::nullopt},
        {"an infinite length", "0", "inf", std::pair{0, lastFrame}},
        {"a negative start", "-90", "30", std::pair{0, 30}},
        {"a negative length", "90", "-30", std::nullopt},
        {"a start between frames", "12.5", "30", std::pair{13, 30}},
        {"a start that is a word", "soon", "30", std::nullopt},
        {"no start", "", "30", std::nullopt},
        {"an integer beyond 64 bits", "100000000000000000000000", "30", std::nullopt},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(("case" + std::to_string(k++) + ".clw2").c_str());
        // The bad slice between two good ones.
        saveWorksFile(file, projectText(material(1, path("still.png")),
                                        "<classify type=\"1\" row=\"-1\">" +
                                            imageSlice(path("still.png"), "300", "30") +
                                            imageSlice(path("still.png"), c.start, c.duration) +
                                            imageSlice(path("still.png"), "600", "30") + "</classify>"));
        prompts_.asked.clear();
        load(file);
        ASSERT_EQ(app_->worksPath().toStdString(), file.toStdString()) << logged_.join('|').toStdString();
        const bool kept = c.keptFrames.has_value();
        EXPECT_EQ(prompts_.asked.join('|').toStdString(),
                  s().projectRepaired(kept ? 1 : 0, kept ? 0 : 1).toStdString());
        EXPECT_TRUE(changed()) << "the project in memory is not what its file holds";
        std::vector<Span> expected{{300, 330}, {600, 630}};
        if (kept) expected.push_back({c.keptFrames->first, c.keptFrames->first + c.keptFrames->second});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(imageSpans(), expected);

        // Ctrl+S writes what is shown; it opens again as it was saved, without a box.
        ASSERT_TRUE(save());
        EXPECT_FALSE(parseWorksXml(readWorksFile(file)).repairs.any());
        prompts_.asked.clear();
        load(file);
        EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
        EXPECT_EQ(imageSpans(), expected);
        EXPECT_FALSE(changed());
    }

    // Mended items besides slices (a canvas beyond the limits) are told apart from them.
    const QString both = path("both.clw2");
    std::string text = projectText(
        material(1, path("still.png")),
        "<classify type=\"1\" row=\"-1\">" + imageSlice(path("still.png"), "-3", "30") + "</classify>");
    text.replace(text.find("<width>64</width>"), 17, "<width>99999</width>");
    saveWorksFile(both, text);
    prompts_.asked.clear();
    load(both);
    EXPECT_EQ(prompts_.asked.join('|').toStdString(),
              (s().projectRepaired(1, 0) + u'\n' + s().projectRepairedOthers(1)).toStdString());
}

// A project whose file name holds bytes that are not UTF-8 opens whichever way its name arrives: as its bytes
// (the command line, a drop), as the file dialog shows it (U+FFFD for each such byte) and from the recent
// list of a settings file written and read again. It saves into that very file (no other name appears), its
// auto-save copy goes once it is saved, and it stays first in the recent list under its real name.
TEST_F(Opening, AProjectWhoseNameIsNotUtf8OpensSavesAndStaysInTheRecentList) {
    const QByteArray folderBytes = localBytesOfPath(path("named"));
    ASSERT_TRUE(root_.mkpath(QStringLiteral("named")));
    const QByteArray names[] = {QByteArray("\xFF\xFE.clw2"), QByteArray("\xD6\xD0\xCE\xC4 demo.clw2")};
    for (const QByteArray& name : names) {
        const QString file = pathFromLocalBytes(folderBytes + '/' + name);
        const std::string text = projectText(
            material(1, path("still.png")),
            "<classify type=\"1\" row=\"-1\">" + imageSlice(path("still.png"), "0", "30") + "</classify>");
        {
            const int fd = ::open((folderBytes + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(fd);
        }
        // The recent list as a settings file holds it, written and read again.
        config_->addWorks(file);
        ASSERT_TRUE(config_->flush());
        const QString fromSettings =
            AppConfig(AppConfig::readFile(config_->configPath()), config_->configPath())
                .worksHistory()
                .value(0);
        const struct {
            const char* how;
            QString given;
        } ways[] = {
            {"its bytes (command line, drop)", file},
            {"as the file dialog shows it", QFile::decodeName(folderBytes + '/' + name)},
            {"from the recent list of the settings file", fromSettings},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(name.toHex().constData()) + ", " + way.how);
            freshProject();
            prompts_.asked.clear();
            load(way.given);
            EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
            ASSERT_EQ(app_->worksPath().toStdString(), file.toStdString());
            ASSERT_EQ(imageSlices().size(), 1u);
            EXPECT_EQ(config_->worksHistory().value(0).toStdString(), file.toStdString());

            edit(QStringLiteral("edited"));
            autoSave();
            const std::optional<QString> copy = autoSaves_->claimedCopy();
            ASSERT_TRUE(copy);
            EXPECT_TRUE(isLocalRegularFile(*copy));
            ASSERT_TRUE(save()) << logged_.join('|').toStdString();
            EXPECT_FALSE(localPathExists(*copy)) << "the auto-save copy stays after the save";
            const LocalFileRead saved = readLocalFile(file, 1 << 20);
            ASSERT_TRUE(saved.bytes);
            EXPECT_TRUE(saved.bytes->contains("edited"));
            EXPECT_EQ(namesIn("named"), (std::set<QByteArray>{name})) << "another file was written";
            EXPECT_EQ(config_->worksHistory().value(0).toStdString(), file.toStdString());
        }
        ASSERT_EQ(::unlink((folderBytes + '/' + name).constData()), 0);
    }
}

// An older project opened a second time opens the project converted from it at the first opening, with the
// edits saved since, and says so; no second converted file appears. It is converted anew only when the older
// file changed since, or the converted one is gone.
TEST_F(Opening, AnOlderProjectOpenedAgainOpensTheProjectConvertedFromIt) {
    keepConversions();
    const std::string legacy =
        "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:640;h:360</canvas_rect></ViewInfo></Preview>"
        "<Resource><ViewModel><KivoSceneModel version=\"1.2.0\"><ObjectMgr>"
        "<Object><type>text</type><name>Title</name><values><color>[color]FF0000</color><content>x</content>"
        "<font>[font]DejaVu Sans,12,-1,5,50,0,0,0,0,0</font></values></Object>"
        "</ObjectMgr></KivoSceneModel></ViewModel></Resource>"
        "<TimeLine><PosCtrl><Tree/></PosCtrl></TimeLine></KivoMVEditor>";
    ASSERT_TRUE(root_.mkpath(QStringLiteral("old")));
    saveWorksFile(path("old/demo.clw"), legacy);
    const QString converted = path("old/demo.clw2");

    load(path("old/demo.clw"));
    ASSERT_EQ(app_->worksPath().toStdString(), converted.toStdString());
    edit(QStringLiteral("saved after the first opening"));
    ASSERT_TRUE(save());

    freshProject();
    prompts_.asked.clear();
    load(path("old/demo.clw"));
    EXPECT_EQ(app_->worksPath().toStdString(), converted.toStdString());
    EXPECT_TRUE(materialNames().contains(QStringLiteral("saved after the first opening")));
    EXPECT_EQ(prompts_.asked.join('|').toStdString(), s().legacyConvertedEarlier(converted).toStdString());
    EXPECT_EQ(QDir(path("old")).entryList(QDir::Files).join('|').toStdString(), "demo.clw|demo.clw2");

    const struct {
        const char* what;
        std::function<void()> change;
        QString expected;
    } anew[] = {
        {"the older file changed since",
         [&] { saveWorksFile(path("old/demo.clw"), legacy + "<!-- edited by the older editor -->"); },
         path("old/demo (1).clw2")},
        {"the converted file is gone", [&] { ASSERT_TRUE(QFile::remove(path("old/demo (1).clw2"))); },
         path("old/demo (1).clw2")},
    };
    for (const auto& c : anew) {
        SCOPED_TRACE(c.what);
        c.change();
        freshProject();
        prompts_.asked.clear();
        load(path("old/demo.clw"));
        EXPECT_EQ(app_->worksPath().toStdString(), c.expected.toStdString());
        EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
        EXPECT_FALSE(materialNames().contains(QStringLiteral("saved after the first opening")));
        // The next opening finds this conversion.
        freshProject();
        load(path("old/demo.clw"));
        EXPECT_EQ(app_->worksPath().toStdString(), c.expected.toStdString());
    }
}

// The record of conversions never writes over what stands at its path and is no record: a link to a file of
// the user's (a careless "ln -sf") or a file of other content keeps its content; the older project still
// opens converted, and the log says why nothing was recorded.
TEST_F(Opening, TheRecordOfConversionsNeverWritesOverAFileOfTheUsers) {
    keepConversions();
    const std::string legacy =
        "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:640;h:360</canvas_rect></ViewInfo></Preview>"
        "<TimeLine><PosCtrl><Tree/></PosCtrl></TimeLine></KivoMVEditor>";
    ASSERT_TRUE(root_.mkpath(QStringLiteral("state")));
    const QString record = path("state/converted.ini");
    const QByteArray notes = "[Notes]\nbuy milk = yes\n";
    const struct {
        const char* what;
        const char* holder;  // the file whose content must stay
        bool link;
    } cases[] = {
        {"a link to the user's notes", "notes.txt", true},
        {"a file of other content", "state/converted.ini", false},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(record);
        QFile holder(path(c.holder));
        ASSERT_TRUE(holder.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(holder.write(notes), notes.size());
        holder.close();
        if (c.link) {
            ASSERT_TRUE(QFile::link(path(c.holder), record));
        }
        const QString older = path(("old" + std::to_string(k++) + ".clw").c_str());
        saveWorksFile(older, legacy);
        logged_.clear();
        freshProject();
        load(older);
        EXPECT_TRUE(app_->worksPath().endsWith(QStringLiteral(".clw2"))) << app_->worksPath().toStdString();
        const LocalFileRead kept = readLocalFile(path(c.holder), 1 << 20);
        ASSERT_TRUE(kept.bytes);
        EXPECT_EQ(kept.bytes->toStdString(), notes.toStdString());
        EXPECT_TRUE(logged_.join('|').contains(QStringLiteral("holds no record of conversions")))
            << logged_.join('|').toStdString();
        EXPECT_EQ(QFileInfo(record).isSymLink(), c.link);
    }
}

// The window closes while a project of 400,000 slices (under the limits) is parsed: the close does not wait
// for the parse. The command ends at once, long before the parse would have, leaving the open project as it
// was; the parse ends at its next look at the stop.
TEST_F(Opening, ClosingWhileALargeProjectIsParsedDoesNotWaitForTheParse) {
    std::string slices;
    slices.reserve(400'000 * 200);
    for (int k = 0; k < 400'000; ++k)
        slices += "<sourceItem><type>2</type><start>" + std::to_string(k * 30) +
                  "</start><duration>30</duration><offset>0</offset><path>/nowhere/missing.mp4</path>"
                  "<previewRect>x: 0, y: 0, width: 64, height: 48</previewRect></sourceItem>";
    const QString large = path("large.clw2");
    saveWorksFile(large, "<KivoEdit Version=\"1.0.0\"><Resource/><Timeline><classify type=\"2\" row=\"-1\">" +
                             slices + "</classify></Timeline></KivoEdit>");
    slices = {};
    // How long the parse alone takes on this machine, now.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(parseWorksXml(readWorksFile(large)).tracks.at(0).slices.size(), 400'000u);
    const qint64 parseMs = clock.elapsed();

    savedProject(path("open.clw2"), QStringLiteral("kept"));
    prompts_.asked.clear();
    qint64 stopMs = -1;
    awaitVoid([&]() -> embedder::Task<void> {
        controller_->loadWorks(large).detach();
        EXPECT_TRUE(controller_->isBusy());
        QElapsedTimer stopping;
        stopping.start();
        co_await controller_->stopCommand();
        stopMs = stopping.elapsed();
    });
    EXPECT_FALSE(controller_->isBusy());
    RecordProperty("parse_ms", static_cast<int>(parseMs));
    RecordProperty("stop_ms", static_cast<int>(stopMs));
    EXPECT_LT(stopMs, std::min<qint64>(1000, parseMs / 2)) << "the parse alone takes " << parseMs << " ms";
    EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
    EXPECT_EQ(app_->worksPath().toStdString(), path("open.clw2").toStdString());
    EXPECT_EQ(materialNames().join('|').toStdString(), "kept");
}

}  // namespace
