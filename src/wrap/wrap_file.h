// One input of quillow-wrap, from its opening to its report line: find the
// archive it holds, walk it, and write it as a MacBinary II file of type
// and creator SIT!, a new file that never replaces one.
#pragma once

#include "platform/file_access.h"
#include "wrap/wrap_state.h"

namespace quillow {

struct WrapRequest {
    const char* input = nullptr;   // as typed
    const char* output = nullptr;  // null: the input's name with ".SIT" after it
    bool flatten = false;          // the files of folders brought to the top level
};

// Prints the input's report line on standard error; false when the input
// was refused (and nothing is left written).
bool wrap_file(WrapState& state, FileAccess& files, const WrapRequest& request);

}  // namespace quillow
