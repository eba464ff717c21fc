#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace cutloom {

// Still pictures read from files as they are meant to be seen: turned upright by their EXIF orientation (all
// eight), and no larger than a bound, scaled down to fit it (proportions kept) while they are decoded, never
// refused for their size. Every reading of a picture file (material tiles, image slices in preview and
// export, the timeline's picture thumbnails) goes through here, so all of them agree on the upright size.
//
// Any thread; each call reads on its own.
class PictureFile {
  public:
    // The largest side of a media core texture (GL_MAX_TEXTURE_SIZE on Mesa's software renderer; the GPUs
    // the editor runs on allow at least this much).
    static constexpr int kLargestSide = 16384;

    struct Result {
        QImage picture;  // upright, within the bound; null when the file cannot be read
        QString error;   // set exactly when picture is null: what went wrong, in English, for the log
    };

    // The picture of the file, upright, scaled down where its upright size exceeds bound.
    static Result read(const QString& path, QSize bound = QSize(kLargestSide, kLargestSide));

    // Qt refuses to decode pictures above 128 MB (about 33.5 megapixels in 32-bit colour) by default; the
    // limit is raised once to what a picture of the largest texture takes. Called by the App at start,
    // before other threads read pictures, and again (doing nothing) by read().
    static void allowLargestPictures();
};

}  // namespace cutloom
