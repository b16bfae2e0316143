// Every random input of the tests and the fuzz seeds comes from
// SeededRandom: its numbers, and so every input, are pinned here, the same
// on every compiler and standard library.
#include <gtest/gtest.h>

#include <vector>

#include "support/seeded_random.h"

namespace quillow::test {
namespace {

TEST(SeededRandom, GivesTheSameNumbersOnEveryHost) {
    // The standard's own check of std::mt19937: the 10000th number of the
    // default seed.
    SeededRandom standard(5489);
    std::uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) last = standard.next();
    EXPECT_EQ(last, 4123659995u);

    SeededRandom random(20261220);
    const std::uint32_t below_3000 = random.below(3000u);
    const int below_600 = random.below(600);
    const std::uint8_t byte = random.byte();
    EXPECT_EQ(below_3000, 2318u);
    EXPECT_EQ(below_600, 258);
    EXPECT_EQ(byte, 252);

    std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SeededRandom(3).shuffle(items);
    EXPECT_EQ(items, (std::vector<int>{3, 7, 2, 8, 0, 9, 4, 1, 5, 6}));
}

}  // namespace
}  // namespace quillow::test
