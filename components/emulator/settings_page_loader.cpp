#include "settings_page_loader.h"

#include "automation/variant.h"
#include "module_file.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace emulator {

namespace {

using ShowPage = int (*)(SettingsPageModel*);

constexpr const char* pageModuleName = "drvtest_emulator_page.so";

// The page's entry point, or null (said on standard error) when its module
// does not load. A module once loaded stays: the toolkit it brings does not
// take being unloaded.
ShowPage loadPage() {
    const std::filesystem::path page =
        std::filesystem::path(automation::toUtf8(moduleFile())).parent_path() / pageModuleName;
    void* handle = ::dlopen(page.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "drvtest_emulator: the settings page cannot be shown: %s\n",
                     why != nullptr ? why : page.c_str());
        return nullptr;
    }
    auto* show = reinterpret_cast<ShowPage>(::dlsym(handle, showSettingsPageSymbol));
    if (show == nullptr) {
        std::fprintf(stderr, "drvtest_emulator: %s has no %s\n", page.c_str(), showSettingsPageSymbol);
    }
    return show;
}

} // namespace

int showSettingsPageFromModule(EmulatorComponent& component) {
    static std::mutex loading;
    static ShowPage show = nullptr;
    {
        const std::lock_guard lock(loading);
        if (show == nullptr)
            show = loadPage();
    }
    if (show == nullptr)
        return 1;
    ComponentPageModel model(component);
    return show(&model);
}

} // namespace emulator
