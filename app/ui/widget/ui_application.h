#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/home_regions.h"
#include "ui/widget/settings_loader.h"
#include "ui/widget/shell_services.h"
#include "ui/widget/single_instance_manager.h"

class QMainWindow;

namespace embedder {
class Messenger;
}
namespace intl {
class LocalizationScope;
class QtTranslations;
struct LocaleId;
}  // namespace intl

namespace cutloom {

class EditorContext;
class EditApp;
class HomeWidget;
class LanguageProvider;
class MessageDialog;
class SplashScreen;
class TimerSource;

// The UI inside the host's window, from the splash to the editor, and its end.
//
// start() brings the services up in this order: single instance, the host-service client, the UI language
// (a start-up copy of the language object), the root (the window's frame, the splash as its content), the
// media core bound for this thread with its one graphics device, the render manager's UI-thread mark, the
// window (1280 x 760 centred on its screen, at least 1100 x 640, titled with the application's name) shown
// and focused, and the audio-device enumerator. On the next turn of the GUI loop the settings loader runs
// while the splash shows; with its result the editor's context, the editor shell and the main window layout
// replace the splash.
//
// An error in these steps, or a loader failure, never leaves the splash hanging: a fatal log line names the
// failure (the path, for the loader), a message shows it, and once it is dismissed the application exits
// with status 1.
//
// Destroying the object is the App's shutdown: the shell (which drops the preview thread), the screens, the
// project and its scene, the media core's views, the loader and every channel user go. GUI thread only.
class UiApplication : public QObject {
    Q_OBJECT

  public:
    static constexpr QSize kWindowSize{1280, 760};
    static constexpr QSize kWindowMinimumSize{1100, 640};
    static constexpr int kFailureStatus = 1;

    struct Options {
        QMainWindow* window = nullptr;                   // the host's; must outlive this object
        const embedder::Messenger* messenger = nullptr;  // the GUI thread's; must outlive this object
        QStringList arguments;                           // the command line without the program
        ShellServices services;
        HomeRegions regions;
        SettingsLoader::Options loader;
        // Binds the media core for this thread and creates the graphics device (its answer is ignored).
        std::function<void()> initMediaCore;
        // Ends the application's event loop with a status.
        std::function<void(int status)> exitApplication;
        TimerSource* timers = nullptr;  // null: Qt's timers
    };

    explicit UiApplication(Options options, QObject* parent = nullptr);
    ~UiApplication() override;

    void start();

    SplashScreen* splash() const;
    HomeWidget* home() const;
    EditApp* shell() const { return shell_.get(); }
    EditorContext* editor() const { return editor_.get(); }
    SingleInstanceManager& instances() { return instances_; }
    // The message that reports a failed start, while it shows.
    MessageDialog* failureMessage() const;

  signals:
    void editorShown();
    void startFailed(const QString& message);

  private:
    void setUpFrame(const intl::LocaleId& locale);
    // The program's name in the interface language (LanguageProvider::getAppName) on the window and as the
    // application's display name.
    void showAppName();
    void prepareWindow();
    embedder::Task<void> runLoader();
    void showEditor(LoadedSettings loaded);
    void tearDownEditor();
    void fail(const QString& message);
    void showFailure(const QString& message);

    Options options_;
    TimerSource& timers_;
    SingleInstanceManager instances_;
    std::unique_ptr<LanguageProvider> startupLanguage_;
    QPointer<intl::LocalizationScope> scope_;
    std::unique_ptr<intl::QtTranslations> qtTranslations_;
    QPointer<SplashScreen> splash_;
    std::unique_ptr<SettingsLoader> loader_;
    std::unique_ptr<EditorContext> editor_;
    std::unique_ptr<EditApp> shell_;
    QPointer<HomeWidget> home_;
    QPointer<MessageDialog> failureMessage_;
    bool failed_ = false;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
