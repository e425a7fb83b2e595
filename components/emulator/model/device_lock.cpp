#include "device_lock.h"

#include "automation/files/atomic_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace emulator {

DeviceLock::~DeviceLock() {
    release();
}

#if defined(_WIN32)

DeviceLock::Result DeviceLock::acquire() {
    if (held_) {
        return Result::Held;
    }
    files::createPrivateFolders(file_.parent_path());
    HANDLE handle = ::CreateFileW(file_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem_ = "файл блокировки не открывается (код " + std::to_string(::GetLastError()) + ")";
        return Result::Failed;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return Result::Busy;
        }
        problem_ = "файл блокировки не блокируется (код " + std::to_string(error) + ")";
        return Result::Failed;
    }
    handle_ = handle;
    held_ = true;
    return Result::Held;
}

void DeviceLock::release() {
    if (held_) {
        // Closing the handle releases the lock.
        ::CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
        held_ = false;
    }
}

#else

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
    fd_ = fd;
    held_ = true;
    return Result::Held;
}

void DeviceLock::release() {
    if (held_) {
        // Closing the only descriptor of the open file releases the lock.
        ::close(fd_);
        fd_ = -1;
        held_ = false;
    }
}

#endif

} // namespace emulator
