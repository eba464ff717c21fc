// Media made by other tools, all on the timeline of one project, exported (a program of its own: the import
// and export of 16 hostile files is long work on a small machine).
#include "ui_attack_support.h"

namespace {

using namespace attacktest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_attack_media_export"));

// Every hostile medium on the timeline, exported small: the export thread decodes and mixes them all.
TEST_F(AttackExport, AProjectOfHostileMediaExports) {
    import(makeMedia());
    for (const auto& material : editor().resources().materials()) {
        project().setPreviewPts(0);
        preview()->dropResource(material);
    }
    for (MessageDialog* box : window_.findChildren<MessageDialog*>())
        box->reject();
    OutputOption o = option();
    o.duration = project().duration();
    std::printf("exporting %lld ms\n", static_cast<long long>(o.duration));
    options_.services.startExport(editor(), o);
    ASSERT_TRUE(waitUntil([&] { return progressBox() != nullptr; }, 20s));
    const bool finished = waitUntil(
        [&] { return !progressBox() || !progressBox()->isVisible() || progressBox()->progress() >= 0.99; },
        300s);
    EXPECT_TRUE(finished) << "stuck at " << (progressBox() ? progressBox()->progress() : -1);
    if (progressBox() && progressBox()->isVisible()) progressBox()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 60s));
    const auto failure = RenderManager::instance().outputFailure();
    EXPECT_FALSE(failure) << *failure;
    const auto format = clients_test::ffprobe(media("out.mp4").toStdString(), "format=duration");
    ASSERT_TRUE(format.count("duration"));
    EXPECT_NEAR(std::stod(format.at("duration")), o.duration / 1000.0, 0.2);
}

}  // namespace
