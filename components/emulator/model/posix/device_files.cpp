// The device files on POSIX: opened with O_NOFOLLOW, so that a link is
// never followed, and synced with their folder.
#include "device_files_parts.h"

#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace emulator {
namespace fs = std::filesystem;

namespace {

using namespace detail;

int fdOf(const platform::UniqueHandle& handle) {
    return static_cast<int>(handle.get());
}

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

std::string systemError(int error) {
    return std::generic_category().message(error);
}

std::string writeAll(int fd, std::string_view text, WriteFaults& faults) {
    std::size_t allowed = text.size();
    const std::error_code fault = faults.before(Step::Write, allowed);
    allowed = std::min(allowed, text.size());
    for (std::size_t written = 0; written < allowed;) {
        const ssize_t n = ::write(fd, text.data() + written, allowed - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemError(errno);
        }
        if (n == 0) {
            return noSpace();
        }
        written += static_cast<std::size_t>(n);
    }
    if (fault) {
        return fault.message();
    }
    return allowed < text.size() ? noSpace() : std::string();
}

std::string temporaryName(const fs::path& file) {
    // The name the bench's stale-temporary sweep knows: the writer's process
    // number after ".tmp.".
    return file.string() + ".tmp." + std::to_string(::getpid());
}

int createNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
}

// Makes a rename durable. A failure here changes nothing that a reader sees,
// so it is not reported.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string AppendFile::open(const fs::path& file, Start start) {
    close();
    if (const auto fault = ask(faults_, Step::Open)) {
        return fault.message();
    }
    // Non-blocking, so that a FIFO put in the file's place does not wait for
    // a reader; it is refused below.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC,
               ownerOnly);
    if (fd < 0) {
        return refusalOf(file, systemError(errno));
    }
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        problem = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = notRegularRefusal;
    } else if ((info.st_mode & 0777) != ownerOnly && ::fchmod(fd, ownerOnly) != 0) {
        // A file made before it was kept private, or under a file mode mask
        // that took the owner's own bits away.
        problem = systemError(errno);
    }
    if (!problem.empty()) {
        ::close(fd);
        return problem;
    }
    handle_.reset(fd);
    if (start == Start::Empty) {
        if (problem = truncate(0); !problem.empty()) {
            close();
        }
    }
    return problem;
}

bool AppendFile::isOpen() const {
    return static_cast<bool>(handle_);
}

bool AppendFile::size(std::uintmax_t& bytes) const {
    struct stat info {};
    if (!isOpen() || ::fstat(fdOf(handle_), &info) != 0) {
        return false;
    }
    bytes = static_cast<std::uintmax_t>(info.st_size);
    return true;
}

std::string AppendFile::append(std::string_view text) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    return writeAll(fdOf(handle_), text, faults_);
}

std::string AppendFile::truncate(std::uintmax_t bytes) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    if (const auto fault = ask(faults_, Step::Truncate)) {
        return fault.message();
    }
    return ::ftruncate(fdOf(handle_), static_cast<off_t>(bytes)) == 0 ? std::string() : systemError(errno);
}

void AppendFile::close() {
    handle_.reset();
}

std::string replaceFile(const fs::path& file, std::string_view content, WriteFaults& faults) {
    if (const auto fault = ask(faults, Step::Open)) {
        return fault.message();
    }
    const std::string temporary = temporaryName(file);
    int fd = createNew(temporary);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        // Left by an earlier process with the same number, or planted: the
        // name itself goes (a link is removed, not followed) and the file is
        // made anew.
        fd = createNew(temporary);
    }
    if (fd < 0) {
        return systemError(errno);
    }
    // The file mode mask may have taken the owner's own bits away.
    std::string problem = ::fchmod(fd, ownerOnly) == 0 ? writeAll(fd, content, faults) : systemError(errno);
    if (problem.empty()) {
        if (const auto fault = ask(faults, Step::Sync)) {
            problem = fault.message();
        } else if (::fsync(fd) != 0) {
            problem = systemError(errno);
        }
    }
    if (::close(fd) != 0 && problem.empty()) {
        problem = systemError(errno);
    }
    if (problem.empty()) {
        if (const auto fault = ask(faults, Step::Rename)) {
            problem = fault.message();
        } else if (::rename(temporary.c_str(), file.c_str()) != 0) {
            problem = systemError(errno);
        }
    }
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return problem;
    }
    syncFolder(file.parent_path());
    return {};
}

DeviceFileRead readDeviceFile(const fs::path& file, std::uintmax_t maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {DeviceFileRead::Status::Missing, {}, {}};
        }
        const std::string refusal = refusalOf(file, systemError(error));
        if (refusal == linkRefusal) {
            return {DeviceFileRead::Status::Link, {}, {}};
        }
        return {DeviceFileRead::Status::Unreadable, {}, refusal};
    }
    auto read = files::readOpenRegularFile(fd, maxBytes);
    ::close(fd);
    switch (read.status) {
    case files::FileRead::Status::Read:
        return {DeviceFileRead::Status::Read, std::move(read.content), {}};
    case files::FileRead::Status::NotRegular:
        return {DeviceFileRead::Status::NotRegular, {}, {}};
    case files::FileRead::Status::TooLarge:
        return {DeviceFileRead::Status::TooLarge, {}, {}};
    case files::FileRead::Status::Missing:
    case files::FileRead::Status::Unreadable:
        break;
    }
    return {DeviceFileRead::Status::Unreadable, {}, read.reason};
}

} // namespace emulator
