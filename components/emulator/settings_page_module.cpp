// The settings page as a module of its own: the emulator loads it when the
// page is first asked for, so that only then does the widget toolkit load.
#include "settings_page.h"

extern "C" __attribute__((visibility("default"))) int
drvtest_emulator_show_settings_page(emulator::SettingsPageModel* model) {
    return model != nullptr ? emulator::showSettingsPage(*model) : 1;
}
