#include "automation/owner_window.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace automation {

std::optional<std::uint64_t> parseOwnerWindow(std::string_view text) {
    std::uint64_t window = 0;
    const char* const end = text.data() + text.size();
    // from_chars takes no sign and no blanks; a leading '+' or '-' stops it.
    const auto [stop, failure] = std::from_chars(text.data(), end, window);
    if (text.empty() || failure != std::errc() || stop != end || window == 0) {
        return std::nullopt;
    }
    return window;
}

std::optional<std::uint64_t> ownerWindow() {
    const char* named = std::getenv(ownerWindowVariable);
    return named != nullptr ? parseOwnerWindow(named) : std::nullopt;
}

void publishOwnerWindow(std::uint64_t window) {
    const std::string text = window == 0 ? std::string() : std::to_string(window);
#ifdef _WIN32
    // _putenv_s changes the C runtime's copy, which getenv reads, and the
    // process's; an empty value removes the variable.
    _putenv_s(ownerWindowVariable, text.c_str());
#else
    if (window == 0) {
        ::unsetenv(ownerWindowVariable);
    } else {
        ::setenv(ownerWindowVariable, text.c_str(), 1);
    }
#endif
}

} // namespace automation
