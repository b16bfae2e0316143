// Whole-program round trips: archives of every method over the edge data,
// extracted by the binary with scripted names, byte for byte and with no
// CRC warning. The last entry's last fork ends the archive, so the decoders
// also meet the end of the file.
#include "cli_common.h"

#include "support/sample_data.h"

namespace quillow::test {
namespace {

TEST(RoundTripTest, EveryMethodOverTheEdgeDataThroughTheProgram) {
    const std::vector<NamedData> sets = edge_data_sets();
    for (std::uint8_t method = 0; method <= 3; ++method) {
        SCOPED_TRACE(static_cast<int>(method));
        TempDir dir;
        ArchiveInputSpec layout;
        std::string names;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            EntryInput e;
            e.name = "Set " + sets[i].name;
            // Resource fork of one data set, data fork of the next, same method.
            e.rsrc = {sets[i].bytes, method};
            e.data = {sets[(i + 1) % sets.size()].bytes, method};
            layout.entries.push_back(e);
            // Only a fork with stored bytes is offered at a prompt.
            if (!encode_fork(method, e.rsrc.content).empty()) names += "r" + std::to_string(i) + "\n";
            if (!encode_fork(method, e.data.content).empty()) names += "d" + std::to_string(i) + "\n";
        }
        dir.write("ARCH.SIT", build_archive(layout));
        const RunResult r = run_in(dir, {"/-", "E", "ARCH"}, names);
        const std::string body = screen_body(r);
        EXPECT_EQ(body.find("Warning"), std::string::npos) << body;
        EXPECT_EQ(body.find("Error"), std::string::npos) << body;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE(sets[i].name);
            const Bytes& rsrc = layout.entries[i].rsrc.content;
            const Bytes& data = layout.entries[i].data.content;
            if (!encode_fork(method, rsrc).empty()) {
                EXPECT_EQ(read_bytes(dir.file("r" + std::to_string(i))), rsrc);
            }
            if (!encode_fork(method, data).empty()) {
                EXPECT_EQ(read_bytes(dir.file("d" + std::to_string(i))), data);
            }
        }
    }
}

TEST(RoundTripTest, LzwTraceGoesToStandardOutputOnly) {
    TempDir dir;
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "T";
    e.data = {to_bytes("TOBEORNOTTOBEORTOBEORNOT"), 2};
    layout.entries = {e};
    dir.write("ARCH.SIT", build_archive(layout));
    const RunResult traced = run_in(dir, {"/x/-", "E", "ARCH"}, "out\n");
    EXPECT_EQ(screen_body(traced), "MacBinary header on output off.\r\n" + using_line("C:\\ARCH.SIT") +
                                       data_prompt("T") + WRITTEN);
    EXPECT_EQ(dir.read("out"), "TOBEORNOTTOBEORTOBEORNOT");
    EXPECT_EQ(traced.output.rfind("GetCode output: 0054 \r\n", 0), 0u);
    EXPECT_NE(traced.output.find("4F pushed\r\n"), std::string::npos);
    EXPECT_NE(traced.output.find("4F popped\r\n"), std::string::npos);

    const RunResult quiet = run_in(dir, {"/-", "E", "ARCH"}, "out\n");
    EXPECT_EQ(quiet.output, "");
}

}  // namespace
}  // namespace quillow::test
