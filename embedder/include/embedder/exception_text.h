#pragma once

#include <exception>
#include <string>

namespace embedder {

// The text of a caught failure: what() of a std::exception, "unknown error" for anything else. For the log
// lines and error boxes of coroutines that keep a failure to report it after their teardown.
inline std::string exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace embedder
