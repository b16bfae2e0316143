/*
 * Parses an archive from runs of bytes of whatever size, as a state machine: take gathers headers
 * across calls and passes fork bytes, and each finished piece chooses the next phase.
 * header_complete sorts an entry into folder start, folder end or file, and entry_done leads to
 * the next entry, in the same folder or at the top level. Problems go to fatal, which stops the
 * walk, or to damage, which stops it or skips the rest of the top-level folder, depending on the
 * mode. finish belongs after the last run.
 */
#include "wrap/folder_walk.h"

#include "archive/crc16.h"
#include "runtime/format.h"

namespace quillow {

namespace {

constexpr std::uint8_t LAST_EXPANDED_METHOD = 3;

void count_fork(EntryTally& tally, std::uint8_t method, std::uint32_t stored) {
    if (method <= LAST_EXPANDED_METHOD || stored == 0) return;
    ++tally.other_method_forks;
    // One bit per method: method 13 sets bit 5 of byte 1. The highest, 255, lands in byte 31, the
    // last.
    tally.other_methods[method >> 3] = static_cast<std::uint8_t>(tally.other_methods[method >> 3] | (1u << (method & 7)));
}

void count_file(EntryTally& tally, const SubfileHeader& h, bool crc_right) {
    ++tally.files;
    count_fork(tally, h.bytes[subfile::RSRC_METHOD], h.be32(subfile::RSRC_PACKED_LENGTH));
    count_fork(tally, h.bytes[subfile::DATA_METHOD], h.be32(subfile::DATA_PACKED_LENGTH));
    if (!crc_right) ++tally.wrong_header_crcs;
}

// Both stored lengths, as quillow steps over them (never more than 2^33).
std::uint64_t stored_forks(const SubfileHeader& h) {
    return std::uint64_t{h.be32(subfile::RSRC_PACKED_LENGTH)} + h.be32(subfile::DATA_PACKED_LENGTH);
}

}  // namespace

void FolderWalk::fatal(WalkProblemKind kind, std::uint64_t a, std::uint64_t b) {
    fatal_.kind = kind;
    fatal_.offset = entry_offset_;
    fatal_.a = a;
    fatal_.b = b;
    fatal_.name_length = 0;
    // Only in this state does header_ hold the whole of the failing entry; otherwise it may be
    // empty, partial or the previous entry's. The test must come before phase_ becomes stopped.
    if (phase_ == Phase::entry_header && collected_ == SUBFILE_HEADER_SIZE) {
        fatal_.name_length = static_cast<std::uint8_t>(header_.name_in_use());
        for (int i = 0; i < fatal_.name_length; ++i) fatal_.name[i] = header_.name()[i];
    }
    phase_ = Phase::stopped;
}

void FolderWalk::damage(WalkProblemKind kind, std::uint64_t offset, const std::uint8_t* name,
                        std::uint8_t name_length, std::uint64_t a, std::uint64_t b) {
    WalkProblem problem;
    problem.kind = kind;
    problem.offset = offset;
    problem.a = a;
    problem.b = b;
    problem.name_length = name_length;
    for (int i = 0; i < name_length; ++i) problem.name[i] = name[i];
    if (mode_ == WalkMode::flatten) {
        fatal_ = problem;
        fatal_in_folders_ = true;
        phase_ = Phase::stopped;
        return;
    }
    // The first damage is kept and later ones do not replace it. Files counted before the damage
    // stay in all_files_.
    if (folder_damage_.kind == WalkProblemKind::none) folder_damage_ = problem;
    // On as quillow goes: past the whole top-level folder, whose length was
    // checked against the archive when it opened.
    const std::uint64_t to = folders_open_[0].end;
    // Closing every folder first makes the end of the skip count as one finished top-level entry.
    depth_ = 0;
    skip(to);
}

void FolderWalk::skip(std::uint64_t to) {
    forks_to_handler_ = false;
    // Cannot wrap: entries are checked against bound() and each folder's end against its parent's,
    // so position_ is never past to.
    fork_left_ = to - position_;
    phase_ = Phase::forks;
    // take acts only while it has bytes, so an empty stretch at the archive's end would otherwise
    // never be closed.
    if (fork_left_ == 0) entry_done();
}

// Checks that a whole header fits before any of it is gathered, so a header never straddles the
// end of its folder or of the archive.
void FolderWalk::begin_entry() {
    entry_offset_ = position_;
    collected_ = 0;
    const std::uint64_t end = bound();
    if (depth_ > 0) {
        const OpenFolder& folder = folders_open_[depth_ - 1];
        if (position_ == end) {
            // damage may run on through skip and entry_done into another begin_entry, which sets
            // the phase for the next entry. Nothing but a return may follow it, here and at its
            // other calls.
            damage(WalkProblemKind::folder_not_closed, folder.start, folder.name.data(), folder.name_length, end, 0);
        } else if (position_ + SUBFILE_HEADER_SIZE > end) {
            damage(WalkProblemKind::entry_past_folder, position_, nullptr, 0, position_ + SUBFILE_HEADER_SIZE, end);
        } else {
            phase_ = Phase::entry_header;
        }
        return;
    }
    if (position_ == length_) {
        // The count is compared as signed but told as unsigned: a stored 65535 is -1 to the walk
        // and 65535 in the message.
        fatal(WalkProblemKind::count_short, static_cast<std::uint16_t>(header_count_), listed_entries_);
    } else if (position_ + SUBFILE_HEADER_SIZE > length_) {
        fatal(WalkProblemKind::header_cut, length_, 0);
    } else {
        phase_ = Phase::entry_header;
    }
}

void FolderWalk::entry_done() {
    if (depth_ > 0) {
        begin_entry();
    } else {
        top_entry_done();
    }
}

void FolderWalk::top_entry_done() {
    ++listed_entries_;
    ++top_entries_;
    // The counter is raised before the comparison, so a header count of 0 or -1 still lets one
    // entry through: 1 < 0 is false, and the rest is trailing.
    if (top_entries_ < header_count_) {
        begin_entry();
    } else {
        phase_ = Phase::trailing;
    }
}

void FolderWalk::file_entry(bool crc_right) {
    const std::uint64_t end = position_ + stored_forks(header_);
    // Checked before anything is counted or handed on, so an entry that does not fit reaches
    // neither the tallies nor the handler.
    if (end > bound()) {
        if (depth_ == 0) {
            fatal(WalkProblemKind::forks_past_end, end, length_);
        } else {
            damage(WalkProblemKind::entry_past_folder, entry_offset_, header_.name(),
                   static_cast<std::uint8_t>(header_.name_in_use()), end, bound());
        }
        return;
    }
    count_file(all_files_, header_, crc_right);
    if (depth_ == 0) count_file(listed_, header_, crc_right);
    flat_length_ += SUBFILE_HEADER_SIZE + stored_forks(header_);
    if (handler_ != nullptr) handler_->file_header(header_, folders_open_.data(), depth_);
    forks_to_handler_ = handler_ != nullptr;
    fork_left_ = end - position_;
    phase_ = Phase::forks;
    if (fork_left_ == 0) entry_done();
}

void FolderWalk::header_complete() {
    const std::uint8_t* h = header_.bytes.data();
    // A wrong CRC does not stop the walk; it is only tallied, and for file entries alone.
    const bool crc_right = crc16_update(0, h, subfile::HEADER_CRC) == header_.be16(subfile::HEADER_CRC);
    const std::uint8_t rsrc_method = h[subfile::RSRC_METHOD];
    const std::uint8_t data_method = h[subfile::DATA_METHOD];
    const auto name_length = static_cast<std::uint8_t>(header_.name_in_use());

    // Both method bytes must agree. An entry with the folder value in just one of them is treated
    // as a file.
    if (rsrc_method == FOLDER_START_METHOD && data_method == FOLDER_START_METHOD) {
        const std::uint64_t end = position_ + stored_forks(header_);
        // A top-level folder running past the archive is fatal in both modes, since skipping it
        // would need bytes that are not there. The next check therefore concerns nested folders
        // only.
        if (depth_ == 0 && end > length_) {
            fatal(WalkProblemKind::folder_past_end, end, length_);
            return;
        }
        if (end > bound()) {
            damage(WalkProblemKind::folder_past_end, entry_offset_, header_.name(), name_length, end, bound());
            return;
        }
        if (depth_ == MAX_FOLDER_DEPTH) {
            damage(WalkProblemKind::too_deep, entry_offset_, header_.name(), name_length, MAX_FOLDER_DEPTH, 0);
            return;
        }
        OpenFolder& folder = folders_open_[depth_++];
        folder.start = entry_offset_;
        folder.end = end;
        folder.name_length = name_length;
        for (int i = 0; i < name_length; ++i) folder.name[i] = header_.name()[i];
        ++folders_;
        // The folder is not counted as an entry yet; that happens when it is closed or skipped.
        begin_entry();
        return;
    }
    if (rsrc_method == FOLDER_END_METHOD && data_method == FOLDER_END_METHOD) {
        if (depth_ == 0) {
            if (mode_ == WalkMode::flatten) {
                damage(WalkProblemKind::end_without_start, entry_offset_, header_.name(), name_length, 0, 0);
                return;
            }
            // Noted; quillow lists it as an entry and steps over its lengths.
            if (folder_damage_.kind == WalkProblemKind::none) {
                folder_damage_.kind = WalkProblemKind::end_without_start;
                folder_damage_.offset = entry_offset_;
                folder_damage_.name_length = name_length;
                for (int i = 0; i < name_length; ++i) folder_damage_.name[i] = header_.name()[i];
            }
            const std::uint64_t end = position_ + stored_forks(header_);
            if (end > length_) {
                fatal(WalkProblemKind::forks_past_end, end, length_);
                return;
            }
            skip(end);
            return;
        }
        const OpenFolder& folder = folders_open_[depth_ - 1];
        // position_ is now just past the end entry's header, which begin_entry made sure fits. A
        // mismatch thus means the folder's length is too long: it says 1000, say, and the end
        // entry ends at 900.
        if (position_ != folder.end) {
            damage(WalkProblemKind::folder_length_wrong, folder.start, folder.name.data(), folder.name_length,
                   folder.end, position_);
            return;
        }
        // Lowered first, so that entry_done goes on in the parent folder, or counts a top-level
        // entry when this was the outermost.
        --depth_;
        entry_done();
        return;
    }
    file_entry(crc_right);
}

void FolderWalk::take(const std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0) {
        std::uint32_t used = 0;
        switch (phase_) {
        case Phase::archive_header: {
            const std::uint32_t want = ARCHIVE_HEADER_SIZE - collected_;
            used = count < want ? count : want;
            for (std::uint32_t i = 0; i < used; ++i) archive_header_[collected_ + i] = bytes[i];
            collected_ += used;
            position_ += used;
            if (collected_ == ARCHIVE_HEADER_SIZE) {
                header_count_ = static_cast<std::int16_t>(read_be16(archive_header_.data() + archive_header::FILE_COUNT));
                if (handler_ != nullptr) handler_->archive_header(archive_header_.data());
                begin_entry();
            }
            break;
        }
        case Phase::entry_header: {
            const std::uint32_t want = SUBFILE_HEADER_SIZE - collected_;
            used = count < want ? count : want;
            for (std::uint32_t i = 0; i < used; ++i) header_.bytes[collected_ + i] = bytes[i];
            collected_ += used;
            position_ += used;
            if (collected_ == SUBFILE_HEADER_SIZE) header_complete();
            break;
        }
        case Phase::forks: {
            // The cast loses nothing: it is reached only when fork_left_ is no greater than the
            // 32-bit count.
            used = count < fork_left_ ? count : static_cast<std::uint32_t>(fork_left_);
            // True only after file_entry found a handler, so no null test is needed; skipped bytes
            // pass with it false.
            if (forks_to_handler_) handler_->fork_bytes(bytes, used);
            fork_left_ -= used;
            position_ += used;
            if (fork_left_ == 0) entry_done();
            break;
        }
        case Phase::trailing:
            used = count;
            trailing_ += used;
            position_ += used;
            break;
        case Phase::stopped:
            return;
        }
        bytes += used;
        count -= used;
    }
}

void FolderWalk::finish() {
    // Later shortfalls are caught by the checks against length_, provided that take was given
    // length_ bytes in all.
    if (phase_ == Phase::archive_header) fatal(WalkProblemKind::archive_short, position_, 0);
}

}  // namespace quillow
