/*
 * Sorts requests by handle: one found in handles_ goes to the slot of the same index in files_, 0
 * and 1 go to the host files in standard_, and other handles fail with INVALID_HANDLE. Requests
 * that do not belong to a slot call files_.write_out() first, so gathered bytes are sent ahead of
 * the next host call.
 */
#include "platform/platform_core.h"

namespace quillow {

PlatformCore::PlatformCore(NativeFile input, NativeFile output, NativeFile closed, const HostFileCalls& calls,
                           FileMapping mapping)
    : standard_{input, output}, closed_(closed), files_(calls, mapping) {
    // The array gets no value by itself, and 0 would not do: it equals STDIN_HANDLE, so the slots
    // would count as taken.
    handles_.fill(NO_HANDLE);
}

Result<Handle> PlatformCore::open_read(const std::uint8_t* path) {
    files_.write_out();
    return open_host(path);
}

Result<Handle> PlatformCore::create(const std::uint8_t* path, std::uint16_t /*attributes*/) {
    files_.write_out();
    return create_host(path);
}

Status PlatformCore::remove(const std::uint8_t* path) {
    files_.write_out();
    return remove_host(path);
}

std::size_t PlatformCore::free_slot() const {
    for (std::size_t slot = 0; slot < MAX_FILES; ++slot) {
        if (!slot_taken(slot)) {
            return slot;
        }
    }
    // One past the last index, so a caller must test for it before attach, which indexes handles_
    // unchecked.
    return NO_SLOT;
}

void PlatformCore::attach(std::size_t slot, Handle handle, NativeFile file, FileUse use) {
    handles_[slot] = handle;
    files_.attach(slot, file, use);
}

NativeFile PlatformCore::other_file(Handle handle) const {
    return handle == STDIN_HANDLE || handle == STDOUT_HANDLE ? standard_file(handle) : closed_;
}

Status PlatformCore::close(Handle handle) {
    files_.write_out();
    if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
        handles_[slot] = NO_HANDLE;
        return files_.close(slot);  // the host file is released even when its close reports an error
    }
    const NativeFile file = other_file(handle);
    if (file == closed_) {
        return Status::failure(dos_code::INVALID_HANDLE);
    }
    // Marked closed before the host call: a second close of handle 1 finds closed_ and fails
    // instead of closing the host file twice.
    standard_[handle == STDIN_HANDLE ? 0 : 1] = closed_;
    return files_.calls().close(files_.calls().context, file);
}

Result<std::uint32_t> PlatformCore::seek(Handle handle, SeekOrigin origin, std::uint32_t offset) {
    if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
        return files_.seek(slot, origin, offset);
    }
    files_.write_out();
    const NativeFile file = other_file(handle);
    if (file == closed_) {
        return Result<std::uint32_t>::failure(dos_code::INVALID_HANDLE);
    }
    return files_.seek_direct(file, origin, offset);
}

// ReadSome is a plain function pointer, so the object arrives as self, the this that read_other
// passes.
Result<std::uint16_t> PlatformCore::read_some(void* self, std::uint8_t* buffer, std::uint16_t capacity) {
    PlatformCore& core = *static_cast<PlatformCore*>(self);
    return core.read_input(core.standard_[0], buffer, capacity);
}

Result<std::uint16_t> PlatformCore::read_other(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    files_.write_out();  // the program waits here: what it wrote is on the disk
    // Handle 0 has to go through input_: bytes read ahead wait there, and a direct read would miss
    // them.
    if (handle == STDIN_HANDLE) {
        return input_.read_line(read_some, this, buffer, count);
    }
    const NativeFile file = other_file(handle);
    if (file == closed_) {
        return Result<std::uint16_t>::failure(dos_code::INVALID_HANDLE);
    }
    return files_.read_direct(file, buffer, count);
}

Result<std::uint16_t> PlatformCore::write_other(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    files_.write_out();  // a write to another handle
    const NativeFile file = other_file(handle);
    if (file == closed_) {
        return Result<std::uint16_t>::failure(dos_code::INVALID_HANDLE);
    }
    return files_.write_direct(file, buffer, count);
}

void PlatformCore::teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t /*page*/,
                            std::uint8_t /*colour*/) {
    files_.write_out();
    // The screen takes the whole run or, when it is gone, nothing more:
    // output to the screen cannot fail.
    std::uint32_t done = 0;
    // A partial write resumes where it stopped: with count 100 and put 60, the next call gets text
    // + 60 and 40 bytes. A put of 0 must end the loop, as done would never grow.
    while (done < count) {
        const std::uint32_t put = write_screen(text + done, count - done);
        if (put == 0) {
            return;
        }
        done += put;
    }
}

}  // namespace quillow
