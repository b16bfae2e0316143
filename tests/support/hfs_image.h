// Debian's hfsutils as an independent encoder and decoder of the forms
// quillow-wrap reads: an HFS image file in a test's directory, files
// copied in raw, as MacBinary or as BinHex, given a type and creator, and
// copied out in any of these forms. Tests skip (with the reason) where
// hfsutils is not installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/encoders.h"
#include "support/temp_dir.h"

namespace quillow::test {

// The reason hfsutils cannot be used here, or nothing when it can.
std::optional<std::string> hfsutils_missing();

enum class HfsForm { raw, macbinary, binhex };

class HfsImage {
public:
    // Formats an image of the given size in dir (its own HOME for hfsutils'
    // state, so tests run side by side).
    explicit HfsImage(const TempDir& dir, std::size_t kilobytes = 2048);
    // Copies a host file of dir in under name, in the given form.
    void put(const std::string& host_name, const std::string& name, HfsForm form);
    // A file of dir holding bytes, copied in as its data fork.
    void put_data_fork(const std::string& name, const Bytes& data);
    void set_type(const std::string& name, const std::string& type, const std::string& creator);
    // Copies name out into a host file of dir, in the given form.
    void get(const std::string& name, const std::string& host_name, HfsForm form);
    // "TYPE/CREA" and the two fork lengths, as hls -l shows them.
    std::string listing(const std::string& name);

private:
    void run(const std::string& tool, std::vector<std::string> args, std::string* output = nullptr);

    const TempDir& dir_;
    std::string image_;
};

}  // namespace quillow::test
