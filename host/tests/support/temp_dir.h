/*
 * Ties a uniquely named directory to an object's lifetime: the constructor stores the path that
 * the destructor deletes.
 */
#pragma once

// A private folder for one test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace host_test {

class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/cutloom-host.XXXXXX";
        // mkdtemp overwrites the six X's in place, so pattern must be writable and then holds the
        // real name.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path_ = pattern;
    }
    ~TempDir() {
        // Passing an error_code keeps filesystem errors from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace host_test
