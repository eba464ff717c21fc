#include "ui/widget/track/waveform/waveform_workers.h"

#include <chrono>
#include <exception>

#include "embedder/task.h"
#include "embedder/value.h"
#include "embedder/worker_context.h"
#include "ui/widget/track/waveform/waveform_reading.h"

namespace cutloom {
namespace {

using embedder::Task;
using embedder::Value;

constexpr const char* kDone = "done";
constexpr const char* kError = "error";
// Values read between two looks at the worker's commands (about 40 s of audio).
constexpr std::size_t kValuesPerStep = 1024;

}  // namespace

WaveformWorkers::WaveformWorkers() = default;

WaveformWorkers::~WaveformWorkers() = default;

bool WaveformWorkers::start(const std::string& wavPath, Handlers handlers) {
    const std::uint64_t id = nextId_++;
    // The reading's outcome as its messages tell it; shared by the two handlers below, both on the owner's
    // loop.
    auto outcome = std::make_shared<std::optional<std::string>>("the waveform reader ended early");
    auto shared = std::make_shared<Handlers>(std::move(handlers));
    embedder::WorkerThread::Options options;
    options.name = "waveform";
    // Worker thread -> owner's loop: copied values only.
    options.onMessage = [shared, outcome](Value message, embedder::MessageReply) {
        if (message.isList()) {
            std::vector<double> batch;
            batch.reserve(message.asList().size());
            for (const Value& value : message.asList())
                batch.push_back(value.asDouble());
            shared->values(std::move(batch));
        } else if (message.isString() && message.asString() == kDone) {
            outcome->reset();
        } else if (message.isMap()) {
            const auto found = message.asMap().find(kError);
            if (found != message.asMap().end() && found->second.isString())
                *outcome = found->second.asString();
        }
    };
    options.onExit = lifetime_.guard([this, id, shared, outcome] {
        // The thread has ended: destroying its handle waits for nothing.
        std::unique_ptr<embedder::WorkerThread> ended = std::move(workers_[id]);
        workers_.erase(id);
        shared->finished(*outcome);
    });
    auto worker = std::make_unique<embedder::WorkerThread>(std::move(options));
    const bool started =
        worker->start([param = ReadWavParam{wavPath}](embedder::WorkerContext& context) -> Task<void> {
            const auto post = [&context](std::vector<double> batch) {
                context.owner().post(Value(Value::List(batch.begin(), batch.end())));
            };
            try {
                WaveformReading reading(param.path);
                for (;;) {
                    const bool more = reading.step(kValuesPerStep, post);
                    if (!more) break;
                    // Commands, "exit" among them, are handled only while the body awaits.
                    const bool goOn = co_await context.sleep(std::chrono::milliseconds(0));
                    if (!goOn) co_return;
                }
                context.owner().post(Value(kDone));
            } catch (const std::exception& e) {
                context.owner().post(Value(Value::Map{{kError, Value(std::string(e.what()))}}));
            }
        });
    if (!started) return false;
    workers_.emplace(id, std::move(worker));
    return true;
}

}  // namespace cutloom
