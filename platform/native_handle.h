#pragma once
// What the system hands out for an open file, pipe, socket or process, as
// one type on every platform: a file descriptor on POSIX, a kernel handle on
// Windows, held as a number wide enough for either.

#include <cstdint>

namespace platform {

using NativeHandle = std::intptr_t;

// No handle: -1, the descriptor nothing has and Windows' invalid handle.
inline constexpr NativeHandle noHandle = -1;

// Whether `handle` names something (Windows: neither null nor the invalid
// handle; POSIX: not negative).
bool isHandle(NativeHandle handle);

// A handle closed when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    NativeHandle get() const { return handle_; }
    explicit operator bool() const { return isHandle(handle_); }
    NativeHandle release() {
        const NativeHandle handle = handle_;
        handle_ = noHandle;
        return handle;
    }
    void reset(NativeHandle handle = noHandle);

private:
    NativeHandle handle_ = noHandle;
};

} // namespace platform
