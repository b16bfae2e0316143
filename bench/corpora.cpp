/*
 * Produces benchmark input in memory, either joined from system files or drawn from a seeded
 * generator, and can pack any content as the one entry of an archive. The file-based kinds list a
 * directory in sorted order, then append file after file until the size is reached. Failure comes
 * back as empty bytes, so callers compare the result's size with the one they asked for.
 */
#include "corpora.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "support/archive_builder.h"

namespace quillow::bench {

namespace {

// Regular files (no links, so nothing is taken twice) of a directory, by name.
std::vector<std::filesystem::path> files_of(const char* directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) files.push_back(entry.path());
    // Directory order is unspecified; without the sort the same files could give different
    // corpora.
    std::sort(files.begin(), files.end());
    return files;
}

// Appends files until out holds size bytes; false when they held nothing.
bool fill_from(const std::vector<std::filesystem::path>& files, std::size_t size, Bytes& out) {
    // With files of 300 bytes in all and a size of 1000, three passes give 900 and the fourth
    // stops at the file that reaches 1000. A size of 0 skips the loop and succeeds.
    while (out.size() < size) {
        const std::size_t before = out.size();
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(in)), {});
            out.insert(out.end(), bytes.begin(), bytes.end());
            if (out.size() >= size) break;
        }
        // A pass that adds nothing, from no files or only empty or unreadable ones, would
        // otherwise repeat forever.
        if (out.size() == before) return false;
    }
    out.resize(size);
    return true;
}

}  // namespace

const char* corpus_name(Corpus corpus) {
    switch (corpus) {
        case Corpus::text: return "text";
        case Corpus::binary: return "binary";
        default: return "random";
    }
}

Bytes make_corpus(Corpus corpus, std::size_t size) {
    Bytes out;
    out.reserve(size);
    switch (corpus) {
        case Corpus::text:
            if (!fill_from(files_of("/usr/share/common-licenses"), size, out)) return {};
            break;
        case Corpus::binary:
            if (!fill_from(files_of("/usr/bin"), size, out)) return {};
            break;
        case Corpus::random: {
            std::mt19937_64 engine(0x5155494C4C4F57ull);
            out.resize(size);
            // One generator step per byte, of which the top 8 bits are kept.
            for (auto& b : out) b = static_cast<std::uint8_t>(engine() >> 56);
            break;
        }
    }
    return out;
}

ForkArchive make_fork_archive(std::uint8_t method, const Bytes& content, const std::string& name,
                              const std::optional<Bytes>& stored) {
    test::ArchiveInputSpec layout;
    test::EntryInput entry;
    entry.name = name;
    entry.data.content = content;
    entry.data.method = method;
    entry.data.stored = stored ? *stored : test::encode_fork(method, content);
    // Taken before the move below, which gives the entry's contents away.
    const auto stored_size = static_cast<std::uint32_t>(entry.data.stored->size());
    layout.entries.push_back(std::move(entry));
    ForkArchive fork;
    fork.archive = test::build_archive(layout);
    // The data fork is the last thing in the archive.
    fork.stored_size = stored_size;
    // An archive of 1000 bytes with 300 stored gives offset 700.
    fork.fork_offset = static_cast<std::uint32_t>(fork.archive.size() - stored_size);
    return fork;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace quillow::bench
