// The words of quillow-wrap's report lines: file failures, what a BinHex
// run or the entry walk found wrong, and what quillow will meet.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "wrap/folder_walk.h"
#include "wrap/input_reader.h"
#include "wrap/text_line.h"

namespace quillow {

// Clears line and begins it for the input named: "quillow-wrap: NAME: ".
TextLine& begin_report(TextLine& line, const char* input);
// "no such file", "permission denied", ... for a file_code.
void append_file_failure(TextLine& line, ResultCode code);
// "(SITD/SIT!)".
void append_type_creator(TextLine& line, const std::uint8_t* type, const std::uint8_t* creator);
// A BinHex run that is not complete: what is wrong, where.
void append_binhex_problem(TextLine& line, const BinHexRun& run);
// A problem of the walk, with the entry's offset; archive_length tells the
// archive's end from a folder's.
void append_walk_problem(TextLine& line, const WalkProblem& problem, std::uint64_t archive_length);
// ", 2 forks in methods quillow does not expand (13)", or nothing.
void append_other_methods(TextLine& line, const EntryTally& tally);
// ", 1 entry header with a wrong CRC", or nothing.
void append_wrong_crcs(TextLine& line, const EntryTally& tally);

}  // namespace quillow
