// The three settings the switches change; they hold for the rest of the run.
#pragma once

#include <cstdint>

namespace quillow {

inline constexpr std::uint8_t FLAG_ON = 0xFF;
inline constexpr std::uint8_t FLAG_OFF = 0;

enum class ForkChoice : std::uint8_t { both = 0, data_only = 1, resource_only = 2 };

struct Settings {
    std::uint8_t macbinary_output = FLAG_ON;  // write a MacBinary header at the start of each output file
    ForkChoice fork_choice = ForkChoice::both;
    std::uint8_t trace_enabled = FLAG_OFF;    // the LZW decoder traces to standard output
};

}  // namespace quillow
