/*
 * Appends characters to a fixed buffer through put(), which drops what comes after the buffer is
 * full, so the appending calls need no checks of their own. No terminating zero is stored: readers
 * of data() must go by size().
 */
#include "wrap/text_line.h"

namespace quillow {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

}  // namespace

void TextLine::put(char c) {
    if (size_ < CAPACITY) buffer_[size_++] = c;
}

void TextLine::end_line() {
    // Gives up the last character of a full line, as put() would otherwise drop the line end.
    if (size_ == CAPACITY) --size_;
    put('\n');
}

TextLine& TextLine::text(const char* text) {
    for (; *text != 0; ++text) put(*text);
    return *this;
}

TextLine& TextLine::decimal(std::uint64_t value) {
    // Enough for the largest 64-bit value, 18446744073709551615. The digits come out lowest first
    // and are then put in reverse; the do loop makes 0 print one digit.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) put(digits[--n]);
    return *this;
}

TextLine& TextLine::hex4(std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) put(HEX_DIGITS[(value >> shift) & 0xF]);
    return *this;
}

TextLine& TextLine::hex2(std::uint8_t value) {
    put(HEX_DIGITS[value >> 4]);
    put(HEX_DIGITS[value & 0xF]);
    return *this;
}

TextLine& TextLine::mac_text(const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // The backslash is escaped as well, as \x5C, so a name that contains the characters \x41
        // cannot be mistaken for an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            put(static_cast<char>(b));
        } else {
            put('\\');
            put('x');
            put(HEX_DIGITS[b >> 4]);
            put(HEX_DIGITS[b & 0xF]);
        }
    }
    return *this;
}

TextLine& TextLine::count(std::uint64_t value, const char* one, const char* many) {
    decimal(value);
    put(' ');
    return text(value == 1 ? one : many);
}

}  // namespace quillow
