#pragma once

#include <array>
#include <string_view>

namespace host {

// The host-service channel's name, spelled as the UI spells it.
inline constexpr std::string_view kHostChannelName = "KivoEmbeded";

// The methods of the host-service channel in the order the dispatcher compares them. The UI's client must
// agree on every name; the method table holds exactly one row for each.
inline constexpr std::array<std::string_view, 48> kHostMethods = {
    "getFamilyNames",               // 1
    "getCharSet",                   // 2
    "readThumbnail",                // 3
    "parseMediaInfo",               // 4
    "createAudioDecoder",           // 5
    "createVideoDecoder",           // 6
    "destroyDecoder",               // 7
    "readAudioSamples",             // 8
    "readVideoFrame",               // 9
    "createMediaWriter",            // 10
    "destroyMediaWriter",           // 11
    "mediaWriterPushAudioPacket",   // 12
    "mediaWriterPushVideoPacket",   // 13
    "createLottieDecoder",          // 14
    "destroyLottieDecoder",         // 15
    "readLottieSize",               // 16
    "readLottieDuration",           // 17
    "readLottieFrame",              // 18
    "createAudioPlayer",            // 19
    "destroyAudioPlayer",           // 20
    "audioPlayerStart",             // 21
    "audioPlayerStop",              // 22
    "audioPlayerWriteBuffer",       // 23
    "audioPlayerGetProgress",       // 24
    "audioPlayerGetBufferSamples",  // 25
    "createVideoEncoder",           // 26
    "destroyVideoEncoder",          // 27
    "videoEncoderGetSps",           // 28
    "videoEncoderGetPps",           // 29
    "videoEncoderSetWriter",        // 30
    "videoEncoderFlush",            // 31
    "videoEncoderSendNV12Frame",    // 32
    "createAudioEncoder",           // 33
    "destroyAudioEncoder",          // 34
    "audioEncoderGetExtraData",     // 35
    "audioEncoderSetWriter",        // 36
    "audioEncoderSendS16Samples",   // 37
    "audioEncoderFlush",            // 38
    "showFileInExplorer",           // 39
    "saveFileBookmark",             // 40
    "writeLog",                     // 41
    "startAudioDeviceEnumerator",   // 42
    "createAudioRecorder",          // 43
    "destroyAudioRecorder",         // 44
    "audioRecorderStart",           // 45
    "audioRecorderStop",            // 46
    "audioRecorderGetProgress",     // 47
    "ffmpegPath",                   // 48
};

// The events the host sends to the UI on the same channel; the host ignores their answers.
inline constexpr std::string_view kEventDeviceListChanged = "onDeviceListChanged";
inline constexpr std::string_view kEventDefaultInputDeviceChanged = "onDefaultInputDeviceChanged";
inline constexpr std::string_view kEventDefaultOutputDeviceChanged = "onDefaultOutputDeviceChanged";

}  // namespace host
