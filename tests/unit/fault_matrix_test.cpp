// Every call of the file services a full extraction makes, failed (and, for
// reads and writes, shortened) in turn, over a real archive of several
// entries and every method. A clean run is logged first; each logged call
// is then the place of one fault, and the place says what the screen must
// show: the clean screen up to that call, then the report prescribed there,
// then the closing notice. Every run also leaves no handle open, the
// archive as it was, and no file but the named ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "support/fault_platform.h"
#include "support/archive_builder.h"
#include "support/in_process.h"
#include "support/run_program.h"
#include "support/sample_data.h"
#include "support/screen_text.h"

namespace quillow::test {
namespace {

const std::string NOT_STUFFIT = "Error opening file: C:\\ARCH.SIT\r\n... File is not stuffit format\r\n\r\n";
const std::string NOT_FOUND_ALL =
    "\r\nSubfile name: " + std::string(64, ' ') + "\r\nID not in library - command skipped\r\n";
const std::string SHORT_HEADER = "Error reading file: C:\\ARCH.SIT\r\nShort read reading subfile header\r\n";

// The forks in archive order, as the walk meets them.
struct Fork {
    std::uint8_t method;
    bool resource;
};

// Three entries, every method; the resource fork of Alpha takes two chunks
// read straight from the archive, its RLE90 data fork more than one input
// block, and the LZW fork is stored in fewer than 512 bytes, so its only
// read is the one at the start of its first code group.
ArchiveInputSpec archive_spec() {
    return every_method_archive({sample_text(600, 1), mixed_data(1400, 2), sample_text(700, 3), sample_text(300, 4)});
}
const std::vector<Fork> FORKS = {{0, true}, {1, false}, {2, true}, {3, false}, {0, true}, {0, false}};

// What the program does after a fault at one place.
enum class After {
    clean,       // the same screen and files as the clean run: the result is not used
    report,      // the clean screen up to the call, then `report`, then the closing notice
    retry,       // the prompt is shown again after "Invalid File name - try again"
    carries_on,  // an unchecked result (a tell): only that the run ends cleanly
};

struct Expectation {
    After after = After::clean;
    std::string report;
};

std::string text_of(ResultCode code) {
    static const std::map<ResultCode, std::string> texts = {
        {3, "Path not found"}, {4, "Too many open files (no handles left)"}, {5, "Access denied"},
        {6, "Invalid Handle"}, {31, "Error 001F returned"}};
    return texts.at(code);
}

std::string face(int named, const std::string& text) {
    const std::string path = named == 0 ? "" : "C:\\O" + std::to_string(named);
    return "Error writing face file: " + path + "\r\n" + text + "\r\n";
}

// One logged call of the clean run and where in the run it falls.
struct Place {
    CallKind kind{};
    std::uint32_t nth = 0;          // among the calls of its kind, from 1
    std::uint16_t count = 0;        // bytes asked
    std::size_t screen_before = 0;  // screen characters printed before the call
    Expectation failed;             // when the call fails
    std::optional<Expectation> shortened;  // when it moves half the bytes (reads and writes)
};

struct Tail {
    const char* tail;
    bool resource_only;  // /R: data forks are passed over with a seek
};

void PrintTo(const Tail& tail, std::ostream* os) { *os << '"' << tail.tail << '"'; }

// The code each kind of call fails with.
const std::map<CallKind, ResultCode> CODES = {
    {CallKind::open, 4},  {CallKind::create, 3}, {CallKind::remove, 5}, {CallKind::read, 31},
    {CallKind::write, 5}, {CallKind::seek, 6},   {CallKind::close, 6},  {CallKind::read_input, 6}};

// Reads the clean run's log: which fork each call serves, which output is
// open, how many names were typed, and what a fault there must print.
std::vector<Place> places_of(const std::vector<CallRecord>& log, const Tail& tail) {
    std::vector<Place> places;
    std::map<CallKind, std::uint32_t> counts;
    std::size_t screen = 0;
    int fork = -1, named = 0, header_reads = 0, positioning_seeks = 0;
    Handle output = -1;
    for (const CallRecord& call : log) {
        const std::uint32_t nth = ++counts[call.kind];
        if (call.kind == CallKind::teletype) {
            screen += call.count;
            continue;
        }
        Place p{call.kind, nth, call.count, screen, {}, std::nullopt};
        auto report = [](const std::string& text) { return Expectation{After::report, text}; };
        const std::string code_text = CODES.count(call.kind) ? text_of(CODES.at(call.kind)) : "";
        switch (call.kind) {
            case CallKind::open:
                p.failed = report("Error opening file: " + std::string(nth == 1 ? "C:\\ARCH " : "C:\\ARCH.SIT") +
                                  "\r\n" + code_text + "\r\n");
                break;
            case CallKind::read:
                if (output == -1 && positioning_seeks < 2) {  // the check of the wrapper and archive header
                    p.failed = p.shortened.emplace(report(NOT_STUFFIT));
                } else if (output == -1) {  // a subfile header
                    const std::string not_found = ++header_reads == 1 ? NOT_FOUND_ALL : "";
                    p.failed = report("Error opening file: C:\\ARCH.SIT\r\n" + code_text + "\r\n" + not_found);
                    p.shortened = report(SHORT_HEADER + not_found);
                } else {  // the fork being expanded
                    const std::uint8_t method = FORKS[static_cast<std::size_t>(fork)].method;
                    p.failed = report(face(named, method == 2 ? "Error FFFB returned" : code_text));
                    // A short block only makes the decoders read again; a stored fork ends early.
                    p.shortened = method == 0 ? report(face(named, "Error FFFF returned")) : Expectation{};
                }
                break;
            case CallKind::write:
                p.failed = report(face(named, code_text));
                p.shortened = report(face(named, "Short write.  Disc full?"));
                break;
            case CallKind::seek:
                if (call.origin == SeekOrigin::current) {  // the tell at the start of each fork
                    ++fork;
                    p.failed = {After::carries_on, ""};
                } else if (positioning_seeks++ == 0) {
                    p.failed = report(NOT_STUFFIT);
                } else if (positioning_seeks == 2) {
                    p.failed = {};  // to the first entry, where the check left the archive anyway
                } else if (tail.resource_only && !FORKS[static_cast<std::size_t>(fork)].resource) {
                    const std::string path = named == 0 ? "" : "C:\\O" + std::to_string(named);
                    p.failed = report("Error opening face file: " + path + "\r\n" + code_text + "\r\n");
                } else {  // behind the fork's stored data
                    p.failed = report(face(named, code_text));
                }
                break;
            case CallKind::read_input:
                ++named;
                p.failed = {After::retry, ""};
                break;
            case CallKind::remove:
                p.failed = report(face(named, code_text));
                break;
            case CallKind::create:
                if (call.ok) output = call.handle;
                p.failed = report(face(named, code_text));
                break;
            case CallKind::close:
                if (call.handle == output) {  // the output's close is examined: the fork fails
                    output = -1;
                    p.failed = report(face(named, code_text));
                } else {
                    p.failed = {};  // the archive's, at the end: nobody looks at it
                }
                break;
            default:
                continue;  // version, current directory: not file services of the extraction
        }
        places.push_back(p);
    }
    return places;
}

// Descriptors this process holds below 1024, each asked of the host (any
// POSIX host): a descriptor the program leaks takes the lowest free number,
// so it shows here while fewer than 1024 are open.
int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++n;
    }
    return n;
}

struct FaultRun {
    InProcessResult result;
    std::vector<CallRecord> log;               // every call the program made
    std::map<std::string, std::string> files;  // every file in the directory after the run
    std::vector<std::string> handle_faults;    // what the log shows wrong with the handles
    bool log_overflowed = false;
    int descriptors_leaked = 0;
};

FaultRun run_with(const Tail& tail, const std::string& input, const std::function<void(FaultPlatform&)>& fault) {
    TempDir dir;
    dir.write("ARCH.SIT", build_archive(archive_spec()));
    std::optional<FaultPlatform> holder;
    const int before = open_descriptors();
    EXPECT_GE(before, 3) << "standard input, output and error not counted: the count proves nothing";
    FaultRun run;
    run.result = run_in_process(dir.path(), tail.tail, input, [&](Platform& host) -> Platform& {
        holder.emplace(host);
        fault(*holder);
        return *holder;
    });
    run.descriptors_leaked = open_descriptors() - before;
    run.log_overflowed = holder->log_overflowed();
    for (std::size_t i = 0; i < holder->log_size(); ++i) run.log.push_back(holder->log_entry(i));
    std::set<Handle> open;
    for (const CallRecord& call : run.log) {
        if ((call.kind == CallKind::open || call.kind == CallKind::create) && call.ok) {
            if (!open.insert(call.handle).second) run.handle_faults.push_back("handle opened twice");
            if (open.size() > 2) run.handle_faults.push_back("more than the archive and one output open");
        }
        if (call.kind == CallKind::close && open.erase(call.handle) == 0)
            run.handle_faults.push_back("close of a handle not open");
    }
    if (!open.empty()) run.handle_faults.push_back(std::to_string(open.size()) + " handles left open");
    for (const std::string& name : dir.list()) run.files[name] = dir.read(name);
    return run;
}

class FaultMatrix : public ::testing::TestWithParam<Tail> {};

TEST_P(FaultMatrix, EveryCallOfTheFileServicesFailsInTurn) {
    const Tail& tail = GetParam();
    const std::string archive = [] {
        const Bytes b = build_archive(archive_spec());
        return std::string(b.begin(), b.end());
    }();
    ASSERT_LT(encode_fork(2, archive_spec().entries[1].rsrc.content).size(), 512u);
    const std::string input = "O1\nO2\nO3\nO4\nO5\n";

    // Output files far past what the archive holds fail as on a full disk
    // (a failed tell sends the walk to bytes that are no header).
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1 << 22;
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);

    const FaultRun clean = run_with(tail, input, [](FaultPlatform&) {});
    ASSERT_FALSE(clean.log_overflowed);
    ASSERT_TRUE(clean.handle_faults.empty());
    ASSERT_EQ(clean.result.screen.find("Error"), std::string::npos) << clean.result.screen;
    const std::vector<Place> places = places_of(clean.log, tail);

    std::map<CallKind, int> runs;
    for (const Place& place : places) {
        for (const bool shorten : {false, true}) {
            if (shorten && !place.shortened) continue;
            const Expectation& expected = shorten ? *place.shortened : place.failed;
            SCOPED_TRACE("call " + std::to_string(place.nth) + " of kind " +
                         std::to_string(static_cast<int>(place.kind)) + (shorten ? ", shortened" : ", failed"));
            const FaultRun r = run_with(tail, input, [&](FaultPlatform& f) {
                if (shorten) {
                    f.shorten_call(place.kind, place.nth, static_cast<std::uint16_t>(place.count / 2));
                } else {
                    f.fail_call(place.kind, place.nth, CODES.at(place.kind));
                }
            });
            ++runs[place.kind];

            EXPECT_EQ(r.result.exit_code, 0);
            EXPECT_FALSE(r.log_overflowed);
            EXPECT_EQ(r.handle_faults, std::vector<std::string>{});
            EXPECT_EQ(r.descriptors_leaked, 0);
            ASSERT_GE(r.result.screen.size(), CLOSING.size());
            EXPECT_EQ(r.result.screen.substr(r.result.screen.size() - CLOSING.size()), CLOSING);
            EXPECT_EQ(r.files.at("ARCH.SIT"), archive);
            for (const auto& [name, contents] : r.files)
                EXPECT_TRUE(name == "ARCH.SIT" || input.find(name + "\n") != std::string::npos) << name;

            const std::string& screen = r.result.screen;
            const std::string& clean_screen = clean.result.screen;
            switch (expected.after) {
                case After::clean:
                    EXPECT_EQ(screen, clean_screen);
                    EXPECT_EQ(r.files, clean.files);
                    break;
                case After::report:
                    EXPECT_EQ(screen, clean_screen.substr(0, place.screen_before) + expected.report + CLOSING);
                    // Outputs finished before the fault are whole; the one being written holds a part.
                    for (const auto& [name, contents] : r.files) {
                        const std::string& whole = clean.files.at(name);
                        EXPECT_EQ(whole.compare(0, contents.size(), contents), 0) << name;
                    }
                    break;
                case After::retry: {
                    // Shown again from the announcement of the same fork.
                    const std::size_t announcement = clean_screen.rfind("Extracting ", place.screen_before);
                    EXPECT_EQ(screen, clean_screen.substr(0, place.screen_before) + RETRY +
                                          clean_screen.substr(announcement));
                    EXPECT_EQ(r.files, clean.files);
                    break;
                }
                case After::carries_on:
                    EXPECT_EQ(screen.substr(0, place.screen_before), clean_screen.substr(0, place.screen_before));
                    break;
            }
        }
    }
    // Every kind was reached, each at every call the clean run made.
    for (const CallKind kind : {CallKind::open, CallKind::create, CallKind::remove, CallKind::read, CallKind::write,
                                CallKind::seek, CallKind::close, CallKind::read_input})
        EXPECT_GT(runs[kind], 0) << static_cast<int>(kind);

    std::signal(SIGXFSZ, old_handler);
    setrlimit(RLIMIT_FSIZE, &old_limit);
}

INSTANTIATE_TEST_SUITE_P(Extraction, FaultMatrix,
                         ::testing::Values(Tail{"E ARCH", false}, Tail{"/R E ARCH", true}),
                         [](const ::testing::TestParamInfo<Tail>& info) {
                             return info.param.resource_only ? std::string("ResourceForksOnly")
                                                             : std::string("EveryFork");
                         });

}  // namespace
}  // namespace quillow::test
