#pragma once

#include <utility>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "ui/view_model/font_data.h"
#include "ui/view_model/resource_page_index.h"

class QTimer;

namespace cutloom {

// The application-wide state outside the project: the open project file, the name an untitled project is
// saved and auto-saved under, the menu bar's status text, whether the open project is archived, whether the
// preview fills the window, the resource pane's page and the installed font families. Made once at start-up
// and provided to the whole UI. UI thread only; the status timer fires there.
class AppModel : public QObject {
    Q_OBJECT

  public:
    // Started now, in the user's temporary folder.
    explicit AppModel(std::vector<FontData> fontList, QObject* parent = nullptr);
    // Started at startTime, untitled projects going into tempFolder.
    AppModel(std::vector<FontData> fontList, const QDateTime& startTime, const QString& tempFolder,
             QObject* parent = nullptr);

    // The untitled project's file name: local date and time as "yyyyMMdd_HHmmss" (24-hour clock) and
    // ".clw2", e.g. 20240305_070809.clw2.
    static QString untitledFileName(const QDateTime& startTime);

    // The path an untitled project is saved under by default and auto-saved from: the temporary folder joined
    // with the untitled file name of the start time. Set at construction; read and written directly.
    const QString& worksTempPath() const { return worksTempPath_; }
    void setWorksTempPath(const QString& path) { worksTempPath_ = path; }

    // The open project file; empty while the project is untitled. The setter notifies.
    const QString& worksPath() const { return worksPath_; }
    void setWorksPath(const QString& path);

    // The menu bar's text: the status text while one is set, else the open project's base name (no folder,
    // no extension), else the untitled label of the UI language; followed by the notice in parentheses
    // while there is one.
    QString worksInfo() const;
    // What the user must know about the open project as long as it is open (its folder is read-only); empty
    // for none. Notifies when it changes.
    void setWorksNotice(const QString& notice);
    const QString& worksNotice() const { return worksNotice_; }
    // Shows a status text for one second from the latest setting (a newer text restarts the second), then
    // clears it and notifies. Notifies now.
    void setWorksInfo(const QString& text);

    // The open project is an archived one (saving it archives again). Read and written directly.
    bool isArchived() const { return isArchived_; }
    void setArchived(bool archived) { isArchived_ = archived; }

    // The preview fills the window. The setter notifies.
    bool previewMaximized() const { return previewMaximized_; }
    void setPreviewMaximized(bool maximized);

    // The page shown in the resource pane. The setter notifies.
    ResourcePageIndex resourcePage() const { return resourcePage_; }
    void setResourcePage(ResourcePageIndex page);

    // The installed font families with their character-set classes, as collected at start-up.
    const std::vector<FontData>& fontList() const { return fontList_; }
    void setFontList(std::vector<FontData> fontList) { fontList_ = std::move(fontList); }

    // For users that change a field through its plain setter and then want listeners told.
    void notifyChanged() { emit changed(); }

  signals:
    void changed();

  private:
    QString worksTempPath_;
    QString worksPath_;
    QString worksInfo_;
    QString worksNotice_;
    QTimer* statusTimer_ = nullptr;  // owned (child); clears worksInfo_ one second after the latest setting
    bool isArchived_ = false;
    bool previewMaximized_ = false;
    ResourcePageIndex resourcePage_ = ResourcePageIndex::material;
    std::vector<FontData> fontList_;
};

}  // namespace cutloom
