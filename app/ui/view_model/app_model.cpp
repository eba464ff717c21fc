/*
 * Keeps UI state outside the project and reports changes through one signal without arguments, so
 * listeners read back what they need. The menu bar's text is put together on each call from the
 * status text, path and notice, and a single-shot timer takes the status text away again.
 */
#include "ui/view_model/app_model.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "ui/view_model/language_provider.h"

namespace cutloom {

namespace {

constexpr int kStatusMilliseconds = 1000;

}  // namespace

AppModel::AppModel(std::vector<FontData> fontList, QObject* parent)
    : AppModel(std::move(fontList), QDateTime::currentDateTime(), QDir::tempPath(), parent) {}

AppModel::AppModel(std::vector<FontData> fontList, const QDateTime& startTime, const QString& tempFolder,
                   QObject* parent)
    : QObject(parent),
      worksTempPath_(QDir(tempFolder).filePath(untitledFileName(startTime))),
      statusTimer_(new QTimer(this)),
      fontList_(std::move(fontList)) {
    statusTimer_->setSingleShot(true);
    statusTimer_->setInterval(kStatusMilliseconds);
    // Clearing the text lets worksInfo() fall back to the project name and notice.
    connect(statusTimer_, &QTimer::timeout, this, [this] {
        worksInfo_.clear();
        emit changed();
    });
}

QString AppModel::untitledFileName(const QDateTime& startTime) {
    const QDate date = startTime.date();
    const QTime time = startTime.time();
    // Formatted by hand: digits never depend on the locale.
    return QString::asprintf("%04d%02d%02d_%02d%02d%02d.clw2", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

void AppModel::setWorksPath(const QString& path) {
    worksPath_ = path;
    emit changed();
}

QString AppModel::worksInfo() const {
    // A status text stands alone, without the notice.
    if (!worksInfo_.isEmpty()) return worksInfo_;
    // Only the last suffix is cut: "my.film.clw2" gives "my.film".
    const QString name =
        worksPath_.isEmpty() ? LanguageProvider::getUntitle() : QFileInfo(worksPath_).completeBaseName();
    return worksNotice_.isEmpty() ? name : name + QStringLiteral(" (") + worksNotice_ + u')';
}

void AppModel::setWorksNotice(const QString& notice) {
    // Setting an equal notice emits nothing, unlike setWorksPath, which notifies on each call.
    if (worksNotice_ == notice) return;
    worksNotice_ = notice;
    emit changed();
}

void AppModel::setWorksInfo(const QString& text) {
    // An empty text brings the name back at once, but the timer still runs and notifies again.
    worksInfo_ = text;
    statusTimer_->start();  // restarts a running one
    emit changed();
}

void AppModel::setPreviewMaximized(bool maximized) {
    previewMaximized_ = maximized;
    emit changed();
}

void AppModel::setResourcePage(ResourcePageIndex page) {
    // Emits even when the page stays the same.
    resourcePage_ = page;
    emit changed();
}

}  // namespace cutloom
