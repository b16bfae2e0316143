// One line of quillow-wrap's report, built in a fixed buffer: texts,
// numbers, Macintosh names. What does not fit is cut (a path of the host's
// longest twice over, and the words around it, always fit).
#pragma once

#include <array>
#include <cstdint>

namespace quillow {

class TextLine {
public:
    static constexpr std::uint32_t CAPACITY = 12288;

    TextLine& text(const char* text);
    TextLine& decimal(std::uint64_t value);
    TextLine& hex4(std::uint16_t value);  // four upper-case digits
    TextLine& hex2(std::uint8_t value);   // two
    // Bytes from an archive or a Macintosh header: printable ASCII as it
    // stands, every other byte as \xNN.
    TextLine& mac_text(const std::uint8_t* bytes, std::uint32_t count);
    // "1 folder" or "2 folders".
    TextLine& count(std::uint64_t value, const char* one, const char* many);

    // The line end, in the last place when the line is full.
    void end_line();

    const char* data() const { return buffer_.data(); }
    std::uint32_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    void put(char c);

    std::array<char, CAPACITY> buffer_{};
    std::uint32_t size_ = 0;
};

}  // namespace quillow
