// On Windows the components are COM servers: two ProgIDs whose classes are
// both the emulator's are two emulators on this user's one register.
#include "runner/shared_register.h"
#include "runner/windows/emulator_server.h"

#include "automation/com/com_apartment.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>

namespace runner {

namespace {

// An unregistered ProgID and one whose class ID cannot be read both come back as none, so callers
// cannot tell them apart.
std::optional<CLSID> classOf(const std::string& progId) {
    const std::wstring name = platform::windows::wide(progId);
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)))
        return std::nullopt;
    return clsid;
}

} // namespace

std::optional<std::string> sharedRegisterProblem(const std::string& driverProgId,
                                                 const std::string& referenceProgId) {
    // Kept in a named local so that it lives until the function returns, past the class lookups
    // below.
    const auto apartment = automation::joinApartment();
    const auto driverClass = classOf(driverProgId);
    const auto referenceClass = classOf(referenceProgId);
    CLSID emulator{};
    const std::wstring emulatorText = platform::windows::wide(windows::emulatorClassId);
    // The order matters: both optionals are tested before they are dereferenced, and emulator is
    // compared only once its text has parsed. Classes are compared rather than names, so two
    // different ProgIDs registered to the emulator's class still match, while two that share some
    // other class give no problem.
    if (!driverClass || !referenceClass || FAILED(CLSIDFromString(emulatorText.c_str(), &emulator)) ||
        !IsEqualCLSID(*driverClass, emulator) || !IsEqualCLSID(*referenceClass, emulator))
        return std::nullopt;
    return "--compare-with " + referenceProgId +
           ": the reference would be the bench's emulator on the same register as the driver under test "
           "(both name its class " +
           std::string(windows::emulatorClassId) +
           "), and two emulators cannot share one register; --compare-with fresh-emulator gives the "
           "reference a new register of its own";
}

} // namespace runner
