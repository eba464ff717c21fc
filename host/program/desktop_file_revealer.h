#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "host/file_revealer.h"

namespace host {

// Shows a file in the user's file manager: asks the session bus's org.freedesktop.FileManager1 to select it
// (ShowItems); without a session bus or when that call fails, opens the file's folder with the desktop's URL
// handler. Works on the GUI thread; reveal() only posts the path there. Make and destroy it on the GUI
// thread, and keep it alive until every thread that may call reveal() has stopped.
class DesktopFileRevealer final : public QObject, public FileRevealer {
  public:
    explicit DesktopFileRevealer(QObject* parent = nullptr);

    void reveal(const std::string& path) override;

  private:
    void showItem(const QString& path);  // GUI thread
};

}  // namespace host
