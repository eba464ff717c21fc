#pragma once

#include <QSizeF>
#include <QString>

namespace cutloom {

// The create-project dialog's answer: the canvas size (0 x 0 when the user kept the default, so the first
// video or picture placed sets it) and the project file to create (folder + "/" + name + ".clw2").
struct CreateProjectInfo {
    QSizeF size;
    QString path;
};

}  // namespace cutloom
