/*
 * Turns a path from a calling thread into an asynchronous D-Bus request sent on the GUI thread.
 * reveal() queues showItem(), which returns without waiting for the file manager. The reply later
 * reaches a lambda, which shares openFolderOf() with the no-bus branch.
 */
#include "desktop_file_revealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "host/console_line.h"

namespace host {

namespace {

constexpr int kShowItemsTimeoutMs = 5000;

void openFolderOf(const QString& path) {
    // Drops the last path component, so /a/clip.mp4 opens /a.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        printConsoleLine("showFileInExplorer: no program opened " + folder.toStdString());
}

}  // namespace

DesktopFileRevealer::DesktopFileRevealer(QObject* parent) : QObject(parent) {}

void DesktopFileRevealer::reveal(const std::string& path) {
    // Calling thread (the platform thread) -> GUI thread: only the path travels, in the queued call.
    QMetaObject::invokeMethod(
        this, [this, item = QString::fromStdString(path)] { showItem(item); }, Qt::QueuedConnection);
}

void DesktopFileRevealer::showItem(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage showItems = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    showItems << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Parented to this object, so destroying the revealer also discards calls still pending.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItems, kShowItemsTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [path](QDBusPendingCallWatcher* call) {
        if (call->isError()) openFolderOf(path);
        // Deferred, because the watcher is still emitting the signal that runs this lambda.
        call->deleteLater();
    });
}

}  // namespace host
