/*
 * Computes MD5 digests of memory, texts and files and returns them as hexadecimal text. A context
 * takes any number of Update calls, which pass full 64-byte blocks to Transform and keep the rest
 * in buffer_; Finalize then pads, writes digest_ and wipes the working state. The helpers below
 * run that sequence on a context of their own. Their text comes from malloc, so the caller frees
 * it, and it is null when memory runs out. file_unique_id builds on them to derive an id from a
 * file's path, size and modification time.
 */
#include "utils/md5.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils/fs_utils.h"

namespace kivo {

namespace {

// The first byte is a single set bit and the rest are zero. Finalize takes 1 to 64 bytes of it, so
// it must not be shorter.
const unsigned char kPadding[64] = {0x80};

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}
// `n` must stay within 1..31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// One step of a round: only `a` changes, to b + rotl(a + Fn(b, c, d) + x + ac, s), with sums
// wrapping at 32 bits. Taking Fn as a template argument lets the four rounds share this code.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a += Fn(b, c, d) + x + ac;
    a = rotl(a, s) + b;
}

// Writes two lowercase digits per byte, 32 in all plus the terminator. `mask` is applied to each
// byte first: with 0xFC, a7 prints as a4.
char* print_digest(const unsigned char digest[16], unsigned char mask) {
    char* out = static_cast<char*>(malloc(33));
    if (!out) return nullptr;
    // The size 3 covers two digits and a terminator, which the next pass overwrites.
    for (int i = 0; i < 16; ++i)
        snprintf(out + 2 * i, 3, "%02x", digest[i] & mask);
    out[32] = '\0';
    return out;
}

}  // namespace

// Must run before a context is used again after Finalize, which leaves the state at zero instead
// of these start values.
void md5::Init() {
    count_[0] = count_[1] = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    memset(buffer_, 0, sizeof(buffer_));
}

// Pieces may have any length: the digest depends only on the bytes in order, not on how they are
// split. A length of 0 never touches `input`.
void md5::Update(const unsigned char* input, uint32_t length) {
    // count_ holds the total in bits, low word first, so shifting by 3 and masking gives the
    // number of bytes waiting in buffer_ (0 to 63).
    uint32_t index = (count_[0] >> 3) & 0x3F;
    uint32_t add_bits = length << 3;
    count_[0] += add_bits;
    // A sum smaller than what was added means the low word wrapped, so one is carried. The next
    // line adds the top three bits of the length, which the shift by 3 pushed out.
    if (count_[0] < add_bits) ++count_[1];
    count_[1] += length >> 29;
    uint32_t part = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 100 new ones, part is 4: the buffer is completed and transformed,
    // input 4..67 is transformed directly, and the last 32 bytes go to the start of the buffer.
    if (length >= part) {
        memcpy(&buffer_[index], input, part);
        Transform(state_, buffer_);
        for (i = part; i + 63 < length; i += 64)
            Transform(state_, &input[i]);
        index = 0;
    }
    if (length > i) memcpy(&buffer_[index], &input[i], length - i);
}

void md5::Finalize() {
    unsigned char bits[8];
    // The length must be saved before padding, because the Update calls below count the padding
    // too.
    Encode(bits, count_, 8);
    uint32_t index = (count_[0] >> 3) & 0x3f;
    // Padding ends 8 bytes short of a block, leaving room for the length: 3 waiting bytes get 53,
    // while 56 get 64 and spill into a further block. At least one byte is added in either case.
    uint32_t pad_len = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, pad_len);
    Update(bits, 8);
    Encode(digest_, state_, 16);
    memset(state_, 0, sizeof(state_));
    memset(count_, 0, sizeof(count_));
    memset(buffer_, 0, sizeof(buffer_));
}

// Writes each word lowest byte first whatever the byte order of the machine: 0x67452301 becomes 01
// 23 45 67. `length` counts bytes and must be a multiple of 4.
void md5::Encode(unsigned char* output, const uint32_t* input, uint32_t length) {
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

// Inverse of Encode. The casts come before the shifts so that a high byte moved up by 24 does not
// land in the sign bit of an int.
void md5::Decode(uint32_t* output, const unsigned char* input, uint32_t length) {
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[i] = static_cast<uint32_t>(input[j]) | (static_cast<uint32_t>(input[j + 1]) << 8) |
                    (static_cast<uint32_t>(input[j + 2]) << 16) | (static_cast<uint32_t>(input[j + 3]) << 24);
    }
}

// Mixes one block into `state`. The arguments rotate from step to step, so a, d, c and b are
// updated in turn; each step uses the results of those before it and the order cannot change.
void md5::Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Decode(x, block, 64);

    // First round: the words are taken in order, 0 to 15.
    step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    step<F>(c, d, a, b, x[2], 17, 0x242070db);
    step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // Second round: the word index starts at 1 and advances by 5 modulo 16 (1, 6, 11, 0).
    step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    step<G>(d, a, b, c, x[10], 9, 0x02441453);
    step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Third round: starts at 5 and advances by 3 (5, 8, 11, 14, 1).
    step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Fourth round: starts at 0 and advances by 7 (0, 7, 14, 5).
    step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // Adding to the old state, rather than replacing it, chains this block to all earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    memset(x, 0, sizeof(x));
}

char* PrintMD5(const unsigned char digest[16]) {
    return print_digest(digest, 0xFF);
}

// Clears the two low bits of each byte, so the text differs from PrintMD5 wherever one of them was
// set.
char* PrintMD5Masked(const unsigned char digest[16]) {
    return print_digest(digest, 0xFC);
}

char* MD5BinData(const void* data, uint32_t length) {
    md5 context;
    context.Update(static_cast<const unsigned char*>(data), length);
    context.Finalize();
    return PrintMD5(context.digest());
}

char* MD5String(const char* text) {
    // A null text gives the digest of an empty one.
    if (!text) text = "";
    return MD5BinData(text, static_cast<uint32_t>(strlen(text)));
}

char* MD5StringMasked(const char* text) {
    if (!text) text = "";
    md5 context;
    context.Update(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(strlen(text)));
    context.Finalize();
    return PrintMD5Masked(context.digest());
}

char* MD5File(const char* path) {
    FILE* file = fs::kivo_fopen(path, "rb");
    if (!file) return nullptr;
    md5 context;
    // 10240 is 160 blocks of 64, so a full read into an empty buffer_ is transformed without
    // leaving a remainder.
    unsigned char block[10240];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), file)) > 0)
        context.Update(block, static_cast<uint32_t>(n));
    fclose(file);
    context.Finalize();
    return PrintMD5(context.digest());
}

// Keeps characters 8 to 23, the middle half of a 32-digit text, in place. A text under 24
// characters is returned unchanged, so a second call on the result does nothing.
char* MD5_32_to_16(char* hex) {
    if (!hex || strnlen(hex, 32) < 24) return hex;
    // Source and target share positions 8 to 15, which memcpy would not allow.
    memmove(hex, hex + 8, 16);
    hex[16] = '\0';
    return hex;
}

}  // namespace kivo

namespace fs {

// Hashes path, size and modification time, as in "/a/b_10_5", without reading the content. If
// kivo_file_stat returns false, both numbers are 0, so the id depends on the path alone.
std::string file_unique_id(const char* path) {
    std::string native = to_native_filepath(path ? path : "");
    struct stat st {};
    char id[511];
    if (kivo_file_stat(native.c_str(), &st)) {
        snprintf(id, sizeof(id), "%s_%lld_%lld", native.c_str(), static_cast<long long>(st.st_size),
                 static_cast<long long>(st.st_mtime));
    } else {
        snprintf(id, sizeof(id), "%s_0_0", native.c_str());
    }
    char* digest = kivo::MD5String(id);
    std::string out = digest ? digest : "";
    free(digest);
    return out;
}

}  // namespace fs
