#include "runner/fresh_device.h"

#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The registry shipped beside the test programs names the bundled emulator.
fs::path shippedRegistry() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "components.ini";
}

// A new register points the process's variables at its folder; each test
// leaves them as it found them, so that the tests after it in the same
// program (run by hand, not one by one under ctest) meet their own setting.
class FreshDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DRVTEST_COMPONENTS", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FreshDeviceTest, IsAPrivateFolderForTheEmulatorRemovedAfterTheRun) {
    ASSERT_TRUE(fs::exists(shippedRegistry()));
    setenv("DRVTEST_COMPONENTS", shippedRegistry().c_str(), 1);
    fs::path folder;
    {
        const auto device = runner::FreshDevice::make(driver::driverProgId);
        folder = device->folder();
        ASSERT_TRUE(fs::is_directory(folder));
        // Named by its maker, so that a sweep tells a killed run's folder.
        EXPECT_TRUE(
            folder.filename().string().starts_with("drvtest-device-" + std::to_string(::getpid()) + "-"))
            << folder;
        runner::sweepStaleFreshDevices(folder.parent_path());
        EXPECT_TRUE(fs::is_directory(folder)) << "a living run's folder is kept";
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        if (fs::is_directory("/dev/shm")) {
            EXPECT_EQ(folder.parent_path(), fs::path("/dev/shm"));
        }
        EXPECT_EQ(fs::path(std::getenv("XDG_DATA_HOME")), folder / "data");
        EXPECT_EQ(fs::path(std::getenv("XDG_CONFIG_HOME")), folder / "config");
        fs::create_directories(folder / "data" / "drvtest");
        std::ofstream(folder / "data" / "drvtest" / "emulator-state.txt") << "state";
    }
    EXPECT_FALSE(fs::exists(folder)) << folder;
}

// --fresh-device=each: the register before goes whole, the new one is made,
// locked and named as the first, and the variables point there.
TEST_F(FreshDeviceTest, ARenewedRegisterReplacesTheOneBefore) {
    setenv("DRVTEST_COMPONENTS", shippedRegistry().c_str(), 1);
    fs::path renewed;
    {
        const auto device = runner::FreshDevice::make(driver::driverProgId);
        const fs::path first = device->folder();
        fs::create_directories(first / "data" / "drvtest");
        std::ofstream(first / "data" / "drvtest" / "emulator-state.txt") << "state";
        device->renew();
        renewed = device->folder();
        EXPECT_FALSE(fs::exists(first)) << first;
        ASSERT_TRUE(fs::is_directory(renewed));
        EXPECT_NE(renewed, first);
        EXPECT_EQ(renewed.parent_path(), first.parent_path());
        EXPECT_TRUE(
            renewed.filename().string().starts_with("drvtest-device-" + std::to_string(::getpid()) + "-"))
            << renewed;
        EXPECT_EQ(fs::status(renewed).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::path(std::getenv("XDG_DATA_HOME")), renewed / "data");
        EXPECT_EQ(fs::path(std::getenv("XDG_CONFIG_HOME")), renewed / "config");
        // Locked as the first: another process cannot take it.
        const int other = ::open(renewed.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the new folder is locked";
        ::close(other);
    }
    EXPECT_FALSE(fs::exists(renewed)) << renewed;
}

// A component other than the emulator is refused too: the runner's test
// runner_fresh_device_refused.
TEST_F(FreshDeviceTest, IsRefusedForAProgIdNothingServes) {
    setenv("DRVTEST_COMPONENTS", shippedRegistry().c_str(), 1);
    try {
        (void)runner::FreshDevice::make("DrvTest.Scripted");
        FAIL() << "accepted";
    } catch (const runner::FreshDeviceError& error) {
        EXPECT_NE(std::string(error.what()).find("no component is registered for \"DrvTest.Scripted\""),
                  std::string::npos)
            << error.what();
    }
}

// The number of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A run killed with its register left the folder behind; the next sweep
// removes it and all in it, without following any link out of it, and
// leaves every other folder alone.
TEST_F(FreshDeviceTest, FoldersOfKilledRunsAreSweptAndOthersKept) {
    const fs::path parent = fs::temp_directory_path() / ("drvtest-fresh-sweep-" + std::to_string(::getpid()));
    fs::remove_all(parent);
    fs::create_directories(parent / "elsewhere");
    const auto victim = parent / "elsewhere" / "precious.txt";
    std::ofstream(victim) << "precious";
    const std::string dead = std::to_string(endedProcess());
    const auto name = [&](const std::string& maker, const std::string& tail) {
        return parent / ("drvtest-device-" + maker + "-" + tail);
    };

    const auto stale = name(dead, "a1B2c3");
    fs::create_directories(stale / "data" / "drvtest");
    std::ofstream(stale / "data" / "drvtest" / "emulator-state.txt") << "state";
    fs::create_directory_symlink(parent / "elsewhere", stale / "data" / "folder-link");
    fs::create_symlink(victim, stale / "config-link");
    std::vector<fs::path> kept = {
        name(std::to_string(::getppid()), "a1B2c3"),     // its run goes on
        parent / "drvtest-device-a1B2c3",                // an earlier version's: whose, nobody can tell
        name(dead, "a1B2c3-more"), name(dead, "locked"), // the lock says a run uses it
    };
    for (const auto& folder : kept)
        fs::create_directory(folder);
    const int lock = ::open(kept.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    kept.push_back(name(dead, "linked")); // a link is no folder of a run
    fs::create_directory_symlink(parent / "elsewhere", kept.back());
    kept.push_back(name(dead, "a-file"));
    std::ofstream(kept.back()) << "not a folder";
    if (::geteuid() == 0) {
        kept.push_back(name(dead, "others"));
        fs::create_directory(kept.back());
        ASSERT_EQ(::chown(kept.back().c_str(), 65534, static_cast<gid_t>(-1)), 0);
    }

    runner::sweepStaleFreshDevices(parent);
    ::close(lock);
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    for (const auto& folder : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder))) << folder;
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::is_directory(parent / "elsewhere"));
    fs::remove_all(parent);
}

} // namespace
