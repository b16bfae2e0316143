// The screen shown when the tail holds no command.
#pragma once

namespace quillow {

// One '$'-terminated message: a short notice, then the thirteen usage lines.
inline constexpr const char* USAGE_SCREEN =
    "Quillow lists and extracts StuffIt archives carried over as MacBinary files.\r\n"
    "It only reads the archive; you name every file it writes.\r\n"
    "\r\n"
    "Quillow is used:\r\n"
    "A> Quillow <cmd> <SIT file> [<operand>] [;<cmd> [<operand>]]   \r\n"
    "\r\n"
    "Commands:  (E)xtract ----- Extract a file or files from SIT file\r\n"
    "                           <operand> specifies which file or files \r\n"
    "           (X) ----------- Synonym for \"Extract\" \r\n"
    "           (L)ist -------- List contents of SIT file \r\n"
    "           (V)erbose ----- List contents of SIT file w/details\r\n"
    "Switches:  / (+) --------- Extracted files carry MacBinary header\r\n"
    "           / (-) --------- Do not add MacBinary header to extract(s)\r\n"
    "           / (B)oth ------ Extract both DATA and RESOURCE forks\r\n"
    "           / (D)ata ------ Extract only DATA fork\r\n"
    "           / (R)esource -- Extract only RESOURCE fork,\r\n"
    "$";

}  // namespace quillow
