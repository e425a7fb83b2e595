/*
 * Checks the settings that lie under the settings page: reading and writing emulator.ini, the
 * rules for port, speed and timeout, and the places where the files are kept. Most tests write a
 * file in a temporary folder and compare what loadSettings makes of it. Reading is forgiving, as a
 * bad value falls back to its own default, while saving refuses a bad value and writes nothing.
 * The path tests change environment variables and put them back when they end.
 */
#include "settings.h"

#include "temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace emulator {
namespace {

// The fallback tests below and the settings page's tests compare against these same values, so a
// changed default has to be changed there too.
TEST(Settings, DefaultsMatchTheBench) {
    const Settings s;
    EXPECT_EQ(s.port, "COM1");
    EXPECT_EQ(s.speed, 19200);
    EXPECT_EQ(s.timeout, 7500);
    EXPECT_EQ(s.deviceNumber, 0u);
    EXPECT_EQ(s.operatorPassword, 1111);
    EXPECT_EQ(s.fault, Fault::None);
    EXPECT_FALSE(s.lineDelay);
}

TEST(Settings, MissingFileGivesDefaults) {
    TempFolder folder;
    EXPECT_EQ(loadSettings(folder / "none.ini"), Settings{});
}

TEST(Settings, RoundTripsEveryField) {
    TempFolder folder;
    Settings s;
    s.port = "COM7";
    s.speed = 115200;
    s.timeout = 1000;
    s.deviceNumber = 10000001;
    // Differs from the device number above, a pair that the settings form refuses; the file keeps
    // both as they are.
    s.serialNumber = 424242;
    s.inn = "500100732259";
    s.operatorPassword = 4321;
    s.fault = Fault::PaperOut;
    s.lineDelay = true;
    // The cfg folder does not exist yet, so the save has to create it.
    ASSERT_TRUE(saveSettings(folder / "cfg/emulator.ini", s));
    EXPECT_EQ(loadSettings(folder / "cfg/emulator.ini"), s);
    // Takes each fault through its written key and back, saving over the same file, so two faults
    // that shared a key would be noticed.
    for (Fault f : {Fault::None, Fault::NoLink, Fault::PaperOut, Fault::FiscalStorage}) {
        s.fault = f;
        ASSERT_TRUE(saveSettings(folder / "emulator.ini", s));
        EXPECT_EQ(loadSettings(folder / "emulator.ini").fault, f) << faultKey(f);
    }
}

TEST(Settings, AValueThatDoesNotReadKeepsItsDefault) {
    TempFolder folder;
    // Each value stands or falls alone: "fast" leaves the default speed, while the timeout beside
    // it is read in spite of the spaces. "12ab" must not be read as 12.
    std::ofstream(folder / "emulator.ini") << "[connection]\nspeed=fast\ntimeout = 300 \n[device]\n"
                                              "operatorPassword=12ab\nfault=smoke\n";
    const Settings s = loadSettings(folder / "emulator.ini");
    EXPECT_EQ(s.speed, 19200);
    EXPECT_EQ(s.timeout, 300);
    EXPECT_EQ(s.operatorPassword, 1111);
    EXPECT_EQ(s.fault, Fault::None);
}

TEST(Settings, ThePasswordFollowsTheBenchsRuleAndABadOneKeepsTheDefault) {
    TempFolder folder;
    // 2147483647 is the largest password and one more falls back to 1111. A sign, an empty value
    // and eleven digits fall back too, while "0042" reads as 42.
    const struct {
        const char* written;
        std::int32_t loaded;
    } cases[] = {
        {"123456789", 123456789},
        {"2147483647", 2147483647},
        {"0", 0},
        {"0042", 42},
        {"2147483648", 1111},
        {"-1", 1111},
        {"", 1111},
        {"99999999999", 1111},
    };
    for (const auto& c : cases) {
        // Each pass replaces the file. The key is read without a section heading above it.
        std::ofstream(folder / "emulator.ini") << "operatorPassword=" << c.written << "\n";
        EXPECT_EQ(loadSettings(folder / "emulator.ini").operatorPassword, c.loaded) << c.written;
    }
}

TEST(Settings, TextValuesThatBreakTheirRuleKeepTheirDefault) {
    TempFolder folder;
    // The port ends in a control character, and the INN is the valid 1234567894 with its check
    // digit changed to 5.
    std::ofstream(folder / "emulator.ini") << "port=COM2\x01\ninn=1234567895\n";
    const Settings s = loadSettings(folder / "emulator.ini");
    EXPECT_EQ(s.port, "COM1");
    EXPECT_EQ(s.inn, defaultDeviceInn);
}

TEST(Settings, ControlCharactersNeverReachTheFile) {
    TempFolder folder;
    const auto file = folder / "emulator.ini";
    Settings s;
    // Written as it is, this would come out as two lines, the second one setting the password to
    // 1.
    s.port = "COM1\noperatorPassword=1";
    s.operatorPassword = 9876;
    EXPECT_FALSE(saveSettings(file, s));
    // The whole save is refused, and not even a part of the file is left behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    s.port = "COM2";
    ASSERT_TRUE(saveSettings(file, s));
    EXPECT_EQ(loadSettings(file).operatorPassword, 9876);
}

TEST(Settings, TheFileIsTheOwnersOnly) {
    TempFolder folder;
    // The file holds the operator's password, so others get no right to read it.
    ASSERT_TRUE(saveSettings(folder / "emulator.ini", Settings{}));
    EXPECT_EQ(std::filesystem::status(folder / "emulator.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Settings, OnlyARegularFileIsRead) {
    TempFolder folder;
    // Opening a FIFO for reading normally waits for a writer, so a loader that simply opened the
    // path would hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(loadSettings(folder / "fifo.ini"), Settings{}) << "a FIFO neither hangs nor reads";
    std::filesystem::create_directory(folder / "folder.ini");
    EXPECT_EQ(loadSettings(folder / "folder.ini"), Settings{});
}

TEST(Settings, SavingKeepsTheUsersCommentsOrderAndOtherKeys) {
    TempFolder folder;
    const auto file = folder / "emulator.ini";
    // The password stands above the first section with spaces around its "=", and "colour" is a
    // key the program does not know. All of this has to survive a save.
    std::ofstream(file) << "# my bench\noperatorPassword = 5\n\n[device]\n; the test till\nfault=paper-out\n"
                           "colour=blue\n";
    Settings s = loadSettings(file);
    ASSERT_EQ(s.operatorPassword, 5);
    ASSERT_EQ(s.fault, Fault::PaperOut);
    s.operatorPassword = 77;
    // The file has no line for the speed, so it must be added, whereas the password is changed
    // where it stands.
    s.speed = 9600;
    ASSERT_TRUE(saveSettings(file, s));
    EXPECT_EQ(loadSettings(file), s);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(
        text.starts_with("# my bench\noperatorPassword = 77\n\n[device]\n; the test till\nfault=paper-out\n"
                         "colour=blue\n"))
        << text;
    // The second search starts one character past the first match, so it finds a second copy of
    // the key if there is one.
    EXPECT_EQ(text.find("operatorPassword", text.find("operatorPassword") + 1), std::string::npos)
        << "a key is kept where it was, not written twice: " << text;
    // The added keys need their own section, and the check above shows that it comes after the
    // user's text.
    EXPECT_NE(text.find("[connection]"), std::string::npos) << text;
}

TEST(Connection, StandardSpeedsOnly) {
    for (int speed : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        EXPECT_TRUE(isStandardSpeed(speed)) << speed;
    }
    // 300 and 14400 are real line speeds, yet they are refused because they are not in the list
    // above.
    for (int speed : {0, -19200, 300, 14400, 19201, 230400}) {
        EXPECT_FALSE(isStandardSpeed(speed)) << speed;
    }
}

TEST(Connection, PortNames) {
    // COM is taken in either case, with a number from 1 to 256.
    for (const char* good : {"COM1", "com3", "COM256", "/dev/ttyS0", "/dev/ttyUSB1"}) {
        EXPECT_TRUE(isValidPortName(good)) << good;
    }
    // The whole name has to match: a leading zero, a space, a line break or anything after the
    // number is refused. A line break matters most, as it would start a new line in the settings
    // file.
    for (const char* bad : {"", "COM", "COM0", "COM01", "COM257", "COM1 ", "LPT1", "/dev/tty", "/tmp/x",
                            "/dev/ttyS0\n", "/dev/ttyS0\nspeed=1", "COM1\r"}) {
        EXPECT_FALSE(isValidPortName(bad)) << bad;
    }
}

// Both ends of the range, 1 and 60000, are accepted, and the values next to them are not.
TEST(Connection, Timeouts) {
    EXPECT_TRUE(isValidTimeout(1));
    EXPECT_TRUE(isValidTimeout(7500));
    EXPECT_TRUE(isValidTimeout(60000));
    EXPECT_FALSE(isValidTimeout(0));
    EXPECT_FALSE(isValidTimeout(-1));
    EXPECT_FALSE(isValidTimeout(60001));
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
public:
    // Remembers the old value before changing it, copied into a string because the pointer from
    // getenv may not outlive the change. A null value removes the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Goes backwards so that a variable set twice ends with its first value. The test below sets
    // XDG_DATA_HOME twice: undoing the second change gives "/x/data", and undoing the first gives
    // what was there before the test.
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
        }
    }

private:
    // An empty optional means the variable was not set, which is not the same as set to empty
    // text.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Paths, FollowTheXdgVariables) {
    EnvironmentOverride env;
    env.set("XDG_DATA_HOME", "/x/data");
    env.set("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(statePath(), std::filesystem::path("/x/data/drvtest/emulator-state.txt"));
    EXPECT_EQ(tapePath(), std::filesystem::path("/x/data/drvtest/emulator-tape.txt"));
    EXPECT_EQ(settingsPath(), std::filesystem::path("/x/config/drvtest/emulator.ini"));
    // Without the variable the folder is built from HOME, so HOME is set as well to make the
    // result known.
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", "/home/u");
    EXPECT_EQ(dataFolder(), std::filesystem::path("/home/u/.local/share/drvtest"));
    env.set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(configFolder(), std::filesystem::path("/home/u/.config/drvtest")) << "the XDG rules ignore it";
}

} // namespace
} // namespace emulator
