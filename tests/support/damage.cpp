/*
 * Supplies the archives for the damage sweeps and the damage done to them. truncations and
 * mutations only make lists of Damage values for an archive of a given size; damaged applies one
 * of them to a copy, so the original serves for the whole list, and describe puts it into words
 * for a failure message. The positions must therefore come from a list made for the size of the
 * same archive.
 */
#include "support/damage.h"

#include <fstream>
#include <iterator>
#include <ostream>

#include "support/archive_builder.h"
#include "support/seeded_random.h"

namespace quillow::test {

namespace {

Bytes load(const std::string& path) {
    // A file that cannot be opened reads as ended at once and gives no bytes, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

EntryInput entry(const std::string& name, std::uint8_t rsrc_method, Bytes rsrc, std::uint8_t data_method,
                 Bytes data) {
    EntryInput e;
    e.name = name;
    e.rsrc.content = std::move(rsrc);
    e.rsrc.method = rsrc_method;
    e.data.content = std::move(data);
    e.data.method = data_method;
    return e;
}

}  // namespace

Bytes damaged(const Bytes& archive, const Damage& damage) {
    Bytes out = archive;
    switch (damage.kind) {
        // The position must not exceed the size, or resize would add zeros instead of cutting.
        case DamageKind::truncate: out.resize(damage.position); break;
        case DamageKind::flip_bit: out[damage.position] = static_cast<std::uint8_t>(out[damage.position] ^ damage.value); break;
        case DamageKind::change_byte: out[damage.position] = damage.value; break;
    }
    return out;
}

// GoogleTest finds this overload through the enum's namespace and uses it to print the kind.
void PrintTo(DamageKind kind, std::ostream* os) {
    switch (kind) {
        case DamageKind::truncate: *os << "truncate"; return;
        case DamageKind::flip_bit: *os << "flip_bit"; return;
        case DamageKind::change_byte: *os << "change_byte"; return;
    }
    *os << static_cast<int>(kind);
}

std::string describe(const Damage& damage) {
    switch (damage.kind) {
        case DamageKind::truncate: return "cut to " + std::to_string(damage.position) + " bytes";
        case DamageKind::flip_bit:
            return "bit mask " + std::to_string(damage.value) + " flipped at " + std::to_string(damage.position);
        case DamageKind::change_byte:
            return "byte at " + std::to_string(damage.position) + " set to " + std::to_string(damage.value);
    }
    return "";
}

std::vector<Damage> truncations(std::size_t size, std::size_t every, std::size_t more) {
    std::vector<Damage> cuts;
    for (std::size_t n = 0; n < size && n < every; ++n) cuts.push_back({DamageKind::truncate, n, 0});
    if (size > every) {
        // Rounded up, so that no more than more cuts follow. With size 1000, every 100 and more 40
        // the stride is 939 / 40 = 23, and the cuts at 100, 123 and so on to 997 are 40. more must
        // not be 0 here. The full size is never among the cuts.
        const std::size_t stride = (size - every + more - 1) / more;
        for (std::size_t n = every; n < size; n += stride) cuts.push_back({DamageKind::truncate, n, 0});
    }
    return cuts;
}

std::vector<Damage> mutations(DamageKind kind, std::size_t size, std::size_t count, std::uint32_t seed) {
    std::vector<Damage> out;
    // An empty archive, as load returns for a missing file, has no position to draw.
    if (size == 0) return out;
    SeededRandom random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        // The position is drawn before the value. Another order of draws would change the whole
        // list for a given seed.
        const std::size_t position = random.below(size);
        if (kind == DamageKind::flip_bit) {
            out.push_back({kind, position, static_cast<std::uint8_t>(1u << random.below(8))});
        } else {
            // Never the same byte: 1 to 255 added.
            out.push_back({kind, position, static_cast<std::uint8_t>(1 + random.below(255))});
        }
    }
    return out;
}

Bytes every_method_archive() {
    ArchiveInputSpec layout;
    // The resource fork uses method m and the data fork 3 - m, so the pairs are 0 and 3, 1 and 2,
    // 2 and 1, 3 and 0.
    for (std::uint8_t m = 0; m < 4; ++m)
        layout.entries.push_back(entry("Method " + std::to_string(m), m, sample_text(40 + 30 * m, m),
                                     static_cast<std::uint8_t>(3 - m), mixed_data(90, m)));
    return build_archive(layout);
}

std::vector<NamedData> sweep_archives(const std::string& source_dir, const std::string& samples_dir) {
    ArchiveInputSpec long_forks;
    long_forks.entries = {entry("Runs and text", 1, mixed_data(2600, 5), 2, sample_text(3000, 6)),
                          entry("Tree and store", 3, sample_text(1700, 7), 0, mixed_data(1100, 8))};
    const Bytes lzw = load(samples_dir + "/macbinary2.sit");
    const std::string data_dir = source_dir + "/tests/data";
    const Bytes later = load(data_dir + "/testfile.stuffit45_dlx.mac9.sit");
    // An unread archive stays empty here: wrapping it would give a header of 128 bytes with
    // nothing behind it, which no longer looks missing. The .bin file is passed on as it is.
    return {
        {"BundledSample", load(source_dir + "/examples/SAMPLE.SIT")},
        {"EveryMethod", every_method_archive()},
        {"LongForks", build_archive(long_forks)},
        {"RealLzw", lzw.empty() ? Bytes{} : wrap_macbinary(lzw)},
        {"RealLaterMethods", later.empty() ? Bytes{} : wrap_macbinary(later)},
        {"RealOtherWrapper", load(data_dir + "/testfile.stuffit45_dlx.mac9.sit.bin")},
    };
}

}  // namespace quillow::test
