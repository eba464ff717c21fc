#pragma once

// The project-file commands' test fixture: the real project model, media core and host services in-process,
// real files in a temporary folder, and scripted answers in place of the dialogs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>

#include "app_config/app_config.h"
#include "controller/auto_save_registry.h"
#include "controller/timed_save_controller.h"
#include "controller/works_controller.h"
#include "controller/works_prompts.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "model_slices_support.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/subtitle_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "undo/add_material_change.h"
#include "works/works_file.h"

namespace workctl {

using namespace cutloom;
using namespace slicetest;

inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Answers from a script; every question and box is noted. An answer that is held keeps its command waiting
// until release().
class ScriptedPrompts final : public WorksPrompts {
  public:
    std::deque<std::optional<int>> answers;
    std::optional<QString> saveFile;
    std::optional<CreateProjectInfo> created;
    std::optional<QString> archiveFolder;
    bool holdNext = false;

    QStringList asked;
    QList<QSize> askedSizes;
    int saveChooserOpened = 0;
    int progressShown = 0;
    bool progressOpen = false;
    bool progressLetsTheWindowClose = false;
    QStringList revealed;

    embedder::Task<std::optional<int>> ask(WorksBox box) override {
        asked.append(box.message);
        askedSizes.append(box.size);
        std::optional<int> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (holdNext) {
            holdNext = false;
            embedder::CallbackAwaiter<std::optional<int>> held(
                [this, answer](std::function<void(std::optional<int>)> done) {
                    held_ = [done, answer] { done(answer); };
                });
            co_return co_await held;
        }
        co_return answer;
    }
    embedder::Task<std::optional<QString>> chooseSaveFile(QString) override {
        ++saveChooserOpened;
        co_return saveFile;
    }
    embedder::Task<std::optional<CreateProjectInfo>> createProject() override { co_return created; }
    embedder::Task<std::optional<QString>> chooseArchiveFolder(QString) override { co_return archiveFolder; }
    void showProgress(QString, std::function<double()>, WindowClose close) override {
        ++progressShown;
        progressOpen = true;
        progressLetsTheWindowClose = close == WindowClose::Allowed;
    }
    void closeProgress() override { progressOpen = false; }
    void closePopups() override {}
    void reveal(QString path) override { revealed.append(path); }

    void release() {
        auto held = std::move(held_);
        held_ = nullptr;
        if (held) held();
    }

  private:
    std::function<void()> held_;
};

class WorksCommandsTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        root_ = QDir(q(folder_.path()));
        root_.mkpath(QStringLiteral("temp"));
        texts_ = std::make_unique<QObject>();
        new intl::LocalizationScope(
            intl::S::load(intl::LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}, registry_),
            texts_.get());
        app_ = std::make_unique<AppModel>(std::vector<FontData>{},
                                          QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), path("temp"));
        config_ = std::make_unique<AppConfig>(IniDocument{}, path("config/AppConfig.ini"));
        resource_ = std::make_unique<ResourceModel>(ResourceModel::Options{
            .stickerFolder = path("no-stickers"), .mediaImported = {}, .scanStickers = false});
        viewport_ = std::make_unique<TrackViewportModel>();
        timer_ = std::make_unique<TimedSaveController>(timers_);
        WorksController::Models models{*app_, *config_, *resource_, project(), *viewport_, prompts_};
        models.timer = timer_.get();
        models.texts = texts_.get();
        models.log = [this](WorksController::LogLevel, const QString& line) { logged_.append(line); };
        autoSaves_ = std::make_unique<AutoSaveRegistry>(path("temp"));
        models.autoSaves = autoSaves_.get();
        models.tempFolder = path("temp");
        models.documentsFolder = path("Documents");
        models.progressLinger = std::chrono::milliseconds(5);
        controller_ = std::make_unique<WorksController>(std::move(models));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            onLoop([this] {
                controller_.reset();
                autoSaves_.reset();
                resource_.reset();
            });
            settle(std::chrono::milliseconds(200));
        }
        SliceTest::TearDown();
    }

    QString path(const char* name) const { return root_.filePath(QString::fromUtf8(name)); }
    const intl::S& s() const { return intl::S::of(texts_.get()); }

    // One undoable edit: a subtitle template among the materials.
    void edit(const QString& name) {
        onLoop([&] {
            ChangeStack::Changes changes;
            changes.push_back(resource_->addSubtitle(name, QStringLiteral("DejaVu Sans"), 0xFFFF0000, false,
                                                     false, 20, false, false));
            ChangeStack::instance().addGroup(std::move(changes));
        });
    }
    QStringList materialNames() {
        QStringList names;
        for (const auto& material : resource_->materials())
            if (const auto* subtitle = dynamic_cast<const SubtitleData*>(material.get()))
                names.append(subtitle->name());
            else
                names.append(QFileInfo(material->path()).fileName());
        return names;
    }
    bool save() {
        return await<bool>([this]() -> embedder::Task<bool> { co_return co_await controller_->saveWorks(); });
    }
    void load(const QString& file) {
        awaitVoid([this, file]() -> embedder::Task<void> { co_await controller_->loadWorks(file); });
    }
    void create() {
        awaitVoid([this]() -> embedder::Task<void> { co_await controller_->createWorks(); });
    }
    void archive() {
        awaitVoid([this]() -> embedder::Task<void> { co_await controller_->archiveWorks(); });
    }
    void autoSave() {
        onLoop([this] { controller_->autoSaveWorks(); });
    }
    bool changed() const { return ChangeStack::instance().isChanged(); }
    // A saved project holding one template named name, at file.
    void savedProject(const QString& file, const QString& name) {
        edit(name);
        prompts_.saveFile = file;
        ASSERT_TRUE(save());
        ASSERT_FALSE(changed());
    }

    QDir root_;
    intl::MessageRegistry registry_;
    std::unique_ptr<QObject> texts_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<AppConfig> config_;
    std::unique_ptr<ResourceModel> resource_;
    std::unique_ptr<TrackViewportModel> viewport_;
    ManualTimerSource timers_;
    std::unique_ptr<TimedSaveController> timer_;
    ScriptedPrompts prompts_;
    QStringList logged_;
    std::unique_ptr<AutoSaveRegistry> autoSaves_;
    std::unique_ptr<WorksController> controller_;
};

}  // namespace workctl
