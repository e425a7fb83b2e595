// --register / --unregister on Linux: the ProgIDs a component module serves
// go into (or out of) the user's component registry.
#include "app/registration.h"

#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/registry.h"

#include <string>

namespace app {

int editRegistry(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
    try {
        const bool add = commandLine.action == CommandLine::Action::Register;
        // The module's entry point runs in a component host unless asked
        // otherwise: a module that crashes or exits while it loads is a
        // failure with its cause, not a silent end. --unregister loads nothing.
        const auto isolated = [](const std::filesystem::path& module) {
            return automation::isolatedModuleProgIds(module);
        };
        const auto progIds =
            add ? automation::registerModule(commandLine.module, commandLine.inProcess ? nullptr : +isolated)
                : automation::unregisterModule(commandLine.module);
        for (const auto& progId : progIds)
            out << (add ? "registered " : "unregistered ") << progId << '\n';
        out << "registry: " << automation::userRegistryPath().string() << '\n';
        return 0;
    } catch (const automation::Error& error) {
        err << "drvtest: " << error.what() << '\n';
        return 1;
    }
}

} // namespace app
