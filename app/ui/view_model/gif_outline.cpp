/*
 * Walks a GIF's block structure with a bounds-checked cursor and sums up canvas, pictures and
 * delays, stepping over colour tables and compressed data by their sizes. A delay read from a
 * graphic control block waits until the next picture is complete. Damage in the header gives no
 * result; later damage ends the walk and keeps what was counted.
 */
#include "ui/view_model/gif_outline.h"

namespace cutloom {

namespace {

// A cursor over the file's bytes that never reads past their end.
class Bytes {
  public:
    explicit Bytes(QByteArrayView bytes) : bytes_(bytes) {}

    bool has(qsizetype count) const { return count >= 0 && position_ + count <= bytes_.size(); }
    int byte() { return has(1) ? static_cast<unsigned char>(bytes_[position_++]) : -1; }
    // Low byte first: 0x40 then 0x01 gives 320. With one byte left the result is -1, but that byte
    // is consumed.
    int word() {
        const int low = byte();
        const int high = byte();
        return low < 0 || high < 0 ? -1 : low | high << 8;
    }
    bool skip(qsizetype count) {
        if (!has(count)) return false;
        position_ += count;
        return true;
    }
    // Data sub-blocks: a size byte, that many bytes, until a size of 0.
    bool skipSubBlocks() {
        for (;;) {
            const int size = byte();
            if (size < 0) return false;
            if (size == 0) return true;
            if (!skip(size)) return false;
        }
    }

  private:
    QByteArrayView bytes_;
    qsizetype position_ = 0;
};

constexpr int kExtension = 0x21;
constexpr int kImage = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControl = 0xF9;

}  // namespace

std::optional<GifOutline> GifOutline::read(QByteArrayView bytes) {
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a")) return std::nullopt;
    Bytes in(bytes);
    in.skip(6);
    GifOutline outline;
    outline.width = in.word();
    outline.height = in.word();
    const int flags = in.byte();
    if (outline.width <= 0 || outline.height <= 0 || flags < 0 || !in.skip(2)) return std::nullopt;
    // The low three bits give the table's size as 3 * 2^(n+1) bytes: n = 7 skips 768.
    if ((flags & 0x80) != 0 && !in.skip(3 << ((flags & 0x07) + 1))) return std::nullopt;
    std::int64_t pendingDelay = 0;
    for (;;) {
        const int block = in.byte();
        if (block == kTrailer || block < 0) break;
        if (block == kExtension) {
            const int label = in.byte();
            if (label == kGraphicControl) {
                const int size = in.byte();
                if (size < 4 || !in.skip(1)) break;
                const int delay = in.word();  // hundredths of a second
                // The flags and the delay took 3 of the size bytes, so a size of 4 leaves 1; the
                // closing zero block is left to skipSubBlocks below.
                if (delay < 0 || !in.skip(size - 3)) break;
                pendingDelay = std::int64_t{delay} * 10;
            }
            if (label < 0 || !in.skipSubBlocks()) break;
            continue;
        }
        if (block != kImage) break;
        if (!in.skip(8)) break;
        const int imageFlags = in.byte();
        if (imageFlags < 0) break;
        if ((imageFlags & 0x80) != 0 && !in.skip(3 << ((imageFlags & 0x07) + 1))) break;
        if (!in.skip(1) || !in.skipSubBlocks()) break;  // the code size, then the picture's data
        // Reached only after the picture's closing zero block, so a picture cut off midway adds
        // neither a frame nor its delay.
        ++outline.frames;
        outline.duration += pendingDelay;
        // A delay serves one picture; a following picture without its own graphic control adds 0
        // ms.
        pendingDelay = 0;
    }
    if (outline.frames == 0) return std::nullopt;
    return outline;
}

}  // namespace cutloom
