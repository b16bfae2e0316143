// Success or failure with a signed 16-bit code, the one way every operation
// of the program reports its outcome (no exceptions, no errno upward), and
// the DOS codes a host answers with. The program's own codes are the
// runtime's (runtime/program_codes.h).
#pragma once

#include <cstdint>

namespace quillow {

// A DOS error code as DOS reports it (1 to 18 have texts), or one of the
// program's own codes. report_error prints the text of any of them.
using ResultCode = std::int16_t;

// The DOS codes the program itself names; the host layers answer with these.
namespace dos_code {
inline constexpr ResultCode FILE_NOT_FOUND = 2;   // the last component is missing
inline constexpr ResultCode PATH_NOT_FOUND = 3;   // a directory on the way is missing; a name too long
inline constexpr ResultCode NO_HANDLES = 4;       // no descriptor (or handle slot) free
inline constexpr ResultCode ACCESS_DENIED = 5;    // refused, a directory, read-only, in use, closed pipe
inline constexpr ResultCode INVALID_HANDLE = 6;
inline constexpr ResultCode SHORT_WRITE = 14;     // fewer bytes written than asked; no room left
inline constexpr ResultCode INVALID_DRIVE = 15;   // a drive the host does not have
inline constexpr ResultCode GENERAL_FAILURE = 31; // every host condition without a code of its own
}  // namespace dos_code

struct [[nodiscard]] Status {
    bool ok = true;
    ResultCode code = 0;  // meaningful only when !ok

    static constexpr Status success() { return {true, 0}; }
    static constexpr Status failure(ResultCode c) { return {false, c}; }
};

// 8-byte aligned, so a Result of a 16-bit value is 8 bytes, not 6: GCC
// then merges returns in registers, where it built each merged 6-byte
// return in memory from pieces and read it back whole (a failed
// store-to-load forwarding on every read and write of a fork).
template <typename T>
struct [[nodiscard]] alignas(8) Result {
    T value{};
    bool ok = true;
    ResultCode code = 0;  // meaningful only when !ok

    static constexpr Result success(T v) { return {v, true, 0}; }
    static constexpr Result failure(ResultCode c) { return {T{}, false, c}; }
    constexpr Status status() const { return {ok, code}; }
};

}  // namespace quillow
