#pragma once

#include <QtGlobal>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "embedder/event_loop.h"
#include "embedder/task.h"

namespace cutloom {

// A slice's slot for one host decoder (video, audio, Lottie): filled by the first read that needs it and
// emptied when the slice closes it. Reads of one slice run concurrently (the project's refresh, a change's
// refresh, playback's audio blocks), so opening is shared: a read that finds an opening under way waits for
// it instead of opening a second decoder. A close wins over the reads that began before it: a decoder whose
// opening ends after a close is closed at once, and those reads get none, so no decoder outlives the close
// that was meant for it (the cursor left the slice while the host was still opening it).
//
// The state sits behind a shared pointer, so a read in flight finishes its steps even when the slice that
// owns the slot is gone meanwhile; the decoder then closes with the state, without waiting. On the owner's
// thread only (the UI thread, or an export thread for its own project).
template <typename Decoder>
class DecoderSlot {
  public:
    using Open = std::function<embedder::Task<Decoder>()>;

    DecoderSlot() = default;
    DecoderSlot(const DecoderSlot&) = delete;
    DecoderSlot& operator=(const DecoderSlot&) = delete;

    // The decoder in the slot, valid or not (one whose opening failed stays until the slot is closed),
    // opened with `open` when the slot is empty. Null when the slot was closed after this read began, and
    // when `open` raised (logged; the slot stays empty for the next read to try again). Use the pointer at
    // once: it lives until the slot is next closed or destroyed (a caller whose slot may be destroyed while
    // it waits checks its owner's lifetime first, or uses acquireShared()). `open` must outlive the wait:
    // pass a named local, never
    // a lambda converted in the awaited expression, which GCC 12 destroys twice.
    embedder::Task<const Decoder*> acquire(const Open& open) {
        const std::shared_ptr<State> state = state_;
        const std::uint64_t closes = state->closes;
        for (;;) {
            if (state->closes != closes) co_return nullptr;
            if (state->decoder) co_return &*state->decoder;
            if (state->opening) {
                const std::shared_ptr<Opening> opening = state->opening;
                co_await Wait{*opening};
                continue;
            }
            const std::shared_ptr<Opening> opening = std::make_shared<Opening>();
            state->opening = opening;
            std::optional<Decoder> made = co_await openQuietly(open);
            state->opening.reset();
            const bool stale = state->closes != closes;
            if (made && !stale) state->decoder = std::move(made);
            opening->wakeAll();
            if (!made) co_return nullptr;
            if (stale) {
                co_await closeQuietly(std::move(*made));
                co_return nullptr;
            }
        }
    }

    // As acquire(), for a caller whose slot may go while it waits (a read that outlives its slice): the
    // answer shares the slot's state, so the decoder it points to stays until the caller lets it go, unless
    // the slot is closed meanwhile. A raw pointer from acquire() would dangle once the slot is gone.
    embedder::Task<std::shared_ptr<const Decoder>> acquireShared(const Open& open) {
        const std::shared_ptr<State> state = state_;
        const Decoder* decoder = co_await acquire(open);
        if (!decoder) co_return nullptr;
        co_return std::shared_ptr<const Decoder>(state, decoder);
    }

    // A decoder (valid or not) is in the slot.
    bool holds() const { return state_->decoder.has_value(); }
    // The decoder in the slot, or null.
    const Decoder* get() const { return state_->decoder ? &*state_->decoder : nullptr; }
    // Counts the closes; a read that began before the count changed is stale.
    std::uint64_t closes() const { return state_->closes; }

    // Empties the slot and closes its decoder, waiting for the host. A failed close is logged; the slot is
    // empty either way.
    embedder::Task<void> close() {
        const std::shared_ptr<State> state = state_;
        ++state->closes;
        std::optional<Decoder> decoder = std::exchange(state->decoder, std::nullopt);
        if (decoder) co_await closeQuietly(std::move(*decoder));
    }
    // Empties the slot; the decoder's close is sent without waiting.
    void closeAsync() {
        ++state_->closes;
        state_->decoder.reset();
    }

  private:
    struct Opening {
        std::vector<std::coroutine_handle<>> waiting;
        // The reads that waited go on from the thread's loop, after the opening read has sent its own
        // request: the host then gets the requests in the order the reads began, and the newest is answered
        // last (a newer request replaces a waiting older one, never the reverse). Without a loop they go on
        // at once.
        void wakeAll() {
            std::vector<std::coroutine_handle<>> woken = std::exchange(waiting, {});
            if (woken.empty()) return;
            const auto resume = [woken] {
                for (std::coroutine_handle<> handle : woken)
                    handle.resume();
            };
            const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
            if (!loop || !loop->post(resume)) resume();
        }
    };
    struct Wait {
        Opening& opening;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { opening.waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct State {
        std::optional<Decoder> decoder;
        std::shared_ptr<Opening> opening;  // set while a read opens the decoder
        std::uint64_t closes = 0;
    };

    static embedder::Task<std::optional<Decoder>> openQuietly(const Open& open) {
        try {
            co_return co_await open();
        } catch (const std::exception& e) {
            qWarning("opening a host decoder failed: %s", e.what());
        }
        co_return std::nullopt;
    }
    static embedder::Task<void> closeQuietly(Decoder decoder) {
        try {
            co_await decoder.destroy();
        } catch (const std::exception& e) {
            qWarning("closing a host decoder failed: %s", e.what());
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace cutloom
