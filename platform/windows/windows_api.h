#pragma once
// The one way the Windows API is included here: the lean set of headers
// (no OLE, no sockets) and without the min and max macros, which would break
// std::min and std::numeric_limits<...>::max. A file that needs more of the
// API (objbase.h, shlobj.h) includes that after this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace platform::windows {

// "error 5: Access is denied.": the number and the system's text for it
// (the number alone when the system has no text).
std::string errorText(unsigned long error);

// UTF-8 to the API's UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& text);

} // namespace platform::windows
