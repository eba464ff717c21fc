#include "ui/widget/ui_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <utility>
#include <variant>

#include "app_localization_delegate.h"
#include "drawable/edit_project.h"
#include "embedder/exception_text.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "nimbic/gs_view.h"
#include "qt_translations.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/edit_app.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/font/cjk_font_family.h"
#include "ui/widget/home_widget.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/timer_source.h"
#include "ui/widget/splash_screen.h"

namespace cutloom {
namespace {

// The fatal log line's prefix: errors of the UI runtime, before the editor exists.
const QString kFatalPrefix = QStringLiteral("UI runtime error: ");
constexpr QSize kFailureMessageSize{480, 200};

// The frame's locale: English or Chinese, as a language code with an empty country.
intl::LocaleId frameLocale() {
    return intl::LocaleId{LanguageProvider::isEnglish() ? QStringLiteral("en") : QStringLiteral("zh"),
                          std::nullopt, QString()};
}

QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(embedder::exceptionText(error));
}

}  // namespace

UiApplication::UiApplication(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      timers_(options_.timers != nullptr ? *options_.timers : TimerSource::qt()) {}

UiApplication::~UiApplication() {
    // The shell drops the preview thread (it ends before the handle goes) before anything it draws goes; the
    // host-service client, which others call through, goes last.
    shell_.reset();
    delete home_.data();
    editor_.reset();
    nimbic::GsView::destroyAll();
    delete failureMessage_.data();
    delete splash_.data();
    loader_.reset();
    delete scope_.data();
    qtTranslations_.reset();
    if (options_.services.endHostClient) options_.services.endHostClient();
}

SplashScreen* UiApplication::splash() const {
    return splash_;
}

HomeWidget* UiApplication::home() const {
    return home_;
}

MessageDialog* UiApplication::failureMessage() const {
    return failureMessage_;
}

void UiApplication::start() {
    try {
        instances_.ensureSingleInstance();
        if (options_.services.initHostClient) options_.services.initHostClient();
        startupLanguage_ = std::make_unique<LanguageProvider>();
        startupLanguage_->loadLocale();
        setUpFrame(frameLocale());
        splash_ = new SplashScreen();
        options_.window->setCentralWidget(splash_);  // the window owns it
        if (options_.initMediaCore) options_.initMediaCore();
        if (options_.services.markUiThread) options_.services.markUiThread();
        prepareWindow();
        if (options_.services.startAudioDevices) options_.services.startAudioDevices();
    } catch (...) {
        fail(describe(std::current_exception()));
        return;
    }
    // The loader runs once the window shows the splash: after the graphics device exists, on the next turn.
    QTimer::singleShot(0, this, [this] { runLoader().detach(); });
}

void UiApplication::setUpFrame(const intl::LocaleId& locale) {
    QMainWindow& window = *options_.window;
    delete scope_.data();
    scope_ = new intl::LocalizationScope(intl::AppLocalizationDelegate().load(locale), &window);
    if (!qtTranslations_) qtTranslations_ = std::make_unique<intl::QtTranslations>();
    qtTranslations_->load(locale);
    const QString family = cjkSansFamily();
    if (!family.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamily(family);
        QApplication::setFont(font);
    }
    showAppName();
}

void UiApplication::showAppName() {
    // Every window and message box of the program names it so: Qt titles a window without a title of its
    // own with the display name, and adds it after the others' titles.
    QGuiApplication::setApplicationDisplayName(LanguageProvider::getAppName());
    options_.window->setWindowTitle(LanguageProvider::getAppName());
}

void UiApplication::prepareWindow() {
    QMainWindow& window = *options_.window;
    window.setMinimumSize(kWindowMinimumSize);
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        window.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kWindowSize, screen->availableGeometry()));
    } else {
        window.resize(kWindowSize);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

embedder::Task<void> UiApplication::runLoader() {
    const embedder::LifetimeToken alive = lifetime_.token();
    if (failed_) co_return;
    loader_ = std::make_unique<SettingsLoader>(options_.loader, *options_.messenger);
    std::variant<LoadedSettings, LoaderFailure> result;
    std::exception_ptr error;
    try {
        result = co_await loader_->load();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) co_return;
    loader_.reset();
    if (error) {
        fail(describe(error));
    } else if (auto* failure = std::get_if<LoaderFailure>(&result)) {
        fail(QStringLiteral("cannot load %1: %2").arg(failure->path, failure->reason));
    } else {
        try {
            showEditor(std::get<LoadedSettings>(std::move(result)));
        } catch (...) {
            fail(describe(std::current_exception()));
        }
    }
}

void UiApplication::showEditor(LoadedSettings loaded) {
    QMainWindow& window = *options_.window;
    editor_ = std::make_unique<EditorContext>(window, std::move(loaded.fonts), loaded.config.document,
                                              loaded.config.path, options_.services.makePreviewController);
    startupLanguage_.reset();
    // The window's frame follows the shared language object (its choice takes effect at the next start).
    connect(&editor_->language(), &LanguageProvider::changed, this, [this] { showAppName(); });
    setUpFrame(LanguageProvider::locale());

    EditApp::Options shellOptions{options_.arguments, [this] { tearDownEditor(); }};
    shell_ =
        std::make_unique<EditApp>(*editor_, options_.services, timers_, instances_, std::move(shellOptions));
    shell_->start();
    home_ = new HomeWidget(*editor_, options_.regions);
    window.setCentralWidget(home_);  // deletes the splash
    emit editorShown();
}

void UiApplication::tearDownEditor() {
    delete home_.data();
    editor_.reset();
}

void UiApplication::fail(const QString& message) {
    failed_ = true;
    const QString line = kFatalPrefix + message;
    std::fprintf(stderr, "cutloom: %s\n", line.toLocal8Bit().constData());
    if (options_.services.log) options_.services.log(UiLogLevel::Fatal, line);
    emit startFailed(message);
    // Shown once the GUI loop runs: a failure inside the App's entry comes before the host shows the window.
    QTimer::singleShot(0, this, [this, message] { showFailure(message); });
}

void UiApplication::showFailure(const QString& message) {
    if (!scope_) setUpFrame(frameLocale());
    const intl::S& s = intl::S::of(options_.window);
    const QString heading = intl::MessageRegistry::instance().message(
        QStringLiteral("ClwEdit Software anomalies"), u"mainError", {});
    const MessageDialog::Options dialog{kFailureMessageSize,
                                        s.error(),
                                        heading + u'\n' + message,
                                        {{s.confirm(), 1}},
                                        MessageDialog::ButtonAlignment::End};
    auto* box = new MessageDialog(dialog, options_.window);
    box->setObjectName(QStringLiteral("startFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &MessageDialog::answered, this, [this] {
        if (options_.exitApplication) options_.exitApplication(kFailureStatus);
    });
    failureMessage_ = box;
    box->open();
}

}  // namespace cutloom
