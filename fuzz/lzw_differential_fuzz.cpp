// Differential fuzzing of the LZW fast path: every input stands for one or
// two forks (stored bytes, chunk sizes, read faults: see
// scripts_from_fuzz_input), decoded through the literal decoder and through
// the fast path; any difference in the bytes of a call, a failure, an
// archive read or the decoder's record after a call stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoders/decoder.h"
#include "support/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto forks = quillow::test::scripts_from_fuzz_input(quillow::METHOD_LZW, data, size);
    if (forks.empty()) return 0;
    const std::string difference = quillow::test::differential(forks);
    if (!difference.empty()) {
        std::fprintf(stderr, "literal and fast paths differ at %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
