#pragma once
// The emulator's tape file opened for one look, as outside input: only a
// regular file, never through a symbolic link (the emulator never writes
// through one, so a link there is not its tape), never waiting on a FIFO,
// and shared so that the emulator goes on appending, replacing or moving it
// while it is open. Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tape {

// Which file a path names, so that a tape replaced under the same name (a
// rename over it, a new file after the old one was moved away) is told from
// the one read before.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

class OpenTape {
public:
    enum class Status { Open, Missing, Link, NotRegular, Unreadable };

    static OpenTape open(const std::filesystem::path& file);
    ~OpenTape();
    OpenTape(OpenTape&& other) noexcept;
    OpenTape& operator=(OpenTape&&) = delete;
    OpenTape(const OpenTape&) = delete;
    OpenTape& operator=(const OpenTape&) = delete;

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
    OpenTape() = default;
    Status status_ = Status::Missing;
    std::string reason_;
    std::uint64_t size_ = 0;
    FileIdentity identity_;
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// What the viewer says of a tape that cannot be shown, naming the file, in
// the emulator's own words where it has them.
std::string describeProblem(const std::filesystem::path& file, OpenTape::Status status,
                            const std::string& reason);

} // namespace tape
