/*
 * Puts findings into words at the end of a TextLine. begin_report starts the line with the input's
 * name, and the append functions add to what is there without ending it, so that callers can join
 * several of them into one sentence. They decide nothing about success: the problem, run or tally
 * they get was filled in before by the reader or the walk. Names and type codes taken from a file
 * go through mac_text, which keeps control bytes out of the report.
 */
#include "wrap/report_text.h"

#include "platform/file_access.h"

namespace quillow {

namespace {

const char* part_name(BinHexPart part) {
    switch (part) {
    case BinHexPart::header: return "header";
    case BinHexPart::data: return "data fork";
    case BinHexPart::rsrc: return "resource fork";
    }
    return "";
}

// Gives, for instance, "folder 'Docs' at offset 22"; an empty name is left out together with its
// quotes.
void append_entry(TextLine& line, const char* what, const WalkProblem& p) {
    line.text(what);
    if (p.name_length > 0) line.text(" '").mac_text(p.name.data(), p.name_length).text("'");
    line.text(" at offset ").decimal(p.offset);
}

}  // namespace

// Whatever the line held is lost here, so a message must be printed before the next one is begun.
TextLine& begin_report(TextLine& line, const char* input) {
    line.clear();
    return line.text("quillow-wrap: ").text(input).text(": ");
}

// Codes without words of their own are reported as an input/output error, so the line never ends
// without a reason.
void append_file_failure(TextLine& line, ResultCode code) {
    switch (code) {
    case file_code::NOT_FOUND: line.text("no such file"); return;
    case file_code::PATH_NOT_FOUND: line.text("no such folder, or a name too long"); return;
    case file_code::NO_HANDLES: line.text("too many open files"); return;
    case file_code::ACCESS_DENIED: line.text("permission denied"); return;
    case file_code::DISK_FULL: line.text("no room left (disk, quota or file-size limit full)"); return;
    case file_code::EXISTS: line.text("it exists"); return;
    default: line.text("input/output error"); return;
    }
}

// Both point to four bytes with no terminating zero, hence the fixed lengths.
void append_type_creator(TextLine& line, const std::uint8_t* type, const std::uint8_t* creator) {
    line.text("(").mac_text(type, 4).text("/").mac_text(creator, 4).text(")");
}

// Tests from the outer layer inward: the opening of the text, its characters, then the parts
// decoded from them. What is left after these is a file that ended too soon. A complete run must
// not come here, as it would be called cut short.
void append_binhex_problem(TextLine& line, const BinHexRun& run) {
    // text_found is also false when the BinHex 4.0 line itself is missing, but the words take that
    // line as found.
    if (!run.text_found) {
        line.text("BinHex text cut short: no ':' opens it after its BinHex 4.0 line");
        return;
    }
    switch (run.text_problem) {
    case BinHexTextProblem::bad_character:
        line.text("BinHex text damaged: the byte ").hex2(run.problem_byte).text("h at offset ");
        line.decimal(run.problem_offset).text(" of the file is no BinHex 4.0 character");
        return;
    case BinHexTextProblem::run_first:
        line.text("BinHex text damaged: a run-length code at offset ").decimal(run.problem_offset);
        line.text(" of the file repeats no byte before it");
        return;
    case BinHexTextProblem::none:
        break;
    }
    switch (run.layout_problem) {
    case BinHexLayoutProblem::name_length:
        line.text("BinHex header damaged: its name length is 0 or above 63");
        return;
    case BinHexLayoutProblem::crc:
        line.text("BinHex ").text(part_name(run.part)).text(" CRC mismatch (stored ").hex4(run.stored_crc);
        line.text(", computed ").hex4(run.computed_crc).text("): the file is damaged");
        return;
    case BinHexLayoutProblem::none:
        break;
    }
    line.text("file cut short: its BinHex text ends in the ").text(part_name(run.part));
    // With 100 of 500 bytes read the line adds "(after 100 of its 500 bytes)". When a fork's bytes
    // were all read, or it has none, the text ended in the CRC after it: "ends in the data fork's
    // CRC".
    if (run.part_length > 0 && run.part_read < run.part_length) {
        line.text(" (after ").decimal(run.part_read).text(" of its ").decimal(run.part_length).text(" bytes)");
    } else if (run.part != BinHexPart::header) {
        line.text("'s CRC");
    }
}

// The meaning of p.a and p.b changes with the kind. For archive_short a is a size in bytes, for
// count_short a and b are the entries promised and found, and for the kinds that run past an end a
// is where the item ends and b the limit it crosses. A change in how the walk fills them has to be
// matched here.
void append_walk_problem(TextLine& line, const WalkProblem& p, std::uint64_t archive_length) {
    switch (p.kind) {
    case WalkProblemKind::none:
        return;
    case WalkProblemKind::archive_short:
        line.text("archive cut short: ").count(p.a, "byte", "bytes").text(", fewer than its 22-byte header");
        return;
    case WalkProblemKind::header_cut:
        line.text("archive cut short: it ends at offset ").decimal(p.a).text(", inside the header of the entry at offset ");
        line.decimal(p.offset);
        return;
    case WalkProblemKind::forks_past_end:
        line.text("archive cut short: the forks of ");
        append_entry(line, "entry", p);
        line.text(" end at ").decimal(p.a).text(", past the archive's end at ").decimal(p.b);
        return;
    case WalkProblemKind::count_short:
        if (p.b == 0) {
            line.text("the archive holds no entry after its header (offset ").decimal(p.offset).text(")");
        } else {
            line.text("the archive header counts ").count(p.a, "entry", "entries").text(", but the archive ends after ");
            line.decimal(p.b).text(" of them, at offset ").decimal(p.offset);
        }
        return;
    case WalkProblemKind::folder_past_end:
        // The limit crossed tells the two cases apart. In an archive of 1000 bytes, a folder that
        // runs to 1200 with b = 1000 is put down to a cut archive; with b = 800 the folder around
        // it is named instead. A surrounding folder that ends exactly at the archive's end is
        // reported as the archive.
        if (p.b == archive_length) line.text("archive cut short: ");
        append_entry(line, "folder", p);
        line.text(" runs to ").decimal(p.a).text(", past the end of ");
        line.text(p.b == archive_length ? "the archive at " : "its folder at ").decimal(p.b);
        return;
    case WalkProblemKind::folder_not_closed:
        append_entry(line, "folder", p);
        line.text(" has no end entry (its bytes end at ").decimal(p.a).text(")");
        return;
    case WalkProblemKind::end_without_start:
        append_entry(line, "folder end", p);
        line.text(" comes with no folder open (an end before its start)");
        return;
    case WalkProblemKind::folder_length_wrong:
        // Two ends are compared: a is the one worked out from the folder's length, b the one where
        // its end entry was met.
        line.text("the length of ");
        append_entry(line, "folder", p);
        line.text(" says it ends at ").decimal(p.a).text(", but its end entry ends at ").decimal(p.b);
        return;
    case WalkProblemKind::entry_past_folder:
        append_entry(line, "entry", p);
        line.text(" runs to ").decimal(p.a).text(", past the end of its folder at ").decimal(p.b);
        return;
    case WalkProblemKind::too_deep:
        append_entry(line, "folder", p);
        line.text(" is nested deeper than ").decimal(MAX_FOLDER_DEPTH).text(" folders");
        return;
    }
}

void append_other_methods(TextLine& line, const EntryTally& tally) {
    if (tally.other_method_forks == 0) return;
    line.text(", ").count(tally.other_method_forks, "fork", "forks");
    // The plural follows the number of forks, not of methods: two forks that both use method 13
    // give "2 forks in methods ... (13)".
    line.text(tally.other_method_forks == 1 ? " in a method" : " in methods").text(" quillow does not expand (");
    bool first = true;
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and
    // never reach 256.
    for (unsigned m = 0; m < 256; ++m) {
        // One bit for each method, eight to a byte, lowest bit first: method 13 is bit 5 of byte
        // 1. The scan lists the methods in ascending order.
        if ((tally.other_methods[m >> 3] & (1u << (m & 7))) == 0) continue;
        if (!first) line.text(", ");
        line.decimal(m);
        first = false;
    }
    line.text(")");
}

void append_wrong_crcs(TextLine& line, const EntryTally& tally) {
    if (tally.wrong_header_crcs == 0) return;
    line.text(", ").count(tally.wrong_header_crcs, "entry header", "entry headers").text(" with a wrong CRC");
}

}  // namespace quillow
