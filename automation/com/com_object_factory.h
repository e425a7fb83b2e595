#pragma once

#include "automation/isolation/host_choice.h"
#include "automation/object_factory.h"
#include "com_apartment.h"

#include <memory>
#include <string>

namespace automation::com {

// The Windows object factory: CLSIDFromProgID, then CoCreateInstance
// (in-process or local server) for IDispatch. The calling thread joins a
// single-threaded apartment for as long as the factory or any object it made
// lives; use all of them on that thread.
class ComObjectFactory : public ObjectFactory {
public:
    // `context`: the CLSCTX flags CoCreateInstance gets (the component host
    // asks for an in-process server only).
    explicit ComObjectFactory(unsigned long context = 0x1 | 0x4);

    // Throws automation::Error with the system's status and its text.
    std::unique_ptr<Dispatch> create(const std::string& progId) override;

private:
    std::shared_ptr<ComApartment> apartment_;
    unsigned long context_;
};

// A COM status as the bench shows it: its name and number, and the system's
// text for it.
std::string statusText(Status hr);

// What the registry says about the class a ProgID names (its in-process
// server in each registry view, its local server). Throws automation::Error
// when the ProgID is not registered, as create() does.
isolation::ClassRegistration classRegistration(const std::string& progId);

} // namespace automation::com
