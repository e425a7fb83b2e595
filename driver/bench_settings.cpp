#include "bench_settings.h"

#include "automation/variant.h"

#ifndef _WIN32
#include "automation/registry.h"
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace driver::bench_settings {

namespace {

// A settings file larger than this is not the bench's: it is not read.
constexpr std::uintmax_t largestFile = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    const auto inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '"' || inner[i + 1] == '\\'))
            ++i;
        out += inner[i];
    }
    return out;
}

std::string fileText(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > largestFile)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

} // namespace

std::filesystem::path settingsFilePath() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    return std::filesystem::path(local ? local : ".") / "drvtest" / "drvtest.ini";
#else
    // The same folder as the user's component registry.
    return automation::userRegistryPath().parent_path() / "drvtest.ini";
#endif
}

std::string iniValue(std::string_view text, std::string_view section, std::string_view key, bool& found) {
    found = false;
    std::string_view current;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            current = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : std::string_view{};
            continue;
        }
        const auto equals = line.find('=');
        if (current != section || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key)
            continue;
        found = true;
        return unquoted(trimmed(line.substr(equals + 1)));
    }
    return {};
}

std::u16string operatorPassword() {
    if (const char* fromEnvironment = std::getenv(operatorPasswordVariable);
        fromEnvironment && *fromEnvironment)
        return automation::fromUtf8(fromEnvironment);
    bool found = false;
    const auto value = iniValue(fileText(settingsFilePath()), operatorSection, operatorPasswordKey, found);
    return found ? automation::fromUtf8(value) : std::u16string(defaultOperatorPassword);
}

} // namespace driver::bench_settings
