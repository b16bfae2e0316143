// What one directory may hold, to answer "no entry of this name ignoring
// case" without listing a large directory for every file a run creates.
// A Bloom set of the case-folded names of the directory last listed, keyed
// by that directory's identity and change times: a negative answer is
// certain while the key still matches; a positive one is only a "maybe",
// which the caller settles by listing the directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace quillow {

class DirectoryNames {
public:
    // True when the set was filled from this directory (same device and
    // inode) and neither its change time nor its modification time moved since.
    bool current_for(const struct stat& directory) const;
    // False: while current_for holds, no entry folds to name.
    bool may_hold(const char* name, std::size_t length) const;

    // Empties the set and keys it to the directory as stat saw it before the
    // listing that will fill it (a change during the listing moves the key).
    void start(const struct stat& directory);
    void add(const char* name, std::size_t length);

    // The program itself changed the directory: before and after are its
    // status around the change. When the set was current before, it follows
    // the change (a created name is added; a removed one may stay, a "maybe"
    // costs only a listing); otherwise someone else changed it too, and the
    // set is dropped.
    void note_change(const struct stat& before, const struct stat& after, const char* created,
                     std::size_t length);
    void forget() { valid_ = false; }

private:
    // 2^21 bits (256 KiB) with 6 probes: for n names a false "maybe" comes
    // with odds (1 - e^(-6n/2^21))^6, about 1 in 180,000 lookups at 50,000
    // names (each one costs a listing), 1 in 150 at 200,000; at a million
    // names nearly every lookup lists the directory, as without the set.
    static constexpr std::size_t BITS = std::size_t{1} << 21;
    static constexpr int PROBES = 6;

    struct Key {
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec changed {};   // st_ctim: cannot be set back by anyone
        struct timespec modified {};  // st_mtim
    };
    static Key key_of(const struct stat& directory);

    bool valid_ = false;
    Key key_{};
    std::array<std::uint64_t, BITS / 64> bits_{};
};

}  // namespace quillow
