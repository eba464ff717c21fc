/*
 * Packs images into the bytes of one ICO file. encode first turns every image into a bitmap entry,
 * because the directory in front must state each entry's size and offset, then writes header,
 * directory and entries in the same order. The put helpers keep all numbers little-endian on any
 * machine.
 */
#include "ico_file.h"

#include <QtEndian>
#include <stdexcept>

namespace {

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// BITMAPINFOHEADER with the doubled height of icon entries, BGRA rows bottom-up, then the 1-bit AND mask
// (rows padded to 4 bytes), set where the pixel is fully transparent.
QByteArray bitmapEntry(const QImage& source) {
    // This format has straight alpha and 32-bit pixels, so the rows below can be read as QRgb.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QByteArray out;
    put32(out, 40);
    put32(out, static_cast<quint32>(w));
    put32(out, static_cast<quint32>(h * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // QRgb is 0xAARRGGBB, so its little-endian bytes come out as B, G, R, A.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            put32(out, row[x]);
    }
    // Whole 32-bit words per row: width 16 gives 4 bytes, width 48 gives 8.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) == 0) mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        out += mask;
    }
    return out;
}

}  // namespace

QByteArray IcoFile::encode(const QList<QImage>& images) {
    if (images.isEmpty()) throw std::runtime_error("an icon file needs at least one image");
    QList<QByteArray> entries;
    for (const QImage& image : images) {
        if (image.isNull() || image.width() > 256 || image.height() > 256)
            throw std::runtime_error("icon images must be 1 to 256 pixels wide and high");
        entries.append(bitmapEntry(image));
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<quint16>(images.size()));
    // The first entry follows the 6-byte header and 16 directory bytes per image: with two images
    // it starts at 38.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A width or height of 256 is written as 0.
        out.append(static_cast<char>(images[i].width() & 0xff));
        out.append(static_cast<char>(images[i].height() & 0xff));
        out.append('\0');
        out.append('\0');
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<quint32>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out += entry;
    return out;
}
