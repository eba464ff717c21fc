#pragma once

// The real host services in-process on the GUI thread's Qt loop, as the program registers them, with the
// GUI thread's host-service client installed: host events (the device lists) reach the GUI thread's
// enumerator while the test runs the Qt event loop.
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "embedder/qt/qt_embedding.h"
#include "embeded_plugin/embeded_platform.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"

namespace dialogs_test {

class EmbeddedHost {
  public:
    EmbeddedHost() {
        host::HostOptions options;
        options.log.directory = logs_.path().toStdString();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        const char* path = std::getenv("PATH");
        options.searchPath = path != nullptr ? path : "";
        plugin_ = host::HostPlugin::registerWith(
            embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
            embedding_.engine().platformLoop(), std::move(options));
        // As start-up does: the client, then its handler of host events.
        cutloom::EmbededPlatform::install(embedding_.engine().uiMessenger()).ensureInitialized();
    }
    ~EmbeddedHost() { cutloom::EmbededPlatform::uninstall(); }
    EmbeddedHost(const EmbeddedHost&) = delete;
    EmbeddedHost& operator=(const EmbeddedHost&) = delete;

  private:
    QTemporaryDir logs_;
    embedder::QtEmbedding embedding_;
    std::shared_ptr<host::HostPlugin> plugin_;
};

}  // namespace dialogs_test
