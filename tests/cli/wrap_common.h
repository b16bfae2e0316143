// Shared pieces of the quillow-wrap tests: running it (and quillow on what
// it wrote), the MacBinary II header it must write, and the forms its
// inputs come in, made by the test builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_common.h"

namespace quillow::test {

inline const std::string WRAP_BINARY = QUILLOW_WRAP_BINARY;
inline const std::string WRAP_VERSION = QUILLOW_VERSION;

inline RunResult run_wrap(const TempDir& dir, std::vector<std::string> args,
                          std::vector<std::string> environment = {}) {
    RunOptions options;
    options.args = std::move(args);
    options.environment = std::move(environment);
    options.raw_paths = true;
    return run_program(WRAP_BINARY, dir.path(), options);
}

// The one report line of a run over one input, without its prefix.
inline std::string report_of(const std::string& input, const std::string& text) {
    return "quillow-wrap: " + input + ": " + text + "\n";
}

// CRC-16/XMODEM, bit by bit: the MacBinary II header's and BinHex's CRC.
inline std::uint16_t xmodem_crc(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

inline std::uint32_t be32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline void put_be32_at(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// What the wrapper header must carry besides SIT!/SIT! and the lengths.
struct ExpectedFinder {
    std::string name;
    std::uint16_t flags = 0;
    std::uint32_t created = 0;
    std::uint32_t modified = 0;
    Bytes rest = Bytes(7, 0);  // bytes 75 to 81: window position, folder, protected flag
};

// A MacBinary II file exactly: every byte the header's layout defines, the
// archive as the data fork, no resource fork.
inline void expect_wrapper(const Bytes& file, const Bytes& archive, const ExpectedFinder& finder) {
    // The data fork padded with zeros to a multiple of 128 bytes, as MacBinary has it.
    ASSERT_EQ(file.size(), 128 + (archive.size() + 127) / 128 * 128);
    EXPECT_TRUE(std::all_of(file.begin() + 128 + static_cast<std::ptrdiff_t>(archive.size()), file.end(),
                            [](std::uint8_t b) { return b == 0; }));
    Bytes expected(128, 0);
    expected[1] = static_cast<std::uint8_t>(finder.name.size());
    std::copy(finder.name.begin(), finder.name.end(), expected.begin() + 2);
    const std::string sit = "SIT!SIT!";
    std::copy(sit.begin(), sit.end(), expected.begin() + 65);
    expected[73] = static_cast<std::uint8_t>(finder.flags >> 8);
    std::copy(finder.rest.begin(), finder.rest.end(), expected.begin() + 75);
    put_be32_at(expected, 83, static_cast<std::uint32_t>(archive.size()));
    put_be32_at(expected, 91, finder.created);
    put_be32_at(expected, 95, finder.modified);
    expected[101] = static_cast<std::uint8_t>(finder.flags);
    expected[122] = expected[123] = 129;
    const std::uint16_t crc = xmodem_crc(expected.data(), 124);
    expected[124] = static_cast<std::uint8_t>(crc >> 8);
    expected[125] = static_cast<std::uint8_t>(crc);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), expected);
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), file.begin() + 128)) << "the data fork is not the archive";
}

// The lines quillow lists ("Name TYPE CREA r-d"), after checking that it
// opened the file and printed nothing else on the screen.
inline std::vector<std::string> quillow_names(const TempDir& dir, const std::string& name) {
    const RunResult r = run_in(dir, {"L", name});
    EXPECT_EQ(r.screen, BANNER + "Using stuffit file: C:\\" + [&] {
                  std::string upper = name;
                  for (char& c : upper)
                      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                  return upper;
              }() + " \r\n" + CLOSING);
    std::vector<std::string> names;
    const std::string& out = r.output;
    std::size_t at = HEADING.size();
    if (out.compare(0, HEADING.size(), HEADING) != 0) {
        ADD_FAILURE() << "no listing: " << out;
        return names;
    }
    while (at < out.size()) {
        const std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos) break;
        std::string name = out.substr(at, 63);
        name.erase(name.find_last_not_of(' ') + 1);
        std::string rest = end > at + 64 ? out.substr(at + 64, end - at - 64) : "";
        rest.erase(rest.find_last_not_of(' ') + 1);
        names.push_back(name + " " + rest);  // "Name TYPE CREA r-d"
        at = end + 2;
    }
    return names;
}

// A MacBinary header of any version around a data fork (and a resource
// fork, each padded to 128 bytes): version 1 leaves bytes 99 to 127 zero,
// version 2 sets the version bytes 129 and the CRC, version 3 "mBIN" too.
struct MacBinaryInput {
    int version = 2;
    std::string name = "Found.sit";
    std::string type = "SITD";
    std::string creator = "SIT!";
    std::uint16_t flags = 0x2100;
    std::uint32_t created = 0xA1B2C3D4u;
    std::uint32_t modified = 0xA1B2C3E5u;
    Bytes rest = {0x00, 0x40, 0x00, 0x50, 0x12, 0x34, 0x00};
    std::uint16_t secondary_length = 0;
};

inline Bytes pad_128(Bytes b) {
    b.resize((b.size() + 127) / 128 * 128, 0);
    return b;
}

inline Bytes make_macbinary(const MacBinaryInput& m, const Bytes& data, const Bytes& rsrc = {}) {
    Bytes h(128, 0);
    h[1] = static_cast<std::uint8_t>(m.name.size());
    std::copy(m.name.begin(), m.name.end(), h.begin() + 2);
    std::copy(m.type.begin(), m.type.end(), h.begin() + 65);
    std::copy(m.creator.begin(), m.creator.end(), h.begin() + 69);
    h[73] = static_cast<std::uint8_t>(m.flags >> 8);
    std::copy(m.rest.begin(), m.rest.end(), h.begin() + 75);
    put_be32_at(h, 83, static_cast<std::uint32_t>(data.size()));
    put_be32_at(h, 87, static_cast<std::uint32_t>(rsrc.size()));
    put_be32_at(h, 91, m.created);
    put_be32_at(h, 95, m.modified);
    if (m.version >= 2) {
        h[101] = static_cast<std::uint8_t>(m.flags);
        if (m.version == 3) {
            const std::string mbin = "mBIN";
            std::copy(mbin.begin(), mbin.end(), h.begin() + 102);
        }
        h[120] = static_cast<std::uint8_t>(m.secondary_length >> 8);
        h[121] = static_cast<std::uint8_t>(m.secondary_length);
        h[122] = m.version == 3 ? 130 : 129;
        h[123] = 129;
        const std::uint16_t crc = xmodem_crc(h.data(), 124);
        h[124] = static_cast<std::uint8_t>(crc >> 8);
        h[125] = static_cast<std::uint8_t>(crc);
    }
    Bytes out = h;
    const Bytes secondary = pad_128(Bytes(m.secondary_length, 0xEE));
    for (const Bytes& part : {secondary, pad_128(data), pad_128(rsrc)}) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline ExpectedFinder finder_of(const MacBinaryInput& m) {
    ExpectedFinder f;
    f.name = m.name;
    f.flags = m.version >= 2 ? m.flags : static_cast<std::uint16_t>(m.flags & 0xFF00);
    f.created = m.created;
    f.modified = m.modified;
    f.rest = m.rest;
    return f;
}

}  // namespace quillow::test
