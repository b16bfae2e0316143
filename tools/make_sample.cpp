// Makes examples/SAMPLE.SIT from the files in examples/files: a MacBinary
// wrapped archive of four entries using all four compression methods.
// Usage: make_sample EXAMPLES_DIRECTORY
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/archive_builder.h"

using namespace quillow::test;

namespace {

// Reads a whole file into memory. On failure it ends the process with status 1 instead of
// returning, so callers can use the result without a check; an empty file simply gives empty
// Bytes.
Bytes load(const std::string& path) {
    // Binary mode keeps line endings and resource bytes exactly as stored on platforms that would
    // translate them.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_sample: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    // The {} becomes a default-constructed iterator, which marks end of stream.
    // istreambuf_iterator also keeps whitespace that formatted reads would skip.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Fills only the descriptive fields; the caller sets the forks, and the Finder flags where needed.
EntryInput entry(const std::string& name, const std::string& type, const std::string& creator,
                 std::uint32_t created, std::uint32_t modified) {
    EntryInput e;
    e.name = name;
    e.file_type = type;
    e.creator = creator;
    e.created = created;
    e.modified = modified;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors return 2, while file errors end with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample EXAMPLES_DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string files = dir + "/files/";

    // Dates in seconds since 1904-01-01.
    EntryInput read_me = entry("Read Me", "TEXT", "ttxt", 2'834'553'600u, 2'836'108'800u);  // 1993
    read_me.rsrc = {load(files + "read_me.rsrc"), 0};
    read_me.data = {load(files + "read_me.txt"), 3};

    EntryInput letter = entry("Letter to Ann", "TEXT", "ttxt", 2'655'936'000u, 2'656'022'400u);  // 1988
    letter.rsrc = {load(files + "letter.rsrc"), 1};
    letter.data = {load(files + "letter.txt"), 2};

    EntryInput chart = entry("Chart Data", "TEXT", "ttxt", 2'700'000'000u, 2'710'000'000u);  // 1989
    // Only the data fork is assigned here, and only the resource fork for Tiny Tool below, so the
    // sample also covers entries given a single fork.
    chart.data = {load(files + "chart.txt"), 1};

    EntryInput tool = entry("Tiny Tool", "APPL", "TINY", 2'750'000'000u, 2'750'000'000u);  // 1991
    tool.finder_flags = 0x2100;
    tool.rsrc = {load(files + "tiny_tool.rsrc"), 2};

    ArchiveInputSpec layout;
    layout.mb_name = "Sample.sit";
    layout.entries = {read_me, letter, chart, tool};
    const Bytes archive = build_archive(layout);

    const std::string out = dir + "/SAMPLE.SIT";
    // Opened only after every input has loaded and the archive is built, so a missing input leaves
    // an earlier SAMPLE.SIT untouched. If the open fails, write does nothing and the check below
    // reports it.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    if (!file) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", out.c_str(), archive.size());
    return 0;
}
