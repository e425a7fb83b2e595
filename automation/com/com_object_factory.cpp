#include "com_object_factory.h"

#include "automation/error.h"
#include "com_dispatch.h"

#include <objbase.h>

namespace automation {

namespace com {

namespace {

// The system's text for a status, in UTF-8, or nothing when it has none.
std::string systemMessage(HRESULT hr) {
    LPWSTR buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::u16string text;
    if (length != 0 && buffer != nullptr) {
        text.assign(reinterpret_cast<const char16_t*>(buffer), length);
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
        text.pop_back();
    }
    return toUtf8(text);
}

std::string statusText(HRESULT hr) {
    std::string out = statusName(hr);
    out += out.empty() ? statusHex(hr) : " (" + statusHex(hr) + ")";
    if (const std::string message = systemMessage(hr); !message.empty()) {
        out += ": " + message;
    }
    return out;
}

} // namespace

ComObjectFactory::ComObjectFactory() : apartment_(joinApartment()) {}

std::unique_ptr<Dispatch> ComObjectFactory::create(const std::string& progId) {
    const std::u16string utf16 = fromUtf8(progId);
    const std::wstring name(utf16.begin(), utf16.end());
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid); FAILED(hr)) {
        throw Error(hr, "ProgID \"" + progId + "\" is not registered: " + statusText(hr));
    }
    IDispatch* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr) || object == nullptr) {
        throw Error(FAILED(hr) ? hr : status::fail, "cannot create \"" + progId + "\": " + statusText(hr));
    }
    return std::make_unique<ComDispatch>(object, apartment_);
}

} // namespace com

std::unique_ptr<ObjectFactory> makeDefaultObjectFactory() {
    return std::make_unique<com::ComObjectFactory>();
}

} // namespace automation
