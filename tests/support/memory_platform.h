// An in-memory Platform for unit tests and fuzz targets: a few named files,
// standard output and the screen captured as text, standard input fed from
// scripted lines, and faults that can be injected into reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/encoders.h"

namespace quillow::test {

class MemoryPlatform final : public Platform {
public:
    // Handles of opened files start here (0 to 4 are DOS's standard handles).
    static constexpr Handle FIRST_FILE_HANDLE = 5;
    // DOS's default limit of 20 handles per program.
    static constexpr std::size_t MAX_OPEN_FILES = 15;
    // Longest tail kept, as on the host: the tail cursor's signed 16-bit count.
    static constexpr std::size_t MAX_TAIL = 32767;

    // Files are named as DOS would ("ARCHIVE.SIT"); a path matches a name
    // ignoring case, after a leading "C:\" and trailing blanks are dropped.
    void add_file(const std::string& name, Bytes contents);
    bool has_file(const std::string& name) const;
    // Contents of a file (written ones included); empty when there is none.
    Bytes file(const std::string& name) const;
    // True when the two paths name the same file.
    static bool same_name(const std::string& a, const std::string& b) { return key_of(a) == key_of(b); }
    // Every file's name (as the paths named it, upper-cased), sorted.
    std::vector<std::string> file_names() const;
    // Handles opened or created and not closed yet.
    std::size_t open_handles() const;

    // One read of handle 0 returns the next line and CR LF (cut to the
    // count asked, then without line end); 0 bytes once the lines run out.
    void add_input_line(const std::string& line);
    void set_command_tail(const std::string& tail);

    // Faults. Reads and writes are counted from 1, per kind, from the start.
    // The nth read of an opened file fails with code (no byte is read).
    void fail_file_read(int nth, ResultCode code) { read_faults_[nth] = code; }
    // The nth read of an opened file delivers at most count bytes.
    void limit_file_read(int nth, std::uint16_t count) { read_limits_[nth] = count; }
    // The nth write to handle 1 fails with code (nothing reaches output).
    void fail_output_write(int nth, ResultCode code) { output_faults_[nth] = code; }

    std::string output;          // every byte written to handle 1 (the last keep_stream_bytes of them)
    std::string screen;          // every character sent to the teletype (the same)
    // Fuzzing and long sweeps keep only the end of each stream: beyond this
    // many bytes the oldest are dropped. The counts below include them.
    std::size_t keep_stream_bytes = std::numeric_limits<std::size_t>::max();
    std::size_t output_bytes = 0;  // bytes written to handle 1 in all
    std::size_t screen_bytes = 0;  // characters sent to the teletype in all
    int file_reads = 0;          // reads of opened files so far
    int output_writes = 0;       // writes to handle 1 so far
    std::uint8_t dos_version = 5;
    std::uint8_t drive = 2;      // C:
    std::string directory;       // current directory of C:, without drive or leading backslash
    std::uint8_t mode = 3;       // 80x25 text
    std::optional<std::size_t> disk_room;  // bytes file writes may still add (none: unlimited)

    std::uint8_t dos_major_version() override { return dos_version; }
    Result<Handle> open_read(const std::uint8_t* path) override;
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) override;
    Status remove(const std::uint8_t* path) override;
    Status close(Handle handle) override;
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override;
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override;
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override;
    std::uint8_t current_drive() override { return drive; }
    bool current_directory(std::uint8_t drive_number, std::uint8_t* text) override;
    std::uint8_t video_mode() override { return mode; }
    std::uint8_t active_page() override { return 0; }
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) override;
    CommandTail command_tail() override;

private:
    struct OpenFile {
        std::string key;  // name in files_, empty when the handle is closed
        Bytes* data = nullptr;  // its contents (a map node stays put; an open file is never removed)
        std::uint32_t position = 0;
        bool writable = false;
    };

    // The file name a DOS path stands for, upper-cased; nullopt for another drive.
    static std::optional<std::string> key_of(const std::string& path);
    static std::optional<std::string> key_of(const std::uint8_t* path);
    OpenFile* open_file(Handle handle);
    bool is_open(const std::string& key) const;
    Result<Handle> new_handle(const std::string& key, bool writable);
    void keep(std::string& stream, std::size_t& total, const std::uint8_t* bytes, std::size_t count) const;

    std::map<std::string, Bytes> files_;
    std::vector<OpenFile> handles_;  // index = handle - FIRST_FILE_HANDLE
    std::vector<std::string> input_lines_;
    std::size_t next_line_ = 0;
    std::vector<std::uint8_t> tail_;
    std::map<int, ResultCode> read_faults_;
    std::map<int, std::uint16_t> read_limits_;
    std::map<int, ResultCode> output_faults_;
};

}  // namespace quillow::test
