#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "embedder/task.h"
#include "embedder/worker_context.h"

namespace cutloom {

// The body of the preview render thread: it binds the media core for its thread, installs the draw hook
// (RenderContext paints every attached view), and ticks. A tick draws when its counter is below 5 or a
// multiple of 20, then waits until the tick's period is over, handling commands only during that wait, then
// adds 1 to the counter. Ticks begin every period whatever their draws take (a draw is part of its tick, not
// added to it), so a thread poked all along draws at the period's rate; a draw longer than a period starts
// the next tick at once. "realtime" sets the counter to 1, so a poke gives draws on the next three ticks
// (counter 2, 3 and 4) and never shortens the wait. "frames shown" (new pictures are on the scene) ends the
// wait and draws them at once; the tick goes on afterwards, and a tick's own draw is left out while such a
// draw came in it or in the two ticks before, so during playback each new picture is drawn once, as it
// comes, and the quick draws resume once the pictures stop.
// "exit" ends the loop after the current wait with no further draw; other commands are ignored. Runs on the
// preview thread only; it shares nothing with the GUI thread but the values in its Setup.
class PreviewLoop {
  public:
    using Clock = std::chrono::steady_clock;
    // Waits on the preview thread until the deadline (the end of the tick's period); answers whether it was
    // reached (false: "exit" or "frames shown" ended the wait). Tests give a wait of their own to count ticks
    // instead of time.
    using Wait =
        std::function<embedder::Task<bool>(embedder::WorkerContext& context, Clock::time_point deadline)>;

    struct Setup {
        Wait wait;                             // empty: the context's sleep, which only "exit" shortens
        std::function<void()> bindMediaCore;   // empty: NimbicCore::ensureInitialized
        std::vector<std::uint8_t> rotateIcon;  // the encoded picture of the rotate handle (PNG)
    };

    static constexpr std::chrono::milliseconds kTickPeriod{30};
    // A draw of new pictures stands for the tick draws of its own tick and the next two.
    static constexpr std::int64_t kFramesCover = 3;
    // Sent to the owner first, before anything else: from then on pokes reach the loop.
    static constexpr const char* kReadyMessage = "ready";
    static constexpr const char* kRealtimeCommand = "realtime";
    static constexpr const char* kFramesShownCommand = "frames shown";

    // Whether a tick with this counter draws.
    static bool drawsAt(std::int64_t counter) { return counter < 5 || counter % 20 == 0; }

    // The thread's body. A failure before the ticking starts (the media core cannot be opened) ends it;
    // once the thread context exists, the draw hook, the render context's textures and the thread context
    // are released on every way out.
    static embedder::Task<void> run(embedder::WorkerContext& context, Setup setup);

    // The default wait.
    static embedder::Task<bool> sleep(embedder::WorkerContext& context, Clock::time_point deadline);

    // The three frame steps under the device lock, which is released on every way out. A failing step is
    // swallowed (the rest of that frame is skipped); answers its message, or none after a full frame.
    static std::optional<std::string> drawFrame() noexcept;
};

}  // namespace cutloom
