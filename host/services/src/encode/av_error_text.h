#pragma once

#include <string>

namespace host {

// FFmpeg's text for an error code (what av_err2str gives, which C++ cannot use: it is a C compound literal).
std::string avErrorText(int code);

}  // namespace host
