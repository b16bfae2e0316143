// A slice of the damage sweep (tests/unit/damage_sweep_test.cpp) with the
// built binary on real files: every truncation of the smallest archive of
// every method, and a few hundred bit flips and byte changes of the bundled
// sample. Each run lists twice and extracts with a name typed for every
// fork; it must end with return code 0 and the closing notice within its
// time, leave the archive byte for byte as it was, and create files only
// under the typed names.
#include "cli_common.h"

#include <cstdio>

#include "support/damage.h"

namespace quillow::test {
namespace {

constexpr int NAMES = 12;
constexpr int SHARDS = 8;  // truncations, interleaved; each shard is a test of its own

std::string typed_name(int i) {
    std::string name = std::to_string(i);
    return name.insert(0, 1, 'o');
}

const std::string INPUT = [] {
    std::string lines;
    for (int i = 1; i <= NAMES; ++i) lines += typed_name(i) + "\n";
    return lines;
}();

// Runs the binary over one damaged archive in dir; what is wrong, or empty.
std::string run_damaged(const TempDir& dir, const Bytes& archive) {
    dir.write("ARCH.SIT", archive);
    RunOptions options;
    options.args = {"L", "ARCH;V;E"};
    options.input = INPUT;
    options.file_size_limit = 1 << 20;  // a damaged length of up to 4 GB ends in a short write
    // A run takes some 10 ms (70 ms with the sanitizers); the limit only
    // tells a hang from a slow machine, so it stands far above what two
    // loaded cores or a stalled disk make of that.
    options.timeout_seconds = 60;
    const RunResult r = run_program(BINARY, dir.path(), options);

    std::string problems;
    if (r.timed_out) problems += "timed out; ";
    if (r.exit_code != 0) problems += "return code " + std::to_string(r.exit_code) + "; ";
    if (r.screen.size() < CLOSING.size() || r.screen.substr(r.screen.size() - CLOSING.size()) != CLOSING)
        problems += "no closing notice; ";
    if (read_bytes(dir.file("ARCH.SIT")) != archive) problems += "archive changed; ";
    for (const std::string& name : dir.list()) {
        bool typed = name == "ARCH.SIT";
        for (int i = 1; i <= NAMES; ++i) typed = typed || name == typed_name(i);
        if (!typed) problems += "file " + name + " written; ";
        if (name != "ARCH.SIT") std::remove(dir.file(name).c_str());
    }
    return problems;
}

class TruncatedEveryMethod : public ::testing::TestWithParam<int> {};

TEST_P(TruncatedEveryMethod, EveryLengthEndsCleanly) {
    const Bytes archive = every_method_archive();
    TempDir dir;
    for (const Damage& cut : truncations(archive.size(), archive.size(), 0)) {
        if (static_cast<int>(cut.position % SHARDS) != GetParam()) continue;
        EXPECT_EQ(run_damaged(dir, damaged(archive, cut)), "") << describe(cut);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, TruncatedEveryMethod, ::testing::Range(0, SHARDS));

class MutatedBundledSample : public ::testing::TestWithParam<DamageKind> {};

TEST_P(MutatedBundledSample, EveryChangeEndsCleanly) {
    const Bytes archive = read_bytes(QUILLOW_SOURCE_DIR "/examples/SAMPLE.SIT");
    ASSERT_FALSE(archive.empty());
    TempDir dir;
    for (const Damage& change : mutations(GetParam(), archive.size(), 150, 20260101))
        EXPECT_EQ(run_damaged(dir, damaged(archive, change)), "") << describe(change);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MutatedBundledSample,
                         ::testing::Values(DamageKind::flip_bit, DamageKind::change_byte));

}  // namespace
}  // namespace quillow::test
