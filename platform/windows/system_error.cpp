/*
 * Turns Windows error codes into UTF-8 text and converts between UTF-8 and the API's UTF-16.
 * systemMessage() fetches the system's wording and passes it through narrow(); errorText() puts
 * the number in front, so a code without wording still says something.
 */
#include "platform/system_error.h"
#include "platform/windows/windows_api.h"

namespace platform {

std::string systemMessage(unsigned long code) {
    LPWSTR buffer = nullptr;
    // The system allocates the text and writes its address into `buffer`, hence the cast of a
    // pointer to a pointer, and LocalFree has to release it. Inserts stay unexpanded because no
    // arguments are supplied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr) {
        text.assign(buffer, length);
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return windows::narrow(text);
}

namespace windows {

std::string errorText(unsigned long error) {
    const std::string text = systemMessage(error);
    const std::string number = "error " + std::to_string(error);
    return text.empty() ? number : number + ": " + text;
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, the second converts. With an explicit size no terminator is
    // counted, and a size of zero would make the call fail, hence the early return above.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace windows

} // namespace platform
