#pragma once

// FFmpeg's frame-threaded decoders and buffer pools synchronise through atomics inside the FFmpeg
// libraries, which TSan does not see (they are not instrumented), so every decoded frame freed on our
// thread shows up as a race with the decoder thread that allocated it. These suppressions name FFmpeg's
// libraries only, never our code. Included once per test program.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavformat.so\n"
           "race:libavfilter.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n";
}
#endif
