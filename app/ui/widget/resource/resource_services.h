#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "embedder/task.h"

class QWidget;

namespace cutloom {

class EditorContext;

// What the resource pages need of the layers around them: opening a project file, the platform's file
// dialog, and the host's reveal and bookmark calls. withDefaults() fills every empty member but loadWorks
// with the real thing; an empty loadWorks (project files not there yet) opens nothing. GUI thread only.
struct ResourceServices {
    enum class Pick { SeveralFiles, OneFile };

    // Opens a project file as the menu's Open does (asking about unsaved changes, reporting failures).
    std::function<embedder::Task<void>(EditorContext& editor, const QString& path)> loadWorks;
    // The file dialog for existing files with these extensions (no point), opening in the folder: the picked
    // paths, none when cancelled.
    std::function<embedder::Task<QStringList>(QWidget* parent, Pick pick, QStringList extensions,
                                              QString folder)>
        pickFiles;
    // Hands a picked path to the host and waits for it; a failure is logged, never raised.
    std::function<embedder::Task<void>(QString path)> bookmark;
    // The host shows the file in the file manager (not awaited).
    std::function<void(const QString& path)> revealFile;

    ResourceServices withDefaults() const;
};

}  // namespace cutloom
