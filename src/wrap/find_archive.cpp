/*
 * Locates the archive by classifying the first bytes of the input. find_in_file takes a bare or
 * MacBinary form at once, refuses the other recognised forms, and tries BinHex when nothing was
 * recognised, where the head of the decoded data fork is classified in its turn. Results gather in
 * the FoundArchive that Job refers to; a failure leaves its message in the state's line and
 * returns false, with the FoundArchive perhaps partly filled. The passes share the state's head
 * and read buffer, so they must run one after another.
 */
#include "wrap/find_archive.h"

#include "wrap/archive_form.h"
#include "wrap/input_reader.h"
#include "wrap/mac_time.h"
#include "wrap/report_text.h"

namespace quillow {

namespace {

// Holds references only, for the length of one find_archive call.
struct Job {
    WrapState& state;
    FileAccess& files;
    const char* name;
    const OpenedFile& input;
    FoundArchive& found;
};

// Refusals begin here, which keeps the header's promise that the line was begun with begin_report.
TextLine& start_line(Job& job) { return begin_report(job.state.line, job.name); }

// Keeps the first bytes it is given, up to HEAD_SIZE.
class HeadSink final : public ByteSink {
public:
    explicit HeadSink(std::array<std::uint8_t, HEAD_SIZE>& head) : head_(head) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count && count_ < HEAD_SIZE; ++i) head_[count_++] = bytes[i];
    }
    // Fewer than HEAD_SIZE for short input. Head bytes past this count are not from this pass, so
    // the count must go to classify along with them.
    std::uint32_t count() const { return count_; }

private:
    std::array<std::uint8_t, HEAD_SIZE>& head_;
    std::uint32_t count_ = 0;
};

void copy4(const std::uint8_t* from, std::array<std::uint8_t, 4>& to) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
}

// Replaces info as a whole: whatever name, flags or dates were put there before are gone. The
// creator is the four bytes right after the type.
void note_macbinary(FoundArchive& found, const MacBinaryFacts& mb) {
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
        // Were available below begin, the unsigned difference would wrap to a huge number; 0 is
        // told instead.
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
    // The constant false lets take_form refuse and return in one statement.
    return false;
}

// begin and length count within whatever was classified: the file itself, or the BinHex data fork
// when the container is binhex.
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
    const char* name = file_name_of(job.name);
    FinderInfo& info = job.found.info;
    info.name_length = 0;
    // No zero is added at the end, so name_length alone says where the name stops; a 70-byte name
    // keeps its first 63 bytes.
    while (name[info.name_length] != 0 && info.name_length < subfile::NAME_SIZE) {
        info.name[info.name_length] = static_cast<std::uint8_t>(name[info.name_length]);
        ++info.name_length;
    }
}

// Finds the archive in a file that is neither bare nor MacBinary: BinHex,
// decoded as far as the first bytes of its data fork (the first walk
// checks the rest); a data fork that holds no archive is decoded whole, so
// that damage is told as such.
bool find_in_binhex(Job& job) {
    WrapState& s = job.state;
    HeadSink head(s.head);
    BinHexRun run;
    Status read = read_binhex(job.files, job.input.file, s.read_buffer, s.binhex, head, run, HEAD_SIZE);
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    // The order of these checks picks the message: with no tag the input is not BinHex at all and
    // gets the general refusal, while a tag without a readable head means a BinHex file that is
    // damaged or cut.
    if (!run.tag_found) {
        start_line(job).text("no StuffIt 1.x archive found: it is no bare archive, and no MacBinary or BinHex 4.0 "
                             "file holding one");
        return false;
    }
    if (!run.head_read) {
        append_binhex_problem(start_line(job), run);
        return false;
    }
    // Classified against the data length the BinHex header gives, as only the head has been
    // decoded so far.
    const Form inner = classify(s.head.data(), head.count(), run.facts.data_length);
    if (inner.kind != FormKind::bare && inner.kind != FormKind::macbinary) {
        HeadSink rest(s.head);
        // Without the HEAD_SIZE limit this decodes to the end. It is run for the sake of
        // run.complete: damage further on is reported in place of the refusal below. inner keeps
        // the form found from the first pass.
        read = read_binhex(job.files, job.input.file, s.read_buffer, s.binhex, rest, run);
        if (!read.ok) {
            append_file_failure(start_line(job).text("cannot read it: "), read.code);
            return false;
        }
        if (!run.complete) {
            append_binhex_problem(start_line(job), run);
            return false;
        }
    }
    FoundArchive& found = job.found;
    // Set before the refusals below, so these fields may be filled even when the result is false.
    found.container = Container::binhex;
    found.binhex = true;
    copy4(run.facts.type.data(), found.binhex_type);
    copy4(run.facts.creator.data(), found.binhex_creator);
    // These stand when the fork holds a bare archive. If it holds a MacBinary file, take_form
    // calls note_macbinary, which overwrites them and the dates.
    found.info.name_length = run.facts.name_length;
    found.info.name = run.facts.name;
    found.info.finder_flags = run.facts.finder_flags;
    dates_from_file(job);
    // Told here so the message can give the BinHex header's type and creator; the other refusals
    // go through take_form.
    if (inner.kind == FormKind::none) {
        TextLine& line = start_line(job).text("no StuffIt 1.x archive found: the data fork of this BinHex 4.0 file ");
        append_type_creator(line, run.facts.type.data(), run.facts.creator.data());
        line.text(" holds none");
        return false;
    }
    return take_form(job, inner, run.facts.data_length, " in the BinHex data fork");
}

bool find_in_file(Job& job) {
    WrapState& s = job.state;
    HeadSink head(s.head);
    const Status read = read_range(job.files, job.input.file, 0, HEAD_SIZE, s.read_buffer, head);
    if (!read.ok) {
        append_file_failure(start_line(job).text("cannot read it: "), read.code);
        return false;
    }
    const Form form = classify(s.head.data(), head.count(), job.input.size);
    // Only a file of no recognised form is tried as BinHex; a StuffIt 5 archive, say, goes on to
    // take_form and is refused there.
    if (form.kind == FormKind::none) return find_in_binhex(job);
    if (!take_form(job, form, job.input.size, "")) return false;
    // A MacBinary file has had its info filled from its header; a bare archive carries none, so
    // its path and modification time serve.
    if (form.kind == FormKind::bare) {
        name_from_path(job);
        dates_from_file(job);
    }
    return true;
}

}  // namespace

bool find_archive(WrapState& state, FileAccess& files, const char* name, const OpenedFile& input, FoundArchive& found) {
    Job job{state, files, name, input, found};
    return find_in_file(job);
}

// The two forms combine: BinHex around MacBinary names both, joined by "holding a"; BinHex around
// a bare archive names the BinHex file only; neither gives "bare archive".
void append_form(TextLine& line, const FoundArchive& found) {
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

}  // namespace quillow
