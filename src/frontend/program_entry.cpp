/*
 * Runs the program from banner to closing message: it checks the DOS version, then reads the
 * command tail from left to right, applying switches and running commands separated by ';'. One
 * cursor passes through the switch parser, the archive opener and the dispatcher, each taking up
 * where the last one stopped. Settings and the open archive live in ProgramState, so they carry
 * over from one command to the next.
 */
#include "frontend/program_entry.h"

#include "archive/open_archive.h"
#include "frontend/commands.h"
#include "frontend/usage.h"
#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"
#include "runtime/program_codes.h"
#include "runtime/tail_reader.h"

namespace quillow {

namespace {

constexpr const char* MSG_BANNER = "Quillow Rel 1.0\r\n$";
constexpr const char* MSG_CLOSING = "\r\nQuillow done.\r\n$";

}  // namespace

Status check_dos_version(Platform& os) {
    if (os.dos_major_version() < 2) {
        print_message(os, "\r\nDOS Version 2.0 or above is required.\r\n$");
        return already_reported();
    }
    return Status::success();
}

Status scan_command_tail(Platform& os, ProgramState& state) {
    const CommandTail tail = os.command_tail();
    if (tail.too_long) {
        // Too long for the cursor's count: refused whole, before any command.
        report_tail_error(os, TailCursor{tail.text, 0}, MSG_PARAMETER_ERROR);
        return already_reported();
    }
    // The letter tables hold capitals only, so this must come before any lookup.
    upper_case(tail.text, tail.length);
    TailCursor cursor{tail.text, tail.length};
    for (;;) {
        skip_blanks(cursor);
        if (cursor.at_end()) {
            // Reached with switches alone too: a tail of just /D sets the fork choice and then
            // shows the usage screen.
            if (state.command_seen == 0) print_message(os, USAGE_SCREEN);
            return Status::success();
        }
        if (cursor.peek() == '/') {
            cursor.advance();
            if (!parse_switch(os, state, cursor).ok) {
                report_tail_error(os, cursor, MSG_PARAMETER_ERROR);
                return already_reported();
            }
            continue;
        }
        const int position = table_position(COMMAND_LETTERS, cursor.peek());
        if (position < 0) {
            report_tail_error(os, cursor, MSG_PARAMETER_ERROR);
            return already_reported();
        }
        state.command_index = static_cast<Command>(position);
        state.command_seen = 0xFF;
        cursor.advance();
        skip_blanks(cursor);
        // A handle of -1 means no archive is open yet. Only the first command opens one; those
        // after a ';' go on with the same archive.
        if (state.archive.archive_handle == -1) {
            if (const Status opened = open_archive(os, state.archive, cursor); !opened.ok) return opened;
        }
        if (const Status ran = dispatch_command(os, state, cursor); !ran.ok) return ran;
        skip_blanks(cursor);
        if (cursor.at_end()) return Status::success();
        // dispatch_command succeeds only at the end or on a ';', and the end has just been ruled
        // out.
        cursor.advance();  // the ';'
    }
}

int program_entry(Platform& os, ProgramState& state) {
    print_message(os, MSG_BANNER);
    // Every failure of the scan has been reported where it arose, and the
    // run ends the same way whatever it was, closing the archive unchecked.
    if (check_dos_version(os).ok) (void)scan_command_tail(os, state);
    // Also reached when the scan failed after opening the archive; -1 means there is nothing to
    // close.
    if (state.archive.archive_handle != -1) (void)dos_close(os, state.archive.archive_handle);
    print_message(os, MSG_CLOSING);
    return 0;
}

}  // namespace quillow
