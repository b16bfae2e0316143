// The benchmark corpora and single-fork archives built from them. Bench
// code: allocation and the standard library's files are fine here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/encoders.h"

namespace quillow::bench {

using test::Bytes;

enum class Corpus { text, binary, random };

const char* corpus_name(Corpus corpus);
// The corpus cut or repeated to exactly size bytes:
//   text   - /usr/share/common-licenses/* in name order, concatenated, repeated;
//   binary - the regular files of /usr/bin in name order, concatenated
//            (repeated only if they hold fewer bytes);
//   random - bytes of a fixed-seed generator.
// Empty when the source files cannot be read.
Bytes make_corpus(Corpus corpus, std::size_t size);

// An archive of one entry whose data fork holds content stored by method
// (0 to 3), as the archive builder writes it; the fork's stored bytes come
// last, from offset fork_offset on. stored, when given, is taken as the
// fork's stored bytes instead of the builder's encoding.
struct ForkArchive {
    Bytes archive;
    std::uint32_t fork_offset = 0;
    std::uint32_t stored_size = 0;
};
ForkArchive make_fork_archive(std::uint8_t method, const Bytes& content, const std::string& name = "Data",
                              const std::optional<Bytes>& stored = std::nullopt);

bool write_file(const std::string& path, const Bytes& bytes);

}  // namespace quillow::bench
