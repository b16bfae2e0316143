/*
 * Passes file requests on to the platform and turns result codes into screen text. The request
 * functions print nothing: a failure comes back as a code, and the caller chooses whether to hand
 * it to the reporting functions, which write through the console functions. No state is kept
 * between calls.
 */
#include "runtime/dos_file.h"

#include <array>

#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

// Indexed by code minus 1.
inline constexpr std::array<const char*, 18> dos_error_texts = {
    "Invalid function number (from INT 21H)$",
    "File not found$",
    "Path not found$",
    "Too many open files (no handles left)$",
    "Access denied$",
    "Invalid Handle$",
    "Memory control blocks destroyed$",
    "Insufficient memory$",
    "Invalid Memory block address$",
    "Invalid environment$",
    "Invalid format$",
    "Invalid access code$",
    "Invalid data$",
    "Short write.  Disc full?$",
    "Invalid drive was specified$",
    "Attempted to remove current directory$",
    "Not same device$",
    "No more files$",
};

// The number a code shows as in "Error xxxx returned": for the program's own
// codes the numbers its reports give them, for any other code the code.
std::uint16_t shown_number(ResultCode code) {
    // Codes outside the program's own range keep their value, so only codes within it reach the
    // cast to ProgramCode.
    if (code < CODE_REPORTED || code > CODE_LAST_OF_PROGRAM) {
        return static_cast<std::uint16_t>(code);
    }
    switch (static_cast<ProgramCode>(code)) {  // every enumerator, so the compiler finds a new one left out
        case CODE_REPORTED: return 0x0000;
        // These four share one number, so the screen text alone does not tell them apart.
        case CODE_SKIPPED:
        case CODE_SHORT_HEADER:
        case CODE_STORED_FORK_SHORT:
        case CODE_TREE_TOO_BIG: return 0xFFFF;
        case CODE_BAD_METHOD: return 0xFFFE;
        case CODE_LZW_NO_GROUP: return 0xFFFB;
        case CODE_LZW_LOOP: return 0xFFFA;
    }
    return static_cast<std::uint16_t>(code);
}

}  // namespace

Result<Handle> dos_open_read(Platform& os, const std::uint8_t* path) { return os.open_read(path); }

Result<Handle> dos_create(Platform& os, const std::uint8_t* path, std::uint16_t attributes) {
    return os.create(path, attributes);
}

Status dos_delete(Platform& os, const std::uint8_t* path) { return os.remove(path); }

Status dos_close(Platform& os, Handle handle) { return os.close(handle); }

Result<std::uint32_t> dos_seek(Platform& os, Handle handle, std::uint32_t position) {
    // The marker is taken before any real position, so the highest offset that can be sought from
    // the start is 0xFFFFFFFE.
    if (position == SEEK_TO_END) return os.seek(handle, SeekOrigin::end, 0);
    return os.seek(handle, SeekOrigin::start, position);
}

// A move of 0 bytes from the current position changes nothing and returns where the file stands.
Result<std::uint32_t> dos_tell(Platform& os, Handle handle) { return os.seek(handle, SeekOrigin::current, 0); }

std::uint32_t dos_tell_or_zero(Platform& os, Handle handle) {
    const Result<std::uint32_t> told = dos_tell(os, handle);
    return told.ok ? told.value : 0;
}

void report_error(Platform& os, ResultCode code) {
    // The bounds must match the table: code 14 takes entry 13, while 0 and 19 fall through to the
    // numbered form.
    if (code >= 1 && code <= 18) {
        print_message(os, dos_error_texts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    // A local, writable copy, because the four digits overwrite "xxxx" at offsets 6 to 9.
    std::uint8_t text[] = "Error xxxx returned";
    format_hex(shown_number(code), text + 6, 4);
    print_text(os, text, sizeof text - 1);
}

void report_file_error(Platform& os, const char* prefix, const std::uint8_t* path, ResultCode code) {
    // The prefix must end in '$', since the print runs on until it finds one.
    print_message(os, prefix);
    print_path(os, path);
    print_line_end(os);
    report_error(os, code);
    print_line_end(os);
}

}  // namespace quillow
