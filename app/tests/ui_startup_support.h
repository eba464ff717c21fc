#pragma once

// Shared pieces of the start-up, shell and layout tests: the one QApplication with the media core bound for
// the GUI thread as start-up binds it (headless EGL), a private home for the settings and data folders, an
// editor (window, localization scope, context) as start-up hands it to the shell, and slices of each kind.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app_config/ini_document.h"
#include "app_localization_delegate.h"
#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "ui/widget/editor_context.h"
#include "undo/change_stack.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace uitest {

using namespace cutloom;
using namespace std::chrono_literals;

inline bool& deviceReady() {
    static bool ready = false;
    return ready;
}

// The process's home: HOME and the XDG folders point into one temporary folder for the whole program, set
// before the QApplication (Qt reads some of them once).
inline QString privateHome() {
    static QTemporaryDir home;
    return home.path();
}

class UiEnvironment : public ::testing::Environment {
  public:
    explicit UiEnvironment(const char* name) : name_(name) {}

    void SetUp() override {
        const QByteArray home = privateHome().toUtf8();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_STATE_HOME", home + "/state");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        // The GUI thread's start-up: bind the media core, then create the one device.
        nimbic::NimbicCore::ensureInitialized();
        deviceReady() = nimbic::GsDevice::createGsDevice();
    }
    void TearDown() override { app_.reset(); }

  private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Waits (running the GUI loop) until the condition holds; false on time-out.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

// A slice of a chosen kind with a real scene item: what the shell and the layout read of a slice is its span
// and its kind.
class KindSlice : public EditSlice {
  public:
    KindSlice(EditSliceType type, std::int64_t start, std::int64_t duration)
        : EditSlice(duration, start), type_(type) {
        setGsItem(nimbic::GsItem::create(64, 36));
    }
    EditSliceType type() const override { return type_; }

  private:
    EditSliceType type_;
};

// The editor as start-up hands it to the shell: the window with its localization scope (English texts) and
// the context, whose settings file lies in a folder of its own.
class EditorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
        ASSERT_TRUE(folder_.isValid());
        window_ = std::make_unique<QMainWindow>();
        window_->resize(1280, 760);
        new intl::LocalizationScope(intl::AppLocalizationDelegate().load(
                                        intl::LocaleId{QStringLiteral("en"), std::nullopt, QString()}),
                                    window_.get());
    }
    void TearDown() override {
        editor_.reset();
        window_.reset();
        ChangeStack::instance().clearHistory();
    }

    // Makes the editor with these settings (for example [AutoSave] path).
    void makeEditor(const IniDocument& settings = {}) {
        editor_ = std::make_unique<EditorContext>(*window_, std::vector<FontData>{}, settings, settingsPath(),
                                                  PreviewControllerFactory{});
    }
    QString settingsPath() const { return folder_.filePath(QStringLiteral("config/AppConfig.ini")); }
    QString path(const QString& name) const { return folder_.filePath(name); }

    // A slice of [start, start + duration) on the project's default track of its kind.
    std::shared_ptr<KindSlice> addSlice(EditSliceType type, std::int64_t start, std::int64_t duration) {
        auto slice = std::make_shared<KindSlice>(type, start, duration);
        EditProject& project = editor_->project();
        project.getTypeTracks(trackTypeOf(type)).front()->addEditSlice(slice);
        project.updateDuration();
        return slice;
    }

    QTemporaryDir folder_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<EditorContext> editor_;
};

}  // namespace uitest
