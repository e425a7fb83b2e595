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
// renamed over the target. Creates missing folders (see createPrivateFolders).
// The file is readable and writable by its owner only. The temporary is
// created new, never opened through a name that is already there (a link
// planted in its place is not followed). Returns false when any step fails,
// with the cause in `why`; the target is then unchanged.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content, std::string& why);
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content);

// Creates the folder and any missing folder above it, each readable,
// writable and searchable by its owner only, whatever the process's file
// mode mask. Folders already there are left as they are. Empty when the
// folder is there afterwards; else the cause.
std::string createPrivateFolders(const std::filesystem::path& folder);

// Whether a folder holding the bench's settings or state is safe to use: a
// folder that another user owns or that others can write to lets them
// replace the files in it, so such a folder is refused (as the secure shell
// refuses its own). Windows folders are guarded by their access lists and
// are taken as they are.
enum class FolderSafety { Safe, Missing, NotAFolder, OwnedByOther, WritableByOthers, Unreachable };
FolderSafety folderSafety(const std::filesystem::path& folder);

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
// only; false when the path is not a regular file (a FIFO, a folder, a
// symbolic link) or the file cannot be made. Creates missing folders.
bool createOwnerOnlyFile(const std::filesystem::path& file);

// Appends text to a file, creating it readable and writable by its owner
// only (an existing file is made so too); never through a symbolic link.
// False when it could not be written whole.
bool appendToOwnerOnlyFile(const std::filesystem::path& file, std::string_view text);

// Renames a file unless the new name is taken: never replaces what is there.
// False (and nothing moved) when the name is taken or the rename fails.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace files
