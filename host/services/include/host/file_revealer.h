#pragma once

#include <string>

namespace host {

// Shows an existing file or folder in the user's file manager. The program's implementation talks to the
// desktop on the GUI thread; reveal() only hands the path over and never waits for the file manager.
class FileRevealer {
  public:
    virtual ~FileRevealer() = default;
    // Any thread. path: absolute, with slashes, naming something that existed when the call was made.
    virtual void reveal(const std::string& path) = 0;
};

}  // namespace host
