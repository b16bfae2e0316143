// A link planted at the typed name between the output prompt's delete and
// its create must never be written through: not into another user's file,
// a root-only file, or the archive being read. Once at the exact moment,
// through a wrapper around the real platform; then by a second thread that
// keeps planting links while the built binary extracts, run after run.
#include "cli_common.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

#include "support/forwarding_platform.h"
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
        (void)!::chown(dir.file("theirs").c_str(), 65534, 65534);
        dir.write("rootonly", "root's own file");
        ::chmod(dir.file("rootonly").c_str(), 0600);
        dir.write("ARCH.SIT", archive);
    }
    void expect_untouched() const {
        EXPECT_EQ(dir.read("theirs"), "another user's file");
        EXPECT_EQ(dir.read("rootonly"), "root's own file");
        EXPECT_EQ(read_bytes(dir.file("ARCH.SIT")), archive);
    }
    const TempDir& dir;
    const Bytes archive = build_archive(one_fork());
};

// Forwards to the real platform; right after a delete succeeds, plants a
// link at the name, as a user with write access to the directory could.
class PlantAfterDelete final : public ForwardingPlatform {
public:
    PlantAfterDelete(Platform& inner, std::string at, std::string target)
        : ForwardingPlatform(inner), at_(std::move(at)), target_(std::move(target)) {}

    Status remove(const std::uint8_t* path) override {
        const Status removed = inner_.remove(path);
        if (removed.ok || removed.code == 2) planted = ::symlink(target_.c_str(), at_.c_str()) == 0;
        return removed;
    }

    bool planted = false;

private:
    std::string at_;
    std::string target_;
};

TEST(LinkRaceTest, LinkPlantedBetweenDeleteAndCreateIsNotWrittenThrough) {
    for (const char* target : {"theirs", "rootonly", "ARCH.SIT"}) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(target) + (existed ? ", over an old file" : ", over nothing"));
            TempDir dir;
            const Victims victims(dir);
            if (existed) dir.write("out", "old");
            std::unique_ptr<PlantAfterDelete> planter;
            const InProcessResult r = run_in_process(dir.path(), "/- E ARCH", "out\n", [&](Platform& host) -> Platform& {
                planter = std::make_unique<PlantAfterDelete>(host, dir.file("out"), target);
                return *planter;
            });
            ASSERT_TRUE(planter->planted);
            EXPECT_EQ(r.screen, BANNER + HEADER_OFF + using_line("C:\\ARCH.SIT") + PROMPT_LINE + DENIED + CLOSING);
            victims.expect_untouched();
            char planted_target[64] = {};
            (void)!::readlink(dir.file("out").c_str(), planted_target, sizeof planted_target - 1);
            EXPECT_STREQ(planted_target, target);  // the planted link, left as it was
        }
    }
}

// Bounded in runs and time; the verdict does not depend on who wins each
// race: whenever the link is there first the create must refuse, and when
// the program is first the fork lands in a file of its own.
TEST(LinkRaceTest, LinksPlantedConcurrentlyAreNeverWrittenThrough) {
    constexpr int MAX_RUNS = 300;
    constexpr auto MAX_TIME = std::chrono::seconds(15);
    TempDir dir;
    const Victims victims(dir);
    const std::string out = dir.file("out");
    const char* const targets[] = {"theirs", "rootonly", "ARCH.SIT"};
    std::atomic<bool> stop{false};
    std::atomic<int> planted{0};
    std::thread planter([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (::symlink(targets[planted.load() % 3], out.c_str()) == 0) ++planted;
        }
    });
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
        // A link to the archive is refused at the delete already; take it
        // away so that the next run deletes and creates again.
        char left[64] = {};
        if (::readlink(out.c_str(), left, sizeof left - 1) > 0 && std::string(left) == "ARCH.SIT") {
            ::unlink(out.c_str());
        }
        if (dir.read("theirs") != "another user's file" || dir.read("rootonly") != "root's own file" ||
            read_bytes(dir.file("ARCH.SIT")) != victims.archive) {
            ADD_FAILURE() << "written through a link at run " << runs;
            break;
        }
    }
    stop = true;
    planter.join();
    victims.expect_untouched();
    std::printf("%d runs, %d links planted, %d creates refused\n", runs, planted.load(), refused);
    EXPECT_GT(planted.load(), 0);
}

}  // namespace
}  // namespace quillow::test
