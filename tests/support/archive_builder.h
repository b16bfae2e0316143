// Builds archives for tests: MacBinary wrapper, archive header, entries with
// every field overridable; CRCs and lengths are computed unless overridden.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/encoders.h"

namespace quillow::test {

struct ForkInput {
    Bytes content;                            // the expanded bytes
    std::uint8_t method = 0;                  // stored by this method (0 to 3); others store `stored`
    std::optional<Bytes> stored;              // stored bytes as given instead of encoded
    std::optional<std::uint32_t> length;      // expanded length field (default: content size)
    std::optional<std::uint32_t> packed_length;  // stored length field (default: stored size)
    std::optional<std::uint16_t> crc;         // default: CRC-16 of content
};

// A file, or one of the two entries around a folder's contents (archives
// of StuffIt 1.5 and later): the start has method bytes 32 and 32 and a
// data-fork length that spans everything after its header through its end
// entry; the end has method bytes 33 and 33 and lengths that are leftovers.
// Neither has fork data.
enum class EntryKind : std::uint8_t { file, folder_start, folder_end };

struct EntryInput {
    EntryKind kind = EntryKind::file;
    std::string name = "File";
    std::optional<std::uint8_t> name_length;  // default: name size
    std::string file_type = "TEXT";
    std::string creator = "ttxt";
    std::uint16_t finder_flags = 0x0100;
    std::uint32_t created = 0x9C8D3E00u;      // 1987-02-18
    std::uint32_t modified = 0x9D2E1A80u;
    ForkInput rsrc;
    ForkInput data;
    std::array<std::uint8_t, 6> reserved{};
    std::optional<std::uint16_t> header_crc;  // default: CRC-16 of bytes 0..109
};

struct ArchiveInputSpec {
    std::vector<EntryInput> entries;          // in archive order, folder starts and ends among them
    std::optional<std::uint16_t> file_count;  // default: the top-level entries (a folder counts once)
    bool macbinary = true;                    // wrap in a 128-byte MacBinary header
    std::string mb_type = "SIT!";
    std::string mb_creator = "SIT!";
    std::string mb_name = "Archive.sit";
    std::string signature = "SIT!";
    std::string signature2 = "rLau";
    std::uint8_t version = 1;
    Bytes trailing;                           // bytes after the last entry
};

std::uint16_t crc16(const Bytes& data);
// The stored form of content in a method (0 to 3).
Bytes encode_fork(std::uint8_t method, const Bytes& content);
// A 128-byte MacBinary header for a file of the given data fork length.
Bytes macbinary_header(const std::string& name, const std::string& type, const std::string& creator,
                       std::uint32_t data_length);
// The 112-byte subfile header and the stored forks of one entry (a
// folder's entries as given: their lengths are build_archive's to set).
Bytes build_entry(const EntryInput& entry);
// Folder entries around contents: start, the entries, end (ends of the
// folder's name, leftover lengths).
std::vector<EntryInput> folder(const std::string& name, const std::vector<EntryInput>& contents);
Bytes build_archive(const ArchiveInputSpec& layout);
// Three entries over every method, as the fault tests extract them: Alpha
// with a stored resource fork and an RLE90 data fork, Beta with an LZW
// resource fork and a Huffman data fork, Gamma with the stored data fork
// "gamma" and no resource fork. The four forks' contents are the caller's.
struct EveryMethodForks {
    Bytes alpha_rsrc;  // stored
    Bytes alpha_data;  // RLE90
    Bytes beta_rsrc;   // LZW
    Bytes beta_data;   // Huffman
};
ArchiveInputSpec every_method_archive(const EveryMethodForks& forks);
// A bare archive (as StuffIt writes it) wrapped in a MacBinary header.
Bytes wrap_macbinary(const Bytes& bare, const std::string& type = "SIT!", const std::string& creator = "SIT!");

Bytes to_bytes(const std::string& s);

}  // namespace quillow::test
