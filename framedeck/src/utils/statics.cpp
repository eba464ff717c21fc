#include "utils/statics.h"

namespace tolk {

Statics g_statics;
Value m_invalid;

}  // namespace tolk
