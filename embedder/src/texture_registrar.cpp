#include "embedder/texture_registrar.h"

#include <vector>

namespace embedder {

struct TextureRegistrar::Entry {
    std::shared_ptr<PixelBufferTexture> texture;
    std::atomic<bool> framePending{false};
};

TextureRegistrar::TextureRegistrar(std::shared_ptr<EventLoop> uiLoop) : uiLoop_(std::move(uiLoop)) {}

TextureRegistrar::~TextureRegistrar() = default;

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
    // The token is checked on the UI loop, the thread that destroys the registrar.
    uiLoop_->post([this, alive = lifetime_.token(), id] {
        if (alive) notify(id);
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
    // Listeners may remove listeners (their own or others') and destroy what those point to: each key is
    // looked up again right before its call.
    std::vector<std::int64_t> keys;
    for (const auto& [key, listener] : listeners_) {
        if (listener.first == id) keys.push_back(key);
    }
    for (std::int64_t key : keys) {
        auto it = listeners_.find(key);
        if (it == listeners_.end()) continue;
        const std::shared_ptr<const FrameListener> listener = it->second.second;
        (*listener)();
    }
}

std::int64_t TextureRegistrar::addFrameListener(std::int64_t id, FrameListener listener) {
    if (!texture(id)) return 0;
    const std::int64_t key = nextListenerKey_++;
    listeners_.emplace(key, std::make_pair(id, std::make_shared<const FrameListener>(std::move(listener))));
    return key;
}

void TextureRegistrar::removeFrameListener(std::int64_t key) {
    listeners_.erase(key);
}

}  // namespace embedder
