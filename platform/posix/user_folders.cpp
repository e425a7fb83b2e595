/*
 * Works out the user's config and data folders from the environment, with the home folder as the
 * fallback. The paths are only put together; nothing is created or looked up on disk.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {

std::optional<std::filesystem::path> homeFolder() {
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home);
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return std::filesystem::path(user->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> benchFolder(const char* variable, const char* defaultUnderHome) {
    if (const char* value = std::getenv(variable); value != nullptr) {
        // An empty value is not absolute either and falls through: XDG_CONFIG_HOME=conf with
        // HOME=/home/u gives /home/u/.config/drvtest.
        if (const std::filesystem::path base(value); base.is_absolute()) {
            return base / "drvtest";
        }
    }
    if (auto home = homeFolder()) {
        return *home / defaultUnderHome / "drvtest";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> configFolder() {
    return benchFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> dataFolder() {
    return benchFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path benchSettingsFolder() {
    // The same folder as the user's component registry.
    return configFolder().value_or(std::filesystem::path());
}

} // namespace platform
