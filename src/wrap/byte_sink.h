// Where a stage of quillow-wrap hands the bytes it has made: the BinHex
// decoder to the BinHex layout, the layout to the data fork's window, the
// window to the archive walk or the output. One call per run of bytes.
#pragma once

#include <cstdint>

namespace quillow {

class ByteSink {
public:
    virtual void take(const std::uint8_t* bytes, std::uint32_t count) = 0;

protected:
    ~ByteSink() = default;
};

// Passes on bytes [begin, begin + length) of what it is given, counting
// them and folding them into a CRC-16, so that a second pass can tell
// whether it met the same bytes as the first.
class WindowSink final : public ByteSink {
public:
    WindowSink(ByteSink& next, std::uint64_t begin, std::uint64_t length)
        : next_(next), begin_(begin), end_(begin + length) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override;

    std::uint64_t passed() const { return passed_; }  // bytes handed on
    std::uint16_t crc() const { return crc_; }        // their CRC-16 (the archive's kind)

private:
    ByteSink& next_;
    std::uint64_t begin_;
    std::uint64_t end_;
    std::uint64_t seen_ = 0;    // bytes given so far
    std::uint64_t passed_ = 0;
    std::uint16_t crc_ = 0;
};

}  // namespace quillow
