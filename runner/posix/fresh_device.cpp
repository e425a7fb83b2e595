// The fresh register's folder on POSIX systems: mkdtemp (0700), flock on the
// folder's descriptor, removal by descriptor without following links.
#include "runner/fresh_device.h"
#include "runner/bundled_emulator.h"

#include "automation/registry.h"
#include "platform/files/atomic_file.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace runner {

namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool processIsGone(pid_t process) {
    return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

// Removes the folder `name` in `parent` and all in it, never through a link:
// each folder is opened by name in the one above it without following a
// link, and what is in it is removed by name. False when something stayed.
bool removeTree(int parent, const std::string& name, int depth = 0) {
    constexpr int deepest = 64; // each level holds a descriptor open
    if (depth > deepest)
        return false;
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return false;
    }
    // Read whole first: removing while reading may skip entries.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            names.emplace_back(entryName);
    }
    bool removed = true;
    for (const auto& entryName : names) {
        struct stat info {};
        if (::fstatat(fd, entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            removed = removeTree(fd, entryName, depth + 1) && removed;
        else
            removed = ::unlinkat(fd, entryName.c_str(), 0) == 0 && removed;
    }
    ::closedir(folder);
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

bool removeTree(const std::filesystem::path& folder) {
    const int parent = ::open(folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    const bool removed = removeTree(parent, folder.filename().string());
    ::close(parent);
    return removed;
}

// Whether a folder of the parent is a fresh register left by a killed run:
// this user's own folder, its maker gone, its lock free. The lock is held
// while the folder goes, so that its inode is the one looked at.
void removeIfStale(int parent, const std::string& name) {
    const auto maker = device_folder::makerOf(name);
    struct stat info {};
    if (!maker || ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || !processIsGone(static_cast<pid_t>(*maker)))
        return;
    const int lock = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0)
        return;
    struct stat locked {};
    if (::fstat(lock, &locked) == 0 && locked.st_dev == info.st_dev && locked.st_ino == info.st_ino &&
        ::flock(lock, LOCK_EX | LOCK_NB) == 0)
        removeTree(parent, name);
    ::close(lock);
}

// The folder --keep-device names, checked and made; the cause when it
// cannot hold the register.
std::filesystem::path keptFolder(const std::filesystem::path& named) {
    const std::string name = "--keep-device: " + named.string();
    const files::WriteTarget target = files::findWriteTarget(named);
    if (!target.problem.empty())
        throw FreshDeviceError("--keep-device: " + target.problem);
    const std::filesystem::path& folder = target.file;
    if (device_folder::makerOf(folder.filename().string()))
        throw FreshDeviceError(name +
                               " is named as the runner names its temporary registers, which a later run "
                               "removes; choose another name");
    if (target.type == std::filesystem::file_type::not_found) {
        if (auto problem = files::createPrivateFolders(folder); !problem.empty())
            throw FreshDeviceError(name + " cannot be made: " + problem);
    } else if (target.type != std::filesystem::file_type::directory) {
        throw FreshDeviceError(name + " is not a folder");
    } else {
        switch (files::folderSafety(folder)) {
        case files::FolderSafety::Safe:
            break;
        case files::FolderSafety::OwnedByOther:
            throw FreshDeviceError(name + " belongs to another user");
        case files::FolderSafety::WritableByOthers:
            throw FreshDeviceError(name + " can be written by other users, who could change the register");
        default:
            throw FreshDeviceError(name + " cannot be used");
        }
        std::error_code ec;
        std::filesystem::directory_iterator entries(folder, ec);
        if (ec)
            throw FreshDeviceError(name + " cannot be read: " + ec.message());
        if (entries != std::filesystem::directory_iterator())
            throw FreshDeviceError(name + " is not empty (it holds " + entries->path().filename().string() +
                                   "); name a new folder or an empty one");
    }
    if (auto problem = files::createPrivateFolders(folder / "data" / "drvtest"); !problem.empty())
        throw FreshDeviceError(name + ": the register's data folder cannot be made: " + problem);
    return folder;
}

// Locks a folder made for a register: not passed on to the component host,
// the lock goes with this process. The descriptor; the cause when it cannot.
int lockFolder(const std::string& folder, std::string& cause) {
    const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        cause = platform::systemMessage(static_cast<unsigned long>(errno));
        if (lock >= 0)
            ::close(lock);
        return -1;
    }
    return lock;
}

void setVariable(const char* name, const std::filesystem::path& value) {
    if (setenv(name, value.c_str(), 1) != 0)
        throw FreshDeviceError(std::string("cannot set ") + name + ": " +
                               platform::systemMessage(static_cast<unsigned long>(errno)));
}

} // namespace

namespace device_folder {

std::filesystem::path parent() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

void sweepStale(const std::filesystem::path& parent) {
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (makerOf(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    for (const auto& name : names)
        removeIfStale(fd, name);
    ::closedir(folder);
}

LockedFolder make(const std::filesystem::path& parent, const std::string& what) {
    std::string pattern = (parent / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw FreshDeviceError(what + ": cannot make a folder " + pattern + ": " +
                               platform::systemMessage(static_cast<unsigned long>(errno)));
    std::string cause;
    const int lock = lockFolder(pattern, cause);
    if (lock < 0) {
        removeTree(pattern);
        throw FreshDeviceError(what + ": cannot lock the folder " + pattern + ": " + cause);
    }
    return LockedFolder{pattern, lock};
}

LockedFolder keep(const std::filesystem::path& named, const std::string& what) {
    const std::string folder = keptFolder(named).string();
    std::string cause;
    const int lock = lockFolder(folder, cause);
    if (lock < 0)
        throw FreshDeviceError(what + ": cannot lock the folder " + folder + ": " + cause);
    return LockedFolder{folder, lock, true};
}

void remove(LockedFolder& folder) noexcept {
    if (folder.path.empty())
        return;
    if (!folder.kept)
        removeTree(folder.path);
    if (folder.lock >= 0)
        ::close(static_cast<int>(folder.lock));
    folder.lock = -1;
    folder.path.clear();
}

} // namespace device_folder

std::unique_ptr<FreshDevice> FreshDevice::make(const std::string& progId,
                                               const std::filesystem::path& keepIn) {
    std::optional<std::filesystem::path> inUse;
    try {
        inUse = automation::findModule(progId);
    } catch (const std::exception& error) {
        throw FreshDeviceError("--fresh-device: " + std::string(error.what()));
    }
    const auto bundled = bundledModule(progId);
    if (!inUse)
        throw FreshDeviceError("--fresh-device: no component is registered for \"" + progId + "\"");
    if (!bundled || !sameFile(*inUse, *bundled) || !isEmulatorModule(*bundled))
        throw FreshDeviceError("--fresh-device needs the bench's own emulator, but \"" + progId + "\" is " +
                               inUse->string() +
                               (bundled ? " (the emulator is " + bundled->string() + ")" : std::string()) +
                               "; a real device cannot be made new");
    auto device = makeFolder("--fresh-device", keepIn);
    for (const auto& [name, value] : device->environment())
        setVariable(name.c_str(), value);
    // The component the run creates must still be the one checked: with the
    // user's registry out of the way, the search falls through to the same
    // module (a registry named by DRVTEST_COMPONENTS comes first either way).
    const auto now = automation::findModule(progId);
    if (!now || !sameFile(*now, *inUse))
        throw FreshDeviceError("--fresh-device: with a new register \"" + progId + "\" would no longer be " +
                               inUse->string());
    return device;
}

} // namespace runner
