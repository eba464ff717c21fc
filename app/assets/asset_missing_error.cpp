/*
 * Builds the error text once, keeping the path separately.
 */
#include "asset_missing_error.h"

namespace cutloom {

// One arg() call fills both, so "%2" inside a path stays literal.
AssetMissingError::AssetMissingError(const QString& path, const char* problem)
    : std::runtime_error(QStringLiteral("asset \"%1\": %2").arg(path, QLatin1String(problem)).toStdString()),
      path_(path) {}

}  // namespace cutloom
