// The command tail as both hosts make it from the program's arguments: the
// arguments after the program's name joined with single blanks, kept whole
// up to the signed 16-bit count of the tail cursor, else marked too long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace quillow {

class TailBuffer {
public:
    // Longest tail kept: the signed 16-bit count of the tail cursor.
    static constexpr std::size_t MAX_TAIL = 32767;

    // argv holds the arguments after the program's name (the host entry
    // passes argc - 1 and argv + 1), so all of them are joined.
    void set_arguments(int argc, const char* const* argv);
    // The tail as one text (tests, fuzzing); longer than MAX_TAIL is too long.
    void set_text(const char* text, std::size_t length);
    CommandTail tail() { return {text_.data(), length_, too_long_}; }

private:
    std::array<std::uint8_t, MAX_TAIL> text_{};
    std::int16_t length_ = 0;
    bool too_long_ = false;
};

}  // namespace quillow
