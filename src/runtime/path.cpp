#include "runtime/path.h"

#include "runtime/format.h"

namespace quillow {

namespace {

constexpr int PATH_TEXT_MAX = PATH_FIELD - 1;  // bytes before the NUL
constexpr int DIRECTORY_MAX = 64;              // what function 47h may write, NUL included

bool is_end_of_name(std::uint8_t c) { return c <= BLANK || c >= 0x80; }

}  // namespace

void complete_path(Platform& os, const std::uint8_t* source, int source_size, std::uint8_t* destination) {
    int in = 0;
    while (in < source_size && source[in] == BLANK) ++in;

    int out = 0;
    if (in + 1 < source_size && source[in + 1] == ':') {
        // A drive given: taken as typed, no directory inserted.
        destination[out++] = source[in];
        destination[out++] = ':';
        in += 2;
    } else {
        const std::uint8_t drive = os.current_drive();
        destination[out++] = static_cast<std::uint8_t>('A' + drive);
        destination[out++] = ':';
        if (in >= source_size || source[in] != '\\') destination[out++] = '\\';

        // The first byte that is not an end-of-name byte decides whether the
        // name starts at the root. A name of end-of-name bytes only (blanks,
        // say) is taken as relative: it names the current directory itself.
        int look = in;
        while (look < source_size && is_end_of_name(source[look])) ++look;
        const bool from_root = look < source_size && source[look] == '\\';
        if (!from_root) {
            std::uint8_t directory[DIRECTORY_MAX] = {};
            if (os.current_directory(static_cast<std::uint8_t>(drive + 1), directory)) {
                int length = 0;
                while (length < DIRECTORY_MAX - 1 && directory[length] != 0) ++length;
                if (!(length == 1 && directory[0] == '\\')) {
                    for (int i = 0; i < length; ++i) destination[out++] = directory[i];
                }
            }
            if (destination[out - 1] != '\\') destination[out++] = '\\';
        }
    }

    while (in < source_size && out < PATH_TEXT_MAX) {
        const std::uint8_t c = source[in++];
        destination[out++] = c;
        if (is_end_of_name(c)) break;
    }
    destination[out] = 0;
}

}  // namespace quillow
