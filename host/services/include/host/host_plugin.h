#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "embedder/event_loop.h"
#include "embedder/method_channel.h"
#include "embedder/plugin_registrar.h"
#include "embedder/value.h"
#include "host/handle_registry.h"
#include "host/host_log.h"
#include "host/method_table.h"
#include "host/process_memory.h"

namespace host {

class FileRevealer;
class AudioEncoderHandler;
class DesktopRows;
class DeviceRows;
class FontRows;
class LogRows;
class LottieRows;
class MediaRows;
class PlayerRows;
class RecorderRows;
class VideoEncoderRows;
class WriterRows;

// What the host's services are given when the plug-in starts.
struct HostOptions {
    HostLogOptions log;
    // The PATH-style folder list in which "ffmpegPath" looks for the ffmpeg program.
    std::string searchPath;
    // Shows files in the file manager for "showFileInExplorer"; null opens nothing. Must outlive the plug-in.
    FileRevealer* revealer = nullptr;
    // libx264's frame threads per four cores the process may run on (at least one); each frame thread holds
    // 16-22 MiB at 1080p.
    int videoEncodeThreadsPerFourCores = kHostVideoEncodeThreadsPerFourCores;
};

// The host-service plug-in: the channel "KivoEmbeded", its method table and the services behind it.
// Every call runs on the engine's platform thread, in arrival order; each row answers exactly once (workers
// answer later through their copy of the result). The channel's handler owns the plug-in together with the
// caller of registerWith, so the plug-in lives while a call may still reach it, whichever goes first.
//
// A service family adds its rows in its own *_rows file (see rows/); the plug-in makes each family once and
// lets it add its rows to the table (host_plugin.cpp, the one place that lists them).
class HostPlugin : public std::enable_shared_from_this<HostPlugin> {
  public:
    // Host start-up, GUI thread, before any other plug-in: creates the channel on the registrar's messenger,
    // makes the plug-in, installs it as the channel's handler and sets up logging. platformLoop: the loop the
    // registrar's messenger runs handlers on (the engine's platform thread); events leave from it.
    static std::shared_ptr<HostPlugin> registerWith(embedder::PluginRegistrar& registrar,
                                                    std::shared_ptr<embedder::EventLoop> platformLoop,
                                                    HostOptions options);
    ~HostPlugin();
    HostPlugin(const HostPlugin&) = delete;
    HostPlugin& operator=(const HostPlugin&) = delete;

    // Any thread: sends an event to the UI from the platform thread, in the order of these calls; the host
    // ignores any answer. Dropped once the plug-in or the platform thread has ended.
    void sendEvent(std::string_view method, embedder::Value argument) const;

    const MethodTable& methods() const { return table_; }
    HostLog& log() { return log_; }
    HandleRegistry& handles() { return handles_; }

  private:
    HostPlugin(const embedder::Messenger& messenger, std::shared_ptr<embedder::EventLoop> platformLoop,
               HostOptions options);
    void handle(const embedder::MethodCall& call, embedder::MethodResult result) const;

    embedder::MethodChannel channel_;  // its messenger belongs to the engine; used on the platform thread
    const std::shared_ptr<embedder::EventLoop> platformLoop_;
    HostLog log_;
    HandleRegistry handles_;  // ids of the live host objects of every family

    // Service families; declared after what they use, destroyed before it.
    std::unique_ptr<FontRows> fontRows_;
    std::unique_ptr<MediaRows> mediaRows_;
    std::unique_ptr<WriterRows> writerRows_;
    std::unique_ptr<LottieRows> lottieRows_;
    std::unique_ptr<PlayerRows> playerRows_;
    std::unique_ptr<VideoEncoderRows> videoEncoderRows_;
    std::unique_ptr<AudioEncoderHandler> audioEncoderRows_;
    std::unique_ptr<DesktopRows> desktopRows_;
    std::unique_ptr<LogRows> logRows_;
    std::unique_ptr<DeviceRows> deviceRows_;
    std::unique_ptr<RecorderRows> recorderRows_;

    MethodTable table_;  // filled in the constructor, read-only afterwards
};

}  // namespace host
