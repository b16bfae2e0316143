// The bytes of a BinHex 4.0 file in their order: the header (name length,
// name, version, type, creator, Finder flags, data and resource fork
// lengths) with its CRC, the data fork with its CRC, the resource fork with
// its CRC. Each CRC is checked as its bytes arrive; the data fork goes on
// to a sink. Bytes after the resource fork's CRC (an encoder's padding) are
// ignored.
#pragma once

#include <array>
#include <cstdint>

#include "wrap/byte_sink.h"

namespace quillow {

inline constexpr std::uint32_t BINHEX_NAME_MAX = 63;
// Name length, name, version 1, type 4, creator 4, flags 2, two lengths 8, CRC 2.
inline constexpr std::uint32_t BINHEX_HEADER_MAX = 1 + BINHEX_NAME_MAX + 1 + 4 + 4 + 2 + 8 + 2;

enum class BinHexPart : std::uint8_t { header, data, rsrc };

enum class BinHexLayoutProblem : std::uint8_t {
    none,
    name_length,  // a name length of 0 or above 63
    crc,          // part's stored CRC is not the CRC of its bytes
};

struct BinHexFacts {
    std::uint8_t name_length = 0;
    std::array<std::uint8_t, BINHEX_NAME_MAX> name{};
    std::array<std::uint8_t, 4> type{};
    std::array<std::uint8_t, 4> creator{};
    std::uint16_t finder_flags = 0;
    std::uint32_t data_length = 0;
    std::uint32_t rsrc_length = 0;
};

// The layout's state record: it walks the parts in order and is done after
// the resource fork's CRC (or at a problem, which stops it).
class BinHexLayout final : public ByteSink {
public:
    explicit BinHexLayout(ByteSink& data_fork) : data_fork_(data_fork) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override;

    bool done() const { return phase_ == Phase::done; }
    BinHexLayoutProblem problem() const { return problem_; }
    // The part being read (where the text ended early), or the part whose CRC failed.
    BinHexPart part() const { return part_; }
    std::uint64_t part_read() const { return part_read_; }      // bytes of that part read
    std::uint64_t part_length() const;                          // its length (0 while the header is unread)
    std::uint16_t stored_crc() const { return stored_crc_; }    // with problem crc
    std::uint16_t computed_crc() const { return crc_; }
    const BinHexFacts& facts() const { return facts_; }        // valid once the header is read

private:
    enum class Phase : std::uint8_t { header, fork, fork_crc, done };
    void header_complete();
    void part_complete();
    void fail(BinHexLayoutProblem problem);

    ByteSink& data_fork_;
    Phase phase_ = Phase::header;
    BinHexPart part_ = BinHexPart::header;
    BinHexLayoutProblem problem_ = BinHexLayoutProblem::none;
    std::array<std::uint8_t, BINHEX_HEADER_MAX> header_{};
    std::uint32_t header_size_ = 0;  // the header's bytes with its CRC, once the name length is known
    std::uint64_t part_read_ = 0;    // bytes of the current part read (a fork's without its CRC)
    std::uint8_t crc_read_ = 0;      // bytes of the current part's stored CRC read, 0 to 2
    std::uint16_t stored_crc_ = 0;
    std::uint16_t crc_ = 0;          // CRC of the current part so far
    BinHexFacts facts_;
};

}  // namespace quillow
