// The device files on Windows: CreateFileW, a reparse point opened as
// itself and refused.
#include "device_files_parts.h"

#include "platform/files/atomic_file.h"
#include "platform/windows/windows_api.h"

#include <algorithm>

namespace emulator {
namespace fs = std::filesystem;

namespace {

using namespace detail;

// The code is a parameter, so a caller can save GetLastError() before another system call replaces
// it.
std::string windowsError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

HANDLE handleOf(platform::NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A link is a reparse point; a folder or a device is no file of the device's.
std::string kindProblem(HANDLE file) {
    // The question is put to the open handle, not to the path, so the answer holds for the very
    // object that will be read or written even if the name is changed meanwhile. An empty result
    // means an ordinary disk file.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return windowsError(::GetLastError());
    }
    // Tested before the folder attribute: a junction or a link to a folder carries both attributes
    // and has to be reported as a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return std::string(linkRefusal);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(file) != FILE_TYPE_DISK) {
        return std::string(notRegularRefusal);
    }
    return {};
}

// `before` can lower `allowed` to imitate a disk that fills up. With 10 bytes of text and
// `allowed` lowered to 4, four bytes really reach the file and then the fault's message, or
// noSpace() without a fault, is returned. A failure can therefore leave part of the text behind.
std::string writeAll(HANDLE file, std::string_view text, WriteFaults& faults) {
    std::size_t allowed = text.size();
    const std::error_code fault = faults.before(Step::Write, allowed);
    allowed = std::min(allowed, text.size());
    for (std::size_t written = 0; written < allowed;) {
        DWORD n = 0;
        // WriteFile takes a 32-bit length, so the text goes out in pieces of at most 1 MiB: 2.5
        // MiB takes writes of 1, 1 and 0.5 MiB. `written` advances by what the system took, so a
        // short write continues from where it stopped.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(allowed - written, 1u << 20));
        if (!::WriteFile(file, text.data() + written, chunk, &n, nullptr)) {
            return windowsError(::GetLastError());
        }
        // A successful write of nothing would keep this loop running forever, so it counts as a
        // full disk.
        if (n == 0) {
            return noSpace();
        }
        written += n;
    }
    if (fault) {
        return fault.message();
    }
    return allowed < text.size() ? noSpace() : std::string();
}

std::string temporaryName(const fs::path& file) {
    return file.string() + ".tmp";
}

// Share mode 0 keeps others from opening the file while it is written; it also means that the
// handle must be closed before the file can be renamed or deleted by name.
HANDLE createNew(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string AppendFile::open(const fs::path& file, Start start) {
    // The previous file is let go first, so after any failure below the object is closed and does
    // not still write to the old file.
    close();
    if (const auto fault = ask(faults_, Step::Open)) {
        return fault.message();
    }
    // The reparse point itself is opened, never what it points to.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder opened without FILE_FLAG_BACKUP_SEMANTICS fails before there is a handle to
        // examine, so refusalOf gets the path along with the system's error.
        return refusalOf(file, windowsError(::GetLastError()));
    }
    if (auto problem = kindProblem(handle); !problem.empty()) {
        ::CloseHandle(handle);
        return problem;
    }
    // From here handle_ owns the handle; the refusal above had to close it by hand.
    handle_.reset(reinterpret_cast<platform::NativeHandle>(handle));
    // OPEN_ALWAYS keeps existing content, and emptying waits until the kind check has passed, so a
    // refused file is never cut.
    if (start == Start::Empty) {
        if (auto problem = truncate(0); !problem.empty()) {
            close();
            return problem;
        }
    }
    return {};
}

bool AppendFile::isOpen() const {
    return static_cast<bool>(handle_);
}

// `bytes` is written only on success; on false the caller's value stays as it was.
bool AppendFile::size(std::uintmax_t& bytes) const {
    LARGE_INTEGER size{};
    if (!isOpen() || !::GetFileSizeEx(handleOf(handle_.get()), &size)) {
        return false;
    }
    bytes = static_cast<std::uintmax_t>(size.QuadPart);
    return true;
}

std::string AppendFile::append(std::string_view text) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    // A newly opened handle stands at offset 0, where a write would overwrite the beginning of the
    // file, so the end is sought before each append.
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(handleOf(handle_.get()), none, nullptr, FILE_END)) {
        return windowsError(::GetLastError());
    }
    return writeAll(handleOf(handle_.get()), text, faults_);
}

std::string AppendFile::truncate(std::uintmax_t bytes) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    if (const auto fault = ask(faults_, Step::Truncate)) {
        return fault.message();
    }
    // SetEndOfFile cuts at the current file position, hence the seek first. A `bytes` beyond the
    // present end lengthens the file instead.
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(handleOf(handle_.get()), at, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handleOf(handle_.get()))) {
        return windowsError(::GetLastError());
    }
    return {};
}

void AppendFile::close() {
    handle_.reset();
}

// The content goes to a temporary beside the file, is flushed, and only then takes the file's
// name. Until that last move the old file is untouched, so a failure in an earlier step leaves its
// content whole.
std::string replaceFile(const fs::path& file, std::string_view content, WriteFaults& faults) {
    if (const auto fault = ask(faults, Step::Open)) {
        return fault.message();
    }
    const fs::path temporary = temporaryName(file);
    // CREATE_NEW fails on any name already there, a link included, so the
    // temporary is always a new file of this process.
    HANDLE handle = createNew(temporary);
    // A temporary left by an interrupted run is deleted and creation tried once more. DeleteFileW
    // removes a link itself, not its target. If the deletion fails, the error reported below is
    // that of the deletion.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS &&
        ::DeleteFileW(temporary.c_str())) {
        handle = createNew(temporary);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return windowsError(::GetLastError());
    }
    std::string problem = writeAll(handle, content, faults);
    if (problem.empty()) {
        // Flushed before the rename; otherwise a power cut could leave the final name on content
        // that never reached the disk.
        if (const auto fault = ask(faults, Step::Sync)) {
            problem = fault.message();
        } else if (!::FlushFileBuffers(handle)) {
            problem = windowsError(::GetLastError());
        }
    }
    ::CloseHandle(handle);
    // The move comes after CloseHandle because the handle shares nothing, not even deletion, which
    // a rename needs.
    if (problem.empty()) {
        if (const auto fault = ask(faults, Step::Rename)) {
            problem = fault.message();
        } else if (!::MoveFileExW(temporary.c_str(), file.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            problem = windowsError(::GetLastError());
        }
    }
    // Covers a failed write, flush or move alike, so no half-made temporary is left to be found
    // next time.
    if (!problem.empty()) {
        ::DeleteFileW(temporary.c_str());
    }
    return problem;
}

DeviceFileRead readDeviceFile(const fs::path& file, std::uintmax_t maxBytes) {
    // Sharing must include writing: an AppendFile may hold the same file open for writing, and
    // without FILE_SHARE_WRITE this open would fail.
    HANDLE handle =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing folder on the way counts the same as a missing file.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {DeviceFileRead::Status::Missing, {}, {}};
        }
        const std::string refusal = refusalOf(file, windowsError(error));
        if (refusal == linkRefusal) {
            return {DeviceFileRead::Status::Link, {}, {}};
        }
        if (refusal == notRegularRefusal) {
            return {DeviceFileRead::Status::NotRegular, {}, {}};
        }
        return {DeviceFileRead::Status::Unreadable, {}, refusal};
    }
    DeviceFileRead result;
    LARGE_INTEGER size{};
    if (const auto problem = kindProblem(handle); problem == linkRefusal) {
        result.status = DeviceFileRead::Status::Link;
    } else if (problem == notRegularRefusal) {
        result.status = DeviceFileRead::Status::NotRegular;
    } else if (!problem.empty()) {
        result = {DeviceFileRead::Status::Unreadable, {}, problem};
    } else if (!::GetFileSizeEx(handle, &size)) {
        // The limit is inclusive: with maxBytes 100, a file of 100 bytes is read and one of 101 is
        // refused before any content is loaded.
        result = {DeviceFileRead::Status::Unreadable, {}, windowsError(::GetLastError())};
    } else if (static_cast<std::uintmax_t>(size.QuadPart) > maxBytes) {
        result.status = DeviceFileRead::Status::TooLarge;
    } else {
        // Set ahead of the loop; a failure inside replaces the whole result, so partial content is
        // never returned.
        result.status = DeviceFileRead::Status::Read;
        result.content.reserve(static_cast<std::size_t>(size.QuadPart));
        char buffer[65536];
        // Reads to the actual end, not to the size taken above, so growth is noticed. The content
        // can pass maxBytes by at most one buffer before the loop stops.
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
                result = {DeviceFileRead::Status::Unreadable, {}, windowsError(::GetLastError())};
                break;
            }
            if (n == 0) {
                break;
            }
            result.content.append(buffer, n);
            if (result.content.size() > maxBytes) { // grew while being read
                result = {DeviceFileRead::Status::TooLarge, {}, {}};
                break;
            }
        }
    }
    ::CloseHandle(handle);
    return result;
}

} // namespace emulator
