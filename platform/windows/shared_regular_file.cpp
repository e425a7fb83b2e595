/*
 * Opens a file for reading while others may still write to it, and reads pieces of it by offset.
 * open() reports failure through a status and a reason, and sorts out links, directories and
 * devices before it records size and identity. read() uses the handle open() kept and may deliver
 * less than asked at the end of the file.
 */
#include "platform/files/shared_regular_file.h"
#include "platform/system_error.h"
#include "platform/windows/windows_api.h"

#include <algorithm>

namespace files {

namespace {

// The system's words for `code`, or its number when it has none.
std::string reasonFor(DWORD code) {
    std::string message = platform::systemMessage(code);
    while (!message.empty() && message.back() == '.')
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

} // namespace

SharedRegularFile SharedRegularFile::open(const std::filesystem::path& file) {
    SharedRegularFile opened;
    // The reparse point itself, never what it points at; shared for every
    // kind of access, so the writer appends, renames and replaces as if
    // nobody were looking.
    HANDLE handle = CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        opened.status_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Status::Missing
                                                                                      : Status::Unreadable;
        opened.reason_ = reasonFor(code);
        return opened;
    }
    opened.handle_.reset(reinterpret_cast<platform::NativeHandle>(handle));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        opened.status_ = Status::Unreadable;
        opened.reason_ = reasonFor(GetLastError());
        return opened;
    }
    // Tested before the directory bit: a link to a directory carries both attributes and has to
    // count as a link.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        opened.status_ = Status::Link;
        return opened;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK) {
        opened.status_ = Status::NotRegular;
        return opened;
    }
    opened.status_ = Status::Open;
    // The size at the time of opening, joined from two 32-bit halves: high 1 and low 5 give
    // 4294967301.
    opened.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    opened.identity_ = {info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return opened;
}

bool SharedRegularFile::read(std::uint64_t offset, std::size_t count, std::string& out) {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_.get());
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // Each request carries its own 64-bit position in two halves, so the result does not
        // depend on where the handle's file pointer stands.
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile counts in a DWORD, so one request is capped at 1 GiB; 2.5 GiB take at least
        // three rounds.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, out.data() + done, ask, &got, &at)) {
            const DWORD code = GetLastError();
            // With an explicit offset the end of the file arrives as this error; it ends the loop
            // but is no failure.
            if (code == ERROR_HANDLE_EOF)
                break;
            reason_ = reasonFor(code);
            out.clear();
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    // Asking for 100 bytes at offset 950 of a 1000-byte file leaves 50 here and still returns
    // true.
    out.resize(done);
    return true;
}

} // namespace files
