#include "device_lock.h"

namespace emulator {

DeviceLock::~DeviceLock() {
    release();
}

void DeviceLock::release() {
    if (held_) {
        // Closing the only descriptor (handle) of the open lock file
        // releases the lock.
        handle_.reset();
        held_ = false;
    }
}

} // namespace emulator
