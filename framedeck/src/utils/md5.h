#pragma once

#include <cstdint>
#include <string>

#include "framedeck_api.h"

namespace kivo {

// MD5 digest as RFC 1321 defines it.
class FRAMEDECK_API md5 {
  public:
    md5() { Init(); }

    void Init();
    // Adds `length` bytes (one call digests less than 4 GiB).
    void Update(const unsigned char* input, uint32_t length);
    // Pads, appends the bit count and writes `digest`; then clears the state, count and buffer.
    void Finalize();
    const unsigned char* digest() const { return digest_; }

    static void Transform(uint32_t state[4], const unsigned char block[64]);
    // Little-endian conversion between words and bytes; `length` counts bytes.
    static void Encode(unsigned char* output, const uint32_t* input, uint32_t length);
    static void Decode(uint32_t* output, const unsigned char* input, uint32_t length);

  private:
    uint32_t state_[4];
    uint32_t count_[2];  // bits, modulo 2^64, low word first
    unsigned char buffer_[64];
    unsigned char digest_[16] = {};
};

// Digest texts are 32 lower-case hexadecimal characters, allocated with malloc; the caller frees them.
FRAMEDECK_API char* PrintMD5(const unsigned char digest[16]);
FRAMEDECK_API char* MD5String(const char* text);
FRAMEDECK_API char* MD5BinData(const void* data, uint32_t length);
// Null when the file cannot be opened (the path is trimmed as by fs::kivo_fopen).
FRAMEDECK_API char* MD5File(const char* path);
// In place: keeps the 9th to the 24th character of a 32-character digest text.
FRAMEDECK_API char* MD5_32_to_16(char* hex);
// As PrintMD5 and MD5String with every digest byte ANDed with 0xFC before printing.
FRAMEDECK_API char* PrintMD5Masked(const unsigned char digest[16]);
FRAMEDECK_API char* MD5StringMasked(const char* text);

}  // namespace kivo

namespace fs {

// MD5 of "<normalised path>_<size>_<mtime seconds>", or of "<normalised path>_0_0" when stat fails.
FRAMEDECK_API std::string file_unique_id(const char* path);

}  // namespace fs
