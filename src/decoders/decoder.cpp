/*
 * Routes each fork to the decoder for its method number. start_decoder ties the input to the
 * archive, empties its buffer and resets the chosen decoder; decode_bytes then delivers the fork
 * chunk by chunk and has to be given the same method. Between calls the place in the fork is kept
 * in DecoderState and in the archive's file position, so one state serves one fork at a time.
 */
#include "decoders/decoder.h"

#include "runtime/dos_file.h"
#include "runtime/program_codes.h"

namespace quillow {

Status start_decoder(DecoderState& state, Platform& os, Handle archive, std::uint8_t method,
                     bool trace_enabled) {
    ArchiveInput& in = state.input;
    in.os = &os;
    in.handle = archive;
    // Bytes of an earlier fork still in the buffer are never handed out: the
    // next byte comes from the archive's current position.
    in.input_count = 0;
    in.input_index = 0;
    state.trace_enabled = trace_enabled;
    switch (method) {
        case METHOD_STORED: return Status::success();
        case METHOD_RLE90: state.rle.start(); return Status::success();
        case METHOD_LZW: state.lzw.start(state.stack); return Status::success();
        // This start reads the code tree from the archive right away, so the input has to be bound
        // and emptied first.
        case METHOD_HUFFMAN: return state.huffman.start(in);
        default: return Status::failure(CODE_BAD_METHOD);
    }
}

Status decode_bytes(DecoderState& state, std::uint8_t method, std::uint8_t* buffer, std::uint16_t n) {
    ArchiveInput& in = state.input;
    switch (method) {
        case METHOD_STORED: {
            // Straight from the archive with one read, not through the buffer.
            const Result<std::uint16_t> got = dos_read(*in.os, in.handle, buffer, n);
            if (!got.ok) return got.status();
            // Running out of data is a failure here, whereas read_byte goes on handing out bytes
            // at the end of the file.
            if (got.value < n) return Status::failure(CODE_STORED_FORK_SHORT);
            return Status::success();
        }
        case METHOD_RLE90:
            if (state.literal_only) return state.rle.decode_literal(in, buffer, n);
            return state.rle.decode(in, buffer, n, state.rle_scan);
        case METHOD_LZW:
            if (state.literal_only) return state.lzw.decode_literal(in, state.stack, state.trace_enabled, buffer, n);
            return state.lzw.decode(in, state.stack, state.trace_enabled, buffer, n);
        case METHOD_HUFFMAN:
            // Both Huffman paths leave the input at the bit after the last byte delivered, and the
            // literal one drops the staged bytes, so a fork may change paths between chunks.
            if (state.literal_only) return state.huffman.decode_literal(in, buffer, n);
            return state.huffman.decode(in, buffer, n, state.huffman_form);
        default: return Status::failure(CODE_BAD_METHOD);
    }
}

}  // namespace quillow
