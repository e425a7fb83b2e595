#include "server_file.h"

#include "automation/error.h"
#include "com_dispatch.h"
#include "com_object_factory.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>
#include <unknwn.h>

namespace automation {

namespace com {

namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);

CLSID requireClassId(const std::string& classId) {
    const std::u16string utf16 = fromUtf8(classId);
    std::wstring text(utf16.begin(), utf16.end());
    CLSID clsid{};
    // CLSIDFromString would also take a ProgID and look it up: only the
    // braced form is a class id here.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}' ||
        FAILED(CLSIDFromString(text.data(), &clsid))) {
        throw Error(status::invalidArg,
                    "\"" + classId + "\" is not a class id ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    }
    return clsid;
}

// Released on every path out.
struct FactoryReference {
    IClassFactory* factory = nullptr;
    ~FactoryReference() {
        if (factory != nullptr) {
            factory->Release();
        }
    }
};

} // namespace

std::unique_ptr<Dispatch> createFromServerFile(const std::filesystem::path& dll, const std::string& classId) {
    const CLSID clsid = requireClassId(classId);
    const std::string file = dll.string();
    if (!dll.is_absolute()) {
        throw Error(status::invalidArg, "the COM server " + file + " is not named by a full path");
    }
    auto apartment = joinApartment();
    // The altered search path: what the DLL imports is looked for in its own
    // folder first, not in the runner's.
    HMODULE module = LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        throw Error(HRESULT_FROM_WIN32(error),
                    "cannot load the COM server " + file + ": " + statusText(HRESULT_FROM_WIN32(error)));
    }
    const auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    if (entry == nullptr) {
        FreeLibrary(module);
        throw Error(status::fail, file + " is not a COM in-process server: it exports no DllGetClassObject");
    }
    FactoryReference reference;
    if (const HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&reference.factory));
        FAILED(hr) || reference.factory == nullptr) {
        throw Error(FAILED(hr) ? hr : status::fail,
                    file + " does not serve the class " + classId + ": " + statusText(hr));
    }
    IDispatch* object = nullptr;
    if (const HRESULT hr =
            reference.factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
        FAILED(hr) || object == nullptr) {
        throw Error(FAILED(hr) ? hr : status::fail,
                    "the class " + classId + " of " + file + " made no object: " + statusText(hr));
    }
    return std::make_unique<ComDispatch>(object, std::move(apartment));
}

std::unique_ptr<Dispatch> ServerFileFactory::create(const std::string& progId) {
    try {
        return createFromServerFile(dll_, classId_);
    } catch (const Error& e) {
        throw Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
    }
}

} // namespace com

std::unique_ptr<ObjectFactory> makeModuleObjectFactory(const ModuleFile& file) {
    if (file.classId.empty()) {
        throw Error(status::invalidArg,
                    "the COM server " + file.module.string() + " is named without the class it serves");
    }
    return std::make_unique<com::ServerFileFactory>(file.module, file.classId);
}

} // namespace automation
