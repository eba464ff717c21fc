// Project files over the real project model, host services and media core: a project with every slice
// kind, transitions, rotation and materials written, read into a new project and written again gives the
// same text; damaged files raise and leave the open project as it was; missing media are reported.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>

#include <QDir>
#include <QFile>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_svg_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "drawable/item_limits.h"
#include "embedder/worker_context.h"
#include "embedder/worker_thread.h"
#include "embeded_plugin/embeded_platform.h"
#include "every_kind_media.h"
#include "model_slices_support.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/resource_model.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/add_transition_change.h"
#include "undo/item_property_change.h"
#include "undo/remove_material_change.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_reader.h"
#include "works/works_writer.h"
#include "works/works_xml.h"
#include "works/works_xml_reader_clw2.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class WorksProjectTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        mediaMade_ = makeEveryKindMedia(folder_.path(), {"2", "0.3", 61, "1", "44100", "2"});
        resource_ = makeResource();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            onLoop([this] {
                otherProject_.reset();
                otherResource_.reset();
                resource_.reset();
            });
            // The decoders of the projects' slices close without waiting: let the host answer every close.
            settle(std::chrono::milliseconds(500));
        }
        SliceTest::TearDown();
    }

    std::unique_ptr<ResourceModel> makeResource() {
        return std::make_unique<ResourceModel>(ResourceModel::Options{
            .stickerFolder = q(folder_.path() / "no-stickers"), .mediaImported = {}, .scanStickers = false});
    }
    QString media(const char* name) const { return q(folder_.path() / name); }
    std::string text(EditProject& project, ResourceModel* resource) {
        std::string written;
        onLoop([&] { written = WorksWriter(project, resource).writeToString(); });
        return written;
    }
    WorksInfo load(EditProject& project, ResourceModel* resource, const std::string& text,
                   const QString& path = {}) {
        // (A conditional expression inside a co_await statement is miscompiled by GCC 12.)
        const QString file = path.isEmpty() ? media("p.clw2") : path;
        return await<WorksInfo>([&]() -> embedder::Task<WorksInfo> {
            co_return co_await WorksReader(project, resource).loadText(text, file);
        });
    }

    // Every slice kind on the open project, an extra video track, a transition and materials of each kind,
    // with values away from their defaults.
    void buildProject() {
        const QString clip = media("clip.mp4");
        const std::optional<MediaInfo> clipInfo = probe(clip.toStdString());
        const std::optional<MediaInfo> songInfo = probe(media("song.wav").toStdString());
        ASSERT_TRUE(clipInfo && songInfo);
        awaitVoid([&]() -> embedder::Task<void> {
            EditProject& p = project();
            ChangeStack::Changes changes;
            QStringList files{clip, media("still.png"), media("song.wav")};
            for (auto& change : co_await resource_->addMaterial(files))
                changes.push_back(std::move(change));
            changes.push_back(resource_->addSubtitle(QStringLiteral("Red & <bold>"),
                                                     QStringLiteral("DejaVu Sans"), 0xFFFF0000, true, false,
                                                     30, true, false));
            const std::shared_ptr<EditMaterialData> still =
                co_await EditMaterialReader::read(media("still.png"));
            const auto image = std::dynamic_pointer_cast<EditImageData>(still)->image();

            auto video = std::make_shared<EditVideoSlice>(1000, clipInfo, clip, 0);
            video->setName(QStringLiteral("first & best"));
            video->setOffset(100);
            video->setVolume(90);
            video->setMute(true);
            video->setCropRect(QRectF(4, 4, 40, 30));
            video->setTranslucent(200);
            video->setContrast(10);
            video->setSaturation(-20);
            video->gsItem()->setRotation(-std::numbers::pi / 2);
            video->gsItem()->setPos({10, -20});
            video->gsItem()->setSize({32, 24});
            video->gsItem()->setKeepAspect(true);
            auto second = std::make_shared<EditVideoSlice>(1200, clipInfo, clip, 3000);
            second->gsItem()->setRotation(0.3);
            auto still1 = std::make_shared<EditImageSlice>(1000, image, media("still.png"), 1400);
            still1->setHue(5);
            auto gif = std::make_shared<EditGifSlice>(
                900, 2500, EditGifSlice::Sticker{media("lights.gif"), "lights", 300, 32, 32}, 100);
            auto lottie = std::make_shared<EditSvgSlice>(
                1000, 3500, EditGifSlice::Sticker{media("square.json"), "square", 2000, 32, 32}, 33);
            auto song = std::make_shared<EditMusicSlice>(1500, media("song.wav"), 0);
            song->setMediaInfo(songInfo);
            song->setOffset(200);
            song->setVolume(64);
            auto voice = std::make_shared<EditRecordSlice>(1000, media("voice.wav"), 500);
            co_await voice->loadFile();
            voice->setMute(true);
            EditTextSlice::Style style{
                QStringLiteral("DejaVu Sans"), 24, 0xFF2040FF, true, false, false, true};
            auto text = std::make_shared<EditTextSlice>(
                1000, 200, QString(), style,
                EditTextSlice::Options{QStringLiteral(" Hello &\n<world> "), 40, 0xFF00FF00});
            text->gsItem()->setPos({0, 10});
            text->setTextAlpha(180);
            text->setEnableOutline(true);
            text->setOutlineWidth(3);
            text->setOutlineColor(0xFF123456);
            co_await text->updateImage();
            auto fade = std::make_shared<EditTransitionSlice>(500, 700, QStringLiteral("fade"),
                                                              p.gsScene().size(), video, still1);

            auto extra = p.addTrack(EditTrackType::video);
            const std::shared_ptr<EditTrack> extraTrack = extra->track();
            changes.push_back(std::move(extra));
            const auto add = [&](EditTrackType type, std::shared_ptr<EditSlice> slice) {
                changes.push_back(std::make_unique<AddSliceChange>(p, track(type), std::move(slice)));
            };
            add(EditTrackType::video, video);
            changes.push_back(std::make_unique<AddSliceChange>(p, extraTrack, second));
            add(EditTrackType::image, still1);
            add(EditTrackType::image, gif);
            add(EditTrackType::image, lottie);
            add(EditTrackType::music, song);
            add(EditTrackType::audio, voice);
            add(EditTrackType::text, text);
            changes.push_back(std::make_unique<AddTransitionChange>(p, fade));
            ChangeStack::instance().addGroup(std::move(changes));
        });
    }

    bool mediaMade_ = false;
    std::unique_ptr<ResourceModel> resource_;
    std::unique_ptr<EditProject> otherProject_;
    std::unique_ptr<ResourceModel> otherResource_;
};

TEST_F(WorksProjectTest, WriteReadWriteGivesTheSameText) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    buildProject();
    expectForeignReleases(4);  // each project's transition item takes its filters' two output textures
    const std::string first = text(project(), resource_.get());
    for (const char* part :
         {"<roration>270</roration>", "<name>first &amp; best</name>", "<volume>90</volume><mute>true</mute>",
          "<originalduraion>60</originalduraion>", "<clipRect>x: 4, y: 4, width: 40, height: 30</clipRect>",
          "<previewRect>x: 10, y: -20, width: 32, height: 24</previewRect>", "<stretch>1</stretch>",
          "<roration>17</roration>", "<path>", "lights.gif</path><offset>3</offset>",
          "square.json</path><offset>1</offset>", "<name>Red &amp; &lt;bold&gt;</name>",
          "<font>DejaVu Sans,30,-1,5,75,0,1,0,0,0</font><color>#FF0000</color>",
          "<classify type=\"2\" row=\"0\"><sourceItem><start>90</start>",
          "<content> Hello &amp;\n&lt;world&gt; </content>", "<transparent>180</transparent>",
          "<outlinecolor>#123456</outlinecolor>",
          "<startframe>21</startframe><endframe>48</endframe><durationframe>500</durationframe><name>fade</"
          "name>"})
        EXPECT_NE(first.find(part), std::string::npos) << part << "\nin\n" << first;
    // Identifiers were given on the first write and kept.
    EXPECT_EQ(text(project(), resource_.get()), first);

    otherProject_ = std::make_unique<EditProject>();
    otherResource_ = makeResource();
    const WorksInfo info = load(*otherProject_, otherResource_.get(), first);
    EXPECT_EQ(info.type, WorksType::local);
    EXPECT_TRUE(info.missingFiles.isEmpty()) << info.missingFiles.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(ChangeStack::instance().canUndo()) << "opening leaves an empty history";
    EXPECT_EQ(otherProject_->getTrackCount(EditTrackType::video), 2);
    ASSERT_EQ(otherProject_->transitions().size(), 1u);
    EXPECT_TRUE(otherProject_->transitions()[0]->leftSlice() &&
                otherProject_->transitions()[0]->rightSlice());
    const std::string second = text(*otherProject_, otherResource_.get());
    EXPECT_EQ(second, first);
}

// An opening fills the project with one change per track's slices and empties the old one with one change
// for all its slices: undone and redone, each step gives back the projects it found and left, as the steps of
// one change per slice did.
TEST_F(WorksProjectTest, TheOpeningStepsUndoAndRedoToTheSameProjects) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    buildProject();
    expectForeignReleases(8);  // four projects, each transition item taking its filters' two textures
    const std::string full = text(project(), resource_.get());
    otherProject_ = std::make_unique<EditProject>();
    otherResource_ = makeResource();
    // The scene is set apart from the steps (an opening resets it between them).
    const nimbic::Size scene = project().gsScene().size();
    onLoop([&] {
        otherProject_->resetScene(static_cast<std::uint32_t>(scene.width),
                                  static_cast<std::uint32_t>(scene.height));
    });
    const std::string empty = text(*otherProject_, otherResource_.get());
    ChangeStack& stack = ChangeStack::instance();
    const auto undoRedo = [&](EditProject& target, ResourceModel* resource, const std::string& before,
                              const std::string& after) {
        EXPECT_EQ(text(target, resource), after);
        onLoop([&] { stack.undo(); });
        EXPECT_EQ(text(target, resource), before);
        onLoop([&] { stack.redo(); });
        EXPECT_EQ(text(target, resource), after);
        onLoop([&] { stack.undo(); });
        EXPECT_EQ(text(target, resource), before);
    };

    // The reader's step into the empty project (pushed without forgetting it, unlike an opening).
    awaitVoid([&]() -> embedder::Task<void> {
        const WorksDocument document = parseWorksXml(full);
        WorksXmlReaderClw2 reader(*otherProject_, {otherResource_.get(), std::nullopt, {}, false});
        ChangeStack::Changes changes = co_await reader.read(document);
        stack.addGroup(std::move(changes));
    });
    undoRedo(*otherProject_, otherResource_.get(), empty, full);

    // The clearing step, with every slice in one change and with one change per slice, on two projects
    // opened from the same text: both give the same texts through the step, its undo, redo and undo again
    // (an undone clearing puts each track's slices back last first, as the single changes always did).
    const auto clearingTexts = [&](bool atOnce) {
        std::vector<std::string> texts;
        auto opened = std::make_unique<EditProject>();
        std::unique_ptr<ResourceModel> resource = makeResource();
        load(*opened, resource.get(), full);
        onLoop([&] {
            ChangeStack::Changes clearing = atOnce ? opened->clearAtOnce() : opened->clear();
            for (auto& change : opened->clearTrack())
                clearing.push_back(std::move(change));
            for (auto& change : resource->clear())
                clearing.push_back(std::move(change));
            stack.addGroup(std::move(clearing));
        });
        for (int step = 0; step < 4; ++step) {
            texts.push_back(text(*opened, resource.get()));
            onLoop([&] { step % 2 == 0 ? stack.undo() : stack.redo(); });
        }
        onLoop([&] {
            stack.clearHistory();
            opened.reset();
            resource.reset();
        });
        return texts;
    };
    const std::vector<std::string> atOnce = clearingTexts(true);
    EXPECT_EQ(atOnce, clearingTexts(false));
    ASSERT_EQ(atOnce.size(), 4u);
    EXPECT_EQ(atOnce[0], empty);
    EXPECT_EQ(atOnce[1].size(), full.size()) << "every slice back";
    EXPECT_EQ(atOnce[2], empty);
    onLoop([&] { stack.clearHistory(); });
}

// The export thread's body: its own host client, media core binding and undo stack; a project of its own
// rebuilt from the text with no materials and no thumbnails, written again and sent back to the owner.
embedder::Task<void> exportReader(embedder::WorkerContext& context, embedder::BackgroundChannelToken token,
                                  std::string text, QString path) {
    embedder::Value report;
    try {
        EmbededPlatform::installBackground(token);
        clients_test::bindMediaCoreCounted();
        nimbic::GsDevice::initThreadContext();
        {
            EditProject project;
            const WorksInfo info = co_await WorksReader(project, nullptr).loadText(std::move(text), path);
            report = embedder::Value::Map{{"text", WorksWriter(project, nullptr).writeToString()},
                                          {"missing", static_cast<std::int64_t>(info.missingFiles.size())},
                                          {"undo", ChangeStack::instance().canUndo()}};
            // As an export ends: the opening's preview refresh is over and every decoder is closed before the
            // project goes, so no frame arrives for a slice that is gone.
            for (int i = 0; i < 10000 && project.isRefreshing(); ++i) {
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
                static_cast<void>(slept);
            }
            for (const auto& track : project.tracks())
                for (const auto& slice : track->slices())
                    co_await slice->closeDecoder();
            // Reads the opening's changes started may still await their answers: the thread's loop must
            // deliver them before the thread ends.
            for (int i = 0; i < 50; ++i) {
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(10));
                static_cast<void>(slept);
            }
        }
        nimbic::GsDevice::uninitThreadContext();
    } catch (const std::exception& error) {
        report = embedder::Value(std::string("failed: ") + error.what());
    }
    EmbededPlatform::uninstall();
    context.owner().post(report);
}

TEST_F(WorksProjectTest, TheExportThreadReadsItsOwnCopyWhileTheGuiThreadReadsToo) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    buildProject();
    expectForeignReleases(6);  // three projects, one transition each
    const std::string text = this->text(project(), resource_.get());
    otherProject_ = std::make_unique<EditProject>();
    otherResource_ = makeResource();

    std::optional<embedder::Value> report;
    std::optional<WorksInfo> guiRead;
    awaitVoid([&]() -> embedder::Task<void> {
        embedder::WorkerThread::Options options;
        options.name = "export";
        options.onMessage = [&](embedder::Value message, embedder::MessageReply) {
            report = std::move(message);
        };
        embedder::WorkerThread worker(options);
        const embedder::BackgroundChannelToken token = host().engine().uiMessenger().backgroundToken();
        const QString path = media("p.clw2");
        EXPECT_TRUE(worker.start([token, text, path](embedder::WorkerContext& context) {
            return exportReader(context, token, text, path);
        }));
        // Meanwhile the GUI thread opens the same text into a project of its own.
        guiRead = co_await WorksReader(*otherProject_, otherResource_.get()).loadText(text, path);
        co_await worker.stop();
    });
    ASSERT_TRUE(report && report->isMap()) << (report ? report->toDebugString() : "no report");
    const embedder::Value::Map& answer = report->asMap();
    // Without materials the Resource section stays empty; everything else is the same text.
    std::string expected = text;
    const std::size_t from = expected.find("<Resource>");
    const std::size_t to = expected.find("</Resource>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    expected.replace(from, to + 11 - from, "<Resource/>");
    EXPECT_EQ(answer.at("text").asString(), expected);
    EXPECT_EQ(answer.at("missing"), embedder::Value(std::int64_t{0}));
    EXPECT_EQ(answer.at("undo"), embedder::Value(false));
    ASSERT_TRUE(guiRead);
    EXPECT_TRUE(guiRead->missingFiles.isEmpty());
    EXPECT_EQ(this->text(*otherProject_, otherResource_.get()), text);
}

TEST_F(WorksProjectTest, DamagedFilesRaiseAndLeaveTheOpenProjectAlone) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    buildProject();
    expectForeignReleases(2);
    const std::string before = text(project(), resource_.get());
    std::string many = "<KivoEdit Version=\"1.0.0\"><Timeline>";
    for (int i = 0; i <= WorksLimits::kMaxTracks; ++i)
        many += "<classify type=\"2\" row=\"5\"/>";
    many += "</Timeline></KivoEdit>";
    std::string deep = "<KivoEdit Version=\"1.0.0\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<Timeline>";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"missing root", "<Project Version=\"1.0.0\"><Render/></Project>"},
        {"truncated", before.substr(0, before.size() * 2 / 3)},
        {"bad material type",
         "<KivoEdit Version=\"1.0.0\"><Resource><MaterialData><type>video</type>"
         "</MaterialData></Resource></KivoEdit>"},
        {"huge counts", many},
        {"deep nesting", deep},
    };
    for (const auto& [what, bad] : cases) {
        EXPECT_THROW(load(project(), resource_.get(), bad), WorksError) << what;
        EXPECT_EQ(text(project(), resource_.get()), before) << what << ": the open project changed";
    }
    // The same from disk: a file that is gone, and one cut short by a crash of an older editor.
    const QString cut = media("cut.clw2");
    saveWorksFile(cut, before.substr(0, 100));
    for (const QString& path : {media("gone.clw2"), cut}) {
        EXPECT_THROW(await<std::optional<WorksInfo>>([&]() -> embedder::Task<std::optional<WorksInfo>> {
                         co_return co_await WorksReader(project(), resource_.get()).read(path);
                     }),
                     WorksError);
        EXPECT_EQ(text(project(), resource_.get()), before);
    }
    // Another version: nothing read, nothing replaced.
    const WorksInfo other =
        load(project(), resource_.get(), "<KivoEdit Version=\"1.0.1\"><Render/></KivoEdit>");
    EXPECT_EQ(other.type, WorksType::versionIsUnsupported);
    EXPECT_TRUE(other.path.isEmpty());
    EXPECT_EQ(text(project(), resource_.get()), before);
    // Only ".clw2", compared exactly, is read.
    const std::optional<WorksInfo> upper =
        await<std::optional<WorksInfo>>([&]() -> embedder::Task<std::optional<WorksInfo>> {
            co_return co_await WorksReader(project(), resource_.get()).read(media("x.CLW2"));
        });
    EXPECT_FALSE(upper);
}

// What the editor makes opens again as it was: an item sized and placed far beyond any canvas through the
// undoable changes of the panels and the preview (held within the bounds a file takes), a picture slice named
// after its file with the extension, an imported subtitle file among the materials. A file holding one value
// beyond the bounds still opens, mended, and says so.
TEST_F(WorksProjectTest, WhatTheEditorMakesOpensAgainAsItWas) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    std::ofstream(folder_.path() / "words.srt") << "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    std::shared_ptr<EditImageSlice> still;
    awaitVoid([&]() -> embedder::Task<void> {
        ChangeStack::Changes changes;
        QStringList files{media("still.png"), media("words.srt")};
        for (auto& change : co_await resource_->addMaterial(files))
            changes.push_back(std::move(change));
        const std::shared_ptr<EditMaterialData> picture =
            co_await EditMaterialReader::read(media("still.png"));
        still = std::make_shared<EditImageSlice>(
            1000, std::dynamic_pointer_cast<EditImageData>(picture)->image(), media("still.png"), 0);
        changes.push_back(std::make_unique<AddSliceChange>(project(), track(EditTrackType::image), still));
        ChangeStack::instance().addGroup(std::move(changes));
        ChangeStack::instance().add(
            std::make_unique<SizeChange>(still, still->gsItem()->size(), nimbic::Size{9000, 1e9}));
        ChangeStack::instance().add(
            std::make_unique<PositionChange>(still, still->gsItem()->pos(), nimbic::Offset{-5e9, 12}));
    });
    EXPECT_EQ(still->name(), QStringLiteral("still.png"));
    EXPECT_EQ(still->gsItem()->size(), (nimbic::Size{9000, ItemLimits::kMaxSide}));
    const std::string first = text(project(), resource_.get());

    otherProject_ = std::make_unique<EditProject>();
    otherResource_ = makeResource();
    WorksInfo info;
    ASSERT_NO_THROW(info = load(*otherProject_, otherResource_.get(), first));
    EXPECT_EQ(info.adjustedEntries + info.droppedEntries, 0) << "nothing the editor made needs mending";
    ASSERT_EQ(otherProject_->getTypeTracks(EditTrackType::image).front()->slices().size(), 1u);
    const auto reopened = std::dynamic_pointer_cast<EditImageSlice>(
        otherProject_->getTypeTracks(EditTrackType::image).front()->slices().front());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->name(), QStringLiteral("still.png")) << "the label keeps its extension";
    EXPECT_EQ(reopened->gsItem()->size(), (nimbic::Size{9000, ItemLimits::kMaxSide}));
    EXPECT_EQ(reopened->gsItem()->pos(), (nimbic::Offset{-ItemLimits::kMaxCoordinate, 12}));
    ASSERT_EQ(otherResource_->materials().size(), 2u);
    EXPECT_EQ(otherResource_->materials()[1]->type(), EditMaterialType::subtitle);
    EXPECT_EQ(otherResource_->materials()[1]->path(), media("words.srt")) << "the subtitle file came back";
    EXPECT_EQ(text(*otherProject_, otherResource_.get()), first);

    // Written by something else: one value beyond the bounds is mended, one time beyond them left out.
    const std::string mended =
        "<KivoEdit Version=\"1.0.0\"><Render><scene><width>99999999</width><height>9</height></scene>"
        "</Render><Timeline><classify type=\"16\" row=\"-1\"><sourceItem><start>99999999999999</start>"
        "<duration>3</duration><path>x.wav</path><type>16</type></sourceItem></classify></Timeline></"
        "KivoEdit>";
    const WorksInfo repaired = load(*otherProject_, otherResource_.get(), mended);
    EXPECT_EQ(repaired.adjustedEntries, 1);
    EXPECT_EQ(repaired.droppedEntries, 1);
    EXPECT_EQ(otherProject_->gsScene().size(), (nimbic::Size{8192, 1}));
    EXPECT_TRUE(otherProject_->isEmpty());
}

// A project saved before a clip's pixel shape counted measured the clip's crop against its stored size (90 x
// 72 for a clip that shows 96 x 72 at 16:15). It opens with the crop on the same part of the picture and the
// item box as saved; a crop measured against the size the clip has now, or saved without a usable size,
// opens as written. Saving again writes the size the crop now goes by.
TEST_F(WorksProjectTest, AVideoCropSavedAgainstAnotherPictureSizeKeepsItsPartOfThePicture) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    const QString clip = media("pal.mp4");
    ASSERT_TRUE(
        clients_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=90x72:rate=30:duration=0.5", "-vf",
                              "setsar=16/15", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.toStdString()}));
    const std::optional<MediaInfo> info = probe(clip.toStdString());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->width(), 96);
    std::shared_ptr<EditVideoSlice> video;
    onLoop([&] {
        video = std::make_shared<EditVideoSlice>(500, info, clip, 0);
        video->gsItem()->setSize({40, 30});
        ChangeStack::instance().add(
            std::make_unique<AddSliceChange>(project(), track(EditTrackType::video), video));
    });
    const std::string written = text(project(), resource_.get());
    const std::string rows =
        "<clipRect>x: 0, y: 0, width: 96, height: 72</clipRect><originalSize>width: 96, height: "
        "72</originalSize>";
    ASSERT_NE(written.find(rows), std::string::npos) << written;

    struct Case {
        const char* saved;  // the file's crop and size rows
        QRectF crop;
        const char* resaved;
    };
    const Case cases[] = {
        {"<clipRect>x: 0, y: 0, width: 90, height: 72</clipRect><originalSize>width: 90, height: "
         "72</originalSize>",
         QRectF(0, 0, 96, 72), "<clipRect>x: 0, y: 0, width: 96, height: 72</clipRect>"},
        {"<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect><originalSize>width: 90, height: "
         "72</originalSize>",
         QRectF(9.6, 6, 48, 36), "<clipRect>x: 10, y: 6, width: 48, height: 36</clipRect>"},
        {"<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect><originalSize>width: 96, height: "
         "72</originalSize>",
         QRectF(9, 6, 45, 36), "<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect>"},
        {"<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect>", QRectF(9, 6, 45, 36),
         "<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect>"},
        {"<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect><originalSize>width: 0, height: "
         "72</originalSize>",
         QRectF(9, 6, 45, 36), "<clipRect>x: 9, y: 6, width: 45, height: 36</clipRect>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        std::string old = written;
        old.replace(old.find(rows), rows.size(), c.saved);
        otherProject_ = std::make_unique<EditProject>();
        otherResource_ = makeResource();
        ASSERT_NO_THROW(load(*otherProject_, otherResource_.get(), old));
        const auto& slices = otherProject_->getTypeTracks(EditTrackType::video).front()->slices();
        ASSERT_EQ(slices.size(), 1u);
        const auto reopened = std::dynamic_pointer_cast<EditVideoSlice>(slices.front());
        ASSERT_TRUE(reopened && reopened->gsItem());
        EXPECT_EQ(reopened->cropRect(), c.crop);
        EXPECT_EQ(reopened->gsItem()->size(), (nimbic::Size{40, 30})) << "the item box stays as saved";
        const std::string again = text(*otherProject_, otherResource_.get());
        EXPECT_NE(again.find(std::string(c.resaved) + "<originalSize>width: 96, height: 72</originalSize>"),
                  std::string::npos)
            << again;
        onLoop([&] {
            otherProject_.reset();
            otherResource_.reset();
        });
        settle(std::chrono::milliseconds(200));
    }
}

TEST_F(WorksProjectTest, ArchivingCopiesEveryMediaFileOnceUnderItsOwnName) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    buildProject();
    expectForeignReleases(4);
    // A second, different file named clip.mp4, and a folder whose name only begins like "resource".
    const QDir other(media("other"));
    ASSERT_TRUE(QDir().mkpath(other.path()) && QDir().mkpath(media("X/resource2")));
    ASSERT_TRUE(QFile::copy(media("still.png"), other.filePath(QStringLiteral("clip.mp4"))));
    ASSERT_TRUE(QFile::copy(media("voice.wav"), media("X/resource2/voice.wav")));
    // A file already in the archive folder under a name this archive would choose: never overwritten.
    ASSERT_TRUE(QDir().mkpath(media("X/resource")));
    ASSERT_TRUE(QFile::copy(media("voice.wav"), media("X/resource/song.wav")));
    awaitVoid([&]() -> embedder::Task<void> {
        QStringList files{other.filePath(QStringLiteral("clip.mp4")), media("X/resource2/voice.wav")};
        ChangeStack::Changes changes;
        for (auto& change : co_await resource_->addMaterial(files))
            changes.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(changes));
    });
    std::vector<double> progress;
    const QString path = media("X/X.clw2");
    awaitVoid([&]() -> embedder::Task<void> {
        WorksWriter writer(project(), resource_.get());
        const WorksWriter::Archive written =
            co_await writer.archive(path, [&](double p) { progress.push_back(p); });
        EXPECT_TRUE(written.leftOut.isEmpty()) << written.leftOut.join(", ").toStdString();
    });
    const std::string archived = readWorksFile(path);
    EXPECT_EQ(archived.rfind("<KivoEdit Version=\"1.0.0\" Archived=\"1\">", 0), 0u);
    for (const char* part : {"<path>resource/clip.mp4</path>", "<path>resource/still.png</path>",
                             "<path>resource/song1.wav</path>", "<path>resource/clip1.mp4</path>",
                             "<path>resource/voice.wav</path>", "<path>resource/lights.gif</path>",
                             "<path>resource/square.json</path>", "<path>resource/voice1.wav</path>"})
        EXPECT_NE(archived.find(part), std::string::npos) << part;
    EXPECT_EQ(archived.find(folder_.path().string()), std::string::npos) << "no absolute path is left";
    const QDir resource(media("X/resource"));
    EXPECT_EQ(resource.entryList(QDir::Files).size(), 9)
        << resource.entryList(QDir::Files).join(", ").toStdString();
    QFile kept(resource.filePath(QStringLiteral("song.wav")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    QFile voice(media("voice.wav"));
    ASSERT_TRUE(voice.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), voice.readAll()) << "the file already there was left as it was";
    ASSERT_EQ(progress.size(), 9u);  // 0.3, then one per copy: 8 files
    EXPECT_DOUBLE_EQ(progress.front(), 0.3);
    EXPECT_DOUBLE_EQ(progress.back(), 0.99);

    // Moved elsewhere, the archive opens with every file found; archiving it again into its own folder
    // copies nothing and writes the same paths.
    ASSERT_TRUE(QDir().rename(media("X"), media("Y")));
    otherProject_ = std::make_unique<EditProject>();
    otherResource_ = makeResource();
    const WorksInfo opened = load(*otherProject_, otherResource_.get(), archived, media("Y/X.clw2"));
    EXPECT_EQ(opened.type, WorksType::archive);
    EXPECT_TRUE(opened.missingFiles.isEmpty()) << opened.missingFiles.join(", ").toStdString();
    std::vector<double> again;
    awaitVoid([&]() -> embedder::Task<void> {
        WorksWriter writer(*otherProject_, otherResource_.get());
        const WorksWriter::Archive written =
            co_await writer.archive(media("Y/X.clw2"), [&](double p) { again.push_back(p); });
        EXPECT_TRUE(written.leftOut.isEmpty()) << written.leftOut.join(", ").toStdString();
    });
    EXPECT_EQ(again, std::vector<double>{0.3});
    EXPECT_EQ(readWorksFile(media("Y/X.clw2")), archived);
    EXPECT_EQ(QDir(media("Y/resource")).entryList(QDir::Files).size(), 9);
}

TEST_F(WorksProjectTest, MissingMediaAreReportedAndArchivesResolveBesideTheFile) {
    SLICES_REQUIRE(mediaMade_, "ffmpeg could not make the media");
    const auto item = [](const QString& path, const char* extra) {
        return "<sourceItem><start>0</start><duration>30</duration><offset>0</offset><path>" +
               path.toStdString() + "</path><type>2</type>" + extra + "</sourceItem>";
    };
    const std::string rect = "<previewRect>x: 0, y: 0, width: 32, height: 24</previewRect>";
    const QString gone = media("gone.mp4");
    const std::string document =
        "<KivoEdit Version=\"1.0.0\"><Render><scene><width>320</width><height>240</height></scene></Render>"
        "<Timeline><classify type=\"2\" row=\"-1\">" +
        item(gone, rect.c_str()) + item(gone, "") + item(media("clip.mp4"), "") +
        item(media("clip.mp4"), rect.c_str()) + "</classify></Timeline></KivoEdit>";
    const WorksInfo info = load(project(), resource_.get(), document);
    EXPECT_EQ(info.missingFiles, (QStringList{gone, gone}));
    // Both missing ones are made without media; the present one without its rectangle is dropped.
    ASSERT_EQ(track(EditTrackType::video)->slices().size(), 3u);
    EXPECT_FALSE(track(EditTrackType::video)->slices()[0]->isExists());
    EXPECT_TRUE(track(EditTrackType::video)->slices()[2]->isExists());
    EXPECT_EQ(project().gsScene().size(), (nimbic::Size{320, 240}));

    // An archived project moved elsewhere: "resource/..." resolves beside the file, backslashes too.
    const QDir moved(media("moved"));
    ASSERT_TRUE(QDir().mkpath(moved.filePath(QStringLiteral("resource"))));
    ASSERT_TRUE(QFile::copy(media("clip.mp4"), moved.filePath(QStringLiteral("resource/clip.mp4"))));
    const std::string archived =
        "<KivoEdit Version=\"1.0.0\" Archived=\"1\"><Resource><MaterialData><uuid>{m}</uuid>"
        "<type>2</type><path>resource\\clip.mp4</path></MaterialData></Resource>"
        "<Timeline><classify type=\"2\" row=\"-1\">" +
        item(QStringLiteral("resource/clip.mp4"), rect.c_str()) + "</classify></Timeline></KivoEdit>";
    const WorksInfo opened =
        load(project(), resource_.get(), archived, moved.filePath(QStringLiteral("p.clw2")));
    EXPECT_EQ(opened.type, WorksType::archive);
    EXPECT_TRUE(opened.missingFiles.isEmpty());
    ASSERT_EQ(resource_->materials().size(), 1u);
    EXPECT_EQ(resource_->materials()[0]->uuid(), "{m}");
    EXPECT_EQ(resource_->materials()[0]->path(), moved.filePath(QStringLiteral("resource/clip.mp4")));
    ASSERT_EQ(track(EditTrackType::video)->slices().size(), 1u) << "the earlier project was replaced";
    EXPECT_TRUE(track(EditTrackType::video)->slices()[0]->isExists());
}

}  // namespace
