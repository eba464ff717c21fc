/*
 * Guards and opens the export dialog, then turns its confirmed settings into the option record
 * that the sink receives. An empty project ends at a one-button hint; otherwise two callbacks go
 * into the dialog, one for the confirmed settings and one that tests a target path against the
 * project's files. Both hold guarded pointers, because they run after this function has returned.
 */
#include "export_command.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

#include "drawable/edit_project.h"
#include "l10n.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/project_media.h"
#include "ui/view_model/resource_model.h"
#include "ui/widget/dialog/export_video_dialog.h"
#include "ui/widget/parts/message_dialog.h"

namespace cutloom {

OutputOption outputOptionFor(const ExportSettings& settings, std::int64_t projectDuration) {
    OutputOption option;
    option.path = settings.path;
    // lround rather than a plain cast, which would cut 719.6 down to 719 instead of giving 720.
    option.width = static_cast<int>(std::lround(settings.size.width()));
    option.height = static_cast<int>(std::lround(settings.size.height()));
    option.frameRate = settings.frameRate;
    option.bitRate = settings.bitRate;
    option.keyFrameInterval = settings.keyFrameInterval;
    option.speed = settings.speed;
    option.duration = projectDuration;
    option.replaceExisting = settings.replaceExisting;
    return option;
}

QDialog* runExportCommand(QWidget* parent, EditProject& project, AppConfig& config, OutputSink sink,
                          const ResourceModel* materials) {
    if (ProjectPreviewController* controller = project.previewController())
        controller->stop(StopCursor::TakePlayedPosition).detach();

    if (project.isEmpty()) {
        const intl::S& s = intl::S::of(parent);
        auto* hint = new MessageDialog(
            MessageDialog::Options{QSize(280, 140), s.hint(), s.cantBeEmpty(), {{s.confirm(), 0}}}, parent);
        hint->setAttribute(Qt::WA_DeleteOnClose);
        hint->open();
        return hint;
    }

    const nimbic::Size canvas = project.gsScene().size();
    // Null once the project is destroyed; a confirmation that comes after that sends nothing.
    const QPointer<EditProject> watched(&project);
    auto* dialog = new ExportVideoDialog(
        QSizeF(canvas.width, canvas.height), config,
        [watched, sink = std::move(sink)](const ExportSettings& settings) {
            if (!watched || !sink) return;
            sink(outputOptionFor(settings, watched->duration()));
        },
        parent);
    // No export writes over a file the project uses, on the timeline or among its materials.
    const QPointer<const ResourceModel> resources(materials);
    dialog->setMediumCheck([watched, resources, withMaterials = materials != nullptr](const QString& path) {
        // The list is gathered anew on each check, so slices and materials added since the dialog
        // opened count too. A project or model that has gone adds no paths, and any_of over an
        // empty list is false.
        QStringList media = watched ? sliceMediaPaths(*watched) : QStringList();
        if (withMaterials && resources) media += materialPaths(*resources);
        return std::any_of(media.begin(), media.end(),
                           [&path](const QString& medium) { return isSameFile(path, medium); });
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace cutloom
