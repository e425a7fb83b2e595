#pragma once

#include "dispatch.h"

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

} // namespace automation
