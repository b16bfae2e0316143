// One fork into one output file: prompt, header, expansion in chunks of at
// most 512 bytes with the running CRC, and the archive put back exactly
// behind the fork's stored data.
#pragma once

#include "archive/archive_state.h"
#include "decoders/decoder.h"
#include "extract/extract_state.h"
#include "extract/settings.h"
#include "platform/platform.h"

namespace quillow {

struct ExtractContext {
    Platform& os;
    ArchiveState& archive;
    ExtractState& extract;
    DecoderState& decoders;
    const Settings& settings;
};

// Success: written, skipped at the prompt, or no stored data. Failure: reported.
Status extract_fork(ExtractContext& ctx, const ForkSpec& fork_spec);
Status expand_fork(ExtractContext& ctx, std::uint8_t method, std::uint32_t expanded_length);
void check_fork_crc(ExtractContext& ctx, std::uint16_t stored_crc);

}  // namespace quillow
