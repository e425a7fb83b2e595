// On Windows a ProgID's component is the COM server its class is registered
// with: an in-process server's DLL, else a local server's command line.
#include "runner/component_location.h"

#include "automation/com/com_apartment.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>
#include <windows.h>

#include <cwchar>
#include <iterator>

namespace runner {

namespace {

// The default value of HKEY_CLASSES_ROOT\CLSID\{...}\<server>, when it is text.
std::optional<std::wstring> serverValue(const std::wstring& classKey, const wchar_t* server) {
    const std::wstring key = classKey + L"\\" + server;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t) || bytes > 64 * 1024)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (value.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> componentLocation(const std::string& progId) {
    const auto apartment = automation::joinApartment();
    const std::wstring name = platform::windows::wide(progId);
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)))
        return std::nullopt;
    wchar_t text[64] = {};
    if (StringFromGUID2(clsid, text, static_cast<int>(std::size(text))) == 0)
        return std::nullopt;
    const std::wstring classKey = std::wstring(L"CLSID\\") + text;
    for (const wchar_t* server : {L"InprocServer32", L"LocalServer32"}) {
        if (const auto value = serverValue(classKey, server))
            return platform::windows::narrow(*value);
    }
    return std::nullopt;
}

} // namespace runner
