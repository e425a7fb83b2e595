// The emulator as a component module for the bench's module host: the
// member table served through the component ABI, the settings page in Qt
// Widgets, the module's own path from the dynamic loader.
#include "component_support.h"
#include "emulator_component.h"
#include "settings_page.h"

#include <dlfcn.h>
#include <thread>

namespace {

std::u16string moduleFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&moduleFile), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return automation::fromUtf8(info.dli_fname);
}

class EmulatorObject : public component::MemberTableObject {
public:
    EmulatorObject()
        : component_(emulator::ComponentHooks{
              [this] { return emulator::showSettingsPage(component_); },
              &moduleFile,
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
