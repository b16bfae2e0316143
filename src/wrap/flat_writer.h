// The flattened archive, written as the entry walk meets its parts: the
// archive header with the count and total length of the flat archive,
// every file entry of every folder at the top level in archive order, its
// forks as stored, and no folder entries. A file inside folders is named
// by its folder path, the parts joined by '/' (a character Macintosh names
// may hold, unlike ':'), then its own name; when that is longer than the 63
// bytes a name has room for, the path loses bytes at its front, so that the
// folders nearest the file and the file's own name stay whole.
#pragma once

#include <cstdint>

#include "wrap/byte_sink.h"
#include "wrap/folder_walk.h"

namespace quillow {

// Name field of a file inside folders: path (each part at most 63 bytes,
// then '/') and its own name, cut as above. Returns the name's length.
std::uint8_t flat_name(const OpenFolder* folders, int depth, const std::uint8_t* own, std::uint8_t own_length,
                       std::uint8_t* field);

class FlatWriter final : public WalkHandler {
public:
    // entries and length: the flat archive's, from a first walk.
    FlatWriter(ByteSink& out, std::uint16_t entries, std::uint32_t length)
        : out_(out), entries_(entries), length_(length) {}
    void archive_header(const std::uint8_t* header) override;
    void file_header(const SubfileHeader& header, const OpenFolder* folders, int depth) override;
    void fork_bytes(const std::uint8_t* bytes, std::uint32_t count) override { out_.take(bytes, count); }

private:
    ByteSink& out_;
    std::uint16_t entries_;
    std::uint32_t length_;
};

}  // namespace quillow
