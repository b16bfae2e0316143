// The RLE90 decoder (method 1) over arbitrary stored bytes; the input
// layout and the properties are those of decoder_fuzz.h.
#include "decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillow::fuzz::fuzz_decoder(1, false, data, size);
    return 0;
}
