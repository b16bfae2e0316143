/*
 * Makes pseudo-random and hand-built byte strings that depend only on size and seed. Each
 * generator owns its SeededRandom, so calls do not disturb one another; mixed_data draws numbers
 * from its own sequence as seeds for the others. The order and number of draws are part of the
 * result: an added draw changes what comes after it.
 */
#include "support/sample_data.h"

#include <array>

#include "support/seeded_random.h"

namespace quillow::test {

Bytes sample_text(std::size_t size, std::uint32_t seed) {
    static constexpr std::array<const char*, 24> words = {
        "the", "archive", "fork", "resource", "data", "of", "and", "a", "Macintosh", "file", "is", "to",
        "in", "compressed", "StuffIt", "header", "with", "name", "type", "creator", "LZW", "Huffman", "run", "byte"};
    SeededRandom random(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string word = words[random.below(words.size())];
        out.insert(out.end(), word.begin(), word.end());
        const unsigned r = random.below(16);
        out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
        // The second draw happens only after a full stop, so about one word in 48 (1/16 times 1/3)
        // ends a line.
        if (r == 0 && random.below(3) == 0) out.push_back('\r');
    }
    out.resize(size);
    return out;
}

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
    SeededRandom random(seed);
    Bytes out(size);
    for (auto& b : out) b = random.byte();
    return out;
}

Bytes mixed_data(std::size_t size, std::uint32_t seed) {
    SeededRandom random(seed);
    Bytes out;
    int block = 0;
    while (out.size() < size) {
        Bytes part;
        switch (block++ % 4) {
            case 0: part = sample_text(60000, random.next()); break;
            case 1: part = random_bytes(40000, random.next()); break;
            case 2:
                // Runs are 1 to 600 bytes long, and every third one, starting with the first, is
                // 0x90. Value and length are drawn in separate statements to keep their order
                // fixed.
                for (int run = 0; run < 200; ++run) {
                    const std::uint8_t value = run % 3 == 0 ? 0x90 : random.byte();
                    const std::uint32_t length = 1 + random.below(600);
                    part.insert(part.end(), length, value);
                }
                break;
            default: part = sample_text(30000, random.next()); break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(size);
    return out;
}

Bytes escape_dense(std::size_t size, std::uint32_t seed) {
    static constexpr std::uint8_t values[] = {0x90, 0x90, 0x00, 0x01, 0x02, 0xFF, 0x41, 0x90};
    SeededRandom random(seed);
    Bytes out(size);
    // sizeof counts the elements because each is one byte; three of the eight are 0x90, so it
    // comes up about 3 times in 8.
    for (auto& b : out) b = values[random.below(sizeof values)];
    return out;
}

std::vector<NamedData> edge_data_sets() {
    std::vector<NamedData> sets;
    sets.push_back({"empty", {}});
    sets.push_back({"one byte", {0x41}});
    sets.push_back({"one 0x90", {0x90}});
    sets.push_back({"runs of 0x90", Bytes(1000, 0x90)});
    Bytes escapes;
    for (int i = 0; i < 300; ++i) {
        escapes.push_back(0x90);
        // i = 1 gives 90 90, i = 2 gives 90 00 00, i = 3 gives 90 90 90 90, and i = 5 gives a lone
        // 90.
        escapes.insert(escapes.end(), static_cast<std::size_t>(i % 5), static_cast<std::uint8_t>(i % 2 ? 0x90 : 0x00));
    }
    sets.push_back({"0x90 mixed with its count values", escapes});
    Bytes long_runs;
    // The fill value is the low byte of the length (256 gives 00, 257 gives 01, 510 gives FE, 1000
    // gives E8), so neighbouring runs differ and do not merge.
    for (std::size_t n : {256, 257, 510, 1000, 3}) long_runs.insert(long_runs.end(), n, static_cast<std::uint8_t>(n));
    long_runs.insert(long_runs.end(), 700, 0x00);
    sets.push_back({"runs longer than 255", long_runs});
    for (std::size_t n : {511, 512, 513}) sets.push_back({std::to_string(n) + " random bytes", random_bytes(n, 7 + n)});
    sets.push_back({"text", sample_text(20000, 11)});
    sets.push_back({"random", random_bytes(20000, 13)});
    Bytes every_value;
    for (int v = 0; v < 256; ++v) every_value.push_back(static_cast<std::uint8_t>(v));
    sets.push_back({"every byte value once", every_value});
    sets.push_back({"300 KB mixed", mixed_data(300000, 17)});
    return sets;
}

}  // namespace quillow::test
