#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app_config/ini_document.h"
#include "embedder/lifetime.h"
#include "embedder/method_channel.h"
#include "embedder/task.h"
#include "ui/view_model/font_data.h"

namespace embedder {
class Messenger;
}

namespace cutloom {

// The parsed settings file and its full path.
struct ConfigData {
    IniDocument document;
    QString path;
};

// What the loader hands to the editor: the settings and the installed font families (host order, each once).
struct LoadedSettings {
    ConfigData config;
    std::vector<FontData> fonts;
};

// Why the loader stopped: the file it could not read or write, and the reason.
struct LoaderFailure {
    QString path;
    QString reason;
};

// The settings loader that runs while the splash shows, once, after the graphics device exists. Its steps run
// one after the other:
//   1. the shader programs: the two vertex shaders, then the 17 fragment shaders in table order, read from
//      the asset bundle, then registered with the device in the same order;
//   2. the built-in stickers: each of the 34 copied into the application data folder unless a file is there
//      already (a file the user changed stays; one the user deleted comes back);
//   3. the settings file, read as an empty document when it is missing or unreadable (its folder is made);
//   4. the font families from the host ("getFamilyNames", then "getCharSet" once per new name); the first
//      failed or malformed answer ends this step silently, keeping the families found so far.
// A shader that cannot be read or a sticker that cannot be installed fails the loader, naming the path.
// GUI thread only.
class SettingsLoader {
  public:
    // The vertex shader of every program but the slices'.
    static constexpr const char* kVertexShader = "assets/glsl/tex.v.glsl";
    // The slice programs' own (AssetBundle::vertexShaderOf): it works out per corner what depends only on the
    // slice's record.
    static constexpr const char* kSliceVertexShader = "assets/glsl/slice.v.glsl";
    // Names of the programs slices and transitions select; the first registration of a name wins.
    static constexpr std::array<const char*, 17> kShaderPrograms{
        "i420_bt709", "rgba_crop",   "bgra_crop",   "clip_banding", "clip_box",       "clip_circle",
        "clip_cross", "clip_herase", "clip_open",   "clip_radial",  "clip_winshades", "over_black",
        "over_cross", "over_white",  "scale_boxes", "scale_in",     "trans_move"};
    // The asset of a program's fragment shader: "assets/glsl/<name>.p.glsl".
    static QString fragmentShaderPath(const char* program);
    // The 34 sticker assets in installation order: four series of six GIFs, then ten Lottie files.
    static const QStringList& stickerAssets();
    // Where a sticker asset is installed: the data folder joined with the asset path minus "assets/images/".
    static QString stickerDestination(const QString& dataFolder, const QString& asset);

    struct Options {
        // The bytes of an asset; throws (AssetMissingError naming the path) when it cannot be read.
        std::function<QByteArray(const QString& path)> readAsset;
        // Registers a program with the graphics device.
        std::function<void(const std::string& name, const std::string& vertexSource,
                           const std::string& fragmentSource)>
            addShader;
        QString dataFolder;    // the stickers go to <dataFolder>/gif/...
        QString settingsPath;  // the settings file
    };
    // The asset bundle, the media core's device, the user's data folder and the settings file's usual path.
    static Options defaultOptions();

    // messenger: the GUI thread's side of the host-service channel; it must outlive the loader.
    SettingsLoader(Options options, const embedder::Messenger& messenger);

    // All four steps. The loader may be destroyed while the font step awaits the host: the step then ends
    // at the next answer without touching the loader, and its owner (gone too) checks its own lifetime.
    embedder::Task<std::variant<LoadedSettings, LoaderFailure>> load();

    // The steps one by one.
    std::optional<LoaderFailure> compileShaders() const;
    std::optional<LoaderFailure> installStickers() const;
    ConfigData readSettings() const;
    embedder::Task<std::vector<FontData>> discoverFonts() const;

  private:
    Options options_;
    embedder::MethodChannel channel_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
