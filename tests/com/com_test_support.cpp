#include "com_test_support.h"

#include "automation/object_factory.h"
#include "driver/driver_object.h"

#include <objbase.h>

#include <algorithm>
#include <stdexcept>

namespace comtest {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

std::wstring registeredServer(const char* progId) {
    const std::wstring name(progId, progId + std::char_traits<char>::length(progId));
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) {
        throw std::runtime_error(std::string(progId) + " is not registered");
    }
    wchar_t clsidText[40] = {};
    StringFromGUID2(clsid, clsidText, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32";
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
        ERROR_SUCCESS) {
        throw std::runtime_error(std::string(progId) + " has no in-process server");
    }
    return path;
}

scripted::Control& loadControl() {
    // Kept loaded for the whole test run.
    HMODULE server = LoadLibraryW(registeredServer(scriptedProgId).c_str());
    if (server == nullptr) {
        throw std::runtime_error("cannot load the scripted server");
    }
    const FARPROC symbol = GetProcAddress(server, DRVTEST_SCRIPTED_CONTROL_NAME);
    if (symbol == nullptr) {
        throw std::runtime_error("the scripted server has no " DRVTEST_SCRIPTED_CONTROL_NAME);
    }
    using ControlFunction = scripted::Control* (*)();
    return *reinterpret_cast<ControlFunction>(reinterpret_cast<void*>(symbol))();
}

} // namespace

scripted::Control& scriptedControl() {
    static scripted::Control& control = loadControl();
    return control;
}

std::vector<scripted::Call> callsTo(const std::string& member) {
    std::vector<scripted::Call> matching;
    for (scripted::Call& call : scriptedControl().calls()) {
        if (sameName(call.member, member)) {
            matching.push_back(std::move(call));
        }
    }
    return matching;
}

std::unique_ptr<driver::DriverObject> makeScriptedDriver() {
    const auto factory = automation::makeDefaultObjectFactory();
    return std::make_unique<driver::DriverObject>(factory->create(scriptedProgId));
}

} // namespace comtest
