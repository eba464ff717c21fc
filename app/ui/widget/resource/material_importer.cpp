/*
 * Runs a material import as a chain of coroutines. addMaterial turns away a second import and
 * reports the end, run filters, reads and pushes, and showNotice opens a box and suspends in
 * awaitAnswer until it is answered or destroyed. The importer or the window may go during a
 * co_await, so a lifetime token is checked before members are touched again and the window is held
 * by a QPointer.
 */
#include "ui/widget/resource/material_importer.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "embeded_plugin/logger.h"
#include "l10n.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/widget/parts/message_dialog.h"
#include "undo/add_material_change.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

constexpr int kNoticeMinimumWidth = 360;
constexpr int kNoticeExtraWidth = 120;
constexpr int kNoticeBaseHeight = 80;
constexpr int kNoticeLineHeight = 20;
constexpr char kImporterName[] = "materialImporter";

// Clears the loading flag when the import's frame ends, whichever way it ends.
class LoadingScope {
  public:
    explicit LoadingScope(std::function<void()> clear) : clear_(std::move(clear)) {}
    // Calls the function unchecked, so it must not be empty and must itself find out whether its
    // target still exists.
    ~LoadingScope() { clear_(); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

  private:
    std::function<void()> clear_;
};

}  // namespace

embedder::Task<std::optional<int>> awaitAnswer(MessageDialog* box) {
    // The pointer turns null if the box is deleted before the wait starts; the wait then ends at
    // once without an answer.
    const QPointer<MessageDialog> watched(box);
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    embedder::CallbackAwaiter<std::optional<int>>::Start start =
        [watched](std::function<void(std::optional<int>)> done) {
            if (!watched) {
                done(std::nullopt);
                return;
            }
            // Called once, from the GUI loop after the box's own handling has ended.
            auto pending = std::make_shared<std::function<void(std::optional<int>)>>(std::move(done));
            // Both connections share one stored callback. The first signal takes it out and leaves
            // null, so a box answered with 0 and then deleted delivers 0 once and its destroyed
            // signal does nothing.
            const auto finish = [pending](std::optional<int> answer) {
                if (!*pending) return;
                QTimer::singleShot(
                    0, qApp, [callback = std::exchange(*pending, nullptr), answer] { callback(answer); });
            };
            QObject::connect(watched, &MessageDialog::answered, qApp, finish);
            // Covers a box deleted without an answer, for example with its parent window; the
            // coroutine would otherwise never resume.
            QObject::connect(watched, &QObject::destroyed, qApp, [finish] { finish(std::nullopt); });
        };
    embedder::CallbackAwaiter<std::optional<int>> awaiter(std::move(start));
    const std::optional<int> answer = co_await awaiter;
    co_return answer;
}

MaterialImporter::MaterialImporter(ResourceModel& model) : QObject(&model), model_(model) {
    setObjectName(QLatin1String(kImporterName));
}

MaterialImporter& MaterialImporter::of(ResourceModel& model) {
    // The constructor sets this name and makes the model the parent, so a second call finds the
    // first importer and the model frees it.
    auto* found =
        model.findChild<MaterialImporter*>(QLatin1String(kImporterName), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new MaterialImporter(model);
}

void MaterialImporter::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    emit loadingChanged(loading_);
}

double MaterialImporter::oneLineWidth(const QString& text, const QFont& font) {
    QFont sized(font);
    sized.setPixelSize(12);
    const QFontMetricsF metrics(sized);
    double widest = 0;
    // horizontalAdvance does not break at line ends, so each line is measured by itself.
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

MaterialImporter::Notice MaterialImporter::listingNotice(QString message, const QStringList& paths,
                                                         const QFont& font) {
    const qsizetype listed = std::min<qsizetype>(paths.size(), kListedDuplicates);
    for (qsizetype i = 0; i < listed; ++i) {
        message += QLatin1Char('(') + QString::number(i + 1) + QStringLiteral(") ") +
                   QFileInfo(paths[i]).fileName() + QLatin1Char('\n');
    }
    const bool more = paths.size() > kListedDuplicates;
    if (more) message += QStringLiteral("...");
    // A widest line of 200 gives 320 and so the minimum 360; one of 300.2 gives 301 + 120 = 421.
    const int width = std::max(kNoticeMinimumWidth,
                               static_cast<int>(std::ceil(oneLineWidth(message, font))) + kNoticeExtraWidth);
    // Eight paths list six names and "...", so 2 + 6 + 1 = 9 lines and a height of 80 + 180 = 260.
    const int lines = 2 + static_cast<int>(listed) + (more ? 1 : 0);
    return Notice{message, QSize(width, kNoticeBaseHeight + kNoticeLineHeight * lines)};
}

MaterialImporter::Notice MaterialImporter::duplicatesNotice(const intl::S& s,
                                                            const QStringList& duplicatePaths,
                                                            const QFont& font) {
    // The text gets the count of all duplicates, not just of those listed by name.
    return listingNotice(s.materialAreadyExist(duplicatePaths.size(), QString()), duplicatePaths, font);
}

MaterialImporter::Notice MaterialImporter::unreadableNotice(const intl::S& s, const QStringList& paths,
                                                            const QFont& font) {
    return listingNotice(s.pictureUnreadable(paths.size(), QString()), paths, font);
}

// The notice and the window come by value to live in the coroutine frame; the name is a bare
// pointer, so it must outlast the call as a literal does.
embedder::Task<void> MaterialImporter::showNotice(Notice notice, const char* name, QPointer<QWidget> window) {
    if (!window) co_return;
    const intl::S& s = intl::S::of(window);
    auto* box = new MessageDialog(
        MessageDialog::Options{notice.size, s.hint(), notice.message, {{s.confirm(), 0}}}, window);
    box->setObjectName(QLatin1String(name));
    // The box frees itself, and closing it without a button still ends the wait through its
    // destroyed signal.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    const std::optional<int> answer = co_await awaitAnswer(box);
    static_cast<void>(answer);
}

// The box deletes itself when closed, so a caller that keeps the returned pointer should hold it
// in a QPointer.
MessageDialog* MaterialImporter::showLoadingHint(QWidget* parent) {
    const intl::S& s = intl::S::of(parent);
    auto* hint = new MessageDialog(
        MessageDialog::Options{QSize(280, 140), s.hint(), s.materialLoading(), {{s.confirm(), 0}}}, parent);
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint->open();
    return hint;
}

embedder::Task<void> MaterialImporter::addMaterial(QStringList paths, QPointer<QWidget> window) {
    if (loading_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    int added = 0;
    try {
        added = co_await run(std::move(paths), window);
    } catch (const std::exception& e) {
        // A failure ends here: the count stays 0 and importEnded is still emitted.
        Logger::loge(std::string("material import failed: ") + e.what());
    }
    // The locals of run are gone by now, so loadingChanged(false) comes before this signal.
    if (alive) emit importEnded(added);
}

embedder::Task<int> MaterialImporter::run(QStringList paths, QPointer<QWidget> window) {
    const embedder::LifetimeToken alive = lifetime_.token();
    setLoading(true);
    // The frame may end after the importer has gone, hence the token in the lambda.
    const LoadingScope loading([this, alive] {
        if (alive) setLoading(false);
    });

    // Only the visible materials count: with a kind filter set, a file imported as another kind comes in
    // again.
    QStringList duplicates;
    // Compares exact path strings and leaves only new files in paths: with b already listed, {a,
    // b, c} becomes duplicates {b} and paths {a, c}.
    for (const std::shared_ptr<EditMaterialData>& material : model_.materialList()) {
        const QString& path = material->path();
        if (path.isEmpty() || !paths.contains(path)) continue;
        duplicates.append(path);
        paths.removeOne(path);
    }

    int added = 0;
    // Pictures that did not decode come in without a picture (the project keeps the file); the user is told.
    QStringList unreadable;
    if (!paths.isEmpty()) {
        std::vector<std::unique_ptr<AddMaterialChange>> read = co_await model_.addMaterial(paths);
        if (!alive) co_return 0;  // the model (and the project it belongs to) went away meanwhile
        ChangeStack::Changes changes;
        for (std::unique_ptr<AddMaterialChange>& change : read) {
            // Looked at before the move below, which leaves the change pointer null. Materials of
            // other kinds give a null image here.
            const auto* image = dynamic_cast<const EditImageData*>(change->material().get());
            if (image != nullptr && !image->image()) unreadable.append(image->path());
            changes.push_back(std::move(change));
        }
        // Counted before the group is moved away.
        added = static_cast<int>(changes.size());
        if (!changes.empty()) ChangeStack::instance().addGroup(std::move(changes));
    }

    if (!duplicates.isEmpty() && window) {
        const Notice notice = duplicatesNotice(intl::S::of(window), duplicates, QApplication::font());
        co_await showNotice(notice, "duplicatesNotice", window);
        // The group is already pushed, so the count is returned even though the importer has gone.
        if (!alive) co_return added;
    }
    if (!unreadable.isEmpty() && window) {
        const Notice notice = unreadableNotice(intl::S::of(window), unreadable, QApplication::font());
        // No token check is needed after this wait, as only the local count is read.
        co_await showNotice(notice, "unreadableNotice", window);
    }
    co_return added;
}

}  // namespace cutloom
