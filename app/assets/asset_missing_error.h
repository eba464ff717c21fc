#pragma once

#include <QString>
#include <stdexcept>

namespace cutloom {

// An asset that the bundle lacks, or holds in a form that cannot be read as asked; what() names the path.
class AssetMissingError : public std::runtime_error {
  public:
    explicit AssetMissingError(const QString& path, const char* problem = "not in the asset bundle");

    const QString& path() const noexcept { return path_; }

  private:
    QString path_;
};

}  // namespace cutloom
