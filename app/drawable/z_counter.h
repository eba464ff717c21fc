#pragma once

#include <cstdint>

namespace cutloom {

// The stacking counter of the calling thread: every slice constructor increments it before its item takes a
// z from it. Each thread with a project of its own (the UI thread, an export thread) counts for itself, so no
// lock is needed and an export never shifts the UI's stacking order. Starts at 0.
std::int32_t& zCounter();

}  // namespace cutloom
