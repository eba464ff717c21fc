// Project files that are well-formed but hostile in what they say: transitions that link a slice to itself
// or share slices, identifiers used twice or naming nothing, text that is not UTF-8, a byte-order mark and
// CR LF line ends, a subtitle far larger than any picture. Each opens (or raises WorksError) on the GUI
// thread's path and on the export thread's, writes again and closes, without a sanitizer report.
#include <gtest/gtest.h>

#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "ui/view_model/resource_model.h"
#include "works/works_error.h"
#include "works/works_reader.h"
#include "works/works_writer.h"

namespace {

using namespace slicetest;

// Calls registerEnvironments() while the globals are initialised, before main() runs. The comma
// expression drops its result and yields true, so there is a value to initialise the constant
// with.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// A video slice of 30 frames, which is one second of the two-second clip. The identifier and the
// path go in unescaped, so a test can plant raw bytes in them.
std::string videoItem(const std::string& uuid, int startFrame, const std::string& path) {
    return "<sourceItem><type>2</type><start>" + std::to_string(startFrame) +
           "</start><duration>30</duration><uuid>" + uuid + "</uuid><path>" + path +
           "</path><name>c</name><offset>0</offset><previewRect>x: 0, y: 0, width: 64, height: 48"
           "</previewRect></sourceItem>";
}

// Neither end is checked: the identifiers may be equal, empty or unknown, and an empty one still
// yields its element.
std::string transition(const std::string& from, const std::string& to, int startFrame) {
    return "<TransItem><startframe>" + std::to_string(startFrame) +
           "</startframe><durationframe>500</durationframe><name>fade</name><fromUUid>" + from +
           "</fromUUid><toUUid>" + to + "</toUUid></TransItem>";
}

// Fixture that makes one small real clip and wraps snippets of timeline and material markup into a
// complete project text. With a real file behind the slices, the projects get past loading and
// have frames to decode, so their odd links are met while drawing and closing too.
class WorksAttack : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        // A skip in the base class only leaves the base's SetUp, so it has to be checked again
        // before the clip is made.
        if (IsSkipped()) return;
        clip_ = (folder_.path() / "clip.mp4").string();
        // Two seconds at 30 frames a second give 60 frames in the size of the scene. The outcome
        // is stored, not asserted, so that a test can decide for itself whether it needs the clip.
        clipMade_ = clients_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=2", "-pix_fmt",
                                          "yuv420p", "-c:v", "libx264", clip_});
    }

    // Both parts are inserted as they are. The material part may be left out, which leaves an
    // empty Resource element.
    std::string project(const std::string& timeline, const std::string& resource = {}) const {
        return "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</width><height>48</height></scene>"
               "</Render><Resource>" +
               resource + "</Resource><Timeline>" + timeline + "</Timeline></KivoEdit>";
    }

    std::string clip_;
    bool clipMade_ = false;
};

// Runs each text through both ways of opening a project: with a resource model, and with a null
// one as on the export path. Each round loads, writes, draws at three times, closes the decoders
// and then destroys the project. A load that ends in WorksError goes through the same drawing and
// closing with whatever the project holds by then.
TEST_F(WorksAttack, HostileButWellFormedProjectsOpenWriteAndClose) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the clip");
    // Each transition's project releases its two filter pictures, which the textures' ledger did not see
    // made.
    expectForeignReleases(28);
    // {a} covers frames 0 to 30 and {b} frames 30 to 60, so the two slices touch, as a transition
    // between them needs.
    const std::string twoClips = "<classify type=\"2\" row=\"-1\">" + videoItem("{a}", 0, clip_) +
                                 videoItem("{b}", 30, clip_) + "</classify>";
    // Three slices in a row under one identifier, so a transition that names {a} has three
    // candidates.
    const std::string sameIds = "<classify type=\"2\" row=\"-1\">" + videoItem("{a}", 0, clip_) +
                                videoItem("{a}", 30, clip_) + videoItem("{a}", 60, clip_) + "</classify>";
    std::string bigText =
        "<classify type=\"8\" row=\"-1\"><sourceItem><type>8</type><start>0</start><duration>30</duration>"
        "<previewRect>x: 0, y: 0, width: 64, height: 48</previewRect>"
        "<font>DejaVu Sans,1000,-1,5,50,0,0,0,0,0</font><color>#FFFFFF</color><content>";
    // 300 wide letters at font size 1000 would take very roughly 300 * 1000 = 300000 units on one
    // line, in a scene of 64 by 48, with border and outline of 1000 on top.
    bigText += std::string(300, 'W') +
               "</content><backgroundcolor>#000000</backgroundcolor>"
               "<backgroundtransparent>255</backgroundtransparent><roration>0</roration>"
               "<borderwidth>1000</borderwidth><outlinewidth>1000</outlinewidth>"
               "</sourceItem></classify>";
    // The texts are complete projects, so each row stands alone. The row with broken bytes puts
    // them in a slice's identifier and path and in a material's identifier and path, since these
    // values may be read by different code.
    const struct Row {
        const char* what;
        std::string text;
    } rows[] = {
        {"a transition from a slice to itself",
         project(twoClips + "<Trans>" + transition("{a}", "{a}", 0) + "</Trans>")},
        {"transitions sharing both slices",
         project(twoClips + "<Trans>" + transition("{a}", "{b}", 0) + transition("{a}", "{b}", 10) +
                 transition("{b}", "{a}", 20) + "</Trans>")},
        {"one identifier on three slices",
         project(sameIds + "<Trans>" + transition("{a}", "{a}", 0) + transition("{a}", "", 40) + "</Trans>")},
        {"transitions naming absent slices", project(twoClips + "<Trans>" + transition("{x}", "{y}", 0) +
                                                     transition("{x}", "{b}", 0) + "</Trans>")},
        {"bytes that are not UTF-8",
         project("<classify type=\"2\" row=\"-1\">" + videoItem("{\xff\xfe}", 0, clip_ + "\xc3\x28") +
                     "</classify>",
                 "<MaterialData><type>2</type><uuid>\xed\xa0\x80</uuid><path>/no/such\xff.mp4</path>"
                 "</MaterialData>")},
        {"a byte-order mark and CR LF", "\xEF\xBB\xBF" + project("\r\n" + twoClips + "\r\n")},
        {"a subtitle larger than any picture", project(bigText)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const bool exportPath : {false, true}) {
            SCOPED_TRACE(exportPath ? "export path" : "GUI path");
            // Filled inside the task and checked after it, so it has to outlive the task.
            std::string written;
            awaitVoid([&]() -> embedder::Task<void> {
                // Held by pointer so that the project can be destroyed inside the task, at a
                // chosen point after its decoders are closed.
                auto project = std::make_unique<EditProject>();
                std::unique_ptr<ResourceModel> resource;
                // On the export path the pointer stays null, and both the reader and the writer
                // receive that null.
                if (!exportPath)
                    resource = std::make_unique<ResourceModel>(ResourceModel::Options{
                        .stickerFolder = QString::fromStdString(folder_.path().string()),
                        .mediaImported = {},
                        .scanStickers = false});
                // Loading and writing share one try block, and both outcomes leave text in
                // "written". The later check for an empty string therefore fails only if neither
                // of them produced any.
                try {
                    const WorksInfo info = co_await WorksReader(*project, resource.get())
                                               .loadText(row.text, QStringLiteral("/tmp/p.clw2"));
                    static_cast<void>(info);
                    written = WorksWriter(*project, resource.get()).writeToString();
                } catch (const WorksError& error) {
                    written = std::string("error: ") + error.what();
                }
                // Every slice at a few times, as the preview and the export read them.
                for (const std::int64_t t : {0, 500, 1200})
                    for (const auto& track : project->tracks())
                        for (const auto& slice : track->slices())
                            co_await slice->updateFrame(t);
                // Each close is awaited before the project goes away, so no slice is destroyed
                // while its close is still under way.
                for (const auto& track : project->tracks())
                    for (const auto& slice : track->slices())
                        co_await slice->closeDecoder();
                // The project goes before the resource model that it was loaded with.
                project.reset();
                resource.reset();
            });
            EXPECT_FALSE(written.empty());
            settle(std::chrono::milliseconds(200));
        }
    }
}

// A material whose file is gone opens as a bare one and is saved again: under its own identifier, so that
// saving an opened project changes nothing.
TEST_F(WorksAttack, AMaterialWhoseFileIsGoneKeepsItsIdentifier) {
    // One material of type 2 and one of type 1, both pointing to files that do not exist. No slice
    // uses them, so they can reach the saved text only through the resource model.
    const std::string materials =
        "<MaterialData><uuid>{gone-clip}</uuid><type>2</type><name>gone</name><draggable>true</draggable>"
        "<path>/no/such/gone.mp4</path></MaterialData>"
        "<MaterialData><uuid>{gone-still}</uuid><type>1</type><name>gone</name><draggable>true</draggable>"
        "<path>/no/such/gone.png</path></MaterialData>";
    std::string written;
    awaitVoid([&]() -> embedder::Task<void> {
        auto project = std::make_unique<EditProject>();
        auto resource = std::make_unique<ResourceModel>(
            ResourceModel::Options{.stickerFolder = QString::fromStdString(folder_.path().string()),
                                   .mediaImported = {},
                                   .scanStickers = false});
        const WorksInfo info =
            co_await WorksReader(*project, resource.get()).loadText(this->project("", materials), {});
        static_cast<void>(info);
        written = WorksWriter(*project, resource.get()).writeToString();
        project.reset();
        resource.reset();
    });
    // The search is for the complete element, so a new identifier or one without its braces would
    // not match.
    EXPECT_NE(written.find("<uuid>{gone-clip}</uuid>"), std::string::npos) << written;
    EXPECT_NE(written.find("<uuid>{gone-still}</uuid>"), std::string::npos) << written;
}

}  // namespace
