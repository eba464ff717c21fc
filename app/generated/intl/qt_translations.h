#pragma once

#include <QTranslator>
#include <memory>

#include "locale_id.h"

namespace intl {

// Qt's own texts (standard buttons and dialogs) in the UI language: for Chinese it installs Qt's "qtbase"
// translation from Qt's translations folder into the application; English needs none, since Qt's texts are
// English. The application root installs it after the catalogue's delegate. Needs a QCoreApplication;
// GUI thread only.
class QtTranslations {
  public:
    QtTranslations() = default;
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;
    ~QtTranslations();

    // Replaces what an earlier call installed. False when the language has no Qt translation or the file
    // cannot be loaded or installed; Qt's texts then stay English.
    bool load(const LocaleId& locale);

    // Whether a translation is installed now.
    bool installed() const { return translator_ != nullptr; }

  private:
    void remove();

    std::unique_ptr<QTranslator> translator_;
};

}  // namespace intl
