#pragma once

#include "dispatch.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace automation {

// Creates automation objects by ProgID. On Linux this is the module host
// with its registry; on Windows it is backed by the platform's COM.
class ObjectFactory {
public:
    virtual ~ObjectFactory() = default;

    // Throws automation::Error with a message that names the cause
    // (unknown ProgID, missing module file, module that does not load, ...).
    virtual std::unique_ptr<Dispatch> create(const std::string& progId) = 0;
};

// The factory of this platform, with the default registry search
// (see registry.h).
std::unique_ptr<ObjectFactory> makeDefaultObjectFactory();

// The factory of this platform with every ProgID served by the component
// module `module`, in this process (a comparison's reference: the bundled
// emulator). Throws automation::Error where components are COM servers,
// whose registration names their module.
std::unique_ptr<ObjectFactory> makeModuleObjectFactory(const std::filesystem::path& module);

} // namespace automation
