/*
 * Prints the archive listing to standard output, either one row per entry or that row plus two
 * detail lines. Both commands share one walk: the operand is consumed, the two heading lines go
 * out, then each entry's header is read, printed and its forks passed over. The rows are built one
 * at a time in the shared line buffer, so each is written before the next is begun. An archive
 * error ends the walk and is returned, leaving the rows already printed.
 */
#include "listing/listing.h"

#include "archive/entry_walk.h"
#include "listing/mac_date.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"

namespace quillow {

namespace {

// CR LF, the 78-character heading, CR LF: 82 bytes.
constexpr char listing_heading[] =
    "\r\nName                                                            Type Crea Cmpr\r\n";
// 63, 4, 4 and 4 hyphens with blanks between, CR LF: 80 bytes.
constexpr char listing_rule[] =
    "--------------------------------------------------------------- ---- ---- ----\r\n";
// sizeof counts the closing zero byte, so one is taken off here and in the writes.
static_assert(sizeof listing_heading - 1 == 82);
static_assert(sizeof listing_rule - 1 == 80);

// Failed writes to standard output are ignored: the listing goes on.
void write_out(Platform& os, const void* bytes, std::uint16_t count) {
    (void)dos_write(os, STDOUT_HANDLE, static_cast<const std::uint8_t*>(bytes), count);
}

// Leaves out the closing zero, so the blanks after the text survive; the caller must keep column
// plus length within the line buffer.
void put_text(std::uint8_t* line, int column, const char* text) {
    for (int i = 0; text[i] != 0; ++i) line[column + i] = static_cast<std::uint8_t>(text[i]);
}

void put_date(std::uint8_t* line, int column, const std::uint8_t* field) {
    const CalendarDate date = mac_seconds_to_date(field);
    format_date(date.year, date.month, date.day, line + column);
}

// An operand longer than the name field is refused by the token reader and
// consumes nothing; it is passed over here, like any operand, so the
// dispatcher moves on after one more listing.
void read_operand(TailCursor& cursor, ListingState& listing) {
    if (read_name_token(cursor, listing.list_operand.data())) return;
    // Works on a copy and stops on the separator without consuming it: for an overlong name
    // followed by ";V" the cursor ends on the ';'.
    TailCursor scan = cursor;
    skip_blanks(scan);
    while (!scan.at_end() && scan.peek() != BLANK && scan.peek() != ';' && scan.peek() != ',') scan.advance();
    cursor = scan;
}

Status list_entries(Platform& os, ArchiveState& archive, ListingState& listing, TailCursor& cursor,
                    bool verbose) {
    read_operand(cursor, listing);
    write_out(os, listing_heading, sizeof listing_heading - 1);
    write_out(os, listing_rule, sizeof listing_rule - 1);
    start_walk(os, archive);
    // The test comes last, so a first header is read before more_entries is asked.
    do {
        if (const Status read = read_subfile_header(os, archive); !read.ok) return read;
        write_brief_line(os, archive.subfile_header, listing);
        if (verbose) write_detail_lines(os, archive.subfile_header, listing);
        // Printing comes before this point because the next pass reads its header into the same
        // subfile_header.
        if (const Status skipped = skip_forks(os, archive); !skipped.ok) return skipped;
    } while (more_entries(archive));
    return Status::success();
}

}  // namespace

Status list_brief(Platform& os, ArchiveState& archive, ListingState& listing, TailCursor& cursor) {
    return list_entries(os, archive, listing, cursor, false);
}

Status list_verbose(Platform& os, ArchiveState& archive, ListingState& listing, TailCursor& cursor) {
    return list_entries(os, archive, listing, cursor, true);
}

void write_brief_line(Platform& os, const SubfileHeader& header, ListingState& listing) {
    std::uint8_t* line = listing.line_buffer.data();
    fill_bytes(line, LINE_BUFFER_SIZE, BLANK);
    copy_bytes(header.name(), line, header.name_in_use());
    copy_bytes(header.bytes.data() + subfile::FILE_TYPE, line + 64, 4);
    copy_bytes(header.bytes.data() + subfile::CREATOR, line + 69, 4);
    // Resource method first, then data: 0 and 5 print as "0-5". Only values up to 9 give digits;
    // 13 would print '='.
    line[74] = static_cast<std::uint8_t>(0x30 + header.bytes[subfile::RSRC_METHOD]);
    line[75] = '-';
    line[76] = static_cast<std::uint8_t>(0x30 + header.bytes[subfile::DATA_METHOD]);
    line[77] = BLANK;
    line[79] = '\r';
    line[80] = '\n';
    write_out(os, line, 81);
}

void write_detail_lines(Platform& os, const SubfileHeader& header, ListingState& listing) {
    std::uint8_t* line = listing.line_buffer.data();
    fill_bytes(line, LINE_BUFFER_SIZE, BLANK);
    put_text(line, 0, "..");
    put_text(line, 3, "Data Fork size:");
    format_decimal_blank(header.be32(subfile::DATA_LENGTH), line + 19, 6);
    put_text(line, 26, "Resource Fork size:");
    format_decimal_blank(header.be32(subfile::RSRC_LENGTH), line + 46, 6);
    line[53] = '\r';
    line[54] = '\n';
    write_out(os, line, 55);

    // Blanked again, or the sizes of the previous line would show between the dates.
    fill_bytes(line, LINE_BUFFER_SIZE, BLANK);
    put_text(line, 0, "..");
    put_text(line, 3, "Created:");
    put_date(line, 12, header.bytes.data() + subfile::CREATED);
    put_text(line, 26, "Last modified:");
    put_date(line, 41, header.bytes.data() + subfile::MODIFIED);
    line[52] = '\r';
    line[53] = '\n';
    write_out(os, line, 54);
}

}  // namespace quillow
