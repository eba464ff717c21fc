#include "ui/widget/editor_context.h"

#include <utility>

#include "app_config/app_config.h"
#include "drawable/edit_project.h"
#include "embeded_plugin/qt/extract_wav_singleton.h"
#include "ui/view_model/ai_subtitle_model.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"

namespace cutloom {
namespace {

// Every imported video or sound file joins the waveform cache's queue (the GUI thread's instance).
ResourceModel::Options resourceOptions() {
    ResourceModel::Options options;
    options.mediaImported = [](const QString& path) { ExtractWavSingleton::instance().enqueue(path); };
    return options;
}

}  // namespace

EditorContext::EditorContext(QMainWindow& window, std::vector<FontData> fonts, const IniDocument& settings,
                             const QString& settingsPath,
                             const PreviewControllerFactory& makePreviewController)
    : window_(window),
      appModel_(std::make_unique<AppModel>(std::move(fonts))),
      // Every imported video or sound file joins the waveform cache's queue (the GUI thread's instance).
      resources_(std::make_unique<ResourceModel>(resourceOptions())),
      aiSubtitles_(std::make_unique<AISubtitleModel>()),
      viewport_(std::make_unique<TrackViewportModel>()),
      project_(std::make_unique<EditProject>(makePreviewController)),
      config_(std::make_unique<AppConfig>(settings, settingsPath)),
      language_(std::make_unique<LanguageProvider>()) {
    language_->loadLocale();
}

// Members go in reverse order of making: the project, and with it its scene, before the view state.
EditorContext::~EditorContext() = default;

}  // namespace cutloom
