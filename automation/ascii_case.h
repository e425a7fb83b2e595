#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Member names and ProgIDs compare without regard to the case of ASCII
// letters, as the platform compares them; other characters compare exactly,
// so the result never depends on the locale.
namespace automation {

template <typename Char> constexpr Char asciiLower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char> std::basic_string<Char> asciiLowered(std::basic_string_view<Char> text) {
    std::basic_string<Char> out(text);
    std::ranges::transform(out, out.begin(), asciiLower<Char>);
    return out;
}

inline std::string asciiLowered(std::string_view text) {
    return asciiLowered<char>(text);
}

template <typename Char>
constexpr bool equalIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    return std::ranges::equal(a, b, [](Char x, Char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return equalIgnoringAsciiCase<char>(a, b);
}

constexpr bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return equalIgnoringAsciiCase<char16_t>(a, b);
}

} // namespace automation
