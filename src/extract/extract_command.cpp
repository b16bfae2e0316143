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

// The seek past an excluded fork failed: the one failure the command returns.
Status report_skip_failure(ExtractContext& ctx, ResultCode code) {
    const ExtractState& x = ctx.extract;
    print_message(ctx.os, "Error opening face file: $");
    print_text(ctx.os, x.output_path.data(), text_length(x.output_path.data()));
    print_line_end(ctx.os);
    report_error(ctx.os, code);
    print_line_end(ctx.os);
    return Status::failure(code);
}

enum class EntryOutcome { done, fork_failed, skip_failed };

// Both forks of the current entry, in archive order.
EntryOutcome extract_entry(ExtractContext& ctx, Status& failure) {
    const SubfileHeader& h = ctx.archive.subfile_header;
    if (ctx.settings.fork_choice == ForkChoice::data_only) {
        if (const Status s = skip_fork(ctx.os, ctx.archive, h.be32(subfile::RSRC_PACKED_LENGTH)); !s.ok) {
            failure = report_skip_failure(ctx, s.code);
            return EntryOutcome::skip_failed;
        }
    } else if (!extract_fork(ctx, resource_fork(h)).ok) {
        return EntryOutcome::fork_failed;
    }
    if (ctx.settings.fork_choice == ForkChoice::resource_only) {
        if (const Status s = skip_fork(ctx.os, ctx.archive, h.be32(subfile::DATA_PACKED_LENGTH)); !s.ok) {
            failure = report_skip_failure(ctx, s.code);
            return EntryOutcome::skip_failed;
        }
    } else if (!extract_fork(ctx, data_fork(h)).ok) {
        return EntryOutcome::fork_failed;
    }
    return EntryOutcome::done;
}

}  // namespace

bool find_entry(Platform& os, ArchiveState& archive, std::uint8_t* operand, std::int16_t n) {
    upper_case(operand, n);
    start_walk(os, archive);
    do {
        if (!read_subfile_header(os, archive).ok) return false;
        if (n == 0) return true;
        SubfileHeader& h = archive.subfile_header;
        const std::int16_t m = trimmed_length(h.name(), h.name_in_use(), BLANK);
        upper_case(h.name(), m);
        if (m == n && compare_bytes(h.name(), operand, n)) return true;
        if (!skip_forks(os, archive).ok) return false;
    } while (more_entries(archive));
    return false;
}

Status extract_command(ExtractContext& ctx, TailCursor& cursor) {
    ExtractState& x = ctx.extract;
    x.extract_all = 0;
    if (!read_extract_operand(cursor, x.extract_operand.data())) {
        fill_bytes(x.extract_operand.data(), OPERAND_FIELD, BLANK);
        x.extract_all = 0xFF;
    }
    const std::int16_t n = trimmed_length(x.extract_operand.data(), OPERAND_FIELD, BLANK);
    if (!find_entry(ctx.os, ctx.archive, x.extract_operand.data(), n)) {
        print_message(ctx.os, "\r\nSubfile name: $");
        print_text(ctx.os, x.extract_operand.data(), OPERAND_FIELD);
        print_message(ctx.os, "\r\nID not in library - command skipped\r\n$");
        return Status::success();
    }
    for (;;) {
        Status failure;
        switch (extract_entry(ctx, failure)) {
            case EntryOutcome::skip_failed: return failure;
            case EntryOutcome::fork_failed: return Status::success();
            case EntryOutcome::done: break;
        }
        if (x.extract_all == 0) return Status::success();
        if (!more_entries(ctx.archive)) return Status::success();
        if (!read_subfile_header(ctx.os, ctx.archive).ok) return Status::success();
    }
}

}  // namespace quillow
