/*
 * Asks for an output name, completes it to a path and replaces any file there with a new, empty
 * one, leaving the handle in ExtractState for the caller to write and close.
 */
#include "extract/output_prompt.h"

#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"
#include "runtime/path.h"
#include "runtime/program_codes.h"

namespace quillow {

Status prompt_output_file(Platform& os, const SubfileHeader& header, ExtractState& extract,
                          const char* announcement) {
    std::uint8_t* typed = extract.typed_output_name.data();
    Result<std::uint16_t> got;
    for (int attempt = 1;; ++attempt) {
        print_message(os, announcement);
        print_text(os, header.name(), header.name_in_use());
        print_line_end(os);
        print_message(os, "Enter the file name to be written (or <cr> to skip): $");
        fill_bytes(typed, PATH_FIELD, BLANK);
        got = dos_read(os, STDIN_HANDLE, typed, PATH_FIELD);
        if (got.ok) break;
        print_message(os, "\r\nInvalid File name - try again\r\n$");
        if (attempt == INPUT_ATTEMPTS) return Status::failure(CODE_SKIPPED);
    }
    // The count includes CR and LF: 0 is end of input and 2 an empty line. For AB it is 4, and the
    // CR at index 2 becomes the terminator.
    if (got.value <= 2) return Status::failure(CODE_SKIPPED);

    typed[got.value - 2] = 0;  // over the CR of the line end
    complete_path(os, typed, PATH_FIELD, extract.output_path.data());

    const Status deleted = dos_delete(os, extract.output_path.data());
    // A missing file is the usual case; any other refusal stops before the create.
    if (!deleted.ok && deleted.code != dos_code::FILE_NOT_FOUND) return deleted;
    const Result<Handle> created = dos_create(os, extract.output_path.data(), 0);
    if (!created.ok) return created.status();
    extract.output_handle = created.value;
    // Set only after the create succeeds, because fail_fork closes the handle whenever this is
    // true.
    extract.output_open = true;
    return Status::success();
}

}  // namespace quillow
