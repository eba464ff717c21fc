/*
 * Prepares what the editor needs before it opens, in one coroutine. load() runs the shader and
 * sticker steps first and stops at the first failure either returns; inside them a failure travels
 * as a StepFailure exception and becomes a return value at the step's end. Settings and fonts have
 * no failure result. Only the font step waits for the host, so it comes last and works from its
 * own frame once the loader may be gone.
 */
#include "ui/widget/settings_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <set>
#include <utility>

#include "app_config/app_config.h"
#include "app_config/app_data_folder.h"
#include "asset_bundle.h"
#include "embedder/method_response.h"
#include "embedder/value.h"
#include "nimbic/gs_device.h"

namespace cutloom {
namespace {

// Must match the length of that prefix, since stickerDestination() cuts by count without checking:
// "assets/images/gif/click/click_1.gif" becomes "<data folder>/gif/click/click_1.gif".
constexpr int kImagesPrefixLength = 14;  // "assets/images/"

QStringList makeStickerAssets() {
    QStringList assets;
    for (const char* series : {"arrowhead", "bubble", "click", "thumbsup"}) {
        // The first arg() fills both %1 places and the second fills %2. Four series of six make 24
        // paths, and the ten below bring the list to 34.
        for (int n = 1; n <= 6; ++n)
            assets.append(QStringLiteral("assets/images/gif/%1/%1_%2.gif").arg(QLatin1String(series)).arg(n));
    }
    for (const char* lottie :
         {"exploding_star.json", "party_face.json", "a_mountain.json", "emoji_shock.json", "emoji_wink.json",
          "heart.json", "imprint.json", "like.json", "looping_landscape_+_plane_+_clouds.json",
          "starts_transparent.json"})
        assets.append(QStringLiteral("assets/images/gif/json/") + QLatin1String(lottie));
    return assets;
}

// One failed step of the loader, caught in load().
struct StepFailure {
    LoaderFailure failure;
};

QByteArray readAssetOrFail(const SettingsLoader::Options& options, const QString& path) {
    try {
        // The reader's exception may not carry the path in a usable form, so it is paired with the
        // path here and the steps have a single type to catch.
        return options.readAsset(path);
    } catch (const std::exception& error) {
        throw StepFailure{{path, QString::fromUtf8(error.what())}};
    }
}

}  // namespace

QString SettingsLoader::fragmentShaderPath(const char* program) {
    return QStringLiteral("assets/glsl/%1.p.glsl").arg(QLatin1String(program));
}

const QStringList& SettingsLoader::stickerAssets() {
    static const QStringList assets = makeStickerAssets();
    return assets;
}

QString SettingsLoader::stickerDestination(const QString& dataFolder, const QString& asset) {
    return dataFolder + u'/' + asset.mid(kImagesPrefixLength);
}

SettingsLoader::Options SettingsLoader::defaultOptions() {
    Options options;
    options.readAsset = [](const QString& path) { return AssetBundle::read(path); };
    options.addShader = [](const std::string& name, const std::string& vertex, const std::string& fragment) {
        nimbic::GsDevice::addShader(name, vertex, fragment);
    };
    options.dataFolder = appDataFolder();
    options.settingsPath = AppConfig::defaultPath();
    return options;
}

SettingsLoader::SettingsLoader(Options options, const embedder::Messenger& messenger)
    : options_(std::move(options)), channel_(messenger, "KivoEmbeded") {}

embedder::Task<std::variant<LoadedSettings, LoaderFailure>> SettingsLoader::load() {
    if (std::optional<LoaderFailure> failure = compileShaders()) co_return std::move(*failure);
    if (std::optional<LoaderFailure> failure = installStickers()) co_return std::move(*failure);
    // Settings are read before the await because this step still uses the loader's options.
    LoadedSettings loaded{readSettings(), {}};
    // Nothing of the loader is touched after this await: it may be gone by then.
    loaded.fonts = co_await discoverFonts();
    co_return loaded;
}

std::optional<LoaderFailure> SettingsLoader::compileShaders() const {
    try {
        // All sources are read before the first program is registered, so an unreadable shader
        // leaves the device without a partial set.
        const std::string vertex = readAssetOrFail(options_, QLatin1String(kVertexShader)).toStdString();
        const std::string sliceVertex =
            readAssetOrFail(options_, QLatin1String(kSliceVertexShader)).toStdString();
        std::vector<std::string> fragments;
        for (const char* program : kShaderPrograms)
            fragments.push_back(readAssetOrFail(options_, fragmentShaderPath(program)).toStdString());
        for (std::size_t i = 0; i < kShaderPrograms.size(); ++i) {
            // Each program is paired with one of the two vertex sources already read; fragments[i]
            // belongs to kShaderPrograms[i] because both follow the table order.
            const bool slice = AssetBundle::vertexShaderOf(QLatin1String(kShaderPrograms[i])) ==
                               QLatin1String(kSliceVertexShader);
            options_.addShader(kShaderPrograms[i], slice ? sliceVertex : vertex, fragments[i]);
        }
    } catch (const StepFailure& step) {
        return step.failure;
    }
    return std::nullopt;
}

std::optional<LoaderFailure> SettingsLoader::installStickers() const {
    try {
        for (const QString& asset : stickerAssets()) {
            const QString destination = stickerDestination(options_.dataFolder, asset);
            // The check also lets a run after a failure go on where the last one stopped, as
            // stickers already installed are skipped.
            if (QFileInfo::exists(destination)) continue;  // never overwritten: the user's copy wins
            const QString folder = QFileInfo(destination).absolutePath();
            if (!QDir().mkpath(folder))
                throw StepFailure{{folder, QStringLiteral("cannot create the folder")}};
            const QByteArray bytes = readAssetOrFail(options_, asset);
            // Written whole or not at all, so a half-written sticker never counts as installed.
            QSaveFile file(destination);
            // The tests run left to right, so commit() is reached only after every byte was
            // accepted. Without a commit QSaveFile drops its temporary file and the destination
            // stays absent.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw StepFailure{{destination, file.errorString()}};
        }
    } catch (const StepFailure& step) {
        return step.failure;
    }
    return std::nullopt;
}

ConfigData SettingsLoader::readSettings() const {
    return ConfigData{AppConfig::readFile(options_.settingsPath), options_.settingsPath};
}

embedder::Task<std::vector<FontData>> SettingsLoader::discoverFonts() const {
    // The token is a local, so it can still be asked after an await when the loader, and channel_
    // with it, has been destroyed.
    const embedder::LifetimeToken alive = lifetime_.token();
    std::vector<FontData> fonts;
    // Arguments are made before each await: GCC 12 cannot keep a string literal's array in the frame.
    const std::string familyNames = "getFamilyNames";
    const std::string charSetMethod = "getCharSet";
    const std::string fontNameKey = "fontName";
    const embedder::MethodResponse names = co_await channel_.call(familyNames);
    // The order matters: the loader's life is checked before channel_ is used again, and success
    // before the value is looked at.
    if (!alive || !names.isSuccess() || !names.value().isList()) co_return fonts;
    std::set<QString> seen;
    for (const embedder::Value& entry : names.value().asList()) {
        // Null entries are skipped, as are entries that are no text and so name no family.
        if (!entry.isString()) continue;
        const QString name = QString::fromStdString(entry.asString());
        // A repeated family costs no second call: for the names A, B, A the host is asked for two
        // character sets, and A keeps its first place.
        if (seen.count(name) != 0) continue;
        embedder::Value argument = embedder::Value::Map{{fontNameKey, entry.asString()}};
        const embedder::MethodResponse charSet = co_await channel_.call(charSetMethod, std::move(argument));
        // Returns what is complete so far: if the third family's answer fails, the first two are
        // kept and the rest are not asked for.
        if (!alive || !charSet.isSuccess() || !charSet.value().isInt()) co_return fonts;
        seen.insert(name);
        fonts.push_back(FontData{name, static_cast<int>(charSet.value().asInt())});
    }
    co_return fonts;
}

}  // namespace cutloom
