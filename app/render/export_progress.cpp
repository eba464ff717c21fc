/*
 * Packs a progress record into a tagged map to cross threads and unpacks it again; messages of
 * another kind or shape give nullopt, so a handler can try this first and then test for other
 * kinds.
 */
#include "render/export_progress.h"

namespace cutloom {
namespace {

// Must differ from ExportLoop's "failed" and "cancelled", which arrive under the same key.
constexpr const char* kKind = "progress";

}  // namespace

embedder::Value OutputProgress::toValue() const {
    return embedder::Value::Map{{"kind", std::string(kKind)},
                                {"pts", pts},
                                {"total", total},
                                {"fps", static_cast<std::int64_t>(fps)},
                                {"running", running}};
}

std::optional<OutputProgress> OutputProgress::fromValue(const embedder::Value& message) {
    if (!message.isMap()) return std::nullopt;
    const embedder::Value* kind = message.find("kind");
    if (!kind || !kind->isString() || kind->asString() != kKind) return std::nullopt;
    const embedder::Value* pts = message.find("pts");
    const embedder::Value* total = message.find("total");
    const embedder::Value* fps = message.find("fps");
    const embedder::Value* running = message.find("running");
    // One missing or mistyped field rejects the whole record; extra keys are ignored.
    if (!pts || !pts->isInt() || !total || !total->isInt() || !fps || !fps->isInt() || !running ||
        !running->isBool())
        return std::nullopt;
    return OutputProgress{pts->asInt(), total->asInt(), static_cast<int>(fps->asInt()), running->asBool()};
}

}  // namespace cutloom
