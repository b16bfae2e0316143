// The name a file inside folders gets in the flattened archive: its folder
// path joined by '/', then its own name, cut at the front of the path to
// the 63 bytes of the name field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wrap/flat_writer.h"

namespace quillow::test {
namespace {

// Lays the path out as flat_name takes it, outermost folder first, and returns the n bytes it
// reports. Lengths are narrowed to one byte, so no path part or own name may exceed 255 bytes; the
// rows below use at most 63.
std::string flat(const std::vector<std::string>& path, const std::string& own) {
    std::vector<OpenFolder> folders(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        folders[i].name_length = static_cast<std::uint8_t>(path[i].size());
        std::copy(path[i].begin(), path[i].end(), folders[i].name.begin());
    }
    std::uint8_t field[63];
    // Filled with a non-zero byte first, so that a byte flat_name leaves unwritten after the name
    // fails the zero check below.
    std::fill(std::begin(field), std::end(field), 0xEE);
    const std::uint8_t n = flat_name(folders.data(), static_cast<int>(folders.size()),
                                     reinterpret_cast<const std::uint8_t*>(own.data()),
                                     static_cast<std::uint8_t>(own.size()), field);
    // A name of 63 bytes leaves nothing to check here. A failure does not end the helper, so the
    // caller still compares the name.
    for (int i = n; i < 63; ++i) EXPECT_EQ(field[i], 0) << "the field after the name is zero";
    return std::string(field, field + n);
}

TEST(FlatName, PathThenOwnNameCutAtThePathsFront) {
    const std::string forty(40, 'p');
    const std::string thirty(30, 'o');
    struct Row {
        std::vector<std::string> path;
        std::string own;
        std::string name;
        const char* shows;
    };
    // The cut counts bytes, not whole folders: "Top/", 40 p's, "/" and 30 o's make 75 bytes, 12
    // too many, so the 4 of "Top/" and 8 p's go, leaving 32 + 1 + 30 = 63.
    const std::vector<Row> rows = {
        {{"Folder"}, "File", "Folder/File", "one folder"},
        {{"A", "B", "C"}, "d", "A/B/C/d", "nested folders, outermost first"},
        {{""}, "file", "/file", "a folder without a name keeps its separator"},
        {{std::string(20, 'a')}, std::string(42, 'n'), std::string(20, 'a') + "/" + std::string(42, 'n'), "63 bytes in all: whole"},
        {{"Top", forty}, thirty, forty.substr(8) + "/" + thirty, "too long: the path's front goes, nearest folder and own name stay"},
        {{"Top"}, std::string(63, 'n'), std::string(63, 'n'), "a 63-byte own name: no room for the path"},
        {{"Top"}, std::string(62, 'n'), std::string(1, '/') + std::string(62, 'n'), "room for the separator alone"},
        {std::vector<std::string>(32, std::string(63, 'f')), "x", std::string(61, 'f') + "/x", "the deepest, longest path"},
    };
    for (const Row& row : rows) EXPECT_EQ(flat(row.path, row.own), row.name) << row.shows;
}

}  // namespace
}  // namespace quillow::test
