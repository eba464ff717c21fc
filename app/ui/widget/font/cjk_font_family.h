#pragma once

#include <QString>

namespace cutloom {

// The family fontconfig chooses for sans-serif simplified Chinese text ("WenQuanYi Micro Hei" with Debian's
// fonts-wqy-microhei): the fallback of texts that may hold Chinese. One family name, never a comma-joined
// list; empty when fontconfig has none. Asked once per process.
QString cjkSansFamily();

}  // namespace cutloom
