#pragma once

// Public types of the threaded audio mixer's class interface (NbAudioMixer, NbAudioInput).

// Marks the two exported classes; exports.map lets their members out of libnimbic_export.so.
#define NB_AUDIO_CLASS_EXPORT __attribute__((visibility("default")))

// Sample type of a mixer or input: 0 float (32-bit, nominal -1..1); any other value means signed 16-bit.
enum NbMixSampleType : int {
    kNbMixSampleFloat = 0,
    kNbMixSampleS16 = 1,
};

// The most channels (planes) a mixer or an input carries.
constexpr unsigned kNbMixMaxChannels = 8;
