#pragma once

#include <cstdint>

#include "graphics/ref_count_interface.h"

// Reference-counted byte buffer; create it as RefCountedObject<NBBuffer>. Owns its block; the size is
// already rounded up with AlignSize.
class NBBuffer : public RefCountInterface {
  public:
    NBBuffer() = default;
    explicit NBBuffer(uint64_t n);
    ~NBBuffer() override;

    NBBuffer(const NBBuffer&) = delete;
    NBBuffer& operator=(const NBBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};
