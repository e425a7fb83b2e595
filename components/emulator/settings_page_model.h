#pragma once
// What the settings page sees of the component. The Qt page lives in a module
// of its own, loaded only when it is first shown (it brings the widget
// toolkit with it, which a component host that never shows it need not
// load), so it reaches the component through this interface alone: calls
// through the table of virtual functions, never into a second copy of the
// component's code.

#include "settings.h"

#include <filesystem>
#include <string>

namespace emulator {

class SettingsPageModel {
public:
    enum class Health { Sound, Damaged, Unavailable };

    virtual ~SettingsPageModel() = default;

    virtual Settings settings() const = 0;
    // Applies edited settings and keeps them in the settings file; false
    // when the file could not be written (they still apply for this run).
    virtual bool changeSettings(const Settings& settings) = 0;
    virtual std::filesystem::path settingsFile() const = 0;
    virtual std::filesystem::path stateFile() const = 0;
    virtual std::filesystem::path tapeFile() const = 0;
    // The device's health, and what is wrong when it is not sound: a damaged
    // state file, or a state or settings folder that cannot be used.
    virtual Health health() const = 0;
    virtual std::string healthProblem() const = 0;
    virtual bool discardDamagedState() = 0;
};

// The name under which the page's module exports
// `int show(SettingsPageModel*)`: 0 when the page was accepted, 1 otherwise.
inline constexpr const char* showSettingsPageSymbol = "drvtest_emulator_show_settings_page";

} // namespace emulator
