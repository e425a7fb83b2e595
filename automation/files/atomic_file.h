#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// Replaces a file's content so that a reader (or the next run after a crash)
// sees either the old content or the new one, never a mix: the content goes
// to a temporary file beside the target, is flushed to the disk, and is then
// renamed over the target. Creates missing folders. The file is readable and
// writable by its owner only. Returns false when any step fails; the target
// is then unchanged.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content);

// Removes the temporaries that writers of this file left when they were
// killed mid-write (writers that no longer run).
void removeStaleTemporaries(const std::filesystem::path& file);

// The whole content of a file, or empty when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// A file read as outside input: only a regular file, and only up to a size
// limit, checked before anything is read (a FIFO or a device would hang the
// reader, a huge file would exhaust memory).
struct FileRead {
    enum class Status { Read, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Status::Missing;
    std::string content;
    std::string reason; // the system's reason for Unreadable
};
FileRead readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Creates a file empty, or empties it, readable and writable by its owner
// only; false when the path is not a regular file (a FIFO, a folder) or the
// file cannot be made. Creates missing folders.
bool createOwnerOnlyFile(const std::filesystem::path& file);

} // namespace files
