// quillow-wrap against an independent encoder and decoder of its forms:
// Debian's hfsutils makes BinHex and MacBinary files of archives put into
// an HFS image (hformat, hcopy, hattrib), decodes the real BinHex files,
// and reads back what quillow-wrap wrote as the MacBinary file it must be.
#include "wrap_common.h"

#include <sstream>

#include "support/hfs_image.h"
#include "support/sample_data.h"

namespace quillow::test {
namespace {

const std::string T45 = "testfile.stuffit45_dlx.mac9.sit";

#define NEED_HFSUTILS()                                                         \
    do {                                                                        \
        if (const std::optional<std::string> missing = hfsutils_missing())      \
            GTEST_SKIP() << *missing;                                           \
    } while (false)

// An archive whose forks hold long runs and 90h bytes, so that BinHex's
// run-length coding has its escapes, runs and runs of 90h to write.
Bytes runs_archive() {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    EntryInput a;
    a.name = "Runs";
    Bytes runs;
    for (int block = 0; block < 40; ++block) {
        runs.insert(runs.end(), 300 + block, static_cast<std::uint8_t>(block % 3 == 0 ? 0x90 : block));
        runs.push_back(0x90);
        runs.push_back(0);
    }
    a.data = {runs, 0};
    a.rsrc = {escape_dense(5000, 7), 1};
    EntryInput b;
    b.name = "Text";
    b.data = {sample_text(20000, 3), 2};
    layout.entries = {a, b};
    return build_archive(layout);
}

// What hfsutils reads back from a file quillow-wrap wrote: its type,
// creator and data fork, through its own MacBinary reader.
void expect_hfsutils_reads(const TempDir& dir, const std::string& wrapped, const Bytes& archive) {
    HfsImage image(dir);
    image.put(wrapped, "back", HfsForm::macbinary);
    std::istringstream listing(image.listing("back"));
    std::string kind, type_creator, rsrc_length, data_length;
    listing >> kind >> type_creator >> rsrc_length >> data_length;
    EXPECT_EQ(type_creator, "SIT!/SIT!");
    EXPECT_EQ(rsrc_length, "0");
    EXPECT_EQ(data_length, std::to_string(archive.size()));
    image.get("back", "back.data", HfsForm::raw);
    EXPECT_EQ(read_bytes(dir.file("back.data")), archive);
}

struct RoundTrip {
    std::string label;
    std::function<Bytes()> archive;
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.label; }

class WrapHfsutilsTest : public ::testing::TestWithParam<RoundTrip> {};

// BinHex and MacBinary II made by hfsutils of a SITD file whose data fork is
// the archive: both wrap to that data fork, byte for byte.
TEST_P(WrapHfsutilsTest, BinHexAndMacBinaryRoundTrips) {
    NEED_HFSUTILS();
    const Bytes archive = GetParam().archive();
    TempDir dir;
    {
        HfsImage image(dir);
        image.put_data_fork("found.sit", archive);
        image.set_type("found.sit", "SITD", "SIT!");
        image.get("found.sit", "found.hqx", HfsForm::binhex);
        image.get("found.sit", "found.bin", HfsForm::macbinary);
    }
    for (const std::string input : {"found.hqx", "found.bin"}) {
        const RunResult r = run_wrap(dir, {input});
        const std::string form = input == "found.hqx" ? "BinHex 4.0 file (SITD/SIT!)" : "MacBinary II file (SITD/SIT!)";
        EXPECT_EQ(r.screen.substr(0, r.screen.find(": ", 30)), "quillow-wrap: " + input + ": " + form + " -> " + input + ".SIT");
        EXPECT_EQ(r.exit_code, 0);
        const Bytes wrapped = read_bytes(dir.file(input + ".SIT"));
        ASSERT_GE(wrapped.size(), 128u + archive.size());
        EXPECT_EQ(Bytes(wrapped.begin() + 128, wrapped.begin() + 128 + static_cast<std::ptrdiff_t>(archive.size())), archive);
        EXPECT_EQ(be32_at(wrapped, 83), archive.size());
        expect_hfsutils_reads(dir, input + ".SIT", archive);
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, WrapHfsutilsTest,
                         ::testing::Values(RoundTrip{"real", [] { return read_bytes(TEST_DATA + T45); }},
                                           RoundTrip{"runs", runs_archive}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.label; });

// A file with a resource fork: hfsutils' BinHex carries it with its CRC,
// which quillow-wrap checks and leaves out of what it writes.
TEST(WrapHfsutilsFormsTest, BinHexWithAResourceFork) {
    NEED_HFSUTILS();
    TempDir dir;
    const Bytes archive = runs_archive();
    MacBinaryInput m;
    m.name = "Both forks";
    dir.write("both.bin", make_macbinary(m, archive, escape_dense(3000, 9)));
    {
        HfsImage image(dir);
        image.put("both.bin", "both", HfsForm::macbinary);
        std::istringstream listing(image.listing("both"));
        std::string kind, type_creator, rsrc_length;
        listing >> kind >> type_creator >> rsrc_length;
        ASSERT_EQ(rsrc_length, "3000");
        image.get("both", "both.hqx", HfsForm::binhex);
    }
    const RunResult r = run_wrap(dir, {"both.hqx"});
    EXPECT_EQ(r.screen, report_of("both.hqx", "BinHex 4.0 file (SITD/SIT!) -> both.hqx.SIT: 2 entries"));
    const Bytes wrapped = read_bytes(dir.file("both.hqx.SIT"));
    ExpectedFinder finder;
    finder.name = "both";  // the name it has in the image
    finder.flags = static_cast<std::uint16_t>(wrapped[73] << 8 | wrapped[101]);  // as hfsutils keeps them
    finder.created = finder.modified = be32_at(wrapped, 91);
    expect_wrapper(wrapped, archive, finder);
}

// A MacBinary file sent on as BinHex (its data fork the whole MacBinary
// file): the archive is found inside both.
TEST(WrapHfsutilsFormsTest, BinHexHoldingMacBinary) {
    NEED_HFSUTILS();
    TempDir dir;
    const Bytes archive = read_bytes(TEST_DATA + T45);
    MacBinaryInput m;
    m.name = "inner.sit";
    dir.write("inner.bin", make_macbinary(m, archive));
    {
        HfsImage image(dir);
        image.put("inner.bin", "inner.bin", HfsForm::raw);
        image.set_type("inner.bin", "BINA", "mBIN");
        image.get("inner.bin", "inner.hqx", HfsForm::binhex);
    }
    const RunResult r = run_wrap(dir, {"inner.hqx"});
    EXPECT_EQ(r.screen, report_of("inner.hqx", "BinHex 4.0 file (BINA/mBIN) holding a MacBinary II file (SITD/SIT!) -> "
                                               "inner.hqx.SIT: 6 entries, 7 forks in methods quillow does not expand (13)"));
    expect_wrapper(read_bytes(dir.file("inner.hqx.SIT")), archive, finder_of(m));
}

TEST(WrapHfsutilsFormsTest, BinHexOfNoArchiveIsRefused) {
    NEED_HFSUTILS();
    TempDir dir;
    {
        HfsImage image(dir);
        image.put_data_fork("note", to_bytes("Just a note.\r"));
        image.set_type("note", "TEXT", "ttxt");
        image.get("note", "note.hqx", HfsForm::binhex);
        image.put_data_fork("new.sit", to_bytes("StuffIt (c)1997-2002 Aladdin Systems, Inc.\r\n" + std::string(100, '\0')));
        image.set_type("new.sit", "SIT5", "SIT!");
        image.get("new.sit", "new.hqx", HfsForm::binhex);
    }
    const RunResult r = run_wrap(dir, {"note.hqx", "new.hqx"});
    EXPECT_EQ(r.screen,
              report_of("note.hqx", "no StuffIt 1.x archive found: the data fork of this BinHex 4.0 file (TEXT/ttxt) holds none") +
                  report_of("new.hqx", "a StuffIt 5 or later archive in the BinHex data fork: quillow reads StuffIt 1.x archives only"));
    EXPECT_EQ(r.exit_code, 1);
}

// The real BinHex files: hfsutils decodes the same data forks that
// quillow-wrap writes, and reads what it wrote.
TEST(WrapHfsutilsFormsTest, RealBinHexFilesDecodeAlike) {
    NEED_HFSUTILS();
    for (const std::string name : {"mtest.sit.hqx", "MacProjects-4.2.sit.hqx"}) {
        TempDir dir;
        dir.write(name, read_bytes(TEST_DATA + name));
        ASSERT_EQ(run_wrap(dir, {name}).exit_code, 0);
        const std::string mac_name = name.substr(0, name.size() - 4);
        {
            HfsImage image(dir);
            image.put(name, mac_name, HfsForm::binhex);
            image.get(mac_name, "decoded", HfsForm::raw);
        }
        const Bytes decoded = read_bytes(dir.file("decoded"));
        const Bytes wrapped = read_bytes(dir.file(name + ".SIT"));
        ASSERT_EQ(be32_at(wrapped, 83), decoded.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), wrapped.begin() + 128)) << name;
        expect_hfsutils_reads(dir, name + ".SIT", decoded);
    }
}

}  // namespace
}  // namespace quillow::test
