#pragma once
// A new cash register for one run: the bundled emulator with its state and
// settings in a temporary folder of their own, removed after the run. Only
// the bundled emulator can be given one; a real driver's device is what it is.

#include "runner/fresh_device_folder.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace runner {

class FreshDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FreshDevice {
public:
    // Checks that `progId` is served by the emulator shipped with the bench
    // (the module the bench's own registry names), makes a private folder
    // "drvtest-device-<process number>-XXXXXX" in freshDeviceParent(), and
    // points the emulator's data and settings there (XDG_DATA_HOME,
    // XDG_CONFIG_HOME) for this process and the component host it starts.
    // The folder stays locked while the device lives, so that no sweep takes
    // it; the folders that killed runs left are swept first. Throws
    // FreshDeviceError naming the cause. Windows: refused (the driver is the
    // COM server its ProgID names; only a reference gets a new register).
    //
    // With `keepIn` (--keep-device DIR) the register is made there instead
    // and kept after the run: DIR is a folder it makes (0700, with the
    // folders above it), or an empty folder of this user's that others
    // cannot write to; links are followed as the run's outputs follow them
    // (never another user's link in a shared folder such as /tmp). A DIR
    // that holds anything is refused, so that no file of the user's ends up
    // among a register's files, and so is a name of the kind the sweep
    // removes. The emulator's data folder (DIR/data/drvtest) is made at
    // once, so that drvtest-tape DIR follows the register from its start.
    static std::unique_ptr<FreshDevice> make(const std::string& progId,
                                             const std::filesystem::path& keepIn = {});
    // A folder made and locked as make() makes it, for a second emulator
    // beside the run's own: the process's variables are left as they are,
    // and environment() tells what a creation of that emulator must see.
    // `what` names the option in the messages. Throws FreshDeviceError.
    static std::unique_ptr<FreshDevice> makeApart(const std::string& what);

    ~FreshDevice();
    FreshDevice(const FreshDevice&) = delete;
    FreshDevice& operator=(const FreshDevice&) = delete;

    const std::filesystem::path& folder() const { return folder_.path; }
    // The variables that point the emulator's data and settings here (the
    // emulator reads them on Windows too, before its per-user folders).
    std::vector<std::pair<std::string, std::filesystem::path>> environment() const;
    // Removes the folder and all in it (a kept one stays); the destructor
    // does it too.
    void remove() noexcept;
    // A new register in place of this one (--fresh-device=each, before the
    // next scenario file; the component on the old one let go first): the
    // old folder removed, a new one made, locked and swept for as make()
    // does, and the process's variables pointed there. Not for a kept
    // register. Throws FreshDeviceError.
    void renew();

private:
    explicit FreshDevice(device_folder::LockedFolder folder) : folder_(std::move(folder)) {}
    static std::unique_ptr<FreshDevice> makeFolder(const std::string& what,
                                                   const std::filesystem::path& keepIn = {});
    std::mutex removing_; // the interruption's thread may remove it too
    device_folder::LockedFolder folder_;
};

// Where fresh registers are made. Linux: /dev/shm when the machine has it
// (its writes stay off the disk), else the temporary folder; Windows: the
// user's temporary folder (%TEMP%).
std::filesystem::path freshDeviceParent();

// Removes from `parent` the folders of fresh registers that runs killed
// before their end left behind: only this user's own folders named as
// FreshDevice names them, only those of processes no longer running whose
// lock nobody holds, and nothing in them is followed through a link.
void sweepStaleFreshDevices(const std::filesystem::path& parent = freshDeviceParent());

} // namespace runner
