#pragma once

#include <cstdint>
#include <memory>

class GsDevice;
class GsTexture;

// Screen capture through an engine duplicator. No backend makes duplicators, so Dup answers -1 and the
// object reports the defaults (offered; nothing in the system creates one).
class GsScreenDup {
  public:
    GsScreenDup(const char* source, GsDevice* device = nullptr);
    ~GsScreenDup();

    GsScreenDup(const GsScreenDup&) = delete;
    GsScreenDup& operator=(const GsScreenDup&) = delete;

    // -1 without duplicator.
    int32_t Dup();
    GsTexture* last_frame() const { return last_frame_.get(); }
    bool is_hdr() const { return false; }
    uint32_t sdr_white_level() const { return 80; }

  private:
    void* duplicator_ = nullptr;  // always null: the engine answers CreateDuplicator with null
    std::unique_ptr<GsTexture> last_frame_;
};
