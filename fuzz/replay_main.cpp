// Runs a fuzz target's entry point over every file of the given files and
// directories, without libFuzzer: the corpus and every input that ever
// crashed or hung stay a regression test of the normal build. Replaying
// nothing fails, so that a moved or emptied corpus cannot pass unseen.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& file, int& count) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file()) replay(entry.path(), count);
        } else if (std::filesystem::exists(path)) {
            replay(path, count);
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "no input replayed: no file found under the paths given\n");
        return 1;
    }
    std::printf("%d inputs replayed\n", count);
    return 0;
}
