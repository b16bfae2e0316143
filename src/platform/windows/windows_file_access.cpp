// Windows file access of the Unix-style tools: CreateFileA with CREATE_NEW
// for new files (it fails on any entry at the name, a link included),
// ReadFile and WriteFile on synchronous handles.
#include "platform/file_access.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/windows/windows_codes.h"

namespace quillow {

namespace {

HANDLE handle_of(FileId file) { return reinterpret_cast<HANDLE>(file); }

// The two errors for a name already taken are picked out first, because the DOS mapping has no
// case for them and would answer with the general failure.
ResultCode code_for(DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return file_code::EXISTS;
    return dos_code_for_windows_error(error);
}

// When either conversion fails, the caller gets a default LocalTime, not an error.
LocalTime local_time(const FILETIME& written) {
    LocalTime t;
    FILETIME local;
    SYSTEMTIME broken;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &broken)) return t;
    t.year = broken.wYear;
    t.month = broken.wMonth;
    t.day = broken.wDay;
    t.hour = broken.wHour;
    t.minute = broken.wMinute;
    // Keeps the seconds within 0 to 59: a value of 60 is stored as 59.
    t.second = broken.wSecond > 59 ? 59 : broken.wSecond;
    return t;
}

// Holds no state: a FileId is the Windows handle itself, so the caller owns it from open_read or
// create_new until it passes it to close.
class WindowsFileAccess final : public FileAccess {
public:
    Result<OpenedFile> open_read(const char* path) override {
        const HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Result<OpenedFile>::failure(code_for(GetLastError()));
        OpenedFile opened;
        opened.file = reinterpret_cast<FileId>(h);
        BY_HANDLE_FILE_INFORMATION info;
        // Pipes, consoles and other non-disk handles still open successfully, but keep the
        // defaults of OpenedFile, so size and time count only when regular is set.
        if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            opened.regular = true;
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 0 give 4294967296.
            opened.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
            opened.modified = local_time(info.ftLastWriteTime);
        }
        return Result<OpenedFile>::success(opened);
    }

    Result<FileId> create_new(const char* path) override {
        // A share mode of 0 keeps others from opening the new file until this handle is closed.
        const HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Result<FileId>::failure(code_for(GetLastError()));
        return Result<FileId>::success(reinterpret_cast<FileId>(h));
    }

    Result<std::uint32_t> read(FileId file, std::uint8_t* buffer, std::uint32_t count) override {
        DWORD got = 0;
        if (!ReadFile(handle_of(file), buffer, count, &got, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has gone is the normal end of input. This must be tested before
            // code_for, which would turn the broken pipe into access denied.
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return Result<std::uint32_t>::success(0);
            return Result<std::uint32_t>::failure(code_for(error));
        }
        return Result<std::uint32_t>::success(got);
    }

    Status write(FileId file, const std::uint8_t* buffer, std::uint32_t count) override {
        // Repeats until everything is written: if 4 of 10 bytes go out, the next round starts 4
        // bytes on with 6 left. A count of 0 succeeds without a host call.
        while (count > 0) {
            DWORD put = 0;
            if (!WriteFile(handle_of(file), buffer, count, &put, nullptr)) return Status::failure(code_for(GetLastError()));
            // A write that succeeds but moves nothing would otherwise repeat forever.
            if (put == 0) return Status::failure(file_code::DISK_FULL);
            buffer += put;
            count -= put;
        }
        return Status::success();
    }

    Status seek(FileId file, std::uint64_t offset) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN) ? Status::success()
                                                                           : Status::failure(code_for(GetLastError()));
    }

    Status close(FileId file) override {
        return CloseHandle(handle_of(file)) ? Status::success() : Status::failure(code_for(GetLastError()));
    }

    Status remove(const char* path) override {
        return DeleteFileA(path) ? Status::success() : Status::failure(code_for(GetLastError()));
    }

    void write_standard(StandardStream stream, const char* text, std::uint32_t count) override {
        const HANDLE h = GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        // A process may have no standard handle, for instance without a console; the text is then
        // dropped.
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
        while (count > 0) {
            DWORD put = 0;
            // There is no result to report through, so a failed or empty write just ends the
            // output.
            if (!WriteFile(h, text, count, &put, nullptr) || put == 0) return;
            text += put;
            count -= put;
        }
    }
};

}  // namespace

// Returns a pointer into path, valid only as long as path is. Both "C:a.txt" and "dir/a.txt" give
// "a.txt"; a path ending in a separator gives an empty name.
const char* file_name_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    return name;
}

// Built on the first call and shared by every caller after that.
FileAccess& host_file_access() {
    static WindowsFileAccess access;
    return access;
}

}  // namespace quillow
