/*
 * Decides whether a block of bytes can be a MacBinary header and extracts its lengths, CRC state,
 * version and data fork offset. The tests on fixed bytes and ranges come first, and facts is
 * written only after they pass, so a false result leaves the caller's facts as they were. A CRC
 * that is claimed but wrong does not reject the header: the result is still true, and the caller
 * must look at crc_claimed and crc_right itself.
 */
#include "wrap/macbinary_input.h"

#include "runtime/format.h"
#include "wrap/ccitt_crc.h"

namespace quillow {

namespace {

constexpr std::uint8_t MBIN[] = {'m', 'B', 'I', 'N'};
constexpr std::uint8_t VERSION_II = 129;
constexpr std::uint32_t LENGTH_LIMIT = 0x80000000u;

}  // namespace

bool read_macbinary_header(const std::uint8_t* head, std::uint32_t count, MacBinaryFacts& facts) {
    if (count < MACBINARY_SIZE) return false;
    const std::uint8_t name_length = head[macbinary::NAME_LENGTH];
    if (head[macbinary_field::VERSION] != 0 || head[macbinary_field::ZERO_1] != 0 ||
        head[macbinary_field::ZERO_2] != 0 || name_length == 0 || name_length > subfile::NAME_SIZE)
        return false;
    const std::uint32_t data_length = read_be32(head + macbinary::DATA_LENGTH);
    const std::uint32_t rsrc_length = read_be32(head + macbinary::RSRC_LENGTH);
    if (data_length >= LENGTH_LIMIT || rsrc_length >= LENGTH_LIMIT) return false;

    // Starts from the defaults, version 1 and data right after the header, which stay in force
    // unless the CRC proves right below.
    facts = MacBinaryFacts{};
    for (std::uint32_t i = 0; i < MACBINARY_SIZE; ++i) facts.header[i] = head[i];
    facts.data_length = data_length;
    facts.rsrc_length = rsrc_length;
    facts.stored_crc = read_be16(head + macbinary_field::CRC);
    // The CRC starts from 0 and covers the bytes before its own field, 0 to 123.
    facts.computed_crc = ccitt_crc_update(0, head, macbinary_field::CRC);
    // A version I header leaves bytes 99 to 127 zero; a writer of version
    // II or later marks its version and sets the CRC.
    facts.crc_claimed = facts.stored_crc != 0 || head[macbinary_field::WRITER_VERSION] >= VERSION_II ||
                        head[macbinary_field::READER_VERSION] >= VERSION_II;
    // Without a claim, a stored 0 that happened to equal the computed CRC would not count as
    // right.
    facts.crc_right = facts.crc_claimed && facts.stored_crc == facts.computed_crc;
    if (facts.crc_right) {
        facts.version = compare_bytes(head + macbinary_field::SIGNATURE_III, MBIN, sizeof MBIN) ? 3 : 2;
        // A secondary header follows the first, padded to 128 bytes.
        const std::uint32_t secondary = read_be16(head + macbinary_field::SECONDARY_LENGTH);
        // Rounds up to whole blocks of 128: a secondary length of 0 gives offset 128, 1 gives 256,
        // 128 gives 256 and 129 gives 384.
        facts.data_offset = MACBINARY_SIZE + (secondary + MACBINARY_SIZE - 1) / MACBINARY_SIZE * MACBINARY_SIZE;
    }
    return true;
}

}  // namespace quillow
