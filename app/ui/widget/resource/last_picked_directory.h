#pragma once

#include <QString>

namespace cutloom {

// The folder the file dialogs of the material page, the works page and the menu bar open in: the folder of
// the file last picked in any of them. Empty at start and kept in memory only, one for the process. GUI
// thread only.
class LastPickedDirectory {
  public:
    static QString get();
    static void set(const QString& folder);
    // Sets the folder of a picked file.
    static void setFromFile(const QString& path);
};

}  // namespace cutloom
