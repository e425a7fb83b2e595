// A fresh register on Linux: the bundled emulator module's folders in a
// locked temporary folder, swept by name without following a link.
#include "runner/fresh_device.h"

#include "automation/registry.h"
#include "platform/files/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace runner {

namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

constexpr std::string_view folderPrefix = "drvtest-device-";

// The process that made a folder named "drvtest-device-<process>-XXXXXX";
// none for another name.
std::optional<pid_t> makerOf(std::string_view name) {
    if (!name.starts_with(folderPrefix))
        return std::nullopt;
    name.remove_prefix(folderPrefix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6)
        return std::nullopt;
    pid_t process = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        process = process * 10 + (c - '0');
    }
    return process;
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
    const auto maker = makerOf(name);
    struct stat info {};
    if (!maker || ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || !processIsGone(*maker))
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
    if (makerOf(folder.filename().string()))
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

void setVariable(const char* name, const std::filesystem::path& value) {
    if (setenv(name, value.c_str(), 1) != 0)
        throw FreshDeviceError(std::string("cannot set ") + name + ": " + std::strerror(errno));
}

} // namespace

std::optional<std::filesystem::path> bundledModule(const std::string& progId) {
    for (const auto& file : automation::shippedRegistryPaths()) {
        try {
            if (auto module = automation::Registry::load(file).find(progId))
                return module;
        } catch (const std::exception&) {
            // A shipped registry that does not read names nothing.
        }
    }
    return std::nullopt;
}

std::filesystem::path freshDeviceParent() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

void sweepStaleFreshDevices(const std::filesystem::path& parent) {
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

std::unique_ptr<FreshDevice> FreshDevice::makeFolder(const std::string& what,
                                                     const std::filesystem::path& keepIn) {
    const auto parent = freshDeviceParent();
    if (parent.empty())
        throw FreshDeviceError(what + ": there is no temporary folder");
    sweepStaleFreshDevices(parent);
    std::string pattern;
    if (!keepIn.empty()) {
        pattern = keptFolder(keepIn).string();
    } else {
        pattern = (parent / (std::string(folderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw FreshDeviceError(what + ": cannot make a folder " + pattern + ": " + std::strerror(errno));
    }
    // Not passed on to the component host: the lock goes with this process.
    const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const std::string cause = std::strerror(errno);
        if (lock >= 0)
            ::close(lock);
        if (keepIn.empty())
            removeTree(pattern);
        throw FreshDeviceError(what + ": cannot lock the folder " + pattern + ": " + cause);
    }
    return std::unique_ptr<FreshDevice>(new FreshDevice(pattern, lock, !keepIn.empty()));
}

std::vector<std::pair<std::string, std::filesystem::path>> FreshDevice::environment() const {
    return {{"XDG_DATA_HOME", folder_ / "data"}, {"XDG_CONFIG_HOME", folder_ / "config"}};
}

void FreshDevice::remove() noexcept {
    const std::lock_guard lock(removing_);
    if (folder_.empty())
        return;
    if (!kept_)
        removeTree(folder_);
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
    folder_.clear();
}

} // namespace runner
