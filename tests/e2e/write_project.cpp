// Writes the end-to-end scenario's project through the editor's own model and project writer, with the real
// media core and host services in-process (as the project-file tests run them): one video material and a
// slice of it at 0 on the first video track, its item half the canvas and centred, on a canvas of the
// media's size. Not a test of its own: scripts/e2e.sh runs it with
//   CUTLOOM_E2E_MEDIA=<video file> CUTLOOM_E2E_PROJECT=<out.clw2> e2e_write_project
// and reads the file back to learn where the item starts. With CUTLOOM_E2E_JOINED=<out.clw2> it also writes
// a second project: the video twice in a row, each slice filling the canvas, joined by a one-second
// transition centred on the join (the scenario's F5 and transition steps).
#include <gtest/gtest.h>

#include <cstdlib>

#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "undo/add_material_change.h"
#include "undo/add_transition_change.h"
#include "works/works_writer.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

class WriteProject : public SliceTest {};

TEST_F(WriteProject, VideoSliceOnItsOwnCanvas) {
    const char* media = std::getenv("CUTLOOM_E2E_MEDIA");
    const char* out = std::getenv("CUTLOOM_E2E_PROJECT");
    ASSERT_TRUE(media && out) << "set CUTLOOM_E2E_MEDIA and CUTLOOM_E2E_PROJECT";
    const QString clip = QString::fromLocal8Bit(media);
    const std::optional<MediaInfo> info = probe(clip.toStdString());
    ASSERT_TRUE(info && info->width() > 0 && info->height() > 0) << "the host cannot read " << media;

    ResourceModel resource(
        ResourceModel::Options{.stickerFolder = QString(), .mediaImported = {}, .scanStickers = false});
    awaitVoid([&]() -> embedder::Task<void> {
        EditProject& p = project();
        ChangeStack::Changes changes;
        QStringList files;
        files.append(clip);
        for (auto& change : co_await resource.addMaterial(files))
            changes.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(changes));
        p.resetScene(static_cast<std::uint32_t>(info->width()), static_cast<std::uint32_t>(info->height()));
    });
    ASSERT_EQ(resource.materials().size(), 1u);

    std::shared_ptr<EditSlice> slice;
    onLoop([&] {
        EditProject& p = project();
        std::unique_ptr<AddSliceChange> add =
            p.addSliceToTrack(track(EditTrackType::video), *resource.materials()[0]);
        if (!add) return;
        slice = add->slice();
        ChangeStack::instance().add(std::move(add));
        auto* video = dynamic_cast<EditVideoSlice*>(slice.get());
        if (!video) return;
        video->gsItem()->setSize({info->width() / 2.0, info->height() / 2.0});
        video->gsItem()->setPos({0, 0});
        p.updateDuration();
    });
    ASSERT_TRUE(slice) << "the video slice was not placed";
    onLoop([&] { WorksWriter(project(), &resource).write(QString::fromLocal8Bit(out)); });
    onLoop([&] { slice.reset(); });
}

TEST_F(WriteProject, TwoSlicesJoinedByATransition) {
    const char* media = std::getenv("CUTLOOM_E2E_MEDIA");
    const char* out = std::getenv("CUTLOOM_E2E_JOINED");
    if (!out) GTEST_SKIP() << "CUTLOOM_E2E_JOINED is not set";
    ASSERT_TRUE(media) << "set CUTLOOM_E2E_MEDIA";
    const QString clip = QString::fromLocal8Bit(media);
    const std::optional<MediaInfo> info = probe(clip.toStdString());
    ASSERT_TRUE(info && info->width() > 0 && info->height() > 0) << "the host cannot read " << media;

    ResourceModel resource(
        ResourceModel::Options{.stickerFolder = QString(), .mediaImported = {}, .scanStickers = false});
    awaitVoid([&]() -> embedder::Task<void> {
        ChangeStack::Changes changes;
        QStringList files;
        files.append(clip);
        for (auto& change : co_await resource.addMaterial(files))
            changes.push_back(std::move(change));
        ChangeStack::instance().addGroup(std::move(changes));
        project().resetScene(static_cast<std::uint32_t>(info->width()),
                             static_cast<std::uint32_t>(info->height()));
    });
    ASSERT_EQ(resource.materials().size(), 1u);

    std::vector<std::shared_ptr<EditSlice>> slices;
    onLoop([&] {
        EditProject& p = project();
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<AddSliceChange> add =
                p.addSliceToTrack(track(EditTrackType::video), *resource.materials()[0]);
            if (!add) return;
            const std::shared_ptr<EditSlice> slice = add->slice();
            slice->setStart(i * slice->duration());
            slice->gsItem()->setSize({double(info->width()), double(info->height())});
            slice->gsItem()->setPos({0, 0});
            ChangeStack::instance().add(std::move(add));
            slices.push_back(slice);
        }
        if (slices.size() != 2) return;
        const std::int64_t join = slices[1]->start();
        ChangeStack::instance().add(std::make_unique<AddTransitionChange>(
            p, std::make_shared<EditTransitionSlice>(1000, join - 500, QStringLiteral("over_cross"),
                                                     p.gsScene().size(), slices[0], slices[1])));
        p.updateDuration();
    });
    ASSERT_EQ(slices.size(), 2u) << "the video slices were not placed";
    ASSERT_EQ(project().transitions().size(), 1u);
    onLoop([&] { WorksWriter(project(), &resource).write(QString::fromLocal8Bit(out)); });
    onLoop([&] { slices.clear(); });
}

}  // namespace
