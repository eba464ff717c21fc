#pragma once

// A small QR code reader of our own, independent of the encoder under test: it reads the format information
// (both copies), removes the mask, collects the codewords in placement order, separates the blocks, checks
// every block's Reed-Solomon syndromes and parses byte and alphanumeric segments. It corrects nothing: a
// single wrong module fails the read. Versions 1 to 6 (what short links need).
#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dialogs_test::qr {

// Modules row by row, true for dark.
struct Matrix {
    int size = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

struct Reading {
    int version = 0;
    char level = '?';  // 'L', 'M', 'Q' or 'H'
    int mask = -1;
    std::vector<std::uint8_t> codewords;  // as placed (interleaved), data then error correction
    QByteArray text;                      // the segments' bytes
    QString failure;                      // empty when the code read cleanly
};

namespace detail {

inline int formatBits(int levelBits, int mask) {
    const int data = levelBits << 3 | mask;
    int rem = data;
    for (int i = 0; i < 10; ++i)
        rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return (data << 10 | (rem & 0x3ff)) ^ 0x5412;
}

inline std::vector<int> alignmentCentres(int version) {
    if (version == 1) return {};
    const int count = version / 7 + 2;
    const int size = 17 + 4 * version;
    const int step = (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    std::vector<int> centres(static_cast<std::size_t>(count));
    centres[0] = 6;
    for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step)
        centres[static_cast<std::size_t>(i)] = pos;
    return centres;
}

inline std::vector<bool> functionModules(int version) {
    const int size = 17 + 4 * version;
    std::vector<bool> used(static_cast<std::size_t>(size * size));
    const auto mark = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (x >= 0 && y >= 0 && x < size && y < size)
                    used[static_cast<std::size_t>(y * size + x)] = true;
    };
    mark(0, 0, 9, 9);         // finder, separator and format information
    mark(size - 8, 0, 8, 9);  // the same at the top right
    mark(0, size - 8, 9, 8);  // and at the bottom left, with the dark module
    mark(6, 0, 1, size);      // timing
    mark(0, 6, size, 1);
    const std::vector<int> centres = alignmentCentres(version);
    for (std::size_t i = 0; i < centres.size(); ++i) {
        for (std::size_t j = 0; j < centres.size(); ++j) {
            const bool corner = (i == 0 && j == 0) || (i == 0 && j + 1 == centres.size()) ||
                                (i + 1 == centres.size() && j == 0);
            if (!corner) mark(centres[i] - 2, centres[j] - 2, 5, 5);
        }
    }
    return used;
}

inline bool masked(int mask, int x, int y) {
    switch (mask) {
        case 0:
            return (x + y) % 2 == 0;
        case 1:
            return y % 2 == 0;
        case 2:
            return x % 3 == 0;
        case 3:
            return (x + y) % 3 == 0;
        case 4:
            return (x / 3 + y / 2) % 2 == 0;
        case 5:
            return x * y % 2 + x * y % 3 == 0;
        case 6:
            return (x * y % 2 + x * y % 3) % 2 == 0;
        default:
            return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

inline std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b) {
    int product = 0;
    for (int i = 7; i >= 0; --i) {
        product = (product << 1) ^ ((product >> 7) * 0x11d);
        if ((b >> i) & 1) product ^= a;
    }
    return static_cast<std::uint8_t>(product);
}

// True when every syndrome c(a^i), i < ecLength, is zero (the first codeword is the highest power).
inline bool syndromesVanish(const std::vector<std::uint8_t>& block, int ecLength) {
    std::uint8_t root = 1;
    for (int i = 0; i < ecLength; ++i) {
        std::uint8_t value = 0;
        for (const std::uint8_t c : block)
            value = static_cast<std::uint8_t>(gfMultiply(value, root) ^ c);
        if (value != 0) return false;
        root = gfMultiply(root, 2);
    }
    return true;
}

}  // namespace detail

// Reads a module matrix.
inline Reading read(const Matrix& m) {
    Reading r;
    if ((m.size - 17) % 4 != 0 || m.size < 21) {
        r.failure = QStringLiteral("not a QR size: %1").arg(m.size);
        return r;
    }
    r.version = (m.size - 17) / 4;
    if (r.version > 6) {
        r.failure = QStringLiteral("version %1 is beyond this reader").arg(r.version);
        return r;
    }
    const int size = m.size;
    // Format information: the copy around the top-left finder, then the one split over the other two.
    int first = 0;
    int second = 0;
    const auto bit = [&m](int x, int y) { return m.at(x, y) ? 1 : 0; };
    for (int i = 0; i <= 5; ++i)
        first |= bit(8, i) << i;
    first |= bit(8, 7) << 6 | bit(8, 8) << 7 | bit(7, 8) << 8;
    for (int i = 9; i < 15; ++i)
        first |= bit(14 - i, 8) << i;
    for (int i = 0; i < 8; ++i)
        second |= bit(size - 1 - i, 8) << i;
    for (int i = 8; i < 15; ++i)
        second |= bit(8, size - 15 + i) << i;
    if (!m.at(8, size - 8)) r.failure = QStringLiteral("the dark module is light");
    static constexpr std::array<char, 4> kLevels{'M', 'L', 'H', 'Q'};  // by the two level bits
    for (int levelBits = 0; levelBits < 4; ++levelBits)
        for (int mask = 0; mask < 8; ++mask)
            if (detail::formatBits(levelBits, mask) == first) {
                r.level = kLevels[static_cast<std::size_t>(levelBits)];
                r.mask = mask;
            }
    if (r.mask < 0) {
        r.failure = QStringLiteral("unreadable format information");
        return r;
    }
    if (second != first) {
        r.failure = QStringLiteral("the two copies of the format information differ");
        return r;
    }

    // The codewords, two columns at a time from the right, up and down in turn, skipping the timing column.
    const std::vector<bool> function = detail::functionModules(r.version);
    std::vector<bool> bits;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        const bool upward = ((right + 1) & 2) == 0;
        for (int vert = 0; vert < size; ++vert) {
            const int y = upward ? size - 1 - vert : vert;
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                if (function[static_cast<std::size_t>(y * size + x)]) continue;
                bits.push_back(m.at(x, y) != detail::masked(r.mask, x, y));
            }
        }
    }
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t b = 0; b < 8; ++b)
            byte = static_cast<std::uint8_t>(byte << 1 | (bits[i + b] ? 1 : 0));
        r.codewords.push_back(byte);
    }

    // Blocks: error-correction codewords per block and block count, by version and level (L, M, Q, H).
    static constexpr int kEc[6][4] = {{7, 10, 13, 17},  {10, 16, 22, 28}, {15, 26, 18, 22},
                                      {20, 18, 26, 16}, {26, 24, 18, 22}, {18, 16, 24, 28}};
    static constexpr int kBlocks[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 2, 2},
                                          {1, 2, 2, 4}, {1, 2, 4, 4}, {2, 4, 4, 4}};
    const int levelIndex = r.level == 'L' ? 0 : r.level == 'M' ? 1 : r.level == 'Q' ? 2 : 3;
    const int ecLength = kEc[r.version - 1][levelIndex];
    const int blockCount = kBlocks[r.version - 1][levelIndex];
    const int total = static_cast<int>(r.codewords.size());
    const int shortBlocks = blockCount - total % blockCount;
    const int shortLength = total / blockCount;
    std::vector<std::vector<std::uint8_t>> blocks(static_cast<std::size_t>(blockCount));
    // Data codewords interleaved across the blocks (short blocks end one earlier), then the error correction.
    std::size_t next = 0;
    for (int i = 0; i < shortLength - ecLength + 1; ++i)
        for (int b = 0; b < blockCount; ++b)
            if (i < shortLength - ecLength || b >= shortBlocks)
                blocks[static_cast<std::size_t>(b)].push_back(r.codewords[next++]);
    std::vector<std::uint8_t> data;
    for (const auto& block : blocks)
        data.insert(data.end(), block.begin(), block.end());
    for (int i = 0; i < ecLength; ++i)
        for (int b = 0; b < blockCount; ++b)
            blocks[static_cast<std::size_t>(b)].push_back(r.codewords[next++]);
    for (const auto& block : blocks)
        if (!detail::syndromesVanish(block, ecLength)) {
            r.failure = QStringLiteral("a block fails its error correction");
            return r;
        }

    // Segments: 4-bit mode, a count, the content; mode 0 ends.
    std::size_t at = 0;
    const auto take = [&data, &at](int count) -> std::optional<int> {
        int value = 0;
        for (int i = 0; i < count; ++i, ++at) {
            if (at >= data.size() * 8) return std::nullopt;
            value = value << 1 | ((data[at / 8] >> (7 - at % 8)) & 1);
        }
        return value;
    };
    static const char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    while (at + 4 <= data.size() * 8) {
        const int mode = *take(4);
        if (mode == 0) break;
        if (mode == 4) {
            const std::optional<int> count = take(8);
            for (int i = 0; count && i < *count; ++i) {
                const std::optional<int> byte = take(8);
                if (!byte) break;
                r.text.append(static_cast<char>(*byte));
            }
        } else if (mode == 2) {
            const std::optional<int> count = take(9);
            for (int i = 0; count && i < *count; i += 2) {
                const std::optional<int> pair = take(*count - i >= 2 ? 11 : 6);
                if (!pair) break;
                if (*count - i >= 2) r.text.append(kAlphanumeric[*pair / 45]);
                r.text.append(kAlphanumeric[*count - i >= 2 ? *pair % 45 : *pair]);
            }
        } else {
            r.failure = QStringLiteral("an unexpected segment mode %1").arg(mode);
            return r;
        }
    }
    return r;
}

// Samples the modules of a code painted dark on light in an image: the code's extent is where the dark
// pixels are, the module the width of the top-left finder's first row over seven. Answers none when the
// picture shows no square code of whole-pixel modules.
inline std::optional<Matrix> sample(const QImage& image, const QRect& area) {
    const auto darkAt = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    int left = area.right();
    int top = area.bottom();
    int right = area.left();
    int bottom = area.top();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (darkAt(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left || right - left != bottom - top) return std::nullopt;
    int run = 0;
    while (left + run <= right && darkAt(left + run, top))
        ++run;
    if (run % 7 != 0) return std::nullopt;
    const int module = run / 7;
    const int extent = right - left + 1;
    if (extent % module != 0) return std::nullopt;
    Matrix m;
    m.size = extent / module;
    m.dark.resize(static_cast<std::size_t>(m.size * m.size));
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            m.dark[static_cast<std::size_t>(y * m.size + x)] =
                darkAt(left + x * module + module / 2, top + y * module + module / 2);
    return m;
}

}  // namespace dialogs_test::qr
