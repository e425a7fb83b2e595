#pragma once

#include "dispatch.h"

#include <cstdint>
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

    // The native id of the window that is to own what the objects show (a
    // component's settings page), 0 for none. A factory whose objects live in
    // the caller's process needs nothing: their pages find the caller's
    // active window themselves.
    virtual void setOwnerWindow(std::uint64_t /*window*/) {}
};

// The factory of this platform, with the default registry search
// (see registry.h).
std::unique_ptr<ObjectFactory> makeDefaultObjectFactory();

// One component file named outright, not found through a registry or a
// registration (a comparison's reference: the bundled emulator).
struct ModuleFile {
    // Linux: the component module; Windows: the COM in-process server (DLL).
    std::filesystem::path module;
    // Windows: the class the server serves, "{XXXXXXXX-XXXX-...}", created
    // from the file with no registration. Empty on Linux: the module itself
    // answers for the ProgIDs it serves.
    std::string classId;
};

// The factory of this platform with every ProgID served by `file`, in this
// process. Throws automation::Error when a COM server is named without its
// class.
std::unique_ptr<ObjectFactory> makeModuleObjectFactory(const ModuleFile& file);

} // namespace automation
