#include "platform/windows/windows_platform.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/windows/windows_codes.h"
#include "platform/windows/windows_file_calls.h"

namespace quillow {

namespace {

constexpr std::uint8_t BLANK = 0x20;
constexpr int DIRECTORY_MAX = 64;  // what function 47h may write, NUL included
constexpr std::size_t NAME_BUFFER = 260;  // MAX_PATH: the longest name the byte functions take, NUL included

constexpr NativeFile CLOSED = 0;  // no handle (nullptr)

NativeFile native_of(HANDLE file) { return reinterpret_cast<NativeFile>(file); }
HANDLE handle_of(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

ResultCode last_error() { return dos_code_for_windows_error(GetLastError()); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The drive a path names with its "X:" (0 for A), or -1 for none.
int drive_of(const char* path) {
    const char letter = static_cast<char>(path[0] & ~0x20);  // ASCII upper case
    if (letter >= 'A' && letter <= 'Z' && path[1] == ':') {
        return letter - 'A';
    }
    return -1;
}

bool drive_present(int drive) { return drive >= 0 && drive < 26 && ((GetLogicalDrives() >> drive) & 1) != 0; }

// Start of the last component of path: after its last separator or drive.
std::size_t name_start(const char* path) {
    std::size_t start = drive_of(path) >= 0 ? 2 : 0;
    for (std::size_t i = start; path[i] != '\0'; ++i) {
        if (is_separator(path[i])) {
            start = i + 1;
        }
    }
    return start;
}

// True when the path names a device (NUL, CON, CONOUT$, COM1, ...), as
// Windows itself decides: its full name is then "\\.\" and the device.
bool names_device(const char* path) {
    char full[NAME_BUFFER];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length >= 4 && length < sizeof full && std::strncmp(full, "\\\\.\\", 4) == 0;
}

// Names or paths (up to two names' length) equal ignoring case, as
// Windows' file systems compare them.
bool same_ignoring_case(const char* a, const char* b) {
    WCHAR wide_a[2 * NAME_BUFFER], wide_b[2 * NAME_BUFFER];
    return MultiByteToWideChar(CP_ACP, 0, a, -1, wide_a, 2 * NAME_BUFFER) > 0 &&
           MultiByteToWideChar(CP_ACP, 0, b, -1, wide_b, 2 * NAME_BUFFER) > 0 &&
           CompareStringOrdinal(wide_a, -1, wide_b, -1, TRUE) == CSTR_EQUAL;
}

// The path Windows gives an open handle ("\\?\C:\DIR\NAME"), or false.
bool final_path(HANDLE file, char* path, DWORD size) {
    const DWORD length = GetFinalPathNameByHandleA(file, path, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < size;
}

// The entry path names as its folder lists it; false when none, or when
// path is a pattern.
bool find_entry(const char* path, WIN32_FIND_DATAA& found) {
    if (std::strpbrk(path, "*?") != nullptr) {
        return false;  // a pattern, not a name
    }
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

// True when another entry of the folder answers found's name in another
// case (a host folder under Wine, a case-sensitive NTFS folder): the create
// after the delete would meet it and fail, so the delete must not happen.
// The last character as "?" makes Windows list every entry of the name's
// length and shape, and only those.
bool has_case_twin(const char* path, const WIN32_FIND_DATAA& found) {
    char pattern[NAME_BUFFER];
    const std::size_t start = name_start(path);
    const std::size_t length = std::strlen(found.cFileName);
    if (length == 0 || start + length >= sizeof pattern) {
        return true;  // cannot tell: refuse
    }
    std::memcpy(pattern, path, start);
    std::memcpy(pattern + start, found.cFileName, length + 1);
    pattern[start + length - 1] = '?';
    WIN32_FIND_DATAA other;
    HANDLE search = FindFirstFileA(pattern, &other);
    bool twin = false;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            twin = std::strcmp(other.cFileName, found.cFileName) != 0 &&
                   same_ignoring_case(other.cFileName, found.cFileName);
        } while (!twin && FindNextFileA(search, &other));
        FindClose(search);
    }
    return twin;
}

// True when the handle, opened at path, holds the entry found in its
// folder and not what the entry leads to. On Windows a handle opened at a
// link's name (FILE_FLAG_OPEN_REPARSE_POINT) holds the link; under Wine a
// host link opens as its target, and deleting through that handle would
// delete the target. Wine cannot delete the link alone, so there it is
// refused. A path Windows cannot tell is refused too.
bool holds_entry(const char* path, HANDLE file, const WIN32_FIND_DATAA& found) {
    char folder[NAME_BUFFER];
    const std::size_t start = name_start(path);
    if (start + 2 > sizeof folder) {
        return false;
    }
    std::memcpy(folder, path, start);
    std::memcpy(folder + start, ".", 2);  // "C:\DIR\.", "C:." and "." alike
    HANDLE directory = CreateFileA(folder, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        return false;
    }
    char expected[2 * NAME_BUFFER];  // the folder's path, then the name (at most NAME_BUFFER)
    char held[2 * NAME_BUFFER];
    const bool known = final_path(directory, expected, NAME_BUFFER) && final_path(file, held, sizeof held);
    CloseHandle(directory);
    if (!known) {
        return false;
    }
    std::size_t length = std::strlen(expected);
    if (length > 0 && expected[length - 1] != '\\') {
        expected[length++] = '\\';
    }
    std::memcpy(expected + length, found.cFileName, std::strlen(found.cFileName) + 1);
    return same_ignoring_case(expected, held);
}

struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    DWORD attributes = 0;
};

bool identify(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.dwFileAttributes};
    return true;
}

}  // namespace

WindowsPlatform::WindowsPlatform(void* input, void* output, void* screen)
    : WindowsPlatform(input, output, screen, windows_file_calls(), FileMapping::fewer_calls) {}

WindowsPlatform::WindowsPlatform(void* input, void* output, void* screen, const HostFileCalls& calls,
                                 FileMapping mapping)
    : PlatformCore(native_of(input != nullptr ? input : GetStdHandle(STD_INPUT_HANDLE)),
                   native_of(output != nullptr ? output : GetStdHandle(STD_OUTPUT_HANDLE)), CLOSED, calls, mapping),
      screen_(screen != nullptr ? screen : GetStdHandle(STD_ERROR_HANDLE)) {}

Status WindowsPlatform::take_path(const std::uint8_t* dos_path) {
    std::size_t length = 0;
    while (dos_path[length] != 0) {
        if (length == PATH_BUFFER - 1) {
            return Status::failure(dos_code::PATH_NOT_FOUND);
        }
        path_[length] = static_cast<char>(dos_path[length]);
        ++length;
    }
    while (length > 0 && path_[length - 1] == BLANK) {
        --length;
    }
    path_[length] = '\0';
    // Windows answers 3 for a drive it lacks; DOS names the condition.
    const int drive = drive_of(path_);
    if (drive >= 0 && !drive_present(drive)) {
        return Status::failure(dos_code::INVALID_DRIVE);
    }
    return Status::success();
}

Result<Handle> WindowsPlatform::adopt(void* file, FileUse use) {
    const std::size_t slot = free_slot();
    if (slot == NO_SLOT) {
        CloseHandle(file);
        return Result<Handle>::failure(dos_code::NO_HANDLES);
    }
    const Handle handle = static_cast<Handle>(FIRST_FILE_HANDLE + static_cast<Handle>(slot));
    attach(slot, handle, native_of(file), use);
    return Result<Handle>::success(handle);
}

Status WindowsPlatform::check_not_standard(void* file) const {
    FileIdentity target;
    if (!identify(file, target)) {
        return Status::success();
    }
    for (void* standard : {handle_of(standard_file(STDIN_HANDLE)), handle_of(standard_file(STDOUT_HANDLE)), screen_}) {
        FileIdentity held;
        if (standard != nullptr && standard != INVALID_HANDLE_VALUE && identify(standard, held) &&
            held.volume == target.volume && held.index_high == target.index_high &&
            held.index_low == target.index_low) {
            return Status::failure(dos_code::ACCESS_DENIED);
        }
    }
    return Status::success();
}

Result<Handle> WindowsPlatform::open_host(const std::uint8_t* path) {
    if (Status taken = take_path(path); !taken.ok) {
        return Result<Handle>::failure(taken.code);
    }
    // No write or delete sharing: while the program reads the archive,
    // nobody (the program included) may change, replace or delete it.
    // A directory cannot be opened this way, which gives DOS's code 5.
    HANDLE file = CreateFileA(path_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Result<Handle>::failure(last_error());
    }
    return adopt(file, FileUse::read);
}

Result<Handle> WindowsPlatform::create_host(const std::uint8_t* path) {
    if (Status taken = take_path(path); !taken.ok) {
        return Result<Handle>::failure(taken.code);
    }
    // The entry the delete before this removed is made again under its own
    // name, so the case of a replaced file is kept.
    if (deleted_path_[0] != '\0' && std::strcmp(path_, deleted_path_) == 0) {
        const std::size_t start = name_start(path_);
        const std::size_t name_length = std::strlen(deleted_name_);
        if (start + name_length < PATH_BUFFER) {
            std::memcpy(path_ + start, deleted_name_, name_length + 1);
        }
    }
    deleted_path_[0] = '\0';
    if (names_device(path_)) {
        return Result<Handle>::failure(dos_code::ACCESS_DENIED);  // opened whatever the disposition
    }
    // A new entry or nothing: never an entry that is there, whatever it is.
    HANDLE file = CreateFileA(path_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return Result<Handle>::failure(dos_code::ACCESS_DENIED);
        }
        return Result<Handle>::failure(dos_code_for_windows_error(error));
    }
    // Anything but a file on a disk (a device the name check did not know)
    // is an entry that was there.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return Result<Handle>::failure(dos_code::ACCESS_DENIED);
    }
    return adopt(file, FileUse::create);
}

Status WindowsPlatform::remove_host(const std::uint8_t* path) {
    deleted_path_[0] = '\0';
    if (Status taken = take_path(path); !taken.ok) {
        return taken;
    }
    if (names_device(path_)) {
        return Status::failure(dos_code::ACCESS_DENIED);  // DOS refuses to delete a device
    }
    // The entry itself (a link is not followed), opened for deleting: this
    // fails with a sharing violation while anyone holds the file without
    // delete sharing, the program's own archive and output file included.
    HANDLE file = CreateFileA(path_, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A directory is refused here, with 5. An entry that is there but
        // that Windows cannot open as a file at all (under Wine, a host
        // socket) is no file to delete either.
        const ResultCode code = last_error();
        WIN32_FIND_DATAA there;
        return Status::failure(code == dos_code::GENERAL_FAILURE && find_entry(path_, there) ? dos_code::ACCESS_DENIED
                                                                                           : code);
    }
    FileIdentity identity;
    Status allowed = Status::success();
    if (!identify(file, identity) || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (identity.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        allowed = Status::failure(dos_code::ACCESS_DENIED);  // a device, a directory, a read-only file
    } else {
        allowed = check_not_standard(file);
    }
    // The entry's own name, for the create that follows; and the entry must
    // be the one the create can make again, and the one the handle holds.
    WIN32_FIND_DATAA found;
    if (allowed.ok && !find_entry(path_, found)) {
        allowed = Status::failure(dos_code::ACCESS_DENIED);
    }
    if (allowed.ok && (has_case_twin(path_, found) || !holds_entry(path_, file, found))) {
        allowed = Status::failure(dos_code::ACCESS_DENIED);
    }
    if (allowed.ok) {
        std::memcpy(deleted_path_, path_, sizeof deleted_path_);
        std::memcpy(deleted_name_, found.cFileName, sizeof deleted_name_);
        deleted_name_[PATH_BUFFER - 1] = '\0';
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
            allowed = Status::failure(last_error());
            deleted_path_[0] = '\0';
        }
    }
    CloseHandle(file);
    return allowed;
}

Result<std::uint16_t> WindowsPlatform::read_input(NativeFile input, std::uint8_t* buffer, std::uint16_t capacity) {
    using R = Result<std::uint16_t>;
    DWORD got = 0;
    if (!ReadFile(handle_of(input), buffer, capacity, &got, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose writer has gone is at its end, as is a file.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return R::success(0);
        }
        return R::failure(dos_code_for_windows_error(error));
    }
    return R::success(static_cast<std::uint16_t>(got));
}

std::uint8_t WindowsPlatform::drive_host() {
    char directory[PATH_BUFFER];
    const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
    const int drive = length > 0 && length < sizeof directory ? drive_of(directory) : -1;
    if (drive >= 0) {
        return static_cast<std::uint8_t>(drive);
    }
    // A current directory without a drive letter (a network path) has no
    // DOS name: answering a drive Windows lacks makes every name the
    // program completes fail with code 15, where any drive it has would
    // lead to some other folder's files.
    for (int absent = 25; absent >= 0; --absent) {
        if (!drive_present(absent)) {
            return static_cast<std::uint8_t>(absent);
        }
    }
    return 2;  // every letter in use: nothing safer to answer
}

bool WindowsPlatform::directory_host(std::uint8_t drive, std::uint8_t* directory) {
    const int index = drive == 0 ? drive_host() : drive - 1;
    if (!drive_present(index)) {
        return false;
    }
    // "X:." is the drive's current directory: the process's own for its
    // drive, the one Windows keeps for each other drive.
    const char query[] = {static_cast<char>('A' + index), ':', '.', '\0'};
    char full[PATH_BUFFER];
    DWORD length = GetFullPathNameA(query, sizeof full, full, nullptr);
    if (length < 3 || length >= sizeof full) {
        return false;
    }
    // DOS's 64 bytes hold a long directory by its short (8.3) name, the
    // name DOS programs have always seen on Windows.
    if (length - 3 >= static_cast<DWORD>(DIRECTORY_MAX)) {
        char brief[PATH_BUFFER];
        length = GetShortPathNameA(full, brief, sizeof brief);
        if (length == 0 || length >= sizeof brief || length - 3 >= static_cast<DWORD>(DIRECTORY_MAX)) {
            return false;
        }
        std::memcpy(full, brief, length + 1);
    }
    std::memcpy(directory, full + 3, length - 3 + 1);  // without "X:\"
    return true;
}

std::uint32_t WindowsPlatform::write_screen(const std::uint8_t* text, std::uint32_t count) {
    DWORD put = 0;
    return WriteFile(screen_, text, count, &put, nullptr) ? put : 0;
}

}  // namespace quillow
