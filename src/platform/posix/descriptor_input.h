// Standard input's bytes from a POSIX descriptor, for the line reader
// (platform/line_input.h) to cut into lines.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace quillow {

// A LineInput::ReadSome over the descriptor *fd (an int): one read of at
// most capacity bytes, 0 at the end of the input, or the DOS code of the error.
Result<std::uint16_t> read_descriptor(void* fd, std::uint8_t* buffer, std::uint16_t capacity);

}  // namespace quillow
