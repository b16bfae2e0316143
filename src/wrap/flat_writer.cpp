/*
 * Turns the walk's callbacks into the bytes of a flat archive, passed on as they come. The archive
 * header goes out before any entry has been met, so its count and length must be known from an
 * earlier walk. Entries inside folders get a new name field and header CRC; top-level entries and
 * forks pass unchanged.
 */
#include "wrap/flat_writer.h"

#include <array>

#include "archive/crc16.h"
#include "runtime/format.h"

namespace quillow {

namespace {

constexpr std::uint8_t PATH_SEPARATOR = '/';
// Every folder's name and its separator: the longest path there can be.
constexpr int PATH_MAX_BYTES = MAX_FOLDER_DEPTH * (subfile::NAME_SIZE + 1);

}  // namespace

std::uint8_t flat_name(const OpenFolder* folders, int depth, const std::uint8_t* own, std::uint8_t own_length,
                       std::uint8_t* field) {
    // Large enough for 32 folders of 63 bytes and a separator each, 2048 bytes; depth must not
    // exceed MAX_FOLDER_DEPTH.
    std::array<std::uint8_t, PATH_MAX_BYTES> path;
    int path_length = 0;
    for (int d = 0; d < depth; ++d) {
        for (int i = 0; i < folders[d].name_length; ++i) path[path_length++] = folders[d].name[i];
        path[path_length++] = PATH_SEPARATOR;
    }
    // A 60-byte own name leaves room for 3, so the path "Docs/Old/" shrinks to "ld/".
    const int room = subfile::NAME_SIZE - own_length;  // own_length is at most 63
    const int keep = path_length < room ? path_length : room;
    int n = 0;
    for (int i = path_length - keep; i < path_length; ++i) field[n++] = path[i];
    for (int i = 0; i < own_length; ++i) field[n++] = own[i];
    for (int i = n; i < subfile::NAME_SIZE; ++i) field[i] = 0;
    return static_cast<std::uint8_t>(n);
}

void FlatWriter::archive_header(const std::uint8_t* header) {
    std::uint8_t flat[ARCHIVE_HEADER_SIZE];
    copy_bytes(header, flat, ARCHIVE_HEADER_SIZE);
    write_be16(flat + archive_header::FILE_COUNT, entries_);
    write_be32(flat + archive_header::TOTAL_LENGTH, length_);
    out_.take(flat, ARCHIVE_HEADER_SIZE);
}

void FlatWriter::file_header(const SubfileHeader& header, const OpenFolder* folders, int depth) {
    if (depth == 0) {
        out_.take(header.bytes.data(), SUBFILE_HEADER_SIZE);
        return;
    }
    SubfileHeader flat = header;
    // The own name is read from header, not flat, because flat_name writes the path over the front
    // of the field first.
    flat.bytes[subfile::NAME_LENGTH] =
        flat_name(folders, depth, header.name(), static_cast<std::uint8_t>(header.name_in_use()), flat.name());
    // A header whose CRC was wrong stays wrong by as much, so quillow
    // still warns of it; a right one is right again.
    const std::uint16_t error = static_cast<std::uint16_t>(header.be16(subfile::HEADER_CRC) ^
                                                           crc16_update(0, header.bytes.data(), subfile::HEADER_CRC));
    // A right CRC gives error 0, so the new one is stored as computed.
    write_be16(flat.bytes.data() + subfile::HEADER_CRC,
               static_cast<std::uint16_t>(crc16_update(0, flat.bytes.data(), subfile::HEADER_CRC) ^ error));
    out_.take(flat.bytes.data(), SUBFILE_HEADER_SIZE);
}

}  // namespace quillow
