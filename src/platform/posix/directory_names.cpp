/*
 * Hashes a name's upper-cased bytes into six bit positions: add sets those bits, and may_hold
 * looks for one that is clear. start comes before the adds of a listing, as it clears the bits and
 * takes the key that current_for compares. may_hold does not check that key, so its false counts
 * only once current_for has returned true for the directory.
 */
#include "platform/posix/directory_names.h"

namespace quillow {

namespace {

std::uint8_t fold(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 0x20) : b;
}

// FNV-1a over the folded bytes, then a 64-bit finaliser so both halves
// spread well; the probes are h1 + i * h2 (double hashing).
std::uint64_t folded_hash(const char* name, std::size_t length) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < length; ++i) {
        h = (h ^ fold(name[i])) * 0x100000001b3u;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return h;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

DirectoryNames::Key DirectoryNames::key_of(const struct stat& directory) {
#if defined(__APPLE__)
    return {directory.st_dev, directory.st_ino, directory.st_ctimespec, directory.st_mtimespec};
#else
    return {directory.st_dev, directory.st_ino, directory.st_ctim, directory.st_mtim};
#endif
}

bool DirectoryNames::current_for(const struct stat& directory) const {
    const Key now = key_of(directory);
    return valid_ && now.device == key_.device && now.inode == key_.inode && same_time(now.changed, key_.changed) &&
           same_time(now.modified, key_.modified);
}

bool DirectoryNames::may_hold(const char* name, std::size_t length) const {
    const std::uint64_t h = folded_hash(name, length);
    // An odd step shares no factor with the 2^21 bits, so the six probes fall on six different
    // bits. add must derive them in the same way, or a listed name could be answered false.
    const std::uint64_t step = (h >> 32) | 1;
    for (int i = 0; i < PROBES; ++i) {
        const std::uint64_t bit = (h + static_cast<std::uint64_t>(i) * step) & (BITS - 1);
        if ((bits_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) {
            return false;
        }
    }
    return true;
}

void DirectoryNames::start(const struct stat& directory) {
    bits_.fill(0);
    key_ = key_of(directory);
    valid_ = true;
}

void DirectoryNames::add(const char* name, std::size_t length) {
    const std::uint64_t h = folded_hash(name, length);
    const std::uint64_t step = (h >> 32) | 1;
    for (int i = 0; i < PROBES; ++i) {
        const std::uint64_t bit = (h + static_cast<std::uint64_t>(i) * step) & (BITS - 1);
        bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

void DirectoryNames::note_change(const struct stat& before, const struct stat& after, const char* created,
                                 std::size_t length) {
    if (!current_for(before)) {
        // A change in some other directory says nothing about the listed one, so the set stays
        // valid.
        if (valid_ && key_.device == before.st_dev && key_.inode == before.st_ino) {
            valid_ = false;  // changed by someone else since it was listed
        }
        return;
    }
    if (created != nullptr) {
        add(created, length);
    }
    // Without the new key, the program's own change would make the set look out of date and force
    // another listing.
    key_ = key_of(after);
}

}  // namespace quillow
