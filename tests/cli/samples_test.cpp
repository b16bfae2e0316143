// The real archives made by StuffIt itself, bare archives wrapped in a
// SIT!/SIT! MacBinary header as a PC would receive them: the two of
// tests/data, and the version 1 archive kept outside the repository.
#include "cli_common.h"
#include "support/outside_samples.h"

namespace quillow::test {
namespace {

// Puts two archives into a fresh directory for each test: T45.SIT, a bare archive behind a header
// that wrap_macbinary adds, and the .sit.bin with the header it already carries. The first opens
// in these tests, the second is refused.
class SamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Bytes bare = read_bytes(TEST_DATA + "testfile.stuffit45_dlx.mac9.sit");
        const Bytes wrapped = read_bytes(TEST_DATA + "testfile.stuffit45_dlx.mac9.sit.bin");
        // A fatal failure in SetUp keeps the test body from running, so missing data ends in this
        // one message and not in a row of screen mismatches.
        ASSERT_FALSE(bare.empty() || wrapped.empty()) << "archives missing under " << TEST_DATA;
        dir.write("T45.SIT", wrap_macbinary(bare));
        dir.write("testfile.stuffit45_dlx.mac9.sit.bin", wrapped);
    }
    TempDir dir;
};

// The version 1 archive, all LZW.
class LzwSampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLOW_NEED_OUTSIDE_SAMPLE("macbinary2.sit");
        dir.write("MB2.SIT", wrap_macbinary(read_bytes(outside_sample("macbinary2.sit"))));
        // A MacBinary header alone is 128 bytes, so a file of exactly that size would be a wrapper
        // around nothing. Only a larger one holds an archive.
        ASSERT_GT(read_bytes(dir.file("MB2.SIT")).size(), 128u) << outside_sample("macbinary2.sit");
    }
    TempDir dir;
};

// The sizes listed here, 16745, 769 and 3820, are the ones the extraction test for this archive
// expects of its files, so the two must change together.
TEST_F(LzwSampleTest, VersionOneArchiveLists) {
    const RunResult r = run_in(dir, {"V", "mb2"});
    EXPECT_EQ(screen_body(r), using_line("C:\\MB2.SIT"));
    EXPECT_EQ(r.output, HEADING + brief_line("MacBinary", "APPL", "GJBU", '2', '0') +
                            ".. Data Fork size:      0 Resource Fork size:  16745 \r\n" +
                            ".. Created:  3/16/1989    Last modified:  4/19/1989 \r\n" +
                            brief_line("MacBinary.doc", "WORD", "MACA", '2', '2') +
                            ".. Data Fork size:   3820 Resource Fork size:    769 \r\n" +
                            ".. Created:  3/10/1989    Last modified:  4/19/1989 \r\n");
}

// The last two arguments of brief_line are the methods of the resource fork and the data fork.
// Each is shown as the character that many places after '0': method 13 gives 48 + 13 = 61, which
// is '='. An empty fork shows '0' as a stored one does, as the data fork of "Test Image" does.
TEST_F(SamplesTest, VersionTwoArchiveListsSixEntries) {
    const RunResult r = run_in(dir, {"L", "t45"});
    EXPECT_EQ(screen_body(r), using_line("C:\\T45.SIT"));
    EXPECT_EQ(r.output, HEADING + brief_line("Test Image", "????", "????", '=', '0') +
                            brief_line("Test Text", "TEXT", "ttxt", '=', '0') +
                            brief_line("testfile.jpg", "JPEG", "GKON", '0', '=') +
                            brief_line("testfile.PICT", "PICT", "GKON", '=', '=') +
                            brief_line("testfile.png", "PNGf", "GKON", '0', '=') +
                            brief_line("testfile.txt", "TEXT", "ttxt", '=', '0'));
}

// The name is typed with its extension, so the path in the message ends in a blank and gets no
// ".SIT". The refusal comes before any listing: standard output stays empty, without even the
// heading.
TEST_F(SamplesTest, WrapperOfAnotherTypeIsRefused) {
    const RunResult r = run_in(dir, {"L", "testfile.stuffit45_dlx.mac9.sit.bin"});
    EXPECT_EQ(screen_body(r), "Error opening file: C:\\TESTFILE.STUFFIT45_DLX.MAC9.SIT.BIN \r\n"
                              "... File is not stuffit format\r\n\r\n");
    EXPECT_EQ(r.output, "");
}

// The five answers go to the five data prompts in archive order: "text", three empty lines that
// skip the jpg, PICT and png forks, then "txt". "Test Image" takes no answer, since its data fork
// is empty and is not offered.
TEST_F(SamplesTest, StoredDataForksExtractAndLaterMethodsAreRefused) {
    // Only the data forks; the method-13 ones are skipped at their prompts.
    RunResult r = run_in(dir, {"/D/-", "E", "T45"}, "text\n\n\n\ntxt\n");
    EXPECT_EQ(screen_body(r), "Only the data fork is to be extracted.\r\nMacBinary header on output off.\r\n" +
                                  using_line("C:\\T45.SIT") + data_prompt("Test Text") + WRITTEN +
                                  data_prompt("testfile.jpg") + data_prompt("testfile.PICT") +
                                  data_prompt("testfile.png") + data_prompt("testfile.txt") + WRITTEN);
    EXPECT_EQ(dir.read("text"), "Testing 123");
    // The carriage return at the end comes out as stored: extraction does not convert Mac line
    // ends.
    EXPECT_EQ(dir.read("txt"), "Testing 123\r");

    // Entries named as operands match in any case, and the prompts show them in upper case as
    // taken from the tail. Once the resource fork of "Test Text" fails, its data fork is not
    // offered, so the second answer goes to testfile.png.
    r = run_in(dir, {"E", "T45", "test text,testfile.png"}, "rsrc\npng\n");
    EXPECT_EQ(screen_body(r), using_line("C:\\T45.SIT") + rsrc_prompt("TEST TEXT") +
                                  "Error writing face file: C:\\rsrc\r\nError FFFE returned\r\n" +
                                  data_prompt("TESTFILE.PNG") +
                                  "Error writing face file: C:\\png\r\nError FFFE returned\r\n");
    // Without "/-" the MacBinary header is written ahead of the fork. A method refused after that
    // leaves a file of just those 128 bytes.
    EXPECT_EQ(dir.read("rsrc").size(), 128u);
    EXPECT_EQ(dir.read("png").size(), 128u);
}

// Three answers serve two entries because the first has an empty data fork, which gets no prompt.
// The whole screen is compared, so a CRC warning at any fork would fail the test.
TEST_F(LzwSampleTest, VersionOneLzwForksExtractWithoutCrcWarnings) {
    const RunResult r = run_in(dir, {"/-", "E", "MB2"}, "r1\nr2\nd2\n");
    EXPECT_EQ(screen_body(r), "MacBinary header on output off.\r\n" + using_line("C:\\MB2.SIT") +
                                  rsrc_prompt("MacBinary") + WRITTEN + rsrc_prompt("MacBinary.doc") + WRITTEN +
                                  data_prompt("MacBinary.doc") + WRITTEN);
    EXPECT_EQ(dir.read("r1").size(), 16745u);
    EXPECT_EQ(dir.read("r2").size(), 769u);
    EXPECT_EQ(dir.read("d2").size(), 3820u);
}

TEST(BundledSampleTest, EveryForkComesOutAsTheFileItWasMadeFrom) {
    TempDir dir;
    const std::string examples = QUILLOW_SOURCE_DIR "/examples/";
    dir.write("SAMPLE.SIT", read_bytes(examples + "SAMPLE.SIT"));
    const RunResult r = run_in(dir, {"/-", "E", "SAMPLE"}, "a\nb\nc\nd\ne\nf\n");
    const std::string body = screen_body(r);
    EXPECT_EQ(body.find("Warning"), std::string::npos) << body;
    EXPECT_EQ(body.find("Error"), std::string::npos) << body;
    // The order is that of the prompts, resource fork before data fork within an entry, so the nth
    // typed name belongs to the nth source. The chart has only a data fork and the tool only a
    // resource fork.
    const char* sources[] = {"read_me.rsrc", "read_me.txt", "letter.rsrc", "letter.txt", "chart.txt", "tiny_tool.rsrc"};
    const char* outputs[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read_bytes(dir.file(outputs[i])), read_bytes(examples + "files/" + sources[i])) << sources[i];
}

}  // namespace
}  // namespace quillow::test
