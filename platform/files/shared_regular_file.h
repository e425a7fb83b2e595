#pragma once
// A file another program writes, opened for one look as outside input: only
// a regular file, never through a symbolic link (or another reparse point),
// never waiting on a FIFO put in its place, and shared, so that its writer
// goes on appending, replacing or moving it while it is open.

#include "platform/native_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace files {

// Which file a path names, so that a file replaced under the same name (a
// rename over it, a new file after the old one was moved away) is told from
// the one read before: the device or volume and the file's number on it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

class SharedRegularFile {
public:
    enum class Status { Open, Missing, Link, NotRegular, Unreadable };

    static SharedRegularFile open(const std::filesystem::path& file);

    Status status() const { return status_; }
    // The system's reason when the file is Unreadable (or a read failed).
    const std::string& reason() const { return reason_; }
    std::uint64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }

    // Up to `count` bytes from `offset` into `out` (replaced); fewer when the
    // file ends sooner, as it may when it shrank since it was opened. False,
    // with the reason, when the system refuses the read.
    bool read(std::uint64_t offset, std::size_t count, std::string& out);

private:
    SharedRegularFile() = default;
    Status status_ = Status::Missing;
    std::string reason_;
    std::uint64_t size_ = 0;
    FileIdentity identity_;
    platform::UniqueHandle handle_;
};

} // namespace files
