// Success or failure with a signed 16-bit code, the one way every operation
// of the program reports its outcome (no exceptions, no errno upward).
#pragma once

#include <cstdint>

namespace quillow {

// A DOS error code as DOS reports it (1 to 18 have texts; 14 also stands for
// a short write), or one of the program's own: -1, -2, -5.
using ResultCode = std::int16_t;

inline constexpr ResultCode CODE_SKIPPED_OR_SHORT = -1;  // user skipped / stored fork short / tree too big
inline constexpr ResultCode CODE_BAD_METHOD = -2;        // compression method other than 0 to 3
inline constexpr ResultCode CODE_LZW_NO_GROUP = -5;      // no byte of an LZW code group could be read

struct [[nodiscard]] Status {
    bool ok = true;
    ResultCode code = 0;  // meaningful only when !ok

    static constexpr Status success() { return {true, 0}; }
    static constexpr Status failure(ResultCode c) { return {false, c}; }
};

template <typename T>
struct [[nodiscard]] Result {
    T value{};
    bool ok = true;
    ResultCode code = 0;  // meaningful only when !ok

    static constexpr Result success(T v) { return {v, true, 0}; }
    static constexpr Result failure(ResultCode c) { return {T{}, false, c}; }
    constexpr Status status() const { return {ok, code}; }
};

}  // namespace quillow
