/*
 * Turns the next name in the command tail into an open, checked archive. open_archive completes
 * the path, opens it, and tries a second time only when the file was not found and an extension
 * could be added. validate_archive then reads the wrapper and the archive header through the
 * stored handle and takes file_count from the latter. A file that fails the check is closed again.
 */
#include "archive/open_archive.h"

#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"
#include "runtime/path.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

constexpr std::uint8_t DEFAULT_EXTENSION[] = {'.', 'S', 'I', 'T', 0};
constexpr std::uint8_t SIT_SIT[] = {'S', 'I', 'T', '!', 'S', 'I', 'T', '!'};
constexpr std::uint8_t RLAU[] = {'r', 'L', 'a', 'u'};

}  // namespace

// Works on archive_path in place: the path is upper-cased even when the answer is false, so a
// later error report shows it in capitals.
bool add_default_extension(ArchiveState& archive) {
    std::uint8_t* path = archive.archive_path.data();
    const std::int16_t length = text_length(path);
    upper_case(path, length);
    const std::int16_t end = trimmed_length(path, length, BLANK);
    // Searches backwards through the last name only: in C:\V1.0\GAMES the backslash ends the
    // search before the dot of the directory is seen. The index is signed because it has to reach
    // -1 to end the loop.
    for (std::int16_t i = static_cast<std::int16_t>(end - 1); i >= 0; --i) {
        if (path[i] == '\\' || path[i] == ':') break;
        if (path[i] == '.') return false;
    }
    // No room for ".SIT" and its NUL: refused like a name that has an
    // extension, so the open failure is reported with the path as it stands.
    if (end + static_cast<int>(sizeof DEFAULT_EXTENSION) > PATH_FIELD) return false;
    // The copy starts at the trimmed end, so it overwrites trailing blanks, and it brings its own
    // NUL.
    copy_bytes(DEFAULT_EXTENSION, path + end, sizeof DEFAULT_EXTENSION);
    return true;
}

bool validate_archive(Platform& os, ArchiveState& archive) {
    const Handle h = archive.archive_handle;
    if (!dos_seek(os, h, 0).ok) return false;
    const Result<std::uint16_t> wrapper = dos_read(os, h, archive.archive_macbinary.data(), MACBINARY_SIZE);
    if (!wrapper.ok || wrapper.value < MACBINARY_SIZE) return false;
    // One comparison of eight bytes checks the file type and the four bytes after it together.
    if (!compare_bytes(archive.archive_macbinary.data() + macbinary::FILE_TYPE, SIT_SIT, sizeof SIT_SIT))
        return false;
    // Reads on from where the wrapper ended, so no seek may come between the two reads.
    const Result<std::uint16_t> header = dos_read(os, h, archive.archive_header.data(), ARCHIVE_HEADER_SIZE);
    if (!header.ok || header.value < ARCHIVE_HEADER_SIZE) return false;
    const std::uint8_t* ah = archive.archive_header.data();
    if (!compare_bytes(ah + archive_header::SIGNATURE, SIT_SIT, 4) ||
        !compare_bytes(ah + archive_header::SIGNATURE2, RLAU, sizeof RLAU))
        return false;
    // Stored only after both signatures matched, so a rejected file leaves the earlier count
    // alone.
    archive.file_count = static_cast<std::int16_t>(read_be16(ah + archive_header::FILE_COUNT));
    return true;
}

Status open_archive(Platform& os, ArchiveState& archive, TailCursor& cursor) {
    if (!read_name_token(cursor, archive.archive_name_token.data())) {
        report_tail_error(os, cursor, MSG_FILE_NAME_SYNTAX);
        return already_reported();
    }
    complete_path(os, archive.archive_name_token.data(), NAME_FIELD, archive.archive_path.data());

    Result<Handle> opened = dos_open_read(os, archive.archive_path.data());
    // The order of the tests matters: add_default_extension changes the path, so it runs only
    // after a "not found". When it returns false, `opened` still holds the first failure for the
    // report below.
    if (!opened.ok && opened.code == dos_code::FILE_NOT_FOUND && add_default_extension(archive))
        opened = dos_open_read(os, archive.archive_path.data());
    if (!opened.ok) {
        report_file_error(os, "Error opening file: $", archive.archive_path.data(), opened.code);
        return opened.status();
    }

    // Must be set before the check, since validate_archive takes the handle from the archive
    // state.
    archive.archive_handle = opened.value;
    if (!validate_archive(os, archive)) {
        print_message(os, "Error opening file: $");
        print_path(os, archive.archive_path.data());
        print_message(os, "\r\n... File is not stuffit format\r\n\r\n$");
        (void)dos_close(os, archive.archive_handle);  // the report above is the one of this failure
        archive.archive_handle = -1;
        return already_reported();
    }
    print_message(os, "Using stuffit file: $");
    print_path(os, archive.archive_path.data());
    print_line_end(os);
    return Status::success();
}

}  // namespace quillow
