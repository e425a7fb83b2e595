/*
 * Ties component lookup to the registry files: the check is passed on to the registry, and the
 * account lists its search path in order.
 */
#include "automation/component_lookup.h"

#include "automation/registry.h"

#include <filesystem>
#include <system_error>

namespace automation {

void checkComponentLookup() {
    checkNamedRegistry();
}

std::string componentLookupAccount(const std::string&) {
    std::string account = "registry files searched, first match wins:\n";
    for (const auto& file : registrySearchPath()) {
        // An error is dropped, so a path that cannot be examined is also marked missing.
        std::error_code ignored;
        account += "  " + file.string() + (std::filesystem::exists(file, ignored) ? "" : " (missing)") + '\n';
    }
    account += "to register a component module: drvtest --register MODULE\n";
    return account;
}

} // namespace automation
