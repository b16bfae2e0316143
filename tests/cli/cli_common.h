// Shared pieces of the command-line tests: the binary, the fixed screen
// texts, listing lines, and archives written into a temporary drive C:.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/run_program.h"
#include "support/screen_text.h"

namespace quillow::test {

inline const std::string BINARY = QUILLOW_BINARY;
inline const std::string TEST_DATA = QUILLOW_SOURCE_DIR "/tests/data/";

inline const std::string PARAMETER_ERROR = "... Parameter error\r\n";
inline const std::string SYNTAX_ERROR = "... File name syntax error\r\n";
inline const std::string INVALID_SWITCH = "Invalid switch.  Switches are: /+, /-, /R, /D, and /B.\r\n";
// "Name" and 60 blanks make 64 columns, the same as 63 dashes and the blank after them, so Type
// starts above its own dashes.
inline const std::string HEADING =
    "\r\nName" + std::string(60, ' ') + "Type Crea Cmpr\r\n" + std::string(63, '-') + " ---- ---- ----\r\n";

// The screen of a run between banner and closing notice; fails the test
// when either is missing.
inline std::string screen_body(const RunResult& r) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    const std::string& s = r.screen;
    // The size test comes first: without it a screen shorter than CLOSING would make the unsigned
    // subtraction wrap to a huge position.
    if (s.size() < BANNER.size() + CLOSING.size() || s.compare(0, BANNER.size(), BANNER) != 0 ||
        s.compare(s.size() - CLOSING.size(), CLOSING.size(), CLOSING) != 0) {
        ADD_FAILURE() << "screen lacks banner or closing notice:\n" << s;
        // The whole screen goes back, so the caller's own comparison shows the text too.
        return s;
    }
    return s.substr(BANNER.size(), s.size() - BANNER.size() - CLOSING.size());
}

inline std::string tail_error(const std::string& rest, const std::string& message) {
    return "\r\n" + rest + "\r\n" + message;
}

// The name fills 63 columns: "ReadMe" gets 57 blanks, and a longer name would be cut by resize.
inline std::string brief_line(const std::string& name, const std::string& type, const std::string& creator,
                              char rsrc_method, char data_method) {
    std::string line = name;
    line.resize(63, ' ');
    return line + " " + type + " " + creator + " " + rsrc_method + "-" + data_method + "  \r\n";
}

inline std::string using_line(const std::string& path) { return "Using stuffit file: " + path + "\r\n"; }

inline RunResult run_in(const TempDir& dir, std::vector<std::string> args, const std::string& input = "") {
    RunOptions options;
    options.args = std::move(args);
    options.input = input;
    return run_program(BINARY, dir.path(), options);
}

// A file that cannot be opened gives the same empty result as a file of length 0; a test that must
// tell them apart checks for existence as well.
inline Bytes read_bytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes b;
    if (!f) return b;
    // An int, not a byte, so that a 0xFF in the file differs from EOF and does not end the loop
    // early.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return b;
}

inline std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace quillow::test
