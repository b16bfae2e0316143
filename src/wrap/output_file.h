// The file quillow-wrap writes, gathered into large writes. The first
// failure is kept and every later byte dropped; the caller checks once at
// the end.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_access.h"
#include "wrap/byte_sink.h"

namespace quillow {

inline constexpr std::uint32_t OUTPUT_BUFFER_SIZE = 65536;

class OutputFile final : public ByteSink {
public:
    OutputFile(FileAccess& files, FileId file, std::array<std::uint8_t, OUTPUT_BUFFER_SIZE>& buffer)
        : files_(files), file_(file), buffer_(buffer) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override;
    // Writes what is gathered; the first failure of any write.
    Status flush();
    std::uint64_t taken() const { return taken_; }

private:
    FileAccess& files_;
    FileId file_;
    std::array<std::uint8_t, OUTPUT_BUFFER_SIZE>& buffer_;
    std::uint32_t held_ = 0;
    std::uint64_t taken_ = 0;
    Status status_ = Status::success();
};

}  // namespace quillow
