#pragma once

// The common end of a benchmark program that needs the media core's graphics device: the device made on the
// calling thread (which stays the render thread), then every benchmark run. The caller makes its toolkit
// application first when it needs one.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"

namespace bench_support {

inline int runGraphicsBenchmarks(int argc, char** argv) {
    nimbic::NimbicCore::ensureInitialized();
    if (!nimbic::GsDevice::createGsDevice()) {
        std::fprintf(stderr, "no graphics device (no EGL desktop OpenGL 3.2 context) here\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
