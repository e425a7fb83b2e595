/*
 * Creates COM objects from ProgIDs, wraps them as Dispatch, and reads from the registry how a
 * class is served. Creation and the registry query both start by resolving the ProgID, which
 * throws when the name is unknown. The registry checks fill a ClassRegistration and also let a
 * failed creation be explained as a bitness mismatch. A factory joins the thread's apartment when
 * constructed and shares it with the objects it makes, so COM stays initialised for them after the
 * factory is gone.
 */
#include "com_object_factory.h"

#include "automation/error.h"
#include "com_dispatch.h"
#include "platform/system_error.h"

#include <objbase.h>
#include <winreg.h>

namespace automation {

namespace com {

// The parts read "NAME (number): message". A status without a name starts with the bare number,
// and one without a system message ends after the number.
std::string statusText(Status hr) {
    std::string out = statusName(hr);
    out += out.empty() ? statusHex(hr) : " (" + statusHex(hr) + ")";
    if (const std::string message = platform::systemMessage(static_cast<unsigned long>(hr));
        !message.empty()) {
        out += ": " + message;
    }
    return out;
}

namespace {

constexpr int thisBitness = sizeof(void*) * 8;

// Whether the class has an in-process server in the registry view of the
// given bitness (the 32-bit and 64-bit views of CLSID differ on 64-bit
// Windows).
bool hasInprocServer(const CLSID& clsid, int bitness) {
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough; a return of 0 would
    // mean the buffer was too small.
    wchar_t guid[40] = {};
    if (StringFromGUID2(clsid, guid, 40) == 0) {
        return false;
    }
    const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    HKEY handle = nullptr;
    // Naming the view makes the answer the same whatever the bitness of this process; without the
    // flag Windows would pick the process's own view.
    const REGSAM view = bitness == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) {
        return false;
    }
    // Only the key's existence counts. The server path in it is not read, so a key left behind by
    // a removed DLL still answers true.
    RegCloseKey(handle);
    return true;
}

// Passes no view flag, unlike hasInprocServer, so it looks in the view this process gets by
// default.
bool hasLocalServer(const CLSID& clsid) {
    wchar_t guid[40] = {};
    if (StringFromGUID2(clsid, guid, 40) == 0) {
        return false;
    }
    const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\LocalServer32";
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

CLSID requireClass(const std::string& progId) {
    const std::u16string utf16 = fromUtf8(progId);
    // wchar_t is 16 bits wide on Windows, so copying unit by unit keeps the UTF-16 text intact,
    // surrogate pairs included.
    const std::wstring name(utf16.begin(), utf16.end());
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid); FAILED(hr)) {
        throw Error(hr, "ProgID \"" + progId + "\" is not registered: " + statusText(hr));
    }
    return clsid;
}

// Why creation failed, in plain words where the registry tells more than the
// status: a server registered for the other bitness only cannot load here.
std::string creationFailure(const std::string& progId, const CLSID& clsid, HRESULT hr) {
    std::string message = "cannot create \"" + progId + "\": " + statusText(hr);
    const int otherBitness = thisBitness == 64 ? 32 : 64;
    // Windows answers "class not registered"; Wine "key missing".
    const bool classMissing = hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_KEYMISSING;
    // All three conditions must hold, and the registry is read only once the status says the class
    // is missing. A 64-bit bench asking for a DLL registered only in the 32-bit view gets the
    // added advice; a class found in neither view gets just the status.
    if (classMissing && !hasInprocServer(clsid, thisBitness) && hasInprocServer(clsid, otherBitness)) {
        const std::string other = std::to_string(otherBitness);
        const std::string self = std::to_string(thisBitness);
        message += ". The component is registered as a " + other +
                   "-bit in-process server only, and this bench is " + self + "-bit: a " + self +
                   "-bit program cannot load a " + other + "-bit DLL. Run the " + other +
                   "-bit bench, or register the component to run in the system's surrogate process "
                   "(see docs/windows.md).";
    }
    return message;
}

} // namespace

ComObjectFactory::ComObjectFactory(unsigned long context) : apartment_(joinApartment()), context_(context) {}

// Creates nothing and joins no apartment itself; ComIsolationBackend::create joins one before
// calling it.
isolation::ClassRegistration classRegistration(const std::string& progId) {
    const CLSID clsid = requireClass(progId);
    isolation::ClassRegistration registration;
    registration.inprocOwnView = hasInprocServer(clsid, thisBitness);
    registration.inprocOtherView = hasInprocServer(clsid, thisBitness == 64 ? 32 : 64);
    registration.localServer = hasLocalServer(clsid);
    return registration;
}

std::unique_ptr<Dispatch> ComObjectFactory::create(const std::string& progId) {
    const CLSID clsid = requireClass(progId);
    IDispatch* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, static_cast<DWORD>(context_), IID_IDispatch,
                                        reinterpret_cast<void**>(&object));
    // A success status with a null object is a failure too, and is reported as status::fail
    // because the success status would say nothing went wrong.
    if (FAILED(hr) || object == nullptr) {
        throw Error(FAILED(hr) ? hr : status::fail, creationFailure(progId, clsid, hr));
    }
    // The reference from CoCreateInstance passes to the ComDispatch, whose destructor releases it.
    return std::make_unique<ComDispatch>(object, apartment_);
}

} // namespace com

std::unique_ptr<ObjectFactory> makeDefaultObjectFactory() {
    return std::make_unique<com::ComObjectFactory>();
}

} // namespace automation
