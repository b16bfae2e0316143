/*
 * Answers DOS-style file, console and directory requests from memory, with results a test can
 * script and inspect. Paths are first reduced by key_of to a key of files_; open_read and create
 * then tie that key to a slot in handles_, and later calls reach the bytes through the slot's
 * pointer into the map. A slot with an empty key is free, a rule that opening, closing and
 * counting handles share. Injected faults are picked by running call counters, so the order and
 * number of calls decide which one is hit.
 */
#include "support/memory_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quillow::test {

namespace {

constexpr ResultCode DOS_NOT_FOUND = 2;
constexpr ResultCode DOS_TOO_MANY_FILES = 4;
constexpr ResultCode DOS_ACCESS_DENIED = 5;
constexpr ResultCode DOS_INVALID_HANDLE = 6;
constexpr ResultCode DOS_INVALID_DRIVE = 15;
// Caps one read of standard input whatever count is asked: an 80-character line arrives with its
// CR but without its LF.
constexpr std::size_t MAX_INPUT_READ = 81;

}  // namespace

// The order matters: the text is cut at the first NUL and trailing blanks go before the drive and
// one leading separator are taken off. "c:\archive.sit  " becomes "ARCHIVE.SIT", "A:X" gives
// nullopt, and "C:\" gives an empty key, which the callers that open files refuse. Directory parts
// further in stay in the key.
std::optional<std::string> MemoryPlatform::key_of(const std::string& path) {
    std::string name = path.substr(0, path.find('\0'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return std::nullopt;
        name.erase(0, 2);
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::optional<std::string> MemoryPlatform::key_of(const std::uint8_t* path) {
    return key_of(std::string(reinterpret_cast<const char*>(path)));
}

// The name must have no drive or drive C, because the key is used without a check. An existing
// file of that name is replaced.
void MemoryPlatform::add_file(const std::string& name, Bytes contents) {
    files_[*key_of(name)] = std::move(contents);
}

bool MemoryPlatform::has_file(const std::string& name) const {
    const auto key = key_of(name);
    return key && files_.count(*key) != 0;
}

Bytes MemoryPlatform::file(const std::string& name) const {
    const auto key = key_of(name);
    if (!key) return {};
    const auto it = files_.find(*key);
    return it == files_.end() ? Bytes{} : it->second;
}

std::vector<std::string> MemoryPlatform::file_names() const {
    std::vector<std::string> names;
    for (const auto& [name, contents] : files_) names.push_back(name);
    return names;
}

std::size_t MemoryPlatform::open_handles() const {
    return static_cast<std::size_t>(
        std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return !f.key.empty(); }));
}

// With a limit of 100, the stream grows to 200 or more before it is cut back to its last 100
// bytes, so between cuts it may hold more than the limit. The first test below keeps the
// subtraction from wrapping.
void MemoryPlatform::keep(std::string& stream, std::size_t& total, const std::uint8_t* bytes,
                          std::size_t count) const {
    total += count;
    stream.append(reinterpret_cast<const char*>(bytes), count);
    // Trimmed only when twice the limit is passed, so each byte moves once at most.
    if (stream.size() > keep_stream_bytes && stream.size() - keep_stream_bytes >= keep_stream_bytes)
        stream.erase(0, stream.size() - keep_stream_bytes);
}

void MemoryPlatform::add_input_line(const std::string& line) { input_lines_.push_back(line); }

void MemoryPlatform::set_command_tail(const std::string& tail) { tail_.assign(tail.begin(), tail.end()); }

MemoryPlatform::OpenFile* MemoryPlatform::open_file(Handle handle) {
    if (handle < FIRST_FILE_HANDLE) return nullptr;
    const auto index = static_cast<std::size_t>(handle - FIRST_FILE_HANDLE);
    if (index >= handles_.size() || handles_[index].key.empty()) return nullptr;
    return &handles_[index];
}

bool MemoryPlatform::is_open(const std::string& key) const {
    return std::any_of(handles_.begin(), handles_.end(), [&](const OpenFile& f) { return f.key == key; });
}

// Takes the lowest free slot, so a closed handle's number is given out again. The vector grows
// only when no slot is free, up to 15 slots or handles 5 to 19. The pointer stored stays valid as
// other files are added, since std::map does not move its nodes.
Result<Handle> MemoryPlatform::new_handle(const std::string& key, bool writable) {
    std::size_t index = 0;
    while (index < handles_.size() && !handles_[index].key.empty()) ++index;
    if (index >= MAX_OPEN_FILES) return Result<Handle>::failure(DOS_TOO_MANY_FILES);
    if (index == handles_.size()) handles_.emplace_back();
    handles_[index] = OpenFile{key, &files_[key], 0, writable};
    return Result<Handle>::success(static_cast<Handle>(FIRST_FILE_HANDLE + index));
}

Result<Handle> MemoryPlatform::open_read(const std::uint8_t* path) {
    const auto key = key_of(path);
    if (!key) return Result<Handle>::failure(DOS_INVALID_DRIVE);
    if (key->empty() || files_.count(*key) == 0) return Result<Handle>::failure(DOS_NOT_FOUND);
    return new_handle(*key, false);
}

Result<Handle> MemoryPlatform::create(const std::uint8_t* path, std::uint16_t) {
    const auto key = key_of(path);
    if (!key) return Result<Handle>::failure(DOS_INVALID_DRIVE);
    // An empty key would mark the new slot as free, so it is refused. Refusing a file that is
    // already open keeps its contents from being emptied under another handle.
    if (key->empty() || is_open(*key)) return Result<Handle>::failure(DOS_ACCESS_DENIED);
    files_[*key].clear();
    return new_handle(*key, true);
}

Status MemoryPlatform::remove(const std::uint8_t* path) {
    const auto key = key_of(path);
    if (!key) return Status::failure(DOS_INVALID_DRIVE);
    if (files_.count(*key) == 0) return Status::failure(DOS_NOT_FOUND);
    // An open slot points at the file's bytes in the map; erasing the entry would leave that
    // pointer dangling.
    if (is_open(*key)) return Status::failure(DOS_ACCESS_DENIED);
    files_.erase(*key);
    return Status::success();
}

Status MemoryPlatform::close(Handle handle) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return Status::failure(DOS_INVALID_HANDLE);
    // Clearing the key is what frees the slot; open_file then rejects the handle until new_handle
    // fills the slot again.
    f->key.clear();
    return Status::success();
}

Result<std::uint32_t> MemoryPlatform::seek(Handle handle, SeekOrigin origin, std::uint32_t offset) {
    OpenFile* f = open_file(handle);
    if (f == nullptr) return Result<std::uint32_t>::failure(DOS_INVALID_HANDLE);
    // Unsigned 32-bit arithmetic: a signed offset wraps as DOS's does.
    switch (origin) {
        case SeekOrigin::start: f->position = offset; break;
        case SeekOrigin::current: f->position += offset; break;
        // For a 10-byte file, offset 0xFFFFFFFC (minus 4) wraps to position 6. A position past the
        // end is accepted: reads there return 0 bytes, and a write fills the gap.
        case SeekOrigin::end: f->position = static_cast<std::uint32_t>(f->data->size()) + offset; break;
    }
    return Result<std::uint32_t>::success(f->position);
}

Result<std::uint16_t> MemoryPlatform::read(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    if (handle == STDIN_HANDLE) {
        if (next_line_ >= input_lines_.size()) return Result<std::uint16_t>::success(0);
        // The line is used up even when the count cuts it short: its remainder is dropped and the
        // next read starts on the next line.
        std::string line = input_lines_[next_line_++] + "\r\n";
        const std::size_t n = std::min({line.size(), std::size_t{count}, MAX_INPUT_READ});
        std::memcpy(buffer, line.data(), n);
        return Result<std::uint16_t>::success(static_cast<std::uint16_t>(n));
    }
    OpenFile* f = open_file(handle);
    if (f == nullptr) return Result<std::uint16_t>::failure(DOS_INVALID_HANDLE);
    if (f->writable) return Result<std::uint16_t>::failure(DOS_ACCESS_DENIED);
    // Counted only after the handle checks, so a refused read does not shift the numbering of
    // faults. A failing read still counts but leaves the position alone; if the same number has
    // both a fault and a limit, the fault wins.
    ++file_reads;
    if (const auto fault = read_faults_.find(file_reads); fault != read_faults_.end())
        return Result<std::uint16_t>::failure(fault->second);
    if (const auto limit = read_limits_.find(file_reads); limit != read_limits_.end())
        count = std::min(count, limit->second);
    const Bytes& data = *f->data;
    const std::size_t left = f->position < data.size() ? data.size() - f->position : 0;
    const std::size_t n = std::min(left, std::size_t{count});
    if (n > 0) std::memcpy(buffer, data.data() + f->position, n);
    f->position += static_cast<std::uint32_t>(n);
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(n));
}

Result<std::uint16_t> MemoryPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    if (handle == STDOUT_HANDLE) {
        ++output_writes;
        if (const auto fault = output_faults_.find(output_writes); fault != output_faults_.end())
            return Result<std::uint16_t>::failure(fault->second);
        keep(output, output_bytes, buffer, count);
        return Result<std::uint16_t>::success(count);
    }
    OpenFile* f = open_file(handle);
    if (f == nullptr) return Result<std::uint16_t>::failure(DOS_INVALID_HANDLE);
    if (!f->writable) return Result<std::uint16_t>::failure(DOS_ACCESS_DENIED);
    Bytes& data = *f->data;
    std::size_t n = count;
    if (disk_room) {
        // A full disk takes what fits and reports no error (a short write).
        const std::size_t limit = data.size() + *disk_room;
        // Only growth uses up room. With 10 bytes held, room for 5, position 8 and count 4, limit
        // is 15, all 4 bytes fit, the end is 12 and the room left is 3. With count 10, n is cut to
        // 7 and the room falls to 0.
        n = f->position >= limit ? 0 : std::min(n, limit - f->position);
        if (n > 0 && f->position + n > data.size()) *disk_room = limit - (f->position + n);
    }
    // Returning before the resize keeps an empty write past the end from growing the file.
    if (n == 0) return Result<std::uint16_t>::success(0);
    if (data.size() < f->position + n) data.resize(f->position + n);
    std::memcpy(data.data() + f->position, buffer, n);
    f->position += static_cast<std::uint32_t>(n);
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(n));
}

bool MemoryPlatform::current_directory(std::uint8_t drive_number, std::uint8_t* text) {
    // Drive 0 means the current one and other numbers count from 1, so with drive at 2 the values
    // 0 and 3 are accepted. The buffer must hold the directory and its terminating NUL.
    if (drive_number != 0 && drive_number != drive + 1) return false;
    std::memcpy(text, directory.c_str(), directory.size() + 1);
    return true;
}

void MemoryPlatform::teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t, std::uint8_t) {
    keep(screen, screen_bytes, text, count);
}

CommandTail MemoryPlatform::command_tail() {
    // As the host layer does: a tail beyond the cursor's signed 16-bit count is refused whole.
    if (tail_.size() > MAX_TAIL) return CommandTail{tail_.data(), 0, true};
    return CommandTail{tail_.data(), static_cast<std::int16_t>(tail_.size()), false};
}

}  // namespace quillow::test
