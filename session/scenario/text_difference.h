#pragma once

#include <string>
#include <string_view>

// Where two texts that look alike differ, told by code point: a Latin "O"
// where a Cyrillic "О" was expected, a no-break space for a space, a missing
// last character. A reader of "expected "НОРМ", got "НOРМ"" sees no
// difference; the code points show it. Plain C++, no Qt.
namespace runner {

// How many characters may differ, at most, between texts of different
// lengths for them still to count as look-alikes.
inline constexpr std::size_t lookAlikeCharacters = 3;

// The difference between two UTF-8 texts when they look alike: they have the
// same number of characters, or differ in at most lookAlikeCharacters
// characters once their common start and common end are set aside.
// Positions count characters from 1; a byte that is not UTF-8 counts as one
// character. For example
//
//     at 2: expected "О" U+041E (Cyrillic), actual "O" U+004F (Latin)
//     at 6: expected " " U+0020 (other), actual " " U+00A0 (other)
//     at 5: expected ":" U+003A (other), missing in the actual text
//     at 3: unexpected "x" U+0078 (Latin) in the actual text
//     at 3: expected "й" U+0439 (Cyrillic), actual byte \xD0 (not UTF-8)
//
// followed by "; N characters differ in all" when more than one does.
// Characters are shown as automation::visibleText shows them, so the answer
// is one safe log line whatever the texts hold. Empty when the texts are
// equal or do not look alike (then the two texts side by side say enough).
std::string lookAlikeDifference(std::string_view expected, std::string_view actual);

// "Latin", "Cyrillic", "Greek" (the scripts whose letters pass for one
// another), else "other".
std::string_view scriptOf(char32_t code);

} // namespace runner
