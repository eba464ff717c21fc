#pragma once

#include <QString>

namespace cutloom {

// The family fontconfig chooses for sans-serif simplified Chinese text (with Debian's fonts-wqy-microhei,
// "WenQuanYi Micro Hei"): the second family of every subtitle font, so Chinese text in a family without
// Chinese glyphs is drawn, never shown as empty boxes. One family name; empty when fontconfig has none.
// Asked once per process.
QString cjkFallbackFamily();

}  // namespace cutloom
