// asset_gen: makes the asset bundle's generated files at build time from the sources in assets/.
//   asset_gen icons    <icon folder> <output folder>            pictures from SVG (icons.list)
//   asset_gen glsl     <glsl folder> <output folder>            shader programs (glsl.list)
//   asset_gen stickers <output folder> <ffmpeg program>         GIF and Lottie stickers (stickers.list)
//   asset_gen qrc      <output folder> <list>...                the resource file listing them (assets.qrc)
//   asset_gen sheet    <icon folder> <output folder> <png>      every icon at UI size on one picture
// Any failure prints one line naming the file and exits with status 1.
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "asset_list.h"
#include "gif_encoder.h"
#include "glsl_expander.h"
#include "icon_renderer.h"
#include "icon_sheet.h"
#include "lottie_writer.h"
#include "sticker_painter.h"

namespace {

int usage() {
    std::fputs(
        "usage: asset_gen icons|glsl <source> <out> | stickers <out> <ffmpeg> | qrc <out> <list>... | "
        "sheet <icons> <out> <png>\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the sheet draws text, which needs the GUI application's fonts; raster drawing needs no screen.
    const bool sheet = argc > 1 && std::strcmp(argv[1], "sheet") == 0;
    if (sheet && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = sheet ? std::make_unique<QGuiApplication>(argc, argv)
                                                  : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) return usage();
    const QString& mode = args[0];
    try {
        if (mode == QLatin1String("icons")) {
            AssetList out(args[2]);
            IconRenderer(args[1]).run(out);
            out.save(QStringLiteral("icons.list"));
        } else if (mode == QLatin1String("glsl")) {
            AssetList out(args[2]);
            GlslExpander(args[1]).run(out);
            out.save(QStringLiteral("glsl.list"));
        } else if (mode == QLatin1String("stickers")) {
            AssetList out(args[1]);
            GifEncoder(args[2], std::min(4, QThread::idealThreadCount())).encode(StickerPainter::jobs(), out);
            LottieWriter::run(out);
            out.save(QStringLiteral("stickers.list"));
        } else if (mode == QLatin1String("qrc")) {
            AssetList(args[1]).write(QStringLiteral("assets.qrc"),
                                     AssetList::resourceFile(args[1], args.mid(2)));
        } else if (mode == QLatin1String("sheet") && args.size() == 4) {
            const QImage sheet = IconSheet::make(args[1], args[2]);
            if (!sheet.save(args[3], "PNG"))
                throw std::runtime_error("cannot write " + args[3].toStdString());
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_gen %s: %s\n", qPrintable(mode), e.what());
        return 1;
    }
    return 0;
}
