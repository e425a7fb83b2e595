#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace automation {

// The component registry: a text file that maps ProgIDs to module files.
//
//     # comment
//     [components]
//     AddIn.tarvik_v2019y = /path/to/libtarvik_emulator.so
//
// A relative module path is taken relative to the registry file's folder.
// ProgIDs compare case-insensitively.
class Registry {
public:
    // Reads a registry file. A missing file is an empty registry; a file that
    // cannot be parsed throws automation::Error naming the file and line.
    static Registry load(const std::filesystem::path& file);

    std::optional<std::filesystem::path> find(const std::string& progId) const;
    void set(const std::string& progId, const std::filesystem::path& module);
    bool remove(const std::string& progId);
    std::vector<std::string> progIds() const;

    // Writes atomically (temporary file, then rename), creating folders.
    void save(const std::filesystem::path& file) const;

private:
    std::filesystem::path base_;
    std::map<std::string, std::pair<std::string, std::filesystem::path>> entries_; // key: lower-case ProgID
};

// Where registries are looked up, in order:
//  1. the file named by the environment variable DRVTEST_COMPONENTS;
//  2. the user's file: $XDG_CONFIG_HOME/drvtest/components.ini
//     (XDG_CONFIG_HOME defaults to ~/.config);
//  3. the default registry shipped beside the executable:
//     <exe dir>/components.ini, or <exe dir>/../share/drvtest/components.ini
//     in an install tree.
std::vector<std::filesystem::path> registrySearchPath();
std::filesystem::path userRegistryPath();

// Finds the module for a ProgID along the search path; the first registry
// that names the ProgID wins.
std::optional<std::filesystem::path> findModule(const std::string& progId);

// Adds (or removes) every ProgID that the module serves to (from) the user's
// registry. Returns the ProgIDs. Throws automation::Error when the module does
// not load.
std::vector<std::string> registerModule(const std::filesystem::path& module);
std::vector<std::string> unregisterModule(const std::filesystem::path& module);

} // namespace automation
