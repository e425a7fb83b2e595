// The device lock on Windows: LockFileEx on the lock file, which the
// system releases with the handle.
#include "device_lock.h"

#include "platform/files/atomic_file.h"
#include "platform/windows/windows_api.h"

namespace emulator {

DeviceLock::Result DeviceLock::acquire() {
    // A second handle would conflict with the first even within one process, so a repeated call
    // answers from held_ and does not lock again.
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
    // The zeroed structure places the lock at offset 0, and one byte is enough. A range may lie
    // past the end, so an empty file can be locked.
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        // Saved before CloseHandle, which may replace the last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return Result::Busy;
        }
        problem_ = "файл блокировки не блокируется (код " + std::to_string(error) + ")";
        return Result::Failed;
    }
    // The lock lasts as long as this handle stays open.
    handle_.reset(reinterpret_cast<platform::NativeHandle>(handle));
    held_ = true;
    return Result::Held;
}

} // namespace emulator
