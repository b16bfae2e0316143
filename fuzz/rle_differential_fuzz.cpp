// Differential fuzzing of the RLE90 fast path: every input stands for one or
// two forks (stored bytes, chunk sizes, read faults: see
// scripts_from_fuzz_input), decoded through the literal decoder and through
// the fast path; any difference in the bytes of a call, a failure, an
// archive read or the decoder's record after a call stops the run.
#include <cstdint>

#include "decoders/decoder.h"
#include "support/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillow::test::differential_fuzz_input(quillow::METHOD_RLE90, data, size);
    return 0;
}
