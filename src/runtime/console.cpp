#include "runtime/console.h"

#include "runtime/format.h"

namespace quillow {

namespace {

// Colour 0 in text modes, 7 in graphics modes; the BIOS applies it only there.
std::uint8_t colour_for(std::uint8_t mode) { return mode < 0x0F ? 0 : 7; }

// The video state is asked once per printed run: on this host nothing can
// change the mode between two characters of one run.
void teletype_run(Platform& os, const std::uint8_t* text, std::uint16_t count) {
    const std::uint8_t mode = os.video_mode();
    os.teletype(text, count, os.active_page(), colour_for(mode));
}

}  // namespace

void print_char(Platform& os, std::uint8_t c) { teletype_run(os, &c, 1); }

void print_message(Platform& os, const char* message) {
    std::uint16_t count = 0;
    while (message[count] != '$') ++count;
    if (count > 0) teletype_run(os, reinterpret_cast<const std::uint8_t*>(message), count);
}

void print_text(Platform& os, const std::uint8_t* text, std::int16_t count) {
    if (count > 0) teletype_run(os, text, static_cast<std::uint16_t>(count));
}

void print_path(Platform& os, const std::uint8_t* path) { print_text(os, path, text_length(path)); }

void print_line_end(Platform& os) { print_message(os, "\r\n$"); }

}  // namespace quillow
