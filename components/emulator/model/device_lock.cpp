#include "device_lock.h"

namespace emulator {

DeviceLock::~DeviceLock() {
    release();
}

} // namespace emulator
