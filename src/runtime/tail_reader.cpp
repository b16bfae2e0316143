/*
 * Each token reader works on a copy of the cursor and stores it back only on success, so after a
 * failure the caller still stands where the token was expected and can report from there. The
 * field is blank-filled before the copying and may have been overwritten even when the read fails.
 * The separator that ends a token stays unread for the caller.
 */
#include "runtime/tail_reader.h"

#include "runtime/console.h"
#include "runtime/format.h"

namespace quillow {

namespace {

bool ends_name_token(std::uint8_t c) { return c == BLANK || c == ';' || c == ','; }

}  // namespace

void skip_blanks(TailCursor& cursor) {
    while (!cursor.at_end() && cursor.peek() == BLANK) cursor.advance();
}

void skip_blanks_and_commas(TailCursor& cursor) {
    while (!cursor.at_end() && (cursor.peek() == BLANK || cursor.peek() == ',')) cursor.advance();
}

bool read_name_token(TailCursor& cursor, std::uint8_t* field) {
    TailCursor scan = cursor;
    skip_blanks(scan);
    if (scan.at_end()) return false;
    fill_bytes(field, NAME_FIELD, BLANK);
    int copied = 0;
    while (!scan.at_end() && !ends_name_token(scan.peek())) {
        // Tested before the store, so a name of exactly 81 characters still fits, with no blank
        // after it.
        if (copied == NAME_FIELD) return false;  // an 82nd character
        field[copied++] = scan.peek();
        scan.advance();
    }
    if (copied == 0) return false;
    cursor = scan;
    return true;
}

bool read_extract_operand(TailCursor& cursor, std::uint8_t* field) {
    TailCursor scan = cursor;
    skip_blanks_and_commas(scan);
    if (scan.at_end()) return false;
    fill_bytes(field, OPERAND_FIELD, BLANK);
    int copied = 0;
    while (!scan.at_end() && scan.peek() != ';' && scan.peek() != ',' && copied < OPERAND_FIELD) {
        field[copied++] = scan.peek();
        scan.advance();
    }
    // Leading commas were skipped above, so only a ';' standing first gets here with nothing
    // copied.
    if (copied == 0) return false;
    cursor = scan;
    return true;
}

void report_tail_error(Platform& os, const TailCursor& cursor, const char* message) {
    print_line_end(os);
    print_text(os, cursor.position, cursor.left);
    print_line_end(os);
    print_message(os, message);
}

}  // namespace quillow
