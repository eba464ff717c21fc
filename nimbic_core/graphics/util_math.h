#pragma once

#include <cstdint>

// a x b / c without overflowing in a x b as long as b x (a mod c) fits in 64 bits.
inline uint64_t util_mul_div64(uint64_t a, uint64_t b, uint64_t c) {
    return b * (a / c) + b * (a % c) / c;
}

// Every picture buffer of the media core is a multiple of 64 bytes.
inline uint64_t AlignSize(uint64_t n) {
    return (n + 63) & ~uint64_t{63};
}
