/*
 * Tells the form of a file from its first bytes. Signatures are looked for at offset 0, and only
 * if none is there is a MacBinary header read and the same test made at the start of its data
 * fork. A signature at offset 0 therefore wins over a MacBinary reading. The kind is the result to
 * go by, since begin and length may be filled in while the kind stays none.
 */
#include "wrap/archive_form.h"

#include "runtime/format.h"

namespace quillow {

namespace {

constexpr std::uint8_t SIT[] = {'S', 'I', 'T', '!'};
constexpr std::uint8_t RLAU[] = {'r', 'L', 'a', 'u'};
// StuffIt 5's archives open with a line of text; StuffIt X's with "StuffIt!" or "StuffIt?".
constexpr std::uint8_t STUFFIT5[] = {'S', 't', 'u', 'f', 'f', 'I', 't', ' ', '(', 'c', ')', '1', '9', '9', '7', '-'};
constexpr std::uint8_t STUFFITX[] = {'S', 't', 'u', 'f', 'f', 'I', 't'};

enum class Signature : std::uint8_t { stuffit1, stuffit5, none };

Signature signature_at(const std::uint8_t* head, std::uint32_t count, std::uint64_t at) {
    // The data fork may start past the bytes in head; returning first keeps the unsigned count -
    // at from wrapping to a huge length.
    if (at >= count) return Signature::none;
    const std::uint8_t* p = head + at;
    const std::uint64_t left = count - at;
    if (left >= archive_header::SIGNATURE2 + sizeof RLAU && compare_bytes(p + archive_header::SIGNATURE, SIT, 4) &&
        compare_bytes(p + archive_header::SIGNATURE2, RLAU, sizeof RLAU))
        return Signature::stuffit1;
    if (left >= sizeof STUFFIT5 && compare_bytes(p, STUFFIT5, sizeof STUFFIT5)) return Signature::stuffit5;
    if (left >= sizeof STUFFITX + 1 && compare_bytes(p, STUFFITX, sizeof STUFFITX) &&
        (p[sizeof STUFFITX] == '!' || p[sizeof STUFFITX] == '?'))
        return Signature::stuffit5;
    return Signature::none;
}

}  // namespace

Form classify(const std::uint8_t* head, std::uint32_t count, std::uint64_t size) {
    Form form;
    switch (signature_at(head, count, 0)) {
    case Signature::stuffit1:
        form.kind = FormKind::bare;
        form.length = size;
        return form;
    case Signature::stuffit5:
        form.kind = FormKind::stuffit5;
        return form;
    case Signature::none:
        break;
    }
    if (!read_macbinary_header(head, count, form.macbinary)) return form;
    const MacBinaryFacts& mb = form.macbinary;
    form.begin = mb.data_offset;
    form.length = mb.data_length;
    switch (signature_at(head, count, mb.data_offset)) {
    case Signature::stuffit1:
        // The CRC is tested before the length because a damaged header's lengths cannot tell
        // whether the file is cut. A header that claims no CRC goes on to the length test.
        if (mb.crc_claimed && !mb.crc_right) {
            form.kind = FormKind::macbinary_crc_wrong;
        } else if (mb.data_offset + mb.data_length > size) {
            // A data fork at offset 128 with length 1000, for example, needs a size of at least
            // 1128.
            form.kind = FormKind::macbinary_cut;
        } else {
            form.kind = FormKind::macbinary;
        }
        return form;
    case Signature::stuffit5:
        form.kind = FormKind::stuffit5_macbinary;
        return form;
    case Signature::none:
        // Only a header whose CRC is right is surely MacBinary: without it,
        // any file may start with these few fixed bytes.
        if (mb.crc_right) form.kind = FormKind::macbinary_other;
        return form;
    }
    return form;
}

}  // namespace quillow
