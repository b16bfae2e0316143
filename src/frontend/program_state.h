// The one record of the run: settings, the command being read, and the
// records each subsystem owns. The program holds exactly one instance.
#pragma once

#include <cstdint>

#include "archive/archive_state.h"
#include "decoders/decoder.h"
#include "extract/extract_state.h"
#include "extract/settings.h"
#include "listing/listing.h"

namespace quillow {

// Positions in the command letters "EXLV".
enum class Command : std::uint8_t { extract = 0, extract_synonym = 1, list = 2, verbose = 3 };

struct ProgramState {
    Settings settings;
    std::uint8_t command_seen = 0;          // FFh once any command letter was read
    Command command_index = Command::extract;
    ArchiveState archive;
    ListingState listing;
    ExtractState extract;
    DecoderState decoders;
};

}  // namespace quillow
