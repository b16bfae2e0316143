/*
 * Gathers small runs in the caller's buffer and writes it out each time it fills. The last part
 * stays in the buffer until flush(), which must come before the file is closed.
 */
#include "wrap/output_file.h"

#include <cstring>

namespace quillow {

void OutputFile::take(const std::uint8_t* bytes, std::uint32_t count) {
    // Counts bytes handed in, even those dropped after a failure, so taken() is not the size on
    // disk.
    taken_ += count;
    while (count > 0 && status_.ok) {
        // Only with nothing held may a run bypass the buffer; otherwise it would land ahead of
        // earlier bytes.
        if (held_ == 0 && count >= OUTPUT_BUFFER_SIZE) {
            // A run as large as the buffer goes out as it is.
            status_ = files_.write(file_, bytes, count);
            return;
        }
        const std::uint32_t room = OUTPUT_BUFFER_SIZE - held_;
        const std::uint32_t k = count < room ? count : room;
        std::memcpy(buffer_.data() + held_, bytes, k);
        held_ += k;
        bytes += k;
        count -= k;
        if (held_ == OUTPUT_BUFFER_SIZE) {
            status_ = files_.write(file_, buffer_.data(), held_);
            held_ = 0;
        }
    }
}

Status OutputFile::flush() {
    if (status_.ok && held_ > 0) status_ = files_.write(file_, buffer_.data(), held_);
    held_ = 0;
    return status_;
}

}  // namespace quillow
