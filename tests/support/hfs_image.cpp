/*
 * Drives the hfsutils commands as child processes on one image file in the test's directory. Every
 * operation goes through run, which finds the tool, points HOME at that directory and throws when
 * the tool fails. The constructor's hformat leaves the new image as the current volume, recorded
 * under HOME, so the later commands name only files and not the image.
 */
#include "support/hfs_image.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

#include "support/run_program.h"

namespace quillow::test {

namespace {

// The tool's path from PATH, or "" when it is not there.
std::string find_tool(const std::string& tool) {
#ifdef _WIN32
    (void)tool;
    return "";
#else
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The comparison includes the size so that an empty last entry is still tried: for "/bin:"
    // start reaches 5, the length, and the entry found there is empty.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + tool;
        struct stat status;
        if (stat(candidate.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) != 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
#endif
}

}  // namespace

std::optional<std::string> hfsutils_missing() {
#ifdef _WIN32
    return std::string("hfsutils (hformat, hcopy, hattrib) is a POSIX tool, not run under Windows");
#else
    for (const char* tool : {"hformat", "hcopy", "hattrib", "hls"})
        if (find_tool(tool).empty())
            return std::string("hfsutils is not installed (") + tool + " not found; tools/install-deps.sh installs it)";
    return std::nullopt;
#endif
}

// dir is kept by reference and must outlive the image. The zero-filled file is written first
// because it sets the size of the volume: 2048 kilobytes make 2097152 bytes.
HfsImage::HfsImage(const TempDir& dir, std::size_t kilobytes) : dir_(dir), image_(dir.file("image.hfs")) {
    dir.write("image.hfs", Bytes(kilobytes * 1024, 0));
    run("hformat", {"-l", "Test", image_});
}

void HfsImage::run(const std::string& tool, std::vector<std::string> args, std::string* output) {
    RunOptions options;
    options.args = std::move(args);
    options.host_tool = true;
    options.environment = {"HOME=" + dir_.path()};  // hfsutils keeps its current volume in $HOME/.hcwd
    const RunResult r = run_program(find_tool(tool), dir_.path(), options);
    if (r.exit_code != 0) throw std::runtime_error(tool + " failed: " + r.screen);
    if (output != nullptr) *output = r.output;
}

void HfsImage::put(const std::string& host_name, const std::string& name, HfsForm form) {
    const char* flag = form == HfsForm::raw ? "-r" : form == HfsForm::macbinary ? "-m" : "-b";
    // The leading colon marks a path on the HFS volume; a name without one is a host file. get
    // passes the two the other way round to copy out.
    run("hcopy", {flag, dir_.file(host_name), ":" + name});
}

void HfsImage::put_data_fork(const std::string& name, const Bytes& data) {
    // Each call overwrites the same scratch file, which is needed only until the copy is done.
    dir_.write("hfs-in.raw", data);
    put("hfs-in.raw", name, HfsForm::raw);
}

void HfsImage::set_type(const std::string& name, const std::string& type, const std::string& creator) {
    run("hattrib", {"-t", type, "-c", creator, ":" + name});
}

void HfsImage::get(const std::string& name, const std::string& host_name, HfsForm form) {
    const char* flag = form == HfsForm::raw ? "-r" : form == HfsForm::macbinary ? "-m" : "-b";
    run("hcopy", {flag, ":" + name, dir_.file(host_name)});
}

std::string HfsImage::listing(const std::string& name) {
    std::string out;
    run("hls", {"-l", ":" + name}, &out);
    return out;
}

}  // namespace quillow::test
