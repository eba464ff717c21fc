#pragma once

// Shared pieces of the binding tests: running a body on a thread of its own, and where a symbol was loaded
// from.

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace nimbictest {

// Runs body on a fresh thread (its own, fresh binding state) and rethrows its failure here.
inline void onThread(const std::function<void()>& body) {
    std::exception_ptr failure;
    std::thread([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure) std::rethrow_exception(failure);
}

// The file a loaded symbol comes from.
inline std::string fileOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::canonical(info.dli_fname).string();
}

}  // namespace nimbictest
