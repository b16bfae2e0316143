// Writes the corpus and the single-fork archives that compare.sh times the
// whole program on:
//
//   make_bench_archive corpus text|binary|random SIZE FILE
//       FILE holds the corpus, SIZE bytes.
//   make_bench_archive archives FILE DIR PREFIX [LZW_STREAM]
//       DIR/PREFIXM0.SIT to DIR/PREFIXM3.SIT, each an archive of one entry
//       whose data fork holds FILE stored by method 0, 1, 2 or 3 (the
//       builder's encoders). With LZW_STREAM (the output of compress -b14
//       for FILE), the method-2 fork holds that stream less its 3-byte
//       header instead, so both programs decode the same codes.
//   make_bench_archive forks COUNT FILE
//       FILE is an archive of COUNT entries F0000, F0001, ..., each with a
//       stored data fork of 64 bytes only: COUNT prompts, COUNT files made
//       (directory_cost.sh).
//   make_bench_archive wrap BARE OUT [OFFSET=BYTE]...
//       OUT holds the bare archive BARE in a MacBinary wrapper (type and
//       creator SIT!, the archive from byte 128), with each byte OFFSET of
//       OUT (decimal) set to BYTE (hexadecimal): a damaged copy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "corpora.h"
#include "support/archive_builder.h"

namespace {

using namespace quillow::bench;

bool read_file(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int make_corpus_file(const char* kind, const char* size_text, const char* path) {
    Corpus corpus = Corpus::binary;
    if (std::strcmp(kind, "text") == 0) corpus = Corpus::text;
    else if (std::strcmp(kind, "random") == 0) corpus = Corpus::random;
    else if (std::strcmp(kind, "binary") != 0) {
        std::fprintf(stderr, "unknown corpus %s\n", kind);
        return 2;
    }
    const auto size = static_cast<std::size_t>(std::strtoull(size_text, nullptr, 10));
    const Bytes content = make_corpus(corpus, size);
    if (content.size() != size || !write_file(path, content)) {
        std::fprintf(stderr, "cannot make the %s corpus of %zu bytes in %s\n", kind, size, path);
        return 1;
    }
    return 0;
}

int make_archives(const char* data_path, const std::string& base, const char* lzw_stream) {
    Bytes content;
    if (!read_file(data_path, content)) {
        std::fprintf(stderr, "cannot read %s\n", data_path);
        return 1;
    }
    for (std::uint8_t method = 0; method < 4; ++method) {
        std::optional<Bytes> stored;
        if (method == 2 && lzw_stream != nullptr) {
            Bytes stream;
            // compress's header: 1F 9D, then block mode and 14 bits (8E).
            if (!read_file(lzw_stream, stream) || stream.size() < 3 || stream[0] != 0x1F || stream[1] != 0x9D ||
                stream[2] != 0x8E) {
                std::fprintf(stderr, "%s is no compress -b14 stream\n", lzw_stream);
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
        std::printf("%s: method %d, %u stored bytes for %zu\n", path.c_str(), method, fork.stored_size, content.size());
    }
    return 0;
}

int make_many_forks(const char* count_text, const char* path) {
    const auto count = static_cast<std::size_t>(std::strtoull(count_text, nullptr, 10));
    if (count == 0 || count > 9999) {
        std::fprintf(stderr, "COUNT must be 1 to 9999\n");
        return 2;
    }
    quillow::test::ArchiveInputSpec layout;
    for (std::size_t i = 0; i < count; ++i) {
        quillow::test::EntryInput entry;
        char name[8];
        std::snprintf(name, sizeof name, "F%04zu", i);
        entry.name = name;
        entry.data.content = Bytes(64, static_cast<std::uint8_t>('a' + i % 26));
        layout.entries.push_back(entry);
    }
    if (!write_file(path, quillow::test::build_archive(layout))) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int wrap_archive(const char* bare_path, const char* out_path, char** edits, int edit_count) {
    Bytes bare;
    if (!read_file(bare_path, bare)) {
        std::fprintf(stderr, "cannot read %s\n", bare_path);
        return 1;
    }
    Bytes out = quillow::test::wrap_macbinary(bare);
    for (int i = 0; i < edit_count; ++i) {
        char* end = nullptr;
        const unsigned long offset = std::strtoul(edits[i], &end, 10);
        if (end == edits[i] || *end != '=' || offset >= out.size()) {
            std::fprintf(stderr, "bad edit %s (OFFSET=BYTE, OFFSET below %zu)\n", edits[i], out.size());
            return 2;
        }
        out[offset] = static_cast<std::uint8_t>(std::strtoul(end + 1, nullptr, 16));
    }
    if (!write_file(out_path, out)) {
        std::fprintf(stderr, "cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "corpus") == 0) return make_corpus_file(argv[2], argv[3], argv[4]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "archives") == 0)
        return make_archives(argv[2], std::string(argv[3]) + "/" + argv[4], argc == 6 ? argv[5] : nullptr);
    if (argc == 4 && std::strcmp(argv[1], "forks") == 0) return make_many_forks(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "wrap") == 0) return wrap_archive(argv[2], argv[3], argv + 4, argc - 4);
    std::fprintf(stderr,
                 "usage: make_bench_archive corpus text|binary|random SIZE FILE\n"
                 "       make_bench_archive archives FILE DIR PREFIX [LZW_STREAM]\n"
                 "       make_bench_archive forks COUNT FILE\n"
                 "       make_bench_archive wrap BARE OUT [OFFSET=BYTE]...\n");
    return 2;
}
