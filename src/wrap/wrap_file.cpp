#include "wrap/wrap_file.h"

#include "runtime/format.h"
#include "wrap/flat_writer.h"
#include "wrap/folder_walk.h"
#include "wrap/mac_time.h"
#include "wrap/report_text.h"
#include "wrap/wrapper_header.h"

namespace quillow {

namespace {

constexpr char PROGRAM[] = "quillow-wrap: ";
constexpr char OUTPUT_SUFFIX[] = ".SIT";
// quillow's file positions are unsigned 32-bit: the wrapped file must fit.
constexpr std::uint64_t LARGEST_ARCHIVE = 0xFFFFFFFFull - MACBINARY_SIZE;
// quillow counts the entries it walks as signed 16-bit numbers.
constexpr std::uint32_t MAX_ENTRIES = 32767;

// Keeps the first bytes it is given, up to HEAD_SIZE.
class HeadSink final : public ByteSink {
public:
    explicit HeadSink(std::array<std::uint8_t, HEAD_SIZE>& head) : head_(head) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count && count_ < HEAD_SIZE; ++i) head_[count_++] = bytes[i];
    }
    std::uint32_t count() const { return count_; }

private:
    std::array<std::uint8_t, HEAD_SIZE>& head_;
    std::uint32_t count_ = 0;
};

enum class Container : std::uint8_t { file, binhex };

// Where the archive is and what the input said about it.
struct Found {
    Container container = Container::file;
    std::uint64_t begin = 0;   // in the file, or in the BinHex data fork
    std::uint64_t length = 0;
    FinderInfo info;
    bool binhex = false;
    std::array<std::uint8_t, 4> binhex_type{};
    std::array<std::uint8_t, 4> binhex_creator{};
    std::uint8_t macbinary_version = 0;  // 0: no MacBinary header
    std::array<std::uint8_t, 4> macbinary_type{};
    std::array<std::uint8_t, 4> macbinary_creator{};
};

struct Job {
    WrapState& state;
    FileAccess& files;
    const WrapRequest& request;
    OpenedFile input;
    Found found;
    const char* output = nullptr;
};

TextLine& start_line(Job& job) {
    TextLine& line = job.state.line;
    line.clear();
    return line.text(PROGRAM).text(job.request.input).text(": ");
}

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

void copy4(const std::uint8_t* from, std::array<std::uint8_t, 4>& to) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
}

void note_macbinary(Found& found, const MacBinaryFacts& mb) {
    found.macbinary_version = mb.version;
    copy4(mb.header.data() + macbinary::FILE_TYPE, found.macbinary_type);
    copy4(mb.header.data() + macbinary::FILE_TYPE + 4, found.macbinary_creator);
    found.info = finder_info_of(mb);
}

// A bare archive or a BinHex file says nothing of the dates: the file's own
// modification time stands for both.
void dates_from_file(Job& job) {
    const std::uint32_t when = mac_seconds(job.input.modified);
    job.found.info.created = when;
    job.found.info.modified = when;
}

// The refusals of a form that holds no archive quillow-wrap can take;
// where says in what ("", or " in the BinHex data fork"), available how
// many bytes the form's whole has.
bool refuse_form(Job& job, const Form& form, const char* where, std::uint64_t available) {
    TextLine& line = start_line(job);
    const MacBinaryFacts& mb = form.macbinary;
    switch (form.kind) {
    case FormKind::stuffit5:
    case FormKind::stuffit5_macbinary:
        line.text("a StuffIt 5 or later archive").text(where).text(": quillow reads StuffIt 1.x archives only");
        break;
    case FormKind::macbinary_crc_wrong:
        line.text("MacBinary header CRC wrong").text(where).text(" (stored ").hex4(mb.stored_crc).text(", computed ");
        line.hex4(mb.computed_crc).text("): the header is damaged");
        break;
    case FormKind::macbinary_cut:
        line.text("file cut short: its MacBinary header").text(where).text(" gives a data fork of ");
        line.count(mb.data_length, "byte", "bytes").text(", and only ");
        line.decimal(available > form.begin ? available - form.begin : 0).text(" follow the header");
        break;
    case FormKind::macbinary_other:
        line.text("no StuffIt 1.x archive found").text(where).text(": the data fork of this MacBinary ");
        line.text(mb.version == 3 ? "III" : "II").text(" file ");
        append_type_creator(line, mb.header.data() + macbinary::FILE_TYPE, mb.header.data() + macbinary::FILE_TYPE + 4);
        line.text(" holds none");
        break;
    default:
        line.text("no StuffIt 1.x archive found").text(where);
        break;
    }
    return false;
}

bool take_form(Job& job, const Form& form, std::uint64_t available, const char* where) {
    if (form.kind == FormKind::bare || form.kind == FormKind::macbinary) {
        job.found.begin = form.begin;
        job.found.length = form.length;
        if (form.kind == FormKind::macbinary) note_macbinary(job.found, form.macbinary);
        return true;
    }
    return refuse_form(job, form, where, available);
}

// The input's name as the Finder name of a bare archive: its last
// component, cut to the 63 bytes a name may have.
void name_from_path(Job& job) {
    const char* name = file_name_of(job.request.input);
    FinderInfo& info = job.found.info;
    info.name_length = 0;
    while (name[info.name_length] != 0 && info.name_length < subfile::NAME_SIZE) {
        info.name[info.name_length] = static_cast<std::uint8_t>(name[info.name_length]);
        ++info.name_length;
    }
}

// Finds the archive in a file that is neither bare nor MacBinary: BinHex.
bool find_in_binhex(Job& job) {
    WrapState& s = job.state;
    HeadSink head(s.head);
    BinHexRun run;
    const Status read = read_binhex(job.files, job.input.file, s.read_buffer, s.binhex, head, run);
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    if (!run.tag_found) {
        start_line(job).text("no StuffIt 1.x archive found: it is no bare archive, and no MacBinary or BinHex 4.0 "
                             "file holding one");
        return false;
    }
    if (!run.complete) {
        append_binhex_problem(start_line(job), run);
        return false;
    }
    Found& found = job.found;
    found.container = Container::binhex;
    found.binhex = true;
    copy4(run.facts.type.data(), found.binhex_type);
    copy4(run.facts.creator.data(), found.binhex_creator);
    found.info.name_length = run.facts.name_length;
    found.info.name = run.facts.name;
    found.info.finder_flags = run.facts.finder_flags;
    dates_from_file(job);
    const Form inner = classify(s.head.data(), head.count(), run.facts.data_length);
    if (inner.kind == FormKind::none) {
        TextLine& line = start_line(job).text("no StuffIt 1.x archive found: the data fork of this BinHex 4.0 file ");
        append_type_creator(line, run.facts.type.data(), run.facts.creator.data());
        line.text(" holds none");
        return false;
    }
    return take_form(job, inner, run.facts.data_length, " in the BinHex data fork");
}

bool find_archive(Job& job) {
    WrapState& s = job.state;
    HeadSink head(s.head);
    const Status read = read_range(job.files, job.input.file, 0, HEAD_SIZE, s.read_buffer, head);
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    const Form form = classify(s.head.data(), head.count(), job.input.size);
    if (form.kind == FormKind::none) return find_in_binhex(job);
    if (!take_form(job, form, job.input.size, "")) return false;
    if (form.kind == FormKind::bare) {
        name_from_path(job);
        dates_from_file(job);
    }
    return true;
}

bool changed(Job& job) {
    start_line(job).text("the file changed while it was read");
    return false;
}

// The archive's bytes, from the file or decoded from its BinHex text, into
// window. False (and the line made) when they could not be read as found.
bool stream_archive(Job& job, WindowSink& window) {
    WrapState& s = job.state;
    const Found& found = job.found;
    Status read;
    BinHexRun run;
    if (found.container == Container::file) {
        read = read_range(job.files, job.input.file, found.begin, found.length, s.read_buffer, window);
    } else {
        read = read_binhex(job.files, job.input.file, s.read_buffer, s.binhex, window, run);
    }
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    if ((found.container == Container::binhex && !run.complete) || window.passed() != found.length) return changed(job);
    return true;
}

std::uint64_t window_begin(const Found& found) { return found.container == Container::file ? 0 : found.begin; }

bool make_output_name(Job& job) {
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

void append_form(TextLine& line, const Found& found) {
    if (found.binhex) {
        line.text("BinHex 4.0 file ");
        append_type_creator(line, found.binhex_type.data(), found.binhex_creator.data());
        if (found.macbinary_version != 0) line.text(" holding a ");
    }
    if (found.macbinary_version != 0) {
        line.text("MacBinary ").text(found.macbinary_version == 1 ? "I" : found.macbinary_version == 2 ? "II" : "III");
        line.text(" file ");
        append_type_creator(line, found.macbinary_type.data(), found.macbinary_creator.data());
    }
    if (!found.binhex && found.macbinary_version == 0) line.text("bare archive");
}

// What quillow will meet in the archive as written: as it was, or flattened.
void append_contents(TextLine& line, const FolderWalk& walk, std::uint64_t archive_length, bool flatten) {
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
    if (walk.folder_damage().kind != WalkProblemKind::none) {
        line.text("folders whose contents cannot be followed (");
        append_walk_problem(line, walk.folder_damage(), archive_length);
        line.text("): --flatten refuses them");
        return;
    }
    line.count(walk.folders(), "folder", "folders").text(" hiding ").count(walk.hidden_files(), "file", "files");
    line.text(" quillow does not list (--flatten shows them)");
}

// Writes the header and the archive into the new file, flattened when
// first_walk (in flatten mode) is given; false (and the line made) on any
// failure, the file then removed.
bool write_output(Job& job, const WindowSink& first_window, const FolderWalk* first_walk) {
    WrapState& s = job.state;
    const Result<FileId> created = job.files.create_new(job.output);
    if (!created.ok) {
        TextLine& line = start_line(job);
        if (created.code == file_code::EXISTS) {
            line.text(job.output).text(" exists: not overwritten");
        } else {
            append_file_failure(line.text("cannot create ").text(job.output).text(": "), created.code);
        }
        return false;
    }
    const std::uint64_t data_length = first_walk != nullptr ? first_walk->flat_length() : job.found.length;
    std::uint8_t header[MACBINARY_SIZE];
    build_wrapper_header(job.found.info, static_cast<std::uint32_t>(data_length), header);
    OutputFile out(job.files, created.value, s.write_buffer);
    out.take(header, MACBINARY_SIZE);
    // The second reading must meet the archive the first one walked.
    bool same = false;
    if (first_walk == nullptr) {
        WindowSink window(out, window_begin(job.found), job.found.length);
        same = stream_archive(job, window);
        if (same && window.crc() != first_window.crc()) same = changed(job);
    } else {
        FlatWriter writer(out, static_cast<std::uint16_t>(first_walk->all_files().files),
                          static_cast<std::uint32_t>(data_length));
        FolderWalk walk(WalkMode::flatten, job.found.length, &writer);
        WindowSink window(walk, window_begin(job.found), job.found.length);
        same = stream_archive(job, window);
        walk.finish();
        if (same && (window.crc() != first_window.crc() || walk.failed() || out.taken() != MACBINARY_SIZE + data_length))
            same = changed(job);
    }
    // MacBinary pads each fork to a multiple of 128 bytes; readers of the
    // format count on it.
    static constexpr std::uint8_t ZEROS[MACBINARY_SIZE] = {};
    out.take(ZEROS, static_cast<std::uint32_t>((MACBINARY_SIZE - data_length % MACBINARY_SIZE) % MACBINARY_SIZE));
    Status written = out.flush();
    const Status closed = job.files.close(created.value);
    if (written.ok) written = closed;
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
        append_file_failure(start_line(job).text("cannot open it: "), opened.code);
        print_line(job);
        return false;
    }
    job.input = opened.value;
    if (!job.input.regular) {
        start_line(job).text("not a regular file");
        return refused(job);
    }
    if (!find_archive(job)) return refused(job);
    if (job.found.length > LARGEST_ARCHIVE) {
        start_line(job).text("the archive's ").decimal(job.found.length).text(" bytes are more than quillow can read");
        return refused(job);
    }

    FolderWalk walk(request.flatten ? WalkMode::flatten : WalkMode::plain, job.found.length, nullptr);
    WindowSink window(walk, window_begin(job.found), job.found.length);
    if (!stream_archive(job, window)) return refused(job);
    walk.finish();
    if (walk.failed()) {
        TextLine& line = start_line(job);
        if (walk.fatal_in_folders()) line.text("cannot flatten: ");
        append_walk_problem(line, walk.fatal(), job.found.length);
        if (walk.fatal_in_folders()) line.text("; nothing written");
        return refused(job);
    }
    const bool flat = request.flatten && walk.folders() > 0;
    if (flat && walk.all_files().files > MAX_ENTRIES) {
        start_line(job).text("cannot flatten: the archive holds ").decimal(walk.all_files().files);
        job.state.line.text(" files, more than the ").decimal(MAX_ENTRIES).text(" entries quillow lists; nothing written");
        return refused(job);
    }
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
