// Writes a corpus and one single-fork archive per method of it, for the
// whole-program timings of compare.sh:
//
//   make_bench_archive CORPUS SIZE DIR PREFIX [LZW_STREAM]
//
// CORPUS is text, binary or random; SIZE the expanded size in bytes. Writes
// DIR/PREFIX.DAT (the corpus itself) and DIR/PREFIXM0.SIT to DIR/PREFIXM3.SIT,
// each an archive of one entry whose data fork holds the corpus stored by
// method 0, 1, 2 or 3. With LZW_STREAM (the output of compress -b14 for
// PREFIX.DAT), the method-2 fork holds that stream less its 3-byte header
// instead of the builder's encoding, so both programs decode the same codes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "corpora.h"

int main(int argc, char** argv) {
    using namespace quillow::bench;
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: make_bench_archive text|binary|random SIZE DIR PREFIX [LZW_STREAM]\n");
        return 2;
    }
    Corpus corpus = Corpus::binary;
    if (std::strcmp(argv[1], "text") == 0) corpus = Corpus::text;
    else if (std::strcmp(argv[1], "random") == 0) corpus = Corpus::random;
    else if (std::strcmp(argv[1], "binary") != 0) {
        std::fprintf(stderr, "unknown corpus %s\n", argv[1]);
        return 2;
    }
    const auto size = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const std::string base = std::string(argv[3]) + "/" + argv[4];
    const Bytes content = make_corpus(corpus, size);
    if (content.size() != size || !write_file(base + ".DAT", content)) {
        std::fprintf(stderr, "cannot make the %s corpus of %zu bytes\n", argv[1], size);
        return 1;
    }
    for (std::uint8_t method = 0; method < 4; ++method) {
        std::optional<Bytes> stored;
        if (method == 2 && argc == 6) {
            std::ifstream in(argv[5], std::ios::binary);
            const Bytes stream((std::istreambuf_iterator<char>(in)), {});
            // compress's header: 1F 9D, then block mode and 14 bits (8E).
            if (stream.size() < 3 || stream[0] != 0x1F || stream[1] != 0x9D || stream[2] != 0x8E) {
                std::fprintf(stderr, "%s is no compress -b14 stream\n", argv[5]);
                return 1;
            }
            stored = Bytes(stream.begin() + 3, stream.end());
        }
        const ForkArchive fork = make_fork_archive(method, content, "Data", stored);
        const std::string path = base + "M" + std::to_string(method) + ".SIT";
        if (!write_file(path, fork.archive)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: method %d, %u stored bytes for %zu\n", path.c_str(), method, fork.stored_size, size);
    }
    return 0;
}
