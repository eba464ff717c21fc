#pragma once

#include <malloc.h>
#include <sys/prctl.h>

namespace host {

// The editor process's memory policy, set at the start of main before any thread runs.
//
// glibc gives each thread that meets a busy arena a new one, up to eight per core, and every arena keeps the
// memory freed into it: with the decoders', encoder's and rasteriser's threads an export spread its pictures
// over dozens of arenas (~12 MiB more at its peak than with two). The large pictures are pooled by their
// owners, so two arenas are not contended.
//
// libx264 asks for transparent huge pages for its large buffers and rounds each up to 2 MiB, so a 1080p
// export held ~40 MiB of untouched page remainders; without huge pages the export takes the same time (it
// waits on the compositor, not on libx264). Child processes inherit the setting.
inline void applyProcessMemoryPolicy() {
    constexpr int kArenas = 2;
    mallopt(M_ARENA_MAX, kArenas);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

// libx264's frame threads per four cores the host gives by default (HostOptions): a bare encode needs them to
// keep ffmpeg's pace.
constexpr int kHostVideoEncodeThreadsPerFourCores = 5;

// libx264's frame threads per four cores in the editor (HostOptions). Its every encode is an export, whose
// pictures the media core composes on these same cores; on a machine without a GPU that is slower than
// libx264 with a few threads, and an export took the same time with 3 to 10 threads on 8 cores while each
// thread held 16 MiB at 1080p.
constexpr int kEditorVideoEncodeThreadsPerFourCores = 3;

}  // namespace host
