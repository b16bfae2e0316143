/*
 * Writes the MacBinary header by patching the archive's own copy in place, so fields not replaced
 * here keep the archive's values.
 */
#include "extract/macbinary_output.h"

#include "runtime/dos_file.h"
#include "runtime/format.h"

namespace quillow {

Status write_macbinary_header(Platform& os, const Settings& settings, ArchiveState& archive, Handle output) {
    if (settings.macbinary_output == FLAG_OFF) return Status::success();
    std::uint8_t* mb = archive.archive_macbinary.data();
    const std::uint8_t* h = archive.subfile_header.bytes.data();
    copy_bytes(h + subfile::NAME_LENGTH, mb + macbinary::NAME_LENGTH, 64);  // length byte and all 63 name bytes
    copy_bytes(h + subfile::FILE_TYPE, mb + macbinary::FILE_TYPE, 8);      // type and creator
    mb[macbinary::FINDER_FLAGS] = h[subfile::FINDER_FLAGS];                 // high byte only
    // Both lengths are the expanded ones, whichever fork follows. The four bytes are copied as
    // they stand, in the big-endian order be32 reads.
    copy_bytes(h + subfile::DATA_LENGTH, mb + macbinary::DATA_LENGTH, 4);
    copy_bytes(h + subfile::RSRC_LENGTH, mb + macbinary::RSRC_LENGTH, 4);
    copy_bytes(h + subfile::CREATED, mb + macbinary::CREATED, 8);          // created and modified
    return dos_write(os, output, mb, MACBINARY_SIZE);
}

}  // namespace quillow
