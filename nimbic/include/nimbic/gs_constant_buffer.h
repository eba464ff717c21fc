#pragma once

#include <cstdint>

#include "nimbic/address.h"

namespace nimbic {

// Holds one reference to a media core constant buffer. There is no destroy: the destructor releases it.
// Move-only; confined to its thread.
class GsConstantBuffer {
  public:
    // Holds nothing (handle 0) above the device's largest uniform block.
    static GsConstantBuffer create(std::uint32_t size);
    explicit GsConstantBuffer(std::int64_t handle) noexcept : handle_(handle) {}
    GsConstantBuffer(GsConstantBuffer&& other) noexcept;
    GsConstantBuffer& operator=(GsConstantBuffer&& other) noexcept;
    GsConstantBuffer(const GsConstantBuffer&) = delete;
    GsConstantBuffer& operator=(const GsConstantBuffer&) = delete;
    ~GsConstantBuffer();

    std::int64_t handle() const noexcept { return handle_; }

    // Copies size bytes from data into the buffer from offset 0 (at most the buffer's size).
    void update(Address data, std::uint32_t size) const;

  private:
    void release() noexcept;

    std::int64_t handle_ = 0;
};

}  // namespace nimbic
