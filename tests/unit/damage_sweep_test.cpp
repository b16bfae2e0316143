// Damaged archives through the whole program, in memory: every archive of
// the sweep cut at every length (a stride for the larger ones) and a few
// thousand single-bit flips and single-byte changes from a fixed seed, each
// listed twice and extracted with a name typed for every fork. Whatever the
// damage, the run ends with the closing notice and return code 0, leaves no
// handle open, leaves the archive as it was and writes no file but the named
// ones. (tests/cli/damage_sweep_test.cpp runs a slice of it with the binary.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "support/damage.h"
#include "support/memory_platform.h"
#include "support/outside_samples.h"
#include "support/screen_text.h"

namespace quillow::test {
namespace {

const std::string SOURCE_DIR = QUILLOW_SOURCE_DIR;
constexpr int NAMES = 12;
// A damaged length of up to 4 GB ends in a short write, as on a full disk.
constexpr std::size_t DISK_ROOM = 256 * 1024;

std::string typed_name(int i) {
    std::string name = std::to_string(i);
    return name.insert(0, 1, 'O');
}

bool is_typed_name(const std::string& file) {
    for (int i = 1; i <= NAMES; ++i)
        if (file == typed_name(i)) return true;
    return false;
}

// What is wrong with one run over the damaged archive; empty when nothing.
std::string run_damaged(const Bytes& archive) {
    MemoryPlatform os;
    os.add_file("ARCH.SIT", archive);
    os.set_command_tail("L ARCH;V;E");
    for (int i = 1; i <= NAMES; ++i) os.add_input_line(typed_name(i));
    os.disk_room = DISK_ROOM;
    os.keep_stream_bytes = 4096;
    auto state = std::make_unique<ProgramState>();
    const int code = program_entry(os, *state);

    std::string problems;
    if (code != 0) problems += "return code " + std::to_string(code) + "; ";
    const std::string& screen = os.screen;
    if (screen.size() < CLOSING.size() || screen.compare(screen.size() - CLOSING.size(), CLOSING.size(), CLOSING) != 0)
        problems += "no closing notice; ";
    if (os.open_handles() != 0) problems += std::to_string(os.open_handles()) + " handles open; ";
    if (os.file("ARCH.SIT") != archive) problems += "archive changed; ";
    for (const std::string& name : os.file_names())
        if (name != "ARCH.SIT" && !is_typed_name(name)) problems += "file " + name + " written; ";
    return problems;
}

struct Sweep {
    std::string archive;  // a name of sweep_archives
    DamageKind kind;
};

void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.archive << ", " << ::testing::PrintToString(sweep.kind); }

class DamageSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(DamageSweep, EveryRunEndsCleanly) {
    const Sweep& sweep = GetParam();
    if (sweep.archive == "RealLzw") QUILLOW_NEED_OUTSIDE_SAMPLE("macbinary2.sit");
    Bytes archive;
    for (const NamedData& a : sweep_archives(SOURCE_DIR, OUTSIDE_SAMPLES_DIR))
        if (a.name == sweep.archive) archive = a.bytes;
    ASSERT_FALSE(archive.empty()) << sweep.archive << " missing";
    ASSERT_EQ(run_damaged(archive), "");

    const std::uint32_t seed = static_cast<std::uint32_t>(archive.size()) * 31 + static_cast<std::uint32_t>(sweep.kind);
    const std::vector<Damage> damages = sweep.kind == DamageKind::truncate
                                            ? truncations(archive.size(), 4096, 2000)
                                            : mutations(sweep.kind, archive.size(), 1500, seed);
    for (const Damage& damage : damages) EXPECT_EQ(run_damaged(damaged(archive, damage)), "") << describe(damage);
}

std::vector<Sweep> sweeps() {
    std::vector<Sweep> all;
    for (const char* archive :
         {"BundledSample", "EveryMethod", "LongForks", "RealLzw", "RealLaterMethods", "RealOtherWrapper"})
        for (const DamageKind kind : {DamageKind::truncate, DamageKind::flip_bit, DamageKind::change_byte})
            all.push_back({archive, kind});
    return all;
}

std::string sweep_name(const ::testing::TestParamInfo<Sweep>& info) {
    static const char* const kinds[] = {"Truncated", "BitFlipped", "ByteChanged"};
    return info.param.archive + kinds[static_cast<int>(info.param.kind)];
}

INSTANTIATE_TEST_SUITE_P(Archives, DamageSweep, ::testing::ValuesIn(sweeps()), sweep_name);

}  // namespace
}  // namespace quillow::test
