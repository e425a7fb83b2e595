#pragma once

#include "platform/native_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace emulator {

// The device's own files (the state, the receipt journal, the tape) as the
// model reads and writes them: only regular files, never opened through a
// symbolic link, and every step that changes one goes through WriteFaults, so
// that a test can fill the disk or break it at any byte and any step.

// Where a write of the device's files can fail. The system's disk fails only
// where the system says so; a test stands in a disk that fills up after a
// number of bytes or fails at a chosen step.
class WriteFaults {
public:
    enum class Step { Open, Write, Sync, Rename, Truncate };
    virtual ~WriteFaults() = default;
    // Asked before each step. For a write, `bytes` is what the step is about
    // to put down; lowering it lets only that many reach the file before the
    // step fails. An error returned fails the step with it.
    virtual std::error_code before(Step step, std::size_t& bytes) = 0;
};

// The system's own disk: no faults added.
WriteFaults& systemDisk();

// A device file written at its end (the receipt journal, the tape), open
// between appends so that an append costs the same however long the file is.
class AppendFile {
public:
    explicit AppendFile(WriteFaults& faults) : faults_(faults) {}
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    enum class Start { Keep, Empty };
    // Opens the file, created when missing, readable and writable by its
    // owner only (an earlier file is made so too); Start::Empty empties it.
    // Empty when open; else the cause (linkRefusal for a symbolic link, which
    // is never followed; notRegularRefusal for a folder or a FIFO).
    std::string open(const std::filesystem::path& file, Start start);
    bool isOpen() const;
    // The open file's size; false when the system cannot tell it.
    bool size(std::uintmax_t& bytes) const;
    // Writes the whole text at the end. Empty when written; else the cause,
    // and any part of the text may have reached the file.
    std::string append(std::string_view text);
    // Cuts the file to the size (after a failed append, or a torn tail left
    // by a process killed mid-append).
    std::string truncate(std::uintmax_t bytes);
    void close();

private:
    WriteFaults& faults_;
    platform::UniqueHandle handle_; // the open file
};

// Replaces a device file's content whole: a temporary beside it
// ("<name>.tmp.<process>", made new, never through a name already there),
// synced, then renamed over the file. Empty when the new content is in
// place; else the cause, and the file is as it was. Once the rename is done
// the save counts, so nothing after it can fail the call: the caller's idea
// of the file and the file never part.
std::string replaceFile(const std::filesystem::path& file, std::string_view content, WriteFaults& faults);

// A device file read as outside input: a regular file of at most maxBytes,
// checked before anything is read, and never through a symbolic link.
struct DeviceFileRead {
    enum class Status { Read, Missing, Link, NotRegular, TooLarge, Unreadable };
    Status status = Status::Missing;
    std::string content;
    std::string reason; // the system's reason for Unreadable
};
DeviceFileRead readDeviceFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// What the files' problems say when a file is refused.
inline constexpr std::string_view linkRefusal =
    "это символическая ссылка, а файлы ККТ по ссылкам не открываются";
inline constexpr std::string_view notRegularRefusal = "не обычный файл";

} // namespace emulator
