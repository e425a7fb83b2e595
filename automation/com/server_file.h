#pragma once
// An in-process COM server used straight from its DLL, with no registration:
// the bench's own emulator as a reference beside a driver that holds the
// registration (both serve one CLSID, so the registry can name only one).

#include "automation/dispatch.h"
#include "automation/object_factory.h"
#include "com_apartment.h"

#include <filesystem>
#include <memory>
#include <string>

namespace automation::com {

// Creates an object of the class `classId` ("{XXXXXXXX-XXXX-...}") from the
// server `dll`: the DLL is loaded by its full path (its own folder first for
// what it imports), asked for the class's factory (DllGetClassObject) and
// the factory for an IDispatch. The DLL stays loaded for the life of the
// process: COM did not load it, so nothing else would ask it whether it may
// go (DllCanUnloadNow). The calling thread joins a single-threaded
// apartment, as for any COM object. Throws automation::Error naming the file
// and the step that failed.
std::unique_ptr<Dispatch> createFromServerFile(const std::filesystem::path& dll, const std::string& classId);

// Every object from one server file's class, whatever ProgID is asked for.
class ServerFileFactory : public ObjectFactory {
public:
    ServerFileFactory(std::filesystem::path dll, std::string classId)
        : dll_(std::move(dll)), classId_(std::move(classId)) {}

    std::unique_ptr<Dispatch> create(const std::string& progId) override;

private:
    std::filesystem::path dll_;
    std::string classId_;
};

} // namespace automation::com
