#include "runner/fresh_device.h"

#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The registry shipped beside the test programs names the bundled emulator.
fs::path shippedRegistry() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "components.ini";
}

TEST(FreshDeviceTest, IsAPrivateFolderForTheEmulatorRemovedAfterTheRun) {
    ASSERT_TRUE(fs::exists(shippedRegistry()));
    setenv("DRVTEST_COMPONENTS", shippedRegistry().c_str(), 1);
    fs::path folder;
    {
        const auto device = runner::FreshDevice::make(driver::driverProgId);
        folder = device->folder();
        ASSERT_TRUE(fs::is_directory(folder));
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

// A component other than the emulator is refused too: the runner's test
// runner_fresh_device_refused.
TEST(FreshDeviceTest, IsRefusedForAProgIdNothingServes) {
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

} // namespace
