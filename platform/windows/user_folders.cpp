#include "platform/user_folders.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The platform's per-user folder; there is no HOME to fall back on, and the
// current directory would make every working directory another device.
std::optional<fs::path> knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
    std::optional<fs::path> folder;
    if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') {
        folder = fs::path(path);
    }
    CoTaskMemFree(path);
    return folder;
}

std::optional<fs::path> benchFolder(const char* variable, const KNOWNFOLDERID& id) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        return fs::path(value) / "drvtest";
    }
    if (auto folder = knownFolder(id)) {
        return *folder / "drvtest";
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> configFolder() {
    return benchFolder("XDG_CONFIG_HOME", FOLDERID_RoamingAppData);
}

std::optional<fs::path> dataFolder() {
    return benchFolder("XDG_DATA_HOME", FOLDERID_LocalAppData);
}

fs::path benchSettingsFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    return fs::path(local ? local : ".") / "drvtest";
}

} // namespace platform
