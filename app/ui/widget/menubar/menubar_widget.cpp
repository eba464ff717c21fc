/*
 * Lays out the command buttons and the project's info text, and turns clicks into calls of the
 * functions in Services. Where some of these are not given, a built-in takes over: the toolkit's
 * file dialog, a folder kept in memory, the desktop's URL opener. Opening a project is a coroutine
 * that picks a file, remembers its folder and then loads it, working on copies so that it does not
 * depend on the bar after its first wait. The settings button toggles a drop-down whose chosen
 * index leads to a dialog or the help page.
 */
#include "ui/widget/menubar/menubar_widget.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>

#include <memory>
#include <utility>

#include "drawable/edit_project.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "l10n.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/dialog/about_us_dialog.h"
#include "ui/widget/dialog/app_version_info.h"
#include "ui/widget/dialog/export_command.h"
#include "ui/widget/dialog/project_links.h"
#include "ui/widget/dialog/qr_code_dialog.h"
#include "ui/widget/dialog/setting_dialog.h"
#include "ui/widget/dialog/version_update_dialog.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/menubar/menu_text_button.h"
#include "ui/widget/menubar/settings_drop_down.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kMargin = 8;
constexpr int kEndGap = 10;

// The menu bar's own last folder while no shared one is given: the process's, in memory only.
QString& ownLastDirectory() {
    // One string is shared by the menu bars of the process, so the folder survives when a layout
    // change replaces the bar.
    static QString folder;
    return folder;
}

// The toolkit's file dialog (not the desktop's, so it behaves alike everywhere) for one project file.
embedder::Task<QStringList> pickWithDialog(QWidget* parent, QString folder) {
    auto* dialog = new QFileDialog(parent, QString(), folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("(*.clw2 *.clw)"));
    // The dialog deletes itself on close, so it is held through a pointer that turns null with it.
    const QPointer<QFileDialog> watched(dialog);
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    embedder::CallbackAwaiter<QStringList>::Start start = [watched](std::function<void(QStringList)> done) {
        // Three signal handlers share this one callback, and its shared ownership keeps it alive
        // as long as one of them is connected.
        auto pending = std::make_shared<std::function<void(QStringList)>>(std::move(done));
        const auto finish = [pending](const QStringList& files) {
            // The callback is emptied before it is called, so the coroutine resumes once. After a
            // file is accepted, the later destroyed signal finds it empty and does nothing.
            if (*pending) std::exchange(*pending, nullptr)(files);
        };
        QObject::connect(watched, &QFileDialog::filesSelected, watched, finish);
        QObject::connect(watched, &QDialog::rejected, watched, [finish] { finish({}); });
        // Covers a dialog that is deleted without being accepted or rejected, for instance along
        // with its parent; without it the coroutine would wait forever.
        QObject::connect(watched, &QObject::destroyed, [finish] { finish({}); });
        // Opened after the connections are made, so that no result is missed; open() returns
        // without waiting for the user.
        watched->open();
    };
    embedder::CallbackAwaiter<QStringList> awaiter(std::move(start));
    const QStringList picked = co_await awaiter;
    co_return picked;
}

}  // namespace

MenubarWidget::MenubarWidget(EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("menuBar"));
    const intl::S& s = intl::S::of(&editor_.window());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    row->setSpacing(0);
    new_ = new MenuTextButton(s.New(), this);
    open_ = new MenuTextButton(s.open(), this);
    save_ = new MenuTextButton(s.save(), this);
    archive_ = new MenuTextButton(s.archive(), this);
    export_ = new MenuTextButton(s.export_(), this);
    settings_ = new MenuTextButton(s.settings(), this);
    for (MenuTextButton* button : {new_, open_, save_, archive_, export_, settings_})
        row->addWidget(button, 0, Qt::AlignVCenter);
    // The equal stretches on both sides of the label centre it in the space right of the buttons,
    // not in the whole bar.
    row->addStretch(1);
    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("worksInfo"));
    // Plain text keeps characters such as < from being read as markup.
    info_->setTextFormat(Qt::PlainText);
    info_->setFont(controlFont(12));
    QPalette black = info_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    info_->setPalette(black);
    row->addWidget(info_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(kEndGap);

    // The bar may go (a new layout) while a command awaits; the commands then carry on with the editor.
    connect(new_, &QAbstractButton::clicked, this, [this] {
        // Without this service a click does nothing; save and archive follow the same rule.
        if (services_.newWorks) services_.newWorks(editor_).detach();
    });
    connect(open_, &QAbstractButton::clicked, this, [this] { openProject().detach(); });
    connect(save_, &QAbstractButton::clicked, this, [this] {
        if (services_.saveWorks) services_.saveWorks(editor_).detach();
    });
    connect(archive_, &QAbstractButton::clicked, this, [this] {
        if (services_.archiveWorks) services_.archiveWorks(editor_).detach();
    });
    connect(export_, &QAbstractButton::clicked, this, &MenubarWidget::exportProject);
    connect(settings_, &QAbstractButton::clicked, this, &MenubarWidget::toggleDropDown);
    connect(&editor_.appModel(), &AppModel::changed, this, &MenubarWidget::showWorksInfo);
    // The signal reports later changes, so the current text is fetched once here.
    showWorksInfo();
}

MenubarWidget::~MenubarWidget() {
    // The menu's callbacks capture this bar, so the menu is deleted while the bar's members still
    // exist. With no menu open this has no effect.
    delete dropDown_.data();
}

int MenubarWidget::dropDownWidth() {
    return LanguageProvider::isEnglish() ? 200 : 90;
}

QDialog* MenubarWidget::lastDialog() const {
    return dialog_;
}

SettingsDropDown* MenubarWidget::dropDown() const {
    return dropDown_;
}

void MenubarWidget::showWorksInfo() {
    info_->setText(editor_.appModel().worksInfo());
}

QString MenubarWidget::lastDirectory() const {
    return services_.lastPickedDirectory ? services_.lastPickedDirectory() : ownLastDirectory();
}

embedder::Task<void> MenubarWidget::openProject() {
    // Copies: the bar may go while the dialog is open; the project still opens.
    EditorContext& editor = editor_;
    const Services services = services_;
    // Read before the first co_await, since lastDirectory() uses the bar's own members.
    const QString folder = lastDirectory();
    QWidget* const window = &editor.window();
    QStringList picked;
    if (services.pickProject) {
        picked = co_await services.pickProject(window, folder);
    } else {
        picked = co_await pickWithDialog(window, folder);
    }
    QString path;
    // The last non-empty entry wins: a, b and an empty text give b.
    for (const QString& candidate : picked)
        if (!candidate.isEmpty()) path = candidate;
    // A cancelled dialog yields an empty list and ends here, leaving the remembered folder as it
    // was.
    if (path.isEmpty()) co_return;
    // For /films/trip.clw this is /films. It is stored before loading starts, so the folder is
    // remembered whatever the load brings.
    const QString chosen = QFileInfo(path).absolutePath();
    if (services.setLastPickedDirectory) {
        services.setLastPickedDirectory(chosen);
    } else {
        ownLastDirectory() = chosen;
    }
    if (services.loadWorks) co_await services.loadWorks(editor, path);
}

void MenubarWidget::exportProject() {
    EditorContext& editor = editor_;
    // Copied so that the sink does not refer to the bar, which may be gone when the export starts.
    // The editor is held by reference and must outlive the sink.
    const auto startExport = services_.startExport;
    OutputSink sink = [&editor, startExport](const OutputOption& option) {
        if (startExport) startExport(editor, option);
    };
    dialog_ = runExportCommand(&editor_.window(), editor_.project(), editor_.config(), std::move(sink),
                               &editor_.resources());
}

void MenubarWidget::toggleDropDown() {
    // A click while the menu is open closes it and does not build a second one.
    if (dropDown_) {
        dropDown_->dismiss();
        return;
    }
    const intl::S& s = intl::S::of(&editor_.window());
    SettingsDropDown::Options options;
    // The position in this list is cast to MenuEntry in onChoose, so the order here must match the
    // enumerator values; a new entry has to be added to both at the same place.
    options.entries = {s.settings(), s.help(), s.subscribe(), s.updateCheck(), s.aboutUs()};
    options.width = dropDownWidth();
    options.onChoose = [this](int index) { choose(static_cast<MenuEntry>(index)); };
    // Forgets the closed menu, so that the next click on the button opens a new one.
    options.onClosed = [this] { dropDown_ = nullptr; };
    dropDown_ = new SettingsDropDown(settings_, std::move(options));
}

void MenubarWidget::choose(MenuEntry entry) {
    QWidget* window = &editor_.window();
    QDialog* opened = nullptr;
    switch (entry) {
        case MenuEntry::Settings: {
            // Devices given through the services take precedence over the process-wide enumerator.
            AudioDeviceEnumerator& devices =
                services_.devices != nullptr ? *services_.devices : AudioDeviceEnumerator::instance();
            opened = new SettingDialog(
                SettingDialog::Models{editor_.config(), editor_.viewport(), editor_.language(), devices},
                window);
            break;
        }
        case MenuEntry::Help: {
            const QUrl help(QString::fromLatin1(project_links::kHelp));
            if (services_.openUrl) {
                services_.openUrl(help);
            } else {
                QDesktopServices::openUrl(help);
            }
            // Help opens no dialog, so it returns before the shared steps below and leaves dialog_
            // unchanged.
            return;
        }
        case MenuEntry::Follow:
            opened = new QrCodeDialog(window);
            break;
        case MenuEntry::VersionUpdate:
            opened = new VersionUpdateDialog(AppVersionInfo::current().version, window);
            break;
        case MenuEntry::AboutUs:
            opened = new AboutUsDialog(window);
            break;
    }
    // Reached with null when the index matched no case.
    if (opened == nullptr) return;
    opened->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = opened;
    // open() shows the dialog without blocking, so this method returns while it is still visible;
    // the attribute set above then frees it on close.
    opened->open();
}

}  // namespace cutloom
