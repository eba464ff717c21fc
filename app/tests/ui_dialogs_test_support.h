#pragma once

// Shared pieces of the dialog tests: a private home for the whole program (preferences, settings file and
// the export dialog's home folder), the GUI thread's interface language, a window carrying a localization
// scope as the main window does, choosing rows of the list controls as a click does, and grabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>

#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/parts/drop_down_list.h"
#include "ui/widget/parts/list_chooser.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace dialogs_test {

// HOME and XDG_CONFIG_HOME point into one temporary folder for the program's life; registered before the
// QApplication is made, so nothing reads the user's own files.
class HomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        qputenv("HOME", home_->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral(".config")).toUtf8());
    }
    void TearDown() override { home_.reset(); }

  private:
    std::unique_ptr<QTemporaryDir> home_;
};

// Makes a code the GUI thread's interface language, as a start with that stored choice would.
inline void useLanguage(const QString& code) {
    const std::unique_ptr<QSettings> store = cutloom::LanguageProvider::preferences();
    store->setValue(cutloom::LanguageProvider::kLanguageCodeKey.toString(), code);
    store->sync();
    cutloom::LanguageProvider().loadLocale();
}

inline QVariant storedLanguage() {
    return cutloom::LanguageProvider::preferences()->value(
        cutloom::LanguageProvider::kLanguageCodeKey.toString());
}

// A shown window with the texts of a language, the parent of the dialogs under test.
class ScopedWindow {
  public:
    explicit ScopedWindow(const QString& code) {
        window_.resize(1000, 720);
        new intl::LocalizationScope(
            intl::S::load(intl::LocaleId{code, std::nullopt, std::nullopt}, registry_), &window_);
        window_.show();
    }
    QWidget* get() { return &window_; }

  private:
    intl::MessageRegistry registry_;  // before the window: the scope reads it until the window goes
    QWidget window_;
};

// Opens a list control's list and chooses a row as a click does; the choice arrives from the event loop.
inline ::testing::AssertionResult chooseRow(cutloom::ListChooser* chooser, int index) {
    chooser->open();
    cutloom::DropDownList* list = chooser->list();
    if (list == nullptr) return ::testing::AssertionFailure() << "the list did not open";
    if (index < 0 || index >= list->rowCount()) return ::testing::AssertionFailure() << "no row " << index;
    list->choose(index);
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Grabs a widget, saves it as <name>.png in the grab folder and answers the picture.
inline QImage grab(QWidget* widget, const char* name) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QDir folder(QStringLiteral(CUTLOOM_UI_DIALOGS_GRABS));
    folder.mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
    return image;
}

}  // namespace dialogs_test
