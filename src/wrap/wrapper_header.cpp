/*
 * Carries Finder information from an input's MacBinary header into a new one. finder_info_of lifts
 * the fields into a FinderInfo, and build_wrapper_header lays them into a zeroed block beside the
 * new type, creator and fork lengths. The CRC closes the work, since it is computed from the bytes
 * already in place.
 */
#include "wrap/wrapper_header.h"

#include "runtime/format.h"
#include "wrap/ccitt_crc.h"

namespace quillow {

namespace {

constexpr std::uint8_t SIT_SIT[] = {'S', 'I', 'T', '!', 'S', 'I', 'T', '!'};
constexpr std::uint8_t VERSION_II = 129;

}  // namespace

FinderInfo finder_info_of(const MacBinaryFacts& input) {
    const std::uint8_t* h = input.header.data();
    FinderInfo info;
    // This length bounds the copy into info.name, so the check made on reading is a precondition
    // here.
    info.name_length = h[macbinary::NAME_LENGTH];  // 1 to 63, as read_macbinary_header checked
    for (int i = 0; i < info.name_length; ++i) info.name[i] = h[macbinary::NAME_LENGTH + 1 + i];
    // Version I has no low byte of the flags (its byte 101 is zero).
    info.finder_flags = static_cast<std::uint16_t>(h[macbinary::FINDER_FLAGS] << 8 |
                                                   (input.version >= 2 ? h[macbinary_field::FINDER_FLAGS_LOW] : 0));
    for (int i = 0; i < macbinary_field::FINDER_INFO_REST_SIZE; ++i)
        info.finder_rest[i] = h[macbinary_field::FINDER_INFO_REST + i];
    info.created = read_be32(h + macbinary::CREATED);
    info.modified = read_be32(h + macbinary_field::MODIFIED);
    return info;
}

void build_wrapper_header(const FinderInfo& info, std::uint32_t data_length, std::uint8_t* header) {
    // Clearing first keeps old bytes out of the fields not set below and out of the name field
    // past name_length; header must have room for MACBINARY_SIZE bytes.
    fill_bytes(header, MACBINARY_SIZE, 0);
    header[macbinary::NAME_LENGTH] = info.name_length;
    copy_bytes(info.name.data(), header + macbinary::NAME_LENGTH + 1, info.name_length);
    // Type and creator lie side by side, so one copy of eight bytes fills both.
    copy_bytes(SIT_SIT, header + macbinary::FILE_TYPE, sizeof SIT_SIT);
    // The flags are stored in two places: of 0xA1B2, A1 goes here and B2 to FINDER_FLAGS_LOW.
    header[macbinary::FINDER_FLAGS] = static_cast<std::uint8_t>(info.finder_flags >> 8);
    copy_bytes(info.finder_rest.data(), header + macbinary_field::FINDER_INFO_REST,
               macbinary_field::FINDER_INFO_REST_SIZE);
    write_be32(header + macbinary::DATA_LENGTH, data_length);
    write_be32(header + macbinary::RSRC_LENGTH, 0);
    write_be32(header + macbinary::CREATED, info.created);
    write_be32(header + macbinary_field::MODIFIED, info.modified);
    header[macbinary_field::FINDER_FLAGS_LOW] = static_cast<std::uint8_t>(info.finder_flags);
    header[macbinary_field::WRITER_VERSION] = VERSION_II;
    header[macbinary_field::READER_VERSION] = VERSION_II;
    // Must stay the last write: a byte before the CRC field changed after this would no longer
    // agree with it.
    write_be16(header + macbinary_field::CRC, ccitt_crc_update(0, header, macbinary_field::CRC));
}

}  // namespace quillow
