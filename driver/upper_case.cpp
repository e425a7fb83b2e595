#include "upper_case.h"

namespace driver {

namespace {

// Blocks where capital and small letters alternate, the capital first.
constexpr bool inAlternatingBlock(char16_t c) {
    return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177) ||
           (c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F);
}

// Blocks where each capital is followed by its small letter, starting one later.
constexpr bool inOffsetAlternatingBlock(char16_t c) {
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) || (c >= 0x04C1 && c <= 0x04CE);
}

constexpr char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) || (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) ||
        (c >= 0x0430 && c <= 0x044F))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0x00FF)
        return 0x0178;
    if (c == 0x03C2) // final sigma
        return 0x03A3;
    if (c >= 0x0450 && c <= 0x045F) // ѐ..џ, ё among them
        return static_cast<char16_t>(c - 0x50);
    if (inAlternatingBlock(c) && c % 2 == 1)
        return static_cast<char16_t>(c - 1);
    if (inOffsetAlternatingBlock(c) && c % 2 == 0)
        return static_cast<char16_t>(c - 1);
    if (c == 0x04CF) // palochka
        return 0x04C0;
    return c;
}

} // namespace

std::u16string upperCased(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = upper(c);
    return out;
}

} // namespace driver
