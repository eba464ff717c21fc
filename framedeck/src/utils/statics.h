#pragma once

#include <list>
#include <map>
#include <string>

#include "framedeck_api.h"
#include "utils/value.h"

namespace tolk {

// Process-wide toolkit state, built at load and destroyed at unload; nothing in the system fills it.
struct FRAMEDECK_API Statics {
    std::map<std::string, Value> values;
    std::list<Value> list;
    std::string text;
};

FRAMEDECK_API extern Statics g_statics;
// A process-wide null value.
FRAMEDECK_API extern Value m_invalid;

}  // namespace tolk
