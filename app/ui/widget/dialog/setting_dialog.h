#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

#include "embeded_plugin/audio_device_list_listener.h"
#include "ui/widget/parts/custom_combo_box.h"
#include "ui/widget/parts/framed_dialog.h"

namespace cutloom {

class AppConfig;
class AudioDeviceEnumerator;
class DialogTitleBar;
class LanguageProvider;
class MessageDialog;
class TrackViewportModel;

// The settings dialog: the interface language, the microphone for voice recording and whether the timeline
// draws audio waveforms. Each choice takes effect in memory at once: the waveforms at once (the viewport
// notifies when the flag changes), the microphone at the next recording, the language at the next start
// (stored in the preferences at once; a restart hint shows after every choice of a language). Microphone and
// waveform reach "AppConfig.ini" at the settings' next flush; the dialog writes no file itself.
//
// While open, the dialog listens to the device enumerator and rebuilds the microphone list from every
// device list the host reports: "default" first, then the input devices in the host's order. A saved device
// that is not listed shows the default entry's name and stays saved until another is chosen. Closing (its
// close button or Esc) ends the listening; it answers nothing.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close. GUI thread only.
class SettingDialog : public FramedDialog, public AudioDeviceListListener {
    Q_OBJECT

  public:
    struct Models {
        AppConfig& config;
        TrackViewportModel& viewport;
        LanguageProvider& language;
        AudioDeviceEnumerator& devices;
    };

    struct LanguageItem {
        QString label;
        QString code;
    };
    struct AudioWaveItem {
        QString label;
        int value = 0;  // 0 hide, 1 show
    };
    // Device id and name.
    using Device = std::pair<QString, QString>;

    static constexpr QStringView kDefaultDeviceId = u"default";
    static const QList<LanguageItem>& languages();

    SettingDialog(Models models, QWidget* parent);
    ~SettingDialog() override;

    void onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) override;

    // The microphone list: "default" with the default entry's name first, then the input devices.
    const QList<Device>& devices() const { return devices_; }
    const QString& audioDeviceId() const { return audioDeviceId_; }
    // What the three boxes show.
    const QString& shownLanguage() const { return shownLanguage_; }
    QString shownMicrophone() const;
    const QString& shownWaveform() const { return shownWaveform_; }

    DialogTitleBar* titleBar() const { return titleBar_; }
    CustomComboBox<LanguageItem>* languageBox() const { return languageBox_; }
    CustomComboBox<QString>* microphoneBox() const { return microphoneBox_; }
    CustomComboBox<AudioWaveItem>* waveformBox() const { return waveformBox_; }
    // The restart hint while it is open, else null.
    MessageDialog* hint() const;

  public slots:
    void done(int result) override;

  private:
    void selectLanguage(const LanguageItem& item);
    void selectMicrophone(const QString& id);
    void selectWaveform(const AudioWaveItem& item);
    QList<AudioWaveItem> waves() const;
    void stopListening();

    Models models_;
    QString defaultDeviceName_;
    QList<Device> devices_;
    QString audioDeviceId_;
    QString shownLanguage_;
    QString shownWaveform_;
    bool listening_ = false;
    DialogTitleBar* titleBar_ = nullptr;
    CustomComboBox<LanguageItem>* languageBox_ = nullptr;
    CustomComboBox<QString>* microphoneBox_ = nullptr;
    CustomComboBox<AudioWaveItem>* waveformBox_ = nullptr;
    QPointer<MessageDialog> hint_;
};

}  // namespace cutloom
