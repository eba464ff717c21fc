#pragma once

#include "embedder/engine.h"

namespace host {

// Registers the UI's platform plug-ins on the engine, in their fixed order, after the host-service plug-in.
// Of the twelve only the texture bridge has a counterpart here; the UI reaches the facilities of the others
// through Qt itself (see the source).
void registerGeneratedPlugins(embedder::Engine& engine);

}  // namespace host
