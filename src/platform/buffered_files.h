// The file I/O policy both hosts share: how the file requests of the
// program's own files (open and create) are served with fewer host calls and
// the very results one call per request gives.
//
//   - A regular file opened for reading is read ahead in large blocks; reads
//     and seeks are served from the block held, and reads at or past its end
//     (known from the open) cost no host call. A failed or short read-ahead
//     is not reported: the request that needs the range is then served by a
//     host read of that request alone.
//   - A regular file made by create gathers its writes in one buffer. A byte
//     is acknowledged only once room for it is reserved, never past the
//     file-size limit; from the first request that cannot be reserved, every
//     write of the file goes to the host alone, one call each.
//   - write_out() writes the gathered bytes out and gives back the room
//     reserved past the end. PlatformCore calls it before every request
//     that could let anyone see the bytes or the room (any open, create,
//     delete, seek, tell or close, a read of standard input, the screen, a
//     write to another handle). A write-out failure the reservation could
//     not prevent is reported by the request that caused it when that is a
//     write or close of the file, otherwise by the file's next write.
//   - Anything else (pipes, terminals, devices), and every file under the
//     direct mapping, is one host call per request.
//
// The two buffers are fixed members left without an initializer: an object
// of static storage (the program's one platform) keeps them in zeroed
// memory that is touched only when used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host_file_calls.h"
#include "platform/platform.h"

namespace quillow {

enum class FileMapping : std::uint8_t {
    fewer_calls,  // the program's mapping: read-ahead and gathered writes
    direct,       // one host call per request: the reference the tests compare against
};

enum class FileUse : std::uint8_t { read, create };

class BufferedFiles {
public:
    static constexpr std::size_t MAX_FILES = 32;
    // Sizes measured with the benchmark's whole extractions of 32 MB forks
    // (bench/): larger blocks gain nothing measurable and cost resident memory.
    static constexpr std::uint32_t READ_BLOCK = 128 * 1024;
    // At least the largest request (65535 bytes), so a request always fits
    // once the buffer is written out.
    static constexpr std::uint32_t GATHER_BLOCK = 128 * 1024;
    static_assert(GATHER_BLOCK >= UINT16_MAX);
    // Room is reserved this far ahead at a time (never past the size limit).
    static constexpr std::uint64_t RESERVE_STEP = 1024 * 1024;

    BufferedFiles(const HostFileCalls& calls, FileMapping mapping) : calls_(calls), mapping_(mapping) {}
    BufferedFiles(const BufferedFiles&) = delete;
    BufferedFiles& operator=(const BufferedFiles&) = delete;

    const HostFileCalls& calls() const { return calls_; }
    FileMapping mapping() const { return mapping_; }

    // Takes a freshly opened host file into a free slot (0 to MAX_FILES - 1).
    void attach(std::size_t slot, NativeFile file, FileUse use);
    bool attached(std::size_t slot) const { return slot < MAX_FILES && files_[slot].mode != Mode::free; }
    // Writes out, gives back reserved room, closes; the slot is free
    // afterwards even when the close reports a failure.
    Status close(std::size_t slot);
    // The DOS seek: start takes offset as unsigned, current and end add it
    // as a signed 32-bit number; the new position (32 bits, as DOS has it).
    Result<std::uint32_t> seek(std::size_t slot, SeekOrigin origin, std::uint32_t offset);
    Result<std::uint16_t> read(std::size_t slot, std::uint8_t* buffer, std::uint16_t count) {
        // Fast path. Entry: the slot's block is held (so it reads ahead, and
        // the block lies within the length found at the open) and the whole
        // request lies in it. Then the request is a copy, as read_ahead
        // serves it; anything else is read_cold. A position before the block
        // wraps offset past held_length_.
        if (slot == held_by_) {
            File& file = files_[slot];
            const std::uint64_t offset = file.position - held_start_;
            if (offset <= held_length_ && count <= held_length_ - offset) {
                std::memcpy(buffer, read_block_ + offset, count);
                file.position += count;
                return Result<std::uint16_t>::success(count);
            }
        }
        return read_cold(slot, buffer, count);
    }
    Result<std::uint16_t> write(std::size_t slot, const std::uint8_t* buffer, std::uint16_t count) {
        // Fast path. Entry: the gather buffer holds this slot's bytes (so it
        // gathers, is not unreserved, has no pending failure, and its
        // position is the end of the gathered bytes), the request ends
        // within the room made sure (never past the limit) and fits the
        // buffer. Then gather would only append; anything else is
        // write_cold. A count of 0 appends nothing, as gather returns it.
        if (slot == gathered_by_) {
            File& file = files_[slot];
            const std::uint64_t request_end = file.position + count;
            if (request_end <= file.sure_end && gather_length_ + count <= GATHER_BLOCK) {
                std::memcpy(gather_block_ + gather_length_, buffer, count);
                gather_length_ += count;
                file.position = request_end;
                file.end = request_end > file.end ? request_end : file.end;
                return Result<std::uint16_t>::success(count);
            }
        }
        return write_cold(slot, buffer, count);
    }
    // Writes out what is gathered and gives back room reserved past the end.
    void write_out();

    // One host call for one request, as the direct mapping serves it, on a
    // file that takes no slot (standard input and output).
    Result<std::uint32_t> seek_direct(NativeFile file, SeekOrigin origin, std::uint32_t offset);
    Result<std::uint16_t> read_direct(NativeFile file, std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> write_direct(NativeFile file, const std::uint8_t* buffer, std::uint16_t count);

private:
    enum class Mode : std::uint8_t {
        free,        // slot unused
        direct,      // one host call per request at the file's own position
        read_ahead,  // regular file opened for reading
        gather,      // regular file made by create
    };

    // One open file. For read_ahead and gather the policy keeps the DOS
    // position itself and uses only the calls at an offset.
    struct File {
        NativeFile native = -1;
        Mode mode = Mode::free;
        std::uint64_t position = 0;      // the DOS position (read_ahead, gather)
        std::uint64_t size = 0;          // read_ahead: the length found at the open
        std::uint64_t end = 0;           // gather: one past the last byte acknowledged
        std::uint64_t sure_end = 0;      // gather: writes below this offset are sure to find room
        std::uint64_t claimed_end = 0;   // gather: room may be reserved up to here (a refused
                                         // reservation may still have taken some)
        std::uint64_t limit = 0;         // gather: the file-size limit found at the create
        bool unreserved = false;         // gather: every write goes to the host alone from now on
        ResultCode pending = 0;          // gather: a write-out failure for the next write (0: none)
    };

    static constexpr std::size_t NONE = MAX_FILES;

    // Every read and write the fast paths above do not serve.
    Result<std::uint16_t> read_cold(std::size_t slot, std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> write_cold(std::size_t slot, const std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> read_ahead(std::size_t slot, std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> gather(std::size_t slot, const std::uint8_t* buffer, std::uint16_t count);
    // Makes room for a write up to request_end sure, or marks the file unreserved.
    void reserve(File& file, std::uint64_t request_end);
    // Writes the gathered bytes to the host in one call.
    Status write_gathered();
    // Gives back the room reserved past the file's end.
    Status give_back(File& file);
    // Writes out the file's gathered bytes (a failure becomes its pending
    // code, for its next write or close) and gives back its reserved room.
    void settle(std::size_t slot);
    // The pending failure of a file, taken (reported once).
    ResultCode take_pending(File& file);

    const HostFileCalls& calls_;
    FileMapping mapping_;
    std::array<File, MAX_FILES> files_{};

    std::size_t held_by_ = NONE;     // slot whose bytes read_block_ holds
    std::uint64_t held_start_ = 0;   // file offset of read_block_[0]
    std::uint32_t held_length_ = 0;  // bytes held

    std::size_t gathered_by_ = NONE;   // slot whose bytes gather_block_ holds
    std::uint64_t gather_start_ = 0;   // file offset of gather_block_[0]
    std::uint32_t gather_length_ = 0;  // bytes gathered, all acknowledged and reserved

    std::uint8_t read_block_[READ_BLOCK];
    std::uint8_t gather_block_[GATHER_BLOCK];
};

}  // namespace quillow
