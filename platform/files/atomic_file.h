#pragma once

#include <cstdint>
#include <cstdio>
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

// Where a write to a file the user named lands. The path is followed as the
// system follows it, with one rule kept whatever the system is set to (it is
// the rule of Linux's protected-symlinks setting, applied here to the links
// this code follows itself): a symbolic link in a shared folder, one that is
// sticky and writable by all as /tmp is, is followed only when it belongs to
// this user or to the folder's owner. Anyone may make a link there, so
// another user's link is a trap that would land this user's write in a file
// of that user's choosing. Links elsewhere are followed, so that a user's own
// link to a report kept elsewhere has the report written into its target.
struct WriteTarget {
    std::string problem;        // why the file must not be written; empty when it may
    std::filesystem::path file; // the file written: absolute, no link on the way
    std::filesystem::file_type type = std::filesystem::file_type::not_found; // what is there now
    // Which file this is, however it is spelled: the folder it is in (or the
    // last folder of its path that is there yet) by device and number, and
    // the rest of the path below that folder.
    std::uint64_t folderDevice = 0;
    std::uint64_t folderNumber = 0;
    std::string name;
    // What is there now by device and number, so that two names of one file
    // (hard links) are one file; zero when nothing is there.
    std::uint64_t fileDevice = 0;
    std::uint64_t fileNumber = 0;
};
WriteTarget findWriteTarget(const std::filesystem::path& file);
// Whether two targets are one file: the same name in the same folder, or
// two names of one file that is there.
bool sameWriteTarget(const WriteTarget& a, const WriteTarget& b);

// writeFileAtomically for a file the user named: links are followed as
// findWriteTarget follows them, so that a link stays a link and its target
// gets the content, and another user's link in a shared folder is refused
// (the cause in `why`). The folder found is held open from the look until
// the rename, so a link changed meanwhile cannot move the write elsewhere;
// the rename replaces the name in that folder and follows nothing.
bool writeFileAtomicallyThroughLinks(const std::filesystem::path& file, std::string_view content,
                                     std::string& why);

// Opens a file the user named for writing, emptied, links followed as
// findWriteTarget follows them (Windows: as the system follows them); a file
// it creates or finds is left readable and writable by its owner only (on
// Windows the folder's access list decides). Missing folders are not made.
// Null with the cause in `why` when it cannot be opened.
std::FILE* openOwnerOnlyForWriting(const std::filesystem::path& file, std::string& why);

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

// Each write goes through a temporary of its own beside the file, named
// "<file name>.tmp.<process number>.<count>.<random>": two writers, two
// threads of one process included, never share one.
//
// Removes the temporaries that writers of this file left when they were
// killed mid-write: those of processes that no longer run (and this
// process's own that no thread is writing). Only regular files of this user
// are removed, a link is never followed, a running writer's temporary is
// left alone.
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
// The same for a file already opened (non-blocking, so that a FIFO never
// waits), by a caller that opens it its own way. Leaves `fd` open. POSIX
// only: a file descriptor.
FileRead readOpenRegularFile(int fd, std::uintmax_t maxBytes);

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
