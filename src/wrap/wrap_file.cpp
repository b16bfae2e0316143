/*
 * Finds the archive in an input file, reads it twice and writes it behind a new MacBinary header.
 * The first reading only walks the entries, which yields the CRC, the folder facts and the
 * flattened length. The second copies or flattens the bytes into the new file and must meet the
 * same archive, or the output is removed. The two readings share the buffers and the one report
 * line in WrapState. A step that fails therefore leaves its message in that line and returns
 * false, and wrap_file prints it and closes the input.
 */
#include "wrap/wrap_file.h"

#include "wrap/find_archive.h"
#include "wrap/flat_writer.h"
#include "wrap/folder_walk.h"
#include "wrap/input_reader.h"
#include "wrap/report_text.h"
#include "wrap/wrapper_header.h"

namespace quillow {

namespace {

constexpr char OUTPUT_SUFFIX[] = ".SIT";
// quillow's file positions are unsigned 32-bit: the wrapped file must fit.
constexpr std::uint64_t LARGEST_ARCHIVE = 0xFFFFFFFFull - MACBINARY_SIZE;
// quillow counts the entries it walks as signed 16-bit numbers.
constexpr std::uint32_t MAX_ENTRIES = 32767;

// What the steps of one wrap_file call share. output points either at the request's own string or
// into state.output_name, so it lasts no longer than those.
struct Job {
    WrapState& state;
    FileAccess& files;
    const WrapRequest& request;
    OpenedFile input;
    FoundArchive found;
    const char* output = nullptr;
};

TextLine& start_line(Job& job) { return begin_report(job.state.line, job.request.input); }

// Success and failure lines alike go to standard error.
void print_line(Job& job) {
    TextLine& line = job.state.line;
    line.end_line();
    job.files.write_standard(StandardStream::error, line.data(), line.size());
}

// Ends the line begun by start_line and the work on the input: false.
bool refused(Job& job) {
    print_line(job);
    (void)job.files.close(job.input.file);  // read only: nothing to lose
    return false;
}

// Always false, so that a caller can return it or assign it to its own result in one step.
bool changed(Job& job) {
    start_line(job).text("the file changed while it was read");
    return false;
}

// The archive's bytes, from the file or decoded from its BinHex text, into
// window. False (and the line made) when they could not be read as found:
// in the first reading, BinHex damage past the first bytes shows here.
bool stream_archive(Job& job, WindowSink& window, bool first) {
    WrapState& s = job.state;
    const FoundArchive& found = job.found;
    Status read;
    BinHexRun run;
    if (found.container == Container::file) {
        read = read_range(job.files, job.input.file, found.begin, found.length, s.read_buffer, window);
    } else {
        // No limit is passed, so the run goes on through the resource fork and its CRC even when
        // the archive ends earlier; complete needs both.
        read = read_binhex(job.files, job.input.file, s.read_buffer, s.binhex, window, run);
    }
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    // In the first reading an incomplete run is damage and is described. In the second it can only
    // mean a change, as the first reading got through the same text.
    if (found.container == Container::binhex && !run.complete && first) {
        append_binhex_problem(start_line(job), run);
        return false;
    }
    // A count of passed bytes that differs from found.length shows a file that grew shorter after
    // the archive was located.
    if ((found.container == Container::binhex && !run.complete) || window.passed() != found.length) return changed(job);
    return true;
}

// read_range already starts at found.begin, so the window over a plain file begins at 0. BinHex
// decoding delivers the data fork from its first byte, and there the window has to skip up to the
// archive.
std::uint64_t window_begin(const FoundArchive& found) { return found.container == Container::file ? 0 : found.begin; }

bool make_output_name(Job& job) {
    // A name given in the request is used as it stands; otherwise the suffix is added to the whole
    // input name, so "a.bin" becomes "a.bin.SIT".
    if (job.request.output != nullptr) {
        job.output = job.request.output;
        return true;
    }
    char* name = job.state.output_name.data();
    std::uint32_t n = 0;
    for (const char* p = job.request.input; *p != 0; ++p) {
        if (n + sizeof OUTPUT_SUFFIX > OUTPUT_NAME_SIZE) {
            start_line(job).text("its name is too long to add ").text(OUTPUT_SUFFIX);
            return false;
        }
        name[n++] = *p;
    }
    for (const char* p = OUTPUT_SUFFIX; *p != 0; ++p) name[n++] = *p;
    name[n] = 0;
    job.output = name;
    return true;
}

// What quillow will meet in the archive as written: as it was, or flattened.
void append_contents(TextLine& line, const FolderWalk& walk, std::uint64_t archive_length, bool flatten) {
    // A flattened archive is described by all its files, as each becomes an entry at the top.
    // Otherwise the counts are those of the listed entries, with the folders mentioned after them.
    if (flatten && walk.folders() > 0) {
        line.count(walk.all_files().files, "entry", "entries").text(" (");
        line.count(walk.folders(), "folder", "folders").text(" flattened)");
        append_other_methods(line, walk.all_files());
        append_wrong_crcs(line, walk.all_files());
        if (walk.trailing_bytes() > 0) {
            line.text(", ").count(walk.trailing_bytes(), "byte", "bytes").text(" after the last entry left out");
        }
        return;
    }
    line.count(walk.listed_entries(), "entry", "entries");
    if (flatten) line.text(" (no folders to flatten)");
    append_other_methods(line, walk.listed());
    append_wrong_crcs(line, walk.listed());
    if (walk.folders() == 0 && walk.folder_damage().kind == WalkProblemKind::none) return;
    line.text(", ");
    // Folder damage that reaches this point did not fail the walk, so the archive was still
    // written and the damage is only noted.
    if (walk.folder_damage().kind != WalkProblemKind::none) {
        line.text("folders whose contents cannot be followed (");
        append_walk_problem(line, walk.folder_damage(), archive_length);
        line.text("): --flatten refuses them");
        return;
    }
    line.count(walk.folders(), "folder", "folders");
    if (walk.hidden_files() == 0) {
        line.text(" holding no file");
        return;
    }
    line.text(" hiding ").count(walk.hidden_files(), "file", "files").text(" quillow does not list (--flatten shows them)");
}

// Writes the header and the archive into the new file, flattened when
// first_walk (in flatten mode) is given; false (and the line made) on any
// failure, the file then removed.
bool write_output(Job& job, const WindowSink& first_window, const FolderWalk* first_walk) {
    WrapState& s = job.state;
    const Result<FileId> created = job.files.create_new(job.output);
    if (!created.ok) {
        TextLine& line = start_line(job);
        // This return comes before the removal further down, so a file that already stood under
        // the name is neither overwritten nor deleted.
        if (created.code == file_code::EXISTS) {
            line.text(job.output).text(" exists: not overwritten");
        } else {
            append_file_failure(line.text("cannot create ").text(job.output).text(": "), created.code);
        }
        return false;
    }
    // The length goes into the header ahead of the data, which is why the first walk has to supply
    // the flattened length.
    const std::uint64_t data_length = first_walk != nullptr ? first_walk->flat_length() : job.found.length;
    std::uint8_t header[MACBINARY_SIZE];
    build_wrapper_header(job.found.info, static_cast<std::uint32_t>(data_length), header);
    OutputFile out(job.files, created.value, s.write_buffer);
    out.take(header, MACBINARY_SIZE);
    // The second reading must meet the archive the first one walked.
    bool same = false;
    if (first_walk == nullptr) {
        WindowSink window(out, window_begin(job.found), job.found.length);
        same = stream_archive(job, window, false);
        // The CRC is compared only while same holds. Calling changed() after an earlier failure
        // would clear the line and lose the first reason.
        if (same && window.crc() != first_window.crc()) same = changed(job);
    } else {
        FlatWriter writer(out, static_cast<std::uint16_t>(first_walk->all_files().files),
                          static_cast<std::uint32_t>(data_length));
        // The same kind of walk as the first, but now with a writer that puts the flattened
        // archive into out.
        FolderWalk walk(WalkMode::flatten, job.found.length, &writer);
        WindowSink window(walk, window_begin(job.found), job.found.length);
        same = stream_archive(job, window, false);
        walk.finish();
        // taken() also counts bytes dropped after a write failure, so a full disk does not pass
        // for a changed input; it shows in flush() instead. The test has to stay ahead of the
        // padding, which adds to the count.
        if (same && (window.crc() != first_window.crc() || walk.failed() || out.taken() != MACBINARY_SIZE + data_length))
            same = changed(job);
    }
    // MacBinary pads each fork to a multiple of 128 bytes; readers of the
    // format count on it.
    static constexpr std::uint8_t ZEROS[MACBINARY_SIZE] = {};
    // 300 bytes leave 44 in the last block and get 84 zeros; for 256 the outer remainder turns 128
    // into 0.
    out.take(ZEROS, static_cast<std::uint32_t>((MACBINARY_SIZE - data_length % MACBINARY_SIZE) % MACBINARY_SIZE));
    Status written = out.flush();
    const Status closed = job.files.close(created.value);
    // Closing can fail too, but an earlier write failure is the one to report.
    if (written.ok) written = closed;
    // When same is false the line already holds the reason and must not be begun again.
    if (same && !written.ok) append_file_failure(start_line(job).text("cannot write ").text(job.output).text(": "), written.code);
    if (!same || !written.ok) {
        (void)job.files.remove(job.output);  // the line made says why
        return false;
    }
    return true;
}

}  // namespace

bool wrap_file(WrapState& state, FileAccess& files, const WrapRequest& request) {
    Job job{state, files, request, {}, {}, nullptr};
    const Result<OpenedFile> opened = files.open_read(request.input);
    if (!opened.ok) {
        // Nothing was opened, so the line is printed here directly and not through refused(),
        // which would close the input.
        append_file_failure(start_line(job).text("cannot open it: "), opened.code);
        print_line(job);
        return false;
    }
    job.input = opened.value;
    if (!job.input.regular) {
        start_line(job).text("not a regular file");
        return refused(job);
    }
    if (!find_archive(state, files, request.input, job.input, job.found)) return refused(job);
    // Must come before the length is narrowed to 32 bits for the header.
    if (job.found.length > LARGEST_ARCHIVE) {
        start_line(job).text("the archive's ").decimal(job.found.length).text(" bytes are more than quillow can read");
        return refused(job);
    }

    // No writer is given in this pass: the walk only gathers facts, and no output exists yet if it
    // fails.
    FolderWalk walk(request.flatten ? WalkMode::flatten : WalkMode::plain, job.found.length, nullptr);
    WindowSink window(walk, window_begin(job.found), job.found.length);
    if (!stream_archive(job, window, true)) return refused(job);
    // Closes the walk after the last byte and before its results are asked for; write_output keeps
    // the same order.
    walk.finish();
    if (walk.failed()) {
        TextLine& line = start_line(job);
        if (walk.fatal_in_folders()) line.text("cannot flatten: ");
        append_walk_problem(line, walk.fatal(), job.found.length);
        if (walk.fatal_in_folders()) line.text("; nothing written");
        return refused(job);
    }
    // With no folders there is nothing to flatten, and the archive is copied byte for byte
    // although flattening was asked for.
    const bool flat = request.flatten && walk.folders() > 0;
    if (flat && walk.all_files().files == 0) {
        start_line(job).text("cannot flatten: its folders hold no file; nothing written");
        return refused(job);
    }
    // Also keeps the count within the 16 bits that FlatWriter is given.
    if (flat && walk.all_files().files > MAX_ENTRIES) {
        start_line(job).text("cannot flatten: the archive holds ").decimal(walk.all_files().files);
        job.state.line.text(" files, more than the ").decimal(MAX_ENTRIES).text(" entries quillow lists; nothing written");
        return refused(job);
    }
    // The input stays open up to here because write_output reads it again. Either step leaves its
    // message in the line when it returns false.
    if (!make_output_name(job) || !write_output(job, window, flat ? &walk : nullptr)) return refused(job);

    TextLine& line = start_line(job);
    append_form(line, job.found);
    line.text(" -> ").text(job.output).text(": ");
    append_contents(line, walk, job.found.length, request.flatten);
    print_line(job);
    (void)files.close(job.input.file);
    return true;
}

}  // namespace quillow
