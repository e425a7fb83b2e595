#include "tape_file.h"

#include "device_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tape {

#if defined(_WIN32)

namespace {

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr,
                            nullptr);
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
            message.pop_back();
    }
    LocalFree(text);
    return message.empty() ? "error " + std::to_string(code) : message;
}

} // namespace

OpenTape OpenTape::open(const std::filesystem::path& file) {
    OpenTape tape;
    // The reparse point itself, never what it points at; shared for every
    // kind of access, so the emulator appends, renames and replaces as if
    // nobody were looking.
    HANDLE handle = CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        tape.status_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Status::Missing
                                                                                    : Status::Unreadable;
        tape.reason_ = systemMessage(code);
        return tape;
    }
    tape.handle_ = handle;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        tape.status_ = Status::Unreadable;
        tape.reason_ = systemMessage(GetLastError());
        return tape;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        tape.status_ = Status::Link;
        return tape;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK) {
        tape.status_ = Status::NotRegular;
        return tape;
    }
    tape.status_ = Status::Open;
    tape.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    tape.identity_ = {info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return tape;
}

OpenTape::~OpenTape() {
    if (handle_ != nullptr)
        CloseHandle(handle_);
}

OpenTape::OpenTape(OpenTape&& other) noexcept
    : status_(other.status_), reason_(std::move(other.reason_)), size_(other.size_),
      identity_(other.identity_), handle_(other.handle_) {
    other.handle_ = nullptr;
}

bool OpenTape::read(std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, out.data() + done, ask, &got, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            reason_ = systemMessage(code);
            out.clear();
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return true;
}

#else

OpenTape OpenTape::open(const std::filesystem::path& file) {
    OpenTape tape;
    // Non-blocking: a FIFO put in the tape's place must not hold the viewer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        tape.status_ = error == ENOENT || error == ENOTDIR ? Status::Missing
                       : error == ELOOP                    ? Status::Link
                                                           : Status::Unreadable;
        tape.reason_ = std::strerror(error);
        return tape;
    }
    tape.fd_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        tape.status_ = Status::Unreadable;
        tape.reason_ = std::strerror(errno);
        return tape;
    }
    if (!S_ISREG(info.st_mode)) {
        tape.status_ = Status::NotRegular;
        return tape;
    }
    tape.status_ = Status::Open;
    tape.size_ = static_cast<std::uint64_t>(info.st_size);
    tape.identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return tape;
}

OpenTape::~OpenTape() {
    if (fd_ >= 0)
        ::close(fd_);
}

OpenTape::OpenTape(OpenTape&& other) noexcept
    : status_(other.status_), reason_(std::move(other.reason_)), size_(other.size_),
      identity_(other.identity_), fd_(other.fd_) {
    other.fd_ = -1;
}

bool OpenTape::read(std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            reason_ = std::strerror(errno);
            out.clear();
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
}

#endif

std::string describeProblem(const std::filesystem::path& file, OpenTape::Status status,
                            const std::string& reason) {
    const std::string name = "лента " + file.string();
    switch (status) {
    case OpenTape::Status::Open:
        return reason.empty() ? std::string() : name + " не читается: " + reason;
    case OpenTape::Status::Missing:
        return name + " ещё не напечатана: файла нет";
    case OpenTape::Status::Link:
        return name + " не читается: " + std::string(emulator::linkRefusal);
    case OpenTape::Status::NotRegular:
        return name + " не читается: " + std::string(emulator::notRegularRefusal);
    case OpenTape::Status::Unreadable:
        return name + " не читается: " + reason;
    }
    return name;
}

} // namespace tape
