// What the first bytes of a file (or of a BinHex file's data fork) hold: a
// bare StuffIt 1.x archive (its signatures at offsets 0 and 10), a
// MacBinary file whose data fork is one, a StuffIt 5 or later archive
// (bare or in MacBinary), or none of these.
#pragma once

#include <cstdint>

#include "wrap/macbinary_input.h"

namespace quillow {

// The first bytes the forms are told apart by: a MacBinary header, a
// secondary header of some size, and the archive header after them.
inline constexpr std::uint32_t HEAD_SIZE = 4096;

enum class FormKind : std::uint8_t {
    bare,                   // a bare archive: all the bytes
    macbinary,              // a MacBinary file whose data fork is an archive
    macbinary_crc_wrong,    // ... whose header's CRC does not match: the header is damaged
    macbinary_cut,          // ... whose data fork runs past the end of the file
    macbinary_other,        // a MacBinary file (its CRC right) whose data fork holds no archive
    stuffit5,               // a StuffIt 5 or later archive, bare
    stuffit5_macbinary,     // ... as a MacBinary file's data fork
    none,
};

struct Form {
    FormKind kind = FormKind::none;
    std::uint64_t begin = 0;   // the archive's bytes within the whole
    std::uint64_t length = 0;
    MacBinaryFacts macbinary;  // with the MacBinary kinds
};

// head holds the first count bytes (up to HEAD_SIZE) of size bytes in all.
Form classify(const std::uint8_t* head, std::uint32_t count, std::uint64_t size);

}  // namespace quillow
