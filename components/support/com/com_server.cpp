/*
 * Connects COM's in-process server entry points to a component module. A class request is matched
 * by CLSID to a served class and answered with a factory, which asks the module for an object by
 * ProgID and wraps it in an IDispatch adapter. Factories and LockServer share one server reference
 * count, which decides whether the DLL may be unloaded. The registration half writes and removes
 * the registry keys that lead COM from a ProgID or CLSID to this DLL.
 */
#include "com_server.h"

#include "com_unknown.h"
#include "dispatch_adapter.h"
#include "server_texts.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace comserver {

namespace {

// The module is asked for once, on first use, and the outcome is kept. A missing module, a
// different ABI version or an absent create function all become null, and that refusal is
// remembered as well.
const dt_module* componentModule() {
    static const dt_module* const module = [] {
        const dt_module* m = drvtest_module_entry(&serverHost());
        return (m != nullptr && m->abi_version == DT_ABI_VERSION && m->create != nullptr) ? m : nullptr;
    }();
    return module;
}

// Holds a server reference for its whole life, so the DLL is not reported as unloadable while a
// client keeps a factory. It refers to the ServedClass without copying it, so the class table must
// outlive the factory; DRVTEST_COM_SERVER gives it static storage.
class ClassFactory final : public comserver::ComUnknown<IClassFactory> {
public:
    explicit ClassFactory(const ServedClass& served) : ComUnknown(IID_IClassFactory), served_(served) {
        addServerReference();
    }
    ~ClassFactory() override { releaseServerReference(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        const dt_module* module = componentModule();
        if (module == nullptr) {
            return E_UNEXPECTED;
        }
        dt_object* object = nullptr;
        const dt_status status = module->create(served_.progId, &object);
        // A failing status is passed on unchanged; a success without an object is turned into
        // E_UNEXPECTED.
        if (FAILED(status) || object == nullptr) {
            return FAILED(status) ? status : E_UNEXPECTED;
        }
        IDispatch* adapter = makeDispatchAdapter(object);
        if (adapter == nullptr) {
            return E_OUTOFMEMORY;
        }
        // QueryInterface takes the client's reference, and Release then gives up the local one. If
        // the interface is refused, no reference is left with the client.
        const HRESULT hr = adapter->QueryInterface(iid, out);
        adapter->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Each lock must be matched by an unlock, as both move the same counter that the factories
        // use.
        lock ? addServerReference() : releaseServerReference();
        return S_OK;
    }

private:
    const ServedClass& served_;
};

// ---- Registration -----------------------------------------------------------

std::wstring wide(const char* ascii) {
    return std::wstring(ascii, ascii + std::strlen(ascii));
}

// The braced text form has 38 characters, which with the terminator fits the buffer of 40.
std::wstring clsidText(const CLSID& clsid) {
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// The full path of this DLL, wherever it was loaded from.
HRESULT serverPath(std::wstring& path) {
    HMODULE self = nullptr;
    // Finds the module by the address of a function inside it, since a null module handle would
    // name the host executable. The reference count is left unchanged, so there is no handle to
    // free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&componentModule), &self)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        // A truncated path returns the full buffer size, so only a smaller length proves that it
        // fitted. A path of 300 characters fills the first 260, then fits after doubling to 520.
        if (length < path.size()) {
            path.resize(length);
            return S_OK;
        }
        path.resize(path.size() * 2);
    }
}

// A null name writes the key's default value. The size is in bytes and includes the terminator:
// "Apartment" takes (9 + 1) * 2 = 20.
HRESULT setText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS error = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (error == ERROR_SUCCESS) {
        error = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    return HRESULT_FROM_WIN32(error);
}

// Answers empty text when the value is missing, is no string or does not fit in 64 characters.
// That is enough for a CLSID, and an empty answer never equals one.
std::wstring readText(const std::wstring& key, const wchar_t* name) {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return value;
}

// A key that is already gone counts as success, so unregistering can be repeated.
HRESULT deleteTree(const std::wstring& key) {
    const LSTATUS error = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT registerClass(const ServedClass& served, const std::wstring& path) {
    const std::wstring progId = wide(served.progId);
    const std::wstring clsid = clsidText(served.clsid);
    const std::wstring classKey = L"CLSID\\" + clsid;
    // The list is built before the loop starts, so all six writes are attempted and the first
    // failure among them is returned.
    for (const HRESULT hr :
         {setText(progId, nullptr, progId), setText(progId + L"\\CLSID", nullptr, clsid),
          setText(classKey, nullptr, progId), setText(classKey + L"\\ProgID", nullptr, progId),
          setText(classKey + L"\\InprocServer32", nullptr, path),
          setText(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment")}) {
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

} // namespace

// Clears the output before searching, so a failed request leaves no stale pointer. If a CLSID were
// listed twice, the first entry would serve it.
HRESULT getClassObject(std::span<const ServedClass> classes, REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    for (const ServedClass& served : classes) {
        if (IsEqualCLSID(served.clsid, clsid)) {
            auto* factory = new (std::nothrow) ClassFactory(served);
            if (factory == nullptr) {
                return E_OUTOFMEMORY;
            }
            const HRESULT hr = factory->QueryInterface(iid, out);
            factory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow() {
    // S_FALSE is also a success code, so callers must compare with S_OK instead of using
    // SUCCEEDED.
    return serverReferences() == 0 ? S_OK : S_FALSE;
}

// Stops at the first class that fails; classes written before it stay registered.
HRESULT registerServer(std::span<const ServedClass> classes) {
    std::wstring path;
    if (const HRESULT hr = serverPath(path); FAILED(hr)) {
        return hr;
    }
    for (const ServedClass& served : classes) {
        if (const HRESULT hr = registerClass(served, path); FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT unregisterServer(std::span<const ServedClass> classes) {
    for (const ServedClass& served : classes) {
        const std::wstring progId = wide(served.progId);
        const std::wstring clsid = clsidText(served.clsid);
        // The ProgID may have been taken over by another server since.
        if (readText(progId + L"\\CLSID", nullptr) == clsid) {
            if (const HRESULT hr = deleteTree(progId); FAILED(hr)) {
                return hr;
            }
        }
        // Removed whoever owns the ProgID now, because this key belongs to the class's own CLSID.
        if (const HRESULT hr = deleteTree(L"CLSID\\" + clsid); FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

} // namespace comserver
