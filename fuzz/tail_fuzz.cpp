// Arbitrary command tails (the input, as DOS would hand it over) with a
// valid archive of every method on drive C:, a file that is no archive and
// an archive without entries beside it, and a few names typed at the prompt
// (one of them the archive itself, one empty line). Every run must end
// cleanly (fuzz_support.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "support/archive_builder.h"
#include "support/sample_data.h"

using namespace quillow;

namespace {

constexpr std::size_t DISK_ROOM = 64 * 1024;

std::vector<std::pair<std::string, test::Bytes>> drive_c() {
    test::ArchiveInputSpec layout;
    for (std::uint8_t method = 0; method < 4; ++method) {
        test::EntryInput e;
        e.name = "Entry " + std::to_string(method);
        e.rsrc.content = test::sample_text(300 + 100 * method, method);
        e.rsrc.method = method;
        e.data.content = test::mixed_data(700, method);
        e.data.method = static_cast<std::uint8_t>(3 - method);
        layout.entries.push_back(e);
    }
    test::ArchiveInputSpec empty;
    empty.file_count = 0;
    return {{"ARCH.SIT", test::build_archive(layout)},
            {"NOTSIT.SIT", test::sample_text(400, 9)},
            {"EMPTY.SIT", test::build_archive(empty)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto files = drive_c();
    static const std::vector<std::string> typed = {"O1", "ARCH.SIT", "", "SUB\\O2", "O3", "O4"};

    test::MemoryPlatform os;
    for (const auto& [name, contents] : files) os.add_file(name, contents);
    os.set_command_tail(std::string(reinterpret_cast<const char*>(data), size));
    os.disk_room = DISK_ROOM;
    os.keep_stream_bytes = 64;
    for (const std::string& line : typed) os.add_input_line(line);

    const int code = fuzz::run_whole_program(os);
    // ARCH.SIT is typed but in use whenever a prompt can come, so it stays as it was.
    fuzz::check_run_ends_cleanly(os, code, files, {"O1", "SUB\\O2", "O3", "O4"});
    return 0;
}
