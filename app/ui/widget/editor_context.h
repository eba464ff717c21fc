#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "app_config/ini_document.h"
#include "drawable/project_preview_controller.h"
#include "ui/view_model/font_data.h"

class QMainWindow;

namespace cutloom {

class AISubtitleModel;
class AppConfig;
class AppModel;
class EditProject;
class LanguageProvider;
class ResourceModel;
class TrackViewportModel;

// The editor's application-wide state, handed explicitly to every screen that needs it: the window and the
// seven state objects, made in this order once the settings loader has finished and destroyed in the reverse
// order: the application state (with the installed font families), the materials, the subtitle recognition
// state, the track area's view state, the open project, the settings and the language. GUI thread only.
class EditorContext {
  public:
    // The language object reads the stored choice at once (it notifies, which nobody hears yet).
    EditorContext(QMainWindow& window, std::vector<FontData> fonts, const IniDocument& settings,
                  const QString& settingsPath, const PreviewControllerFactory& makePreviewController);
    ~EditorContext();
    EditorContext(const EditorContext&) = delete;
    EditorContext& operator=(const EditorContext&) = delete;

    QMainWindow& window() const { return window_; }
    AppModel& appModel() const { return *appModel_; }
    ResourceModel& resources() const { return *resources_; }
    AISubtitleModel& aiSubtitles() const { return *aiSubtitles_; }
    TrackViewportModel& viewport() const { return *viewport_; }
    EditProject& project() const { return *project_; }
    AppConfig& config() const { return *config_; }
    LanguageProvider& language() const { return *language_; }

  private:
    QMainWindow& window_;
    std::unique_ptr<AppModel> appModel_;
    std::unique_ptr<ResourceModel> resources_;
    std::unique_ptr<AISubtitleModel> aiSubtitles_;
    std::unique_ptr<TrackViewportModel> viewport_;
    std::unique_ptr<EditProject> project_;
    std::unique_ptr<AppConfig> config_;
    std::unique_ptr<LanguageProvider> language_;
};

}  // namespace cutloom
