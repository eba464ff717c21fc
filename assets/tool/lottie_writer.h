#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class AssetList;

// Writes the ten built-in Lottie stickers ("assets/images/gif/json/<name>.json"): shape layers only (no
// images, text, masks, expressions or precompositions), compact JSON of a few kilobytes, 30 frames per
// second, each a seamless loop.
class LottieWriter {
  public:
    // (asset path, JSON bytes) of every sticker.
    static QList<QPair<QString, QByteArray>> files();
    static void run(AssetList& out);
};
