/*
 * Opens a file without following a link in its last component, checks that it is a regular file,
 * and reads ranges of it by offset. open() leaves its outcome in the returned object, and read()
 * works on the descriptor kept there, so it needs an open that succeeded.
 */
#include "platform/files/shared_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {

SharedRegularFile SharedRegularFile::open(const std::filesystem::path& file) {
    SharedRegularFile opened;
    // Non-blocking: a FIFO put in the file's place must not hold the reader.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        opened.status_ = error == ENOENT || error == ENOTDIR ? Status::Missing
                         : error == ELOOP                    ? Status::Link
                                                             : Status::Unreadable;
        opened.reason_ = std::strerror(error);
        return opened;
    }
    opened.handle_.reset(fd);
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer is about the very file opened even if
    // the name now leads elsewhere.
    if (::fstat(fd, &info) != 0) {
        opened.status_ = Status::Unreadable;
        opened.reason_ = std::strerror(errno);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.status_ = Status::NotRegular;
        return opened;
    }
    opened.status_ = Status::Open;
    opened.size_ = static_cast<std::uint64_t>(info.st_size);
    opened.identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return opened;
}

bool SharedRegularFile::read(std::uint64_t offset, std::size_t count, std::string& out) {
    const int fd = static_cast<int>(handle_.get());
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // One call may give less than asked: with count 100 and 60 bytes got, the next asks for 40
        // at offset + 60.
        const ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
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
    // Shorter than count when the file ended first, which still counts as success.
    out.resize(done);
    return true;
}

} // namespace files
