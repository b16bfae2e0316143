// The program's fixed screen texts that tests expect again and again: the
// banner and closing notice around every run, and the prompt for an output
// name with what follows it.
#pragma once

#include <string>

namespace quillow::test {

inline const std::string BANNER = "Quillow Rel 1.0\r\n";
inline const std::string CLOSING = "\r\nQuillow done.\r\n";
inline const std::string PROMPT = "Enter the file name to be written (or <cr> to skip): ";
inline const std::string WRITTEN = "File written\r\n";
inline const std::string RETRY = "\r\nInvalid File name - try again\r\n";

// The announcement of a fork and the prompt for its output name.
inline std::string rsrc_prompt(const std::string& name) { return "Extracting resource fork of: " + name + "\r\n" + PROMPT; }
inline std::string data_prompt(const std::string& name) { return "Extracting data fork of: " + name + "\r\n" + PROMPT; }

}  // namespace quillow::test
