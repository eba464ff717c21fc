#include "asset_bundle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QResource>

// The compiled resource tree, placed in the library by asset_data.cpp.
extern "C" const unsigned char cutloom_asset_data[];

namespace cutloom {
namespace {

// The bundle is registered once, on whichever thread asks first, and unregistered at exit, before Qt's
// list of resources goes. Should the embedded tree be unreadable, every asset reads as missing.
class Registration {
  public:
    Registration() { QResource::registerResource(cutloom_asset_data); }
    ~Registration() { QResource::unregisterResource(cutloom_asset_data); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
};

void ensureRegistered() {
    static const Registration registration;
}

// The resource path of an asset path, or an empty string for anything that is not a plain path below
// "assets/" (absolute paths, "..", empty parts), so no caller can reach outside the bundle.
QString resourcePath(const QString& path) {
    if (!path.startsWith(QLatin1String("assets/"))) return {};
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    const QStringList parts = trimmed.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')))
            return {};
    ensureRegistered();
    return QStringLiteral(":/") + trimmed;
}

}  // namespace

QByteArray AssetBundle::read(const QString& path) {
    const QString resource = resourcePath(path);
    if (resource.isEmpty() || path.endsWith(QLatin1Char('/'))) throw AssetMissingError(path);
    QFile file(resource);
    if (!QFileInfo(resource).isFile() || !file.open(QIODevice::ReadOnly)) throw AssetMissingError(path);
    return file.readAll();
}

QImage AssetBundle::image(const QString& path) {
    QByteArray bytes = read(path);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    QImage image = reader.read();
    if (image.isNull()) throw AssetMissingError(path, "not a picture Qt can decode");
    return image;
}

bool AssetBundle::contains(const QString& path) {
    const QString resource = resourcePath(path);
    return !resource.isEmpty() && !path.endsWith(QLatin1Char('/')) && QFileInfo(resource).isFile();
}

QStringList AssetBundle::list(const QString& folder) {
    const QString resource = resourcePath(folder);
    if (resource.isEmpty() || !QFileInfo(resource).isDir())
        throw AssetMissingError(folder, "no such folder in the asset bundle");
    const QString base = resource.mid(2) + QLatin1Char('/');
    QStringList entries;
    const QFileInfoList infos =
        QDir(resource).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos)
        entries.append(base + info.fileName() + (info.isDir() ? QStringLiteral("/") : QString()));
    return entries;
}

QString AssetBundle::vertexShaderOf(const QString& program) {
    const bool slice = program == QLatin1String("i420_bt709") || program == QLatin1String("rgba_crop") ||
                       program == QLatin1String("bgra_crop");
    return slice ? QStringLiteral("assets/glsl/slice.v.glsl") : QStringLiteral("assets/glsl/tex.v.glsl");
}

}  // namespace cutloom
