/*
 * Allocates the settings store and its map on first use.
 */
#include "utils/data.h"

namespace tolk {

Data::Data() : map_(new Map()) {}

Data* Data::instance() {
    static Data* const s_data = new Data();
    return s_data;
}

}  // namespace tolk
