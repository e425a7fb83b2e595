// --register / --unregister on Windows: the module is a COM server and
// registers itself, as regsvr32 would have it do.
#include "app/registration.h"

#include "automation/error.h"
#include "automation/status.h"
#include "automation/variant.h"
#include "platform/system_error.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>

#include <string>

namespace app {

namespace {

std::string loadFailure(const std::string& module, DWORD error) {
    std::string message = "cannot load \"" + module + "\"";
    if (error == ERROR_BAD_EXE_FORMAT) {
        // The usual cause: an in-process server of the other bitness.
        return message + ": it is not a " + std::to_string(sizeof(void*) * 8) +
               "-bit DLL; register it with the regsvr32 of its own bitness";
    }
    const std::string text = platform::systemMessage(error);
    return message + " (error " + std::to_string(error) + (text.empty() ? ")" : "): " + text);
}

// Loads the module for as long as it lives.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& file) {
        const std::u16string utf16 = automation::fromUtf8(file);
        const std::wstring path(utf16.begin(), utf16.end());
        // The module's own folder is searched for the DLLs it imports.
        handle_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (handle_ == nullptr) {
            throw automation::Error(automation::status::fail, loadFailure(file, GetLastError()));
        }
    }
    ~LoadedModule() { FreeLibrary(handle_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    FARPROC entry(const char* name) const { return GetProcAddress(handle_, name); }

private:
    HMODULE handle_ = nullptr;
};

// A server may use COM while it registers itself, as under regsvr32.
class ComForRegistration {
public:
    ComForRegistration() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComForRegistration() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComForRegistration(const ComForRegistration&) = delete;
    ComForRegistration& operator=(const ComForRegistration&) = delete;

private:
    bool initialised_;
};

void runRegistrationEntry(const std::string& file, bool add) {
    const char* name = add ? "DllRegisterServer" : "DllUnregisterServer";
    const ComForRegistration com;
    const LoadedModule module(file);
    const auto entry =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(module.entry(name)));
    if (entry == nullptr) {
        throw automation::Error(automation::status::fail,
                                "\"" + file + "\" is not a self-registering COM server (no " + name + ")");
    }
    if (const HRESULT hr = entry(); FAILED(hr)) {
        std::string message = std::string(name) + " of \"" + file + "\" failed: " + automation::statusHex(hr);
        if (const std::string text = platform::systemMessage(static_cast<DWORD>(hr)); !text.empty()) {
            message += ": " + text;
        }
        if (hr == E_ACCESSDENIED) {
            message += " (run it from an administrator prompt)";
        }
        throw automation::Error(hr, message);
    }
}

} // namespace

int editRegistry(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
    const bool add = commandLine.action == CommandLine::Action::Register;
    try {
        runRegistrationEntry(commandLine.module, add);
        out << (add ? "registered " : "unregistered ") << commandLine.module << '\n';
        return 0;
    } catch (const automation::Error& error) {
        err << "drvtest: " << error.what() << '\n';
        return 1;
    }
}

} // namespace app
