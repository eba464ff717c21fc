#pragma once

#include <cstdint>
#include <string>

namespace nimbic {

// The media core's one graphics device and its frame steps.
class GsDevice {
  public:
    // Once, on the GUI thread, right after NimbicCore::ensureInitialized.
    static bool createGsDevice();
    // Registers a program for the whole device; a name already registered keeps its first program.
    static void addShader(const std::string& name, const std::string& vertexSource,
                          const std::string& fragmentSource);
    // The device lock (recursive): the GUI thread brackets each batch of scene changes with it.
    static void enterContext();
    static void leaveContext();
    // First and last graphics calls of the preview and export threads.
    static void initThreadContext();
    static void uninitThreadContext();
    // The filter step.
    static void handleFiler();
    // The output step gsDeviceOutputFrame(pts, 1); a started raw output's handler runs inside it.
    static void outputFrame(std::uint64_t pts);
};

}  // namespace nimbic
