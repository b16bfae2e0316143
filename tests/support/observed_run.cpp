/*
 * Runs the program on a platform wrapper that passes requests to the real one and logs each
 * outcome as a line of text. Observer adds those lines to the run's events, and adds a listing of
 * the directory whenever something is shown or standard input is read. Alongside, it follows each
 * created file from its create to its close, tallying the bytes acknowledged, the final size and
 * the screen text. Since the log is plain strings, first_difference can compare two runs line by
 * line.
 */
#include "support/observed_run.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

#include "support/forwarding_platform.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace quillow::test {

namespace {

// std::hash promises equal results only within one execution of a program, so these values suit
// comparing runs made in the same process, not stored logs.
std::string hash_of(const void* bytes, std::size_t size) {
    return std::to_string(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(bytes), size)));
}

// Forwards every request and writes down what it answered.
class Observer final : public ForwardingPlatform {
public:
    Observer(Platform& inner, ObservedRun& run, std::string directory, std::string skip)
        : ForwardingPlatform(inner), run_(run), directory_(std::move(directory)), skip_(std::move(skip)) {}

    Result<Handle> open_read(const std::uint8_t* path) override {
        const Result<Handle> r = inner_.open_read(path);
        note("open " + text(path) + outcome(r));
        return r;
    }
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) override {
        const Result<Handle> r = inner_.create(path, attributes);
        note("create " + text(path) + outcome(r));
        if (r.ok) {
            // The index is noted before the push, so it is that of the entry about to be added. An
            // index stays right when the vector reallocates, where a pointer would not.
            open_[r.value] = run_.written.size();
            run_.written.push_back({text(path)});
        }
        return r;
    }
    Status remove(const std::uint8_t* path) override {
        const Status r = inner_.remove(path);
        note("delete " + text(path) + outcome(r));
        return r;
    }
    Status close(Handle handle) override {
        // The handle is used as a host file descriptor. The duplicate outlives the close, so fstat
        // can read the size after the inner platform has done its closing work. If dup fails,
        // reached stays 0. The duplicate is closed before returning, so it does not change the
        // descriptor numbers that later opens get and the log records.
        const int copy = ::dup(handle);
        const Status r = inner_.close(handle);
        note("close " + std::to_string(handle) + outcome(r));
        if (const auto made = open_.find(handle); made != open_.end()) {
            WrittenFile& file = run_.written[made->second];
            struct stat status;
            if (copy >= 0 && ::fstat(copy, &status) == 0) file.reached = static_cast<std::uint64_t>(status.st_size);
            // The number may be given to another file next, whose writes must not be added to this
            // entry.
            open_.erase(made);
        }
        if (copy >= 0) ::close(copy);
        return r;
    }
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override {
        const Result<std::uint32_t> r = inner_.seek(handle, origin, offset);
        note("seek " + std::to_string(handle) + " " + std::to_string(static_cast<int>(origin)) + " " +
             std::to_string(offset) + outcome(r));
        return r;
    }
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override {
        const Result<std::uint16_t> r = inner_.read(handle, buffer, count);
        // Only the bytes delivered are hashed; on a failure the buffer is left out of the event.
        note("read " + std::to_string(handle) + " " + std::to_string(count) + outcome(r) +
             (r.ok ? " #" + hash_of(buffer, r.value) : ""));
        if (handle == STDIN_HANDLE) snapshot();  // the program waited here
        return r;
    }
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override {
        const Result<std::uint16_t> r = inner_.write(handle, buffer, count);
        // The hash covers all bytes offered, even if fewer were taken, so a short write shows both
        // what was asked and what was accepted.
        note("write " + std::to_string(handle) + " " + std::to_string(count) + " #" + hash_of(buffer, count) +
             outcome(r));
        if (const auto made = open_.find(handle); made != open_.end()) {
            WrittenFile& file = run_.written[made->second];
            if (r.ok) file.acknowledged += r.value;
        }
        if (handle == STDOUT_HANDLE) snapshot();
        return r;
    }
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) override {
        inner_.teletype(text, count, page, colour);
        const std::string shown(reinterpret_cast<const char*>(text), count);
        note("screen " + shown);
        // Text goes to the file created last, even after its close, because a verdict may appear
        // only then. Text before the first create is kept in the events alone. Page and colour are
        // passed on but not logged.
        if (!run_.written.empty()) run_.written.back().screen += shown;
        snapshot();
    }

private:
    static std::string text(const std::uint8_t* path) { return reinterpret_cast<const char*>(path); }
    template <typename R>
    static std::string outcome(const R& r) {
        if (!r.ok) return " -> fails " + std::to_string(r.code);
        // Status carries no value, so the branch that reads r.value must not be compiled for it.
        if constexpr (std::is_same_v<R, Status>) {
            return " -> ok";
        } else {
            return " -> " + std::to_string(r.value);
        }
    }
    void note(std::string event) { run_.events.push_back(std::move(event)); }
    void snapshot() {
        // A 3-byte A.BIN appears as "A.BIN=3#" and its hash. Names are logged without the
        // directory, so runs in different directories can still compare equal.
        std::string files = "files:";
        for (const std::string& name : list_directory()) {
            if (name == skip_) continue;
            files += " " + name + "=" + fingerprint(directory_ + "/" + name);
        }
        note(files);
    }
    // Size and hash of a file's bytes, hashed again only when its size or
    // change time moved.
    std::string fingerprint(const std::string& path) {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0) return "?";
#ifdef _WIN32  // no change time to trust: hashed every time
        // The counter makes each key new, so the cached entry never matches.
        const std::string key = path + ":" + std::to_string(++snapshots_);
#else
#ifdef __APPLE__  // the same times under their older names
        const struct timespec& modified = status.st_mtimespec;
        const struct timespec& changed = status.st_ctimespec;
#else  // POSIX.1-2008
        const struct timespec& modified = status.st_mtim;
        const struct timespec& changed = status.st_ctim;
#endif
        const std::string key = path + ":" + std::to_string(status.st_size) + ":" + std::to_string(modified.tv_sec) +
                                "." + std::to_string(modified.tv_nsec) + ":" + std::to_string(changed.tv_nsec);
#endif
        // A path seen for the first time gets an empty key, which cannot equal the one just built,
        // so its bytes are read. Only the latest key is kept for each path.
        auto& known = fingerprints_[path];
        if (known.first != key) {
            const std::string bytes = read_file(path);
            known = {key, std::to_string(bytes.size()) + "#" + hash_of(bytes.data(), bytes.size())};
        }
        return known.second;
    }
    std::vector<std::string> list_directory() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        // The iterator's order is unspecified; without sorting, identical directories could give
        // different snapshots.
        std::sort(names.begin(), names.end());
        return names;
    }

    ObservedRun& run_;
    std::string directory_;
    std::string skip_;
    std::map<Handle, std::size_t> open_;  // handles of files made by create: their index in run_.written
    std::map<std::string, std::pair<std::string, std::string>> fingerprints_;  // path: (key, fingerprint)
#ifdef _WIN32
    unsigned long snapshots_ = 0;  // fingerprints taken, so no key repeats
#endif
};

// Where the screen first gave the file its report, or "File written"; npos when not.
std::size_t report_at(const WrittenFile& file) {
    return file.screen.find("Error writing face file: " + file.path + "\r\n");
}
std::size_t written_at(const WrittenFile& file) { return file.screen.find(WRITTEN); }

}  // namespace

// A text that is absent is at npos, the largest position, so it loses to one that was found. A
// report at 0 with no "File written" gives true here and false in written_shown; with neither text
// both are false.
bool WrittenFile::failure_shown() const { return report_at(*this) < written_at(*this); }

bool WrittenFile::written_shown() const { return written_at(*this) < report_at(*this); }

ObservedRun run_observed(const std::string& directory, const std::string& tail, const std::string& input,
                         const HostFiles& files, const std::string& skip) {
    ObservedRun run;
    // Held outside the callback because the callback hands out a reference, which must stay valid
    // until run_in_process returns.
    std::unique_ptr<Observer> observer;
    run.result = run_in_process(
        directory, tail, input,
        [&](Platform& host) -> Platform& {
            observer = std::make_unique<Observer>(host, run, directory, skip);
            return *observer;
        },
        files);
    return run;
}

std::string first_difference(const ObservedRun& a, const ObservedRun& b) {
    const std::size_t n = std::min(a.events.size(), b.events.size());
    std::size_t i = 0;
    while (i < n && a.events[i] == b.events[i]) ++i;
    // Screens and outputs are compared only once the events agree in full; a difference in the
    // events is reported first.
    if (i == n && a.events.size() == b.events.size()) {
        if (a.result.screen != b.result.screen) return "the screens differ";
        if (a.result.output != b.result.output) return "the standard outputs differ";
        return "";
    }
    // If one run has events a, b, c and the other a, b, then i is 2: the report shows b as common,
    // c for the first and "(end)" for the second.
    std::string report = "event " + std::to_string(i) + ":\n";
    if (i > 0) report += "  both: " + a.events[i - 1] + "\n";
    report += "  first:  " + (i < a.events.size() ? a.events[i] : "(end)") + "\n";
    report += "  second: " + (i < b.events.size() ? b.events[i] : "(end)") + "\n";
    return report;
}

}  // namespace quillow::test
