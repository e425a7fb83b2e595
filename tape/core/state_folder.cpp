/*
 * Settles on a register's data folder, from a name or by default, and reports an unknown default
 * or a missing named folder as text in `problem`.
 */
#include "state_folder.h"

#include "settings.h"

#include <stdexcept>
#include <system_error>

namespace tape {

std::filesystem::path tapeFileIn(const std::filesystem::path& folder) {
    return folder / std::filesystem::path(std::string(emulator::tapeFileName));
}

ChosenFolder chooseStateFolder(const std::optional<std::filesystem::path>& named) {
    if (!named) {
        try {
            return {emulator::dataFolder(), {}};
        } catch (const std::runtime_error& error) {
            return {{}, std::string("the default register's folder is unknown: ") + error.what()};
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(*named, ec))
        return {{}, "the folder " + named->string() + " does not exist"};
    // A register kept by the runner holds the emulator's data folder below it.
    const auto kept = *named / "data" / "drvtest";
    // A tape directly in the named folder wins over a kept register below it. With neither there,
    // the named folder itself is chosen.
    if (!std::filesystem::exists(tapeFileIn(*named), ec) && std::filesystem::is_directory(kept, ec))
        return {kept, {}};
    return {*named, {}};
}

} // namespace tape
