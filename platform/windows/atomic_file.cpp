// The files library's Windows part: the standard library's file system
// calls, CREATE_NEW for the temporaries; folders are guarded by their access
// lists.
#include "platform/files/atomic_file_parts.h"
#include "platform/windows/windows_api.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace files {
namespace fs = std::filesystem;

namespace detail {

unsigned long currentProcess() {
    return ::GetCurrentProcessId();
}

// In doubt the answer is false: a process that exists but cannot be opened or queried counts as
// running, so removeStaleIn leaves its temporaries alone.
bool processIsGone(unsigned long process) {
    HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    }
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(handle, &code) && code != STILL_ACTIVE;
    ::CloseHandle(handle);
    return ended;
}

// Share mode 0 keeps others from opening the file until this handle is closed.
HANDLE createNew(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string windowsError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

// Returns true only once the whole content is written and flushed, so replaceFile never renames a
// partial file into place. On false a partial file may remain, and the caller removes it.
bool writeAndSync(const fs::path& path, std::string_view content, std::string& why) {
    // CREATE_NEW fails on any name already there, a link included, so the
    // temporary is always a new file of this process.
    HANDLE file = createNew(path);
    // A leftover under this name is deleted and the creation tried once more; DeleteFileW removes
    // a link itself, not the file it leads to.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS &&
        ::DeleteFileW(path.c_str())) {
        file = createNew(path);
    }
    if (file == INVALID_HANDLE_VALUE) {
        why = windowsError(::GetLastError());
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        DWORD n = 0;
        // At most 1 MiB a call, so the length fits a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 20));
        // A call that takes no bytes counts as a failure; otherwise the loop could run forever.
        ok = ::WriteFile(file, content.data() + written, chunk, &n, nullptr) && n > 0;
        written += n;
    }
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) {
        // Fetched before CloseHandle, which may change the last error.
        why = windowsError(::GetLastError());
    }
    ::CloseHandle(file);
    return ok;
}

// Writes a temporary in the target's own folder, then renames it over the target. A failure before
// the rename leaves the old content untouched, and the same folder keeps the rename within one
// volume. The TemporaryInUse object lives until the rename or the clean-up is over.
bool replaceFile(const fs::path& file, std::string_view content, std::string& why) {
    const TemporaryInUse temporary(temporaryNameFor(file.filename().string()));
    const fs::path temporaryPath = file.parent_path() / temporary.name();
    std::error_code error;
    if (!writeAndSync(temporaryPath, content, why)) {
        fs::remove(temporaryPath, error);
        return false;
    }
    fs::rename(temporaryPath, file, error);
    if (error) {
        // Taken before the removal, which overwrites error.
        why = error.message();
        fs::remove(temporaryPath, error);
        return false;
    }
    return true;
}

// Link by link, so that a link to a file not made yet leads to it too; as
// many links as the system follows. Windows has no shared sticky folders.
fs::path throughLinks(const fs::path& file) {
    std::error_code error;
    auto followed = fs::absolute(file, error);
    if (error) {
        return file;
    }
    for (int links = 0; links < 40 && fs::is_symlink(followed, error); ++links) {
        const auto target = fs::read_symlink(followed, error);
        if (error) {
            break;
        }
        // A relative target counts from the link's own folder: C:\a\link leading to ..\b\file
        // gives C:\b\file.
        followed = (target.is_absolute() ? target : followed.parent_path() / target).lexically_normal();
    }
    return followed;
}

// Resolves the links first, so the link itself stays and the file it leads to is replaced. Nothing
// is written unless the folder step reports no problem.
bool replaceThroughLinks(const fs::path& file, std::string_view content, std::string& why) {
    const fs::path target = throughLinks(file);
    if (why = createPrivateFolders(target.parent_path()); !why.empty()) {
        return false;
    }
    return replaceFile(target, content, why);
}

WriteTarget targetOf(const fs::path& file) {
    WriteTarget target;
    target.file = throughLinks(file);
    std::error_code error;
    target.type = fs::symlink_status(target.file, error).type();
    // Without folder numbers at hand: the whole path, made canonical as far
    // as it goes.
    target.name = fs::weakly_canonical(target.file, error).generic_string();
    // weakly_canonical overwrites whatever error symlink_status left, so a file not made yet is
    // not a problem by itself.
    if (error) {
        target.problem = target.file.string() + ": " + error.message();
    }
    return target;
}

// Clears temporaries left beside the file, recognised by its name followed by the mark. One whose
// writer still runs is kept, and so is one whose suffix writerOf cannot read.
void removeStaleIn(const fs::path& file) {
    const std::string prefix = file.filename().string() + std::string(temporaryMark);
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // is_regular_file follows links, so links have to be ruled out separately.
        if (!name.starts_with(prefix) || !it->is_regular_file(error) || it->is_symlink(error)) {
            continue;
        }
        const std::string_view suffix = std::string_view(name).substr(prefix.size());
        const auto writer = writerOf(suffix);
        // A bare ".tmp" is an earlier version's, written by one process at a time.
        if (suffix.empty() || (writer && writerIsGone(*writer, name))) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

FileRead readRegular(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code error;
    const auto status = fs::status(file, error);
    // Tested before error, which may be set as well when the file is absent.
    if (status.type() == fs::file_type::not_found) {
        return {FileRead::Status::Missing, {}, {}};
    }
    if (error) {
        return {FileRead::Status::Unreadable, {}, error.message()};
    }
    if (status.type() != fs::file_type::regular) {
        return {FileRead::Status::NotRegular, {}, {}};
    }
    const auto size = fs::file_size(file, error);
    if (error) {
        return {FileRead::Status::Unreadable, {}, error.message()};
    }
    // The limit is inclusive and checked before loading: with maxBytes 100, a file of 100 bytes is
    // read and one of 101 is refused.
    if (size > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    auto content = readWholeFile(file);
    if (!content) {
        return {FileRead::Status::Unreadable, {}, "cannot open"};
    }
    // Checked again on what was really read, since the file may have grown after its size was
    // taken.
    if (content->size() > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    return {FileRead::Status::Read, std::move(*content), {}};
}

// Empties a regular file that is already there. status follows links, so a link to a regular file
// passes and its target is the one emptied.
bool createEmpty(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
}

// Unlike createEmpty, refuses a link: symlink_status looks at the name itself, not at what it
// leads to.
bool appendTo(const fs::path& file, std::string_view text) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the stream is tested, so a failed write shows in the result instead of being
    // lost when the stream closes.
    out.flush();
    return static_cast<bool>(out);
}

// Folders made under the user's profile take its access list, which lets
// only the user (and the system's administrators) in.
std::string createFolders(const fs::path& folder) {
    std::error_code error;
    // Folders already there are no error, so the call can be repeated; an empty string means
    // success.
    fs::create_directories(folder, error);
    return error ? folder.string() + ": " + error.message() : std::string();
}

// Links are followed, so a link to a folder is judged as that folder.
FolderSafety safetyOf(const fs::path& folder) {
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) {
        return FolderSafety::Missing;
    }
    if (error) {
        return FolderSafety::Unreachable;
    }
    return status.type() == fs::file_type::directory ? FolderSafety::Safe : FolderSafety::NotAFolder;
}

// MOVEFILE_WRITE_THROUGH holds the return back until the move has reached the disk.
bool renameNew(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name in use.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace detail

// Empties an existing file and opens it in the default text mode, which writes each \n as \r\n.
// When the result is null, why holds the reason; otherwise it is left as it was.
std::FILE* openOwnerOnlyForWriting(const fs::path& file, std::string& why) {
    std::FILE* out = _wfopen(file.c_str(), L"w");
    if (out == nullptr)
        why = std::strerror(errno);
    return out;
}

} // namespace files
