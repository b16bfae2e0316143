/*
 * Serves the FileAccess calls from a map of names to bytes, so no disk is touched. Opening or
 * creating appends a slot to open_, and the slot's index is the id that later calls hand to find.
 * A slot holds a name and a position but no bytes: read and write look the name up in the map
 * again on each call.
 */
#include "support/memory_file_access.h"

#include <algorithm>

namespace quillow::test {

// Closed slots stay in open_ and are not reused, so an old id keeps failing here instead of
// reaching a newer file. The pointer lasts only until the next open or create, as push_back may
// move the slots.
MemoryFileAccess::Open* MemoryFileAccess::find(FileId file) {
    if (file < 0 || static_cast<std::size_t>(file) >= open_.size() || !open_[file].open) return nullptr;
    return &open_[file];
}

Result<OpenedFile> MemoryFileAccess::open_read(const char* path) {
    const auto found = files.find(path);
    if (found == files.end()) return Result<OpenedFile>::failure(file_code::NOT_FOUND);
    open_.push_back({path, 0, true});
    OpenedFile opened;
    opened.file = static_cast<FileId>(open_.size() - 1);
    opened.regular = true;
    opened.size = found->second.size();
    opened.modified = {1991, 2, 21, 12, 0, 0};
    return Result<OpenedFile>::success(opened);
}

Result<FileId> MemoryFileAccess::create_new(const char* path) {
    if (files.count(path) != 0) return Result<FileId>::failure(file_code::EXISTS);
    files[path] = Bytes();
    open_.push_back({path, 0, true});
    return Result<FileId>::success(static_cast<FileId>(open_.size() - 1));
}

Result<std::uint32_t> MemoryFileAccess::read(FileId file, std::uint8_t* buffer, std::uint32_t count) {
    Open* f = find(file);
    if (f == nullptr) return Result<std::uint32_t>::failure(file_code::HOST_FAILURE);
    const Bytes& bytes = files[f->name];
    // The comparison keeps the unsigned subtraction from wrapping once the position is past the
    // end. With 10 bytes, position 8 and count 5, left is 2 and n is 2; at the end the read
    // succeeds with 0.
    const std::uint64_t left = f->position < bytes.size() ? bytes.size() - f->position : 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, count));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f->position), n, buffer);
    f->position += n;
    return Result<std::uint32_t>::success(n);
}

Status MemoryFileAccess::write(FileId file, const std::uint8_t* buffer, std::uint32_t count) {
    Open* f = find(file);
    if (f == nullptr) return Status::failure(file_code::HOST_FAILURE);
    Bytes& bytes = files[f->name];
    // A write inside the file overwrites in place; only one that ends past the size makes it grow.
    if (bytes.size() < f->position + count) bytes.resize(f->position + count);
    std::copy_n(buffer, count, bytes.begin() + static_cast<std::ptrdiff_t>(f->position));
    f->position += count;
    return Status::success();
}

Status MemoryFileAccess::seek(FileId file, std::uint64_t offset) {
    Open* f = find(file);
    if (f == nullptr) return Status::failure(file_code::HOST_FAILURE);
    f->position = offset;
    return Status::success();
}

Status MemoryFileAccess::close(FileId file) {
    Open* f = find(file);
    if (f == nullptr) return Status::failure(file_code::HOST_FAILURE);
    f->open = false;
    return Status::success();
}

Status MemoryFileAccess::remove(const char* path) {
    return files.erase(path) == 1 ? Status::success() : Status::failure(file_code::NOT_FOUND);
}

void MemoryFileAccess::write_standard(StandardStream stream, const char* text, std::uint32_t count) {
    (stream == StandardStream::output ? standard_output : standard_error).append(text, count);
}

int MemoryFileAccess::open_files() const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [](const Open& o) { return o.open; }));
}

}  // namespace quillow::test
