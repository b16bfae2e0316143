// An independent check of the LZW decoder: streams written by the real
// compress program (ncompress) with 14-bit codes decode byte-exact.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/decoder_harness.h"
#include "support/sample_data.h"
#include "unit/lzw_mixed_data_case.h"

namespace quillow::test {
namespace {

// The shell returns 0 only if it finds the program; its output is thrown away to keep the test log
// clear.
bool compress_installed() { return std::system("command -v compress >/dev/null 2>&1") == 0; }

// compress -b14 -c of data; the 3-byte header (1F 9D, then block mode and
// 14 bits: 8E) is checked and removed.
Bytes run_compress(const Bytes& data) {
    // mkstemp replaces the X characters in place, so this must be a writable array; the command
    // and unlink then use the finished name.
    char in_path[] = "/tmp/quillow_lzw_in_XXXXXX";
    const int fd = mkstemp(in_path);
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    const bool written = data.empty() || write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    EXPECT_TRUE(written);
    const std::string command = std::string("compress -b14 -c -f < ") + in_path;
    FILE* pipe = popen(command.c_str(), "r");
    Bytes out;
    if (pipe != nullptr) {
        std::uint8_t block[4096];
        // The pipe is read to its end before pclose, so the program is never cut off while still
        // writing.
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.insert(out.end(), block, block + n);
        const int status = pclose(pipe);
        // Status 2 is accepted because compress uses it when the result is no smaller than the
        // input, as happens with short or random data.
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) << status;
    }
    unlink(in_path);
    EXPECT_GE(out.size(), 3u);
    // EXPECT does not leave the function, so this return keeps the header checks from indexing
    // past a short output.
    if (out.size() < 3) return {};
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0x9D);
    EXPECT_EQ(out[2], 0x8E);
    return Bytes(out.begin() + 3, out.end());
}

TEST(LzwCompressInterop, RealCompressOutputDecodesByteExact) {
    ASSERT_TRUE(compress_installed())
        << "the compress program is missing: install the ncompress package (apt-get install -y ncompress)";
    for (const NamedData& data : edge_data_sets()) {
        if (data.bytes.empty()) continue;  // nothing to decode
        const Bytes stored = run_compress(data.bytes);
        // Seed 0 stands for even calls of 512 bytes and 99 for random call sizes; each run needs a
        // fresh harness because decoding uses up its input.
        for (std::uint32_t seed : {0u, 99u}) {
            DecoderHarness h(stored);
            ASSERT_TRUE(h.start(METHOD_LZW).ok);
            const Status s = h.decode_all(data.bytes.size(), seed == 0 ? chunks_of(512) : random_chunks(seed));
            ASSERT_TRUE(s.ok) << data.name << ": code " << s.code;
            ASSERT_EQ(h.out, data.bytes) << data.name;
        }
    }
}

Bytes compress_if_installed(const Bytes& data) {
    if (!compress_installed()) {
        // ASSERT can't be used in a function that returns a value, so the failure is recorded and
        // an empty stream returned.
        ADD_FAILURE() << "the compress program is missing: install the ncompress package (apt-get install -y ncompress)";
        return {};
    }
    return run_compress(data);
}

INSTANTIATE_TEST_SUITE_P(RealCompress, LzwMixedData, ::testing::Values(LzwEncoder{"compress", compress_if_installed}),
                         lzw_encoder_name);

}  // namespace
}  // namespace quillow::test
