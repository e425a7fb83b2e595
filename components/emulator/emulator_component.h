#pragma once

#include "automation/variant.h"
#include "device.h"
#include "settings_page_model.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace emulator {

inline constexpr const char* progId = "AddIn.tarvik_v2019y";

// One member of the driver's automation interface, in terms of plain
// variants so that any server (the dlopen module here, a COM server
// elsewhere) can serve it. Fill what the member supports.
struct MemberEntry {
    std::string name;
    std::function<automation::Variant()> get;
    std::function<void(const automation::Variant&)> put;
    std::function<automation::Variant()> call; // a method without arguments
};

// What the hosting server provides from its platform.
struct ComponentHooks {
    // Shows the settings page modally: 0 when accepted, 1 otherwise.
    std::function<int()> showSettingsPage;
    // The file the component was loaded from.
    std::function<std::u16string()> moduleFile;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Time one printed line takes over the serial link at a speed: the printer's
// own pace plus sending a line and its framing (10 bits a byte).
std::chrono::milliseconds lineDelay(std::int64_t speed);

// A clock fixed by the DRVTEST_EMULATOR_CLOCK variable ("YYYY-MM-DD HH:MM:SS"),
// for tests and demonstrations; the system clock when it is unset or does not
// read.
std::unique_ptr<Clock> clockFromEnvironment();

// The emulator as the driver component: a device, its settings, its state
// file and tape, and the member table mapping each driver member to them.
class EmulatorComponent {
public:
    struct Files {
        std::filesystem::path settings;
        std::filesystem::path state;
        std::filesystem::path tape;
    };
    EmulatorComponent(const Files& files, std::unique_ptr<Clock> clock, ComponentHooks hooks);
    // The files under the XDG folders and the clock from the environment.
    explicit EmulatorComponent(ComponentHooks hooks);

    std::vector<MemberEntry> members();

    Device& device() { return device_; }
    const Files& files() const { return files_; }
    const Settings& settings() const { return device_.settings(); }
    // Applies settings edited on the settings page and keeps them in the
    // settings file; false when the file could not be written (they still
    // apply for this run).
    bool changeSettings(const Settings& settings);

private:
    using Command = Error (Device::*)();
    automation::Variant runCommand(Command command);
    // Reads the settings once their folder is usable; until then the device
    // refuses every command with the folder's problem.
    void takeSettings();

    Files files_;
    std::unique_ptr<Clock> clock_;
    StateFile store_;
    TapeFile tape_;
    ComponentHooks hooks_;
    Device device_;
};

// The settings page's view of a component in the same module.
class ComponentPageModel final : public SettingsPageModel {
public:
    explicit ComponentPageModel(EmulatorComponent& component) : component_(component) {}

    Settings settings() const override;
    bool changeSettings(const Settings& settings) override;
    std::filesystem::path settingsFile() const override;
    std::filesystem::path stateFile() const override;
    std::filesystem::path tapeFile() const override;
    Health health() const override;
    std::string healthProblem() const override;
    bool discardDamagedState() override;

private:
    EmulatorComponent& component_;
};

} // namespace emulator
