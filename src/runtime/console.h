// The screen: every message, prompt, warning and error text goes here,
// never to standard output.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quillow {

// A message is a fixed text of the program ended by a '$' that is not printed.
void print_message(Platform& os, const char* message);
// Prints count bytes, whatever their value; a count of 0 or less prints nothing.
void print_text(Platform& os, const std::uint8_t* text, std::int16_t count);
// Prints a path up to its NUL.
void print_path(Platform& os, const std::uint8_t* path);
void print_char(Platform& os, std::uint8_t c);
// CR LF, the line end of every screen text.
void print_line_end(Platform& os);

}  // namespace quillow
