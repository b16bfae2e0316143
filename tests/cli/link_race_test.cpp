// A link planted at the typed name between the output prompt's delete and
// its create must never be written through: not into another user's file,
// a root-only file, or the archive being read. Once at the exact moment,
// through a wrapper around the real platform; then by a second planter that
// keeps planting links while the built binary extracts, run after run. The
// links are the host's own (under Wine: planted from the host's side).
#include "cli_common.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/forwarding_platform.h"
#include "support/host_shell.h"
#include "support/in_process.h"

namespace quillow::test {
namespace {

const std::string HEADER_OFF = "MacBinary header on output off.\r\n";
const std::string PROMPT_LINE = "Extracting data fork of: notes\r\n" + PROMPT;
const std::string DENIED = "Error writing face file: C:\\out\r\nAccess denied\r\n";

ArchiveInputSpec one_fork() {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "notes";
    e.data.content = to_bytes("ATTACKER BYTES");
    layout.entries = {e};
    return layout;
}

// The files a planted link may lead to, each with what it must keep holding.
struct Victims {
    explicit Victims(const TempDir& dir) : dir(dir) {
        dir.write("theirs", "another user's file");
        dir.write("rootonly", "root's own file");
        dir.write("ARCH.SIT", archive);
        (void)host_shell(dir.path(), "chown 65534:65534 theirs 2>/dev/null; chmod 0600 rootonly");
    }
    void expect_untouched() const {
        EXPECT_EQ(dir.read("theirs"), "another user's file");
        EXPECT_EQ(dir.read("rootonly"), "root's own file");
        EXPECT_EQ(read_bytes(dir.file("ARCH.SIT")), archive);
    }
    const TempDir& dir;
    const Bytes archive = build_archive(one_fork());
};

// The target of the link at the name, or "" when there is none.
std::string link_target(const TempDir& dir, const std::string& name) {
    const std::string target = host_shell(dir.path(), "readlink " + shell_quoted(name)).output;
    return target.empty() ? target : target.substr(0, target.size() - 1);
}

// Forwards to the real platform; right after a delete succeeds, plants a
// link "out" in the directory, as a user with write access to it could.
class PlantAfterDelete final : public ForwardingPlatform {
public:
    PlantAfterDelete(Platform& inner, const TempDir& dir, std::string target)
        : ForwardingPlatform(inner), dir_(dir), target_(std::move(target)) {}

    Status remove(const std::uint8_t* path) override {
        const Status removed = inner_.remove(path);
        if (removed.ok || removed.code == 2) planted = host_shell(dir_.path(), "ln -s " + target_ + " out").status == 0;
        return removed;
    }

    bool planted = false;

private:
    const TempDir& dir_;
    std::string target_;
};

TEST(LinkRaceTest, LinkPlantedBetweenDeleteAndCreateIsNotWrittenThrough) {
    if (const std::string missing = host_shell_missing(); !missing.empty()) GTEST_SKIP() << missing;
    for (const char* target : {"theirs", "rootonly", "ARCH.SIT"}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(target) + (existed ? ", over an old file" : ", over nothing"));
            TempDir dir;
            const HostSideCleanup cleanup(dir.path());
            const Victims victims(dir);
            if (existed) dir.write("out", "old");
            std::unique_ptr<PlantAfterDelete> planter;
            const InProcessResult r = run_in_process(dir.path(), "/- E ARCH", "out\n", [&](Platform& host) -> Platform& {
                planter = std::make_unique<PlantAfterDelete>(host, dir, target);
                return *planter;
            });
            ASSERT_TRUE(planter->planted);
            EXPECT_EQ(r.screen, BANNER + HEADER_OFF + using_line("C:\\ARCH.SIT") + PROMPT_LINE + DENIED + CLOSING);
            victims.expect_untouched();
            EXPECT_EQ(link_target(dir, "out"), target);  // the planted link, left as it was
        }
    }
}

// Bounded in runs and time; the verdict does not depend on who wins each
// race: whenever the link is there first the create must refuse, and when
// the program is first the fork lands in a file of its own.
TEST(LinkRaceTest, LinksPlantedConcurrentlyAreNeverWrittenThrough) {
    if (const std::string missing = host_shell_missing(); !missing.empty()) GTEST_SKIP() << missing;
    constexpr int MAX_RUNS = 300;
    constexpr auto MAX_TIME = std::chrono::seconds(15);
    TempDir dir;
    const HostSideCleanup cleanup(dir.path());
    const Victims victims(dir);
#ifndef _WIN32
    // A thread of this process, as fast as the host lets it.
    const std::string out = dir.file("out");
    const char* const targets[] = {"theirs", "rootonly", "ARCH.SIT"};
    std::atomic<bool> stop{false};
    std::atomic<int> planted{0};
    std::thread planter([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (::symlink(targets[planted.load() % 3], out.c_str()) == 0) ++planted;
        }
    });
#else
    // A host shell in the background (Wine's side has no symlink call),
    // until the file "stop" appears; it counts its links into "planted".
    const HostShellResult started = host_shell(dir.path(), R"sh(
        ( i=0; end=$(( $(date +%s) + 60 ))
          while [ ! -e stop ] && [ "$(date +%s)" -lt "$end" ]; do
            case $((i % 3)) in 0) t=theirs ;; 1) t=rootonly ;; *) t=ARCH.SIT ;; esac
            if ln -s "$t" out 2>/dev/null; then i=$((i + 1)); else sleep 0.001; fi
          done
          echo "$i" >planted.part && mv planted.part planted ) </dev/null >/dev/null 2>&1 &)sh");
    ASSERT_TRUE(started.ran) << started.output;
#endif
    int runs = 0;
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + MAX_TIME;
    while (runs < MAX_RUNS && std::chrono::steady_clock::now() < deadline) {
        ++runs;
        const RunResult r = run_in(dir, {"/-", "E", "ARCH"}, "out\n");
        const std::string body = screen_body(r);
        if (body == HEADER_OFF + using_line("C:\\ARCH.SIT") + PROMPT_LINE + DENIED) {
            ++refused;
        } else {
            EXPECT_EQ(body, HEADER_OFF + using_line("C:\\ARCH.SIT") + PROMPT_LINE + "File written\r\n");
        }
#ifndef _WIN32
        // A link to the archive is refused at the delete already; take it
        // away so that the next run deletes and creates again.
        char left[64] = {};
        if (::readlink(out.c_str(), left, sizeof left - 1) > 0 && std::string(left) == "ARCH.SIT") {
            ::unlink(out.c_str());
        }
#else
        // Under Wine every host link is refused at the delete: take it away.
        (void)host_shell(dir.path(), "[ -L out ] && rm -f out");
#endif
        if (dir.read("theirs") != "another user's file" || dir.read("rootonly") != "root's own file" ||
            read_bytes(dir.file("ARCH.SIT")) != victims.archive) {
            ADD_FAILURE() << "written through a link at run " << runs;
            break;
        }
    }
#ifndef _WIN32
    stop = true;
    planter.join();
    const int links = planted.load();
#else
    dir.write("stop", "");
    const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dir.exists("planted") && std::chrono::steady_clock::now() < waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int links = dir.exists("planted") ? std::atoi(dir.read("planted").c_str()) : 0;
#endif
    victims.expect_untouched();
    std::printf("%d runs, %d links planted, %d creates refused\n", runs, links, refused);
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace quillow::test
