#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "asset_missing_error.h"

namespace cutloom {

// The application's assets (icons, stickers, shader programs), built into the library as one Qt resource
// and read by the paths the editor names them by, e.g. "assets/images/spinbox_up.png" or
// "assets/glsl/tex.v.glsl". Every path starts with "assets/"; nothing outside the bundle is ever read. The
// bundle is immutable, so every function may be called from any thread.
class AssetBundle {
  public:
    // The asset's bytes; throws AssetMissingError when the bundle has no such file.
    static QByteArray read(const QString& path);
    // The asset decoded as a picture; throws AssetMissingError when it is absent or does not decode.
    static QImage image(const QString& path);
    static bool contains(const QString& path);
    // The entries directly inside a folder ("assets/images/gif/arrowhead/", the slash optional), sorted by
    // name, each as a full path: files as read() takes them, folders ending in "/". Throws
    // AssetMissingError when the folder is not in the bundle.
    static QStringList list(const QString& folder);
    // The vertex shader the bundle's program of that name (a fragment shader "assets/glsl/<name>.p.glsl")
    // is compiled with: "assets/glsl/slice.v.glsl" for the slice programs "i420_bt709", "rgba_crop" and
    // "bgra_crop", "assets/glsl/tex.v.glsl" for the others.
    static QString vertexShaderOf(const QString& program);
};

}  // namespace cutloom
