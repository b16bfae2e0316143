// The whole program on one archive: the input's first byte chooses a few
// cheap variations, the rest is the archive file. Every run lists the
// archive twice (L, then V) and extracts every entry (E) with a name typed
// for each fork, all in memory; then the run must have ended cleanly. With
// the trace on, a second run without it must leave the same screen and files.
//
// Byte 0: bits 0 and 7 both set /X (trace), bit 1 /- (no MacBinary header), bits 2-3 the
// forks (0 both, 1 /D, 2 /R, 3 both with every other fork skipped at the
// prompt), bit 4 a last E naming the first entry as stored, bits 5-6 how
// many names are typed (4, 16, 64 or none).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"

using namespace quillow;

namespace {

// Output files may grow by this much in all: a damaged length of up to
// 4 GB then ends in a short write, as on a full disk, not in memory growth.
constexpr std::size_t DISK_ROOM = 64 * 1024;
constexpr std::size_t NAME_OFFSET = 128 + 22 + 3;  // first entry's name in the archive file

struct Run {
    test::MemoryPlatform os;
    int exit_code = -1;
};

std::unique_ptr<Run> run(const test::Bytes& archive, const std::string& tail, const std::vector<std::string>& lines) {
    auto r = std::make_unique<Run>();
    r->os.add_file("ARCH.SIT", archive);
    r->os.set_command_tail(tail);
    r->os.disk_room = DISK_ROOM;
    r->os.keep_stream_bytes = 64;  // the end of the screen is all the checks need
    for (const std::string& line : lines) r->os.add_input_line(line);
    r->exit_code = fuzz::run_whole_program(r->os);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const test::Bytes archive(data + 1, data + size);

    std::string tail;
    if ((options & 0x81) == 0x81) tail += "/X ";  // the trace is costly: in a quarter of the runs
    if (options & 0x02) tail += "/- ";
    const int forks = (options >> 2) & 3;
    if (forks == 1) tail += "/D ";
    if (forks == 2) tail += "/R ";
    tail += "L ARCH;V;E";
    if ((options & 0x10) && archive.size() > NAME_OFFSET) {
        const std::size_t length =
            std::min<std::size_t>({archive[NAME_OFFSET - 1], 63, archive.size() - NAME_OFFSET});
        const auto name = archive.begin() + static_cast<std::ptrdiff_t>(NAME_OFFSET);
        tail += ";E " + std::string(name, name + static_cast<std::ptrdiff_t>(length));
    }

    static constexpr int name_counts[] = {4, 16, 64, 0};
    std::vector<std::string> lines, names;
    for (int i = 0; i < name_counts[(options >> 5) & 3]; ++i) {
        if (forks == 3 && i % 2 == 1) {
            lines.emplace_back();
            continue;
        }
        names.push_back(std::to_string(i));
        names.back().insert(0, 1, 'O');
        lines.push_back(names.back());
    }

    const auto r = run(archive, tail, lines);
    fuzz::check_run_ends_cleanly(r->os, r->exit_code, {{"ARCH.SIT", archive}}, names);
    if (tail.compare(0, 3, "/X ") == 0) {
        // The trace adds lines to standard output and changes nothing else.
        const auto plain = run(archive, tail.substr(3), lines);
        FUZZ_CHECK(plain->exit_code == r->exit_code);
        FUZZ_CHECK(plain->os.screen_bytes == r->os.screen_bytes && plain->os.screen == r->os.screen);
        FUZZ_CHECK(plain->os.output_bytes <= r->os.output_bytes);
        FUZZ_CHECK(plain->os.file_names() == r->os.file_names());
        for (const std::string& name : r->os.file_names()) FUZZ_CHECK(plain->os.file(name) == r->os.file(name));
    }
    return 0;
}
