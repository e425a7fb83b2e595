/*
 * Closes the held descriptor before taking the next; negative values mean none, while 0 is a valid
 * descriptor.
 */
#include "platform/native_handle.h"

#include <unistd.h>

namespace platform {

bool isHandle(NativeHandle handle) {
    return handle >= 0;
}

void UniqueHandle::reset(NativeHandle handle) {
    if (isHandle(handle_)) {
        ::close(static_cast<int>(handle_));
    }
    handle_ = handle;
}

} // namespace platform
