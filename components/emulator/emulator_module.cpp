// The emulator as a component module: the member table served through the
// component ABI, the settings page in Qt Widgets where the build has them,
// the module's own path from whichever server hosts it (module_file.h).
#include "component_support.h"
#include "emulator_component.h"
#include "module_file.h"
#if DRVTEST_EMULATOR_SETTINGS_PAGE
#include "settings_page_loader.h"
#elif DRVTEST_EMULATOR_NATIVE_SETTINGS
#include "settings_dialog.h"
#endif

#include <thread>

namespace {

// The Qt page (from its own module, loaded when first shown) where the build
// has Qt; the native dialog in a Windows server
// built without it. Without either the member table answers ShowPropPage
// with 1, as when no widget application is there to show it in.
std::function<int()> settingsPageHook([[maybe_unused]] emulator::EmulatorComponent& component) {
#if DRVTEST_EMULATOR_SETTINGS_PAGE
    return [&component] { return emulator::showSettingsPageFromModule(component); };
#elif DRVTEST_EMULATOR_NATIVE_SETTINGS
    return [&component] { return emulator::showNativeSettingsDialog(component); };
#else
    return {};
#endif
}

class EmulatorObject : public component::MemberTableObject {
public:
    EmulatorObject()
        : component_(emulator::ComponentHooks{
              settingsPageHook(component_),
              &emulator::moduleFile,
              [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
          }) {
        std::vector<component::Member> members;
        for (auto& entry : component_.members()) {
            component::Member m;
            m.name = entry.name;
            if (entry.get) {
                m.get = entry.get;
            }
            if (entry.put) {
                m.put = [put = entry.put](component::Param& p) { put(p.value()); };
            }
            if (entry.call) {
                // The bench passes one omitted argument, which the table drops.
                m.call = [call = entry.call](std::span<component::Param>) { return call(); };
            }
            members.push_back(std::move(m));
        }
        setMembers(std::move(members));
    }

private:
    emulator::EmulatorComponent component_;
};

std::unique_ptr<component::Object> makeEmulator() {
    return std::make_unique<EmulatorObject>();
}

} // namespace

DRVTEST_COMPONENT_MODULE({emulator::progId, &makeEmulator})
