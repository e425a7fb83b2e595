/*
 * Closes an owned handle before taking the next; both zero and noHandle count as empty and are not
 * closed.
 */
#include "platform/native_handle.h"
#include "platform/windows/windows_api.h"

namespace platform {

bool isHandle(NativeHandle handle) {
    return handle != 0 && handle != noHandle;
}

void UniqueHandle::reset(NativeHandle handle) {
    if (isHandle(handle_)) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
    handle_ = handle;
}

} // namespace platform
