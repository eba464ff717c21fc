#include "ui/widget/editor_context.h"

#include <utility>

#include "app_config/app_config.h"
#include "drawable/edit_project.h"
#include "ui/view_model/ai_subtitle_model.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"

namespace cutloom {

EditorContext::EditorContext(QMainWindow& window, std::vector<FontData> fonts, const IniDocument& settings,
                             const QString& settingsPath,
                             const PreviewControllerFactory& makePreviewController)
    : window_(window),
      appModel_(std::make_unique<AppModel>(std::move(fonts))),
      resources_(std::make_unique<ResourceModel>()),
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
