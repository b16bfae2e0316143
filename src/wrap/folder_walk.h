// The entry walk of quillow-wrap: the archive's bytes in order, its header,
// then entry after entry, into folders and out again. A folder starts with
// an entry whose two method bytes are 32, whose stored lengths span its
// contents through its end entry, and ends with an entry whose method
// bytes are 33 (its lengths are leftovers and are ignored); folders nest,
// and the archive header counts the top-level entries only. quillow itself
// steps over a folder as one entry; this walk sees what is inside, checks
// every length against the bytes there are, and can hand each file entry
// to a handler (the flattening writer).
//
// The walk moves like quillow's at the top level: it always reads the first
// entry, and stops when its count of top-level entries reaches the header's
// count, compared as signed 16-bit numbers. Bytes after that are trailing.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_state.h"
#include "wrap/byte_sink.h"

namespace quillow {

// Folders deeper than this are refused: no real archive comes near it, and
// each level costs a fixed record.
inline constexpr int MAX_FOLDER_DEPTH = 32;

inline constexpr std::uint8_t FOLDER_START_METHOD = 32;
inline constexpr std::uint8_t FOLDER_END_METHOD = 33;

// plain: folder damage is noted and the walk goes on as quillow does, over
// the whole top-level folder; flatten: any damage stops the walk.
enum class WalkMode : std::uint8_t { plain, flatten };

enum class WalkProblemKind : std::uint8_t {
    none,
    // What quillow itself would stumble on: fatal in both modes.
    archive_short,      // fewer bytes than the 22 of the archive header (a: the bytes there are)
    header_cut,         // the archive ends inside the header of the entry at offset (a: its length)
    forks_past_end,     // the entry's forks end at a, past the archive's end b
    count_short,        // the header counts a entries; the archive ends after b of them, at offset
    // Folder damage.
    folder_past_end,    // the folder's length runs to a, past b (the end of the archive or of its folder)
    folder_not_closed,  // the folder's bytes end at a with no end entry
    end_without_start,  // an end entry with no folder open
    folder_length_wrong,// the folder's length says it ends at a; its end entry ends at b
    entry_past_folder,  // the entry at offset runs to a, past the end of its folder at b
    too_deep,           // a folder nested deeper than MAX_FOLDER_DEPTH
};

struct WalkProblem {
    WalkProblemKind kind = WalkProblemKind::none;
    std::uint64_t offset = 0;  // of the entry the problem is found at, from the archive's start
    std::uint64_t a = 0;       // the figures its message gives (see the kinds)
    std::uint64_t b = 0;
    std::uint8_t name_length = 0;  // the entry's name
    std::array<std::uint8_t, subfile::NAME_SIZE> name{};
};

// Entries of one view of the archive: those quillow lists in the archive as
// written, or every file entry at every depth (the flattened archive).
struct EntryTally {
    std::uint32_t files = 0;
    std::uint32_t other_method_forks = 0;          // forks with stored bytes of a method other than 0 to 3
    std::array<std::uint8_t, 32> other_methods{};  // bit m: some such fork is of method m
    std::uint32_t wrong_header_crcs = 0;
};

struct OpenFolder {
    std::uint64_t start = 0;  // offset of its start entry
    std::uint64_t end = 0;    // where its length says it ends: just past its end entry
    std::uint8_t name_length = 0;
    std::array<std::uint8_t, subfile::NAME_SIZE> name{};
};

// Told of every part of the flattened archive as the walk meets it.
class WalkHandler {
public:
    virtual void archive_header(const std::uint8_t* header) = 0;  // 22 bytes
    // A file entry's header, inside the folders given (outermost first).
    virtual void file_header(const SubfileHeader& header, const OpenFolder* folders, int depth) = 0;
    virtual void fork_bytes(const std::uint8_t* bytes, std::uint32_t count) = 0;  // of that file entry

protected:
    ~WalkHandler() = default;
};

// The walk's state record: each call of take moves it on by a run of the
// archive's bytes; walk_finish closes it at their end.
class FolderWalk final : public ByteSink {
public:
    // length: the archive's bytes in all; handler may be null.
    FolderWalk(WalkMode mode, std::uint64_t length, WalkHandler* handler)
        : mode_(mode), length_(length), handler_(handler) {}
    void take(const std::uint8_t* bytes, std::uint32_t count) override;
    // At the end of the bytes: a walk still waiting for its archive header fails.
    void finish();

    bool failed() const { return fatal_.kind != WalkProblemKind::none; }
    const WalkProblem& fatal() const { return fatal_; }                  // stops the wrap
    bool fatal_in_folders() const { return fatal_in_folders_; }          // it is folder damage (flatten mode)
    const WalkProblem& folder_damage() const { return folder_damage_; }  // plain mode: noted, walked over
    std::uint32_t listed_entries() const { return listed_entries_; }    // top-level entries, folders as one
    std::int16_t header_count() const { return header_count_; }
    const EntryTally& listed() const { return listed_; }      // the top level's file entries
    const EntryTally& all_files() const { return all_files_; }
    std::uint32_t folders() const { return folders_; }        // folders at every depth
    std::uint32_t hidden_files() const { return all_files_.files - listed_.files; }
    std::uint64_t trailing_bytes() const { return trailing_; }
    // Archive header and every file entry with its forks.
    std::uint64_t flat_length() const { return flat_length_; }

private:
    enum class Phase : std::uint8_t { archive_header, entry_header, forks, trailing, stopped };
    void begin_entry();
    void header_complete();
    void file_entry(bool crc_right);
    void entry_done();
    void top_entry_done();
    // Records a problem: fatal ones stop the walk, folder damage does in
    // flatten mode, and in plain mode sends the walk over the top-level folder.
    void fatal(WalkProblemKind kind, std::uint64_t a, std::uint64_t b);
    void damage(WalkProblemKind kind, std::uint64_t offset, const std::uint8_t* name, std::uint8_t name_length,
                std::uint64_t a, std::uint64_t b);
    void skip(std::uint64_t to);
    std::uint64_t bound() const { return depth_ > 0 ? folders_open_[depth_ - 1].end : length_; }

    WalkMode mode_;
    std::uint64_t length_;
    WalkHandler* handler_;

    Phase phase_ = Phase::archive_header;
    std::uint64_t position_ = 0;       // bytes of the archive taken so far
    std::uint32_t collected_ = 0;      // bytes of the header being read
    std::array<std::uint8_t, ARCHIVE_HEADER_SIZE> archive_header_{};
    SubfileHeader header_;             // the entry header being read, then the current entry's
    std::uint64_t entry_offset_ = 0;   // where the current entry's header starts
    std::uint64_t fork_left_ = 0;      // bytes still to pass in the forks phase
    bool forks_to_handler_ = false;    // they are a file entry's, for the handler
    std::int16_t header_count_ = 0;
    std::int32_t top_entries_ = 0;     // top-level entries handled, as quillow counts them
    int depth_ = 0;                    // folders open, 0 to MAX_FOLDER_DEPTH
    std::array<OpenFolder, MAX_FOLDER_DEPTH> folders_open_{};

    std::uint32_t listed_entries_ = 0;
    EntryTally listed_;
    EntryTally all_files_;
    std::uint32_t folders_ = 0;
    std::uint64_t trailing_ = 0;
    std::uint64_t flat_length_ = ARCHIVE_HEADER_SIZE;
    WalkProblem fatal_;
    bool fatal_in_folders_ = false;
    WalkProblem folder_damage_;
};

}  // namespace quillow
