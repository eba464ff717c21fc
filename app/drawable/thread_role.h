#pragma once

namespace cutloom {

// Whether the calling thread is the GUI thread, the one thread with the toolkit's text engine: UI start-up
// marks it once, every other thread (preview, export, workers) stays unmarked. Text slices read it to decide
// whether they may lay out text themselves. Per thread like every static the UI code keeps per thread, so
// marking never needs a lock and an export thread never sees the GUI thread's mark.
namespace detail {
inline bool& uiThreadFlag() {
    thread_local bool marked = false;
    return marked;
}
}  // namespace detail

inline void markUiThread() {
    detail::uiThreadFlag() = true;
}

inline bool isUiThread() {
    return detail::uiThreadFlag();
}

}  // namespace cutloom
