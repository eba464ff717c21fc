/*
 * Turns an FFmpeg error code into readable text through a zeroed local buffer.
 */
#include "encode/av_error_text.h"

extern "C" {
#include <libavutil/error.h>
}

namespace host {

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace host
