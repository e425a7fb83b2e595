#pragma once
// The system's words for its error numbers: strerror on POSIX,
// FormatMessageW on Windows.

#include <stdexcept>
#include <string>

namespace platform {

// What the platform layer throws when the system refuses something it
// cannot do without: the whole account, ready to be shown.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's text for an error number (errno on POSIX; a Windows error or
// HRESULT on Windows), in UTF-8, line breaks and trailing blanks removed;
// empty when the system has none.
std::string systemMessage(unsigned long code);

} // namespace platform
