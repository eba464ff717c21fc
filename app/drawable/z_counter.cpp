/*
 * Hands out the calling thread's counter by reference, so callers can increment it directly.
 */
#include "drawable/z_counter.h"

namespace cutloom {

std::int32_t& zCounter() {
    thread_local std::int32_t counter = 0;
    return counter;
}

}  // namespace cutloom
