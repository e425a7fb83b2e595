#include "automation/files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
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

bool writeAndSync(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return false;
    }
    // A temporary left by an earlier process with the same number may carry
    // wider permissions.
    bool ok = ::fchmod(fd, ownerOnly) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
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
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A file left earlier may carry wider permissions.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, ownerOnly) == 0 &&
                    ::ftruncate(fd, 0) == 0;
    return ::close(fd) == 0 && ok;
}
#else
std::string temporaryName(const fs::path& file) {
    return file.string() + std::string(temporaryMark);
}

bool writerIsGone(std::string_view suffix) {
    return suffix.empty();
}

bool writeAndSync(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    return static_cast<bool>(out);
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
#endif

} // namespace

bool writeFileAtomically(const fs::path& file, std::string_view content) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    const std::string temporary = temporaryName(file);
    if (!writeAndSync(temporary, content)) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    syncFolder(file.parent_path());
    return true;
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
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    return !error && createEmpty(file);
}

} // namespace files
