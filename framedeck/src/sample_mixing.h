#pragma once

#include <cstdint>

#include "ff_codes.h"
#include "framedeck_api.h"

// The library's sample-format index for mixing and peak measurement.
enum SDL_AudioFormat : int {
    kMixU8 = 0,  // unsigned 8-bit, silence at 128
    kMixS8 = 1,
    kMixS16LE = 2,
    kMixS16BE = 3,
    kMixU16LE = 4,
    kMixU16BE = 5,
    kMixS32LE = 6,
    kMixS32BE = 7,
    kMixF32LE = 8,
    kMixF32BE = 9,
};

// Mixes `len` bytes of `src` into `dst` in place with saturation; `volume` 128 leaves the source
// unchanged, 0 returns at once. Float samples are limited to the largest finite float, not to 1.0.
FRAMEDECK_API void SDL_MixAudioFormat(uint8_t* dst, const uint8_t* src, SDL_AudioFormat format, uint32_t len,
                                      int volume);

// scale x (peak / full scale) of `len` bytes of samples, truncated. The float full scale is the largest
// finite float, so samples in -1..1 measure 0. Unsigned 16-bit formats measure 0.
FRAMEDECK_API uint32_t Audio_Volume_Peak(SDL_AudioFormat format, const uint8_t* data, uint32_t len,
                                         int scale);

namespace ff {

// U8 -> 0, S16 -> 2, S32 -> 6, FLT -> 8; anything else logs an error and gives 0.
FRAMEDECK_API SDL_AudioFormat get_sdl_audio_fmt(SampleFormat format);

}  // namespace ff
