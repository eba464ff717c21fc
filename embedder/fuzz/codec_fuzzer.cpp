// libFuzzer target for the standard codecs: any input is decoded as a value, a method call and an answer;
// accepted values must survive a second round trip. Built only with clang (see embedder/CMakeLists.txt);
// run bounded, e.g. embedder_codec_fuzzer -max_total_time=60.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "embedder/standard_message_codec.h"
#include "embedder/standard_method_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace embedder;
    std::span<const std::uint8_t> bytes(data, size);
    DecodeResult decoded = StandardMessageCodec::decode(bytes);
    if (decoded.value) {
        // Compared as bytes: a NaN double never equals itself as a value.
        const Bytes encoded = StandardMessageCodec::encode(*decoded.value);
        DecodeResult again = StandardMessageCodec::decode(encoded);
        if (!again.value || StandardMessageCodec::encode(*again.value) != encoded) std::abort();
    }
    std::string error;
    StandardMethodCodec::decodeMethodCall(bytes, &error);
    StandardMethodCodec::decodeResponse(bytes);
    return 0;
}
