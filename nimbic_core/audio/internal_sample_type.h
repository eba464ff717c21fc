#pragma once

#include <cstdint>

#include "audio/nb_audio_types.h"

// Sample type inside the threaded mixer.
enum class InternalSampleType : int {
    kFloat = 0,  // 32-bit float, nominal range -1..1
    kS16 = 1,    // signed 16-bit
};

// 0 is float; every other public value is signed 16-bit.
inline InternalSampleType ToInternalType(NbMixSampleType type) {
    return static_cast<int>(type) == 0 ? InternalSampleType::kFloat : InternalSampleType::kS16;
}

inline uint32_t SampleBytes(InternalSampleType type) {
    return type == InternalSampleType::kFloat ? 4 : 2;
}
