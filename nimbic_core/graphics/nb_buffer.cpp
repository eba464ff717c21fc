/*
 * Allocates the rounded-up size without throwing; after size zero or a failed allocation, data
 * stays null and size 0.
 */
#include "graphics/nb_buffer.h"

#include <new>

#include "graphics/util_math.h"

NBBuffer::NBBuffer(uint64_t n) {
    const uint64_t size = AlignSize(n);
    if (size == 0) return;
    data_ = new (std::nothrow) uint8_t[size];
    if (data_) size_ = size;
}

NBBuffer::~NBBuffer() {
    delete[] data_;
}
