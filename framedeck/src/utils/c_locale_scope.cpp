/*
 * Swaps the calling thread's locale for one shared "C" object and back; if newlocale fails, the
 * thread's locale stays as it was.
 */
#include "utils/c_locale_scope.h"

namespace tolk {

locale_t CLocaleScope::c_locale() {
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_c;
}

CLocaleScope::CLocaleScope() : previous_(static_cast<locale_t>(nullptr)) {
    locale_t c = c_locale();
    if (c) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
    if (previous_) uselocale(previous_);
}

}  // namespace tolk
