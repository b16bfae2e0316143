// quillow-wrap on one input held in memory: the first byte's low bit asks
// for --flatten, the rest is the file. Whatever the input: one report line,
// every file closed, an output exactly when the input was wrapped, and that
// output a MacBinary II file of type and creator SIT! whose data fork the
// entry walk follows to its end (with no folder left in it when flattened).
#include <algorithm>
#include <cstdint>

#include "archive/crc16.h"
#include "fuzz_support.h"
#include "runtime/format.h"
#include "support/memory_file_access.h"
#include "wrap/ccitt_crc.h"
#include "wrap/folder_walk.h"
#include "wrap/wrap_file.h"

namespace {

quillow::WrapState state;

void check_wrapped(const quillow::test::Bytes& out, const quillow::test::Bytes& input, bool flatten) {
    using namespace quillow;
    FUZZ_CHECK(out.size() >= MACBINARY_SIZE && out.size() % MACBINARY_SIZE == 0);
    const std::uint8_t* h = out.data();
    FUZZ_CHECK(h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[122] == 129 && h[123] == 129);
    FUZZ_CHECK(compare_bytes(h + 65, reinterpret_cast<const std::uint8_t*>("SIT!SIT!"), 8));
    FUZZ_CHECK(read_be16(h + 124) == ccitt_crc_update(0, h, 124));
    FUZZ_CHECK(read_be32(h + 87) == 0);
    const std::uint32_t length = read_be32(h + 83);
    FUZZ_CHECK(out.size() == MACBINARY_SIZE + (std::uint64_t{length} + 127) / 128 * 128);
    FolderWalk walk(WalkMode::plain, length, nullptr);
    walk.take(h + MACBINARY_SIZE, length);
    walk.finish();
    FUZZ_CHECK(!walk.failed());
    if (flatten) FUZZ_CHECK(walk.folders() == 0);
    // A bare archive (both signatures in place) is its own data fork unless flattened.
    if (!flatten && input.size() >= 14 && compare_bytes(input.data(), reinterpret_cast<const std::uint8_t*>("SIT!"), 4) &&
        compare_bytes(input.data() + 10, reinterpret_cast<const std::uint8_t*>("rLau"), 4))
        FUZZ_CHECK(length == input.size() && std::equal(input.begin(), input.end(), out.begin() + MACBINARY_SIZE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool flatten = (data[0] & 1) != 0;
    quillow::test::MemoryFileAccess files;
    const quillow::test::Bytes input(data + 1, data + size);
    files.files["in"] = input;
    quillow::WrapRequest request;
    request.input = "in";
    request.flatten = flatten;
    const bool wrapped = quillow::wrap_file(state, files, request);
    FUZZ_CHECK(files.open_files() == 0);
    FUZZ_CHECK(files.standard_output.empty());
    FUZZ_CHECK(!files.standard_error.empty() && files.standard_error.back() == '\n' &&
               files.standard_error.find('\n') == files.standard_error.size() - 1);
    FUZZ_CHECK(files.files.count("in.SIT") == (wrapped ? 1u : 0u));
    FUZZ_CHECK(files.files.size() == (wrapped ? 2u : 1u));
    if (wrapped) check_wrapped(files.files["in.SIT"], input, flatten);
    return 0;
}
