// On Linux a ProgID's component is the module the component registry names.
#include "runner/component_location.h"

#include "automation/registry.h"

#include <exception>

namespace runner {

std::optional<std::string> componentLocation(const std::string& progId) {
    try {
        if (const auto module = automation::findModule(progId))
            return module->string();
    } catch (const std::exception&) {
        // A registry that does not read is told when the component is made.
    }
    return std::nullopt;
}

} // namespace runner
