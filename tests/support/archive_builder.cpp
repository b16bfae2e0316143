/*
 * Lays out archives byte by byte in zero-filled buffers, so a field nobody sets stays zero.
 * build_entry encodes the two forks and puts them behind a header whose own CRC comes last;
 * build_archive builds all the entries, joins them behind the archive header and, if asked, a
 * MacBinary header. An override in the input replaces only its own field: the others are still
 * computed from the real content, so a test can make one field disagree with the rest. Folder
 * entries pass through folder_entry first, which gives them their method bytes and lengths.
 */
#include "support/archive_builder.h"

#include <algorithm>
#include <cstring>

namespace quillow::test {

namespace {

// The put functions overwrite bytes in place and never grow the buffer, which must already reach
// past the field.
void put_be16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// A longer text is cut at width; a shorter one leaves the bytes after it as they were, zero in the
// headers built here.
void put_text(Bytes& b, std::size_t at, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width && i < s.size(); ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
}

}  // namespace

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The CRC-16 that takes each byte lowest bit first, with the reversed polynomial A001 and a start
// of 0. Empty data gives 0, and the single byte 01 gives C0C1. The BinHex encoder needs a
// different CRC and has its own.
std::uint16_t crc16(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

Bytes encode_fork(std::uint8_t method, const Bytes& content) {
    switch (method) {
        case 1: return rle90_encode(content);
        case 2: return lzw_encode(content);
        case 3: return huffman_encode(content);
        // Method 0 and every method without an encoder here leave the content as it is.
        default: return content;
    }
}

Bytes macbinary_header(const std::string& name, const std::string& type, const std::string& creator,
                       std::uint32_t data_length) {
    Bytes h(128, 0);
    // The length is capped at 63, the room the name has before the type at byte 65.
    h[1] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 63));
    put_text(h, 2, name, 63);
    put_text(h, 65, type, 4);
    put_text(h, 69, creator, 4);
    put_be32(h, 83, data_length);
    // Fixed dates keep the header the same from run to run. The resource fork length between the
    // data length and the dates stays 0.
    put_be32(h, 91, 0x9C8D3E00u);
    put_be32(h, 95, 0x9C8D3E00u);
    return h;
}

Bytes wrap_macbinary(const Bytes& bare, const std::string& type, const std::string& creator) {
    Bytes out = macbinary_header("Archive.sit", type, creator, static_cast<std::uint32_t>(bare.size()));
    out.insert(out.end(), bare.begin(), bare.end());
    return out;
}

Bytes build_entry(const EntryInput& e) {
    // A given stored form wins even when it is empty, which is how folder entries get no fork
    // bytes.
    const Bytes rsrc_stored = e.rsrc.stored ? *e.rsrc.stored : encode_fork(e.rsrc.method, e.rsrc.content);
    const Bytes data_stored = e.data.stored ? *e.data.stored : encode_fork(e.data.method, e.data.content);
    Bytes h(112, 0);
    h[0] = e.rsrc.method;
    h[1] = e.data.method;
    // The length byte may exceed the text: a name of 70 characters gives a length of 70, but only
    // 63 characters are copied.
    h[2] = e.name_length ? *e.name_length : static_cast<std::uint8_t>(std::min<std::size_t>(e.name.size(), 255));
    put_text(h, 3, e.name, 63);
    put_text(h, 66, e.file_type, 4);
    put_text(h, 70, e.creator, 4);
    put_be16(h, 74, e.finder_flags);
    put_be32(h, 76, e.created);
    put_be32(h, 80, e.modified);
    put_be32(h, 84, e.rsrc.length ? *e.rsrc.length : static_cast<std::uint32_t>(e.rsrc.content.size()));
    put_be32(h, 88, e.data.length ? *e.data.length : static_cast<std::uint32_t>(e.data.content.size()));
    put_be32(h, 92, e.rsrc.packed_length ? *e.rsrc.packed_length : static_cast<std::uint32_t>(rsrc_stored.size()));
    put_be32(h, 96, e.data.packed_length ? *e.data.packed_length : static_cast<std::uint32_t>(data_stored.size()));
    // The fork CRCs cover the expanded content, not the stored bytes. With only stored given, the
    // content is empty, so the expanded length and the CRC are 0 unless overridden.
    put_be16(h, 100, e.rsrc.crc ? *e.rsrc.crc : crc16(e.rsrc.content));
    put_be16(h, 102, e.data.crc ? *e.data.crc : crc16(e.data.content));
    std::copy(e.reserved.begin(), e.reserved.end(), h.begin() + 104);
    // This has to stay the last field written: it covers the first 110 bytes with every override
    // in them, and a later change there would make it wrong.
    put_be16(h, 110, e.header_crc ? *e.header_crc : crc16(Bytes(h.begin(), h.begin() + 110)));
    // The resource fork goes before the data fork, whatever their methods.
    h.insert(h.end(), rsrc_stored.begin(), rsrc_stored.end());
    h.insert(h.end(), data_stored.begin(), data_stored.end());
    return h;
}

std::vector<EntryInput> folder(const std::string& name, const std::vector<EntryInput>& contents) {
    EntryInput start;
    start.kind = EntryKind::folder_start;
    start.name = name;
    // The end entry is a copy of the start with another kind, so both carry the same name. The
    // contents may themselves hold the result of another folder call.
    EntryInput end = start;
    end.kind = EntryKind::folder_end;
    std::vector<EntryInput> entries{start};
    entries.insert(entries.end(), contents.begin(), contents.end());
    entries.push_back(end);
    return entries;
}

namespace {

constexpr std::uint32_t LEFTOVER = 0x7FFF0000u;  // what an end entry's lengths may hold: use it, and a walk goes astray

// A folder entry as build_entry writes it: its method bytes, no fork data,
// its stored lengths (a start's data-fork length given by the caller).
EntryInput folder_entry(const EntryInput& e, std::uint32_t span) {
    EntryInput f = e;
    const std::uint8_t method = e.kind == EntryKind::folder_start ? 32 : 33;
    f.rsrc.method = f.data.method = method;
    // Set but empty, so that build_entry neither encodes the content nor adds any bytes after the
    // header.
    f.rsrc.stored = f.data.stored = Bytes();
    if (e.kind == EntryKind::folder_start) {
        // Lengths the caller has set are kept, here and below, so a test can still give a folder
        // wrong ones.
        if (!f.rsrc.packed_length) f.rsrc.packed_length = 0;
        if (!f.data.packed_length) f.data.packed_length = span;
    } else {
        if (!f.rsrc.packed_length) f.rsrc.packed_length = LEFTOVER;
        if (!f.data.packed_length) f.data.packed_length = LEFTOVER;
        if (!f.rsrc.length) f.rsrc.length = LEFTOVER;
        if (!f.data.length) f.data.length = LEFTOVER;
    }
    return f;
}

}  // namespace

ArchiveInputSpec every_method_archive(const EveryMethodForks& forks) {
    EntryInput alpha;
    alpha.name = "Alpha";
    alpha.rsrc = {forks.alpha_rsrc, 0};
    alpha.data = {forks.alpha_data, 1};
    EntryInput beta;
    beta.name = "Beta";
    beta.rsrc = {forks.beta_rsrc, 2};
    beta.data = {forks.beta_data, 3};
    EntryInput gamma;
    gamma.name = "Gamma";
    gamma.data = {to_bytes("gamma"), 0};
    ArchiveInputSpec layout;
    layout.entries = {alpha, beta, gamma};
    return layout;
}

Bytes build_archive(const ArchiveInputSpec& layout) {
    // Each entry's bytes; a folder start's span is known once what follows
    // it through its end (or, without one, through the last entry) is built.
    const std::vector<EntryInput>& entries = layout.entries;
    std::vector<Bytes> built(entries.size());
    // Runs from the last entry to the first, because a folder start needs the sizes of the entries
    // behind it.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].kind == EntryKind::file) {
            built[i] = build_entry(entries[i]);
            continue;
        }
        std::uint32_t span = 0;
        if (entries[i].kind == EntryKind::folder_start) {
            int depth = 0;
            for (std::size_t j = i + 1; j < entries.size(); ++j) {
                // The size is added before the test for the end, so the span includes the end
                // entry itself. A folder around one file with 5 stored bytes gets 117 + 112 = 229.
                span += static_cast<std::uint32_t>(built[j].size());
                if (entries[j].kind == EntryKind::folder_start) ++depth;
                // Only an end met at depth 0 closes this folder. An inner start raises the depth
                // to 1, its end finds 1 and lowers it again, and the next end finds 0 and stops
                // the sum.
                if (entries[j].kind == EntryKind::folder_end && depth-- == 0) break;
            }
        }
        built[i] = build_entry(folder_entry(entries[i], span));
    }
    Bytes body;
    std::uint16_t top_level = 0;
    int depth = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        body.insert(body.end(), built[i].begin(), built[i].end());
        // Counts what lies outside every folder: a start at depth 0, a file at depth 0, and an end
        // that closes nothing. A folder holding x, followed by a file y, gives 2.
        if (entries[i].kind == EntryKind::folder_start && depth++ == 0) ++top_level;
        if (entries[i].kind == EntryKind::folder_end && depth > 0) --depth;
        else if (entries[i].kind != EntryKind::folder_start && depth == 0) ++top_level;
    }
    // Trailing bytes join the body before its size is taken, so the archive's length field
    // includes them. It does not include the MacBinary header.
    body.insert(body.end(), layout.trailing.begin(), layout.trailing.end());
    Bytes header(22, 0);
    put_text(header, 0, layout.signature, 4);
    put_be16(header, 4, layout.file_count ? *layout.file_count : top_level);
    put_be32(header, 6, static_cast<std::uint32_t>(22 + body.size()));
    put_text(header, 10, layout.signature2, 4);
    header[14] = layout.version;
    Bytes out;
    if (layout.macbinary) {
        out = macbinary_header(layout.mb_name, layout.mb_type, layout.mb_creator,
                               static_cast<std::uint32_t>(22 + body.size()));
    }
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace quillow::test
