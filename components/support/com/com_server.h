#pragma once
// Serves a component module's objects as a COM in-process server. The DLL is
// the component's own sources (with its DRVTEST_COMPONENT_MODULE entry) plus
// one line naming the classes to register:
//
//     DRVTEST_COM_SERVER({"DrvTest.Scripted", {0x..., 0x..., 0x..., {...}}})
//
// and a .def file exporting DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer. `regsvr32 server.dll` writes
// ProgID -> CLSID -> InprocServer32 (threading model Apartment) under
// HKEY_CLASSES_ROOT; `regsvr32 /u` removes them again.

#include <drvtest/component_abi.h>

#include <objbase.h>

#include <span>

// The component module's entry point, defined by DRVTEST_COMPONENT_MODULE.
extern "C" const dt_module* drvtest_module_entry(const dt_host* host);

namespace comserver {

struct ServedClass {
    const char* progId; // one the module serves
    CLSID clsid;
};

HRESULT getClassObject(std::span<const ServedClass> classes, REFCLSID clsid, REFIID iid, void** out);
HRESULT canUnloadNow();
HRESULT registerServer(std::span<const ServedClass> classes);
HRESULT unregisterServer(std::span<const ServedClass> classes);

} // namespace comserver

#define DRVTEST_COM_SERVER(...)                                                                              \
    namespace {                                                                                              \
    const ::comserver::ServedClass drvtestServedClasses[] = {__VA_ARGS__};                                   \
    }                                                                                                        \
    STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {                                      \
        return ::comserver::getClassObject(drvtestServedClasses, clsid, iid, out);                           \
    }                                                                                                        \
    STDAPI DllCanUnloadNow() {                                                                               \
        return ::comserver::canUnloadNow();                                                                  \
    }                                                                                                        \
    STDAPI DllRegisterServer() {                                                                             \
        return ::comserver::registerServer(drvtestServedClasses);                                            \
    }                                                                                                        \
    STDAPI DllUnregisterServer() {                                                                           \
        return ::comserver::unregisterServer(drvtestServedClasses);                                          \
    }
