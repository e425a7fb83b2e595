/*
 * Finds the scripted server through its COM registration and returns its control object. The
 * ProgID leads to a CLSID, the CLSID to the InprocServer32 path, and loading that path gives the
 * module whose exported function is called. A failed step throws std::runtime_error naming what
 * was missing.
 */
#include "scripted_loader.h"

#include <objbase.h>
#include <windows.h>

#include <stdexcept>
#include <string>

namespace scripted {

namespace {

constexpr wchar_t scriptedProgId[] = L"DrvTest.Scripted";

std::wstring registeredServer() {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(scriptedProgId, &clsid))) {
        throw std::runtime_error("DrvTest.Scripted is not registered");
    }
    wchar_t clsidText[40] = {};
    StringFromGUID2(clsid, clsidText, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32";
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = sizeof path;
    // The size is in bytes, not characters. RegGetValueW guarantees the terminating null, so the
    // buffer can be returned as a string.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) !=
        ERROR_SUCCESS) {
        throw std::runtime_error("DrvTest.Scripted has no in-process server");
    }
    return path;
}

} // namespace

Control& loadControl() {
    // Not paired with FreeLibrary: the returned reference belongs to the module.
    HMODULE server = LoadLibraryW(registeredServer().c_str());
    if (server == nullptr) {
        throw std::runtime_error("cannot load the scripted server (error " + std::to_string(GetLastError()) +
                                 ")");
    }
    const FARPROC symbol = GetProcAddress(server, DRVTEST_SCRIPTED_CONTROL_NAME);
    if (symbol == nullptr) {
        throw std::runtime_error("the scripted server has no " DRVTEST_SCRIPTED_CONTROL_NAME);
    }
    using ControlFunction = Control* (*)();
    return *reinterpret_cast<ControlFunction>(reinterpret_cast<void*>(symbol))();
}

} // namespace scripted
