#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QSettings>
#include <QString>

#include "locale_id.h"

namespace cutloom {

// The UI language of this run and the user's stored choice, and the texts chosen here directly by language
// (application name, untitled label, subtitle defaults, waveform and device choices, transition names).
//
// The language state is per thread (each thread with its own memory starts in Chinese and reads the choice
// for itself); the instance only carries the change signal. A new choice is stored at once but takes effect
// at the next start. The choice lives in the preferences store, QSettings in native format under "Cutloom" /
// "Cutloom" (on Linux "<config home>/Cutloom/Cutloom.conf", the config home from $XDG_CONFIG_HOME, else
// "$HOME/.config"), key "languageCode".
class LanguageProvider : public QObject {
    Q_OBJECT

  public:
    static constexpr QStringView kLanguageCodeKey = u"languageCode";

    using QObject::QObject;

    static std::unique_ptr<QSettings> preferences();

    // Start-up, before the UI is built: a stored code becomes the UI language (no country) and the stored
    // code; deprecated codes come back as their current ones ("iw" as "he"). Without a stored text nothing
    // changes and Chinese stays. Notifies in every case.
    void loadLocale();
    // Stores the locale's language code and makes it the stored code; the UI language of this run stays and
    // nobody is notified. False when the preferences store could not be written.
    bool setLocale(const intl::LocaleId& locale);

    // The UI language of this run: "zh" with an empty country until loadLocale reads a stored choice.
    static intl::LocaleId locale();
    // The code last loaded or chosen on this thread; none until then. The settings dialog marks its entry.
    static std::optional<QString> languageCode();
    // Whether the UI language's code is "en"; every other code gives the Chinese texts.
    static bool isEnglish();

    static QString getAppName();
    static QString getUntitle();
    static QString getDefaultContent();
    static QString getSubtitleLabel();
    static QString getDefault();
    static QString showAudioChart();
    static QString closeAudioChart();
    static QString getTransIndependent();
    static QString getTransLeft();
    static QString getTransRight();
    static QString getSplitCenter();
    static QString getSplitStart();
    static QString getSplitEnd();
    static QString getSplitCustom();
    static QString getClipBanding();
    static QString getClipBox();
    static QString getClipCircle();
    static QString getClipCross();
    static QString getClipHerase();
    static QString getClipOpen();
    static QString getClipRadial();
    static QString getClipWinshades();
    static QString getOverBlack();
    static QString getOverCross();
    static QString getOverWhite();
    static QString getScaleBoxes();
    static QString getClipCentre();
    static QString getClipMove();

  signals:
    void changed();

  private:
    struct State {
        intl::LocaleId locale{QStringLiteral("zh"), std::nullopt, QString()};
        std::optional<QString> languageCode;
    };
    // The calling thread's language state.
    static State& state();
};

}  // namespace cutloom
