#pragma once

#include <QImage>
#include <QList>
#include <QString>

class AssetList;

// Encodes drawn frames as looping animated GIFs with the ffmpeg command line: one palette per sticker with a
// transparent entry, pixels below half opacity transparent, every frame shown for 1/fps seconds.
class GifEncoder {
  public:
    struct Job {
        QString path;  // asset path of the GIF
        QList<QImage> frames;
        int fps = 10;
    };

    // ffmpeg: the program's path; parallel: how many ffmpeg processes run at once.
    GifEncoder(QString ffmpeg, int parallel);

    // Throws std::runtime_error naming the sticker and ffmpeg's message when a run fails.
    void encode(const QList<Job>& jobs, AssetList& out) const;

  private:
    QString ffmpeg_;
    int parallel_;
};
