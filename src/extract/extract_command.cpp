/*
 * Turns one operand into output files: it finds the entry the operand names and handles its
 * resource fork, then its data fork, each either extracted or seeked past. With no operand it goes
 * on from the first entry through the rest of the archive. Entry data comes from the one subfile
 * header in ArchiveState, which the next header read replaces, and each successful fork step
 * leaves the archive right behind that fork, where the next step begins.
 */
#include "extract/extract_command.h"

#include "archive/entry_walk.h"
#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"

namespace quillow {

namespace {

ForkSpec resource_fork(const SubfileHeader& h) {
    return {h.bytes[subfile::RSRC_METHOD], h.be32(subfile::RSRC_LENGTH), h.be32(subfile::RSRC_PACKED_LENGTH),
            h.be16(subfile::RSRC_CRC), "Extracting resource fork of: $"};
}

ForkSpec data_fork(const SubfileHeader& h) {
    return {h.bytes[subfile::DATA_METHOD], h.be32(subfile::DATA_LENGTH), h.be32(subfile::DATA_PACKED_LENGTH),
            h.be16(subfile::DATA_CRC), "Extracting data fork of: $"};
}

// The two failures end differently: after fork_failed, already reported, the command still returns
// success and later operands run; skip_failed is returned and ends the run.
enum class EntryOutcome { done, fork_failed, skip_failed };

// One fork of the current entry: extracted, or passed over by a seek when
// the fork setting leaves it out.
EntryOutcome handle_fork(ExtractContext& ctx, const ForkSpec& fork_spec, ForkChoice excluded_by, Status& failure) {
    if (ctx.settings.fork_choice != excluded_by)
        return extract_fork(ctx, fork_spec).ok ? EntryOutcome::done : EntryOutcome::fork_failed;
    if (const Status s = skip_fork(ctx.os, ctx.archive, fork_spec.stored_length); !s.ok) {
        // The one failure the command returns.
        report_file_error(ctx.os, "Error opening face file: $", ctx.extract.output_path.data(), s.code);
        failure = s;
        return EntryOutcome::skip_failed;
    }
    return EntryOutcome::done;
}

// Both forks of the current entry, in archive order.
EntryOutcome extract_entry(ExtractContext& ctx, Status& failure) {
    const SubfileHeader& h = ctx.archive.subfile_header;
    const EntryOutcome rsrc = handle_fork(ctx, resource_fork(h), ForkChoice::data_only, failure);
    // A failed extract_fork may return before its closing seek, so the archive need not stand at
    // the data fork.
    if (rsrc != EntryOutcome::done) return rsrc;
    return handle_fork(ctx, data_fork(h), ForkChoice::resource_only, failure);
}

}  // namespace

// Each search restarts the walk, so operands may come in any order.
bool find_entry(Platform& os, ArchiveState& archive, std::uint8_t* operand, std::int16_t n) {
    upper_case(operand, n);
    start_walk(os, archive);
    do {
        if (!read_subfile_header(os, archive).ok) return false;
        if (n == 0) return true;
        SubfileHeader& h = archive.subfile_header;
        const std::int16_t m = trimmed_length(h.name(), h.name_in_use(), BLANK);
        upper_case(h.name(), m);
        // Both lengths are compared first, so AB does not match ABC.
        if (m == n && compare_bytes(h.name(), operand, n)) return true;
        if (!skip_forks(os, archive).ok) return false;
    } while (more_entries(archive));
    return false;
}

Status extract_command(ExtractContext& ctx, TailCursor& cursor) {
    ExtractState& x = ctx.extract;
    x.extract_all = 0;
    if (!read_extract_operand(cursor, x.extract_operand.data())) {
        // An all-blank operand trims to n = 0, which find_entry answers with the first entry.
        fill_bytes(x.extract_operand.data(), OPERAND_FIELD, BLANK);
        x.extract_all = 0xFF;
    }
    const std::int16_t n = trimmed_length(x.extract_operand.data(), OPERAND_FIELD, BLANK);
    if (!find_entry(ctx.os, ctx.archive, x.extract_operand.data(), n)) {
        print_message(ctx.os, "\r\nSubfile name: $");
        print_text(ctx.os, x.extract_operand.data(), OPERAND_FIELD);
        print_message(ctx.os, "\r\nID not in library - command skipped\r\n$");
        // An unknown name counts as success, so dispatch_command goes on to the next operand.
        return Status::success();
    }
    for (;;) {
        Status failure;
        switch (extract_entry(ctx, failure)) {
            case EntryOutcome::skip_failed: return failure;
            case EntryOutcome::fork_failed: return Status::success();
            case EntryOutcome::done: break;
        }
        // A named operand takes one entry, even if a later one has the same name.
        if (x.extract_all == 0) return Status::success();
        if (!more_entries(ctx.archive)) return Status::success();
        if (!read_subfile_header(ctx.os, ctx.archive).ok) return Status::success();
    }
}

}  // namespace quillow
