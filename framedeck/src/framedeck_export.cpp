// libframedeck.so is built from the whole framedeck_core archive; this unit only gives the shared library
// a source of its own.
#include "framedeck_api.h"
