// The program's file mapping (read-ahead, reserved gathered writes) against
// the direct one (one host call per request), run by run, in worlds both
// meet alike: a disk or a quota that holds N bytes, a file-size limit, the
// archive unreadable from byte X, the reservation not supported or refused.
// N, X and the limit sit at and around every place where the program's
// mapping moves a block (found from a clean run's host calls). Every DOS
// request, its result, the screen, standard output and the bytes of every
// file at each point where the program shows something or waits must be
// the same. Then every host call of the program's mapping is failed in turn
// (and outputs failing from byte Y): each run ends cleanly and no failure
// is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/buffered_files.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_file_calls.h"
#include "support/archive_builder.h"
#include "support/fault_world.h"
#include "support/observed_run.h"
#include "support/sample_data.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace quillow::test {
namespace {

constexpr std::uint64_t STEP = BufferedFiles::RESERVE_STEP;
constexpr std::uint32_t DISK_BLOCK = 4096;

// Every method, two forks in most entries, and one output larger than a
// reservation step, so that room runs out both while gathering and between
// steps; the LZW and Huffman forks span several read-ahead blocks.
const Bytes& archive() {
    static const Bytes built = build_archive(every_method_archive(
        {sample_text(STEP + 70000, 1), mixed_data(150000, 2), mixed_data(300000, 3), sample_text(280000, 4)}));
    return built;
}

struct Command {
    const char* what;
    std::string tail;
    std::string input;
};
const Command WHOLE = {"whole extraction", "E ARCH.SIT", "a\nb\nc\nd\ne\n"};
const Command COMMANDS[] = {
    WHOLE,
    {"by name", "E ARCH.SIT beta", "c\nd\n"},
    {"listing to a file", "V ARCH.SIT", ""},
    {"resource forks, no MacBinary header", "/R/- E ARCH.SIT", "a\nc\n"},
    {"data forks", "/D E ARCH.SIT", "b\nd\ne\n"},
};

struct Outcome {
    ObservedRun run;
    std::map<std::string, std::string> files;  // the directory afterwards, the archive left out
    std::vector<HostCallRecord> calls;
    bool fault_met = false;
    int closed_with_room_held = 0;
};

// The archive is written once and linked into each run's directory.
const std::string& archive_file() {
    static const TempDir store;
    static const std::string path = [] {
        store.write("ARCH.SIT", archive());
        return store.file("ARCH.SIT");
    }();
    return path;
}

Outcome run(const Command& command, const WorldRules& rules, FileMapping mapping, const InjectedFault& fault = {}) {
    TempDir dir;
    if (::link(archive_file().c_str(), dir.file("ARCH.SIT").c_str()) != 0) dir.write("ARCH.SIT", archive());
    FaultWorld world(rules, fault);
    Outcome outcome;
    outcome.run = run_observed(dir.path(), command.tail, command.input, {&world.calls(), mapping}, "ARCH.SIT");
    for (const std::string& name : dir.list()) {
        if (name != "ARCH.SIT") outcome.files[name] = dir.read(name);
    }
    outcome.calls = world.log();
    outcome.fault_met = world.fault_met();
    outcome.closed_with_room_held = world.closed_with_room_held();
    return outcome;
}

// Around a place: just before, at, just after.
void around(std::set<std::uint64_t>& values, std::uint64_t place, std::uint64_t unit) {
    if (place >= unit) values.insert(place - unit);
    values.insert(place);
    values.insert(place + unit);
}

struct World {
    std::string name;
    WorldRules rules;
};

// The worlds of one family, from the host calls of a clean run of the
// program's mapping: where its read-ahead blocks begin and end, where its
// gathered blocks and reservations begin and end (in room used so far).
std::vector<World> worlds(const std::string& family) {
    const Outcome clean = run(WHOLE, {}, FileMapping::fewer_calls);
    std::set<std::uint64_t> reads, writes, room;
    std::uint64_t used_before = 0, file_end = 0;
    for (const HostCallRecord& call : clean.calls) {
        if (call.call == HostCall::read_at) {
            around(reads, call.offset, 1);
            around(reads, call.offset + call.count, 1);
        } else if (call.call == HostCall::write_at || call.call == HostCall::reserve) {
            around(writes, call.offset, 1);
            around(writes, call.offset + call.count, 1);
            file_end = std::max(file_end, call.offset + call.count);
            room.insert(used_before + call.offset);
            room.insert(used_before + call.offset + call.count);
        } else if (call.call == HostCall::close && file_end > 0) {
            used_before += (file_end + DISK_BLOCK - 1) / DISK_BLOCK * DISK_BLOCK;
            file_end = 0;
        }
    }
    std::vector<World> out;
    auto add = [&](const std::string& name, const WorldRules& rules) { out.push_back({name, rules}); };
    if (family == "disk") {
        std::set<std::uint64_t> values;
        for (const std::uint64_t place : room) around(values, place / DISK_BLOCK * DISK_BLOCK, DISK_BLOCK);
        for (const std::uint64_t n : values) add("disk of " + std::to_string(n), {n, DISK_BLOCK, ENOSPC});
    } else if (family == "quota") {
        std::set<std::uint64_t> values;
        for (const std::uint64_t place : room) around(values, place, 1);
        for (const std::uint64_t n : values) add("quota of " + std::to_string(n), {n, 1, EDQUOT});
    } else if (family == "size limit") {
        for (const std::uint64_t limit : writes) {
            WorldRules rules;
            rules.size_limit = limit;
            add("file-size limit " + std::to_string(limit), rules);
        }
    } else if (family == "unreadable archive") {
        for (const std::uint64_t x : reads) {
            WorldRules rules;
            rules.read_fails_from = x;
            add("archive unreadable from " + std::to_string(x), rules);
        }
    } else if (family == "reservation") {
        for (const Reservation r : {Reservation::unsupported, Reservation::refused}) {
            const std::string how = r == Reservation::unsupported ? "not supported" : "refused";
            WorldRules rules;
            rules.reservation = r;
            add("reservation " + how, rules);
            rules.room = STEP / 2;
            add("reservation " + how + ", disk of half a step", rules);
        }
        WorldRules rules;
        add("nothing in the way", rules);
    }
    return out;
}

// A family of worlds, or one share of it (every shares-th world from the
// share-th), so that the shares run side by side.
struct Share {
    const char* family;
    int share = 0;
    int shares = 1;
};

void PrintTo(const Share& share, std::ostream* out) { *out << share.family << " " << share.share << "/" << share.shares; }

class BothMappings : public ::testing::TestWithParam<Share> {};

TEST_P(BothMappings, ObserveTheSameInEveryWorld) {
    const Share share = GetParam();
    const std::vector<World> family = worlds(share.family);
    ASSERT_GT(family.size(), static_cast<std::size_t>(share.shares));
    for (std::size_t i = static_cast<std::size_t>(share.share); i < family.size(); i += static_cast<std::size_t>(share.shares)) {
        const World& world = family[i];
        for (const Command& command : COMMANDS) {
            SCOPED_TRACE(world.name + ", " + command.what);
            const Outcome direct = run(command, world.rules, FileMapping::direct);
            const Outcome fewer = run(command, world.rules, FileMapping::fewer_calls);
            ASSERT_EQ(first_difference(direct.run, fewer.run), "");
            ASSERT_EQ(direct.files, fewer.files);
            EXPECT_EQ(fewer.closed_with_room_held, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, BothMappings,
                         ::testing::Values(Share{"disk", 0, 6}, Share{"disk", 1, 6}, Share{"disk", 2, 6},
                                           Share{"disk", 3, 6}, Share{"disk", 4, 6}, Share{"disk", 5, 6},
                                           Share{"quota", 0, 6}, Share{"quota", 1, 6}, Share{"quota", 2, 6},
                                           Share{"quota", 3, 6}, Share{"quota", 4, 6}, Share{"quota", 5, 6},
                                           Share{"size limit", 0, 3}, Share{"size limit", 1, 3},
                                           Share{"size limit", 2, 3}, Share{"unreadable archive", 0, 3},
                                           Share{"unreadable archive", 1, 3}, Share{"unreadable archive", 2, 3},
                                           Share{"reservation"}),
                         [](const auto& info) {
                             std::string name = info.param.family;
                             for (char& c : name) c = c == ' ' ? '_' : c;
                             return name + "_" + std::to_string(info.param.share);
                         });

// The direct mapping must meet the worlds too, or the comparison proves
// nothing: the room, the limit and the unreadable bytes all show on its screen.
TEST(BothMappings, TheWorldsReachTheScreen) {
    const struct {
        const char* what;
        WorldRules rules;
        const char* shown;
    } rows[] = {
        {"a disk of 64 KB", {64 * 1024, DISK_BLOCK, ENOSPC}, "Short write.  Disc full?"},
        {"a size limit of 1000", {WorldRules::UNLIMITED, 1, 0, 1000}, "Short write.  Disc full?"},
        {"unreadable from 200000", {WorldRules::UNLIMITED, 1, 0, WorldRules::UNLIMITED, 200000}, "Error FFFF returned"},
        {"unreadable from 1200000", {WorldRules::UNLIMITED, 1, 0, WorldRules::UNLIMITED, 1200000}, "Error 001F returned"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome direct = run(WHOLE, row.rules, FileMapping::direct);
        EXPECT_NE(direct.run.result.screen.find(row.shown), std::string::npos) << direct.run.result.screen;
    }
}

// Requests the program itself does not make, on real files, straight at
// the platform: reads across blocks and past the end, seeks from every
// origin (before the start too), empty and largest requests, a file read
// back while it is still open for writing, and the wrong direction.
TEST(BothMappings, AnswerOddRequestsAlike) {
    auto script = [](FileMapping mapping) {
        TempDir dir;
        dir.write("FILE", random_bytes(300000, 9));
        PosixPlatform os(dir.path().c_str(), -1, -1, -1, posix_file_calls(), mapping);
        std::string seen;
        std::vector<std::uint8_t> buffer(65535);
        auto note = [&](const char* what, const auto& r) {
            seen += std::string(what) + (r.ok ? " " + std::to_string(r.value) : " fails " + std::to_string(r.code)) + "\n";
        };
        auto read = [&](Handle h, std::uint16_t n) {
            const Result<std::uint16_t> r = os.read(h, buffer.data(), n);
            note("read", r);
            if (r.ok) seen += std::string(reinterpret_cast<const char*>(buffer.data()), r.value) + "\n";
        };
        const Handle in = os.open_read(dos("FILE")).value;
        read(in, 65535);
        const std::pair<SeekOrigin, std::uint32_t> seeks[] = {
            {SeekOrigin::start, 131000}, {SeekOrigin::current, 0xFFFFFDA8u}, {SeekOrigin::end, 0xFFFFFFF6u},
            {SeekOrigin::end, 0},        {SeekOrigin::start, 0x80000000u},  {SeekOrigin::current, 0x80000000u},
            {SeekOrigin::start, 299999}, {SeekOrigin::start, 131071},       {SeekOrigin::start, 0}};
        for (const auto& [origin, offset] : seeks) {
            note("seek", os.seek(in, origin, offset));
            read(in, 512);
            read(in, 0);
        }
        std::vector<std::uint8_t> bytes(65535, 0x41);
        const Handle out = os.create(dos("OUT"), 0).value;
        note("write", os.write(out, bytes.data(), 100));
        note("tell", os.seek(out, SeekOrigin::current, 0));
        note("write", os.write(out, bytes.data(), 0));
        note("write", os.write(out, bytes.data(), 65535));
        note("end", os.seek(out, SeekOrigin::end, 0));
        note("before the start", os.seek(out, SeekOrigin::current, 0xFFF00000u));
        note("wrong way", os.write(in, bytes.data(), 1));
        note("wrong way", os.read(out, buffer.data(), 1));
        note("write", os.write(out, bytes.data(), 7));
        const Handle back = os.open_read(dos("OUT")).value;  // the bytes written so far are there
        read(back, 65535);
        read(back, 65535);
        note("close", os.close(out).ok ? Result<int>::success(0) : Result<int>::failure(-1));
        note("close", os.close(back).ok ? Result<int>::success(0) : Result<int>::failure(-1));
        note("close", os.close(in).ok ? Result<int>::success(0) : Result<int>::failure(-1));
        return seen + dir.read("OUT");
    };
    EXPECT_EQ(script(FileMapping::fewer_calls), script(FileMapping::direct));
}

// Requests that end at, just before and just past the edges where a request
// stops being served by a copy alone: the end of the block read ahead, the
// end of the gather buffer, the end of the room made sure and the size
// limit; a read just before the block held (after a seek back) and one at
// its very end. Each row is a world; both mappings must answer every
// request alike and leave the same bytes.
TEST(BothMappings, AnswerRequestsAtTheCopyEdgesAlike) {
    constexpr std::uint64_t GATHER = BufferedFiles::GATHER_BLOCK;
    constexpr std::uint64_t BLOCK = BufferedFiles::READ_BLOCK;
    const struct {
        const char* what;
        WorldRules rules;
    } rows[] = {
        {"nothing in the way", {}},
        {"a quota of one step", {STEP, 1, EDQUOT}},
        {"a quota of one step and a byte", {STEP + 1, 1, EDQUOT}},
        {"a quota of one step less a byte", {STEP - 1, 1, EDQUOT}},
        {"a size limit at the gather buffer's end", {WorldRules::UNLIMITED, 1, 0, GATHER}},
        {"a size limit of one step", {WorldRules::UNLIMITED, 1, 0, STEP}},
        {"a size limit of one step and a byte", {WorldRules::UNLIMITED, 1, 0, STEP + 1}},
        {"unreadable from the second block", {WorldRules::UNLIMITED, 1, 0, WorldRules::UNLIMITED, BLOCK + 1}},
        {"reservation refused", {WorldRules::UNLIMITED, 1, 0, WorldRules::UNLIMITED, WorldRules::UNLIMITED,
                                 WorldRules::UNLIMITED, Reservation::refused}},
    };
    // Write ends, in order: each is reached by requests of at most 65535.
    const std::uint64_t write_ends[] = {GATHER - 1, GATHER,        GATHER + 1,   2 * GATHER,    2 * GATHER + 511,
                                        STEP - 1,   STEP,          STEP + 1,     STEP + 512,    STEP + GATHER,
                                        2 * STEP,   2 * STEP + 1};
    auto script = [&](const WorldRules& rules, FileMapping mapping) {
        TempDir dir;
        dir.write("FILE", random_bytes(3 * BLOCK + 700, 11));
        FaultWorld world(rules);
        PosixPlatform os(dir.path().c_str(), -1, -1, -1, world.calls(), mapping);
        std::string seen;
        std::vector<std::uint8_t> buffer(65535);
        // The request, the count it asked (-1: none) and its result.
        auto note = [&](const char* what, long asked, const auto& r) {
            seen += what;
            if (asked >= 0) seen += " " + std::to_string(asked);
            seen += r.ok ? " gives " + std::to_string(r.value) : " fails " + std::to_string(r.code);
            seen += "\n";
        };
        const Handle in = os.open_read(dos("FILE")).value;
        auto read = [&](std::uint16_t n) {
            // The world fails even a read of nothing where reads fail, which
            // a real host answers with 0: such reads are left out there.
            if (n == 0 && rules.read_fails_from != WorldRules::UNLIMITED) return;
            const Result<std::uint16_t> r = os.read(in, buffer.data(), n);
            note("read", n, r);
            if (r.ok) seen += std::string(reinterpret_cast<const char*>(buffer.data()), r.value) + "\n";
        };
        // The block taken at 0 ends at BLOCK: reads end just before it, at
        // it, and one reads past it.
        read(65535);
        read(static_cast<std::uint16_t>(BLOCK - 1 - 65535));
        read(1);
        read(0);
        read(1);
        note("seek", -1, os.seek(in, SeekOrigin::start, static_cast<std::uint32_t>(BLOCK - 1)));  // before the block held
        read(2);
        note("seek", -1, os.seek(in, SeekOrigin::start, static_cast<std::uint32_t>(2 * BLOCK + 1)));
        read(65535);
        read(static_cast<std::uint16_t>(BLOCK - 65535));  // to the block's very end
        read(0);
        read(512);  // across the file's end
        read(512);  // at it
        const Handle out = os.create(dos("OUT"), 0).value;
        std::vector<std::uint8_t> bytes = random_bytes(65535, 12);
        std::uint64_t end = 0;
        for (const std::uint64_t target : write_ends) {
            while (end < target) {
                const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(target - end, 65535));
                const Result<std::uint16_t> r = os.write(out, bytes.data(), n);
                note("write", n, r);
                end += n;  // where the next request would start had this one gone whole
            }
        }
        note("tell", -1, os.seek(out, SeekOrigin::current, 0));
        note("close", -1, os.close(out).ok ? Result<int>::success(0) : Result<int>::failure(-1));
        note("close", -1, os.close(in).ok ? Result<int>::success(0) : Result<int>::failure(-1));
        seen += "room held at close: " + std::to_string(world.closed_with_room_held()) + "\n";
        return seen + dir.read("OUT");
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string fewer = script(row.rules, FileMapping::fewer_calls);
        const std::string direct = script(row.rules, FileMapping::direct);
        EXPECT_TRUE(fewer == direct) << "the mappings differ";
    }
}

// The name of a file a run made, from the DOS path its create was given.
std::string name_of(const WrittenFile& file) { return file.path.substr(file.path.rfind('\\') + 1); }

// What every run with a failure must keep: it ends with the closing notice,
// each file holds a beginning of what the clean run wrote into it, a file
// the screen calls written holds all of it, and a file that holds fewer
// bytes than its writes acknowledged had its failure reported on the screen.
void expect_clean_end_and_nothing_lost(const Outcome& faulty, const Outcome& clean) {
    const std::string& screen = faulty.run.result.screen;
    ASSERT_GE(screen.size(), CLOSING.size());
    EXPECT_EQ(screen.substr(screen.size() - CLOSING.size()), CLOSING);
    for (const auto& [name, bytes] : faulty.files) {
        const auto expected = clean.files.find(name);
        ASSERT_NE(expected, clean.files.end()) << name;
        EXPECT_EQ(expected->second.compare(0, bytes.size(), bytes), 0) << name << " holds bytes of its own";
    }
    for (const WrittenFile& file : faulty.run.written) {
        EXPECT_LE(file.reached, file.acknowledged);
        if (file.reached < file.acknowledged) {
            EXPECT_TRUE(file.failure_shown()) << file.acknowledged - file.reached << " bytes lost unreported";
        }
        if (file.written_shown()) {
            EXPECT_EQ(faulty.files.at(name_of(file)), clean.files.at(name_of(file))) << file.path << " shown as written";
        }
    }
    EXPECT_EQ(faulty.closed_with_room_held, 0);
}

struct FaultKind {
    const char* name;
    int error;
    bool shorten;
};

void PrintTo(const FaultKind& kind, std::ostream* out) { *out << kind.name; }

class EveryHostCallFailed : public ::testing::TestWithParam<FaultKind> {};

TEST_P(EveryHostCallFailed, EndsCleanlyWithTheFailureShown) {
    const FaultKind kind = GetParam();
    const Outcome clean = run(WHOLE, {}, FileMapping::fewer_calls);
    const Outcome reference = run(WHOLE, {}, FileMapping::direct);
    ASSERT_EQ(first_difference(reference.run, clean.run), "");
    int met = 0;
    for (std::uint32_t nth = 1; nth <= clean.calls.size(); ++nth) {
        const HostCall call = clean.calls[nth - 1].call;
        SCOPED_TRACE("call " + std::to_string(nth) + ", " + host_call_name(call));
        const Outcome faulty = run(WHOLE, {}, FileMapping::fewer_calls, {nth, kind.error, kind.shorten});
        if (!faulty.fault_met) continue;  // the size limit, or a count that cannot be shortened
        ++met;
        expect_clean_end_and_nothing_lost(faulty, clean);
        // A failed read-ahead is served by a read of the request alone, a
        // refused reservation by direct writes, an unknown file directly:
        // nothing of them may show.
        if (call == HostCall::read_at || call == HostCall::reserve || call == HostCall::facts) {
            EXPECT_EQ(first_difference(clean.run, faulty.run), "");
            EXPECT_EQ(clean.files, faulty.files);
        }
    }
    EXPECT_GT(met, 10);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryHostCallFailed,
                         ::testing::Values(FaultKind{"no_space", ENOSPC, false}, FaultKind{"quota", EDQUOT, false},
                                           FaultKind{"too_large", EFBIG, false}, FaultKind{"io_error", EIO, false},
                                           FaultKind{"not_supported", EOPNOTSUPP, false},
                                           FaultKind{"short_count", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first request that failed: its place among the events and its text
// without the result; none when nothing failed.
std::pair<std::size_t, std::string> first_failed_request(const Outcome& outcome) {
    const std::vector<std::string>& events = outcome.run.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (const std::size_t at = events[i].find(" -> fails "); at != std::string::npos) return {i, events[i].substr(0, at)};
    }
    return {events.size(), "none"};
}

// Outputs failing (EIO) from byte Y: the one failure a reservation cannot
// prevent. Where the gathered bytes are written out decides which request
// reports it (a write, or the file's close); under either mapping every
// file that reaches byte Y must have its failure reported and never "File
// written", and hold exactly the Y bytes the host took. Where both mappings
// report at the same request, their screens are the same.
TEST(OutputFailingFromByteY, EveryFileReachingYIsReportedAndHoldsItsFirstYBytes) {
    const Outcome clean = run(WHOLE, {}, FileMapping::fewer_calls);
    std::set<std::uint64_t> places;
    for (const HostCallRecord& call : clean.calls) {
        if (call.call == HostCall::write_at) {
            around(places, call.offset, 1);
            around(places, call.offset + call.count, 1);
        }
    }
    for (const std::uint64_t y : places) {
        SCOPED_TRACE("writes failing from " + std::to_string(y));
        WorldRules rules;
        rules.write_fails_from = y;
        const Outcome direct = run(WHOLE, rules, FileMapping::direct);
        const Outcome fewer = run(WHOLE, rules, FileMapping::fewer_calls);
        for (const Outcome* outcome : {&direct, &fewer}) {
            SCOPED_TRACE(outcome == &direct ? "direct" : "fewer calls");
            expect_clean_end_and_nothing_lost(*outcome, clean);
            ASSERT_FALSE(outcome->run.written.empty());
            for (const WrittenFile& file : outcome->run.written) {
                const std::string& whole = clean.files.at(name_of(file));
                const std::string& held = outcome->files.at(name_of(file));
                if (whole.size() > y) {
                    EXPECT_TRUE(file.failure_shown()) << file.path << ":\n" << file.screen;
                    EXPECT_EQ(held, whole.substr(0, y)) << file.path;
                } else {
                    EXPECT_TRUE(file.written_shown()) << file.path << ":\n" << file.screen;
                    EXPECT_EQ(held, whole) << file.path;
                }
            }
        }
        if (first_failed_request(direct) == first_failed_request(fewer)) {
            EXPECT_EQ(direct.run.result.screen, fewer.run.result.screen);
        }
    }
}

// The bundled sample's Read Me data fork (808 bytes with its header) onto a
// disk failing from byte 300: the program's mapping writes the file out
// only at its close, and reports it there as one host call per request
// does at the write that came short.
TEST(OutputFailingFromByteY, SampleReadMeFailingFromByte300IsReportedNotWritten) {
    const std::string expected = BANNER + "Only the data fork is to be extracted.\r\nUsing stuffit file: C:\\SAMPLE.SIT\r\n" + data_prompt("READ ME") +
                                 "Error writing face file: C:\\OUT\r\nShort write.  Disc full?\r\n" + CLOSING;
    for (const FileMapping mapping : {FileMapping::direct, FileMapping::fewer_calls}) {
        SCOPED_TRACE(mapping == FileMapping::direct ? "direct" : "fewer calls");
        TempDir dir;
        dir.write("SAMPLE.SIT", read_file(std::string(QUILLOW_SOURCE_DIR) + "/examples/SAMPLE.SIT"));
        WorldRules rules;
        rules.write_fails_from = 300;
        FaultWorld world(rules);
        const ObservedRun observed = run_observed(dir.path(), "/D E SAMPLE read me", "OUT\n", {&world.calls(), mapping});
        EXPECT_EQ(observed.result.screen, expected);
        EXPECT_EQ(dir.read("OUT").size(), 300u);
    }
}

}  // namespace
}  // namespace quillow::test
