// Reading the command tail: the cursor every reader moves, the two token
// readers with which commands take their archive name and operands, and the
// report that echoes the rest of the tail. They sit below the commands
// because opening the archive and every command handler read the tail.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quillow {

inline constexpr int NAME_FIELD = 81;     // archive name token, listing operand
inline constexpr int OPERAND_FIELD = 64;  // extract operand

struct TailCursor {
    std::uint8_t* position = nullptr;  // next character of the upper-cased tail
    std::int16_t left = 0;             // characters from position to the end, never below 0

    bool at_end() const { return left <= 0; }
    std::uint8_t peek() const { return *position; }
    void advance() {
        ++position;
        --left;
    }
};

void skip_blanks(TailCursor& cursor);
void skip_blanks_and_commas(TailCursor& cursor);

// An archive name or listing operand into an 81-byte field; ends at a blank,
// ';' or ','. Fails (cursor unchanged) when none is there or it is longer
// than the field.
bool read_name_token(TailCursor& cursor, std::uint8_t* field);
// An extract operand into a 64-byte field: up to ';' or ',', blanks included,
// cut after 64 characters. Fails (cursor unchanged) when none is there.
bool read_extract_operand(TailCursor& cursor, std::uint8_t* field);

// CR LF, the rest of the tail, CR LF, then the message.
void report_tail_error(Platform& os, const TailCursor& cursor, const char* message);

inline constexpr const char* MSG_PARAMETER_ERROR = "... Parameter error\r\n$";
inline constexpr const char* MSG_FILE_NAME_SYNTAX = "... File name syntax error\r\n$";

}  // namespace quillow
