#include "automation/registry.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "module_host.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace automation {

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

[[noreturn]] void malformed(const std::filesystem::path& file, int line, const std::string& what) {
    throw Error(status::fail,
                "malformed component registry " + file.string() + ":" + std::to_string(line) + ": " + what);
}

// A ProgID or module path that could break the line format (a line break, a
// '=' in the ProgID, a leading comment or section mark) would let one entry
// rewrite others when the file is saved.
void checkEntry(const std::string& progId, const std::filesystem::path& module) {
    const auto hasControl = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    };
    const std::string path = module.string();
    if (progId.empty() || progId != trimmed(progId) || hasControl(progId) ||
        progId.find('=') != std::string::npos ||
        std::string_view("#;[").find(progId.front()) != std::string::npos) {
        throw Error(status::invalidArg, "not a usable ProgID: \"" + progId + "\"");
    }
    if (path.empty() || path != trimmed(path) || hasControl(path)) {
        throw Error(status::invalidArg, "not a usable module path for \"" + progId + "\": \"" + path + "\"");
    }
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::filesystem::path homeFolder() {
    if (const std::string home = environment("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    throw Error(status::fail, "cannot find the user's home folder for the component registry");
}

} // namespace

Registry Registry::load(const std::filesystem::path& file) {
    Registry registry;
    registry.base_ = file.parent_path();
    std::ifstream in(file);
    if (!in) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            return registry;
        }
        throw Error(status::fail, "cannot read component registry " + file.string());
    }
    std::string section;
    bool inSection = false;
    std::string raw;
    for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                malformed(file, lineNumber, "section header without a closing ']'");
            }
            section = asciiLowered(trimmed(line.substr(1, line.size() - 2)));
            inSection = true;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            malformed(file, lineNumber, "expected \"ProgID = module path\"");
        }
        const std::string progId(trimmed(line.substr(0, equals)));
        const std::string module(trimmed(line.substr(equals + 1)));
        if (progId.empty() || module.empty()) {
            malformed(file, lineNumber,
                      progId.empty() ? "entry without a ProgID" : "entry without a module path");
        }
        if (!inSection) {
            malformed(file, lineNumber, "entry before the [components] section");
        }
        // Other sections are left for later uses of the file.
        if (section == "components") {
            registry.entries_[asciiLowered(progId)] = {progId, module};
        }
    }
    if (in.bad()) {
        throw Error(status::fail, "cannot read component registry " + file.string());
    }
    return registry;
}

std::optional<std::filesystem::path> Registry::find(const std::string& progId) const {
    const auto found = entries_.find(asciiLowered(progId));
    if (found == entries_.end()) {
        return std::nullopt;
    }
    const std::filesystem::path& module = found->second.second;
    return (module.is_relative() ? base_ / module : module).lexically_normal();
}

void Registry::set(const std::string& progId, const std::filesystem::path& module) {
    checkEntry(progId, module);
    entries_[asciiLowered(progId)] = {progId, module};
}

bool Registry::remove(const std::string& progId) {
    return entries_.erase(asciiLowered(progId)) != 0;
}

std::vector<std::string> Registry::progIds() const {
    std::vector<std::string> ids;
    for (const auto& [key, entry] : entries_) {
        ids.push_back(entry.first);
    }
    return ids;
}

void Registry::save(const std::filesystem::path& file) const {
    const std::filesystem::path folder = file.parent_path();
    std::ostringstream text;
    text << "# drvtest component registry: ProgID = module file\n[components]\n";
    for (const auto& [key, entry] : entries_) {
        const auto& [progId, module] = entry;
        // Relative paths are relative to the file they were read from.
        const bool keepRelative = module.is_relative() && base_ == folder;
        text << progId << " = " << (keepRelative ? module : find(progId).value()).string() << "\n";
    }

    std::error_code ec;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw Error(status::fail, "cannot create folder " + folder.string() + ": " + ec.message());
        }
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            throw Error(status::fail, "cannot write component registry " + file.string());
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw Error(status::fail, "cannot replace component registry " + file.string() + ": " + ec.message());
    }
}

std::filesystem::path userRegistryPath() {
    // Per the XDG rules a relative XDG_CONFIG_HOME is ignored.
    std::filesystem::path config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.is_relative()) {
        config = homeFolder() / ".config";
    }
    return config / "drvtest" / "components.ini";
}

std::vector<std::filesystem::path> registrySearchPath() {
    std::vector<std::filesystem::path> paths;
    if (const std::string named = environment("DRVTEST_COMPONENTS"); !named.empty()) {
        paths.emplace_back(named);
    }
    paths.push_back(userRegistryPath());
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path exeDir = exe.parent_path();
        paths.push_back(exeDir / "components.ini");
        paths.push_back((exeDir / ".." / "share" / "drvtest" / "components.ini").lexically_normal());
    }
    return paths;
}

std::optional<std::filesystem::path> findModule(const std::string& progId) {
    for (const auto& file : registrySearchPath()) {
        if (auto module = Registry::load(file).find(progId)) {
            return module;
        }
    }
    return std::nullopt;
}

std::vector<std::string> registerModule(const std::filesystem::path& module) {
    const std::filesystem::path file = std::filesystem::absolute(module).lexically_normal();
    const std::vector<std::string> ids = moduleProgIds(file);
    const std::filesystem::path user = userRegistryPath();
    Registry registry = Registry::load(user);
    for (const auto& id : ids) {
        registry.set(id, file);
    }
    registry.save(user);
    return ids;
}

std::vector<std::string> unregisterModule(const std::filesystem::path& module) {
    const std::vector<std::string> ids = moduleProgIds(std::filesystem::absolute(module).lexically_normal());
    const std::filesystem::path user = userRegistryPath();
    Registry registry = Registry::load(user);
    for (const auto& id : ids) {
        registry.remove(id);
    }
    registry.save(user);
    return ids;
}

} // namespace automation
