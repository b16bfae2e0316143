// Standard input as the DOS console gives it to the output-name prompt: one
// line per read, its text then CR LF, cut to at most 81 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace quillow {

class LineInput {
public:
    // The most one read returns: 79 characters and CR LF fill the prompt's
    // 81-byte field exactly.
    static constexpr std::uint16_t MAX_LINE = 81;

    // Reads what the host input holds, at most capacity bytes: the count, 0
    // at the end of the input, or the DOS code of a read error.
    using ReadSome = Result<std::uint16_t> (*)(void* source, std::uint8_t* buffer, std::uint16_t capacity);

    // One line from the host input: the first min(count, 81) bytes of its
    // text followed by CR LF; what does not fit is dropped up to the line's
    // end. 0 bytes at the end of the input; a read error gives its DOS code.
    Result<std::uint16_t> read_line(ReadSome read_some, void* source, std::uint8_t* buffer, std::uint16_t count);

private:
    // Bytes read from the host but not yet handed out. Only this reader
    // consumes standard input, so reading ahead is safe; 4 KB takes a whole
    // terminal line (the host's canonical-mode limit is 4095) in one read.
    std::uint8_t pending_[4096] = {};
    std::size_t next_ = 0;        // first unread byte of pending_
    std::size_t end_ = 0;         // bytes held in pending_
    bool dropping_ = false;       // the rest of a line that did not fit is still to be skipped
};

}  // namespace quillow
