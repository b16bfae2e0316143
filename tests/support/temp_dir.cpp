/*
 * Gives a test its own directory and reads, writes and lists files in it. The path set by the
 * constructor is the one piece of state the methods share; on Windows only the file helpers after
 * the destructor are compiled here.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#ifndef _WIN32
#include <ftw.h>
#include <unistd.h>
#endif

namespace quillow::test {

#ifndef _WIN32  // Windows makes and removes its directories in windows_temp_dir.cpp
TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillow-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Make everything writable again (tests make read-only files), then remove.
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return chmod(p, 0755), 0; }, 16,
         FTW_PHYS);
    // FTW_DEPTH visits a directory after its contents, since remove takes only an empty one;
    // FTW_PHYS has links removed without being followed.
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p), 0; }, 16,
         FTW_DEPTH | FTW_PHYS);
}
#endif

void TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("write " + name);
}

void TempDir::write(const std::string& name, const std::string& text) const {
    write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) throw std::runtime_error("read " + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const {
    return entry_exists(file(name));
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillow::test
