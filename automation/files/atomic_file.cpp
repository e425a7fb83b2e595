#include "automation/files/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#else
#include <csignal>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#endif

namespace files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporaryMark = ".tmp";

// The temporaries this process's threads are writing now: a sweep by one
// thread must not take the temporary another thread is filling.
class TemporariesInUse {
public:
    static void add(const std::string& name) {
        const std::lock_guard lock(mutex());
        names().insert(name);
    }
    static void remove(const std::string& name) {
        const std::lock_guard lock(mutex());
        names().erase(name);
    }
    static bool has(const std::string& name) {
        const std::lock_guard lock(mutex());
        return names().count(name) != 0;
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::set<std::string>& names() {
        static std::set<std::string> instance;
        return instance;
    }
};

// Marks a temporary as being written for as long as it lives.
class TemporaryInUse {
public:
    explicit TemporaryInUse(std::string name) : name_(std::move(name)) { TemporariesInUse::add(name_); }
    ~TemporaryInUse() { TemporariesInUse::remove(name_); }
    TemporaryInUse(const TemporaryInUse&) = delete;
    TemporaryInUse& operator=(const TemporaryInUse&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

unsigned long currentProcess();

// "<name>.tmp.<process>.<count>.<random>": the count tells this process's
// writers apart, the random part a writer of an earlier process that had
// the same number.
std::string temporaryNameFor(const std::string& name) {
    static std::atomic<unsigned long> count{0};
    std::uint32_t random = 0;
    try {
        random = std::random_device{}();
    } catch (const std::exception&) {
        random = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random));
    return name + std::string(temporaryMark) + "." + std::to_string(currentProcess()) + "." +
           std::to_string(++count) + "." + tail;
}

bool allOf(std::string_view text, bool (*wanted)(char)) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!wanted(c)) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// The writer's process number from what follows "<name>.tmp" in a
// temporary's name: ".<process>.<count>.<random>", or ".<process>" as
// earlier versions named it. None when the name is not a temporary's.
std::optional<unsigned long> writerOf(std::string_view suffix) {
    if (suffix.size() < 2 || suffix.front() != '.') {
        return std::nullopt;
    }
    suffix.remove_prefix(1);
    const auto dot = suffix.find('.');
    const std::string_view process = suffix.substr(0, dot);
    if (!allOf(process, isDigit) || process.size() > 9) {
        return std::nullopt;
    }
    if (dot != std::string_view::npos) {
        const std::string_view rest = suffix.substr(dot + 1);
        const auto second = rest.find('.');
        if (second == std::string_view::npos || !allOf(rest.substr(0, second), isDigit) ||
            !allOf(rest.substr(second + 1), isHexDigit)) {
            return std::nullopt;
        }
    }
    return std::stoul(std::string(process));
}

bool processIsGone(unsigned long process);

// A temporary is stale when its writer no longer runs; this process's own
// is stale unless one of its threads is writing it.
bool writerIsGone(unsigned long process, const std::string& name) {
    if (process == currentProcess()) {
        return !TemporariesInUse::has(name);
    }
    return processIsGone(process);
}

#if !defined(_WIN32)
constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

unsigned long currentProcess() {
    return static_cast<unsigned long>(::getpid());
}

bool processIsGone(unsigned long process) {
    return process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    void close() {
        if (fd_ >= 0) {
            const int cause = errno;
            ::close(fd_);
            errno = cause;
        }
        fd_ = -1;
    }
    int fd_ = -1;
};

std::string systemError() {
    return std::strerror(errno);
}

// A folder to name files in: searchable, not necessarily readable.
Descriptor openFolder(int at, const char* name) {
    return Descriptor(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether a link in `folder` may be followed: the system's
// protected-symlinks rule.
std::string linkRefusal(int folder, const fs::path& folderPath, const std::string& name,
                        const struct stat& link) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        return folderPath.string() + ": " + systemError();
    }
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid) {
        return {};
    }
    return "the symbolic link " + (folderPath / name).string() + " belongs to another user (user " +
           std::to_string(link.st_uid) + ") and is in the shared folder " + folderPath.string() +
           ", where such a link is not followed";
}

std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto slash = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = slash + 1;
    }
    return parts;
}

enum class MissingFolders { Leave, Make };

// A file found by walking its path one name at a time from an open folder,
// so that what was checked is what is used.
struct FoundFile {
    std::string problem;
    Descriptor folder;   // the folder the file is in (or the last one there, see `name`)
    fs::path folderPath; // absolute, no link on the way
    // The file's name in `folder`; with the folders missing before it when
    // they are left, e.g. "new/folder/file". Empty when the path names a folder.
    std::string name;
};

// Walks to the file `file` names, following links as the system does but for
// the protected-symlinks rule. Missing folders are made (owner only) or left.
FoundFile findFile(const fs::path& file, MissingFolders missing) {
    constexpr int maxLinks = 40; // as many as the system follows
    FoundFile found;
    if (file.empty()) {
        found.problem = "no file named";
        return found;
    }
    std::deque<std::string> rest = partsOf(file.string());
    std::error_code error;
    if (file.is_absolute()) {
        found.folderPath = "/";
        found.folder = openFolder(AT_FDCWD, "/");
    } else {
        found.folderPath = fs::current_path(error);
        found.folder = openFolder(AT_FDCWD, ".");
    }
    if (error || !found.folder) {
        found.problem = error ? error.message() : systemError();
        return found;
    }
    int links = 0;
    int madeFolders = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        const auto here = found.folderPath / part;
        if (part == "..") {
            found.folder = openFolder(found.folder.get(), "..");
            found.folderPath = found.folderPath.parent_path();
            if (!found.folder) {
                found.problem = here.string() + ": " + systemError();
                return found;
            }
            continue;
        }
        struct stat info {};
        if (::fstatat(found.folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                found.problem = here.string() + ": " + systemError();
                return found;
            }
            if (rest.empty()) {
                found.name = part;
                return found;
            }
            if (missing == MissingFolders::Leave) {
                fs::path below = part;
                for (const auto& next : rest) {
                    below /= next;
                }
                found.name = below.lexically_normal().string();
                return found;
            }
            // Made, then walked into as any folder; one made by someone else
            // at the same moment is walked into too.
            if (::mkdirat(found.folder.get(), part.c_str(), S_IRWXU) == 0) {
                // The file mode mask may have taken the owner's own bits away.
                ::fchmodat(found.folder.get(), part.c_str(), S_IRWXU, 0);
            } else if (errno != EEXIST) {
                found.problem = here.string() + ": " + systemError();
                return found;
            }
            if (++madeFolders > 1000) {
                found.problem = here.string() + ": the folder keeps changing";
                return found;
            }
            rest.push_front(part);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > maxLinks) {
                found.problem = file.string() + ": " + std::strerror(ELOOP);
                return found;
            }
            if (auto refusal = linkRefusal(found.folder.get(), found.folderPath, part, info);
                !refusal.empty()) {
                found.problem = std::move(refusal);
                return found;
            }
            std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const ssize_t length =
                ::readlinkat(found.folder.get(), part.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                found.problem =
                    here.string() + ": " + (length < 0 ? systemError() : "the link keeps changing");
                return found;
            }
            target.resize(static_cast<std::size_t>(length));
            auto parts = partsOf(target);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (!target.empty() && target.front() == '/') {
                found.folderPath = "/";
                found.folder = openFolder(AT_FDCWD, "/");
                if (!found.folder) {
                    found.problem = "/: " + systemError();
                    return found;
                }
            }
            continue;
        }
        if (rest.empty()) {
            found.name = part;
            return found;
        }
        Descriptor next = openFolder(found.folder.get(), part.c_str());
        if (!next) {
            const int cause = errno;
            if ((cause == ELOOP || cause == ENOTDIR) &&
                ::fstatat(found.folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                rest.push_front(part); // made a link since the look: looked at again
                ++links;
                continue;
            }
            found.problem = here.string() + ": " + (cause == ENOTDIR ? "not a folder" : std::strerror(cause));
            return found;
        }
        found.folder = std::move(next);
        found.folderPath = here;
    }
    return found; // the path names a folder
}

FoundFile foundForWriting(const fs::path& file, MissingFolders missing) {
    if (!file.empty() && !file.has_filename()) { // "reports/": a folder, there or not
        FoundFile folder;
        folder.problem = "it is a folder";
        return folder;
    }
    auto found = findFile(file, missing);
    if (found.problem.empty() && found.name.empty()) {
        found.problem = "it is a folder";
    }
    return found;
}

Descriptor createNewIn(int folder, const std::string& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly));
}

bool writeAndSync(int folder, const std::string& name, std::string_view content, std::string& why) {
    Descriptor file = createNewIn(folder, name);
    if (!file && errno == EEXIST && ::unlinkat(folder, name.c_str(), 0) == 0) {
        // Left by a writer of an earlier process that had the same number
        // and drew the same random part, or planted: the name itself goes (a
        // link is removed, not followed) and the file is made anew.
        file = createNewIn(folder, name);
    }
    if (!file) {
        why = systemError();
        return false;
    }
    // The file mode mask may have taken the owner's own bits away.
    bool ok = ::fchmod(file.get(), ownerOnly) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(file.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(file.get()) == 0;
    if (!ok) {
        why = systemError();
    }
    if (::close(file.release()) != 0 && ok) {
        why = systemError();
        ok = false;
    }
    return ok;
}

// Makes the rename itself durable.
void syncFolder(int folder) {
    const Descriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) {
        ::fsync(readable.get());
    }
}

// The whole write in a folder held open: a temporary of its own, filled and
// flushed, then renamed over the name.
bool replaceIn(int folder, const std::string& name, std::string_view content, std::string& why) {
    const TemporaryInUse temporary(temporaryNameFor(name));
    if (!writeAndSync(folder, temporary.name(), content, why)) {
        ::unlinkat(folder, temporary.name().c_str(), 0);
        return false;
    }
    if (::renameat(folder, temporary.name().c_str(), folder, name.c_str()) != 0) {
        why = systemError();
        ::unlinkat(folder, temporary.name().c_str(), 0);
        return false;
    }
    syncFolder(folder);
    return true;
}

bool replaceFile(const fs::path& file, std::string_view content, std::string& why) {
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const Descriptor folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        why = parent.string() + ": " + systemError();
        return false;
    }
    return replaceIn(folder.get(), file.filename().string(), content, why);
}

bool replaceThroughLinks(const fs::path& file, std::string_view content, std::string& why) {
    const auto found = foundForWriting(file, MissingFolders::Make);
    if (!found.problem.empty()) {
        why = found.problem;
        return false;
    }
    return replaceIn(found.folder.get(), found.name, content, why);
}

WriteTarget targetOf(const fs::path& file) {
    WriteTarget target;
    const auto found = foundForWriting(file, MissingFolders::Leave);
    target.problem = found.problem;
    if (!target.problem.empty()) {
        return target;
    }
    target.file = found.folderPath / found.name;
    target.name = found.name;
    struct stat info {};
    if (::fstat(found.folder.get(), &info) != 0) {
        target.problem = found.folderPath.string() + ": " + systemError();
        return target;
    }
    target.folderDevice = info.st_dev;
    target.folderNumber = info.st_ino;
    if (::fstatat(found.folder.get(), found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            target.problem = target.file.string() + ": " + systemError();
        }
        return target;
    }
    target.fileDevice = info.st_dev;
    target.fileNumber = info.st_ino;
    target.type = S_ISREG(info.st_mode)    ? fs::file_type::regular
                  : S_ISDIR(info.st_mode)  ? fs::file_type::directory
                  : S_ISFIFO(info.st_mode) ? fs::file_type::fifo
                  : S_ISSOCK(info.st_mode) ? fs::file_type::socket
                  : S_ISCHR(info.st_mode)  ? fs::file_type::character
                  : S_ISBLK(info.st_mode)  ? fs::file_type::block
                                           : fs::file_type::unknown;
    return target;
}

int openThroughLinks(const fs::path& file, std::string& why) {
    const auto found = foundForWriting(file, MissingFolders::Leave);
    if (!found.problem.empty()) {
        why = found.problem;
        return -1;
    }
    if (found.name.find('/') != std::string::npos) {
        why = (found.folderPath / found.name).parent_path().string() + ": " + std::strerror(ENOENT);
        return -1;
    }
    // The name was looked at and is no link; one put there since is not
    // followed either.
    const int fd = ::openat(found.folder.get(), found.name.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        why = systemError();
    }
    return fd;
}

void removeStaleIn(const fs::path& file) {
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* entries = ::fdopendir(fd);
    if (entries == nullptr) {
        ::close(fd);
        return;
    }
    const std::string prefix = file.filename().string() + std::string(temporaryMark);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(prefix)) {
            continue;
        }
        const auto writer = writerOf(std::string_view(name).substr(prefix.size()));
        struct stat info {};
        // Looked at by name in the folder held open, never through a link;
        // in a shared folder nobody else can swap this user's file for one
        // of theirs before the unlink.
        if (writer && writerIsGone(*writer, name) &&
            ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

FileRead readRegular(const fs::path& file, std::uintmax_t maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return {FileRead::Status::Missing, {}, {}};
        }
        return {FileRead::Status::Unreadable, {}, std::strerror(errno)};
    }
    FileRead result = readOpenRegularFile(fd, maxBytes);
    ::close(fd);
    return result;
}

bool createEmpty(const fs::path& file) {
    // Non-blocking, so that a FIFO put in the file's place does not wait for
    // a reader; it is refused below.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, ownerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A file left earlier may carry wider permissions.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, ownerOnly) == 0 &&
                    ::ftruncate(fd, 0) == 0;
    return ::close(fd) == 0 && ok;
}

bool appendTo(const fs::path& file, std::string_view text) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC,
               ownerOnly);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A file made before it was kept private may carry wider permissions.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              ((info.st_mode & 0777) == ownerOnly || ::fchmod(fd, ownerOnly) == 0);
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    return ::close(fd) == 0 && ok;
}

std::string createFolders(const fs::path& folder) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), S_IRWXU) == 0) {
            // The file mode mask may have taken the owner's own bits away.
            if (::chmod(built.c_str(), S_IRWXU) != 0) {
                return built.string() + ": " + std::strerror(errno);
            }
        } else if (errno != EEXIST) {
            return built.string() + ": " + std::strerror(errno);
        }
    }
    return {};
}

FolderSafety safetyOf(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno == ENOENT ? FolderSafety::Missing : FolderSafety::Unreachable;
    }
    if (!S_ISDIR(info.st_mode)) {
        return FolderSafety::NotAFolder;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return FolderSafety::OwnedByOther;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return FolderSafety::WritableByOthers;
    }
    return FolderSafety::Safe;
}

bool renameNew(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        return ::unlink(from.c_str()) == 0;
    }
    if (errno == EEXIST) {
        return false;
    }
    // A file system without hard links: the folder is the owner's alone,
    // so nobody takes the name between the look and the rename.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) {
        return false;
    }
    fs::rename(from, to, error);
    return !error;
}
#else
unsigned long currentProcess() {
    return ::GetCurrentProcessId();
}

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

HANDLE createNew(const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string windowsError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

bool writeAndSync(const fs::path& path, std::string_view content, std::string& why) {
    // CREATE_NEW fails on any name already there, a link included, so the
    // temporary is always a new file of this process.
    HANDLE file = createNew(path);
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
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 20));
        ok = ::WriteFile(file, content.data() + written, chunk, &n, nullptr) && n > 0;
        written += n;
    }
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) {
        why = windowsError(::GetLastError());
    }
    ::CloseHandle(file);
    return ok;
}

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
        followed = (target.is_absolute() ? target : followed.parent_path() / target).lexically_normal();
    }
    return followed;
}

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
    if (error) {
        target.problem = target.file.string() + ": " + error.message();
    }
    return target;
}

void removeStaleIn(const fs::path& file) {
    const std::string prefix = file.filename().string() + std::string(temporaryMark);
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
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
    if (size > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    auto content = readWholeFile(file);
    if (!content) {
        return {FileRead::Status::Unreadable, {}, "cannot open"};
    }
    if (content->size() > maxBytes) {
        return {FileRead::Status::TooLarge, {}, {}};
    }
    return {FileRead::Status::Read, std::move(*content), {}};
}

bool createEmpty(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
}

bool appendTo(const fs::path& file, std::string_view text) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

// Folders made under the user's profile take its access list, which lets
// only the user (and the system's administrators) in.
std::string createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? folder.string() + ": " + error.message() : std::string();
}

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

bool renameNew(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name in use.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}
#endif

} // namespace

bool writeFileAtomically(const fs::path& file, std::string_view content, std::string& why) {
    if (why = createPrivateFolders(file.parent_path()); !why.empty()) {
        return false;
    }
    return replaceFile(file, content, why);
}

bool writeFileAtomicallyThroughLinks(const fs::path& file, std::string_view content, std::string& why) {
    return replaceThroughLinks(file, content, why);
}

WriteTarget findWriteTarget(const fs::path& file) {
    return targetOf(file);
}

bool sameWriteTarget(const WriteTarget& a, const WriteTarget& b) {
    const bool sameName =
        a.folderDevice == b.folderDevice && a.folderNumber == b.folderNumber && a.name == b.name;
    const bool sameFile = a.fileNumber != 0 && a.fileDevice == b.fileDevice && a.fileNumber == b.fileNumber;
    return sameName || sameFile;
}

#if !defined(_WIN32)
int openForWritingThroughLinks(const fs::path& file, std::string& why) {
    return openThroughLinks(file, why);
}

FileRead readOpenRegularFile(int fd, std::uintmax_t maxBytes) {
    FileRead result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {FileRead::Status::Unreadable, {}, std::strerror(errno)};
    } else if (!S_ISREG(info.st_mode)) {
        result.status = FileRead::Status::NotRegular;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        result.status = FileRead::Status::TooLarge;
    } else {
        result.status = FileRead::Status::Read;
        // Grown chunk by chunk, the text would be copied each time its
        // storage doubles, the old copy held next to the new one.
        result.content.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result = {FileRead::Status::Unreadable, {}, std::strerror(errno)};
                break;
            }
            if (n == 0) {
                break;
            }
            result.content.append(buffer, static_cast<std::size_t>(n));
            if (result.content.size() > maxBytes) { // grew while being read
                result = {FileRead::Status::TooLarge, {}, {}};
                break;
            }
        }
    }
    return result;
}

#endif

bool writeFileAtomically(const fs::path& file, std::string_view content) {
    std::string ignored;
    return writeFileAtomically(file, content, ignored);
}

std::string createPrivateFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return {};
    }
    if (auto problem = createFolders(folder); !problem.empty()) {
        return problem;
    }
    return fs::is_directory(folder, error) ? std::string() : folder.string() + ": not a folder";
}

FolderSafety folderSafety(const fs::path& folder) {
    return safetyOf(folder);
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    return renameNew(from, to);
}

bool appendToOwnerOnlyFile(const fs::path& file, std::string_view text) {
    return appendTo(file, text);
}

void removeStaleTemporaries(const fs::path& file) {
    removeStaleIn(file);
}

std::optional<std::string> readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

FileRead readRegularFile(const fs::path& file, std::uintmax_t maxBytes) {
    return readRegular(file, maxBytes);
}

bool createOwnerOnlyFile(const fs::path& file) {
    return createPrivateFolders(file.parent_path()).empty() && createEmpty(file);
}

} // namespace files
