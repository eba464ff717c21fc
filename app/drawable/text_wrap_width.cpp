/*
 * Hands out the calling thread's wrap width by reference, for reading and setting.
 */
#include "drawable/text_wrap_width.h"

#include <limits>

namespace cutloom {

double& textWrapWidth() {
    thread_local double width = std::numeric_limits<double>::infinity();
    return width;
}

}  // namespace cutloom
