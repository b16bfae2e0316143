// Damaged archives for the sweeps: every truncation (or a stride of them),
// single-bit flips and single-byte changes at positions drawn from a fixed
// seed, and the archives the sweeps damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "support/encoders.h"
#include "support/sample_data.h"

namespace quillow::test {

enum class DamageKind : std::uint8_t { truncate, flip_bit, change_byte };
// Its name, for test parameters.
void PrintTo(DamageKind kind, std::ostream* os);

struct Damage {
    DamageKind kind{};
    std::size_t position = 0;  // truncate: the length kept
    std::uint8_t value = 0;    // flip_bit: the bit's mask; change_byte: the new byte
};

Bytes damaged(const Bytes& archive, const Damage& damage);
std::string describe(const Damage& damage);

// Every length below the archive's for its first `every` bytes, then a
// stride that gives about `more` lengths over the rest.
std::vector<Damage> truncations(std::size_t size, std::size_t every, std::size_t more);
// count flips or byte changes, the same ones for the same seed on every host.
std::vector<Damage> mutations(DamageKind kind, std::size_t size, std::size_t count, std::uint32_t seed);

// The archives swept: the bundled sample, builder archives of every method
// (small forks, and forks of several chunks), and the real archives, those
// of tests/data and macbinary2.sit from samples_dir (kept outside the
// repository), the bare ones in a SIT!/SIT! MacBinary wrapper. An archive
// that cannot be read comes back empty.
std::vector<NamedData> sweep_archives(const std::string& source_dir, const std::string& samples_dir);
// The smallest of them: four entries, every method in both forks.
Bytes every_method_archive();

}  // namespace quillow::test
