#pragma once

#include <locale.h>

namespace tolk {

// Switches the calling thread (only) to the "C" locale for its lifetime, so that printf/scanf-family number
// formats use "." whatever LC_NUMERIC the process runs with (Qt sets it from the environment).
class CLocaleScope {
  public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

    // The process-wide "C" locale object (for the *_l functions); never freed.
    static locale_t c_locale();

  private:
    locale_t previous_;
};

}  // namespace tolk
