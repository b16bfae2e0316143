/*
 * Steps through an archive by moving one file handle from header to header. start_walk seeks to
 * the first entry, read_subfile_header loads the header found at the current position, and the two
 * skip functions seek forward by stored lengths. The handle's position and subfile_header are
 * shared state, so skip_forks counts on the last header read and on a handle that still stands
 * right behind it.
 */
#include "archive/entry_walk.h"

#include "archive/crc16.h"
#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/program_codes.h"

namespace quillow {

Status read_subfile_header(Platform& os, ArchiveState& archive) {
    std::uint8_t* header = archive.subfile_header.bytes.data();
    const Result<std::uint16_t> got = dos_read(os, archive.archive_handle, header, SUBFILE_HEADER_SIZE);
    if (!got.ok) {
        report_file_error(os, "Error opening file: $", archive.archive_path.data(), got.code);
        return got.status();
    }
    // A read cut off by the end of the file, even one of 0 bytes, is no DOS error, so it gets a
    // message and code of its own.
    if (got.value < SUBFILE_HEADER_SIZE) {
        print_message(os, "Error reading file: $");
        print_path(os, archive.archive_path.data());
        print_message(os, "\r\nShort read reading subfile header\r\n$");
        return Status::failure(CODE_SHORT_HEADER);
    }
    // HEADER_CRC is both the offset of the stored CRC and the number of bytes it covers:
    // everything before it.
    const std::uint16_t computed = crc16_update(0, header, subfile::HEADER_CRC);
    if (computed != archive.subfile_header.be16(subfile::HEADER_CRC))
        print_message(os, "\r\nWarning: Subfile header CRC does not match computed CRC.\r\n$");
    return Status::success();
}

Status skip_forks(Platform& os, ArchiveState& archive) {
    const SubfileHeader& h = archive.subfile_header;
    const std::uint32_t p = dos_tell_or_zero(os, archive.archive_handle) + h.be32(subfile::DATA_PACKED_LENGTH) +
                            h.be32(subfile::RSRC_PACKED_LENGTH);
    const Result<std::uint32_t> moved = dos_seek(os, archive.archive_handle, p);
    if (!moved.ok) {
        report_file_error(os, "Error reading file: $", archive.archive_path.data(), moved.code);
        return moved.status();
    }
    return Status::success();
}

Status skip_fork(Platform& os, ArchiveState& archive, std::uint32_t length) {
    const std::uint32_t p = dos_tell_or_zero(os, archive.archive_handle) + length;
    return dos_seek(os, archive.archive_handle, p).status();
}

void start_walk(Platform& os, ArchiveState& archive) {
    // A failed seek is not reported here: the first header read that follows shows it.
    (void)dos_seek(os, archive.archive_handle, FIRST_ENTRY_OFFSET);
    archive.entry_counter = 0;
}

bool more_entries(ArchiveState& archive) {
    // Counting comes before the comparison: with 3 files the calls give true, true, false, and
    // with a count of 0 the first call gives false.
    ++archive.entry_counter;
    return archive.entry_counter < archive.file_count;
}

}  // namespace quillow
