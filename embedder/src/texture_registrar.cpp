#include "embedder/texture_registrar.h"

#include <vector>

namespace embedder {

struct TextureRegistrar::Entry {
    std::shared_ptr<PixelBufferTexture> texture;
    std::atomic<bool> framePending{false};
};

TextureRegistrar::TextureRegistrar(std::shared_ptr<EventLoop> uiLoop)
    : uiLoop_(std::move(uiLoop)), alive_(std::make_shared<std::atomic<bool>>(true)) {}

TextureRegistrar::~TextureRegistrar() {
    *alive_ = false;
}

std::int64_t TextureRegistrar::registerTexture(std::shared_ptr<PixelBufferTexture> texture) {
    if (!texture) return 0;
    auto entry = std::make_shared<Entry>();
    entry->texture = std::move(texture);
    std::lock_guard lock(mutex_);
    const std::int64_t id = nextId_++;
    entries_.emplace(id, std::move(entry));
    return id;
}

bool TextureRegistrar::unregisterTexture(std::int64_t id) {
    std::shared_ptr<Entry> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    removed = std::move(it->second);
    entries_.erase(it);
    return true;
}

std::shared_ptr<PixelBufferTexture> TextureRegistrar::texture(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    return it != entries_.end() ? it->second->texture : nullptr;
}

bool TextureRegistrar::markFrameAvailable(std::int64_t id) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return false;
        entry = it->second;
    }
    if (entry->framePending.exchange(true)) return true;  // a notification is already on its way
    // Producer thread -> UI loop: only the id travels; the UI side fetches the frame from the texture.
    uiLoop_->post([this, alive = alive_, id] {
        if (*alive) notify(id);
    });
    return true;
}

void TextureRegistrar::notify(std::int64_t id) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        entry = it->second;
    }
    entry->framePending = false;  // frames marked from now on post a new notification
    std::vector<FrameListener> toRun;
    for (const auto& [key, listener] : listeners_) {
        if (listener.first == id) toRun.push_back(listener.second);
    }
    for (FrameListener& listener : toRun)
        listener();
}

std::int64_t TextureRegistrar::addFrameListener(std::int64_t id, FrameListener listener) {
    if (!texture(id)) return 0;
    const std::int64_t key = nextListenerKey_++;
    listeners_.emplace(key, std::make_pair(id, std::move(listener)));
    return key;
}

void TextureRegistrar::removeFrameListener(std::int64_t key) {
    listeners_.erase(key);
}

}  // namespace embedder
