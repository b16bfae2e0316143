// Success or failure with a signed 16-bit code, the one way every operation
// of the program reports its outcome (no exceptions, no errno upward), and the
// one registry of the codes a failure can carry.
#pragma once

#include <cstdint>

namespace quillow {

// A DOS error code as DOS reports it (1 to 18 have texts), or one of the
// program's own codes below. report_error prints the text of any of them.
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

// The program's own codes. The four meanings of -1 never meet: each is
// tested where it arises, so each has its own name.
inline constexpr ResultCode CODE_REPORTED = 0;            // already shown on the screen: callers show nothing more
inline constexpr ResultCode CODE_SKIPPED = -1;            // the user skipped an output file at the prompt
inline constexpr ResultCode CODE_STORED_FORK_SHORT = -1;  // a stored fork ended before its expanded length
inline constexpr ResultCode CODE_TREE_TOO_BIG = -1;       // a Huffman tree needed more than 512 nodes
inline constexpr ResultCode CODE_SHORT_HEADER = -1;       // fewer than 112 bytes of a subfile header (reported there)
inline constexpr ResultCode CODE_BAD_METHOD = -2;         // a compression method other than 0 to 3
inline constexpr ResultCode CODE_LZW_NO_GROUP = -5;       // no byte of an LZW code group could be read
inline constexpr ResultCode CODE_LZW_LOOP = -6;           // the prefix links of an LZW code loop and never reach a byte

struct [[nodiscard]] Status {
    bool ok = true;
    ResultCode code = 0;  // meaningful only when !ok

    static constexpr Status success() { return {true, 0}; }
    static constexpr Status failure(ResultCode c) { return {false, c}; }
    // A failure its detector has already reported on the screen.
    static constexpr Status already_reported() { return {false, CODE_REPORTED}; }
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
