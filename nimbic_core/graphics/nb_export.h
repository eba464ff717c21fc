#pragma once

// Marks a function or datum of the media core's C interface. The library is built with hidden visibility
// and a version script; only names marked here and listed in exports.map leave libnimbic_export.so.
#ifdef __cplusplus
#define NB_EXTERN_C extern "C"
#else
#define NB_EXTERN_C
#endif
#define NB_EXPORT NB_EXTERN_C __attribute__((visibility("default")))
