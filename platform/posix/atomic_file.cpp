// The files library's POSIX part: every name is walked from a folder held
// open (openat and friends), so that what was checked is what is used.
#include "platform/files/atomic_file_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace files {
namespace fs = std::filesystem;

namespace detail {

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

} // namespace detail

std::FILE* openOwnerOnlyForWriting(const fs::path& file, std::string& why) {
    const int fd = detail::openThroughLinks(file, why);
    if (fd < 0)
        return nullptr;
    // An existing file keeps its mode on open; only a regular file is ours to
    // change (a device's mode belongs to the system).
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* out = ::fdopen(fd, "w");
    if (out == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return out;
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

} // namespace files
