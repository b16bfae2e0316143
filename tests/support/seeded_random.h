// The one source of random test data: the same numbers for the same seed
// with every compiler and standard library, so a failure found on one host
// reproduces on every other. The engine is std::mt19937, whose output the
// C++ standard fixes bit for bit; what the standard leaves to each library
// (the distributions, std::shuffle) is done here by hand. Draw each number
// in a statement of its own: the order of a call's arguments is the
// compiler's choice.
#pragma once

#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillow::test {

class SeededRandom {
public:
    explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

    // 32 random bits.
    std::uint32_t next() { return engine_(); }
    // 0..n-1 (n > 0) in n's own type, the remainder of next(): the slight
    // bias towards small values does not matter for test data.
    template <class N>
        requires std::is_integral_v<N>
    N below(N n) {
        return static_cast<N>(next() % static_cast<std::uint64_t>(n));
    }
    // The low 8 bits of next().
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

    // Fisher-Yates, from the last element down.
    template <class T>
    void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[below(i)]);
    }

private:
    std::mt19937 engine_;
};

}  // namespace quillow::test
