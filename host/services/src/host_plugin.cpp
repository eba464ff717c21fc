/*
 * Connects the host's method channel to the families of call handlers. Registration builds the
 * plug-in and installs its call handler; the constructor creates each family with the objects it
 * shares with others and lets it add its rows to one table. Calls go from the channel through that
 * table to a row, while events go the other way, posted to the platform loop and sent over the
 * same channel.
 */
#include "host/host_plugin.h"

#include "audio/pulse_connection.h"
#include "rows/audio_encoder_handler.h"
#include "rows/desktop_rows.h"
#include "rows/device_rows.h"
#include "rows/font_rows.h"
#include "rows/log_rows.h"
#include "rows/lottie_rows.h"
#include "rows/media_rows.h"
#include "rows/player_rows.h"
#include "rows/recorder_rows.h"
#include "rows/video_encoder_rows.h"
#include "rows/writer_rows.h"

namespace host {

std::shared_ptr<HostPlugin> HostPlugin::registerWith(embedder::PluginRegistrar& registrar,
                                                     std::shared_ptr<embedder::EventLoop> platformLoop,
                                                     HostOptions options) {
    // A shared_ptr must own the plug-in before weak_from_this in sendEvent can find it; an event
    // sent during construction would be dropped.
    std::shared_ptr<HostPlugin> plugin(
        new HostPlugin(registrar.messenger(), std::move(platformLoop), std::move(options)));
    // The handler holds a strong reference, so the plug-in lives at least as long as the handler
    // does, even if the caller drops the returned pointer.
    plugin->channel_.setMethodCallHandler(
        [plugin](const embedder::MethodCall& call, embedder::MethodResult result) {
            plugin->handle(call, std::move(result));
        });
    return plugin;
}

HostPlugin::HostPlugin(const embedder::Messenger& messenger,
                       std::shared_ptr<embedder::EventLoop> platformLoop, HostOptions options)
    : channel_(messenger, std::string(kHostChannelName)),
      platformLoop_(std::move(platformLoop)),
      log_(std::move(options.log)) {
    // Each family once, with what it needs; the table keeps the dispatcher's order whatever the order here.
    fontRows_ = std::make_unique<FontRows>();
    mediaRows_ = std::make_unique<MediaRows>(handles_);
    // Must come before both encoder families, which are given its writer.
    writerRows_ = std::make_unique<WriterRows>(handles_);
    lottieRows_ = std::make_unique<LottieRows>(handles_);
    auto sound = std::make_shared<PulseConnection>("Cutloom");  // playback, recording and devices share it
    playerRows_ = std::make_unique<PlayerRows>(handles_, sound);
    videoEncoderRows_ = std::make_unique<VideoEncoderRows>(handles_, writerRows_->writer(),
                                                           options.videoEncodeThreadsPerFourCores);
    audioEncoderRows_ = std::make_unique<AudioEncoderHandler>(handles_, writerRows_->writer());
    desktopRows_ = std::make_unique<DesktopRows>(options.revealer, std::move(options.searchPath));
    logRows_ = std::make_unique<LogRows>(log_);
    // Must come before the recorder family, which takes its manager. The callback holds a bare
    // this, so it must not be called once the plug-in is destroyed.
    deviceRows_ = std::make_unique<DeviceRows>(
        sound,
        [this](std::string_view event, const embedder::Value& argument) { sendEvent(event, argument); });
    recorderRows_ = std::make_unique<RecorderRows>(sound, deviceRows_->manager());

    fontRows_->addRows(table_);
    mediaRows_->addRows(table_);
    writerRows_->addRows(table_);
    lottieRows_->addRows(table_);
    playerRows_->addRows(table_);
    videoEncoderRows_->addRows(table_);
    audioEncoderRows_->addRows(table_);
    desktopRows_->addRows(table_);
    logRows_->addRows(table_);
    deviceRows_->addRows(table_);
    recorderRows_->addRows(table_);
}

HostPlugin::~HostPlugin() = default;

void HostPlugin::handle(const embedder::MethodCall& call, embedder::MethodResult result) const {
    table_.dispatch(call, std::move(result));
}

void HostPlugin::sendEvent(std::string_view method, embedder::Value argument) const {
    // Calling thread (a service's own thread) -> platform thread: the event carries copies only and finds the
    // plug-in again there; nothing is sent once it is gone.
    platformLoop_->post(
        [self = weak_from_this(), method = std::string(method), argument = std::move(argument)]() mutable {
            // The locked pointer keeps the plug-in, and so its channel, alive until the call
            // returns.
            if (std::shared_ptr<const HostPlugin> plugin = self.lock())
                plugin->channel_.invokeMethod(std::move(method), std::move(argument));
        });
}

}  // namespace host
