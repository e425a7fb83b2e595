#include "automation/registry.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/file_checks.h"
#include "module_host.h"
#include "platform/files/atomic_file.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <cstdlib>

namespace automation {

namespace {

constexpr std::string_view section = "components";
// Far above any list of components a person keeps.
constexpr std::uintmax_t largestRegistry = 1024 * 1024;

// Puts file and line together in the way compilers do, for example "/home/u/components.ini:4:
// entry without a module path".
[[noreturn]] void malformed(const std::filesystem::path& file, int line, const std::string& what) {
    throw Error(status::fail,
                "malformed component registry " + file.string() + ":" + std::to_string(line) + ": " + what);
}

// A ProgID or module path that could break the line format (a line break, a
// '=' in the ProgID, a leading comment or section mark) would let one entry
// rewrite others when the file is saved.
void checkEntry(const std::string& progId, const std::filesystem::path& module) {
    const auto hasControl = [](std::string_view s) {
        // The cast matters where char is signed: bytes of 0x80 and up in UTF-8 text would be
        // negative there and pass for control characters.
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    };
    const std::string path = module.string();
    // The empty test has to come first, because front() must not be called on an empty string.
    // Blanks at either end are refused rather than trimmed, so the caller learns that the name
    // would not be stored as given.
    if (progId.empty() || progId != files::trimmedBlanks(progId) || hasControl(progId) ||
        progId.find('=') != std::string::npos ||
        std::string_view("#;[").find(progId.front()) != std::string::npos) {
        throw Error(status::invalidArg, "not a usable ProgID: \"" + progId + "\"");
    }
    if (path.empty() || path != files::trimmedBlanks(path) || hasControl(path)) {
        throw Error(status::invalidArg, "not a usable module path for \"" + progId + "\": \"" + path + "\"");
    }
}

// An unset variable and an empty one look the same to callers. The null test is needed because a
// std::string must not be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Works on the path's text against the current folder: "/a/b/../c.so" becomes "/a/c.so". The file
// need not exist, and symbolic links are not resolved.
std::filesystem::path absoluteModule(const std::filesystem::path& module) {
    return std::filesystem::absolute(module).lexically_normal();
}

} // namespace

Registry Registry::load(const std::filesystem::path& file) {
    Registry registry;
    // Set before the early return below, so that a registry that does not exist yet also knows its
    // folder for relative paths.
    registry.base_ = file.parent_path();
    if (!isRegularFileOrAbsent(file, "component registry")) {
        registry.ini_ = files::IniFile::parse("# drvtest component registry: ProgID = module file\n");
        return registry;
    }
    // The size is checked before anything is read: a huge or sparse file in
    // the registry's place would otherwise exhaust memory.
    const auto read = files::readRegularFile(file, largestRegistry);
    switch (read.status) {
    case files::FileRead::Status::Read:
    // The file can vanish between the check above and this read; that is no error either, just as
    // when it was absent from the start.
    case files::FileRead::Status::Missing:
        break;
    case files::FileRead::Status::TooLarge:
        throw Error(status::fail, "component registry " + file.string() + " is larger than " +
                                      std::to_string(largestRegistry / 1024 / 1024) + " MiB; it is not read");
    case files::FileRead::Status::NotRegular:
    case files::FileRead::Status::Unreadable:
        throw Error(status::fail,
                    "cannot read component registry " + file.string() + ": " +
                        (read.reason.empty() ? std::string("not a regular file") : read.reason));
    }
    registry.ini_ = files::IniFile::parse(read.content, {"ProgID", "module path"});
    // Only the first problem is reported, and before the entries are looked at.
    if (const auto& problems = registry.ini_.problems(); !problems.empty()) {
        malformed(file, problems.front().line, problems.front().what);
    }
    for (const auto& entry : registry.ini_.entries()) {
        // An entry outside any section is refused instead of being skipped, since a forgotten
        // header would otherwise make its components silently disappear. Entries of other named
        // sections pass without a check of their value.
        if (entry.section.empty()) {
            malformed(file, entry.line, "entry before the [components] section");
        }
        if (files::sameAsciiText(entry.section, section) && entry.value.empty()) {
            malformed(file, entry.line, "entry without a module path");
        }
    }
    return registry;
}

std::vector<files::IniFile::Entry> Registry::components() const {
    std::vector<files::IniFile::Entry> found;
    for (auto& entry : ini_.entries()) {
        // Other sections are left for later uses of the file.
        if (files::sameAsciiText(entry.section, section)) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

// With a base folder of /etc/drv, "../lib/a.so" gives /etc/lib/a.so. An absolute path is only
// normalized. The result stays relative when the registry itself was opened by a relative path,
// which is why removeModule() makes it absolute as well.
std::filesystem::path Registry::resolved(const std::filesystem::path& module) const {
    return (module.is_relative() ? base_ / module : module).lexically_normal();
}

// Returns the path the entry stands for without looking whether a file is there.
std::optional<std::filesystem::path> Registry::find(const std::string& progId) const {
    if (const auto module = ini_.value(section, progId)) {
        return resolved(*module);
    }
    return std::nullopt;
}

// The check throws before anything changes. The path is stored as given, so a relative one will be
// read relative to the registry's folder, not the current one.
void Registry::set(const std::string& progId, const std::filesystem::path& module) {
    checkEntry(progId, module);
    ini_.set(section, progId, module.string());
}

bool Registry::remove(const std::string& progId) {
    return ini_.removeIf(section,
                         [&](const auto& entry) { return files::sameAsciiText(entry.key, progId); }) != 0;
}

std::vector<std::string> Registry::removeModule(const std::filesystem::path& module) {
    // The argument is taken relative to the current folder, the entries relative to the
    // registry's. Both are made absolute and normalized, so different spellings of one path still
    // match.
    const std::filesystem::path target = absoluteModule(module);
    std::vector<std::string> removed;
    ini_.removeIf(section, [&](const files::IniFile::Entry& entry) {
        if (absoluteModule(resolved(entry.value)) != target) {
            return false;
        }
        // The predicate also collects the ProgIDs, so the list is complete only once removeIf has
        // gone through the entries.
        removed.push_back(entry.key);
        return true;
    });
    return removed;
}

std::vector<std::string> Registry::progIds() const {
    std::vector<std::string> ids;
    for (const auto& entry : components()) {
        ids.push_back(entry.key);
    }
    return ids;
}

void Registry::save(const std::filesystem::path& file) const {
    // Edits go to a copy: save() leaves this registry as it was, and the loop below reads entries
    // that are not being changed under it.
    files::IniFile text = ini_;
    if (file.parent_path() != base_) {
        // Relative paths are relative to the file they were read from.
        for (const auto& entry : components()) {
            // For a registry read from /a, "lib/x.so" is written to a file in /b as "/a/lib/x.so";
            // left alone, it would come to mean /b/lib/x.so.
            if (std::filesystem::path(entry.value).is_relative()) {
                text.set(section, entry.key, resolved(entry.value).string());
            }
        }
    }
    if (!files::writeFileAtomically(file, text.text())) {
        throw Error(status::fail, "cannot write component registry " + file.string());
    }
}

std::filesystem::path userRegistryPath() {
    const auto config = platform::configFolder();
    if (!config) {
        throw Error(status::fail, "cannot find the user's home folder for the component registry");
    }
    return *config / "components.ini";
}

std::vector<std::filesystem::path> registrySearchPath() {
    std::vector<std::filesystem::path> paths;
    if (const std::string named = environment("DRVTEST_COMPONENTS"); !named.empty()) {
        paths.emplace_back(named);
    }
    // Without a home folder there is no user's registry, but the others
    // still count.
    if (const auto config = platform::configFolder()) {
        paths.push_back(*config / "components.ini");
    }
    for (auto& shipped : shippedRegistryPaths()) {
        paths.push_back(std::move(shipped));
    }
    return paths;
}

std::vector<std::filesystem::path> shippedRegistryPaths() {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // The error code keeps a failed read of the link from throwing; the list is then empty. For
    // /opt/t/bin/drvtest the two paths are /opt/t/bin/components.ini and
    // /opt/t/share/drvtest/components.ini.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path exeDir = exe.parent_path();
        paths.push_back(exeDir / "components.ini");
        paths.push_back((exeDir / ".." / "share" / "drvtest" / "components.ini").lexically_normal());
    }
    return paths;
}

void checkNamedRegistry() {
    const std::string named = environment("DRVTEST_COMPONENTS");
    if (named.empty()) {
        return;
    }
    // Absence is tested here because load() would accept it as an empty registry. The load that
    // follows is made only for the errors it throws.
    if (!isRegularFileOrAbsent(named, "component registry")) {
        throw Error(status::fail,
                    "the component registry named by DRVTEST_COMPONENTS, " + named + ", does not exist");
    }
    (void)Registry::load(named);
}

std::optional<std::filesystem::path> findModule(const std::string& progId) {
    // A registry named on purpose that is not there must not quietly give way
    // to the next one.
    checkNamedRegistry();
    // Files are read anew on each lookup. A malformed registry ends the search with its error,
    // even if a later one names the ProgID; those after the match are not read.
    for (const auto& file : registrySearchPath()) {
        if (auto module = Registry::load(file).find(progId)) {
            return module;
        }
    }
    return std::nullopt;
}

std::vector<std::string> registerModule(const std::filesystem::path& module, ProgIdLister progIdsOf) {
    // Made absolute because the entry lands in the user's registry, where a relative path would be
    // taken from that file's folder.
    const std::filesystem::path file = absoluteModule(module);
    // The module is asked before the registry is opened, and the file is saved once after all
    // entries are set. A module that does not load or a ProgID that set() refuses therefore leaves
    // the file unchanged.
    const std::vector<std::string> ids = progIdsOf != nullptr ? progIdsOf(file) : moduleProgIds(file);
    const std::filesystem::path user = userRegistryPath();
    Registry registry = Registry::load(user);
    for (const auto& id : ids) {
        registry.set(id, file);
    }
    registry.save(user);
    return ids;
}

std::vector<std::string> unregisterModule(const std::filesystem::path& module) {
    // The module is not loaded: it may be gone already, or be the very file
    // that no longer loads.
    const std::filesystem::path user = userRegistryPath();
    Registry registry = Registry::load(user);
    const std::vector<std::string> removed = registry.removeModule(module);
    // Thrown before save(), so the file is not rewritten when nothing matched.
    if (removed.empty()) {
        throw Error(status::fail,
                    "nothing was registered for " + absoluteModule(module).string() + " in " + user.string());
    }
    registry.save(user);
    return removed;
}

} // namespace automation
