#include "extract/extract_fork.h"

#include "archive/crc16.h"
#include "extract/macbinary_output.h"
#include "extract/output_prompt.h"
#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

// The one report of every failure of a fork; an output file still open is
// closed and keeps what was written.
Status fail_fork(ExtractContext& ctx, ResultCode code) {
    ExtractState& x = ctx.extract;
    report_file_error(ctx.os, "Error writing face file: $", x.output_path.data(), code);
    if (x.output_open) {
        // The fork has failed already; a failed close of its file adds nothing to report.
        (void)dos_close(ctx.os, x.output_handle);
        x.output_open = false;
    }
    return Status::failure(code);
}

}  // namespace

Status expand_fork(ExtractContext& ctx, std::uint8_t method, std::uint32_t expanded_length) {
    ExtractState& x = ctx.extract;
    if (const Status started = start_decoder(ctx.decoders, ctx.os, ctx.archive.archive_handle, method,
                                             ctx.settings.trace_enabled != FLAG_OFF);
        !started.ok)
        return started;
    std::uint32_t remaining = expanded_length;
    while (remaining != 0) {
        const std::uint16_t n = remaining >= CHUNK_SIZE ? CHUNK_SIZE : static_cast<std::uint16_t>(remaining);
        if (const Status decoded = decode_bytes(ctx.decoders, method, x.chunk_buffer.data(), n); !decoded.ok)
            return decoded;
        x.fork_crc.update(x.chunk_buffer.data(), n);
        if (const Status written = dos_write(ctx.os, x.output_handle, x.chunk_buffer.data(), n); !written.ok)
            return written;
        remaining -= n;
    }
    return Status::success();
}

void check_fork_crc(ExtractContext& ctx, std::uint16_t stored_crc) {
    if (ctx.extract.fork_crc.value() != stored_crc)
        print_message(ctx.os, "Warning: Subfile contentual CRC does not match computed CRC.\r\n$");
}

Status extract_fork(ExtractContext& ctx, const ForkSpec& fork_spec) {
    ExtractState& x = ctx.extract;
    x.fork_start = dos_tell_or_zero(ctx.os, ctx.archive.archive_handle);
    if (fork_spec.stored_length != 0) {
        const Status prompted = prompt_output_file(ctx.os, ctx.archive.subfile_header, x, fork_spec.announcement);
        if (!prompted.ok && prompted.code != CODE_SKIPPED) return fail_fork(ctx, prompted.code);
        if (prompted.ok) {
            if (const Status header = write_macbinary_header(ctx.os, ctx.settings, ctx.archive, x.output_handle);
                !header.ok)
                return fail_fork(ctx, header.code);
            x.fork_crc.start();
            if (const Status expanded = expand_fork(ctx, fork_spec.method, fork_spec.expanded_length); !expanded.ok)
                return fail_fork(ctx, expanded.code);
            check_fork_crc(ctx, fork_spec.stored_crc);
            // The close is examined: the host may write the file's last
            // bytes out only here, so a failure it meets is this fork's.
            const Status closed = dos_close(ctx.os, x.output_handle);
            x.output_open = false;
            if (!closed.ok) return fail_fork(ctx, closed.code);
            print_message(ctx.os, "File written\r\n$");
        }
    }
    // Compressed forks read ahead: put the archive right behind this fork.
    if (const Result<std::uint32_t> moved = dos_seek(ctx.os, ctx.archive.archive_handle, x.fork_start + fork_spec.stored_length);
        !moved.ok)
        return fail_fork(ctx, moved.code);
    return Status::success();
}

}  // namespace quillow
