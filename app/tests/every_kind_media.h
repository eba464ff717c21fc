// The media of a project with every slice kind, made at test time: a clip with sound, a picture, a GIF, a
// song, a voice and a Lottie sticker, in the given folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "clients_tools.h"

namespace slicetest {

struct EveryKindMedia {
    std::string clipSeconds;   // clip.mp4, 64x48 at 30 fps with a 440 Hz tone
    std::string gifSeconds;    // lights.gif, 32x32 at 10 fps
    int stickerFrames;         // square.json, 32x32 at 30 fps
    std::string voiceSeconds;  // voice.wav, 330 Hz
    std::string voiceRate;
    std::string voiceChannels;
};

inline bool makeEveryKindMedia(const std::filesystem::path& dir, const EveryKindMedia& media) {
    using clients_test::ffmpeg;
    const std::string frames = std::to_string(media.stickerFrames);
    std::ofstream(dir / "square.json")
        << R"({"v":"5.5.2","fr":30,"ip":0,"op":)" << frames << R"(,"w":32,"h":32,"layers":[{"ty":4,"ind":1,)"
        << R"("ip":0,"op":)" << frames
        << R"(,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},)"
           R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,)"
           R"("s":{"a":0,"k":[32,32]},"p":{"a":0,"k":[16,16]},"r":{"a":0,"k":0}},)"
           R"({"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100}}]}]})";
    return ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=" + media.clipSeconds, "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=" + media.clipSeconds, "-c:v", "libx264",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest",
                   (dir / "clip.mp4").string()}) &&
           ffmpeg({"-f", "lavfi", "-i", "testsrc=s=40x30:d=1", "-frames:v", "1",
                   (dir / "still.png").string()}) &&
           ffmpeg({"-f", "lavfi", "-i", "testsrc=s=32x32:r=10:d=" + media.gifSeconds, "-pix_fmt", "rgb8",
                   (dir / "lights.gif").string()}) &&
           ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=3", "-ac", "2",
                   (dir / "song.wav").string()}) &&
           ffmpeg({"-f", "lavfi", "-i",
                   "sine=frequency=330:sample_rate=" + media.voiceRate + ":duration=" + media.voiceSeconds,
                   "-ac", media.voiceChannels, (dir / "voice.wav").string()});
}

}  // namespace slicetest
