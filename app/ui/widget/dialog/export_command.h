#pragma once

#include <cstdint>
#include <functional>

#include "controller/output_option.h"
#include "ui/widget/dialog/export_settings.h"

class QDialog;
class QWidget;

namespace cutloom {

class AppConfig;
class EditProject;
class ResourceModel;

// Where a confirmed export goes: the output controller's export, which the caller wires in.
using OutputSink = std::function<void(const OutputOption&)>;

// The export dialog's settings as the output controller takes them: the path, the size rounded to whole
// pixels (half away from zero), frame rate, bit rate, key-frame interval and speed as they are, and the
// project's duration in ms.
OutputOption outputOptionFor(const ExportSettings& settings, std::int64_t projectDuration);

// The Export command, the same for the menu bar and the edit toolbar. It stops playback or recording (not
// awaited). A project without a slice on any track (transitions alone do not count) gets the hint "The export
// cannot be empty" and nothing more. Otherwise the export dialog opens over parent with the project's canvas
// size; once the user confirms it has closed, and sink receives the OutputOption with the project's
// duration at that moment. Closing the dialog without exporting sends nothing.
//
// The dialog refuses as target any file the project uses: its slices' media and, when given, its materials.
//
// Both dialogs are modal, opened without waiting and deleted on close; the one opened is returned. The
// project and the settings outlive the dialog (they live as long as the editor). GUI thread only.
QDialog* runExportCommand(QWidget* parent, EditProject& project, AppConfig& config, OutputSink sink,
                          const ResourceModel* materials = nullptr);

}  // namespace cutloom
