// Writes the seed corpus of every fuzz target, each seed made by the archive
// builder and the encoders and named after what it exercises.
// Usage: make_fuzz_corpus CORPUS_DIRECTORY (fuzz/corpus); writes NAME/SEED files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/archive_builder.h"
#include "support/binhex_encoder.h"
#include "support/lzw_code_writer.h"
#include "support/sample_data.h"

using namespace quillow::test;
namespace fs = std::filesystem;

namespace {

// Set once by main before the first seed, since seed() builds every path from it.
fs::path corpus;
// More than a total for the last message: decoder_seeds takes it modulo 3 to choose the options of
// a seed, so adding a seed earlier shifts which later ones are traced.
int written = 0;

// Names must be unique within a target, because a second seed of the same name replaces the first
// and is still counted. Files left by an earlier run under other names stay where they are. A
// failed write ends the program with code 1.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(corpus / target);
    std::ofstream out(corpus / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_fuzz_corpus: cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
    ++written;
}

// program: the options byte (program_fuzz.cpp), then the archive.
void program_seed(const std::string& name, std::uint8_t options, const Bytes& archive) {
    // The braces make a vector of one element that holds options; parentheses would make options
    // zero bytes.
    Bytes input{options};
    input.insert(input.end(), archive.begin(), archive.end());
    seed("program", name, input);
}

// The resource fork comes before the data fork, and each method before its bytes. Fields not set
// here keep their defaults, and the callers that need a damaged entry override them afterwards.
EntryInput entry(const std::string& name, std::uint8_t rsrc_method, const Bytes& rsrc, std::uint8_t data_method,
                 const Bytes& data) {
    EntryInput e;
    e.name = name;
    e.rsrc.content = rsrc;
    e.rsrc.method = rsrc_method;
    e.data.content = data;
    e.data.method = data_method;
    return e;
}

// Sets the entries only. Seeds that need a false count or no wrapper fill in their own
// ArchiveInputSpec instead.
Bytes archive_of(std::vector<EntryInput> entries) {
    ArchiveInputSpec layout;
    layout.entries = std::move(entries);
    return build_archive(layout);
}

// 102 becomes old_code as a KwKwK case, so the entry made for it after the
// next code has itself as prefix: reading 102 again loops.
const std::vector<std::uint16_t> LZW_PREFIX_LOOP = {0x41, 0x102, 0x41, 0x102};

// Sound archives come first, then ones that are wrong in a chosen field. The damaged ones start
// from entry() and override a length, a CRC, a count or the stored bytes, so the rest of the
// archive stays well formed and the program gets as far as the field in question.
void program_seeds() {
    const Bytes text = sample_text(700, 1);
    program_seed("every-method", 0x00,
                 archive_of({entry("Stored", 0, text, 1, text), entry("Lzw", 2, text, 3, text),
                             entry("Mixed", 1, mixed_data(1500, 2), 2, mixed_data(1500, 3))}));
    program_seed("every-method-trace-bare", 0xA3,
                 archive_of({entry("Lzw", 2, sample_text(200, 4), 2, sample_text(90, 5))}));
    program_seed("data-forks-by-name", 0x14,
                 archive_of({entry("ReadMe", 3, text, 3, sample_text(300, 6)), entry("Two", 0, {}, 1, text)}));
    // The two masks share bit 3, so the options byte is 0x2C; a sum would give 0x34.
    program_seed("resource-forks-every-other-skipped", 0x28 | 0x0C,
                 archive_of({entry("A", 1, text, 0, text), entry("B", 3, text, 2, text), entry("C", 2, text, 1, text)}));
    program_seed("lzw-clear-and-widths", 0x20, archive_of({entry("Big", 0, {}, 2, mixed_data(9000, 7))}));

    // The same two entries serve three seeds, and only the count changes between them: too low,
    // too high by one, and 32768, which is -32768 when read as a signed 16-bit number.
    ArchiveInputSpec counts;
    counts.entries = {entry("One", 0, sample_text(20, 8), 0, {}), entry("Two", 1, sample_text(30, 9), 0, {})};
    counts.file_count = 0;
    program_seed("count-zero", 0x00, build_archive(counts));
    counts.file_count = 3;
    program_seed("count-three-two-present", 0x00, build_archive(counts));
    counts.file_count = 32768;
    program_seed("count-negative", 0x00, build_archive(counts));
    ArchiveInputSpec none;
    none.file_count = 0;
    program_seed("no-entries", 0x00, build_archive(none));

    // The name has 63 characters but its length claims 200.
    EntryInput long_name = entry(std::string(63, 'N'), 0, sample_text(10, 10), 0, sample_text(10, 11));
    long_name.name_length = 200;
    program_seed("name-length-above-63", 0x10, archive_of({long_name}));

    // The stored bytes are given directly, 11 of them against a claimed length of 40. The sound
    // entry after this one shows whether the run can go on past it.
    EntryInput later = entry("Later", 0, {}, 5, {});
    later.data.stored = to_bytes("method five");
    later.data.length = 40;
    program_seed("method-five", 0x00, archive_of({later, entry("Next", 0, {}, 0, to_bytes("n"))}));

    // The codes are packed by hand, and the claimed 100 bytes keep the decoder asking for output
    // until it reaches the code that loops.
    EntryInput loop = entry("Loop", 0, {}, 2, {});
    loop.data.stored = pack_lzw_codes(LZW_PREFIX_LOOP);
    loop.data.length = 100;
    program_seed("lzw-prefix-loop", 0x00, archive_of({loop}));

    EntryInput tree = entry("Tree", 3, {}, 0, {});
    // 80 bytes are 640 zero bits, enough for 513 nodes at one bit each; 64 bytes would stop at
    // 512.
    tree.rsrc.stored = Bytes(80, 0x00);  // inner nodes without end: the 513th node
    tree.rsrc.length = 10;
    program_seed("huffman-513th-node", 0x00, archive_of({tree}));

    EntryInput wrap = entry("Wrap", 0, {}, 0, {});
    // The two lengths add up to 0xFFFFFF90, which modulo 2^32 is a step of 112 bytes back. The
    // count of 40 below lets the same header come round many times.
    wrap.rsrc.packed_length = 0xFFFFFF00u;  // with the data fork's, back to the first header
    wrap.data.packed_length = 0x90u;
    ArchiveInputSpec wraps;
    wraps.entries = {wrap};
    wraps.file_count = 40;
    program_seed("lengths-wrap-to-the-first-header", 0x60, build_archive(wraps));

    EntryInput past = entry("Past", 0, {}, 0, to_bytes("0123456789"));
    past.data.length = 0xFFFFFFFFu;
    program_seed("stored-length-near-4g-at-the-end", 0x00, archive_of({past}));
    EntryInput run = entry("Run", 0, {}, 1, {});
    // The marker 0x90 with count 255 makes a run of 255 zero bytes, far short of the claimed
    // length.
    run.data.stored = Bytes{0x00, 0x90, 0xFF};
    run.data.length = 0xFFFFFFFFu;
    program_seed("rle-length-near-4g", 0x00, archive_of({run}));

    EntryInput bad_crc = entry("Bad", 0, to_bytes("r"), 0, to_bytes("d"));
    bad_crc.header_crc = 0x1234;
    bad_crc.data.crc = 0x4321;
    program_seed("header-and-fork-crc-wrong", 0x00, archive_of({bad_crc}));

    ArchiveInputSpec bare;
    bare.entries = {entry("Bare", 0, {}, 0, to_bytes("x"))};
    bare.macbinary = false;
    program_seed("no-macbinary-wrapper", 0x00, build_archive(bare));
    // The input is still one byte long, since the options byte comes before the empty archive.
    program_seed("empty-file", 0x00, {});
}

// decoders: expanded length (3 bytes, little-endian), chunk seed, options,
// failing read, then the stored fork (decoder_fuzz.h).
void decoder_seed(const std::string& target, const std::string& name, std::size_t length, std::uint8_t options,
                  const Bytes& stored) {
    // A length of 3000 (0x0BB8) gives B8 0B 00, then chunk seed 08, the low byte of 21000. The
    // closing 0 selects the first read as the failing one, but counts only when bit 3 of options
    // is set.
    Bytes input = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length * 7), options, 0};
    input.insert(input.end(), stored.begin(), stored.end());
    seed(target, name, input);
}

// Must follow program_seeds for the options to stay as they are: its 19 seeds leave written at 19,
// so the first decoder seed gets 19 % 3 = 1 and no trace, and the third gets 21 % 3 = 0 and
// options 0x00.
void decoder_seeds() {
    const struct {
        const char* target;
        std::uint8_t method;
    } decoders[] = {{"rle", 1}, {"lzw", 2}, {"huffman", 3}};
    for (const auto& d : decoders) {
        for (const NamedData& set : edge_data_sets()) {
            // The bound also stays below MAX_SHORT (4096), so fuzz_decoder's reduction of the
            // length leaves these lengths unchanged.
            if (set.bytes.size() > 4000) continue;  // keep the corpus small
            std::string name = set.name;
            // A slash left in the name would be taken as a subdirectory that seed() does not
            // create.
            for (char& c : name) c = (c == ' ' || c == '/') ? '-' : c;
            // Every third seed with the trace on (options 0) where there is one.
            const std::uint8_t options = written % 3 == 0 ? 0x00 : 0x01;
            decoder_seed(d.target, name, set.bytes.size(), options, encode_fork(d.method, set.bytes));
        }
        const Bytes text = sample_text(3000, 12);
        // 0x09 sets bit 3, so a read fails, and bit 0, which keeps the trace off.
        decoder_seed(d.target, "read-error-in-the-fork", text.size(), 0x09, encode_fork(d.method, text));
        decoder_seed(d.target, "past-the-end-of-the-stored-bytes", 5000, 0x01, encode_fork(d.method, text));
    }
    // The two malformed streams of program_seeds, here fed to a decoder without an archive around
    // them. Options 0x00 turn the trace on where the target has one.
    decoder_seed("lzw", "prefix-loop", 100, 0x00, pack_lzw_codes(LZW_PREFIX_LOOP));
    decoder_seed("huffman", "513th-node", 10, 0x00, Bytes(80, 0x00));
}

void tail_seeds() {
    const std::vector<std::pair<std::string, std::string>> tails = {
        {"list", "L ARCH"},
        {"every-command-chained", "V ARCH;L;E;X ENTRY 2"},
        {"switches-and-operands", "/D/- E ARCH Entry 1,entry 2;/R E ENTRY 3;/B/+ X"},
        {"trace", "/X E ARCH.SIT ENTRY 2"},
        {"not-an-archive", "L NOTSIT"},
        {"no-entries", "E EMPTY;L"},
        {"listing-operands", "L ARCH A B,C"},
        {"long-listing-operand", "L ARCH " + std::string(90, 'O') + " X"},
        {"long-archive-name", "L " + std::string(82, 'N')},
        {"long-extract-operand", "E ARCH " + std::string(70, 'E') + ",ENTRY 0"},
        {"parameter-errors", "/Q L ARCH"},
        {"leading-semicolon", ";L ARCH"},
        {"spaced-switch", "/ D L ARCH;"},
        {"other-drive", "L A:ARCH"},
        {"directories", "L \\SUB\\..\\ARCH"},
        {"usage", ""},
    };
    // The tail is the whole input, with no options byte in front, so the usage seed is an empty
    // file.
    for (const auto& [name, tail] : tails) seed("tail", name, Bytes(tail.begin(), tail.end()));
}

// wrap: the options byte (bit 0: --flatten, wrap_fuzz.cpp), then the file.
void wrap_seed(const std::string& name, const Bytes& file) {
    // Each file is written twice, once per value of the flatten bit; the name suffix keeps the
    // second from replacing the first.
    for (std::uint8_t flatten : {0, 1}) {
        Bytes input{flatten};
        input.insert(input.end(), file.begin(), file.end());
        seed("wrap", name + (flatten ? "-flatten" : ""), input);
    }
}

// When count is left out, the number in the header is up to the builder; a given one can disagree
// with the entries.
Bytes bare_archive(const std::vector<EntryInput>& entries, std::optional<std::uint16_t> count = std::nullopt) {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    layout.entries = entries;
    layout.file_count = count;
    return build_archive(layout);
}

// A MacBinary II header (its CRC right) around a data fork.
Bytes macbinary_two(const Bytes& data) {
    Bytes h(128, 0);
    const std::string name = "Found.sit", type = "SITDSIT!";
    h[1] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 2);
    std::copy(type.begin(), type.end(), h.begin() + 65);
    // Big-endian: a size of 300 (0x12C) is stored as 00 00 01 2C.
    for (int i = 0; i < 4; ++i) h[83 + i] = static_cast<std::uint8_t>(data.size() >> (24 - 8 * i));
    // Version 129 in both bytes, the one written and the lowest one needed to read it, marks
    // MacBinary II.
    h[122] = h[123] = 129;
    std::uint16_t crc = 0;
    // The CRC covers bytes 0 to 123, so every header field must be in place before this loop. It
    // starts from 0 and takes the high bit first.
    for (int i = 0; i < 124; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (h[i] << 8));
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    h[124] = static_cast<std::uint8_t>(crc >> 8);
    h[125] = static_cast<std::uint8_t>(crc);
    h.insert(h.end(), data.begin(), data.end());
    // Pads with zeros to a whole 128-byte block: 128 + 300 = 428 becomes 512, while 256 stays 256.
    h.resize((h.size() + 127) / 128 * 128, 0);
    return h;
}

void wrap_seeds() {
    const EntryInput a = entry("A", 1, to_bytes("rsrc rsrc rsrc rsrc"), 0, to_bytes("data"));
    const EntryInput b = entry("B", 0, {}, 3, sample_text(300, 4));
    std::vector<EntryInput> tree = {a};
    // The tree is built from the inside out: folder() returns a flat list of entries that brackets
    // its contents, and each list is appended to the one around it.
    for (const EntryInput& e : folder("Docs", [&] {
             std::vector<EntryInput> inside = {b};
             for (const EntryInput& f : folder("Empty", {})) inside.push_back(f);
             for (const EntryInput& f : folder("Sub", {a})) inside.push_back(f);
             return inside;
         }()))
        tree.push_back(e);
    const Bytes foldered = bare_archive(tree);
    wrap_seed("bare-folders", foldered);
    wrap_seed("bare-flat", bare_archive({a, b}));
    wrap_seed("macbinary-folders", macbinary_two(foldered));
    wrap_seed("binhex-folders", binhex_encode("Found.sit", "SITD", "SIT!", foldered, to_bytes("resource")));
    // Two layers to undo: BinHex around MacBinary around the bare archive.
    wrap_seed("binhex-macbinary", binhex_encode("Found.bin", "BINA", "mBIN", macbinary_two(bare_archive({a}))));
    // front() of an empty folder's list is its opening entry alone, and back() below is its
    // closing entry alone.
    std::vector<EntryInput> unmatched = {a, folder("Open", {}).front(), b};
    wrap_seed("folder-not-closed", bare_archive(unmatched));
    wrap_seed("end-without-start", bare_archive({a, folder("Gone", {}).back()}));
    // 6 is the three files plus the three folders of the tree, without the closing entries.
    wrap_seed("count-of-every-entry", bare_archive(tree, 6));
    // The zeros come from the count constructor, as a plain literal would be cut at its first
    // zero.
    wrap_seed("stuffit5", to_bytes("StuffIt (c)1997-2002 Aladdin Systems, Inc.\r\n" + std::string(64, '\0')));
    wrap_seed("empty-file", {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus CORPUS_DIRECTORY\n");
        return 2;
    }
    // Has to come before the seed functions, whose order also matters because they share the
    // running count.
    corpus = argv[1];
    program_seeds();
    decoder_seeds();
    tail_seeds();
    wrap_seeds();
    std::printf("%d seeds under %s\n", written, corpus.c_str());
    return 0;
}
