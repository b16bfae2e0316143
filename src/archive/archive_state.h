// The open archive as the commands see it: its handle and path, its own
// MacBinary header, the archive header and the current entry's header.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/format.h"
#include "runtime/path.h"
#include "runtime/tail_reader.h"

namespace quillow {

inline constexpr std::uint32_t MACBINARY_SIZE = 128;
inline constexpr std::uint32_t ARCHIVE_HEADER_SIZE = 22;
inline constexpr std::uint32_t FIRST_ENTRY_OFFSET = MACBINARY_SIZE + ARCHIVE_HEADER_SIZE;  // 150
inline constexpr std::uint16_t SUBFILE_HEADER_SIZE = 112;

// MacBinary header offsets (published layout).
namespace macbinary {
inline constexpr int NAME_LENGTH = 1;    // then 63 bytes of name
inline constexpr int FILE_TYPE = 65;     // then the creator at 69
inline constexpr int FINDER_FLAGS = 73;  // high byte of the Finder flags
inline constexpr int DATA_LENGTH = 83;
inline constexpr int RSRC_LENGTH = 87;
inline constexpr int CREATED = 91;       // then modified at 95
}  // namespace macbinary

// Archive header offsets (at file offset 128).
namespace archive_header {
inline constexpr int SIGNATURE = 0;      // "SIT!"
inline constexpr int FILE_COUNT = 4;
inline constexpr int TOTAL_LENGTH = 6;   // of the whole archive (quillow does not read it)
inline constexpr int SIGNATURE2 = 10;    // "rLau"
}  // namespace archive_header

// Subfile header offsets; every number big-endian.
namespace subfile {
inline constexpr int RSRC_METHOD = 0;
inline constexpr int DATA_METHOD = 1;
inline constexpr int NAME_LENGTH = 2;
inline constexpr int NAME = 3;           // 63 bytes
inline constexpr int NAME_SIZE = 63;
inline constexpr int FILE_TYPE = 66;
inline constexpr int CREATOR = 70;
inline constexpr int FINDER_FLAGS = 74;
inline constexpr int CREATED = 76;
inline constexpr int MODIFIED = 80;
inline constexpr int RSRC_LENGTH = 84;
inline constexpr int DATA_LENGTH = 88;
inline constexpr int RSRC_PACKED_LENGTH = 92;
inline constexpr int DATA_PACKED_LENGTH = 96;
inline constexpr int RSRC_CRC = 100;
inline constexpr int DATA_CRC = 102;
inline constexpr int HEADER_CRC = 110;   // CRC-16 of bytes 0 to 109
}  // namespace subfile

struct SubfileHeader {
    std::array<std::uint8_t, SUBFILE_HEADER_SIZE> bytes{};  // as read from the archive

    std::uint8_t* name() { return bytes.data() + subfile::NAME; }
    const std::uint8_t* name() const { return bytes.data() + subfile::NAME; }
    // The bytes of name in use: name_length, cut at the 63 of the field (a
    // larger length only a damaged header can hold).
    std::int16_t name_in_use() const {
        const std::uint8_t length = bytes[subfile::NAME_LENGTH];
        return length > subfile::NAME_SIZE ? subfile::NAME_SIZE : length;
    }
    std::uint32_t be32(int offset) const { return read_be32(bytes.data() + offset); }
    std::uint16_t be16(int offset) const { return read_be16(bytes.data() + offset); }
};

struct ArchiveState {
    Handle archive_handle = -1;                                // -1 when no archive is open
    std::array<std::uint8_t, PATH_FIELD> archive_path{};       // completed path, NUL-terminated
    std::array<std::uint8_t, NAME_FIELD> archive_name_token{}; // name as read from the tail, blank-padded
    std::array<std::uint8_t, MACBINARY_SIZE> archive_macbinary{};  // the archive's own header; output template
    std::array<std::uint8_t, ARCHIVE_HEADER_SIZE> archive_header{};  // as read
    std::int16_t file_count = 0;                               // archive header's count, signed, after validation
    std::int16_t entry_counter = 0;                            // entries passed in the current walk
    SubfileHeader subfile_header;                              // the current entry
};

}  // namespace quillow
