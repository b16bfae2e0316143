// quillow-wrap on the forms archives are found in: bare, MacBinary of every
// version and of any type, BinHex 4.0. Each result must be a MacBinary II
// header exactly, the archive byte for byte after it, and a file quillow
// opens and lists.
#include "wrap_common.h"

#include <cctype>
#include <ctime>
#include <functional>
#include <sys/stat.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

namespace quillow::test {
namespace {

const std::string T45 = "testfile.stuffit45_dlx.mac9.sit";
const std::vector<std::string> T45_LISTING = {
    "Test Image ???? ???? =-0",    "Test Text TEXT ttxt =-0",      "testfile.jpg JPEG GKON 0-=",
    "testfile.PICT PICT GKON =-=", "testfile.png PNGf GKON 0-=",  "testfile.txt TEXT ttxt =-0"};
const std::string T45_CONTENTS = "6 entries, 7 forks in methods quillow does not expand (13)";

// 2000-01-02 03:04:05 UTC: the modification time the tests give inputs
// that carry no dates of their own.
constexpr std::time_t INPUT_TIME = 946782245;
constexpr std::uint32_t MAC_1970 = 2082844800u;  // 1904-01-01 to 1970-01-01, in seconds

void set_modified(const std::string& path, std::time_t when) {
#ifdef _WIN32
    struct _utimbuf times {when, when};
    ASSERT_EQ(_utime(path.c_str(), &times), 0);
#else
    struct utimbuf times {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
#endif
}

// Two entries whose four forks use the methods 0 to 3.
ArchiveInputSpec methods_archive() {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    EntryInput text;
    text.name = "Text";
    text.rsrc = {to_bytes(std::string(300, 'r') + "resource"), 1};
    text.data = {to_bytes("Some text, some more text, and then text again.\r"), 3};
    EntryInput tool;
    tool.name = "Tool";
    tool.file_type = "APPL";
    tool.creator = "TOOL";
    Bytes code;
    for (int i = 0; i < 3000; ++i) code.push_back(static_cast<std::uint8_t>(i * 13 % 7 + (i % 100 == 0 ? 0x90 : 0)));
    tool.rsrc = {code, 2};
    tool.data = {to_bytes("plain"), 0};
    layout.entries = {text, tool};
    return layout;
}
const std::vector<std::string> METHODS_LISTING = {"Text TEXT ttxt 1-3", "Tool APPL TOOL 2-0"};

ExpectedFinder finder_from_file(const std::string& name) {
    ExpectedFinder f;
    f.name = name;
    f.created = f.modified = static_cast<std::uint32_t>(INPUT_TIME) + MAC_1970;
    return f;
}

// The Finder fields of a real MacBinary I header, as the wrapper must copy them.
ExpectedFinder finder_from_macbinary_one(const Bytes& h) {
    ExpectedFinder f;
    f.name.assign(h.begin() + 2, h.begin() + 2 + h[1]);
    f.flags = static_cast<std::uint16_t>(h[73] << 8);
    f.rest.assign(h.begin() + 75, h.begin() + 82);
    f.created = be32_at(h, 91);
    f.modified = be32_at(h, 95);
    return f;
}

struct FormCase {
    std::string label;
    std::string input_name;
    std::function<Bytes()> input;
    std::function<Bytes()> archive;        // the data fork expected
    std::function<ExpectedFinder()> finder;
    std::string form;                      // as the report names it
    std::string contents;                  // the report after the output's name
    std::vector<std::string> listing;      // what quillow L lists in the result
};

Bytes t45() { return read_bytes(TEST_DATA + T45); }
Bytes t45_bin() { return read_bytes(TEST_DATA + T45 + ".bin"); }

MacBinaryInput self_extractor() {
    MacBinaryInput m;
    m.name = "Installer";
    m.type = "APPL";
    m.creator = "aust";
    return m;
}
MacBinaryInput version_three() {
    MacBinaryInput m;
    m.version = 3;
    m.type = "SIT!";
    m.creator = "UnSt";  // a SIT! file that quillow refuses: its creator
    return m;
}
MacBinaryInput with_secondary_header() {
    MacBinaryInput m;
    m.secondary_length = 200;
    return m;
}
MacBinaryInput version_one() {
    MacBinaryInput m;
    m.version = 1;
    return m;
}

std::vector<FormCase> form_cases() {
    const Bytes methods = build_archive(methods_archive());
    return {
        {"a bare archive, as StuffIt wrote it", "t45.sit", t45, t45, [] { return finder_from_file("t45.sit"); },
         "bare archive", T45_CONTENTS, T45_LISTING},
        {"StuffIt's own MacBinary I wrapper, type SITD", "t45.sit.bin", t45_bin,
         [] { const Bytes b = t45_bin(); return Bytes(b.begin() + 128, b.begin() + 128 + 2804); },
         [] { return finder_from_macbinary_one(t45_bin()); }, "MacBinary I file (SITD/SIT!)", T45_CONTENTS,
         T45_LISTING},
        {"BinHex 4.0 as published", "mtest.sit.hqx", [] { return read_bytes(TEST_DATA + "mtest.sit.hqx"); },
         [] { return Bytes(); }, [] { return finder_from_file("mtest.sit"); }, "BinHex 4.0 file (SITD/SIT!)",
         "2 entries, 2 forks in methods quillow does not expand (13)",
         {"mtest.\xB9.rsrc rsrc RSED =-0", "mtest.\xB9 PROJ KAHL =-0"}},
        {"BinHex 4.0 of a foldered archive", "MacProjects-4.2.sit.hqx",
         [] { return read_bytes(TEST_DATA + "MacProjects-4.2.sit.hqx"); }, [] { return Bytes(); },
         [] { return finder_from_file("MacProjects.sit"); }, "BinHex 4.0 file (SITD/SIT!)",
         "1 entry, 1 folder hiding 3 files quillow does not list (--flatten shows them)",
         {"MacProjects " + std::string("\0\0\x01`", 4) + " \xFF\xFF\xFF\xFF P-P"}},
        {"a self-extractor's MacBinary II, type APPL", "installer.bin",
         [methods] { return make_macbinary(self_extractor(), methods, to_bytes("CODE resources")); },
         [methods] { return methods; }, [] { return finder_of(self_extractor()); },
         "MacBinary II file (APPL/aust)", "2 entries", METHODS_LISTING},
        {"MacBinary III of type SIT! with another creator", "found.bin",
         [methods] { return make_macbinary(version_three(), methods); }, [methods] { return methods; },
         [] { return finder_of(version_three()); }, "MacBinary III file (SIT!/UnSt)", "2 entries", METHODS_LISTING},
        {"MacBinary II with a secondary header before the data fork", "second.bin",
         [methods] { return make_macbinary(with_secondary_header(), methods); }, [methods] { return methods; },
         [] { return finder_of(with_secondary_header()); }, "MacBinary II file (SITD/SIT!)", "2 entries",
         METHODS_LISTING},
        {"MacBinary I built around the builder's archive", "one.bin",
         [methods] { return make_macbinary(version_one(), methods, Bytes(77, 1)); }, [methods] { return methods; },
         [] { return finder_of(version_one()); }, "MacBinary I file (SITD/SIT!)", "2 entries", METHODS_LISTING},
    };
}

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

// A row's label as a test name: letters and digits, the rest as '_'.
std::string test_name(const std::string& label) {
    std::string name;
    for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class WrapFormsTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(WrapFormsTest, WrapsAndQuillowListsTheResult) {
    const FormCase& c = GetParam();
    TempDir dir;
    dir.write(c.input_name, c.input());
    set_modified(dir.file(c.input_name), INPUT_TIME);
    const RunResult r = run_wrap(dir, {c.input_name}, {"TZ=UTC0"});
    const std::string output = c.input_name + ".SIT";
    EXPECT_EQ(r.screen, report_of(c.input_name, c.form + " -> " + output + ": " + c.contents));
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.exit_code, 0);
    const Bytes wrapped = read_bytes(dir.file(output));
    Bytes archive = c.archive();
    if (archive.empty() && wrapped.size() >= 128) archive.assign(wrapped.begin() + 128, wrapped.begin() + 128 + be32_at(wrapped, 83));
    expect_wrapper(wrapped, archive, c.finder());
    EXPECT_EQ(quillow_names(dir, output), c.listing);
}

INSTANTIATE_TEST_SUITE_P(Forms, WrapFormsTest, ::testing::ValuesIn(form_cases()),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return test_name(info.param.label); });

// Every fork of methods 0 to 3 comes out of the wrapped archive through
// quillow with its CRC right, byte for byte.
TEST(WrapExtractTest, ForksOfEveryMethodExtractThroughQuillow) {
    TempDir dir;
    const ArchiveInputSpec layout = methods_archive();
    dir.write("methods", build_archive(layout));
    ASSERT_EQ(run_wrap(dir, {"methods"}).exit_code, 0);
    const RunResult r = run_in(dir, {"/-", "E", "methods.SIT"}, "f1\nf2\nf3\nf4\n");
    EXPECT_EQ(screen_body(r), "MacBinary header on output off.\r\n" + using_line("C:\\METHODS.SIT ") +
                                  rsrc_prompt("Text") + WRITTEN + data_prompt("Text") + WRITTEN +
                                  rsrc_prompt("Tool") + WRITTEN + data_prompt("Tool") + WRITTEN);
    EXPECT_EQ(read_bytes(dir.file("f1")), layout.entries[0].rsrc.content);
    EXPECT_EQ(read_bytes(dir.file("f2")), layout.entries[0].data.content);
    EXPECT_EQ(read_bytes(dir.file("f3")), layout.entries[1].rsrc.content);
    EXPECT_EQ(read_bytes(dir.file("f4")), layout.entries[1].data.content);
}

// A bare archive's Finder name is its file's name, cut to the 63 bytes of the field.
TEST(WrapNameTest, LongFileNameIsCutTo63Bytes) {
    TempDir dir;
    const std::string name = std::string(70, 'n') + ".sit";
    dir.write(name, t45());
    set_modified(dir.file(name), INPUT_TIME);
    ASSERT_EQ(run_wrap(dir, {name}, {"TZ=UTC0"}).exit_code, 0);
    expect_wrapper(read_bytes(dir.file(name + ".SIT")), t45(), finder_from_file(std::string(63, 'n')));
}

// A bare archive's dates are its file's modification time on the local clock.
TEST(WrapDatesTest, BareArchiveTakesItsFileTimeAsLocalTime) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes its time zone from the system, not from TZ";
#endif
    TempDir dir;
    dir.write("arch", t45());
    set_modified(dir.file("arch"), INPUT_TIME);
    ASSERT_EQ(run_wrap(dir, {"arch"}, {"TZ=EST5"}).exit_code, 0);
    ExpectedFinder finder = finder_from_file("arch");
    finder.created = finder.modified = finder.created - 5 * 3600;
    expect_wrapper(read_bytes(dir.file("arch.SIT")), t45(), finder);
}

// The data forks of the two BinHex files, decoded once by hfsutils (its
// hcopy -b) to the same bytes: lengths and CRC-16s.
TEST(WrapBinHexTest, DataForksAreTheArchivesByteForByte) {
    struct Known {
        std::string file;
        std::size_t length;
        std::uint16_t crc;
    };
    for (const Known& k : {Known{"mtest.sit.hqx", 7920, 0xB4ED}, Known{"MacProjects-4.2.sit.hqx", 6860, 0x4B95}}) {
        TempDir dir;
        dir.write(k.file, read_bytes(TEST_DATA + k.file));
        ASSERT_EQ(run_wrap(dir, {k.file}).exit_code, 0);
        const Bytes wrapped = read_bytes(dir.file(k.file + ".SIT"));
        ASSERT_EQ(be32_at(wrapped, 83), k.length) << k.file;
        EXPECT_EQ(crc16(Bytes(wrapped.begin() + 128, wrapped.begin() + 128 + static_cast<std::ptrdiff_t>(k.length))), k.crc)
            << k.file;
    }
}

}  // namespace
}  // namespace quillow::test
