#pragma once

#include "platform/files/ini_file.h"

#include <filesystem>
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
    // Reads a registry file (UTF-8, with or without a byte-order mark, LF or
    // CRLF lines). A missing file is an empty registry; a file that cannot be
    // parsed (a NUL, a ProgID listed twice) throws automation::Error naming
    // the file and line, and so does a folder, FIFO or device in its place
    // or a file over 1 MiB (refused before it is read).
    static Registry load(const std::filesystem::path& file);

    std::optional<std::filesystem::path> find(const std::string& progId) const;
    // Changes the ProgID's entry in place, or adds it at the end.
    void set(const std::string& progId, const std::filesystem::path& module);
    bool remove(const std::string& progId);
    // Removes every entry that points at the module; returns their ProgIDs.
    std::vector<std::string> removeModule(const std::filesystem::path& module);
    // In file order.
    std::vector<std::string> progIds() const;

    // Writes atomically (temporary file, then rename), creating folders. The
    // user's comments, blank lines and order are kept.
    void save(const std::filesystem::path& file) const;

private:
    std::vector<files::IniFile::Entry> components() const;
    std::filesystem::path resolved(const std::filesystem::path& module) const;

    std::filesystem::path base_;
    files::IniFile ini_;
};

// Where registries are looked up, in order:
//  1. the file named by the environment variable DRVTEST_COMPONENTS;
//  2. the user's file: $XDG_CONFIG_HOME/drvtest/components.ini
//     (XDG_CONFIG_HOME defaults to ~/.config), left out when the user has
//     no home folder;
//  3. the default registry shipped beside the executable:
//     <exe dir>/components.ini, or <exe dir>/../share/drvtest/components.ini
//     in an install tree.
std::vector<std::filesystem::path> registrySearchPath();
// The last two of them: the registries shipped with the bench, which name
// the components it bundles.
std::vector<std::filesystem::path> shippedRegistryPaths();
std::filesystem::path userRegistryPath();

// Throws automation::Error naming the file when DRVTEST_COMPONENTS names a
// registry that is missing, unreadable or malformed; does nothing when the
// variable is not set.
void checkNamedRegistry();

// Finds the module for a ProgID along the search path; the first registry
// that names the ProgID wins. The registry DRVTEST_COMPONENTS names must be
// there.
std::optional<std::filesystem::path> findModule(const std::string& progId);

// Adds every ProgID that the module serves to the user's registry. Returns
// the ProgIDs. Throws automation::Error when the module does not load.
// `progIdsOf` learns them (by default in the bench's own process; see
// isolatedModuleProgIds for a component host's).
using ProgIdLister = std::vector<std::string> (*)(const std::filesystem::path& module);
std::vector<std::string> registerModule(const std::filesystem::path& module,
                                        ProgIdLister progIdsOf = nullptr);
// Removes from the user's registry the entries that point at the module,
// without loading it (it may be gone). Returns their ProgIDs; throws
// automation::Error when none did.
std::vector<std::string> unregisterModule(const std::filesystem::path& module);

} // namespace automation
