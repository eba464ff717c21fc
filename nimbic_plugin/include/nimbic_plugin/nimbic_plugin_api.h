#pragma once

// The two entries of libnimbic.so. Everything else in the library is hidden.
#define NIMBIC_PLUGIN_API __attribute__((visibility("default")))

namespace embedder {
class PluginRegistrar;
}

extern "C" {

// Host start-up, GUI thread, once: serves the channel "nimbic" on the registrar's messenger with the
// registrar's texture registry. A null registrar does nothing.
NIMBIC_PLUGIN_API void NimbicPluginRegister(embedder::PluginRegistrar* registrar) noexcept;

// The present callback of a media core view (GsPresentCallback). user: a bridge address answered by "output"
// on the channel "nimbic"; texture: the GL name of the view's BGRA picture in the low 32 bits. Called on the
// presenting thread with the media core's GL context current and the picture's frame buffer bound for
// reading; it reads the picture back through a pack buffer and publishes it as the texture's next frame. It
// never creates or changes a context and never waits for the GUI thread. The bridge must be alive: the UI
// destroys the view before it unregisters the texture.
NIMBIC_PLUGIN_API void NimbicPluginCApiSetTexture(void* user, void* texture) noexcept;
}
