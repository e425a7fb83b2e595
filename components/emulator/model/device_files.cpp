/*
 * Opens, appends to, truncates, replaces and reads the device's files, with one set of function
 * bodies for Windows and one for POSIX. Problems travel as text: an empty string means success,
 * anything else is the cause and is passed straight up. On the writing side, opening, writing,
 * syncing, renaming and truncating ask the WriteFaults object before the system is called.
 * AppendFile keeps one handle or descriptor between calls and must be open before size, append or
 * truncate can work, while replaceFile and readDeviceFile open and close their own within a single
 * call.
 */
#include "device_files.h"

#include "automation/files/atomic_file.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace emulator {
namespace fs = std::filesystem;

namespace {

using Step = WriteFaults::Step;

// Leaves the byte count alone and returns no error, so writeAll tries the whole text and ask lets
// the step go on to the system call.
class SystemDisk final : public WriteFaults {
public:
    std::error_code before(Step, std::size_t&) override { return {}; }
};

// For steps without a byte count: before() needs a reference to one, so a throwaway zero is passed
// and any change to it is ignored.
std::error_code ask(WriteFaults& faults, Step step) {
    std::size_t none = 0;
    return faults.before(step, none);
}

// Gives a cause to a short write that has no error code of its own: a call that took zero bytes,
// or a count lowered without an error.
std::string noSpace() {
    return std::make_error_code(std::errc::no_space_on_device).message();
}

// Why a name could not be opened as a device file: a link or something other
// than a file in its place, or the system's reason.
std::string refusalOf(const fs::path& file, const std::string& systemReason) {
    // symlink_status looks at the name itself, where status would follow the link. With the
    // error_code overload a failed look does not throw, and systemReason is returned unchanged.
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (!error && fs::is_symlink(status)) {
        return std::string(linkRefusal);
    }
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        return std::string(notRegularRefusal);
    }
    return systemReason;
}

#if defined(_WIN32)

std::string windowsError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

HANDLE handleOf(void* handle) {
    return static_cast<HANDLE>(handle);
}

// A link is a reparse point; a folder or a device is no file of the device's.
std::string kindProblem(HANDLE file) {
    // Asks the open handle, not the path, so the answer is about the very object to be read or
    // written even if the name changes meanwhile.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return windowsError(::GetLastError());
    }
    // Tested before the folder bit, because a link to a folder carries both attributes and has to
    // be reported as a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return std::string(linkRefusal);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(file) != FILE_TYPE_DISK) {
        return std::string(notRegularRefusal);
    }
    return {};
}

// Puts down as many bytes as the fault object allows and only then reports the failure. With 10
// bytes of text and the count lowered to 4, the loop writes 4 bytes and the result is the fault's
// message or, without one, the no-space message.
std::string writeAll(HANDLE file, std::string_view text, WriteFaults& faults) {
    std::size_t allowed = text.size();
    const std::error_code fault = faults.before(Step::Write, allowed);
    // Caps a count that the fault object raised, which would otherwise send the loop past the end
    // of the text.
    allowed = std::min(allowed, text.size());
    for (std::size_t written = 0; written < allowed;) {
        DWORD n = 0;
        // One call takes at most 1 MiB, so the length fits a DWORD even where size_t is 64 bits
        // wide.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(allowed - written, 1u << 20));
        if (!::WriteFile(file, text.data() + written, chunk, &n, nullptr)) {
            return windowsError(::GetLastError());
        }
        // Without this return the loop would never end, because written would not grow.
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

// Adds to the whole path, so the temporary lands in the file's own folder and the final move stays
// on one volume.
std::string temporaryName(const fs::path& file) {
    return file.string() + ".tmp";
}

// The share mode of 0 keeps the name from being opened or moved while the handle is open, so
// replaceFile must close it before the move.
HANDLE createNew(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

#else

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

// Callers pass errno straight after the failed call, as a later call may overwrite it.
std::string systemError(int error) {
    return std::generic_category().message(error);
}

// Follows the same rule as the Windows writeAll: the permitted bytes first, then the failure. A
// call may take fewer bytes than asked: if the first takes 60 of 100, the next starts at offset 60
// and asks for 40.
std::string writeAll(int fd, std::string_view text, WriteFaults& faults) {
    std::size_t allowed = text.size();
    const std::error_code fault = faults.before(Step::Write, allowed);
    allowed = std::min(allowed, text.size());
    for (std::size_t written = 0; written < allowed;) {
        const ssize_t n = ::write(fd, text.data() + written, allowed - written);
        // A signal came before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemError(errno);
        }
        if (n == 0) {
            return noSpace();
        }
        written += static_cast<std::size_t>(n);
    }
    // Reached once the permitted bytes are in the file; a real error from write has returned
    // earlier and so takes precedence.
    if (fault) {
        return fault.message();
    }
    return allowed < text.size() ? noSpace() : std::string();
}

std::string temporaryName(const fs::path& file) {
    // The name the bench's stale-temporary sweep knows: the writer's process
    // number after ".tmp.".
    return file.string() + ".tmp." + std::to_string(::getpid());
}

// O_EXCL makes open fail with EEXIST when the name is taken, and replaceFile relies on that value
// to decide on its second try.
int createNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
}

// Makes a rename durable. A failure here changes nothing that a reader sees,
// so it is not reported.
void syncFolder(const fs::path& folder) {
    // The parent path of a bare file name is empty, so "." stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

} // namespace

WriteFaults& systemDisk() {
    static SystemDisk disk;
    return disk;
}

#if defined(_WIN32)

// Closes the previous file first, so a refused open leaves the object closed. The handle is stored
// only after kindProblem accepts it. The share flags let others read, rename or delete the file
// but not open it for writing.
std::string AppendFile::open(const fs::path& file, Start start) {
    close();
    if (const auto fault = ask(faults_, Step::Open)) {
        return fault.message();
    }
    // The reparse point itself is opened, never what it points to.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return refusalOf(file, windowsError(::GetLastError()));
    }
    if (auto problem = kindProblem(handle); !problem.empty()) {
        ::CloseHandle(handle);
        return problem;
    }
    handle_ = handle;
    if (start == Start::Empty) {
        if (auto problem = truncate(0); !problem.empty()) {
            // Closing here keeps the rule that a returned problem means the object is not open.
            close();
            return problem;
        }
    }
    return {};
}

bool AppendFile::isOpen() const {
    // INVALID_HANDLE_VALUE is never stored, as open returns before that, so nullptr alone stands
    // for closed.
    return handle_ != nullptr;
}

// On false, bytes keeps its earlier value and says nothing about the file.
bool AppendFile::size(std::uintmax_t& bytes) const {
    LARGE_INTEGER size{};
    if (!isOpen() || !::GetFileSizeEx(handleOf(handle_), &size)) {
        return false;
    }
    bytes = static_cast<std::uintmax_t>(size.QuadPart);
    return true;
}

std::string AppendFile::append(std::string_view text) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    // A zero offset from the end. After an open with Start::Keep the position is at the start of
    // the file, so without this move the first append would overwrite old content.
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(handleOf(handle_), none, nullptr, FILE_END)) {
        return windowsError(::GetLastError());
    }
    return writeAll(handleOf(handle_), text, faults_);
}

std::string AppendFile::truncate(std::uintmax_t bytes) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    if (const auto fault = ask(faults_, Step::Truncate)) {
        return fault.message();
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(bytes);
    // SetEndOfFile cuts at the current position, so the move comes first; if it fails, the ||
    // skips the cut and the file is not shortened at a stale position.
    if (!::SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handleOf(handle_))) {
        return windowsError(::GetLastError());
    }
    return {};
}

void AppendFile::close() {
    if (handle_ != nullptr) {
        ::CloseHandle(handleOf(handle_));
        // Makes a second close do nothing, which open and the destructor rely on.
        handle_ = nullptr;
    }
}

// Writes, flushes, closes and then moves; a problem skips the later steps except closing and
// deleting the temporary, so the old file is touched only by the move.
std::string replaceFile(const fs::path& file, std::string_view content, WriteFaults& faults) {
    if (const auto fault = ask(faults, Step::Open)) {
        return fault.message();
    }
    const fs::path temporary = temporaryName(file);
    // CREATE_NEW fails on any name already there, a link included, so the
    // temporary is always a new file of this process.
    HANDLE handle = createNew(temporary);
    // GetLastError is read before DeleteFileW can change it. Creation is retried once; if the
    // deletion fails, its own error is the cause returned below.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS &&
        ::DeleteFileW(temporary.c_str())) {
        handle = createNew(temporary);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return windowsError(::GetLastError());
    }
    std::string problem = writeAll(handle, content, faults);
    if (problem.empty()) {
        // The content is flushed before the move, so the final name does not come to stand for
        // data still held only in the system's cache.
        if (const auto fault = ask(faults, Step::Sync)) {
            problem = fault.message();
        } else if (!::FlushFileBuffers(handle)) {
            problem = windowsError(::GetLastError());
        }
    }
    ::CloseHandle(handle);
    if (problem.empty()) {
        if (const auto fault = ask(faults, Step::Rename)) {
            problem = fault.message();
        } else if (!::MoveFileExW(temporary.c_str(), file.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            problem = windowsError(::GetLastError());
        }
    }
    if (!problem.empty()) {
        ::DeleteFileW(temporary.c_str());
    }
    return problem;
}

DeviceFileRead readDeviceFile(const fs::path& file, std::uintmax_t maxBytes) {
    // Sharing write access is needed to read a file that an AppendFile holds open for writing.
    HANDLE handle =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {DeviceFileRead::Status::Missing, {}, {}};
        }
        // refusalOf answers in text, so comparing with the two refusal constants turns the answer
        // back into a status; other text goes out as the reason.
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
    // The first failed check ends the chain, so the size limit is applied before reserve
    // allocates: with maxBytes 1000, a file of 5000 bytes gives TooLarge and is not read.
    if (const auto problem = kindProblem(handle); problem == linkRefusal) {
        result.status = DeviceFileRead::Status::Link;
    } else if (problem == notRegularRefusal) {
        result.status = DeviceFileRead::Status::NotRegular;
    } else if (!problem.empty()) {
        result = {DeviceFileRead::Status::Unreadable, {}, problem};
    } else if (!::GetFileSizeEx(handle, &size)) {
        result = {DeviceFileRead::Status::Unreadable, {}, windowsError(::GetLastError())};
    } else if (static_cast<std::uintmax_t>(size.QuadPart) > maxBytes) {
        result.status = DeviceFileRead::Status::TooLarge;
    } else {
        result.status = DeviceFileRead::Status::Read;
        result.content.reserve(static_cast<std::size_t>(size.QuadPart));
        char buffer[65536];
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
                // Replacing the whole result also drops the part already read, so content is never
                // returned with a failed status.
                result = {DeviceFileRead::Status::Unreadable, {}, windowsError(::GetLastError())};
                break;
            }
            if (n == 0) {
                break;
            }
            // The limit is checked after each buffer, so content can pass maxBytes by at most
            // 65536 bytes before reading stops.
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

#else

std::string AppendFile::open(const fs::path& file, Start start) {
    close();
    if (const auto fault = ask(faults_, Step::Open)) {
        return fault.message();
    }
    // Non-blocking, so that a FIFO put in the file's place does not wait for
    // a reader; it is refused below.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC,
               ownerOnly);
    // A link fails to open because of O_NOFOLLOW, and a folder because write access was asked for;
    // refusalOf gives both their fixed refusal text.
    if (fd < 0) {
        return refusalOf(file, systemError(errno));
    }
    struct stat info {};
    std::string problem;
    // Checks the descriptor, not the name. The mode is changed only when it differs: 0644 goes
    // through fchmod, 0600 skips it.
    if (::fstat(fd, &info) != 0) {
        problem = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = notRegularRefusal;
    } else if ((info.st_mode & 0777) != ownerOnly && ::fchmod(fd, ownerOnly) != 0) {
        // A file made before it was kept private, or under a file mode mask
        // that took the owner's own bits away.
        problem = systemError(errno);
    }
    if (!problem.empty()) {
        ::close(fd);
        return problem;
    }
    fd_ = fd;
    if (start == Start::Empty) {
        // The cause is kept in problem, so the return below serves both outcomes, and a failed
        // emptying leaves the object closed.
        if (problem = truncate(0); !problem.empty()) {
            close();
        }
    }
    return problem;
}

bool AppendFile::isOpen() const {
    // 0 is a valid descriptor, so -1 marks a closed file.
    return fd_ >= 0;
}

bool AppendFile::size(std::uintmax_t& bytes) const {
    struct stat info {};
    if (!isOpen() || ::fstat(fd_, &info) != 0) {
        return false;
    }
    bytes = static_cast<std::uintmax_t>(info.st_size);
    return true;
}

std::string AppendFile::append(std::string_view text) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    // No seek is needed, because O_APPEND places each write at the current end, also after
    // truncate.
    return writeAll(fd_, text, faults_);
}

std::string AppendFile::truncate(std::uintmax_t bytes) {
    if (!isOpen()) {
        return "файл не открыт";
    }
    if (const auto fault = ask(faults_, Step::Truncate)) {
        return fault.message();
    }
    return ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0 ? std::string() : systemError(errno);
}

void AppendFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Without the reset, a second close could hit a descriptor number the system has since
        // given to another file.
        fd_ = -1;
    }
}

std::string replaceFile(const fs::path& file, std::string_view content, WriteFaults& faults) {
    if (const auto fault = ask(faults, Step::Open)) {
        return fault.message();
    }
    const std::string temporary = temporaryName(file);
    int fd = createNew(temporary);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        // Left by an earlier process with the same number, or planted: the
        // name itself goes (a link is removed, not followed) and the file is
        // made anew.
        fd = createNew(temporary);
    }
    if (fd < 0) {
        return systemError(errno);
    }
    // The file mode mask may have taken the owner's own bits away.
    std::string problem = ::fchmod(fd, ownerOnly) == 0 ? writeAll(fd, content, faults) : systemError(errno);
    if (problem.empty()) {
        // Synced before the rename, so that a power loss does not leave the final name on content
        // that never reached the disk.
        if (const auto fault = ask(faults, Step::Sync)) {
            problem = fault.message();
        } else if (::fsync(fd) != 0) {
            problem = systemError(errno);
        }
    }
    // close can report a late write error, so it counts as a failure, but an earlier problem is
    // kept as the first cause. It stands left of && so that the descriptor is closed either way.
    if (::close(fd) != 0 && problem.empty()) {
        problem = systemError(errno);
    }
    if (problem.empty()) {
        if (const auto fault = ask(faults, Step::Rename)) {
            problem = fault.message();
        } else if (::rename(temporary.c_str(), file.c_str()) != 0) {
            problem = systemError(errno);
        }
    }
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return problem;
    }
    syncFolder(file.parent_path());
    return {};
}

DeviceFileRead readDeviceFile(const fs::path& file, std::uintmax_t maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {DeviceFileRead::Status::Missing, {}, {}};
        }
        // A folder opens for reading without an error, so it gets past this branch and its kind is
        // left to readOpenRegularFile.
        const std::string refusal = refusalOf(file, systemError(error));
        if (refusal == linkRefusal) {
            return {DeviceFileRead::Status::Link, {}, {}};
        }
        return {DeviceFileRead::Status::Unreadable, {}, refusal};
    }
    auto read = files::readOpenRegularFile(fd, maxBytes);
    ::close(fd);
    switch (read.status) {
    case files::FileRead::Status::Read:
        return {DeviceFileRead::Status::Read, std::move(read.content), {}};
    case files::FileRead::Status::NotRegular:
        return {DeviceFileRead::Status::NotRegular, {}, {}};
    case files::FileRead::Status::TooLarge:
        return {DeviceFileRead::Status::TooLarge, {}, {}};
    // The file has already been opened by now, so Missing is not passed on as such but reported as
    // Unreadable with the reader's reason.
    case files::FileRead::Status::Missing:
    case files::FileRead::Status::Unreadable:
        break;
    }
    return {DeviceFileRead::Status::Unreadable, {}, read.reason};
}

#endif

} // namespace emulator
