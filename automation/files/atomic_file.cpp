#include "automation/files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporaryMark = ".tmp";

#if !defined(_WIN32)
constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

std::string temporaryName(const fs::path& file) {
    // One temporary per process: two processes writing the same file never
    // share a half-written temporary.
    return file.string() + std::string(temporaryMark) + "." + std::to_string(::getpid());
}

// True when the temporary's writer (named by the process number in its
// name) no longer runs.
bool writerIsGone(std::string_view suffix) {
    if (suffix.size() < 2 || suffix.front() != '.') {
        return false;
    }
    pid_t pid = 0;
    for (char c : suffix.substr(1)) {
        if (c < '0' || c > '9' || pid > 100'000'000) {
            return false;
        }
        pid = pid * 10 + (c - '0');
    }
    if (pid == ::getpid()) {
        return true; // this process writes one file at a time and is not writing now
    }
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

int createNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
}

bool writeAndSync(const std::string& path, std::string_view content, std::string& why) {
    int fd = createNew(path);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) {
        // Left by an earlier process with the same number, or planted: the
        // name itself goes (a link is removed, not followed) and the file is
        // made anew.
        fd = createNew(path);
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The file mode mask may have taken the owner's own bits away.
    bool ok = ::fchmod(fd, ownerOnly) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        why = std::strerror(errno);
    }
    const bool closed = ::close(fd) == 0;
    if (ok && !closed) {
        why = std::strerror(errno);
    }
    return ok && closed;
}

// Makes the rename itself durable.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

FileRead readRegular(const fs::path& file, std::uintmax_t maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return {FileRead::Status::Missing, {}, {}};
        }
        return {FileRead::Status::Unreadable, {}, std::strerror(errno)};
    }
    FileRead result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {FileRead::Status::Unreadable, {}, std::strerror(errno)};
    } else if (!S_ISREG(info.st_mode)) {
        result.status = FileRead::Status::NotRegular;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        result.status = FileRead::Status::TooLarge;
    } else {
        result.status = FileRead::Status::Read;
        // Grown chunk by chunk, the text would be copied each time its
        // storage doubles, the old copy held next to the new one.
        result.content.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result = {FileRead::Status::Unreadable, {}, std::strerror(errno)};
                break;
            }
            if (n == 0) {
                break;
            }
            result.content.append(buffer, static_cast<std::size_t>(n));
            if (result.content.size() > maxBytes) { // grew while being read
                result = {FileRead::Status::TooLarge, {}, {}};
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

bool createEmpty(const fs::path& file) {
    // Non-blocking, so that a FIFO put in the file's place does not wait for
    // a reader; it is refused below.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A file left earlier may carry wider permissions.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, ownerOnly) == 0 &&
                    ::ftruncate(fd, 0) == 0;
    return ::close(fd) == 0 && ok;
}

bool appendTo(const fs::path& file, std::string_view text) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC,
               ownerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A file made before it was kept private may carry wider permissions.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              ((info.st_mode & 0777) == ownerOnly || ::fchmod(fd, ownerOnly) == 0);
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    return ::close(fd) == 0 && ok;
}

std::string createFolders(const fs::path& folder) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), S_IRWXU) == 0) {
            // The file mode mask may have taken the owner's own bits away.
            if (::chmod(built.c_str(), S_IRWXU) != 0) {
                return built.string() + ": " + std::strerror(errno);
            }
        } else if (errno != EEXIST) {
            return built.string() + ": " + std::strerror(errno);
        }
    }
    return {};
}

FolderSafety safetyOf(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno == ENOENT ? FolderSafety::Missing : FolderSafety::Unreachable;
    }
    if (!S_ISDIR(info.st_mode)) {
        return FolderSafety::NotAFolder;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return FolderSafety::OwnedByOther;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return FolderSafety::WritableByOthers;
    }
    return FolderSafety::Safe;
}

bool renameNew(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        return ::unlink(from.c_str()) == 0;
    }
    if (errno == EEXIST) {
        return false;
    }
    // A file system without hard links: the folder is the owner's alone,
    // so nobody takes the name between the look and the rename.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) {
        return false;
    }
    fs::rename(from, to, error);
    return !error;
}
#else
std::string temporaryName(const fs::path& file) {
    return file.string() + std::string(temporaryMark);
}

bool writerIsGone(std::string_view suffix) {
    return suffix.empty();
}

HANDLE createNew(const std::string& path) {
    return ::CreateFileW(fs::path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

std::string windowsError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

bool writeAndSync(const std::string& path, std::string_view content, std::string& why) {
    // CREATE_NEW fails on any name already there, a link included, so the
    // temporary is always a new file of this process.
    HANDLE file = createNew(path);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS &&
        ::DeleteFileW(fs::path(path).c_str())) {
        file = createNew(path);
    }
    if (file == INVALID_HANDLE_VALUE) {
        why = windowsError(::GetLastError());
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 20));
        ok = ::WriteFile(file, content.data() + written, chunk, &n, nullptr) && n > 0;
        written += n;
    }
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) {
        why = windowsError(::GetLastError());
    }
    ::CloseHandle(file);
    return ok;
}

void syncFolder(const fs::path&) {}

FileRead readRegular(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return {FileRead::Status::Missing, {}, {}};
    }
    if (error) {
        return {FileRead::Status::Unreadable, {}, error.message()};
    }
    if (status.type() != fs::file_type::regular) {
        return {FileRead::Status::NotRegular, {}, {}};
    }
    const auto size = fs::file_size(file, error);
    if (error) {
        return {FileRead::Status::Unreadable, {}, error.message()};
    }
    if (size > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    auto content = readWholeFile(file);
    if (!content) {
        return {FileRead::Status::Unreadable, {}, "cannot open"};
    }
    if (content->size() > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    return {FileRead::Status::Read, std::move(*content), {}};
}

bool createEmpty(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
}

bool appendTo(const fs::path& file, std::string_view text) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

// Folders made under the user's profile take its access list, which lets
// only the user (and the system's administrators) in.
std::string createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? folder.string() + ": " + error.message() : std::string();
}

FolderSafety safetyOf(const fs::path& folder) {
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) {
        return FolderSafety::Missing;
    }
    if (error) {
        return FolderSafety::Unreachable;
    }
    return status.type() == fs::file_type::directory ? FolderSafety::Safe : FolderSafety::NotAFolder;
}

bool renameNew(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name in use.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}
#endif

} // namespace

bool writeFileAtomically(const fs::path& file, std::string_view content, std::string& why) {
    if (why = createPrivateFolders(file.parent_path()); !why.empty()) {
        return false;
    }
    const std::string temporary = temporaryName(file);
    std::error_code error;
    if (!writeAndSync(temporary, content, why)) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, file, error);
    if (error) {
        why = error.message();
        fs::remove(temporary, error);
        return false;
    }
    syncFolder(file.parent_path());
    return true;
}

bool writeFileAtomically(const fs::path& file, std::string_view content) {
    std::string ignored;
    return writeFileAtomically(file, content, ignored);
}

std::string createPrivateFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return {};
    }
    if (auto problem = createFolders(folder); !problem.empty()) {
        return problem;
    }
    return fs::is_directory(folder, error) ? std::string() : folder.string() + ": not a folder";
}

FolderSafety folderSafety(const fs::path& folder) {
    return safetyOf(folder);
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    return renameNew(from, to);
}

bool appendToOwnerOnlyFile(const fs::path& file, std::string_view text) {
    return appendTo(file, text);
}

void removeStaleTemporaries(const fs::path& file) {
    const std::string prefix = file.filename().string() + std::string(temporaryMark);
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && writerIsGone(std::string_view(name).substr(prefix.size()))) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::optional<std::string> readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

FileRead readRegularFile(const fs::path& file, std::uintmax_t maxBytes) {
    return readRegular(file, maxBytes);
}

bool createOwnerOnlyFile(const fs::path& file) {
    return createPrivateFolders(file.parent_path()).empty() && createEmpty(file);
}

} // namespace files
