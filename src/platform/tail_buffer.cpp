/*
 * Builds the tail in one fixed buffer, measuring each piece with its blank before copying it, so a
 * tail over the limit ends up empty and marked, never cut short.
 */
#include "platform/tail_buffer.h"

#include <cstring>

namespace quillow {

void TailBuffer::set_arguments(int argc, const char* const* argv) {
    std::size_t length = 0;
    for (int i = 0; i < argc; ++i) {
        const std::size_t piece = std::strlen(argv[i]);
        const std::size_t blank = i > 0 ? 1 : 0;
        if (length + blank + piece > MAX_TAIL) {
            // The null text is never read: a length past MAX_TAIL makes set_text return before its
            // copy.
            set_text(nullptr, MAX_TAIL + 1);
            return;
        }
        if (blank != 0) text_[length++] = ' ';
        std::memcpy(text_.data() + length, argv[i], piece);
        length += piece;
    }
    length_ = static_cast<std::int16_t>(length);
    too_long_ = false;
}

void TailBuffer::set_text(const char* text, std::size_t length) {
    if (length > MAX_TAIL) {
        length_ = 0;
        too_long_ = true;
        return;
    }
    if (length > 0) std::memcpy(text_.data(), text, length);
    length_ = static_cast<std::int16_t>(length);
    too_long_ = false;
}

}  // namespace quillow
