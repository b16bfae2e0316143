// quillow-wrap's file access over files held in memory, for the fuzz target
// and tests that need no disk: named files, one position per open file,
// new files only, and the standard streams kept as text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "support/encoders.h"

namespace quillow::test {

class MemoryFileAccess final : public FileAccess {
public:
    std::map<std::string, Bytes> files;
    std::string standard_output;
    std::string standard_error;

    Result<OpenedFile> open_read(const char* path) override;
    Result<FileId> create_new(const char* path) override;
    Result<std::uint32_t> read(FileId file, std::uint8_t* buffer, std::uint32_t count) override;
    Status write(FileId file, const std::uint8_t* buffer, std::uint32_t count) override;
    Status seek(FileId file, std::uint64_t offset) override;
    Status close(FileId file) override;
    Status remove(const char* path) override;
    void write_standard(StandardStream stream, const char* text, std::uint32_t count) override;

    int open_files() const;

private:
    struct Open {
        std::string name;
        std::uint64_t position = 0;
        bool open = false;
    };
    Open* find(FileId file);

    std::vector<Open> open_;
};

}  // namespace quillow::test
