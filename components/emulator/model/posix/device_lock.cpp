// The device lock on POSIX: flock on the lock file, which the system
// releases with the open file.
#include "device_lock.h"

#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emulator {

DeviceLock::Result DeviceLock::acquire() {
    if (held_) {
        return Result::Held;
    }
    files::createPrivateFolders(file_.parent_path());
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = "файл блокировки " + file_.string() + " не открывается: " + std::strerror(errno);
        return Result::Failed;
    }
    // The file mode mask may have taken the owner's own bits away.
    ::fchmod(fd, 0600);
    // flock belongs to this open file, not to the process: a second object in
    // the same process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return Result::Busy;
        }
        problem_ = "файл блокировки не блокируется: " + std::string(std::strerror(error));
        return Result::Failed;
    }
    handle_.reset(fd);
    held_ = true;
    return Result::Held;
}

} // namespace emulator
