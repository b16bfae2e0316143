#include "platform/line_input.h"

namespace quillow {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

}  // namespace

Result<std::uint16_t> LineInput::read_line(ReadSome read_some, void* source, std::uint8_t* buffer,
                                          std::uint16_t count) {
    using R = Result<std::uint16_t>;
    if (count == 0) {
        return R::success(0);  // nothing asked, nothing consumed
    }
    const std::uint16_t limit = count < MAX_LINE ? count : MAX_LINE;

    // Gathers the line's text into buffer, at most limit bytes. A byte past
    // the limit means the text alone fills the result: hand it out as it is
    // and skip the rest of the line on the next read.
    std::uint16_t length = 0;
    bool line_end = false;
    for (;;) {
        if (next_ == end_) {
            const R got = read_some(source, pending_, sizeof pending_);
            if (!got.ok) {
                return got;
            }
            next_ = 0;
            end_ = got.value;
            if (got.value == 0) {
                dropping_ = false;  // the end of the input ends the line too
                break;
            }
        }
        const std::uint8_t c = pending_[next_];
        if (dropping_) {
            ++next_;
            dropping_ = c != LF;
            continue;
        }
        if (c == LF) {
            ++next_;
            line_end = true;
            break;
        }
        if (length == limit) {
            dropping_ = true;  // c is left for the skip
            return R::success(length);
        }
        buffer[length++] = c;
        ++next_;
    }

    if (length == 0 && !line_end) {
        return R::success(0);  // the end of the input
    }
    // A CR before the LF (or before the end of the input) belongs to the
    // line end, which is written as CR LF as far as it fits.
    if (length > 0 && buffer[length - 1] == CR) {
        --length;
    }
    if (length < limit) {
        buffer[length++] = CR;
    }
    if (length < limit) {
        buffer[length++] = LF;
    }
    return R::success(length);
}

}  // namespace quillow
