#pragma once

#include "platform/native_handle.h"

#include <filesystem>
#include <string>

namespace emulator {

// An exclusive hold on one device's state: while one object holds it, no
// other object (in this process or another) can, so two programs never
// issue documents from the same register. The system drops the hold when
// the object is destroyed or the process ends, however it ends.
class DeviceLock {
public:
    enum class Result { Held, Busy, Failed };

    explicit DeviceLock(std::filesystem::path lockFile) : file_(std::move(lockFile)) {}
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the hold without waiting; Held when this object has it (also
    // when it had it already), Busy when another holder has it, Failed when
    // the lock file cannot be opened (the reason in problem()).
    Result acquire();
    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }

private:
    void release();

    std::filesystem::path file_;
    bool held_ = false;
    std::string problem_;
    platform::UniqueHandle handle_; // the open lock file, while held
};

} // namespace emulator
