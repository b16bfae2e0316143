// quillow-wrap --flatten: the files of every folder at the top level, in
// archive order, named by their folder path, their forks as stored; and
// every folder structure that cannot be followed refused with its offset,
// nothing written. The archives come from the test builder, one real one
// from the repository.
#include "wrap_common.h"

#include <functional>

namespace quillow::test {
namespace {

EntryInput file(const std::string& name, std::uint8_t rsrc_method, const std::string& rsrc, std::uint8_t data_method,
                const std::string& data) {
    EntryInput e;
    e.name = name;
    e.rsrc = {to_bytes(rsrc), rsrc_method};
    e.data = {to_bytes(data), data_method};
    return e;
}

std::string text(const std::string& seed, std::size_t n) {
    std::string t;
    while (t.size() < n) t += seed + " " + std::to_string(t.size()) + " ";
    return t.substr(0, n);
}

std::vector<EntryInput> join(std::initializer_list<std::vector<EntryInput>> parts) {
    std::vector<EntryInput> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A file at the top, a folder holding a file, an empty folder, two folders
// nested with a file at the bottom and a file after them, a file at the top
// again, and a folder as the last entry; forks of every method.
std::vector<EntryInput> tree() {
    const EntryInput top = file("top.txt", 0, text("top rsrc", 90), 1, text("aaaaaaaaaaaa", 700));
    const EntryInput read_me = file("Read Me", 3, text("read me rsrc", 300), 2, text("read me", 2000));
    const EntryInput note = file("note", 2, text("note rsrc", 1500), 3, text("note", 800));
    const EntryInput letter = file("Letter", 1, std::string(400, 'L'), 0, "Dear Ann,\r");
    const EntryInput tool = file("Tool", 2, text("CODE", 5000), 0, "data");
    const EntryInput final = file("final", 0, "r", 3, text("the end", 300));
    return join({{top},
                 folder("Docs", join({{read_me}, folder("Empty", {}), folder("Deep", folder("Deeper", {note})), {letter}})),
                 {tool},
                 folder("Last", {final})});
}

// The same files as a flat archive made by the builder: what --flatten must write.
std::vector<EntryInput> flat_tree() {
    std::vector<EntryInput> files;
    const std::vector<std::string> names = {"top.txt", "Docs/Read Me", "Docs/Deep/Deeper/note", "Docs/Letter", "Tool",
                                            "Last/final"};
    for (const EntryInput& e : tree())
        if (e.kind == EntryKind::file) files.push_back(e);
    for (std::size_t i = 0; i < files.size(); ++i) files[i].name = names[i];
    return files;
}

Bytes bare(const std::vector<EntryInput>& entries, std::optional<std::uint16_t> count = std::nullopt,
           const Bytes& trailing = {}) {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    layout.entries = entries;
    layout.file_count = count;
    layout.trailing = trailing;
    return build_archive(layout);
}

Bytes data_fork(const Bytes& wrapped) {
    return Bytes(wrapped.begin() + 128, wrapped.begin() + 128 + be32_at(wrapped, 83));
}

TEST(WrapFoldersTest, FlattenedTreeIsTheFlatArchiveByteForByte) {
    TempDir dir;
    dir.write("tree.sit", bare(tree()));
    RunResult r = run_wrap(dir, {"tree.sit"});
    EXPECT_EQ(r.screen, report_of("tree.sit", "bare archive -> tree.sit.SIT: 4 entries, 5 folders hiding 4 files "
                                              "quillow does not list (--flatten shows them)"));
    EXPECT_EQ(data_fork(read_bytes(dir.file("tree.sit.SIT"))), bare(tree()));
    EXPECT_EQ(quillow_names(dir, "tree.sit.SIT"),
              (std::vector<std::string>{"top.txt TEXT ttxt 0-1", "Docs TEXT ttxt P-P", "Tool TEXT ttxt 2-0",
                                        "Last TEXT ttxt P-P"}));

    r = run_wrap(dir, {"--flatten", "-o", "flat.sit", "tree.sit"});
    EXPECT_EQ(r.screen, report_of("tree.sit", "bare archive -> flat.sit: 6 entries (5 folders flattened)"));
    EXPECT_EQ(r.exit_code, 0);
    const Bytes wrapped = read_bytes(dir.file("flat.sit"));
    ExpectedFinder finder;
    finder.name = "tree.sit";
    finder.created = finder.modified = be32_at(wrapped, 91);
    expect_wrapper(wrapped, bare(flat_tree()), finder);
}

// Every fork of every file, inside folders or not, comes out through quillow
// with its CRC right.
TEST(WrapFoldersTest, FilesInsideFoldersExtractThroughQuillow) {
    TempDir dir;
    dir.write("tree.sit", bare(tree()));
    ASSERT_EQ(run_wrap(dir, {"--flatten", "tree.sit"}).exit_code, 0);
    const std::vector<EntryInput> files = flat_tree();
    std::string answers, expected_screen = "MacBinary header on output off.\r\n" + using_line("C:\\TREE.SIT.SIT ");
    for (std::size_t i = 0; i < files.size(); ++i) {
        answers += std::string("r") + std::to_string(i) + "\nd" + std::to_string(i) + "\n";
        expected_screen += rsrc_prompt(files[i].name) + WRITTEN + data_prompt(files[i].name) + WRITTEN;
    }
    const RunResult r = run_in(dir, {"/-", "E", "tree.sit.SIT"}, answers);
    EXPECT_EQ(screen_body(r), expected_screen);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(read_bytes(dir.file(std::string("r") + std::to_string(i))), files[i].rsrc.content) << files[i].name;
        EXPECT_EQ(read_bytes(dir.file(std::string("d") + std::to_string(i))), files[i].data.content) << files[i].name;
    }
}

// Long folder names: the path loses bytes at its front, the file's own
// name stays whole.
TEST(WrapFoldersTest, LongPathsAreCutAtTheirFront) {
    TempDir dir;
    const std::string outer = "An outer folder whose name is long";   // 34 bytes
    const std::string inner = "and an inner one, long as well";       // 30 bytes
    const std::string own = "the file's own name";                    // 19 bytes
    dir.write("long.sit", bare(folder(outer, folder(inner, {file(own, 0, "r", 0, "d")}))));
    const RunResult r = run_wrap(dir, {"--flatten", "long.sit"});
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const std::string path = outer + "/" + inner + "/";
    EXPECT_EQ(quillow_names(dir, "long.sit.SIT"),
              std::vector<std::string>{path.substr(path.size() - (63 - own.size())) + own + " TEXT ttxt 0-0"});
}

// A header whose CRC is wrong is renamed and stays wrong, so quillow warns
// as before; the bytes after the last entry are left out, and said so.
TEST(WrapFoldersTest, WrongHeaderCrcStaysWrongAndTrailingBytesAreLeftOut) {
    TempDir dir;
    EntryInput bad = file("bad", 0, "r", 0, "d");
    bad.header_crc = 0x1234;
    dir.write("odd.sit", bare(folder("F", {bad}), std::nullopt, Bytes(100, 0xAB)));
    RunResult r = run_wrap(dir, {"--flatten", "odd.sit"});
    EXPECT_EQ(r.screen, report_of("odd.sit", "bare archive -> odd.sit.SIT: 1 entry (1 folder flattened), "
                                             "1 entry header with a wrong CRC, 100 bytes after the last entry left out"));
    r = run_in(dir, {"L", "odd.sit.SIT"});
    EXPECT_EQ(screen_body(r), using_line("C:\\ODD.SIT.SIT ") +
                                  "\r\nWarning: Subfile header CRC does not match computed CRC.\r\n");
    const Bytes flat = data_fork(read_bytes(dir.file("odd.sit.SIT")));
    EXPECT_EQ(flat.size(), 22u + 112 + 2);
    EXPECT_EQ(be32_at(flat, 6), flat.size()) << "the archive's total length";
}

// The real foldered archive: its three files listed, their forks and every
// header field but name and CRC as the original has them.
TEST(WrapFoldersTest, RealFolderedArchiveFlattens) {
    TempDir dir;
    dir.write("mp.hqx", read_bytes(TEST_DATA + "MacProjects-4.2.sit.hqx"));
    ASSERT_EQ(run_wrap(dir, {"-o", "plain", "mp.hqx"}).exit_code, 0);
    const RunResult r = run_wrap(dir, {"--flatten", "mp.hqx"});
    EXPECT_EQ(r.screen, report_of("mp.hqx", "BinHex 4.0 file (SITD/SIT!) -> mp.hqx.SIT: 3 entries (1 folder "
                                            "flattened), 6 forks in methods quillow does not expand (13)"));
    EXPECT_EQ(quillow_names(dir, "mp.hqx.SIT"),
              (std::vector<std::string>{"MacProjects/gc.68K.\xB9 MMPR MMCC =-=", "MacProjects/gc.PPC.\xB9 MMPR MPCC =-=",
                                        "MacProjects/mw/gctest.PPC.\xB9 MMPR MPCC =-="}));
    const RunResult v = run_in(dir, {"V", "mp.hqx.SIT"});
    EXPECT_EQ(screen_body(v), using_line("C:\\MP.HQX.SIT "));
    EXPECT_NE(v.output.find(".. Data Fork size:   4744 Resource Fork size:   1585 \r\n"), std::string::npos) << v.output;
    const Bytes original = data_fork(read_bytes(dir.file("plain")));
    const Bytes flat = data_fork(read_bytes(dir.file("mp.hqx.SIT")));
    // The original: folder start at 22, the three files, the end entry.
    std::size_t from = 22 + 112, to = 22;
    for (int i = 0; i < 3; ++i) {
        const std::size_t length = 112 + be32_at(original, from + 92) + be32_at(original, from + 96);
        const Bytes a(original.begin() + from, original.begin() + from + length);
        const Bytes b(flat.begin() + to, flat.begin() + to + length);
        EXPECT_EQ(Bytes(a.begin() + 66, a.begin() + 110), Bytes(b.begin() + 66, b.begin() + 110)) << "header " << i;
        EXPECT_EQ(Bytes(a.begin() + 112, a.end()), Bytes(b.begin() + 112, b.end())) << "forks " << i;
        EXPECT_EQ(crc16(Bytes(b.begin(), b.begin() + 110)), (b[110] << 8) | b[111]) << "header CRC " << i;
        from += length;
        to += length;
    }
    EXPECT_EQ(to, flat.size());
    EXPECT_EQ(from + 112, original.size());
}

// Damaged folder structures: each refused with flatten, with the entry's
// offset, and nothing written; without --flatten the archive is wrapped as
// it is (quillow steps over folders) and the damage told.
struct DamageCase {
    std::string label;
    std::function<Bytes()> archive;
    std::string flatten;  // the refusal with --flatten
    std::string plain;    // the report without it: a refusal, or the wrapped archive's report (WRAPPED ...)
};

const std::string WRAPPED_AS = "bare archive -> damaged.sit.SIT: ";
const std::string WRAPPED = WRAPPED_AS + "1 entry, ";
const std::string SAME = "same";  // refused without --flatten too, by the same line

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

EntryInput with_span(EntryInput start, std::uint32_t span) {
    start.data.packed_length = span;
    return start;
}

std::vector<EntryInput> nested(int depth) {
    std::vector<EntryInput> inside = {file("bottom", 0, "r", 0, "d")};
    for (int d = depth; d >= 1; --d) inside = folder(std::string("L") + std::to_string(d), inside);
    return inside;
}

EntryInput end_of(const std::string& name) { return folder(name, {}).back(); }
EntryInput start_of(const std::string& name) { return folder(name, {}).front(); }

std::vector<DamageCase> damage_cases() {
    const EntryInput a = file("A", 0, "rsrc", 0, "data");  // 112 + 8 bytes
    const EntryInput b = file("B", 0, "rr", 0, "dd");      // 112 + 4 bytes
    const std::string nothing = "; nothing written";
    return {
        {"a start without its end", [a, b] { return bare({a, start_of("Open"), b}); },
         "cannot flatten: folder 'Open' at offset 142 has no end entry (its bytes end at 370)" + nothing,
         WRAPPED_AS + "2 entries, folders whose contents cannot be followed (folder 'Open' at offset 142 has no end "
                      "entry (its bytes end at 370)): --flatten refuses them"},
        {"an end without its start", [a] { return bare({a, end_of("Gone")}); },
         "cannot flatten: folder end 'Gone' at offset 142 comes with no folder open (an end before its start)" + nothing,
         "archive cut short: the forks of entry 'Gone' at offset 142 end at 4294836478, past the archive's end at 254"},
        {"an end before its start", [a] { return bare({end_of("F"), start_of("F"), a, end_of("F")}, 2); },
         "cannot flatten: folder end 'F' at offset 22 comes with no folder open (an end before its start)" + nothing,
         "archive cut short: the forks of entry 'F' at offset 22 end at 4294836358, past the archive's end at 478"},
        {"a folder length past its end entry",
         [a] {
             std::vector<EntryInput> f = folder("Long", {a});
             f[0] = with_span(f[0], 120 + 112 + 100);
             return bare(f, std::nullopt, Bytes(100, 0));
         },
         "cannot flatten: the length of folder 'Long' at offset 22 says it ends at 466, but its end entry ends at 366" +
             nothing,
         WRAPPED + "folders whose contents cannot be followed (the length of folder 'Long' at offset 22 says it ends at "
         "466, but its end entry ends at 366): --flatten refuses them"},
        {"a folder length short of its end entry",
         [a] {
             std::vector<EntryInput> f = folder("Short", {a});
             f[0] = with_span(f[0], 120 + 100);
             return bare(f, std::nullopt, Bytes(12, 0));
         },
         "cannot flatten: entry at offset 254 runs to 366, past the end of its folder at 354" + nothing,
         WRAPPED + "folders whose contents cannot be followed (entry at offset 254 runs to 366, past the end of its "
                   "folder at 354): --flatten refuses them"},
        {"a file's forks past its folder's end",
         [a] {
             EntryInput big = file("Big", 0, "r", 0, "d");
             big.data.packed_length = 5000;
             std::vector<EntryInput> f = folder("Holder", {big});
             f[0] = with_span(f[0], 112 + 2 + 112);
             return bare(f);
         },
         "cannot flatten: entry 'Big' at offset 134 runs to 5247, past the end of its folder at 360" + nothing,
         WRAPPED + "folders whose contents cannot be followed (entry 'Big' at offset 134 runs to 5247, past the end of "
                   "its folder at 360): --flatten refuses them"},
        {"a folder nested deeper than 32", [] { return bare(nested(33)); },
         "cannot flatten: folder 'L33' at offset 3606 is nested deeper than 32 folders" + nothing,
         WRAPPED + "folders whose contents cannot be followed (folder 'L33' at offset 3606 is nested deeper than 32 "
                   "folders): --flatten refuses them"},
        {"an archive cut inside a folder",
         [a, b] {
             const Bytes whole = bare(folder("Docs", {a, b}));
             return Bytes(whole.begin(), whole.end() - 150);
         },
         "archive cut short: folder 'Docs' at offset 22 runs to 482, past the end of the archive at 332", SAME},
        {"a count of every entry, not of the top level",
         [a, b] { return bare(folder("Docs", {a, b}), 4); },
         "the archive header counts 4 entries, but the archive ends after 1 of them, at offset 482", SAME},
    };
}

class WrapFolderDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(WrapFolderDamageTest, RefusedWithItsOffsetNothingWritten) {
    const DamageCase& c = GetParam();
    TempDir dir;
    dir.write("damaged.sit", c.archive());
    RunResult r = run_wrap(dir, {"--flatten", "damaged.sit"});
    EXPECT_EQ(r.screen, report_of("damaged.sit", c.flatten));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"damaged.sit"});

    r = run_wrap(dir, {"damaged.sit"});
    const std::string plain = c.plain == SAME ? c.flatten : c.plain;
    EXPECT_EQ(r.screen, report_of("damaged.sit", plain));
    if (plain.rfind("bare archive", 0) == 0) {
        EXPECT_EQ(r.exit_code, 0);  // quillow steps over a folder as one entry: wrapped as it is
        EXPECT_EQ(data_fork(read_bytes(dir.file("damaged.sit.SIT"))), c.archive());
    } else {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"damaged.sit"});
    }
}

std::string test_name(const std::string& label) {
    std::string name;
    for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damage, WrapFolderDamageTest, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return test_name(info.param.label); });

// Folders that hold no file: nothing to flatten into an archive quillow
// could list (it always reads a first entry).
TEST(WrapFoldersTest, FoldersWithoutFilesAreNotFlattened) {
    TempDir dir;
    dir.write("empty.sit", bare(folder("Empty", folder("Inside", {}))));
    RunResult r = run_wrap(dir, {"--flatten", "empty.sit"});
    EXPECT_EQ(r.screen, report_of("empty.sit", "cannot flatten: its folders hold no file; nothing written"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"empty.sit"});
    r = run_wrap(dir, {"empty.sit"});
    EXPECT_EQ(r.screen, report_of("empty.sit", "bare archive -> empty.sit.SIT: 1 entry, 2 folders holding no file"));
}

// quillow walks at most 32767 entries: a flat archive of more is refused.
TEST(WrapFoldersTest, MoreFilesThanQuillowCountsAreRefused) {
    TempDir dir;
    dir.write("many.sit", bare(folder("Many", std::vector<EntryInput>(32768, file("f", 0, "", 0, "")))));
    RunResult r = run_wrap(dir, {"--flatten", "many.sit"});
    EXPECT_EQ(r.screen, report_of("many.sit", "cannot flatten: the archive holds 32768 files, more than the 32767 "
                                              "entries quillow lists; nothing written"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"many.sit"});
}

// 32 folders deep is still followed: the limit is just past it.
TEST(WrapFoldersTest, ThirtyTwoFoldersDeepFlatten) {
    TempDir dir;
    dir.write("deep.sit", bare(nested(32)));
    const RunResult r = run_wrap(dir, {"--flatten", "deep.sit"});
    EXPECT_EQ(r.screen, report_of("deep.sit", "bare archive -> deep.sit.SIT: 1 entry (32 folders flattened)"));
    std::string path;
    for (int d = 1; d <= 32; ++d) path += std::string("L") + std::to_string(d) + "/";
    EXPECT_EQ(quillow_names(dir, "deep.sit.SIT"),
              std::vector<std::string>{path.substr(path.size() - (63 - 6)) + "bottom TEXT ttxt 0-0"});
}

}  // namespace
}  // namespace quillow::test
