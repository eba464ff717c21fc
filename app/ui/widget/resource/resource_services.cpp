/*
 * Supplies the working defaults for the resource pages' hooks: a file dialog turned into an
 * awaitable task, and bookmark and reveal calls passed on to the host. withDefaults works on a
 * copy and fills only empty hooks, so those a caller has set stay in force.
 */
#include "ui/widget/resource/resource_services.h"

#include <QFileDialog>
#include <QPointer>

#include <exception>
#include <memory>

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/logger.h"

namespace cutloom {
namespace {

embedder::Task<QStringList> pickWithDialog(QWidget* parent, ResourceServices::Pick pick,
                                           QStringList extensions, QString folder) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(pick == ResourceServices::Pick::SeveralFiles ? QFileDialog::ExistingFiles
                                                                     : QFileDialog::ExistingFile);
    // The extensions png and bmp give the filter "(*.png *.bmp)".
    dialog->setNameFilter(QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    embedder::CallbackAwaiter<QStringList>::Start start = [dialog](std::function<void(QStringList)> done) {
        // The three signals below share one callback, which may resume the coroutine only once. A
        // chosen file fires filesSelected, and the dialog's deletion on close fires destroyed
        // later; the exchange empties the callback before calling it, so the second signal does
        // nothing. The destroyed signal also ends the wait when the parent window takes an open
        // dialog down with it.
        auto pending = std::make_shared<std::function<void(QStringList)>>(std::move(done));
        const auto finish = [pending](const QStringList& files) {
            if (*pending) std::exchange(*pending, nullptr)(files);
        };
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog, finish);
        QObject::connect(dialog, &QDialog::rejected, dialog, [finish] { finish({}); });
        QObject::connect(dialog, &QObject::destroyed, [finish] { finish({}); });
        dialog->open();
    };
    embedder::CallbackAwaiter<QStringList> awaiter(std::move(start));
    const QStringList picked = co_await awaiter;
    co_return picked;
}

// Without a current host the task ends at once, so a loop awaiting it for several paths simply
// goes on.
embedder::Task<void> bookmarkWithHost(QString path) {
    if (EmbededPlatform::current() == nullptr) co_return;
    try {
        std::string bytes = path.toStdString();
        co_await EmbededPlugin::saveFileBookmark(std::move(bytes));
    } catch (const std::exception& e) {
        Logger::loge(std::string("saveFileBookmark failed: ") + e.what());
    }
}

void revealWithHost(const QString& path) {
    if (EmbededMethodChannel* client = EmbededPlatform::current())
        client->showFileInExplorer(path.toStdString()).detach();
}

}  // namespace

ResourceServices ResourceServices::withDefaults() const {
    ResourceServices filled = *this;
    if (!filled.pickFiles) filled.pickFiles = pickWithDialog;
    if (!filled.bookmark) filled.bookmark = bookmarkWithHost;
    if (!filled.revealFile) filled.revealFile = revealWithHost;
    return filled;
}

}  // namespace cutloom
