// Records the default input into the file named by its one argument until it is killed. Writes the line
// "recording" to descriptor 3 (and standard output) once the recording runs; prints the reason and exits 1
// when it does not start.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "audio/pulse_connection.h"
#include "audio/wav_recorder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_recorder_child FILE.wav\n");
        return 2;
    }
    auto pulse = std::make_shared<host::PulseConnection>("Cutloom recorder test");
    host::WavRecorder recorder(pulse);
    if (std::optional<std::string> failure = recorder.start(argv[1])) {
        std::printf("failed: %s\n", failure->c_str());
        return 1;
    }
    dprintf(3, "recording\n");
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
