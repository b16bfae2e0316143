/*
 * Maps command and switch letters to code through tables that run parallel to the letter strings:
 * the position table_position finds is the index into the handlers, or into both the switch
 * actions and their messages. A new letter therefore needs its entry at the same place in each
 * table. Commands run repeatedly over one shared cursor, while switches change only the settings
 * that later commands read.
 */
#include "frontend/commands.h"

#include <array>

#include "extract/extract_command.h"
#include "listing/listing.h"
#include "runtime/console.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

using Handler = Status (*)(Platform&, ProgramState&, TailCursor&);

Status run_extract(Platform& os, ProgramState& s, TailCursor& cursor) {
    ExtractContext ctx{os, s.archive, s.extract, s.decoders, s.settings};
    return extract_command(ctx, cursor);
}
Status run_list(Platform& os, ProgramState& s, TailCursor& cursor) {
    return list_brief(os, s.archive, s.listing, cursor);
}
Status run_verbose(Platform& os, ProgramState& s, TailCursor& cursor) {
    return list_verbose(os, s.archive, s.listing, cursor);
}

// In the order of COMMAND_LETTERS.
constexpr std::array<Handler, 4> command_handlers = {run_extract, run_extract, run_list, run_verbose};

using SwitchAction = void (*)(Settings&);

// In the order of SWITCH_LETTERS.
constexpr std::array<SwitchAction, 6> switch_actions = {
    [](Settings& s) { s.macbinary_output = FLAG_ON; },
    [](Settings& s) { s.macbinary_output = FLAG_OFF; },
    [](Settings& s) { s.fork_choice = ForkChoice::both; },
    [](Settings& s) { s.fork_choice = ForkChoice::data_only; },
    [](Settings& s) { s.fork_choice = ForkChoice::resource_only; },
    [](Settings& s) { s.trace_enabled = FLAG_ON; },
};
// Indexed by the same position as switch_actions: D is at 3, giving data_only and the data fork
// message.
constexpr std::array<const char*, 6> switch_confirmations = {
    "MacBinary header on output on.\r\n$",
    "MacBinary header on output off.\r\n$",
    "Both forks are to be extracted (if present).\r\n$",
    "Only the data fork is to be extracted.\r\n$",
    "Only the resource fork is to be extracted.\r\n$",
    "$",  // the trace switch is silent
};

constexpr const char* MSG_INVALID_SWITCH = "Invalid switch.  Switches are: /+, /-, /R, /D, and /B.\r\n$";

}  // namespace

// The search stops at the terminating zero, so a zero byte in c gives -1.
int table_position(const char* letters, std::uint8_t c) {
    for (int i = 0; letters[i] != 0; ++i)
        if (static_cast<std::uint8_t>(letters[i]) == c) return i;
    return -1;
}

// The handler runs before the end is tested, so a command without operands still runs once. On
// success the cursor is at the end or on the ';', which is left for the caller to step over.
Status dispatch_command(Platform& os, ProgramState& state, TailCursor& cursor) {
    const Handler handler = command_handlers[static_cast<std::size_t>(state.command_index)];
    for (;;) {
        if (const Status run = handler(os, state, cursor); !run.ok) return run;
        skip_blanks_and_commas(cursor);
        if (cursor.at_end() || cursor.peek() == ';') return Status::success();
    }
}

Status parse_switch(Platform& os, ProgramState& state, TailCursor& cursor) {
    skip_blanks(cursor);
    // The end is tested before the peek, so a '/' that closes the tail is refused like an unknown
    // letter.
    const int position = cursor.at_end() ? -1 : table_position(SWITCH_LETTERS, cursor.peek());
    if (position < 0) {
        print_message(os, MSG_INVALID_SWITCH);
        return already_reported();
    }
    // Advances only once the letter is accepted; a refused one must stay under the cursor for the
    // caller's error report.
    cursor.advance();
    switch_actions[static_cast<std::size_t>(position)](state.settings);
    print_message(os, switch_confirmations[static_cast<std::size_t>(position)]);
    return Status::success();
}

}  // namespace quillow
