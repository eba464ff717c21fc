#pragma once

#include <exception>
#include <string>
#include <utility>

#include "embedder/log.h"

namespace nimbic::detail {

// Runs a call that must not throw out of where it runs (a destructor, a callback from the media core) and
// logs what it throws under `where`.
template <typename F>
void guardedCall(const char* where, F&& call) noexcept {
    try {
        std::forward<F>(call)();
    } catch (const std::exception& error) {
        embedder::logMessage(embedder::LogLevel::Error,
                             std::string("nimbic: ") + where + ": " + error.what());
    } catch (...) {
        embedder::logMessage(embedder::LogLevel::Error,
                             std::string("nimbic: ") + where + ": unknown exception");
    }
}

}  // namespace nimbic::detail
