#include "cjk_font_family.h"

#include "embeded_plugin/qt/cjk_fallback_family.h"

namespace cutloom {

// The theme font is the subtitle rasterizer's Chinese fallback: one fontconfig question answers both.
QString cjkSansFamily() {
    return cjkFallbackFamily();
}

}  // namespace cutloom
